#pragma once
#include <functional>

#include "app/Game.h"
#include "app/Replay.h"
#include "platform/engine/World.h"

namespace psdl {
class WindowBackend;
}

namespace app {

// Keeps the window's borderless full screen and the player's full-screen setting (the
// world's SettingsModel) in step: the setting read at start is applied on the first frame,
// a change of the setting toggles the window, and a toggle from the keyboard (F11,
// Alt+Enter) is saved as the new setting.
class FullscreenSetting {
 public:
  explicit FullscreenSetting(pe::World& world) : world_(world) {}

  // Called once a frame with the window's state now. `toggle` switches the window and
  // gives its new state (unchanged when the system refused).
  void Sync(bool windowFullscreen, const std::function<bool()>& toggle);

 private:
  pe::World& world_;
  bool first_ = true;
  bool last_ = false;
};

// Turns measured display frames into whole simulation steps of a fixed length, so that a
// game in the window advances exactly as it does headless: the time left over carries to
// the next display frame. After a stall it gives at most `maxSteps` and forgets the rest
// rather than racing to catch up.
class FixedSteps {
 public:
  explicit FixedSteps(double step = 1.0 / 60.0, int maxSteps = 4) : step_(step), maxSteps_(maxSteps) {}
  // The steps to run for a display frame that took `elapsed` seconds.
  int Take(double elapsed);
  double step() const { return step_; }

 private:
  double step_;
  int maxSteps_;
  double carried_ = 0;
};

// Opens the window and plays until the player quits; returns the process's exit code.
// A "watch" button's replay plays in the same window, in a game of its own.
int PlayInWindow(Game& game);

// How a replay runs in the window: paused or at one, two or four frames per frame.
struct PlaybackControls {
  bool paused = false;
  int speed = 1;
  bool leave = false;
  // Space or P pause and resume, 1, 2 and 4 choose the speed, Esc or Backspace leave.
  void Key(const std::string& key);
  // The window's title for the state: "Pulsora - replay x2", "... (paused)".
  std::string Title(bool ended, bool spanish) const;
};

// Opens the window on `game` (made with PlaybackOptions) and plays `replay` back.
int PlayReplayInWindow(Game& game, const Replay& replay);

}  // namespace app
