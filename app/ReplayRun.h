#pragma once
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "app/Options.h"
#include "app/Replay.h"
#include "platform/engine/Json.h"

namespace app {

// Reads and decodes a replay file; nullopt with `error`.
std::optional<Replay> LoadReplay(const std::string& path, std::string* error);

// A data folder of its own for a replayed game, removed with it.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::string& path() const { return path_; }
  bool ok() const { return !path_.empty(); }

 private:
  std::string path_;
};

// The options that play `replay` back: its screen and language, `dataDir`, no recording,
// no leaderboard server (a replayed game's score is never reported).
Options PlaybackOptions(const Options& base, const Replay& replay, const std::string& dataDir);

// How a replay played back headless ended.
struct ReplayOutcome {
  bool ok = false;  // it ran to its end (else `error` says why not)
  std::string error;
  float score = 0;
  std::uint64_t hash = 0;
  long frames = 0;
  bool matches = false;  // same score and state as recorded
  double seconds = 0;    // the wall-clock time it took
  float played = 0;      // the game's seconds played and hits, as it reports them
  int hits = 0;
  std::vector<long long> curve;  // the score by second of played time (ReplayPlayer::curve)
  bool outdated = false;  // not played: a replay of another content version (`error` says so)
};
// Plays `replay` headless in a game of its own as on a fresh device, keeping nothing on
// disk, beside any game the process already runs.
ReplayOutcome ReplayHeadless(const Options& base, const Replay& replay);
// The outcome as the page's replay function answers it.
pe::Json OutcomeJson(const Replay& replay, const ReplayOutcome& outcome);

// `pulsora --replay-to-json FILE`: prints the replay; the process's exit code.
int PrintReplayJson(const std::string& path, std::ostream& out);
// `pulsora [--headless] --replay FILE`: plays the replay back, headless or in the window.
// Headless it prints "score S  hash H  frames F  seconds W  played P  hits N", then
// "curve S0 S1 ..." (the score by second of played time), then "as recorded" (0) or
// "DIFFERENT from the recording: ..." (3). A replay of other rules is not
// played, headless or not: "outdated: recorded with content version X, this game plays Y"
// (4). A file that cannot be read or played (a profile out of range) says why on stderr (1).
int PlayReplay(const Options& options, std::ostream& out);

}  // namespace app
