/*
 * Fills a SQLite board through its own connection, trading durability for speed until the end.
 * Exec ends the whole program on an error, so FillBoard has no failure to return.
 */
#include "server/testing/BoardFill.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>

#include "server/Storage.h"

namespace srvtest {

static void Exec(sqlite3* db, const char* sql) {
  char* why = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &why) != SQLITE_OK) {
    std::fprintf(stderr, "bench: %s: %s\n", sql, why ? why : "?");
    std::exit(1);
  }
}

void FillBoard(const std::string& path, const std::string& board, std::int64_t n) {
  srv::OpenSqlite(path);  // the schema
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  Exec(db, "PRAGMA synchronous = OFF");
  // There is no IF EXISTS, so the schema must already hold this index; the CREATE INDEX below has
  // to match its definition there.
  Exec(db, "DROP INDEX scores_order");
  Exec(db, "BEGIN");
  sqlite3_stmt *player = nullptr, *score = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO players (id, secret_hash, name, created) VALUES (?1, 'x', ?2, 0)", -1, &player,
                     nullptr);
  sqlite3_prepare_v2(db, "INSERT INTO scores (board, player, score, at, verified) VALUES (?1, ?2, ?3, ?4, 0)", -1,
                     &score, nullptr);
  // A fixed seed gives the same scores and times on every run, so timings can be compared.
  std::mt19937_64 rng(7);
  for (std::int64_t id = 1; id <= n; ++id) {
    std::string name = "P" + std::to_string(id);
    sqlite3_bind_int64(player, 1, id);
    // name dies with each turn of the loop, so SQLite copies it; board outlives both statements
    // and is bound without a copy.
    sqlite3_bind_text(player, 2, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(player);
    sqlite3_reset(player);
    sqlite3_bind_text(score, 1, board.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_int64(score, 2, id);
    sqlite3_bind_int64(score, 3, static_cast<std::int64_t>(rng() % 1'000'000));
    sqlite3_bind_int64(score, 4, 1'800'000'000 + static_cast<std::int64_t>(rng() % 86400));
    sqlite3_step(score);
    sqlite3_reset(score);
  }
  // sqlite3_close refuses to close a connection that still has unfinalized statements.
  sqlite3_finalize(player);
  sqlite3_finalize(score);
  Exec(db, "COMMIT");
  Exec(db, "CREATE INDEX scores_order ON scores (board, score DESC, at, player)");
  // Moves what the write-ahead log holds into the main file, the one synced below.
  Exec(db, "PRAGMA wal_checkpoint(TRUNCATE)");
  sqlite3_close(db);
  // Written without syncs: on disk now, or the first checkpoint of the timed part would
  // flush the whole fill.
  int fd = ::open(path.c_str(), O_RDONLY);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

}  // namespace srvtest
