#pragma once
#include <functional>

#include "server/Sql.h"
#include "server/Storage.h"

namespace srv {

enum class Dialect { Sqlite, Postgres };

// The queries both backends share; a backend supplies how a read and a write transaction
// run. Migrations are applied by ApplyMigrations on a connection of the backend.
class SqlStorage : public Storage {
 public:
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
  void LeaveRanksToIndex() override { countRanks_ = false; }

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

  Queued QueueReplay(const std::string& ticketId, const std::string& replay, std::int64_t at, int capacity,
                     int perPlayer) override;
  std::optional<PendingReplay> ClaimReplay(const std::string& worker, std::int64_t now, std::int64_t leaseUntil) override;
  void ReturnReplay(const std::string& ticketId, const std::string& worker) override;

 protected:
  // Runs fn inside one transaction that is committed (and durable) before this returns.
  virtual void Write(const std::function<void(Conn&)>& fn) = 0;
  virtual void Read(const std::function<void(Conn&)>& fn) = 0;
  // Inside a write: holds off other writers that compare the games of the same board until
  // this transaction ends (SQLite has only one writer anyway).
  virtual void LockBoard(Conn&, const std::string&) {}
  // Serialises the writes that set one player's entries again (their delete and insert
  // must not interleave); a single writer needs nothing.
  virtual void LockPlayer(Conn&, std::int64_t) {}
  // Inside a write: holds off other writers that count the pending replays (the queue's
  // bound) until this transaction ends.
  virtual void LockQueue(Conn&) {}
  // What a claim's SELECT ends with so that concurrent takers pass over each other's row.
  virtual const char* SkipLocked() const { return ""; }

  bool countRanks_ = true;  // false once a rank index answers them
};

// Sets the player's entry on a board again from their runs that may rank.
void SetEntryFromRuns(Conn& conn, const std::string& board, std::int64_t player);
// The same on every board a run of that board and issue time may stand on (EntryBoards).
void SetEntriesFromRun(Conn& conn, const std::string& board, std::int64_t issued, std::int64_t player);
// Every board the player's runs may stand on, week boards included.
std::vector<std::string> PlayerBoards(Conn& conn, std::int64_t player);

// Brings the schema up to the newest version inside one transaction. The caller has locked
// out other migrators (BEGIN IMMEDIATE on SQLite, an advisory lock on PostgreSQL).
void ApplyMigrations(Conn& conn, Dialect dialect);

}  // namespace srv
