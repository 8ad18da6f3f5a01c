#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "server/RankIndex.h"

namespace srv {

struct Player {
  std::int64_t id = 0;
  std::string name;
  std::string secretHash;  // SHA-256 of the secret, hexadecimal
};

// One line of a board. Equal scores share a rank (1, 2, 2, 4).
struct Entry {
  std::int64_t rank = 0;
  std::string name;
  std::int64_t score = 0;
  bool verified = false;  // its replay was played through and matched
};

// A score report that passed every check of the ticket and the rules.
struct Report {
  std::string ticketId;
  std::int64_t player = 0;
  std::string board;
  std::int64_t score = 0;
  double seconds = 0;
  std::int64_t hits = 0;
  std::int64_t at = 0;  // UNIX seconds
};

struct ReportResult {
  bool ticketUsed = false;  // the ticket had already carried a score; nothing changed
  std::int64_t rank = 0;    // of the player's best on the board, after the report (0: none)
  std::int64_t best = 0;
};

// The report a ticket carried.
struct Run {
  std::int64_t player = 0;
  std::string board;
  std::int64_t score = 0;
};

// A replay that waits for its check.
struct PendingReplay {
  std::string ticketId;
  std::string board;
  std::int64_t score = 0;  // what the report said
  std::string replay;      // as uploaded (base64)
};

// A write whose commit went out and whose answer never came (the connection broke): it may
// have been kept or not. Any other failure of a write has kept nothing of it.
struct OutcomeUnknown : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Boards that list only scores whose replay has been checked: the daily boards.
bool VerifiedOnly(const std::string& board);

// Where players and scores live. Every method is safe to call from several threads, and
// what one call writes is on disk when it returns. Nothing here is kept in memory that a
// second server on the same database would need.
class Storage {
 public:
  virtual ~Storage() = default;

  virtual std::int64_t CreatePlayer(const std::string& secretHash, const std::string& name) = 0;
  virtual std::optional<Player> FindPlayer(std::int64_t id) = 0;
  // False when there is no such player.
  virtual bool RenamePlayer(std::int64_t id, const std::string& name) = 0;

  // Marks the ticket used and keeps the score when it beats the player's best on the board,
  // all in one transaction; a ticket already used changes nothing.
  virtual ReportResult SubmitReport(const Report& report) = 0;
  // Whether a ticket has already carried a score.
  virtual bool TicketUsed(const std::string& ticketId) = 0;

  // The report a ticket carried, or none.
  virtual std::optional<Run> FindRun(const std::string& ticketId) = 0;
  // Keeps a replay (base64) of a reported ticket as "pending". A ticket keeps its first
  // replay: when it has one already, nothing changes and false comes back.
  virtual bool AddReplay(const std::string& ticketId, const std::string& replay, std::int64_t at) = 0;
  // "pending", "verified" or "mismatch"; none without a replay.
  virtual std::optional<std::string> ReplayStatus(const std::string& ticketId) = 0;
  // Records the check's outcome on the replay and its run, then sets the player's entry on
  // the run's board again from the runs that remain: their best that is not a mismatch
  // (and, on a board of verified scores only, that is verified), or none.
  virtual void FinishReplay(const std::string& ticketId, bool verified, const std::string& detail, std::int64_t at) = 0;
  // Replays still pending, oldest first, at most n.
  virtual std::vector<PendingReplay> PendingReplays(int n) = 0;
  // Takes the player's one ranked attempt on a board for the ticket; false when it was
  // taken already.
  virtual bool ClaimAttempt(const std::string& board, std::int64_t player, const std::string& ticketId,
                            std::int64_t at) = 0;

  // The n best, best first; among equal scores the earlier one first.
  virtual std::vector<Entry> Top(const std::string& board, int n) = 0;
  // The player's own best, or none.
  virtual std::optional<Entry> Own(const std::string& board, std::int64_t player) = 0;
  // Up to n entries above the player's, the player's, and up to n below; empty without one.
  virtual std::vector<Entry> Around(const std::string& board, std::int64_t player, int n) = 0;
  // Reports kept (one per used ticket), for checks after a crash.
  virtual std::int64_t CountReports() = 0;
  // The schema version after migrations.
  virtual int SchemaVersion() = 0;

  // What a rank index kept beside the record reads.
  // The player's entry on a board, or none.
  virtual std::optional<RankKey> EntryKey(const std::string& board, std::int64_t player) = 0;
  // Every entry of every board, one board after the other, each board's in board order.
  virtual void ForEachEntry(const std::function<void(const std::string& board, const RankKey&)>& fn) = 0;
  // The boards the player has reported on: where a ban or its lift may move an entry.
  virtual std::vector<std::string> RunBoards(std::int64_t player) = 0;
  // The name and verified mark of each player's entry on a board, in the order asked (one
  // without an entry: their name, not verified; an unknown one: no name); rank and score
  // are left at 0.
  virtual std::vector<Entry> Lines(const std::string& board, const std::vector<std::int64_t>& players) = 0;
  // A rank index answers the ranks from now on: SubmitReport stops counting them (its
  // ReportResult::rank stays 0), which on a big board is what a report costs most.
  virtual void LeaveRanksToIndex() {}
  // How often another process (an operator's command) has been seen committing to the
  // database: what this one keeps of it in memory is stale when this moves. 0 where no
  // such process is watched for.
  virtual std::uint64_t OutsideWrites() { return 0; }
};

// "sqlite:PATH" or "postgresql://..." (also "postgres://..."). Runs the migrations that the
// database lacks. Throws with a readable message.
std::unique_ptr<Storage> OpenStorage(const std::string& url);

std::unique_ptr<Storage> OpenSqlite(const std::string& path);
std::unique_ptr<Storage> OpenPostgres(const std::string& conninfo);

}  // namespace srv
