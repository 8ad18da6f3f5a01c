#include "platform/services/Leaderboards.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <utility>

namespace ps {

namespace {

struct CloseDb {
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct FinalizeStmt {
  void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
using DbPtr = std::unique_ptr<sqlite3, CloseDb>;
using StmtPtr = std::unique_ptr<sqlite3_stmt, FinalizeStmt>;

StmtPtr Prepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
    sqlite3_finalize(stmt);
    return nullptr;
  }
  return StmtPtr(stmt);
}

// Leaves a statement ready for its next use, whatever the last one did.
class Use {
 public:
  explicit Use(sqlite3_stmt* stmt) : stmt_(stmt) {}
  ~Use() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }
  Use(const Use&) = delete;
  Use& operator=(const Use&) = delete;
  sqlite3_stmt* operator*() const { return stmt_; }

 private:
  sqlite3_stmt* stmt_;
};

void BindText(sqlite3_stmt* stmt, int index, const std::string& text) {
  sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

const std::vector<std::int64_t> kNoScores;

}  // namespace

struct SqliteLeaderboards::Database {
  DbPtr db;
  StmtPtr insert;
  StmtPtr best;
  StmtPtr top;
  StmtPtr higher;

  // Opens an existing database or creates a new one. Anything that is not a healthy
  // database of ours is refused before a single byte is written to it.
  static std::unique_ptr<Database> Open(const std::filesystem::path& path, int busyTimeoutMs) {
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(path.string().c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                             nullptr);
    DbPtr db(raw);
    if (rc != SQLITE_OK) return nullptr;
    // Another program inside a transaction holds the file for a moment; wait that long.
    sqlite3_busy_timeout(db.get(), busyTimeoutMs);
    if (!Healthy(db.get())) return nullptr;
    const char* schema =
        "CREATE TABLE IF NOT EXISTS scores("
        " id INTEGER PRIMARY KEY,"
        " board TEXT NOT NULL,"
        " player TEXT NOT NULL,"
        " score INTEGER NOT NULL);"
        "CREATE INDEX IF NOT EXISTS scores_by_board ON scores(board, score DESC);";
    if (sqlite3_exec(db.get(), schema, nullptr, nullptr, nullptr) != SQLITE_OK) return nullptr;

    auto d = std::make_unique<Database>();
    d->insert = Prepare(db.get(), "INSERT INTO scores(board, player, score) VALUES(?1, ?2, ?3)");
    d->best = Prepare(db.get(), "SELECT MAX(score) FROM scores WHERE board = ?1 AND player = ?2");
    d->top = Prepare(db.get(),
                     "SELECT player, score FROM scores WHERE board = ?1"
                     " ORDER BY score DESC, id ASC LIMIT ?2");
    d->higher = Prepare(db.get(), "SELECT COUNT(*) FROM scores WHERE board = ?1 AND score > ?2");
    // A file of the same name with another layout fails here, still untouched by us.
    if (!d->insert || !d->best || !d->top || !d->higher) return nullptr;
    d->db = std::move(db);
    return d;
  }

  // Whether a write would get through now: a read-only file or folder, or another program
  // holding the database, refuse the write lock. Nothing is changed.
  bool Writable() const {
    if (sqlite3_db_readonly(db.get(), "main") == 1) return false;
    if (sqlite3_exec(db.get(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) return false;
    return sqlite3_exec(db.get(), "ROLLBACK", nullptr, nullptr, nullptr) == SQLITE_OK;
  }

  // Reading the schema fails on a file that is not a database at all; the integrity check
  // catches a database whose pages are damaged.
  static bool Healthy(sqlite3* db) {
    StmtPtr check = Prepare(db, "PRAGMA quick_check");
    if (!check) return false;
    if (sqlite3_step(check.get()) != SQLITE_ROW) return false;
    const unsigned char* text = sqlite3_column_text(check.get(), 0);
    return text != nullptr && std::string(reinterpret_cast<const char*>(text)) == "ok";
  }
};

SqliteLeaderboards::SqliteLeaderboards(std::filesystem::path dataDir, LeaderboardSettings settings,
                                       bool scripted)
    : path_(dataDir / settings.fileName),
      settings_(std::move(settings)),
      scripted_(scripted),
      pending_(settings_.inMemory ? std::filesystem::path() : dataDir / settings_.pendingFileName) {
  for (const auto& [name, id] : settings_.boards) reported_[name];
  OpenDatabase();
}

SqliteLeaderboards::~SqliteLeaderboards() = default;

bool SqliteLeaderboards::OpenDatabase() {
  if (!db_) db_ = Database::Open(settings_.inMemory ? std::filesystem::path(":memory:") : path_, settings_.busyTimeoutMs);
  return db_ != nullptr;
}

void SqliteLeaderboards::Warn(const std::string& what) const {
  std::fprintf(stderr, "pulsora: leaderboards %s: %s\n", path_.string().c_str(), what.c_str());
}

bool SqliteLeaderboards::Insert(const std::string& id, std::int64_t score) {
  if (!db_) return false;
  Use insert(db_->insert.get());
  BindText(*insert, 1, id);
  BindText(*insert, 2, settings_.localPlayer);
  sqlite3_bind_int64(*insert, 3, score);
  if (sqlite3_step(*insert) == SQLITE_DONE) return true;
  Warn(std::string("a score was not stored (") + sqlite3_errmsg(db_->db.get()) + ")");
  return false;
}

bool SqliteLeaderboards::StorePending() {
  std::size_t stored = 0;
  for (const PendingReports::Report& r : pending_.reports()) {
    const std::optional<std::string> id = BoardId(r.board);
    // A board that is no longer configured has nowhere to go; it is dropped like the rest.
    if (id && !Insert(*id, r.score)) break;
    ++stored;
  }
  std::string err;
  if (!pending_.DropFirst(stored, &err)) Warn(err);
  return pending_.empty();
}

const std::vector<PendingReports::Report>& SqliteLeaderboards::PendingReportsList() const {
  return pending_.reports();
}

void SqliteLeaderboards::ManagedInitialise() { StartSignIn(); }

void SqliteLeaderboards::Initialise() { StartSignIn(); }

void SqliteLeaderboards::StartSignIn() {
  if (initialised_ || signInPending_) return;
  signInPending_ = true;
  signInFramesLeft_ = settings_.signInFrames;
}

bool SqliteLeaderboards::IsInitialised() const { return initialised_; }

bool SqliteLeaderboards::DatabaseOpen() const { return db_ != nullptr; }

bool SqliteLeaderboards::SignInPending() const { return signInPending_; }

std::optional<std::string> DatedBoardDate(const std::string& board, const std::string& prefix) {
  if (prefix.empty() || board.size() != prefix.size() + 10 || board.compare(0, prefix.size(), prefix) != 0)
    return std::nullopt;
  const std::string date = board.substr(prefix.size());
  for (size_t i = 0; i < date.size(); ++i)
    if ((i == 4 || i == 7) ? date[i] != '-' : (date[i] < '0' || date[i] > '9')) return std::nullopt;
  return date;
}

std::optional<std::string> SqliteLeaderboards::BoardId(const std::string& board) const {
  auto it = settings_.boards.find(board);
  if (it != settings_.boards.end()) return it->second;
  if (auto date = DatedBoardDate(board, settings_.datedPrefix)) return settings_.datedIdPrefix + *date;
  return std::nullopt;
}

void SqliteLeaderboards::RequestOwnScore(const std::string& board, OwnScoreCallback callback) {
  if (callback) requests_.push_back({board, std::move(callback)});
}

void SqliteLeaderboards::ReportScore(const std::string& board, std::int64_t score) {
  const std::optional<std::string> id = BoardId(board);
  if (!id) return;
  reported_[board].push_back(score);
  if (!initialised_) return;
  // Earlier reports go first, so that the board sees them in the order they were made.
  if (StorePending() && Insert(*id, score)) return;
  std::string err;
  if (pending_.Add({board, score}, &err)) {
    Warn("the score " + std::to_string(score) + " waits for the next sign-in");
  } else {
    Warn("the score " + std::to_string(score) + " is lost: " + err);
  }
}

const std::vector<std::int64_t>& SqliteLeaderboards::Reported(const std::string& board) const {
  auto it = reported_.find(board);
  return it == reported_.end() ? kNoScores : it->second;
}

std::optional<std::int64_t> SqliteLeaderboards::OwnScore(const std::string& board) const {
  if (!initialised_) return std::nullopt;
  if (scripted_) {
    auto it = scriptedScores_.find(board);
    return it == scriptedScores_.end() ? std::nullopt : it->second;
  }
  const std::optional<std::string> id = BoardId(board);
  if (!id) return std::nullopt;
  // A report still waiting is the player's score all the same.
  std::optional<std::int64_t> own = pending_.Best(board);
  if (!db_) return own;
  Use best(db_->best.get());
  BindText(*best, 1, *id);
  BindText(*best, 2, settings_.localPlayer);
  const int rc = sqlite3_step(*best);
  if (rc != SQLITE_ROW) {
    Warn(std::string("the own score cannot be read (") + sqlite3_errmsg(db_->db.get()) + ")");
  } else if (sqlite3_column_type(*best, 0) != SQLITE_NULL) {
    const std::int64_t stored = sqlite3_column_int64(*best, 0);
    if (!own || stored > *own) own = stored;
  }
  return own;
}

void SqliteLeaderboards::ShowLeaderboardScreen(const std::string& board) {
  if (initialised_) screenRequest_ = board;
}

std::optional<std::string> SqliteLeaderboards::PendingScreenRequest() const { return screenRequest_; }

std::optional<std::string> SqliteLeaderboards::TakeScreenRequest() {
  return std::exchange(screenRequest_, std::nullopt);
}

std::vector<LeaderboardEntry> SqliteLeaderboards::TopScores(const std::string& board, int n) const {
  std::vector<LeaderboardEntry> entries;
  const std::optional<std::string> id = BoardId(board);
  if (!id || !db_ || n <= 0) return entries;
  Use top(db_->top.get());
  BindText(*top, 1, *id);
  sqlite3_bind_int(*top, 2, n);
  int rc;
  while ((rc = sqlite3_step(*top)) == SQLITE_ROW) {
    LeaderboardEntry entry;
    const unsigned char* player = sqlite3_column_text(*top, 0);
    entry.player = player ? reinterpret_cast<const char*>(player) : "";
    entry.score = sqlite3_column_int64(*top, 1);
    const bool tie = !entries.empty() && entries.back().score == entry.score;
    entry.rank = tie ? entries.back().rank : static_cast<int>(entries.size()) + 1;
    entries.push_back(std::move(entry));
  }
  if (rc != SQLITE_DONE) Warn(std::string("the board cannot be read (") + sqlite3_errmsg(db_->db.get()) + ")");
  return entries;
}

std::optional<int> SqliteLeaderboards::PlayerRank(const std::string& board) const {
  const std::optional<std::string> id = BoardId(board);
  if (!id || !db_) return std::nullopt;
  // Ranks come from the stored boards, also when a script decides the own score.
  std::optional<std::int64_t> best;
  {
    Use q(db_->best.get());
    BindText(*q, 1, *id);
    BindText(*q, 2, settings_.localPlayer);
    const int rc = sqlite3_step(*q);
    if (rc == SQLITE_ROW && sqlite3_column_type(*q, 0) != SQLITE_NULL) {
      best = sqlite3_column_int64(*q, 0);
    } else if (rc != SQLITE_ROW) {
      Warn(std::string("the rank cannot be read (") + sqlite3_errmsg(db_->db.get()) + ")");
    }
  }
  if (!best) return std::nullopt;
  Use higher(db_->higher.get());
  BindText(*higher, 1, *id);
  sqlite3_bind_int64(*higher, 2, *best);
  if (sqlite3_step(*higher) != SQLITE_ROW) {
    Warn(std::string("the rank cannot be read (") + sqlite3_errmsg(db_->db.get()) + ")");
    return std::nullopt;
  }
  return static_cast<int>(sqlite3_column_int64(*higher, 0)) + 1;
}

std::vector<std::string> SqliteLeaderboards::BoardNames() const {
  std::vector<std::string> names;
  for (const auto& [name, id] : settings_.boards) names.push_back(name);
  return names;
}

bool SqliteLeaderboards::ScriptSignIn(bool success) {
  if (!signInPending_) return false;
  signInPending_ = false;
  initialised_ = success;
  if (success && OpenDatabase()) StorePending();
  signInOutcomes_.push_back(success);
  return true;
}

bool SqliteLeaderboards::ScriptSetOwnScore(const std::string& board, std::optional<std::int64_t> score) {
  if (!BoardId(board)) return false;
  scriptedScores_[board] = score;
  return true;
}

void SqliteLeaderboards::Tick() {
  // Requests made from inside the handlers below wait for the next frame.
  std::vector<Request> answering = std::exchange(requests_, {});
  for (Request& request : answering) request.callback(request.board, OwnScore(request.board));

  if (!scripted_ && signInPending_ && --signInFramesLeft_ <= 0) {
    signInPending_ = false;
    // A database that was unusable before is tried again on every sign-in; one that cannot
    // be written now would only lose the scores reported to it.
    initialised_ = OpenDatabase() && db_->Writable();
    if (initialised_) StorePending();
    signInOutcomes_.push_back(initialised_);
  }
  for (bool success : std::exchange(signInOutcomes_, {})) {
    (success ? signInSucceeded : signInFailed).Emit();
  }
}

}  // namespace ps
