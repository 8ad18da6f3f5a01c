#pragma once
// The rank index in Redis, shared by every instance of the server: one sorted set per board
// whose ascending order is board order, and a hash per board from player to member.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "server/RankIndex.h"
#include "server/Redis.h"

namespace srv {

// Hands every entry of the record to `each` (board, key); what a storage's ForEachEntry does.
using EntrySource = std::function<void(const std::function<void(const std::string&, const RankKey&)>& each)>;

class RedisRankIndex : public RankIndex {
 public:
  // Keys are "<prefix>rank:<board>" and "<prefix>members:<board>", and "<prefix>built".
  explicit RedisRankIndex(std::shared_ptr<Redis> redis, std::string prefix = "pulsora:");

  void Put(const std::string& board, const RankKey& key) override;
  void Remove(const std::string& board, std::int64_t player) override;
  std::optional<RankKey> Get(const std::string& board, std::int64_t player) override;
  std::int64_t RankOfScore(const std::string& board, std::int64_t score) override;
  std::optional<std::int64_t> Position(const std::string& board, std::int64_t player) override;
  std::vector<RankKey> Range(const std::string& board, std::int64_t from, std::int64_t n) override;
  std::int64_t Size(const std::string& board) override;

  // Whether the index holds a complete rebuild. A Redis that restarted without its data,
  // or an index a writer could not update, has lost the mark.
  bool Built();
  // Marks the index as incomplete: a write after the record committed did not reach it.
  void MarkBehind();
  // Fills the index from the record: drops every board's sets, writes all entries in
  // pipelined batches, then marks the index built. Returns the number of entries written.
  std::int64_t Rebuild(const EntrySource& entries);
  // Rebuilds when the index is not built; one instance at a time does it (a lock in Redis
  // that expires), the others return false and keep answering from the record meanwhile.
  bool RebuildIfNeeded(const EntrySource& entries);

  // The member that sorts an entry among equal scores: earlier `at`, then lower player.
  static std::string Member(const RankKey& key);

 private:
  std::string SetKey(const std::string& board) const { return prefix_ + "rank:" + board; }
  std::string HashKey(const std::string& board) const { return prefix_ + "members:" + board; }
  std::shared_ptr<Redis> redis_;
  std::string prefix_;
};

// Keeps a shared index built: every `periodSeconds` it rebuilds the index from the record
// when Redis lost it (a restart without its data) or when a write of this instance could
// not reach it. Errors wait for the next round; `onError` hears of them.
class RankIndexKeeper {
 public:
  RankIndexKeeper(RedisRankIndex& index, EntrySource entries, double periodSeconds,
                  std::function<void(const std::string&)> onError = {});
  ~RankIndexKeeper();
  // A write after the record committed did not reach the index: it is behind.
  void WriteFailed() {
    behind_ = true;
    ready_ = false;
  }
  // Whether the index was complete at the last round: until it is, readers should ask the
  // record. Costs no round trip.
  bool Ready() const { return ready_; }
  // One round now, on the caller's thread; true when it rebuilt.
  bool Check();

 private:
  RedisRankIndex& index_;
  EntrySource entries_;
  double period_;
  std::function<void(const std::string&)> onError_;
  std::atomic<bool> behind_{false};
  std::atomic<bool> ready_{false};
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace srv
