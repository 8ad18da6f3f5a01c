#pragma once
// The rank index: every board's entries in board order, answering a rank, a position and a
// slice in O(log n) instead of counting rows. The database stays the record; an index is
// written after the record commits and can always be rebuilt from it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace srv {

// Where an entry stands on its board. Board order: the higher score first, among equal
// scores the earlier one, then the lower player id.
struct RankKey {
  std::int64_t score = 0;
  std::int64_t at = 0;
  std::int64_t player = 0;
  bool operator==(const RankKey&) const = default;
};

// True when a comes before b on a board.
inline bool Before(const RankKey& a, const RankKey& b) {
  if (a.score != b.score) return a.score > b.score;
  if (a.at != b.at) return a.at < b.at;
  return a.player < b.player;
}

class RankIndex {
 public:
  virtual ~RankIndex() = default;
  // Sets the player's entry on the board (inserting it or moving it).
  virtual void Put(const std::string& board, const RankKey& key) = 0;
  virtual void Remove(const std::string& board, std::int64_t player) = 0;
  virtual std::optional<RankKey> Get(const std::string& board, std::int64_t player) = 0;
  // 1 + the number of entries with a strictly higher score (equal scores share a rank).
  virtual std::int64_t RankOfScore(const std::string& board, std::int64_t score) = 0;
  // The player's place in board order, from 0; none without an entry.
  virtual std::optional<std::int64_t> Position(const std::string& board, std::int64_t player) = 0;
  // The entries at places [from, from + n), in board order.
  virtual std::vector<RankKey> Range(const std::string& board, std::int64_t from, std::int64_t n) = 0;
  virtual std::int64_t Size(const std::string& board) = 0;
};

}  // namespace srv
