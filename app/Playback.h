#pragma once
#include <memory>
#include <string>

#include "app/Game.h"
#include "app/Replay.h"
#include "app/ReplayRun.h"
#include "platform/engine/World.h"

namespace app {

class ReplayPlayer;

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

// How a replay runs on screen: paused or at one, two or four frames per frame.
struct PlaybackControls {
  bool paused = false;
  int speed = 1;
  bool leave = false;
  // Space or P pause and resume, 1, 2 and 4 choose the speed (a paused replay stays
  // paused), Esc or Backspace leave.
  void Key(const std::string& key);
  // The state in words: "replay x2", "replay x2 (paused)", "replay (ended)".
  std::string Status(bool ended, bool spanish) const;
  // The window's title for the state: "Pulsora - replay x2", "... (paused)".
  std::string Title(bool ended, bool spanish) const;
};

// A replay asked for by a "watch" button could not be played (another content version, a
// damaged file): says why on stderr and tells the player on the message panel of `world`.
void TellUnplayable(pe::World& world, const std::string& why);

// A replay played back in a game of its own (a scratch data folder, no recording, no
// server), stepped once per display frame by whatever shows its world: the desktop's
// window or the browser page. Its world has a game manager of its own; the player's game
// keeps its own meanwhile.
class PlaybackSession {
 public:
  PlaybackSession(const Options& base, Replay replay);
  ~PlaybackSession();
  PlaybackSession(const PlaybackSession&) = delete;
  PlaybackSession& operator=(const PlaybackSession&) = delete;

  // The game could be made (it has its folder).
  bool ok() const { return game_ != nullptr; }
  // The options it plays on: the replay's screen, language and frame length.
  const Options& options() const { return game_->options(); }
  // Draws the playback bar over the game (the window does; the page has its own in HTML).
  // Call before Start.
  void ShowBar() { showBar_ = true; }
  // The replay is shown from the moment its game had been played that many seconds: Start
  // runs it unseen up to there. Call before Start.
  void SkipTo(float playedSeconds) { skipTo_ = playedSeconds; }
  // Starts the game and the recorded game in it; false with `error`. The live game's own
  // controls are left out of the picture: they do nothing while a replay plays.
  bool Start(std::string* error);
  // One display frame that took `elapsed` seconds: the controls' keys and touches since
  // the last frame are read (a tap on the bar presses its button, a tap anywhere else
  // pauses and resumes), then the replay runs on at its speed. After the last recorded
  // frame the game runs on by itself to its end card.
  void Frame(double elapsed);

  // Where the shower sends touches and keys while the replay is on screen.
  pe::Input& input() { return input_; }
  PlaybackControls& controls() { return controls_; }
  const PlaybackControls& controls() const { return controls_; }
  bool leave() const { return controls_.leave; }
  // Every recorded frame has run.
  bool ended() const;
  // The recorded frames run so far.
  long frame() const;
  // It ended with the recorded score and state.
  bool Matches() const;
  pe::World& world() { return game_->world(); }

 private:
  ScratchFolder folder_;
  Replay replay_;
  std::unique_ptr<Game> game_;
  std::unique_ptr<ReplayPlayer> player_;
  pe::Input input_;
  PlaybackControls controls_;
  FixedSteps steps_;
  bool showBar_ = false;
  float skipTo_ = 0;
  pe::ObjRef bar_;  // the bar's panel, while shown
  // Shows the controls' state on the bar.
  void UpdateBar();
  // A touch that began at `point` on the bar: its button's click; true when the bar took it.
  bool TapBar(pe::Vec2 point);
};

}  // namespace app
