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
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "server/Storage.h"

namespace srv {

struct VerifyConfig {
  std::string executable;  // the game (pulsora)
  int workers = 2;         // replays played at once
  int capacity = 64;       // replays waiting or under way at most; more are refused
  double cpuSeconds = 10;  // per game process (RLIMIT_CPU)
  double wallSeconds = 30;
  std::uint64_t memoryBytes = 1ull << 30;  // address space per game process (RLIMIT_AS); 0: none
  std::string tempRoot;  // where the games' folders are made; empty: $TMPDIR or /tmp
  std::string user;      // whom the games run as when the server runs as root; empty: nobody
};

// What the game said about a replay.
struct Playback {
  bool started = false;     // false: the game could not be run at all (the server's fault)
  bool asRecorded = false;  // it played to the recorded score and state hash
  double score = 0;
  std::string hash;
  long frames = 0;
  std::optional<std::uint64_t> seed;
  std::string mode;     // "classic" or "expert"
  std::string problem;  // why it did not play as recorded, for the record
  bool isolated = false;  // it ran without a network
};

// Runs the game on the replay's bytes: first `--replay-to-json FILE` for its header, then
// `--headless --replay FILE --data-dir DIR`.
Playback RunPlayback(const VerifyConfig& config, const std::string& replayBytes);
// The same; a game under way is killed once `stop` turns true.
Playback RunPlaybackUntil(const VerifyConfig& config, const std::string& replayBytes, const std::atomic<bool>& stop);

struct Verdict {
  bool verified = false;
  std::string detail;
};

// Verified only when the game played the replay as recorded, to the score the report put on
// the board, in the board's mode (and, on a daily board, from that day's seed). None when
// the game did not run, so the replay stays pending.
std::optional<Verdict> Judge(const PendingReplay& replay, const Playback& playback);

// The seed a daily board's replays must have been played from; none for other boards.
std::optional<std::uint64_t> ExpectedSeed(const std::string& board);

// The workers and their bounded queue.
class VerifierPool {
 public:
  // `changed` runs after a verdict has been stored (from a worker thread).
  VerifierPool(Storage& storage, VerifyConfig config, std::function<void()> changed);
  ~VerifierPool();  // games under way are stopped; what waits stays pending in the storage

  // Holds a place for one replay; false when `capacity` are waiting or under way.
  bool Reserve();
  // Fills a place held by Reserve, or gives it back.
  void Push(PendingReplay replay);
  void Release();
  // Queues the replays the storage still has pending (after a restart), as room allows.
  void QueuePending();

  const VerifyConfig& config() const { return config_; }

 private:
  void Work();

  Storage& storage_;
  VerifyConfig config_;
  std::function<void()> changed_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<PendingReplay> queue_;
  int held_ = 0;  // places reserved, queued or under way
  bool stop_ = false;
  std::atomic<bool> stopping_{false};
  std::vector<std::thread> threads_;
};

}  // namespace srv
