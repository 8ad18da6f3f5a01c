#pragma once
// Checking replays: the headless game plays each uploaded replay in a process of its own
// (a fresh temporary folder, no network where the kernel allows it, a clean environment,
// CPU-time, memory and wall-clock limits, and the confinement of server/Sandbox.h), a few
// at a time, and its verdict goes to the storage. The server never links the game; it only runs its executable.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "server/Review.h"
#include "server/Storage.h"
#include "server/Tokens.h"
#include "server/Touches.h"

namespace srv {

struct VerifyConfig {
  std::string executable;  // the game (pulsora)
  int workers = 2;         // replays played at once
  int capacity = 64;       // replays waiting or under way at most; more are refused
  int perPlayer = 4;       // of those, at most this many from one player
  double cpuSeconds = 10;  // per game process (RLIMIT_CPU), at most; see kCpuPerGameSecond
  double wallSeconds = 30;
  std::uint64_t memoryBytes = 1ull << 30;  // address space per game process (RLIMIT_AS); 0: none
  std::string tempRoot;  // where the games' folders are made; empty: $TMPDIR or /tmp
  std::string user;      // whom the games run as when the server runs as root; empty: nobody
  // A replay whose header says it lasts longer than this many seconds is refused before it
  // is played (the time its ticket had until its report); 0: no such bound.
  double longestGame = 0;
  // How often an idle worker looks for a replay another process queued.
  double pollSeconds = 0.25;
};

// A game's playback may take 1 s of CPU and this much for every second the game lasted
// (about 50 times what playback needs), so a short game cannot hold a worker for long.
inline constexpr double kCpuPerGameSecond = 0.05;

// What the game said about a replay: its header (from `--replay-to-json`) and how it played.
struct Playback {
  bool started = false;     // false: the game could not be run at all (the server's fault)
  bool asRecorded = false;  // it played to the recorded score and state hash
  bool outdated = false;    // recorded with another content version: not played at all
  bool exhausted = false;   // stopped by its limits (time, memory, a signal): no verdict on it
  double score = 0;
  std::string hash;
  long frames = 0;
  double played = 0;       // game seconds the game counted as played (what it reports)
  std::int64_t hits = 0;   // hits the game counted (what it reports)
  std::optional<std::uint64_t> seed;
  std::string mode;        // "classic" or "expert"
  std::string run;         // the ticket id the replay names; empty for none
  long length = 0;         // frames the recording ran, pauses included
  double dt = 0;           // seconds per frame
  std::vector<Tap> taps;   // where and when a finger first touched
  // The score after each whole second of played time, from 0 (the playback's `curve` line);
  // empty when it printed none or one that does not read.
  std::vector<std::int64_t> curve;
  std::string problem;     // why it did not play as recorded, for the record
  bool isolated = false;   // it ran without a network
  std::vector<ReviewFlag> flags;  // for an operator's review
};

// Takes the game's `--replay-to-json` output into `p`; false when it is not a replay's header.
bool ReadReplayHeader(const std::string& json, Playback& p);
// The most values a score curve has: one per second of an hour's game.
inline constexpr std::size_t kMaxCurve = 3600;

// Takes what `--headless --replay` printed and its exit code (or none when it did not exit
// on its own) into `p`.
void ReadPlayedGame(const std::string& out, const std::string& err, std::optional<int> exitCode, Playback& p);

// "S0 S1 ..." as kept beside a replay, and back (none for text that is not a curve).
std::string EncodeCurve(const std::vector<std::int64_t>& curve);
std::optional<std::vector<std::int64_t>> DecodeCurve(const std::string& text);

// Runs the game on the replay's bytes: first `--replay-to-json FILE` for its header, then
// `--headless --replay FILE --data-dir DIR`.
Playback RunPlayback(const VerifyConfig& config, const std::string& replayBytes);
// The same; a game under way is killed once `stop` turns true.
Playback RunPlaybackUntil(const VerifyConfig& config, const std::string& replayBytes, const std::atomic<bool>& stop);

// A check's outcome: "verified", "mismatch", "copied", "outdated" or "unchecked".
struct Verdict {
  std::string status;
  std::string detail;
  bool verified() const { return status == "verified"; }
};

// What a replay must agree with besides its own playback.
struct JudgeRules {
  double secondsTolerance = 0.1;  // reported game seconds against the played ones
  double clockSlack = 2;          // clocks of several servers and whole-second issue times
  // How much longer than the game the time from ticket to report may be: the scene's load,
  // the end card, a report's retries, and a device that cannot keep its frame rate (frames
  // are of fixed length, so a phone that draws fewer plays slower than the wall clock).
  double lateSeconds = 120;
  double lateShare = 0.25;
};

// Verified only when the game played the replay as recorded; the replay names the upload's
// ticket and was played from that ticket's seed, in the board's mode; the score, game
// seconds and hits are what the report said; and the recording's length fits the time
// between the ticket's issue and the report. None when the game did not run, so the replay
// stays pending.
std::optional<Verdict> Judge(const PendingReplay& replay, const Playback& playback, std::uint64_t expectedSeed,
                             const JudgeRules& rules = {});

// The seed a ticket's game must have been played from: the day's on a daily board (every
// player plays the same game), else the one the server derives for the ticket.
std::uint64_t ExpectedSeed(const Signer& signer, const std::string& board, const std::string& ticketId);

// The workers. The queue they take from is the database's (Storage::ClaimReplay), so the
// workers of every process on one database share it, and its bound, alike.
class VerifierPool {
 public:
  // `changed` runs after a verdict has been stored (from a worker thread). `config.workers`
  // may be 0: this process then only queues replays, for the workers of others.
  VerifierPool(Storage& storage, VerifyConfig config, Signer signer, std::function<void()> changed);
  ~VerifierPool();  // games under way are stopped and their replays given back, pending

  // Keeps the uploaded replay as a job (see Storage::QueueReplay, bounded by `capacity` and
  // `perPlayer`) and wakes a worker.
  Storage::Queued Queue(const std::string& ticketId, const std::string& replay, std::int64_t at);

  const VerifyConfig& config() const { return config_; }
  // How long a taker holds a replay: longer than both of its games may run.
  std::int64_t LeaseSeconds() const;

 private:
  void Work(int number);
  // Plays a replay taken from the queue and stores its verdict, or gives it back.
  void Check(const PendingReplay& job, const std::string& worker);

  Storage& storage_;
  VerifyConfig config_;
  Signer signer_;
  std::function<void()> changed_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::uint64_t queued_ = 0;  // replays this process queued: a worker asleep looks at once
  bool stop_ = false;
  std::atomic<bool> stopping_{false};
  std::string name_;  // this process, in the workers' names
  std::vector<std::thread> threads_;
};

}  // namespace srv
