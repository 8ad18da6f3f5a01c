/*
 * Keeps players, runs, replays, board entries and cloud saves in an SQL database. A reported score
 * is stored as a run without a verdict; its replay waits in a queue until a worker claims it, and
 * the verdict that FinishReplay stores decides whether the run may stand on a board. The scores
 * table is derived from runs: an entry is deleted and built again from the player's runs, so a
 * change to a verdict, a ban or a hidden flag takes effect on the boards through such a rebuild.
 * Methods pass a lambda to Read or Write, which supplies the connection, and bring results out
 * through captured variables. ApplyMigrations has to have run on the database before the other
 * methods find their tables.
 */
#include "server/SqlStorage.h"

#include <algorithm>
#include <ctime>
#include <set>

#include "platform/io/Daily.h"
#include "server/Touches.h"

namespace srv {

namespace {

// One step of the schema, written for both dialects; the two texts have to leave the same tables
// and columns, because the queries below are shared. The version is the key under which a step is
// recorded, so no two steps may have the same one.
struct Migration {
  int version;
  const char* sqlite;
  const char* postgres;
};

// Append only: a released version is never edited, a change is a new version.
const Migration kMigrations[] = {
    {1,
     "CREATE TABLE players (id INTEGER PRIMARY KEY AUTOINCREMENT, secret_hash TEXT NOT NULL,"
     " name TEXT NOT NULL, created INTEGER NOT NULL);"
     "CREATE TABLE scores (board TEXT NOT NULL, player INTEGER NOT NULL REFERENCES players(id),"
     " score INTEGER NOT NULL, at INTEGER NOT NULL, PRIMARY KEY (board, player));"
     "CREATE INDEX scores_order ON scores (board, score DESC, at, player);"
     "CREATE TABLE runs (ticket TEXT PRIMARY KEY, player INTEGER NOT NULL, board TEXT NOT NULL,"
     " score INTEGER NOT NULL, seconds REAL NOT NULL, hits INTEGER NOT NULL, at INTEGER NOT NULL);",
     "CREATE TABLE players (id BIGSERIAL PRIMARY KEY, secret_hash TEXT NOT NULL,"
     " name TEXT NOT NULL, created BIGINT NOT NULL);"
     "CREATE TABLE scores (board TEXT NOT NULL, player BIGINT NOT NULL REFERENCES players(id),"
     " score BIGINT NOT NULL, at BIGINT NOT NULL, PRIMARY KEY (board, player));"
     "CREATE INDEX scores_order ON scores (board, score DESC, at, player);"
     "CREATE TABLE runs (ticket TEXT PRIMARY KEY, player BIGINT NOT NULL, board TEXT NOT NULL,"
     " score BIGINT NOT NULL, seconds DOUBLE PRECISION NOT NULL, hits BIGINT NOT NULL,"
     " at BIGINT NOT NULL);"},
    // Replays and their checks: a run's verdict, whether a board entry is verified, the
    // replays themselves, and the one ranked attempt a day of the daily boards.
    {2,
     "ALTER TABLE runs ADD COLUMN verdict TEXT;"
     "ALTER TABLE scores ADD COLUMN verified INTEGER NOT NULL DEFAULT 0;"
     "CREATE INDEX runs_player ON runs (board, player, score DESC);"
     "CREATE TABLE replays (ticket TEXT PRIMARY KEY, status TEXT NOT NULL, replay TEXT NOT NULL,"
     " submitted INTEGER NOT NULL, checked INTEGER, detail TEXT);"
     "CREATE INDEX replays_pending ON replays (status, submitted);"
     "CREATE TABLE attempts (board TEXT NOT NULL, player INTEGER NOT NULL, ticket TEXT NOT NULL,"
     " at INTEGER NOT NULL, PRIMARY KEY (board, player));",
     "ALTER TABLE runs ADD COLUMN verdict TEXT;"
     "ALTER TABLE scores ADD COLUMN verified INTEGER NOT NULL DEFAULT 0;"
     "CREATE INDEX runs_player ON runs (board, player, score DESC);"
     "CREATE TABLE replays (ticket TEXT PRIMARY KEY, status TEXT NOT NULL, replay TEXT NOT NULL,"
     " submitted BIGINT NOT NULL, checked BIGINT, detail TEXT);"
     "CREATE INDEX replays_pending ON replays (status, submitted);"
     "CREATE TABLE attempts (board TEXT NOT NULL, player BIGINT NOT NULL, ticket TEXT NOT NULL,"
     " at BIGINT NOT NULL, PRIMARY KEY (board, player));"},
    // Only verified scores rank: a run keeps its ticket's issue time for the wall-clock check,
    // a replay its taps for the comparison of daily games, runs that wait for a replay are
    // found by the expiry sweep, and the boards drop every entry not verified.
    {3,
     "ALTER TABLE runs ADD COLUMN issued INTEGER;"
     "ALTER TABLE replays ADD COLUMN taps TEXT;"
     "CREATE INDEX runs_waiting ON runs (at) WHERE verdict IS NULL;"
     "CREATE INDEX runs_checked ON runs (board, verdict);"
     "DELETE FROM scores WHERE verified = 0;",
     "ALTER TABLE runs ADD COLUMN issued BIGINT;"
     "ALTER TABLE replays ADD COLUMN taps TEXT;"
     "CREATE INDEX runs_waiting ON runs (at) WHERE verdict IS NULL;"
     "CREATE INDEX runs_checked ON runs (board, verdict);"
     "DELETE FROM scores WHERE verified = 0;"},
    // Moderation: banned players, hidden runs, what the checks flagged and every operator
    // action with its reason.
    {4,
     "ALTER TABLE players ADD COLUMN banned INTEGER NOT NULL DEFAULT 0;"
     "ALTER TABLE runs ADD COLUMN hidden INTEGER NOT NULL DEFAULT 0;"
     "CREATE INDEX runs_by_player ON runs (player, at);"
     "CREATE TABLE flags (ticket TEXT NOT NULL, kind TEXT NOT NULL, detail TEXT NOT NULL,"
     " at INTEGER NOT NULL, PRIMARY KEY (ticket, kind));"
     "CREATE TABLE moderation (id INTEGER PRIMARY KEY AUTOINCREMENT, at INTEGER NOT NULL,"
     " operator TEXT NOT NULL, action TEXT NOT NULL, player INTEGER, ticket TEXT,"
     " reason TEXT NOT NULL, detail TEXT NOT NULL DEFAULT '');",
     "ALTER TABLE players ADD COLUMN banned INTEGER NOT NULL DEFAULT 0;"
     "ALTER TABLE runs ADD COLUMN hidden INTEGER NOT NULL DEFAULT 0;"
     "CREATE INDEX runs_by_player ON runs (player, at);"
     "CREATE TABLE flags (ticket TEXT NOT NULL, kind TEXT NOT NULL, detail TEXT NOT NULL,"
     " at BIGINT NOT NULL, PRIMARY KEY (ticket, kind));"
     "CREATE TABLE moderation (id BIGSERIAL PRIMARY KEY, at BIGINT NOT NULL,"
     " operator TEXT NOT NULL, action TEXT NOT NULL, player BIGINT, ticket TEXT,"
     " reason TEXT NOT NULL, detail TEXT NOT NULL DEFAULT '');"},
    // What the kept replays weigh, for the quota, kept up to date with every change.
    {5,
     "CREATE TABLE replay_store (id INTEGER PRIMARY KEY, bytes INTEGER NOT NULL);"
     "INSERT INTO replay_store (id, bytes) SELECT 1, COALESCE(SUM(LENGTH(replay)), 0) FROM replays;",
     "CREATE TABLE replay_store (id INTEGER PRIMARY KEY, bytes BIGINT NOT NULL);"
     "INSERT INTO replay_store (id, bytes) SELECT 1, COALESCE(SUM(LENGTH(replay)), 0) FROM replays;"},
    // Pending replays are jobs of any number of checking processes: who holds one, and
    // until when (then another takes it).
    {6,
     "ALTER TABLE replays ADD COLUMN lease_until INTEGER;"
     "ALTER TABLE replays ADD COLUMN leased_by TEXT;",
     "ALTER TABLE replays ADD COLUMN lease_until BIGINT;"
     "ALTER TABLE replays ADD COLUMN leased_by TEXT;"},
    // Reasons to come back: an entry names the run whose score it is (its replay can be
    // watched and is kept while it stands), a verified replay keeps its score curve, a
    // player's cloud save, transfer codes (only their hashes), and the secrets an account
    // had before it moved to another device. Touches nothing another version adds.
    {7,
     "ALTER TABLE scores ADD COLUMN ticket TEXT;"
     "UPDATE scores SET ticket = (SELECT MIN(r.ticket) FROM runs r WHERE r.board = scores.board"
     " AND r.player = scores.player AND r.score = scores.score AND r.at = scores.at AND r.verdict = 'verified');"
     "CREATE INDEX scores_ticket ON scores (ticket);"
     "ALTER TABLE replays ADD COLUMN curve TEXT;"
     "ALTER TABLE players ADD COLUMN moved INTEGER NOT NULL DEFAULT 0;"
     "CREATE TABLE saves (player INTEGER PRIMARY KEY REFERENCES players(id), version INTEGER NOT NULL,"
     " save TEXT NOT NULL, updated INTEGER NOT NULL);"
     "CREATE TABLE transfers (player INTEGER PRIMARY KEY REFERENCES players(id), code_hash TEXT NOT NULL UNIQUE,"
     " expires INTEGER NOT NULL);"
     "CREATE TABLE moved_secrets (player INTEGER NOT NULL, secret_hash TEXT NOT NULL, at INTEGER NOT NULL,"
     " PRIMARY KEY (player, secret_hash));",
     "ALTER TABLE scores ADD COLUMN ticket TEXT;"
     "UPDATE scores SET ticket = (SELECT MIN(r.ticket) FROM runs r WHERE r.board = scores.board"
     " AND r.player = scores.player AND r.score = scores.score AND r.at = scores.at AND r.verdict = 'verified');"
     "CREATE INDEX scores_ticket ON scores (ticket);"
     "ALTER TABLE replays ADD COLUMN curve TEXT;"
     "ALTER TABLE players ADD COLUMN moved BIGINT NOT NULL DEFAULT 0;"
     "CREATE TABLE saves (player BIGINT PRIMARY KEY REFERENCES players(id), version BIGINT NOT NULL,"
     " save TEXT NOT NULL, updated BIGINT NOT NULL);"
     "CREATE TABLE transfers (player BIGINT PRIMARY KEY REFERENCES players(id), code_hash TEXT NOT NULL UNIQUE,"
     " expires BIGINT NOT NULL);"
     "CREATE TABLE moved_secrets (player BIGINT NOT NULL, secret_hash TEXT NOT NULL, at BIGINT NOT NULL,"
     " PRIMARY KEY (player, secret_hash));"},
};

// A player from the columns id, name, secret_hash, banned, moved.
Player PlayerOf(const Row& row) {
  // Columns are read by position and all arrive as text, so a different order would give wrong
  // values without an error. The SELECT in FindPlayer and the RETURNING in RedeemTransfer have to
  // keep this order.
  return Player{AsInt(row[0]), row[1].value_or(""), row[2].value_or(""), AsInt(row[3]) != 0, AsInt(row[4])};
}

// Adds to what the kept replays weigh.
void Weigh(Conn& c, std::int64_t bytes) {
  // Call it in the same transaction as the change to the replay text, or the total drifts from
  // what is stored; a negative amount takes weight off. Amounts added are byte sizes and amounts
  // removed come from LENGTH, which counts characters, so the total balances for replay text with
  // one byte a character.
  if (bytes != 0) c.Query("UPDATE replay_store SET bytes = bytes + $1 WHERE id = 1", {bytes});
}

// Ranks a run of rows that follow each other on the board: equal scores share a rank, and
// firstPosition is the place of the first row in the whole board (1 for the best).
std::vector<Entry> RankRows(const Rows& rows, std::int64_t firstRank, std::int64_t firstPosition) {
  // The two starting values differ when the rows begin inside a tie. On a board of 90, 80, 80, 80,
  // 70, rows taken from the third place on have firstRank 2 and firstPosition 3: the two 80s get
  // rank 2, and the 70 gets 3 + 2 = 5.
  std::vector<Entry> out;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // The rows have to hold name, score, verified and ticket in this order, as the queries in Top
    // and Around select them.
    Entry e{0, rows[i][0].value_or(""), AsInt(rows[i][1]), AsInt(rows[i][2]) != 0, rows[i][3].value_or("")};
    if (i == 0) {
      e.rank = firstRank;
    } else {
      e.rank = e.score == out.back().score ? out.back().rank : firstPosition + static_cast<std::int64_t>(i);
    }
    out.push_back(std::move(e));
  }
  return out;
}

// One more than the number of strictly better scores, so equal scores get the same rank. The score
// needn't be on the board: on an empty one the answer is 1.
std::int64_t RankOf(Conn& c, const std::string& board, std::int64_t score) {
  auto rows = c.Query("SELECT COUNT(*) FROM scores WHERE board = $1 AND score > $2", {board, score});
  return 1 + AsInt(rows.at(0).at(0));
}

// Sets the player's entry on a board from their runs: their best verified one, the earliest
// among equals. A week's board takes the classic runs whose tickets were issued that week.
void Rebest(Conn& c, const std::string& board, std::int64_t player) {
  // The old entry goes first because the inserts below have no conflict clause and would clash
  // with it on the key (board, player). If no run qualifies, nothing is inserted and the player is
  // off the board.
  c.Query("DELETE FROM scores WHERE board = $1 AND player = $2", {board, player});
  // This tail is appended to both inserts, so it has to follow a WHERE condition, and $2 has to be
  // the player in both.
  const char* allowed =
      " AND verdict = 'verified' AND hidden = 0 AND NOT EXISTS (SELECT 1 FROM players WHERE id = $2 AND banned <> 0)"
      " ORDER BY score DESC, at LIMIT 1";
  // The parsed value is the week's Monday as a day number since 1970-01-01. For day 4, 1970-01-05,
  // the range runs from 345600 up to but not including 950400. Runs without an issue time fail the
  // comparison and count for no week.
  if (auto monday = pio::ParseIsoWeekBoard(board)) {
    // The runs stay filed under 'NormalRank', so the name of the week's board comes from the
    // parameter. The cast states its type, which PostgreSQL can't take from a column here.
    c.Query(std::string("INSERT INTO scores (board, player, score, at, verified, ticket)"
                        " SELECT CAST($1 AS TEXT), player, score, at, 1, ticket FROM runs"
                        " WHERE board = 'NormalRank' AND player = $2 AND issued >= $3 AND issued < $4") +
                allowed,
            {board, player, *monday * 86400, (*monday + 7) * 86400});
    return;
  }
  c.Query(std::string("INSERT INTO scores (board, player, score, at, verified, ticket)"
                      " SELECT board, player, score, at, 1, ticket FROM runs WHERE board = $1 AND player = $2") +
              allowed,
          {board, player});
}

// ISO weeks start on Monday; 1970-01-01 was a Thursday.
constexpr std::int64_t kWeekSeconds = 7 * 86400;
// Adding three days before dividing by a week makes the quotient change on Mondays. Sunday
// 1970-01-04 is day 3, and 3 + 3 = 6 is still in week 0; Monday is day 4, and 4 + 3 = 7 starts
// week 1.
constexpr std::int64_t kThursdayToMonday = 3 * 86400;

}  // namespace

// Gives the moderation code access to the rebuild. It deletes and then inserts, so it belongs
// inside a Write with the player locked, as SetBanned does it.
void SetEntryFromRuns(Conn& c, const std::string& board, std::int64_t player) { Rebest(c, board, player); }

// A classic run can stand on two boards, so a change to it rebuilds both. An issue time of 0 means
// unknown and leaves just the run's own board.
void SetEntriesFromRun(Conn& c, const std::string& board, std::int64_t issued, std::int64_t player) {
  for (const std::string& b : EntryBoards(board, issued)) Rebest(c, b, player);
}

// Collects boards from the runs and not from the entries, so it also names boards where the player
// has no entry now. Lifting a ban depends on that, since the ban deleted the entries.
std::vector<std::string> PlayerBoards(Conn& c, std::int64_t player) {
  std::vector<std::string> boards;
  for (auto& row : c.Query("SELECT DISTINCT board FROM runs WHERE player = $1 ORDER BY board", {player}))
    boards.push_back(row[0].value_or(""));
  // Each week with a classic run gives one row, the week's number. An issue time of 345600 gives
  // (345600 + 259200) / 604800 = 1, and the loop turns that back into 604800 - 259200 = 345600,
  // the start of that Monday.
  for (auto& row : c.Query("SELECT DISTINCT (issued + $2) / $3 FROM runs WHERE player = $1 AND board = 'NormalRank'"
                           " AND issued > 0",
                           {player, kThursdayToMonday, kWeekSeconds}))
    boards.push_back(pio::IsoWeekBoard(AsInt(row[0]) * kWeekSeconds - kThursdayToMonday));
  return boards;
}

// True for the daily boards. FinishReplay uses it to choose the boards on which a game's touches
// are compared with those of other players.
bool VerifiedOnly(const std::string& board) { return pio::ParseDailyBoard(board).has_value(); }

// The run's own board comes first, followed by the board of the week in which the ticket was
// issued when it is a classic run with a known issue time.
std::vector<std::string> EntryBoards(const std::string& board, std::int64_t issued) {
  if (board == "NormalRank" && issued > 0) return {board, pio::IsoWeekBoard(issued)};
  return {board};
}

void ApplyMigrations(Conn& c, Dialect dialect) {
  // Created on the first start and left alone later, so the query below also works on an empty
  // database.
  c.Exec("CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, applied BIGINT NOT NULL)");
  // Each version not applied yet, whatever the highest applied is: versions written side
  // by side may reach a database in either order, as long as none depends on the other.
  std::set<int> applied;
  for (const auto& row : c.Query("SELECT version FROM schema_migrations"))
    applied.insert(static_cast<int>(AsInt(row.at(0))));
  for (const auto& m : kMigrations) {
    // A database that has versions 1 to 5 and 7 gets just version 6 here. Missing versions run in
    // the order of the list.
    if (applied.count(m.version)) continue;
    c.Exec(dialect == Dialect::Sqlite ? m.sqlite : m.postgres);
    // Recorded after its statements, so a version whose Exec throws is not marked as applied.
    c.Query("INSERT INTO schema_migrations (version, applied) VALUES ($1, $2)",
            {std::int64_t{m.version}, static_cast<std::int64_t>(std::time(nullptr))});
  }
}

// The highest applied version, or 0 when none is recorded, as MAX then gives NULL. It doesn't
// prove that every lower version is in.
int SqlStorage::SchemaVersion() {
  int v = 0;
  Read([&](Conn& c) { v = static_cast<int>(AsInt(c.Query("SELECT MAX(version) FROM schema_migrations").at(0).at(0))); });
  return v;
}

// The database assigns the id, which RETURNING brings back without a second query. Names are not
// unique in the schema, so two players may share one.
std::int64_t SqlStorage::CreatePlayer(const std::string& secretHash, const std::string& name) {
  std::int64_t id = 0;
  Write([&](Conn& c) {
    auto rows = c.Query("INSERT INTO players (secret_hash, name, created) VALUES ($1, $2, $3) RETURNING id",
                        {secretHash, name, static_cast<std::int64_t>(std::time(nullptr))});
    id = AsInt(rows.at(0).at(0));
  });
  return id;
}

// Banned players are found as well, with their flag set; it is up to the caller to act on it. An
// unknown id gives no value.
std::optional<Player> SqlStorage::FindPlayer(std::int64_t id) {
  std::optional<Player> p;
  Read([&](Conn& c) {
    auto rows = c.Query("SELECT id, name, secret_hash, banned, moved FROM players WHERE id = $1", {id});
    if (!rows.empty()) p = PlayerOf(rows[0]);
  });
  return p;
}

bool SqlStorage::RenamePlayer(std::int64_t id, const std::string& name) {
  bool found = false;
  // RETURNING gives a row even when the new name equals the old, so false means that the id is
  // unknown.
  Write([&](Conn& c) { found = !c.Query("UPDATE players SET name = $1 WHERE id = $2 RETURNING id", {name, id}).empty(); });
  return found;
}

// Stores the score as a run with no verdict, which is the state of waiting for a replay. The
// boards are not touched: the run can become an entry once FinishReplay has marked it verified.
ReportResult SqlStorage::SubmitReport(const Report& r) {
  ReportResult result;
  Write([&](Conn& c) {
    // The ticket is the primary key, so this insert is also the test whether it was used. Of two
    // reports with one ticket the first is kept, even if the second has a higher score.
    auto fresh = c.Query(
        "INSERT INTO runs (ticket, player, board, score, seconds, hits, at, issued)"
        " VALUES ($1, $2, $3, $4, $5, $6, $7, $8) ON CONFLICT (ticket) DO NOTHING RETURNING ticket",
        {r.ticketId, r.player, r.board, r.score, r.seconds, r.hits, r.at, r.issued});
    if (fresh.empty()) {
      result.ticketUsed = true;
      return;
    }
    // The best is the player's present entry, which doesn't include the score just reported.
    // Without an entry, result.best keeps its default.
    auto best = c.Query("SELECT score FROM scores WHERE board = $1 AND player = $2", {r.board, r.player});
    if (!best.empty()) result.best = AsInt(best.at(0).at(0));
  });
  return result;
}

// Tells the state at this moment; a report may arrive right after. What makes a ticket count once
// is the conflict clause in SubmitReport.
bool SqlStorage::TicketUsed(const std::string& ticketId) {
  bool used = false;
  Read([&](Conn& c) { used = !c.Query("SELECT 1 FROM runs WHERE ticket = $1", {ticketId}).empty(); });
  return used;
}

std::optional<Run> SqlStorage::FindRun(const std::string& ticketId) {
  std::optional<Run> run;
  Read([&](Conn& c) {
    // A missing verdict is given as 'pending' and a missing issue time as 0, so callers needn't
    // deal with NULL.
    auto rows = c.Query(
        "SELECT player, board, score, seconds, hits, COALESCE(issued, 0), at, COALESCE(verdict, 'pending')"
        " FROM runs WHERE ticket = $1",
        {ticketId});
    if (!rows.empty()) {
      const Row& w = rows[0];
      run = Run{AsInt(w[0]), w[1].value_or(""), AsInt(w[2]),         AsDouble(w[3]),
                AsInt(w[4]), AsInt(w[5]),         AsInt(w[6]), w[7].value_or("pending")};
    }
  });
  return run;
}

// Adds a replay without looking at the limits that QueueReplay applies. False stands for three
// cases: the run is unknown, it has expired, or the ticket has a replay already.
bool SqlStorage::AddReplay(const std::string& ticketId, const std::string& replay, std::int64_t at) {
  bool added = false;
  Write([&](Conn& c) {
    // A run the sweep has marked expired takes no replay any more.
    added = !c.Query("INSERT INTO replays (ticket, status, replay, submitted) SELECT $1, 'pending', $2, $3"
                     " WHERE EXISTS (SELECT 1 FROM runs WHERE ticket = $1 AND COALESCE(verdict, '') <> 'expired')"
                     " ON CONFLICT (ticket) DO NOTHING RETURNING ticket",
                     {ticketId, replay, at})
                 .empty();
    // Weighed just when the row was really inserted, so sending a replay twice doesn't count it
    // twice.
    if (added) Weigh(c, static_cast<std::int64_t>(replay.size()));
  });
  return added;
}

std::optional<CheckState> SqlStorage::ReplayStatus(const std::string& ticketId) {
  std::optional<CheckState> state;
  Read([&](Conn& c) {
    auto rows = c.Query("SELECT status, detail FROM replays WHERE ticket = $1", {ticketId});
    if (!rows.empty()) {
      state = CheckState{rows[0][0].value_or(""), rows[0][1].value_or("")};
      return;
    }
    // An expired run has no replay row, because ExpireRuns passes over runs that have one, so its
    // state has to come from runs. A ticket that is unknown or still waits for its replay gives no
    // value.
    if (!c.Query("SELECT 1 FROM runs WHERE ticket = $1 AND verdict = 'expired'", {ticketId}).empty())
      state = CheckState{"expired", "no replay came within 24 hours of the score"};
  });
  return state;
}

// Judges a replay and carries the verdict through to the run and the boards. The status returned
// is the one that stands, which can differ from the one given: an earlier verdict wins, and a
// verified daily game can turn into "copied".
std::string SqlStorage::FinishReplay(const std::string& ticketId, const std::string& given, const std::string& givenDetail,
                                     std::int64_t at, const std::string& taps) {
  std::string status = given, detail = givenDetail;
  Write([&](Conn& c) {
    // Both are set again at the start, so a repeated run of the lambda wouldn't begin with the
    // "copied" of the run before.
    status = given;
    detail = givenDetail;
    // A replay taken from the queue is judged once: of two takers (one whose lease ran
    // out), the later finds the verdict of the first and changes nothing. The update holds
    // the row until commit.
    auto prior = c.Query(
        "UPDATE replays SET status = status WHERE ticket = $1 RETURNING status, COALESCE(detail, ''), leased_by",
        {ticketId});
    // Applies to replays that have been leased: leased_by stays set after the verdict, which is
    // how the second taker is recognised. A replay that was never leased, with leased_by NULL,
    // goes on and can be judged again.
    if (!prior.empty() && prior[0][0].value_or("") != "pending" && prior[0][2]) {
      status = prior[0][0].value_or("");
      detail = prior[0][1].value_or("");
      return;
    }
    auto run = c.Query("SELECT board, player, COALESCE(issued, 0) FROM runs WHERE ticket = $1", {ticketId});
    // Without a run the board is empty and the player 0. The replay still gets its status, while
    // the comparison and the rebuild are left out.
    const std::string board = run.empty() ? "" : run[0][0].value_or("");
    const std::int64_t player = run.empty() ? 0 : AsInt(run[0][1]);
    if (!run.empty()) LockPlayer(c, player);
    if (status == "verified" && VerifiedOnly(board)) {
      // Two copies of one game judged at the same time could each miss the other's uncommitted
      // verdict and both pass. Holding the board from here on makes the later one see the earlier.
      LockBoard(c, board);
      // Touches that can't be decoded count as an empty list here, and stored ones that can't be
      // decoded are passed over below, so neither stops the verdict.
      auto mine = DecodeTaps(taps).value_or(std::vector<Tap>{});
      // Just runs already verified are compared, so the game judged first keeps its verdict and
      // the later one is marked, whichever was played first. The player's own other runs don't
      // count as copies.
      auto others = c.Query(
          "SELECT r.taps FROM runs u JOIN replays r ON r.ticket = u.ticket"
          " WHERE u.board = $1 AND u.verdict = 'verified' AND u.player <> $2 AND r.taps IS NOT NULL",
          {board, player});
      for (const auto& row : others) {
        auto theirs = DecodeTaps(row[0].value_or(""));
        if (theirs && Copies(mine, *theirs)) {
          status = "copied";
          detail = "its touches copy another player's game on " + board;
          break;
        }
      }
    }
    // The touches are stored for refused games too, but the comparison above reads just those of
    // verified runs.
    c.Query("UPDATE replays SET status = $2, checked = $3, detail = $4, taps = $5 WHERE ticket = $1",
            {ticketId, status, at, detail, taps});
    // A refused replay is worth nothing once judged (its verdict, detail and taps stay); one
    // that could not be checked is kept for another try.
    if (status != "verified" && status != "unchecked") {
      // The length has to be read before the text is emptied, or it would be 0 and the weight
      // would stay in the total.
      auto freed = c.Query("SELECT LENGTH(replay) FROM replays WHERE ticket = $1", {ticketId});
      c.Query("UPDATE replays SET replay = '' WHERE ticket = $1", {ticketId});
      if (!freed.empty()) Weigh(c, -AsInt(freed[0][0]));
    }
    // The verdict has to be on the run before the rebuild, which selects by it. If a run that was
    // verified gets another verdict, the same rebuild takes its entry away.
    c.Query("UPDATE runs SET verdict = $2 WHERE ticket = $1", {ticketId, status});
    if (!run.empty()) SetEntriesFromRun(c, board, AsInt(run[0][2]), player);
  });
  return status;
}

// Marks runs older than the given time for which no replay came. A run with a replay is left alone
// however long the check takes. No board is rebuilt, since a run without a verdict can't be behind
// an entry.
std::int64_t SqlStorage::ExpireRuns(std::int64_t before) {
  std::int64_t n = 0;
  Write([&](Conn& c) {
    n = static_cast<std::int64_t>(
        c.Query("UPDATE runs SET verdict = 'expired' WHERE verdict IS NULL AND at < $1"
                " AND NOT EXISTS (SELECT 1 FROM replays r WHERE r.ticket = runs.ticket) RETURNING ticket",
                {before})
            .size());
  });
  return n;
}

// Lists the oldest waiting replays without taking them. Leases are not looked at, so a replay in
// this list may be in the hands of a worker; ClaimReplay is the way to take one.
std::vector<PendingReplay> SqlStorage::PendingReplays(int n) {
  std::vector<PendingReplay> out;
  Read([&](Conn& c) {
    auto rows = c.Query(
        "SELECT r.ticket, u.board, u.score, u.seconds, u.hits, COALESCE(u.issued, 0), u.at, r.replay, u.player"
        " FROM replays r JOIN runs u ON u.ticket = r.ticket"
        " WHERE r.status = 'pending' ORDER BY r.submitted, r.ticket LIMIT $1",
        {std::int64_t{n}});
    for (auto& row : rows)
      out.push_back({row[0].value_or(""), row[1].value_or(""), AsInt(row[2]), AsDouble(row[3]), AsInt(row[4]),
                     AsInt(row[5]), AsInt(row[6]), row[7].value_or(""), AsInt(row[8])});
  });
  return out;
}

Storage::Queued SqlStorage::QueueReplay(const std::string& ticketId, const std::string& replay, std::int64_t at,
                                        int capacity, int perPlayer) {
  Queued result = Queued::notAdded;
  Write([&](Conn& c) {
    result = Queued::notAdded;
    // An unknown or expired run, or one that has its replay, leaves the result at notAdded, which
    // tells it apart from a queue without room.
    auto run = c.Query("SELECT player FROM runs WHERE ticket = $1 AND COALESCE(verdict, '') <> 'expired'", {ticketId});
    if (run.empty() || !c.Query("SELECT 1 FROM replays WHERE ticket = $1", {ticketId}).empty()) return;
    // Taken before counting, so two senders can't both see the last free place and fill it twice.
    LockQueue(c);
    // One query counts all pending replays and those of this player. Leased ones are still
    // pending, so they take up room until they are judged.
    auto held = c.Query(
        "SELECT COUNT(*), COALESCE(SUM(CASE WHEN u.player = $1 THEN 1 ELSE 0 END), 0)"
        " FROM replays r JOIN runs u ON u.ticket = r.ticket WHERE r.status = 'pending'",
        {AsInt(run[0][0])});
    // A limit per player below 1 works as 1, so a player can have one replay waiting as long as
    // the queue has room. With a capacity of 100 and a limit of 3, a player who has 3 waiting is
    // told full even if the queue holds just 40.
    if (AsInt(held[0][0]) >= capacity || AsInt(held[0][1]) >= std::max(1, perPlayer)) {
      result = Queued::full;
      return;
    }
    // The ticket was looked up before the lock, so another sender may have added it since. The
    // conflict clause catches that, and the result stays notAdded.
    if (c.Query("INSERT INTO replays (ticket, status, replay, submitted) VALUES ($1, 'pending', $2, $3)"
                " ON CONFLICT (ticket) DO NOTHING RETURNING ticket",
                {ticketId, replay, at})
            .empty())
      return;
    Weigh(c, static_cast<std::int64_t>(replay.size()));
    result = Queued::added;
  });
  return result;
}

// Hands one pending replay to a worker until leaseUntil, or gives no value when none is free. The
// status stays 'pending' meanwhile, so a worker that dies loses nothing: once the lease has run
// out, the replay can be claimed again.
std::optional<PendingReplay> SqlStorage::ClaimReplay(const std::string& worker, std::int64_t now,
                                                     std::int64_t leaseUntil) {
  std::optional<PendingReplay> job;
  Write([&](Conn& c) {
    job.reset();
    // A player's replays under way count against them, so one who sent many waits behind
    // everybody else's first.
    auto rows = c.Query(
        std::string("SELECT r.ticket, u.board, u.score, u.seconds, u.hits, COALESCE(u.issued, 0), u.at, r.replay,"
                    " u.player FROM replays r JOIN runs u ON u.ticket = r.ticket"
                    " WHERE r.status = 'pending' AND (r.lease_until IS NULL OR r.lease_until < $1)"
                    " ORDER BY (SELECT COUNT(*) FROM replays q JOIN runs v ON v.ticket = q.ticket"
                    "  WHERE q.status = 'pending' AND q.lease_until >= $1 AND v.player = u.player),"
                    " r.submitted, r.ticket LIMIT 1") +
            SkipLocked(),
        {now});
    if (rows.empty()) return;
    const auto& row = rows[0];
    job = PendingReplay{row[0].value_or(""), row[1].value_or(""), AsInt(row[2]), AsDouble(row[3]), AsInt(row[4]),
                        AsInt(row[5]),       AsInt(row[6]),       row[7].value_or(""), AsInt(row[8])};
    // Written in the same transaction as the selection, so the row is marked before another worker
    // can see it as free and committed.
    c.Query("UPDATE replays SET lease_until = $2, leased_by = $3 WHERE ticket = $1", {job->ticketId, leaseUntil, worker});
  });
  return job;
}

void SqlStorage::ReturnReplay(const std::string& ticketId, const std::string& worker) {
  Write([&](Conn& c) {
    // The worker has to match, so one whose lease ran out can't free a replay that another has
    // taken since. A replay that has been judged keeps its leased_by, which FinishReplay needs to
    // recognise a second verdict.
    c.Query("UPDATE replays SET lease_until = NULL, leased_by = NULL"
            " WHERE ticket = $1 AND leased_by = $2 AND status = 'pending'",
            {ticketId, worker});
  });
}

// The key (board, player) allows one attempt, and the insert itself decides who gets it. A second
// claim is refused even with the same ticket, and the first ticket stays on record.
bool SqlStorage::ClaimAttempt(const std::string& board, std::int64_t player, const std::string& ticketId,
                              std::int64_t at) {
  bool claimed = false;
  Write([&](Conn& c) {
    claimed = !c.Query("INSERT INTO attempts (board, player, ticket, at) VALUES ($1, $2, $3, $4)"
                       " ON CONFLICT (board, player) DO NOTHING RETURNING ticket",
                       {board, player, ticketId, at})
                   .empty();
  });
  return claimed;
}

std::vector<Entry> SqlStorage::Top(const std::string& board, int n) {
  std::vector<Entry> out;
  Read([&](Conn& c) {
    // Time and then player id break ties, so the order of equal scores is the same on every call,
    // while RankRows still gives them one shared rank.
    auto rows = c.Query(
        "SELECT p.name, s.score, s.verified, s.ticket FROM scores s JOIN players p ON p.id = s.player WHERE s.board = $1"
        " ORDER BY s.score DESC, s.at, s.player LIMIT $2",
        {board, std::int64_t{n}});
    out = RankRows(rows, 1, 1);
  });
  return out;
}

// Gives no value when the player has no entry. The rank is counted from better scores, so it
// agrees with the rank that Top shows for the same line.
std::optional<Entry> SqlStorage::Own(const std::string& board, std::int64_t player) {
  std::optional<Entry> e;
  Read([&](Conn& c) {
    auto rows = c.Query(
        "SELECT p.name, s.score, s.verified, s.ticket FROM scores s JOIN players p ON p.id = s.player WHERE s.board = $1 AND s.player = $2",
        {board, player});
    if (rows.empty()) return;
    e = Entry{0, rows[0][0].value_or(""), AsInt(rows[0][1]), AsInt(rows[0][2]) != 0, rows[0][3].value_or("")};
    e->rank = RankOf(c, board, e->score);
  });
  return e;
}

// Gives up to n entries on either side of the player's own, at most 2n + 1 in board order, or
// nothing when the player has no entry. Near the top or the bottom the window is shorter and isn't
// filled up from the other side.
std::vector<Entry> SqlStorage::Around(const std::string& board, std::int64_t player, int n) {
  std::vector<Entry> out;
  Read([&](Conn& c) {
    auto own = c.Query("SELECT score, at FROM scores WHERE board = $1 AND player = $2", {board, player});
    if (own.empty()) return;
    std::int64_t score = AsInt(own[0][0]), at = AsInt(own[0][1]);
    // The board's order is score descending, then earlier first, then lower id first.
    const char* before =
        "(s.score > $2 OR (s.score = $2 AND (s.at < $3 OR (s.at = $3 AND s.player < $4))))";
    // Sorted from the player's place upwards, against the board's order, so that LIMIT keeps the
    // nearest entries and not the best of the board.
    auto above = c.Query(std::string("SELECT p.name, s.score, s.verified, s.ticket FROM scores s JOIN players p ON p.id = s.player"
                                     " WHERE s.board = $1 AND ") + before +
                             " ORDER BY s.score, s.at DESC, s.player DESC LIMIT $5",
                         {board, score, at, player, std::int64_t{n}});
    auto self = c.Query("SELECT p.name, s.score, s.verified, s.ticket FROM scores s JOIN players p ON p.id = s.player"
                        " WHERE s.board = $1 AND s.player = $2",
                        {board, player});
    // Whatever is not before the player is the player's own row or comes after it; the last
    // condition drops the own row.
    auto below = c.Query(std::string("SELECT p.name, s.score, s.verified, s.ticket FROM scores s JOIN players p ON p.id = s.player"
                                     " WHERE s.board = $1 AND NOT ") + before +
                             " AND s.player <> $4 ORDER BY s.score DESC, s.at, s.player LIMIT $5",
                         {board, score, at, player, std::int64_t{n}});
    // Turned round here, so the rows above are in board order again before the own row and those
    // below are added.
    Rows rows(above.rbegin(), above.rend());
    rows.insert(rows.end(), self.begin(), self.end());
    rows.insert(rows.end(), below.begin(), below.end());
    if (rows.empty()) return;
    std::int64_t firstScore = AsInt(rows[0][1]);
    auto count = c.Query(std::string("SELECT COUNT(*) FROM scores s WHERE s.board = $1 AND ") + before,
                         {board, score, at, player});
    // count: rows before the player's own; the window starts above.size() rows earlier.
    std::int64_t position = 1 + AsInt(count.at(0).at(0)) - static_cast<std::int64_t>(above.size());
    // The first row can lie inside a tie that began above the window, so its rank is counted on
    // the whole board and not taken from its position.
    out = RankRows(rows, RankOf(c, board, firstScore), position);
  });
  return out;
}

std::int64_t SqlStorage::KeptReplayBytes() {
  std::int64_t n = 0;
  // Reads the running total that Weigh keeps, so the quota can be looked up without adding up
  // every replay.
  Read([&](Conn& c) { n = AsInt(c.Query("SELECT bytes FROM replay_store WHERE id = 1").at(0).at(0)); });
  return n;
}

std::int64_t SqlStorage::ForgetReplays(std::int64_t checkedBefore) {
  std::int64_t freed = 0;
  Write([&](Conn& c) {
    // Verified replays whose run is no longer anyone's entry (neither on a board nor a
    // player's best there), and those that could not be checked.
    const char* unused =
        " FROM replays r JOIN runs u ON u.ticket = r.ticket WHERE r.replay <> '' AND r.checked < $1"
        " AND (r.status = 'unchecked' OR (r.status = 'verified'"
        " AND NOT EXISTS (SELECT 1 FROM scores s WHERE s.ticket = r.ticket) AND NOT EXISTS (SELECT 1 FROM scores s"
        " WHERE s.board = u.board AND s.player = u.player AND s.score = u.score AND s.at = u.at)))";
    auto rows = c.Query(std::string("SELECT r.ticket, LENGTH(r.replay)") + unused, {checkedBefore});
    for (auto& row : rows) {
      // Just the replay text is emptied. The row stays with its status, touches and curve, so
      // later daily games can still be compared with it and the ticket can't take another replay.
      c.Query("UPDATE replays SET replay = '' WHERE ticket = $1", {row[0].value_or("")});
      freed += AsInt(row[1]);
    }
    Weigh(c, -freed);
  });
  return freed;
}

// Counts runs whatever became of them, including expired, refused and hidden ones.
std::int64_t SqlStorage::CountReports() {
  std::int64_t n = 0;
  Read([&](Conn& c) { n = AsInt(c.Query("SELECT COUNT(*) FROM runs").at(0).at(0)); });
  return n;
}

// Score, time and player id are the three values the board is sorted by, so the key fixes the
// entry's exact place, ties included.
std::optional<RankKey> SqlStorage::EntryKey(const std::string& board, std::int64_t player) {
  std::optional<RankKey> key;
  Read([&](Conn& c) {
    auto rows = c.Query("SELECT score, at FROM scores WHERE board = $1 AND player = $2", {board, player});
    if (!rows.empty()) key = RankKey{AsInt(rows[0][0]), AsInt(rows[0][1]), player};
  });
  return key;
}

void SqlStorage::ForEachEntry(const std::function<void(const std::string& board, const RankKey&)>& fn) {
  // The board order index holds every column asked: one pass over it, no table reads.
  Read([&](Conn& c) {
    // The entries of a board arrive together and best first. Rows are handed on as they come, so
    // fn runs while the connection is still in use by this query.
    c.Each("SELECT board, score, at, player FROM scores ORDER BY board, score DESC, at, player", {},
           [&](const Row& row) { fn(row[0].value_or(""), RankKey{AsInt(row[1]), AsInt(row[2]), AsInt(row[3])}); });
  });
}

// Includes the boards of the weeks in which the player's classic tickets were issued, and boards
// where the player has runs but no entry.
std::vector<std::string> SqlStorage::RunBoards(std::int64_t player) {
  std::vector<std::string> boards;
  Read([&](Conn& c) { boards = PlayerBoards(c, player); });
  return boards;
}

// Gives one line for each id asked for, in the same order, so the caller can match them by index.
// Rank and score stay 0 here.
std::vector<Entry> SqlStorage::Lines(const std::string& board, const std::vector<std::int64_t>& players) {
  std::vector<Entry> out;
  // Without this, the statement would end in an empty IN list, which PostgreSQL rejects.
  if (players.empty()) return out;
  std::string sql =
      "SELECT p.id, p.name, COALESCE(s.verified, 0), s.ticket FROM players p"
      " LEFT JOIN scores s ON s.board = $1 AND s.player = p.id WHERE p.id IN (";
  std::vector<Value> params{board};
  for (std::size_t i = 0; i < players.size(); ++i) {
    // The board is $1, so the ids begin at $2: three players give "$2, $3, $4". The ids themselves
    // travel as parameters.
    sql += (i ? ", $" : "$") + std::to_string(i + 2);
    params.emplace_back(players[i]);
  }
  sql += ")";
  Read([&](Conn& c) {
    auto rows = c.Query(sql, params);
    for (std::int64_t player : players) {
      // IN returns rows in no fixed order and an id asked for twice just once, so each line is
      // looked up by id. An unknown id still gets an empty entry, or the lines after it would move
      // up.
      auto row = std::find_if(rows.begin(), rows.end(), [&](const Row& r) { return AsInt(r[0]) == player; });
      out.push_back(row == rows.end() ? Entry{}
                                      : Entry{0, (*row)[1].value_or(""), 0, AsInt((*row)[2]) != 0, (*row)[3].value_or("")});
    }
  });
  return out;
}

std::optional<std::string> SqlStorage::EntryReplay(const std::string& ticketId) {
  std::optional<std::string> kept;
  Read([&](Conn& c) {
    // The replay can be had just while its run is an entry. When a better run, a ban or a hidden
    // flag removes that entry, it is no longer given out, even if the text is still stored.
    auto rows = c.Query("SELECT r.replay FROM replays r WHERE r.ticket = $1 AND r.status = 'verified' AND r.replay <> ''"
                        " AND EXISTS (SELECT 1 FROM scores s WHERE s.ticket = $1)",
                        {ticketId});
    if (!rows.empty()) kept = rows[0][0].value_or("");
  });
  return kept;
}

void SqlStorage::KeepCurve(const std::string& ticketId, const std::string& curve) {
  // The curve lives on the replay's row, so a ticket without a replay changes nothing.
  Write([&](Conn& c) { c.Query("UPDATE replays SET curve = $2 WHERE ticket = $1", {ticketId, curve}); });
}

// Empty both for an unknown ticket and for a replay whose curve was not stored.
std::string SqlStorage::Curve(const std::string& ticketId) {
  std::string curve;
  Read([&](Conn& c) {
    auto rows = c.Query("SELECT curve FROM replays WHERE ticket = $1", {ticketId});
    if (!rows.empty()) curve = rows[0][0].value_or("");
  });
  return curve;
}

std::int64_t SqlStorage::BoardSize(const std::string& board) {
  std::int64_t n = 0;
  Read([&](Conn& c) { n = AsInt(c.Query("SELECT COUNT(*) FROM scores WHERE board = $1", {board}).at(0).at(0)); });
  return n;
}

namespace {

// Works on the caller's connection, so that StoreSave can read the save inside its own
// transaction. No value means that the player has not saved yet.
std::optional<CloudSave> StoredSave(Conn& c, std::int64_t player) {
  auto rows = c.Query("SELECT version, save, updated FROM saves WHERE player = $1", {player});
  if (rows.empty()) return std::nullopt;
  return CloudSave{AsInt(rows[0][0]), rows[0][1].value_or(""), AsInt(rows[0][2])};
}

}  // namespace

std::optional<CloudSave> SqlStorage::LoadSave(std::int64_t player) {
  std::optional<CloudSave> save;
  Read([&](Conn& c) { save = StoredSave(c, player); });
  return save;
}

SaveWrite SqlStorage::StoreSave(std::int64_t player, std::int64_t base, const std::string& save, std::int64_t at) {
  SaveWrite out;
  Write([&](Conn& c) {
    // Compare and set in one statement: of two devices writing on the same version, one wins.
    auto rows = base == 0 ? c.Query("INSERT INTO saves (player, version, save, updated) VALUES ($1, 1, $2, $3)"
                                    " ON CONFLICT (player) DO NOTHING RETURNING version",
                                    {player, save, at})
                          : c.Query("UPDATE saves SET version = version + 1, save = $3, updated = $4"
                                    " WHERE player = $1 AND version = $2 RETURNING version",
                                    {player, base, save, at});
    out = SaveWrite{};
    if (!rows.empty()) {
      out.stored = true;
      out.version = AsInt(rows[0][0]);
      return;
    }
    // The refused device gets the save that is there now, so it can settle the difference and
    // write again on that version. It gets no value if it named a version but no save exists.
    out.current = StoredSave(c, player);
  });
  return out;
}

void SqlStorage::SetTransferCode(std::int64_t player, const std::string& codeHash, std::int64_t expires) {
  Write([&](Conn& c) {
    // A player has one code at a time: a new one replaces the old, which stops working even if it
    // had time left.
    c.Query("INSERT INTO transfers (player, code_hash, expires) VALUES ($1, $2, $3) ON CONFLICT (player)"
            " DO UPDATE SET code_hash = excluded.code_hash, expires = excluded.expires",
            {player, codeHash, expires});
  });
}

// Moves an account to the device that holds newSecret's hash, passed as secretHash, and returns
// the player as stored afterwards, or no value if the code is unknown or has lapsed.
std::optional<Player> SqlStorage::RedeemTransfer(const std::string& codeHash, const std::string& secretHash,
                                                 std::int64_t now) {
  std::optional<Player> moved;
  Write([&](Conn& c) {
    moved.reset();
    // Spent whatever comes of it: a lapsed code goes as well.
    auto code = c.Query("DELETE FROM transfers WHERE code_hash = $1 RETURNING player, expires", {codeHash});
    if (code.empty() || AsInt(code[0][1]) <= now) return;
    const std::int64_t player = AsInt(code[0][0]);
    // Copies the present secret from players, so it has to come before the update that overwrites
    // it.
    c.Query("INSERT INTO moved_secrets (player, secret_hash, at) SELECT id, secret_hash, $2 FROM players WHERE id = $1"
            " ON CONFLICT (player, secret_hash) DO NOTHING",
            {player, now});
    // An account can come back to a secret it had before. That secret is valid again, so it must
    // not stay in the list of former ones.
    c.Query("DELETE FROM moved_secrets WHERE player = $1 AND secret_hash = $2", {player, secretHash});
    // The time of the move is stored with the new secret; 0, the column's default, means that the
    // account has not moved.
    auto rows = c.Query("UPDATE players SET secret_hash = $2, moved = $3 WHERE id = $1"
                        " RETURNING id, name, secret_hash, banned, moved",
                        {player, secretHash, now});
    if (!rows.empty()) moved = PlayerOf(rows[0]);
  });
  return moved;
}

// Tells a secret that belonged to this account before a move from one that is simply wrong.
bool SqlStorage::MovedSecret(std::int64_t player, const std::string& secretHash) {
  bool found = false;
  Read([&](Conn& c) {
    found = !c.Query("SELECT 1 FROM moved_secrets WHERE player = $1 AND secret_hash = $2", {player, secretHash}).empty();
  });
  return found;
}

}  // namespace srv
