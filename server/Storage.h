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
  bool banned = false;     // an operator banned them: no sessions, no tickets, no entries
  std::int64_t moved = 0;  // when the account last moved to another device (0: never)
};

// One line of a board: only scores whose replay was verified are on a board.
struct Entry {
  std::int64_t rank = 0;
  std::string name;
  std::int64_t score = 0;
  bool verified = false;  // its replay was played through and matched (always, on a board)
  std::string replay;     // the run whose score it is (its ticket id); empty when unknown
};

// A score report that passed every check of the ticket and the rules.
struct Report {
  std::string ticketId;
  std::int64_t player = 0;
  std::string board;
  std::int64_t score = 0;
  double seconds = 0;
  std::int64_t hits = 0;
  std::int64_t issued = 0;  // the ticket's issue time, UNIX seconds
  std::int64_t at = 0;      // when the report came, UNIX seconds
};

struct ReportResult {
  bool ticketUsed = false;          // the ticket had already carried a score; nothing changed
  std::optional<std::int64_t> best;  // the player's best verified score on the board
};

// The report a ticket carried, and where its check stands.
struct Run {
  std::int64_t player = 0;
  std::string board;
  std::int64_t score = 0;
  double seconds = 0;
  std::int64_t hits = 0;
  std::int64_t issued = 0;
  std::int64_t at = 0;
  std::string status;  // "pending" until its replay's check, or "expired" without one
};

// A replay that waits for its check, with what its report and ticket said.
struct PendingReplay {
  std::string ticketId;
  std::string board;
  std::int64_t score = 0;  // what the report said
  double seconds = 0;
  std::int64_t hits = 0;
  std::int64_t issued = 0;    // the ticket's issue time (0: a run from before it was kept)
  std::int64_t reported = 0;  // when the report came
  std::string replay;         // as uploaded (base64)
  std::int64_t player = 0;    // whose run it is
};

// What an operator sees of one line of a board: whose it is and the run behind it.
struct BoardLine {
  std::int64_t rank = 0;
  std::int64_t player = 0;
  std::string name;
  std::int64_t score = 0;
  bool verified = false;
  std::string ticketId;  // the run the entry's score came from (empty when none is known)
  std::string verdict;   // that run's verdict, empty while unchecked
};

// What an operator sees of one run.
struct RunRecord {
  std::string ticketId;
  std::string board;
  std::int64_t score = 0;
  double seconds = 0;
  std::int64_t hits = 0;
  std::int64_t at = 0;
  std::string verdict;       // empty while unchecked
  std::string replayStatus;  // empty without a replay
  std::string detail;        // what the check said
  bool hidden = false;       // an operator took it off the boards
};

// Something an operator should look at: a run an automatic check flagged or refused.
struct ReviewItem {
  std::string ticketId;
  std::int64_t player = 0;
  std::string name;
  std::string board;
  std::int64_t score = 0;
  std::string kind;    // "regular_timing", "mismatch", "copied", ...
  std::string detail;
  std::int64_t at = 0;
};

// An operator's action, kept for good with its reason.
struct ModerationAction {
  std::int64_t at = 0;
  std::string operatorName;
  std::string action;  // "hide", "ban", "unban", "rename"
  std::int64_t player = 0;
  std::string ticketId;
  std::string reason;
  std::string detail;  // e.g. the old and the new name
};

// A write whose commit went out and whose answer never came (the connection broke): it may
// have been kept or not. Any other failure of a write has kept nothing of it.
struct OutcomeUnknown : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Where a ticket's check stands: a status of docs/server.md and why.
struct CheckState {
  std::string status;
  std::string detail;
};

// Daily boards: one ranked game per player, and their games are compared for copies.
bool VerifiedOnly(const std::string& board);

// The boards a run's score may stand on: its own, and for a classic run the week its ticket
// was issued in (`issued` in UNIX seconds; 0 for a run from before issue times were kept).
std::vector<std::string> EntryBoards(const std::string& board, std::int64_t issued);

// A player's copy of their save on the server.
struct CloudSave {
  std::int64_t version = 0;
  std::string save;  // base64, as the device sent it
  std::int64_t updated = 0;
};

// What a write of the cloud save did: stored as `version`, or refused because the stored
// copy is not the one the device started from (then `stored` is that copy).
struct SaveWrite {
  bool stored = false;
  std::int64_t version = 0;
  std::optional<CloudSave> current;
};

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

  // Marks the ticket used and keeps the report as a pending run, in one transaction; a
  // ticket already used changes nothing. Nothing ranks until its replay is verified.
  virtual ReportResult SubmitReport(const Report& report) = 0;
  // Whether a ticket has already carried a score.
  virtual bool TicketUsed(const std::string& ticketId) = 0;

  // The report a ticket carried, or none.
  virtual std::optional<Run> FindRun(const std::string& ticketId) = 0;
  // Keeps a replay (base64) of a reported ticket as "pending". A ticket keeps its first
  // replay: when it has one already, nothing changes and false comes back.
  virtual bool AddReplay(const std::string& ticketId, const std::string& replay, std::int64_t at) = 0;
  // Where the check of a ticket's replay stands; "expired" for a run whose replay never came;
  // none for a ticket without a replay (yet).
  virtual std::optional<CheckState> ReplayStatus(const std::string& ticketId) = 0;
  // Records the check's outcome (a status of Verdict) on the replay and its run, with the
  // replay's taps (EncodeTaps), then sets the player's entry on the run's board again from
  // their verified runs. A verified replay on a daily board is first compared with the
  // verified replays of other players on that board, in the same transaction; one that
  // copies them is recorded as "copied". Returns the status recorded. A replay taken with
  // ClaimReplay keeps its first verdict: a later one changes nothing and gets that back.
  virtual std::string FinishReplay(const std::string& ticketId, const std::string& status, const std::string& detail,
                                   std::int64_t at, const std::string& taps) = 0;
  // Marks the runs reported before `before` that have no replay as "expired"; how many.
  virtual std::int64_t ExpireRuns(std::int64_t before) = 0;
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

  // What the kept replays weigh in the database, in bytes.
  virtual std::int64_t KeptReplayBytes() = 0;
  // Lets go of the replays checked before `checkedBefore` that are nobody's entry any more
  // (verified ones whose run left the boards, and those that could not be checked); their
  // verdicts stay. Returns the bytes freed.
  virtual std::int64_t ForgetReplays(std::int64_t checkedBefore) = 0;

  // Moderation. Every action is kept with its operator and reason, in the same
  // transaction as the change itself.
  // The n best lines of a board with whose they are and the run behind each.
  virtual std::vector<BoardLine> BoardLines(const std::string& board, int n) = 0;
  // Takes one run off the boards (the player's entry falls back to their next best);
  // false when there is no such run.
  virtual bool HideRun(const std::string& ticketId, const std::string& operatorName, const std::string& reason,
                       std::int64_t at) = 0;
  // A banned player's entries leave every board and their sessions and tickets are
  // refused; lifting the ban puts their best runs back. False when there is no such player.
  virtual bool SetBanned(std::int64_t player, bool banned, const std::string& operatorName,
                         const std::string& reason, std::int64_t at) = 0;
  virtual bool ModeratorRename(std::int64_t player, const std::string& name, const std::string& operatorName,
                               const std::string& reason, std::int64_t at) = 0;
  // The player's newest runs first, at most n.
  virtual std::vector<RunRecord> PlayerRuns(std::int64_t player, int n) = 0;
  // Keeps what an automatic check noticed about a run, for the review list.
  virtual void Flag(const std::string& ticketId, const std::string& kind, const std::string& detail,
                    std::int64_t at) = 0;
  // Flagged and refused runs, newest first, at most n.
  virtual std::vector<ReviewItem> Review(int n) = 0;
  // Operators' actions, newest first, at most n.
  virtual std::vector<ModerationAction> Actions(int n) = 0;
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

  // Watching the best, the weekly board, the cloud save and moving an account.
  // The kept replay (as AddReplay took it) of a verified run that is still some entry's
  // score; none for any other run.
  virtual std::optional<std::string> EntryReplay(const std::string& ticketId) = 0;
  // Keeps the score a run's playback had at each whole second ("S0 S1 ..."), beside its replay.
  virtual void KeepCurve(const std::string& ticketId, const std::string& curve) = 0;
  // The curve kept for a run; empty when none was.
  virtual std::string Curve(const std::string& ticketId) = 0;
  // How many entries a board has.
  virtual std::int64_t BoardSize(const std::string& board) = 0;
  virtual std::optional<CloudSave> LoadSave(std::int64_t player) = 0;
  // Stores the save as version base + 1 when `base` is the stored version (0: none stored).
  virtual SaveWrite StoreSave(std::int64_t player, std::int64_t base, const std::string& save, std::int64_t at) = 0;
  // The player's transfer code from now on (a hash of it), replacing any earlier one.
  virtual void SetTransferCode(std::int64_t player, const std::string& codeHash, std::int64_t expires) = 0;
  // Spends a live code: its account's secret becomes `secretHash` (the old one is kept as
  // moved) and the account is returned. None for a code that is wrong, spent or lapsed at `now`.
  virtual std::optional<Player> RedeemTransfer(const std::string& codeHash, const std::string& secretHash,
                                               std::int64_t now) = 0;
  // Whether the secret once signed in to the account before it moved elsewhere.
  virtual bool MovedSecret(std::int64_t player, const std::string& secretHash) = 0;

  // The replays waiting for their check are jobs that any number of checking processes
  // take from here (see "The verifiers" in docs/server.md).
  enum class Queued { added, notAdded, full };
  // Keeps a replay as AddReplay does (notAdded where that returns false), unless `capacity`
  // replays are pending already or `perPlayer` of them are the run's player's (full): the
  // bound holds for every process on the database together.
  virtual Queued QueueReplay(const std::string& ticketId, const std::string& replay, std::int64_t at, int capacity,
                             int perPlayer) = 0;
  // Takes a pending replay that nobody holds (never taken, or its taker's lease ended
  // before `now`) for `worker` until `leaseUntil`: of the players with the fewest replays
  // under way, the oldest. None when none waits.
  virtual std::optional<PendingReplay> ClaimReplay(const std::string& worker, std::int64_t now,
                                                   std::int64_t leaseUntil) = 0;
  // Gives a replay `worker` took back unjudged, for the next taker at once.
  virtual void ReturnReplay(const std::string& ticketId, const std::string& worker) = 0;
};

// "sqlite:PATH" or "postgresql://..." (also "postgres://..."). Runs the migrations that the
// database lacks. Throws with a readable message.
std::unique_ptr<Storage> OpenStorage(const std::string& url);

std::unique_ptr<Storage> OpenSqlite(const std::string& path);
std::unique_ptr<Storage> OpenPostgres(const std::string& conninfo);

}  // namespace srv
