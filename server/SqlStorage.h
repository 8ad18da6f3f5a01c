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
  void LeaveRanksToIndex() override { countRanks_ = false; }

 protected:
  // Runs fn inside one transaction that is committed (and durable) before this returns.
  virtual void Write(const std::function<void(Conn&)>& fn) = 0;
  virtual void Read(const std::function<void(Conn&)>& fn) = 0;

  bool countRanks_ = true;  // false once a rank index answers them
};

// Brings the schema up to the newest version inside one transaction. The caller has locked
// out other migrators (BEGIN IMMEDIATE on SQLite, an advisory lock on PostgreSQL).
void ApplyMigrations(Conn& conn, Dialect dialect);

}  // namespace srv
