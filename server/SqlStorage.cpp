#include "server/SqlStorage.h"

#include <algorithm>
#include <ctime>

#include "platform/io/Daily.h"

namespace srv {

namespace {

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
};

// Ranks a run of rows that follow each other on the board: equal scores share a rank, and
// firstPosition is the place of the first row in the whole board (1 for the best).
std::vector<Entry> RankRows(const Rows& rows, std::int64_t firstRank, std::int64_t firstPosition) {
  std::vector<Entry> out;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    Entry e{0, rows[i][0].value_or(""), AsInt(rows[i][1]), AsInt(rows[i][2]) != 0};
    if (i == 0) {
      e.rank = firstRank;
    } else {
      e.rank = e.score == out.back().score ? out.back().rank : firstPosition + static_cast<std::int64_t>(i);
    }
    out.push_back(std::move(e));
  }
  return out;
}

std::int64_t RankOf(Conn& c, const std::string& board, std::int64_t score) {
  auto rows = c.Query("SELECT COUNT(*) FROM scores WHERE board = $1 AND score > $2", {board, score});
  return 1 + AsInt(rows.at(0).at(0));
}

// Sets the player's entry on a board from their runs: the best that is not a mismatch (and
// is verified, on a board of verified scores only), a verified one first among equals, then
// the earliest.
void Rebest(Conn& c, const std::string& board, std::int64_t player) {
  c.Query("DELETE FROM scores WHERE board = $1 AND player = $2", {board, player});
  c.Query(std::string("INSERT INTO scores (board, player, score, at, verified)"
                      " SELECT board, player, score, at, CASE WHEN verdict = 'verified' THEN 1 ELSE 0 END"
                      " FROM runs WHERE board = $1 AND player = $2 AND ") +
              (VerifiedOnly(board) ? "verdict = 'verified'" : "COALESCE(verdict, '') <> 'mismatch'") +
              " ORDER BY score DESC, CASE WHEN verdict = 'verified' THEN 0 ELSE 1 END, at LIMIT 1",
          {board, player});
}

}  // namespace

bool VerifiedOnly(const std::string& board) { return pio::ParseDailyBoard(board).has_value(); }

void ApplyMigrations(Conn& c, Dialect dialect) {
  c.Exec("CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, applied BIGINT NOT NULL)");
  int current = static_cast<int>(AsInt(c.Query("SELECT COALESCE(MAX(version), 0) FROM schema_migrations").at(0).at(0)));
  for (const auto& m : kMigrations) {
    if (m.version <= current) continue;
    c.Exec(dialect == Dialect::Sqlite ? m.sqlite : m.postgres);
    c.Query("INSERT INTO schema_migrations (version, applied) VALUES ($1, $2)",
            {std::int64_t{m.version}, static_cast<std::int64_t>(std::time(nullptr))});
  }
}

int SqlStorage::SchemaVersion() {
  int v = 0;
  Read([&](Conn& c) { v = static_cast<int>(AsInt(c.Query("SELECT MAX(version) FROM schema_migrations").at(0).at(0))); });
  return v;
}

std::int64_t SqlStorage::CreatePlayer(const std::string& secretHash, const std::string& name) {
  std::int64_t id = 0;
  Write([&](Conn& c) {
    auto rows = c.Query("INSERT INTO players (secret_hash, name, created) VALUES ($1, $2, $3) RETURNING id",
                        {secretHash, name, static_cast<std::int64_t>(std::time(nullptr))});
    id = AsInt(rows.at(0).at(0));
  });
  return id;
}

std::optional<Player> SqlStorage::FindPlayer(std::int64_t id) {
  std::optional<Player> p;
  Read([&](Conn& c) {
    auto rows = c.Query("SELECT id, name, secret_hash FROM players WHERE id = $1", {id});
    if (!rows.empty()) p = Player{AsInt(rows[0][0]), rows[0][1].value_or(""), rows[0][2].value_or("")};
  });
  return p;
}

bool SqlStorage::RenamePlayer(std::int64_t id, const std::string& name) {
  bool found = false;
  Write([&](Conn& c) { found = !c.Query("UPDATE players SET name = $1 WHERE id = $2 RETURNING id", {name, id}).empty(); });
  return found;
}

ReportResult SqlStorage::SubmitReport(const Report& r) {
  ReportResult result;
  Write([&](Conn& c) {
    auto fresh = c.Query(
        "INSERT INTO runs (ticket, player, board, score, seconds, hits, at) VALUES ($1, $2, $3, $4, $5, $6, $7)"
        " ON CONFLICT (ticket) DO NOTHING RETURNING ticket",
        {r.ticketId, r.player, r.board, r.score, r.seconds, r.hits, r.at});
    if (fresh.empty()) {
      result.ticketUsed = true;
      return;
    }
    // A board of verified scores only takes the score once its replay has been checked.
    if (!VerifiedOnly(r.board))
      c.Query("INSERT INTO scores (board, player, score, at) VALUES ($1, $2, $3, $4)"
              " ON CONFLICT (board, player) DO UPDATE SET score = excluded.score, at = excluded.at, verified = 0"
              " WHERE excluded.score > scores.score",
              {r.board, r.player, r.score, r.at});
    auto best = c.Query("SELECT score FROM scores WHERE board = $1 AND player = $2", {r.board, r.player});
    if (best.empty()) return;
    result.best = AsInt(best.at(0).at(0));
    if (countRanks_) result.rank = RankOf(c, r.board, result.best);
  });
  return result;
}

bool SqlStorage::TicketUsed(const std::string& ticketId) {
  bool used = false;
  Read([&](Conn& c) { used = !c.Query("SELECT 1 FROM runs WHERE ticket = $1", {ticketId}).empty(); });
  return used;
}

std::optional<Run> SqlStorage::FindRun(const std::string& ticketId) {
  std::optional<Run> run;
  Read([&](Conn& c) {
    auto rows = c.Query("SELECT player, board, score FROM runs WHERE ticket = $1", {ticketId});
    if (!rows.empty()) run = Run{AsInt(rows[0][0]), rows[0][1].value_or(""), AsInt(rows[0][2])};
  });
  return run;
}

bool SqlStorage::AddReplay(const std::string& ticketId, const std::string& replay, std::int64_t at) {
  bool added = false;
  Write([&](Conn& c) {
    added = !c.Query("INSERT INTO replays (ticket, status, replay, submitted) VALUES ($1, 'pending', $2, $3)"
                     " ON CONFLICT (ticket) DO NOTHING RETURNING ticket",
                     {ticketId, replay, at})
                 .empty();
  });
  return added;
}

std::optional<std::string> SqlStorage::ReplayStatus(const std::string& ticketId) {
  std::optional<std::string> status;
  Read([&](Conn& c) {
    auto rows = c.Query("SELECT status FROM replays WHERE ticket = $1", {ticketId});
    if (!rows.empty()) status = rows[0][0].value_or("");
  });
  return status;
}

void SqlStorage::FinishReplay(const std::string& ticketId, bool verified, const std::string& detail, std::int64_t at) {
  const std::string verdict = verified ? "verified" : "mismatch";
  Write([&](Conn& c) {
    c.Query("UPDATE replays SET status = $2, checked = $3, detail = $4 WHERE ticket = $1", {ticketId, verdict, at, detail});
    auto run = c.Query("UPDATE runs SET verdict = $2 WHERE ticket = $1 RETURNING board, player", {ticketId, verdict});
    if (!run.empty()) Rebest(c, run[0][0].value_or(""), AsInt(run[0][1]));
  });
}

std::vector<PendingReplay> SqlStorage::PendingReplays(int n) {
  std::vector<PendingReplay> out;
  Read([&](Conn& c) {
    auto rows = c.Query(
        "SELECT r.ticket, u.board, u.score, r.replay FROM replays r JOIN runs u ON u.ticket = r.ticket"
        " WHERE r.status = 'pending' ORDER BY r.submitted, r.ticket LIMIT $1",
        {std::int64_t{n}});
    for (auto& row : rows) out.push_back({row[0].value_or(""), row[1].value_or(""), AsInt(row[2]), row[3].value_or("")});
  });
  return out;
}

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
    auto rows = c.Query(
        "SELECT p.name, s.score, s.verified FROM scores s JOIN players p ON p.id = s.player WHERE s.board = $1"
        " ORDER BY s.score DESC, s.at, s.player LIMIT $2",
        {board, std::int64_t{n}});
    out = RankRows(rows, 1, 1);
  });
  return out;
}

std::optional<Entry> SqlStorage::Own(const std::string& board, std::int64_t player) {
  std::optional<Entry> e;
  Read([&](Conn& c) {
    auto rows = c.Query(
        "SELECT p.name, s.score, s.verified FROM scores s JOIN players p ON p.id = s.player WHERE s.board = $1 AND s.player = $2",
        {board, player});
    if (rows.empty()) return;
    e = Entry{0, rows[0][0].value_or(""), AsInt(rows[0][1]), AsInt(rows[0][2]) != 0};
    e->rank = RankOf(c, board, e->score);
  });
  return e;
}

std::vector<Entry> SqlStorage::Around(const std::string& board, std::int64_t player, int n) {
  std::vector<Entry> out;
  Read([&](Conn& c) {
    auto own = c.Query("SELECT score, at FROM scores WHERE board = $1 AND player = $2", {board, player});
    if (own.empty()) return;
    std::int64_t score = AsInt(own[0][0]), at = AsInt(own[0][1]);
    // The board's order is score descending, then earlier first, then lower id first.
    const char* before =
        "(s.score > $2 OR (s.score = $2 AND (s.at < $3 OR (s.at = $3 AND s.player < $4))))";
    auto above = c.Query(std::string("SELECT p.name, s.score, s.verified FROM scores s JOIN players p ON p.id = s.player"
                                     " WHERE s.board = $1 AND ") + before +
                             " ORDER BY s.score, s.at DESC, s.player DESC LIMIT $5",
                         {board, score, at, player, std::int64_t{n}});
    auto self = c.Query("SELECT p.name, s.score, s.verified FROM scores s JOIN players p ON p.id = s.player"
                        " WHERE s.board = $1 AND s.player = $2",
                        {board, player});
    auto below = c.Query(std::string("SELECT p.name, s.score, s.verified FROM scores s JOIN players p ON p.id = s.player"
                                     " WHERE s.board = $1 AND NOT ") + before +
                             " AND s.player <> $4 ORDER BY s.score DESC, s.at, s.player LIMIT $5",
                         {board, score, at, player, std::int64_t{n}});
    Rows rows(above.rbegin(), above.rend());
    rows.insert(rows.end(), self.begin(), self.end());
    rows.insert(rows.end(), below.begin(), below.end());
    if (rows.empty()) return;
    std::int64_t firstScore = AsInt(rows[0][1]);
    auto count = c.Query(std::string("SELECT COUNT(*) FROM scores s WHERE s.board = $1 AND ") + before,
                         {board, score, at, player});
    // count: rows before the player's own; the window starts above.size() rows earlier.
    std::int64_t position = 1 + AsInt(count.at(0).at(0)) - static_cast<std::int64_t>(above.size());
    out = RankRows(rows, RankOf(c, board, firstScore), position);
  });
  return out;
}

std::int64_t SqlStorage::CountReports() {
  std::int64_t n = 0;
  Read([&](Conn& c) { n = AsInt(c.Query("SELECT COUNT(*) FROM runs").at(0).at(0)); });
  return n;
}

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
    c.Each("SELECT board, score, at, player FROM scores ORDER BY board, score DESC, at, player", {},
           [&](const Row& row) { fn(row[0].value_or(""), RankKey{AsInt(row[1]), AsInt(row[2]), AsInt(row[3])}); });
  });
}

std::vector<std::string> SqlStorage::RunBoards(std::int64_t player) {
  std::vector<std::string> boards;
  Read([&](Conn& c) {
    for (auto& row : c.Query("SELECT DISTINCT board FROM runs WHERE player = $1", {player}))
      boards.push_back(row[0].value_or(""));
  });
  return boards;
}

std::vector<Entry> SqlStorage::Lines(const std::string& board, const std::vector<std::int64_t>& players) {
  std::vector<Entry> out;
  if (players.empty()) return out;
  std::string sql =
      "SELECT p.id, p.name, COALESCE(s.verified, 0) FROM players p"
      " LEFT JOIN scores s ON s.board = $1 AND s.player = p.id WHERE p.id IN (";
  std::vector<Value> params{board};
  for (std::size_t i = 0; i < players.size(); ++i) {
    sql += (i ? ", $" : "$") + std::to_string(i + 2);
    params.emplace_back(players[i]);
  }
  sql += ")";
  Read([&](Conn& c) {
    auto rows = c.Query(sql, params);
    for (std::int64_t player : players) {
      auto row = std::find_if(rows.begin(), rows.end(), [&](const Row& r) { return AsInt(r[0]) == player; });
      out.push_back(row == rows.end() ? Entry{} : Entry{0, (*row)[1].value_or(""), 0, AsInt((*row)[2]) != 0});
    }
  });
  return out;
}

}  // namespace srv
