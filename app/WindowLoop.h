#pragma once
#include <functional>

#include "app/Game.h"
#include "app/Playback.h"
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

// Opens the window and plays until the player quits; returns the process's exit code.
// A "watch" button's replay plays in the same window, in a game of its own.
int PlayInWindow(Game& game);

// Opens the window and plays `replay` back, in a game of its own on `options`.
int PlayReplayInWindow(const Options& options, const Replay& replay);

}  // namespace app
