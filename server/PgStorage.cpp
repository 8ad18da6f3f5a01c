#include <libpq-fe.h>

#include <cstdio>
#include <map>

#include "server/IndexedStorage.h"
#include "server/SqlStorage.h"

namespace srv {

namespace {

class PgConn final : public Conn {
 public:
  explicit PgConn(const std::string& conninfo) : pg_(PQconnectdb(conninfo.c_str())) {
    if (!pg_ || PQstatus(pg_) != CONNECTION_OK) {
      std::string why = pg_ ? PQerrorMessage(pg_) : "out of memory";
      PQfinish(pg_);
      throw DbError("cannot connect to PostgreSQL: " + why);
    }
    Exec("SET client_min_messages = warning");
  }
  ~PgConn() override { PQfinish(pg_); }

  bool Healthy() const { return PQstatus(pg_) == CONNECTION_OK; }

  void Exec(const std::string& sql) override {
    PGresult* res = PQexec(pg_, sql.c_str());
    Check(res);
    PQclear(res);
  }

  Rows Query(const std::string& sql, const std::vector<Value>& params) override {
    std::vector<std::string> text;
    text.reserve(params.size());
    for (const auto& v : params) {
      if (auto* i = std::get_if<std::int64_t>(&v)) {
        text.push_back(std::to_string(*i));
      } else if (auto* d = std::get_if<double>(&v)) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.17g", *d);
        text.emplace_back(buf);
      } else {
        text.push_back(std::get<std::string>(v));
      }
    }
    std::vector<const char*> values;
    for (const auto& t : text) values.push_back(t.c_str());
    PGresult* res = PQexecPrepared(pg_, Prepare(sql, static_cast<int>(values.size())).c_str(),
                                   static_cast<int>(values.size()), values.data(), nullptr, nullptr, 0);
    Check(res);
    Rows rows;
    for (int r = 0, n = PQntuples(res); r < n; ++r) {
      Row row;
      for (int c = 0, m = PQnfields(res); c < m; ++c) {
        if (PQgetisnull(res, r, c)) {
          row.emplace_back(std::nullopt);
        } else {
          row.emplace_back(std::string(PQgetvalue(res, r, c), PQgetlength(res, r, c)));
        }
      }
      rows.push_back(std::move(row));
    }
    PQclear(res);
    return rows;
  }

 private:
  // Every statement is parsed and planned once per connection, then only executed.
  const std::string& Prepare(const std::string& sql, int params) {
    auto it = prepared_.find(sql);
    if (it != prepared_.end()) return it->second;
    std::string name = "q" + std::to_string(prepared_.size());
    Check(PQprepare(pg_, name.c_str(), sql.c_str(), params, nullptr), true);
    return prepared_.emplace(sql, std::move(name)).first->second;
  }

  void Check(PGresult* res, bool clear = false) {
    auto status = PQresultStatus(res);
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) {
      if (clear) PQclear(res);
      return;
    }
    std::string why = res ? PQresultErrorMessage(res) : PQerrorMessage(pg_);
    PQclear(res);
    throw DbError("postgresql: " + why);
  }

  PGconn* pg_;
  std::map<std::string, std::string> prepared_;
};

// Every request takes a connection of the pool for one transaction; PostgreSQL itself
// keeps several servers on one database consistent, and commits that wait together share
// one flush of its log. The pool is sized for the HTTP workers that may wait on it at once;
// each instance holds this many of the database's max_connections.
constexpr int kPoolSize = 32;

class PgStorage final : public SqlStorage {
 public:
  explicit PgStorage(const std::string& conninfo)
      : pool_([conninfo] { return std::make_unique<PgConn>(conninfo); }, kPoolSize) {
    Write([](Conn& c) {
      // Two servers starting together must not both create the tables.
      c.Query("SELECT pg_advisory_xact_lock(7384001)");
      ApplyMigrations(c, Dialect::Postgres);
    });
  }

  // A report in one statement, one round trip and one commit: the ticket is marked used
  // and the player's best verified score read. No count back means the ticket had been
  // used already.
  ReportResult SubmitReport(const Report& r) override {
    ReportResult result;
    Autocommit(/*writes=*/true, [&](Conn& c) {
      auto rows = c.Query(
          "WITH fresh AS (INSERT INTO runs (ticket, player, board, score, seconds, hits, at, issued)"
          " VALUES ($1::text, $2::bigint, $3::text, $4::bigint, $5::float8, $6::bigint, $7::bigint, $8::bigint)"
          " ON CONFLICT (ticket) DO NOTHING RETURNING 1)"
          " SELECT (SELECT COUNT(*) FROM fresh), (SELECT score FROM scores WHERE board = $3::text AND player = $2::bigint)",
          {r.ticketId, r.player, r.board, r.score, r.seconds, r.hits, r.at, r.issued});
      if (AsInt(rows.at(0).at(0)) == 0) {
        result.ticketUsed = true;
        return;
      }
      if (rows[0][1]) result.best = AsInt(rows[0][1]);
    });
    return result;
  }

 protected:
  void Write(const std::function<void(Conn&)>& fn) override {
    auto lease = pool_.Take();
    bool committing = false;
    try {
      lease->Exec("BEGIN");
      fn(*lease);
      committing = true;
      lease->Exec("COMMIT");
    } catch (const std::exception& e) {
      const bool lost = !static_cast<PgConn*>(&*lease)->Healthy();
      Recover(lease);
      if (committing && lost) throw OutcomeUnknown(e.what());
      throw;
    }
  }

  void Read(const std::function<void(Conn&)>& fn) override { Autocommit(/*writes=*/false, fn); }

  void LockBoard(Conn& c, const std::string& board) override {
    c.Query("SELECT pg_advisory_xact_lock(7384002, hashtext($1::text))", {board});
  }
  void LockQueue(Conn& c) override { c.Query("SELECT pg_advisory_xact_lock(7384006)"); }
  const char* SkipLocked() const override { return " FOR UPDATE OF r SKIP LOCKED"; }
  void LockPlayer(Conn& c, std::int64_t player) override {
    c.Query("SELECT pg_advisory_xact_lock(7384003, ($1::bigint % 2147483647)::int)", {player});
  }

 private:
  // Statements outside an explicit transaction: each commits (durably) on its own. A
  // statement that writes and loses its connection may have committed before it broke.
  void Autocommit(bool writes, const std::function<void(Conn&)>& fn) {
    auto lease = pool_.Take();
    try {
      fn(*lease);
    } catch (const std::exception& e) {
      const bool lost = !static_cast<PgConn*>(&*lease)->Healthy();
      Recover(lease);
      if (writes && lost) throw OutcomeUnknown(e.what());
      throw;
    }
  }

  static void Recover(Pool::Lease& lease) {
    auto* pg = static_cast<PgConn*>(&*lease);
    try {
      if (pg->Healthy()) {
        pg->Exec("ROLLBACK");
        return;
      }
    } catch (...) {
    }
    lease.Discard();
  }

  Pool pool_;
};

}  // namespace

std::unique_ptr<Storage> OpenPostgres(const std::string& conninfo) { return std::make_unique<PgStorage>(conninfo); }

std::unique_ptr<Storage> OpenStorage(const std::string& url) {
  if (url.rfind("sqlite:", 0) == 0) {
    std::string path = url.substr(7);
    if (path.empty()) throw DbError("sqlite: needs a file name, for example sqlite:pulsora-server.db");
    // One machine: the ranks come from an index in memory, filled from the file at start.
    return WithMemoryIndex(OpenSqlite(path));
  }
  if (url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0) return OpenPostgres(url);
  throw DbError("--db takes sqlite:PATH or postgresql://...");
}

}  // namespace srv
