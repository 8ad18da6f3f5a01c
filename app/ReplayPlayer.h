#pragma once
#include <memory>
#include <string>
#include <vector>

#include "app/Replay.h"
#include "platform/engine/World.h"

namespace app {

// Plays a recorded game again in a world of its own (a fresh data folder: the replayed
// game saves and reports there, never into the player's own): puts the recorded profile on
// the manager, starts the game from the recorded seed and clocks, and feeds every frame
// the touches and keys it had.
class ReplayPlayer {
 public:
  ReplayPlayer(pe::World& world, Replay replay);
  ~ReplayPlayer();
  ReplayPlayer(const ReplayPlayer&) = delete;
  ReplayPlayer& operator=(const ReplayPlayer&) = delete;

  // Call once the world's first scene is up. Sets the game up and runs until its scene is
  // loaded; false with `error` when the world has no manager or the game did not start, or
  // when this game cannot play the replay: one of other rules (outdated() then), or one
  // whose profile holds what the game does not allow.
  bool Begin(std::string* error);
  // Runs the game's next frame with its recorded input; false once every frame has run.
  bool Frame();
  // Runs every frame that is left.
  void RunToEnd();

  bool done() const { return done_; }
  // The game's seconds played so far.
  float PlayedSoFar() const;
  long frame() const { return next_; }
  const Replay& replay() const { return replay_; }
  // The game's score and state on its last frame (once done).
  float score() const { return score_; }
  std::uint64_t stateHash() const { return hash_; }
  // The game's own count of seconds played and of hits on its last frame (once done): what
  // it reports to a server with its score.
  float secondsPlayed() const { return played_; }
  int hits() const { return hits_; }
  // The score after each whole second of the game's played time (the first 0), and the
  // final score last when the game ended between two seconds: what a rival's game is
  // raced against. At most an hour's worth.
  const std::vector<long long>& curve() const { return curve_; }
  // Begin refused the replay as one of another content version.
  bool outdated() const { return outdated_; }
  // The played game ended as recorded: same score, same state.
  bool Matches() const { return done_ && score_ == replay_.score && hash_ == replay_.stateHash; }

 private:
  pe::World& world_;
  Replay replay_;
  long next_ = 0;     // the game frame to run next
  size_t cursor_ = 0; // the next frame with events
  bool done_ = false;
  bool loaded_ = false;
  float score_ = 0;
  std::uint64_t hash_ = 0;
  float played_ = 0;
  int hits_ = 0;
  std::vector<long long> curve_;
  bool outdated_ = false;
  long startFrame_ = 0;
  int sceneToken_ = 0;
  pe::Ref<pe::Behaviour> game_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace app
