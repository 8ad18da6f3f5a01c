/*
 * Keeps the order of many named boards in memory and answers for ranks, places and slices of them.
 * A call on a board finds it under the map's lock, lets that go, takes the board's own lock and
 * hands over to the board, which does no locking itself. Inside a board a hash table leads from a
 * player to a node, and a treap with subtree sizes holds the order; a change must reach both, or
 * lookups and ranks drift apart. Reading an unknown board answers as for an empty one and does not
 * create it.
 */
#include "server/MemoryRankIndex.h"

#include <algorithm>
#include <bit>
#include <mutex>

namespace srv {

namespace {

// One SplitMix64 step, used to spread neighbouring player ids over the table and, fed its own
// result, to draw priorities. Each stage can be undone, so different inputs give different
// results.
std::uint64_t Mix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

}  // namespace

// With glibc's default kind new readers pass a waiting writer; this non-recursive kind holds them
// back. In return, a thread holding the lock shared must not take it shared again: with a writer
// waiting in between, both would wait forever.
WriterFirstMutex::WriterFirstMutex() {
  pthread_rwlockattr_t attr;
  pthread_rwlockattr_init(&attr);
  pthread_rwlockattr_setkind_np(&attr, PTHREAD_RWLOCK_PREFER_WRITER_NONRECURSIVE_NP);
  pthread_rwlock_init(&lock_, &attr);
  pthread_rwlockattr_destroy(&attr);
}

WriterFirstMutex::~WriterFirstMutex() { pthread_rwlock_destroy(&lock_); }

// One board: a treap ordered by Before, each node counting its subtree, so that a place
// and a rank are one walk from the root. The caller holds `mutex` (shared to read).
class MemoryRankIndex::Board {
 public:
  WriterFirstMutex mutex;

  std::optional<RankKey> Get(std::int64_t player) const {
    // Before the first Put or Load the table has no slots, and Slot would read outside it.
    std::uint32_t t = slots_.empty() ? 0 : slots_[Slot(player)];
    if (!t) return std::nullopt;
    return N(t).key;
  }

  void Put(const RankKey& key) {
    // Growing comes before the slot is looked up, since rehashing would make an index taken
    // earlier point at the wrong slot.
    GrowFor(1);
    std::size_t slot = Slot(key.player);
    if (std::uint32_t old = slots_[slot]) {
      if (N(old).key == key) return;
      // The tree finds a node by its key, so the erase must come before the key is overwritten.
      // The node keeps its place number, so the table needs no change, and goes back in as a leaf
      // of size 1.
      root_ = Erase(root_, N(old).key);
      N(old).key = key;
      N(old).left = N(old).right = 0;
      N(old).size = 1;
      root_ = Insert(root_, old);
      return;
    }
    std::uint32_t t = NewNode(key);
    slots_[slot] = t;
    ++used_;
    root_ = Insert(root_, t);
  }

  void Remove(std::int64_t player) {
    if (slots_.empty()) return;
    std::size_t slot = Slot(player);
    std::uint32_t t = slots_[slot];
    if (!t) return;
    root_ = Erase(root_, N(t).key);
    FreeSlot(slot);
    --used_;
    // The erase above has already joined the node's children, so left is free to serve as the
    // link.
    N(t).left = free_;
    free_ = t;
  }

  // Entries with a score strictly above `score`.
  std::int64_t Above(std::int64_t score) const {
    std::int64_t count = 0;
    for (std::uint32_t t = root_; t;) {
      // Higher scores come first, so a node above the score brings its whole left subtree with it,
      // counted without a visit. With 500, 400, 400, 300 on the board, Above(400) is 1 and
      // Above(300) is 3.
      if (N(t).key.score > score) {
        count += SizeOf(N(t).left) + 1;
        t = N(t).right;
      } else {
        t = N(t).left;
      }
    }
    return count;
  }

  std::optional<std::int64_t> Position(std::int64_t player) const {
    auto key = Get(player);
    if (!key) return std::nullopt;
    std::int64_t place = 0;
    for (std::uint32_t t = root_; t;) {
      if (N(t).key == *key) return place + SizeOf(N(t).left);
      if (Before(N(t).key, *key)) {
        place += SizeOf(N(t).left) + 1;
        t = N(t).right;
      } else {
        t = N(t).left;
      }
    }
    return std::nullopt;  // not reached: every key of the table is in the tree
  }

  std::vector<RankKey> Range(std::int64_t from, std::int64_t n) const {
    std::vector<RankKey> out;
    if (from < 0 || n <= 0 || from >= SizeOf(root_)) return out;
    // The path to the first node, keeping the nodes still to come (those we went left at).
    std::vector<std::uint32_t> later;
    for (std::uint32_t t = root_; t;) {
      std::int64_t left = SizeOf(N(t).left);
      if (from < left) {
        later.push_back(t);
        t = N(t).left;
      } else if (from == left) {
        later.push_back(t);
        break;
      } else {
        // From becomes a place within the right subtree: with 3 nodes on the left, 5 becomes 1.
        from -= left + 1;
        t = N(t).right;
      }
    }
    out.reserve(static_cast<std::size_t>(std::min<std::int64_t>(n, SizeOf(root_))));
    while (!later.empty() && static_cast<std::int64_t>(out.size()) < n) {
      std::uint32_t t = later.back();
      later.pop_back();
      out.push_back(N(t).key);
      // The next entry is the leftmost node of the right subtree or, without one, the node already
      // on top of the stack.
      for (std::uint32_t u = N(t).right; u; u = N(u).left) later.push_back(u);
    }
    return out;
  }

  std::int64_t Size() const { return SizeOf(root_); }

  void Load(std::vector<RankKey> keys) {
    if (!std::is_sorted(keys.begin(), keys.end(), Before)) std::sort(keys.begin(), keys.end(), Before);
    chunks_.clear();
    count_ = 1;  // place 0 is "none"
    free_ = 0;
    root_ = 0;
    used_ = 0;
    // A power of two, as Slot masks, and within the 70% GrowFor allows. For 11 keys 110 / 7 + 1
    // gives 16 slots; for 12 it gives 18, rounded up to 32.
    slots_.assign(std::max<std::size_t>(16, std::bit_ceil(keys.size() * 10 / 7 + 1)), 0);
    // In board order with random priorities, the treap is the Cartesian tree of the
    // priorities: built with the right spine on a stack, in O(n).
    std::vector<std::uint32_t> spine;
    for (const auto& key : keys) {
      std::uint32_t t = NewNode(key);
      slots_[Slot(key.player)] = t;
      ++used_;
      std::uint32_t last = 0;
      // Spine nodes of lower priority go below the new one, the last popped heading them as its
      // left child. With priorities 5, 9, 3 in board order, 9 takes 5 on its left, then 3 hangs on
      // its right.
      while (!spine.empty() && N(spine.back()).priority < N(t).priority) {
        last = spine.back();
        spine.pop_back();
      }
      N(t).left = last;
      if (!spine.empty()) N(spine.back()).right = t;
      spine.push_back(t);
    }
    root_ = spine.empty() ? 0 : spine.front();
    FixSizes(root_);
  }

  std::size_t Bytes() const {
    return sizeof(*this) + chunks_.size() * (kChunk * sizeof(Node) + sizeof(std::unique_ptr<Node[]>)) +
           slots_.capacity() * sizeof(std::uint32_t);
  }

 private:
  struct Node {
    RankKey key;
    std::uint32_t left = 0, right = 0;  // places; 0 is none (and links the free list)
    std::uint32_t size = 1;
    std::uint32_t priority = 0;
  };
  // Nodes live in fixed chunks: a growing board never copies them (no pause while a big
  // board grows), and a small board (a day's) holds one chunk of 40 KB.
  static constexpr std::uint32_t kChunkBits = 10, kChunk = 1u << kChunkBits;

  Node& N(std::uint32_t t) { return chunks_[t >> kChunkBits][t & (kChunk - 1)]; }
  const Node& N(std::uint32_t t) const { return chunks_[t >> kChunkBits][t & (kChunk - 1)]; }
  std::int64_t SizeOf(std::uint32_t t) const { return t ? N(t).size : 0; }
  void Pull(std::uint32_t t) { N(t).size = static_cast<std::uint32_t>(1 + SizeOf(N(t).left) + SizeOf(N(t).right)); }

  std::uint32_t NewNode(const RankKey& key) {
    std::uint32_t t = free_;
    if (t) {
      free_ = N(t).left;
    } else {
      if ((count_ >> kChunkBits) >= chunks_.size()) chunks_.push_back(std::make_unique<Node[]>(kChunk));
      t = count_++;
    }
    rng_ = Mix(rng_);
    N(t) = Node{key, 0, 0, 1, static_cast<std::uint32_t>(rng_ >> 32)};
    return t;
  }

  void FixSizes(std::uint32_t t) {
    if (!t) return;
    FixSizes(N(t).left);
    FixSizes(N(t).right);
    Pull(t);
  }

  // Splits t into the nodes before key (l) and the others (r).
  void Split(std::uint32_t t, const RankKey& key, std::uint32_t& l, std::uint32_t& r) {
    if (!t) {
      l = r = 0;
      return;
    }
    if (Before(N(t).key, key)) {
      // The right link is also the output, so what remains before the key is written straight back
      // into it.
      Split(N(t).right, key, N(t).right, r);
      l = t;
    } else {
      Split(N(t).left, key, l, N(t).left);
      r = t;
    }
    Pull(t);
  }

  // Every node of a comes before every node of b.
  std::uint32_t Merge(std::uint32_t a, std::uint32_t b) {
    if (!a || !b) return a ? a : b;
    if (N(a).priority > N(b).priority) {
      std::uint32_t right = Merge(N(a).right, b);
      N(a).right = right;
      Pull(a);
      return a;
    }
    std::uint32_t left = Merge(a, N(b).left);
    N(b).left = left;
    Pull(b);
    return b;
  }

  std::uint32_t Insert(std::uint32_t t, std::uint32_t x) {
    if (!t) return x;
    // A higher priority takes t's place, and the two halves of t become the new node's children.
    // The key must not be in the tree yet.
    if (N(x).priority > N(t).priority) {
      Split(t, N(x).key, N(x).left, N(x).right);
      Pull(x);
      return x;
    }
    if (Before(N(x).key, N(t).key)) {
      std::uint32_t left = Insert(N(t).left, x);
      N(t).left = left;
    } else {
      std::uint32_t right = Insert(N(t).right, x);
      N(t).right = right;
    }
    Pull(t);
    return t;
  }

  std::uint32_t Erase(std::uint32_t t, const RankKey& key) {
    if (!t) return 0;
    // The node drops out as its subtrees are joined. A key that is not found leaves the tree as it
    // was.
    if (N(t).key == key) return Merge(N(t).left, N(t).right);
    if (Before(key, N(t).key)) {
      std::uint32_t left = Erase(N(t).left, key);
      N(t).left = left;
    } else {
      std::uint32_t right = Erase(N(t).right, key);
      N(t).right = right;
    }
    Pull(t);
    return t;
  }

  // The player's slot of the table: theirs, or the empty one where theirs would go.
  std::size_t Slot(std::int64_t player) const {
    const std::size_t mask = slots_.size() - 1;
    // This ends because the table always keeps empty slots; in a full one, a missing player would
    // be sought forever.
    for (std::size_t i = Mix(static_cast<std::uint64_t>(player)) & mask;; i = (i + 1) & mask)
      if (!slots_[i] || N(slots_[i]).key.player == player) return i;
  }

  // Keeps the table at most 70% full; true when it grew.
  bool GrowFor(std::size_t more) {
    if (!slots_.empty() && (used_ + more) * 10 <= slots_.size() * 7) return false;
    std::vector<std::uint32_t> old = std::move(slots_);
    slots_.assign(std::max<std::size_t>(16, old.size() * 2), 0);
    for (std::uint32_t t : old)
      if (t) slots_[Slot(N(t).key.player)] = t;
    return true;
  }

  // Empties a slot and moves up the entries that probed past it (linear probing).
  void FreeSlot(std::size_t hole) {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t j = (hole + 1) & mask; slots_[j]; j = (j + 1) & mask) {
      std::size_t home = Mix(static_cast<std::uint64_t>(N(slots_[j]).key.player)) & mask;
      // An entry whose home lies between the hole and its own slot stays, since a search for it
      // starts past the hole. The second form covers a run that wraps round: with 16 slots, the
      // hole at 14 and an entry at 1, home 15 stays and home 14 moves.
      bool homeInGap = hole <= j ? (hole < home && home <= j) : (hole < home || home <= j);
      if (!homeInGap) {
        slots_[hole] = slots_[j];
        hole = j;
      }
    }
    slots_[hole] = 0;
  }

  std::vector<std::unique_ptr<Node[]>> chunks_;
  std::uint32_t count_ = 1;
  std::uint32_t free_ = 0;
  std::uint32_t root_ = 0;
  std::vector<std::uint32_t> slots_;
  std::size_t used_ = 0;
  std::uint64_t rng_ = 0x5EED;
};

// Defined here because destroying the map needs the complete Board, which the header only
// declares.
MemoryRankIndex::MemoryRankIndex() = default;
MemoryRankIndex::~MemoryRankIndex() = default;

MemoryRankIndex::Board* MemoryRankIndex::Find(const std::string& board) {
  std::shared_lock lock(boardsMutex_);
  auto it = boards_.find(board);
  // The pointer stays good after the lock is released: the map owns boards through unique_ptr, so
  // growing does not move them, and no method here removes one.
  return it == boards_.end() ? nullptr : it->second.get();
}

MemoryRankIndex::Board& MemoryRankIndex::FindOrAdd(const std::string& board) {
  if (Board* b = Find(board)) return *b;
  std::unique_lock lock(boardsMutex_);
  auto& slot = boards_[board];
  // Another thread may have added the board between Find's shared lock and this one, so the slot
  // is checked again.
  if (!slot) slot = std::make_unique<Board>();
  return *slot;
}

void MemoryRankIndex::Put(const std::string& board, const RankKey& key) {
  Board& b = FindOrAdd(board);
  std::unique_lock lock(b.mutex);
  b.Put(key);
}

void MemoryRankIndex::Remove(const std::string& board, std::int64_t player) {
  Board* b = Find(board);
  if (!b) return;
  std::unique_lock lock(b->mutex);
  b->Remove(player);
}

std::optional<RankKey> MemoryRankIndex::Get(const std::string& board, std::int64_t player) {
  Board* b = Find(board);
  if (!b) return std::nullopt;
  std::shared_lock lock(b->mutex);
  return b->Get(player);
}

std::int64_t MemoryRankIndex::RankOfScore(const std::string& board, std::int64_t score) {
  Board* b = Find(board);
  if (!b) return 1;
  std::shared_lock lock(b->mutex);
  // Equal scores share a rank and the next one skips ahead: 500, 400, 400, 300 rank 1, 2, 2, 4.
  return 1 + b->Above(score);
}

std::optional<std::int64_t> MemoryRankIndex::Position(const std::string& board, std::int64_t player) {
  Board* b = Find(board);
  if (!b) return std::nullopt;
  std::shared_lock lock(b->mutex);
  return b->Position(player);
}

std::vector<RankKey> MemoryRankIndex::Range(const std::string& board, std::int64_t from, std::int64_t n) {
  Board* b = Find(board);
  if (!b) return {};
  std::shared_lock lock(b->mutex);
  return b->Range(from, n);
}

std::int64_t MemoryRankIndex::Size(const std::string& board) {
  Board* b = Find(board);
  if (!b) return 0;
  std::shared_lock lock(b->mutex);
  return b->Size();
}

void MemoryRankIndex::Load(const std::string& board, std::vector<RankKey> keys) {
  Board& b = FindOrAdd(board);
  std::unique_lock lock(b.mutex);
  b.Load(std::move(keys));
}

std::size_t MemoryRankIndex::Bytes() {
  std::shared_lock lock(boardsMutex_);
  std::size_t bytes = 0;
  for (auto& [name, b] : boards_) {
    // Here both locks are held, map first and then board. Code holding a board's lock must not ask
    // for the map's, or the two could wait for each other.
    std::shared_lock boardLock(b->mutex);
    bytes += name.capacity() + b->Bytes();
  }
  return bytes;
}

}  // namespace srv
