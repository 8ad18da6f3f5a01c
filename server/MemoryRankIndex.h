#pragma once
// The rank index of one machine: every board a counted treap in memory, rebuilt from the
// database at start. Nodes live in one array per board and name each other by 32-bit
// places, and the player's node is found through an open-addressed table of those places:
// about 50 bytes an entry.
#include <pthread.h>

#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "server/RankIndex.h"

namespace srv {

// A readers-writer lock that lets a waiting writer in before readers that come after it:
// under a steady stream of reads a report would otherwise wait for a gap that never comes.
class WriterFirstMutex {
 public:
  WriterFirstMutex();
  ~WriterFirstMutex();
  WriterFirstMutex(const WriterFirstMutex&) = delete;
  WriterFirstMutex& operator=(const WriterFirstMutex&) = delete;
  void lock() { pthread_rwlock_wrlock(&lock_); }
  void unlock() { pthread_rwlock_unlock(&lock_); }
  void lock_shared() { pthread_rwlock_rdlock(&lock_); }
  void unlock_shared() { pthread_rwlock_unlock(&lock_); }

 private:
  pthread_rwlock_t lock_;
};

class MemoryRankIndex final : public RankIndex {
 public:
  MemoryRankIndex();
  ~MemoryRankIndex() override;

  void Put(const std::string& board, const RankKey& key) override;
  void Remove(const std::string& board, std::int64_t player) override;
  std::optional<RankKey> Get(const std::string& board, std::int64_t player) override;
  std::int64_t RankOfScore(const std::string& board, std::int64_t score) override;
  std::optional<std::int64_t> Position(const std::string& board, std::int64_t player) override;
  std::vector<RankKey> Range(const std::string& board, std::int64_t from, std::int64_t n) override;
  std::int64_t Size(const std::string& board) override;

  // Replaces a board's entries with these (one per player, in any order) in O(n log n),
  // or O(n) when they come in board order; much faster than one Put each.
  void Load(const std::string& board, std::vector<RankKey> keys);
  // Bytes the index holds, for the bench's figures.
  std::size_t Bytes();

  class Board;

 private:
  Board* Find(const std::string& board);
  Board& FindOrAdd(const std::string& board);

  std::shared_mutex boardsMutex_;
  std::unordered_map<std::string, std::unique_ptr<Board>> boards_;
};

}  // namespace srv
