#pragma once
// A storage whose boards are read from a rank index: every call goes to the storage below,
// every write that may move an entry refreshes that entry in the index once the write has
// returned (committed), and Top, Own and Around take their order and ranks from the index
// and only the names and verified marks of the lines shown from the database, in one query.
#include <array>
#include <memory>
#include <mutex>
#include <set>

#include "server/MemoryRankIndex.h"
#include "server/Storage.h"

namespace srv {

class IndexedStorage final : public Storage {
 public:
  IndexedStorage(std::unique_ptr<Storage> inner, std::unique_ptr<RankIndex> index);

  std::int64_t CreatePlayer(const std::string& secretHash, const std::string& name) override;
  std::optional<Player> FindPlayer(std::int64_t id) override;
  bool RenamePlayer(std::int64_t id, const std::string& name) override;
  ReportResult SubmitReport(const Report& report) override;
  bool TicketUsed(const std::string& ticketId) override;
  std::optional<Run> FindRun(const std::string& ticketId) override;
  bool AddReplay(const std::string& ticketId, const std::string& replay, std::int64_t at) override;
  std::optional<std::string> ReplayStatus(const std::string& ticketId) override;
  void FinishReplay(const std::string& ticketId, bool verified, const std::string& detail, std::int64_t at) override;
  std::vector<PendingReplay> PendingReplays(int n) override;
  bool ClaimAttempt(const std::string& board, std::int64_t player, const std::string& ticketId,
                    std::int64_t at) override;
  std::vector<Entry> Top(const std::string& board, int n) override;
  std::optional<Entry> Own(const std::string& board, std::int64_t player) override;
  std::vector<Entry> Around(const std::string& board, std::int64_t player, int n) override;
  std::int64_t CountReports() override;
  int SchemaVersion() override;
  std::optional<RankKey> EntryKey(const std::string& board, std::int64_t player) override;
  void ForEachEntry(const std::function<void(const std::string& board, const RankKey&)>& fn) override;
  std::vector<std::string> RunBoards(std::int64_t player) override;
  std::vector<Entry> Lines(const std::string& board, const std::vector<std::int64_t>& players) override;

  RankIndex& index() { return *index_; }

 private:
  // Runs a write that may move the player's entry on the board, then sets the entry in the
  // index from the record, whether the write went through or threw (the record says).
  template <class Write>
  auto Moving(const std::string& board, std::int64_t player, Write&& write) {
    struct After {
      IndexedStorage* self;
      const std::string& board;
      std::int64_t player;
      ~After() { self->Refresh(board, player); }
    } after{this, board, player};
    return write();
  }
  void Refresh(const std::string& board, std::int64_t player);
  // Each of the given keys, in board order from place `from`, with its name and rank.
  std::vector<Entry> Shown(const std::string& board, const std::vector<RankKey>& keys, std::int64_t from);

  std::unique_ptr<Storage> inner_;
  std::unique_ptr<RankIndex> index_;
  // A refresh reads the record and writes the index under its entry's lock, so that of two
  // refreshes of one entry the later read is the one that stays.
  std::array<std::mutex, 64> entryLocks_;
  // Entries whose refresh failed (the database did not answer): tried again with the next.
  std::mutex staleMutex_;
  std::set<std::pair<std::string, std::int64_t>> stale_;
};

// Fills a memory index from the record (every board in one pass) and puts it in front of
// the storage; a start with ten million entries takes a few seconds.
std::unique_ptr<Storage> WithMemoryIndex(std::unique_ptr<Storage> inner);

}  // namespace srv
