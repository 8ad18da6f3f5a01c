#pragma once
// For the server's tests only: a fresh database of either backend per test.
#include <libpq-fe.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>

#include "server/Storage.h"
#include "tests/support/TempDir.h"

namespace srvtest {

// PULSORA_TEST_PG: a postgresql://USER@HOST:PORT/DATABASE address of a server where the
// tests may create and drop databases (scripts/with-postgres.sh starts one). Unset: the
// PostgreSQL cases skip.
inline const char* PostgresAdmin() {
  const char* v = std::getenv("PULSORA_TEST_PG");
  return v && *v ? v : nullptr;
}

// One empty database, dropped again at the end.
class TestDatabase {
 public:
  explicit TestDatabase(const std::string& backend) : backend_(backend) {
    if (backend == "sqlite") {
      url_ = "sqlite:" + (dir_.path() / "board.db").string();
      return;
    }
    static std::atomic<int> counter{0};
    name_ = "pulsora_t" + std::to_string(getpid()) + "_" + std::to_string(counter++);
    Admin("DROP DATABASE IF EXISTS " + name_);
    Admin("CREATE DATABASE " + name_);
    std::string admin = PostgresAdmin();
    url_ = admin.substr(0, admin.rfind('/') + 1) + name_;
  }
  ~TestDatabase() {
    if (!name_.empty()) Admin("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
  }
  TestDatabase(const TestDatabase&) = delete;
  TestDatabase& operator=(const TestDatabase&) = delete;

  // What --db takes.
  const std::string& url() const { return url_; }
  std::unique_ptr<srv::Storage> Open() const {
    return srv::OpenStorage(url_);
  }

 private:
  static void Admin(const std::string& sql) {
    PGconn* pg = PQconnectdb(PostgresAdmin());
    PQclear(PQexec(pg, sql.c_str()));
    PQfinish(pg);
  }

  std::string backend_;
  testsupport::TempDir dir_;
  std::string url_;
  std::string name_;
};

}  // namespace srvtest
