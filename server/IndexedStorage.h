#pragma once
// A storage whose boards are read from a rank index: every call goes to the storage below,
// every write that may move an entry refreshes that entry in the index once the write has
// returned (committed), and Top, Own and Around take their order and ranks from the index
// and only the names and verified marks of the lines shown from the database, in one query.
#include <array>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <thread>

#include "server/MemoryRankIndex.h"
#include "server/Storage.h"

namespace srv {

class IndexedStorage final : public Storage {
 public:
  // A new index filled from the record, for when another process has written to it.
  using Rebuild = std::function<std::unique_ptr<RankIndex>(Storage&)>;
  // Without `rebuild` the index is taken to see every write (one shared by every writer).
  IndexedStorage(std::unique_ptr<Storage> inner, std::unique_ptr<RankIndex> index, Rebuild rebuild = {});
  ~IndexedStorage() override;

  std::int64_t CreatePlayer(const std::string& secretHash, const std::string& name) override;
  std::optional<Player> FindPlayer(std::int64_t id) override;
  bool RenamePlayer(std::int64_t id, const std::string& name) override;
  ReportResult SubmitReport(const Report& report) override;
  bool TicketUsed(const std::string& ticketId) override;
  std::optional<Run> FindRun(const std::string& ticketId) override;
  bool AddReplay(const std::string& ticketId, const std::string& replay, std::int64_t at) override;
  std::optional<CheckState> ReplayStatus(const std::string& ticketId) override;
  std::string FinishReplay(const std::string& ticketId, const std::string& status, const std::string& detail,
                           std::int64_t at, const std::string& taps) override;
  std::int64_t ExpireRuns(std::int64_t before) override;
  std::vector<PendingReplay> PendingReplays(int n) override;
  bool ClaimAttempt(const std::string& board, std::int64_t player, const std::string& ticketId,
                    std::int64_t at) override;
  std::vector<Entry> Top(const std::string& board, int n) override;
  std::optional<Entry> Own(const std::string& board, std::int64_t player) override;
  std::vector<Entry> Around(const std::string& board, std::int64_t player, int n) override;
  std::int64_t CountReports() override;
  int SchemaVersion() override;
  std::int64_t KeptReplayBytes() override;
  std::int64_t ForgetReplays(std::int64_t checkedBefore) override;
  std::vector<BoardLine> BoardLines(const std::string& board, int n) override;
  bool HideRun(const std::string& ticketId, const std::string& operatorName, const std::string& reason,
               std::int64_t at) override;
  bool SetBanned(std::int64_t player, bool banned, const std::string& operatorName, const std::string& reason,
                 std::int64_t at) override;
  bool ModeratorRename(std::int64_t player, const std::string& name, const std::string& operatorName,
                       const std::string& reason, std::int64_t at) override;
  std::vector<RunRecord> PlayerRuns(std::int64_t player, int n) override;
  void Flag(const std::string& ticketId, const std::string& kind, const std::string& detail, std::int64_t at) override;
  std::vector<ReviewItem> Review(int n) override;
  std::vector<ModerationAction> Actions(int n) override;
  std::optional<RankKey> EntryKey(const std::string& board, std::int64_t player) override;
  void ForEachEntry(const std::function<void(const std::string& board, const RankKey&)>& fn) override;
  std::vector<std::string> RunBoards(std::int64_t player) override;
  std::vector<Entry> Lines(const std::string& board, const std::vector<std::int64_t>& players) override;

  std::uint64_t OutsideWrites() override { return inner_->OutsideWrites(); }
  // The replays' jobs move no entry.
  Queued QueueReplay(const std::string& ticketId, const std::string& replay, std::int64_t at, int capacity,
                     int perPlayer) override {
    return inner_->QueueReplay(ticketId, replay, at, capacity, perPlayer);
  }
  std::optional<PendingReplay> ClaimReplay(const std::string& worker, std::int64_t now, std::int64_t leaseUntil) override {
    return inner_->ClaimReplay(worker, now, leaseUntil);
  }
  void ReturnReplay(const std::string& ticketId, const std::string& worker) override {
    inner_->ReturnReplay(ticketId, worker);
  }

  std::optional<std::string> EntryReplay(const std::string& ticketId) override;
  void KeepCurve(const std::string& ticketId, const std::string& curve) override;
  std::string Curve(const std::string& ticketId) override;
  std::int64_t BoardSize(const std::string& board) override;
  std::optional<CloudSave> LoadSave(std::int64_t player) override;
  SaveWrite StoreSave(std::int64_t player, std::int64_t base, const std::string& save, std::int64_t at) override;
  void SetTransferCode(std::int64_t player, const std::string& codeHash, std::int64_t expires) override;
  std::optional<Player> RedeemTransfer(const std::string& codeHash, const std::string& secretHash,
                                       std::int64_t now) override;
  bool MovedSecret(std::int64_t player, const std::string& secretHash) override;

  std::shared_ptr<RankIndex> index();

  // For an index another process keeps complete (Redis): `ready` says whether it may be
  // read now (until then the record answers, by counting), and `writeFailed` hears of a
  // write that did not reach it (so that it is filled again).
  void WatchIndex(std::function<bool()> ready, std::function<void()> writeFailed) {
    ready_ = std::move(ready);
    writeFailed_ = std::move(writeFailed);
  }

 private:
  // Runs a write that may move the player's entry on the boards, then sets the entries in
  // the index from the record, whether the write went through or threw (the record says).
  template <class Write>
  auto Moving(std::vector<std::string> boards, std::int64_t player, Write&& write) {
    struct After {
      IndexedStorage* self;
      const std::vector<std::string>& boards;
      std::int64_t player;
      ~After() {
        for (const auto& board : boards) self->Refresh(board, player);
      }
    } after{this, boards, player};
    return write();
  }
  void Refresh(const std::string& board, std::int64_t player);
  // After another process's write: a new index is filled from the record on a thread of
  // its own while the old one answers, then takes its place; what this process wrote
  // meanwhile is refreshed in it again.
  void CatchUp();
  // Each of the given keys, in board order from place `from`, with its name and rank.
  std::vector<Entry> Shown(RankIndex& index, const std::string& board, const std::vector<RankKey>& keys, std::int64_t from);

  bool IndexReady() const { return !ready_ || ready_(); }

  std::function<bool()> ready_;
  std::function<void()> writeFailed_;
  std::unique_ptr<Storage> inner_;
  std::mutex indexMutex_;
  std::shared_ptr<RankIndex> index_;
  Rebuild rebuild_;
  std::atomic<std::uint64_t> seen_{0};  // OutsideWrites() the index was last filled after
  std::atomic<bool> rebuilding_{false};
  std::mutex rebuilderMutex_;
  std::thread rebuilder_;
  // Held shared by a refresh, alone to put a new index in place.
  std::shared_mutex swapMutex_;
  bool recording_ = false;  // a rebuild runs: refreshed entries are kept in `during_`
  std::mutex duringMutex_;
  std::set<std::pair<std::string, std::int64_t>> during_;
  // A refresh reads the record and writes the index under its entry's lock, so that of two
  // refreshes of one entry the later read is the one that stays.
  std::array<std::mutex, 64> entryLocks_;
  // Entries whose refresh failed (the database did not answer): tried again with the next.
  std::mutex staleMutex_;
  std::set<std::pair<std::string, std::int64_t>> stale_;
  // Replays whose verdict is being written: their status is not told until the index holds
  // what the verdict did to the board, so that a player told "verified" finds the score there.
  std::mutex settlingMutex_;
  std::condition_variable settled_;
  std::multiset<std::string> settling_;
};

// Fills a memory index from the record (every board in one pass) and puts it in front of
// the storage; a start with ten million entries takes a few seconds. The index is filled
// again whenever the storage sees another process write.
std::unique_ptr<Storage> WithMemoryIndex(std::unique_ptr<Storage> inner);
std::unique_ptr<RankIndex> FillMemoryIndex(Storage& storage);

}  // namespace srv
