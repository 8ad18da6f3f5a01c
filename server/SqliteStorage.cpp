#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <future>
#include <map>
#include <thread>

#include "server/SqlStorage.h"

namespace srv {

namespace {

class SqliteConn final : public Conn {
 public:
  explicit SqliteConn(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
      std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
      sqlite3_close(db_);
      throw DbError("cannot open " + path + ": " + why);
    }
    sqlite3_busy_timeout(db_, 5000);
    // WAL: readers never wait for the writer; FULL: a commit is on disk when it returns.
    Exec("PRAGMA journal_mode = WAL");
    Exec("PRAGMA synchronous = FULL");
    Exec("PRAGMA foreign_keys = ON");
    // Reads map the file instead of copying each page through a system call: on a board of
    // millions the lines shown (names, verified marks) are a dozen random lookups a request.
    Exec("PRAGMA mmap_size = 2147418112");
  }
  ~SqliteConn() override {
    for (auto& [sql, stmt] : cache_) sqlite3_finalize(stmt);
    sqlite3_close(db_);
  }

  sqlite3* Handle() { return db_; }

  void Exec(const std::string& sql) override {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
      std::string why = message ? message : sqlite3_errmsg(db_);
      sqlite3_free(message);
      throw DbError("sqlite: " + why);
    }
  }

  Rows Query(const std::string& sql, const std::vector<Value>& params) override {
    Rows rows;
    Each(sql, params, [&](const Row& row) { rows.push_back(row); });
    return rows;
  }

  void Each(const std::string& sql, const std::vector<Value>& params,
            const std::function<void(const Row&)>& fn) override {
    sqlite3_stmt* stmt = Prepare(sql);
    struct Reset {
      sqlite3_stmt* s;
      ~Reset() {
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
      }
    } reset{stmt};
    for (std::size_t i = 0; i < params.size(); ++i) {
      int at = static_cast<int>(i + 1);
      if (auto* v = std::get_if<std::int64_t>(&params[i])) {
        sqlite3_bind_int64(stmt, at, *v);
      } else if (auto* d = std::get_if<double>(&params[i])) {
        sqlite3_bind_double(stmt, at, *d);
      } else {
        const auto& s = std::get<std::string>(params[i]);
        sqlite3_bind_text(stmt, at, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
      }
    }
    Row row;
    for (;;) {
      int rc = sqlite3_step(stmt);
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) throw DbError(std::string("sqlite: ") + sqlite3_errmsg(db_));
      row.clear();
      for (int c = 0, n = sqlite3_column_count(stmt); c < n; ++c) {
        const unsigned char* text = sqlite3_column_text(stmt, c);
        if (text) {
          row.emplace_back(std::string(reinterpret_cast<const char*>(text), sqlite3_column_bytes(stmt, c)));
        } else {
          row.emplace_back(std::nullopt);
        }
      }
      fn(row);
    }
  }

 private:
  sqlite3_stmt* Prepare(const std::string& sql) {
    auto it = cache_.find(sql);
    if (it != cache_.end()) return it->second;
    std::string own = sql;  // $1 is written ?1 in SQLite
    for (std::size_t i = 0; i + 1 < own.size(); ++i)
      if (own[i] == '$' && own[i + 1] >= '0' && own[i + 1] <= '9') own[i] = '?';
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, own.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
      throw DbError(std::string("sqlite: ") + sqlite3_errmsg(db_));
    cache_.emplace(sql, stmt);
    return stmt;
  }

  sqlite3* db_ = nullptr;
  std::map<std::string, sqlite3_stmt*> cache_;
};

// The database holds every player's secret hash: like the key, it is created for its owner
// alone. SQLite gives its WAL and shared-memory files the database file's mode.
const std::string& CreatePrivately(const std::string& path) {
  if (path != ":memory:") {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
  }
  return path;
}

// One writer thread commits whatever writes are waiting in one transaction (each in its
// own savepoint, so that one failing write takes none of the others with it) and only then
// answers them: a write is durable when its caller hears back, and many of them share the
// cost of one sync.
class SqliteStorage final : public SqlStorage {
 public:
  explicit SqliteStorage(const std::string& path)
      : writer_(std::make_unique<SqliteConn>(CreatePrivately(path))),
        readers_([path] { return std::make_unique<SqliteConn>(path); }, 8),
        checkpointer_(std::make_unique<SqliteConn>(path)) {
    writer_->Exec("BEGIN IMMEDIATE");
    try {
      ApplyMigrations(*writer_, Dialect::Sqlite);
      writer_->Exec("COMMIT");
    } catch (...) {
      writer_->Exec("ROLLBACK");
      throw;
    }
    // The WAL is copied back into the database by a thread of its own, so that a commit
    // never waits for a checkpoint's writes and syncs; the writer only says when it is due.
    writer_->Exec("PRAGMA wal_autocheckpoint = 0");
    dataVersion_ = DataVersion();
    sqlite3_wal_hook(writer_->Handle(), &SqliteStorage::WalHook, this);
    thread_ = std::thread([this] { Run(); });
    checkpointThread_ = std::thread([this] { Checkpoints(); });
  }
  ~SqliteStorage() override {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_one();
    thread_.join();
    {
      std::lock_guard lock(checkpointMutex_);
      checkpointStop_ = true;
    }
    checkpointWake_.notify_one();
    checkpointThread_.join();
  }

 protected:
  void Write(const std::function<void(Conn&)>& fn) override {
    Job job{&fn, {}};
    auto done = job.done.get_future();
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(&job);
    }
    wake_.notify_one();
    done.get();
  }

  void Read(const std::function<void(Conn&)>& fn) override {
    auto lease = readers_.Take();
    fn(*lease);
  }

 public:
  std::uint64_t OutsideWrites() override { return outsideWrites_.load(); }

 private:
  struct Job {
    const std::function<void(Conn&)>* fn;
    std::promise<void> done;
  };

  static constexpr int kCheckpointPages = 1000;  // SQLite's own default

  static int WalHook(void* self, sqlite3*, const char*, int pages) {
    if (pages >= kCheckpointPages) {
      auto* me = static_cast<SqliteStorage*>(self);
      {
        std::lock_guard lock(me->checkpointMutex_);
        me->checkpointDue_ = true;
      }
      me->checkpointWake_.notify_one();
    }
    return SQLITE_OK;
  }

  void Checkpoints() {
    std::unique_lock lock(checkpointMutex_);
    for (;;) {
      checkpointWake_.wait(lock, [&] { return checkpointStop_ || checkpointDue_; });
      if (checkpointStop_) break;
      checkpointDue_ = false;
      lock.unlock();
      // PASSIVE never holds the writer up; what it cannot copy yet waits for the next one.
      sqlite3_wal_checkpoint_v2(checkpointer_->Handle(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
      lock.lock();
    }
    lock.unlock();
    sqlite3_wal_checkpoint_v2(checkpointer_->Handle(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  }

  // The writer's data_version moves only with commits of other connections, and this
  // process commits through the writer alone: a change is another process's write.
  std::int64_t DataVersion() { return AsInt(writer_->Query("PRAGMA data_version", {}).at(0).at(0)); }
  void NoticeOutsideWrites() {
    try {
      std::int64_t v = DataVersion();
      if (v != dataVersion_) ++outsideWrites_;
      dataVersion_ = v;
    } catch (const DbError&) {
    }
  }

  void Run() {
    for (;;) {
      std::vector<Job*> batch;
      {
        std::unique_lock lock(mutex_);
        // Woken once a second without work too, to look for other processes' commits.
        wake_.wait_for(lock, std::chrono::seconds(1), [&] { return stop_ || !queue_.empty(); });
        if (stop_ && queue_.empty()) return;
        while (!queue_.empty() && batch.size() < 512) {
          batch.push_back(queue_.front());
          queue_.pop_front();
        }
      }
      NoticeOutsideWrites();
      if (batch.empty()) continue;
      std::vector<std::exception_ptr> failed(batch.size());
      std::exception_ptr commitFailed;
      try {
        writer_->Exec("BEGIN IMMEDIATE");
        for (std::size_t i = 0; i < batch.size(); ++i) {
          writer_->Exec("SAVEPOINT job");
          try {
            (*batch[i]->fn)(*writer_);
            writer_->Exec("RELEASE job");
          } catch (...) {
            failed[i] = std::current_exception();
            writer_->Exec("ROLLBACK TO job");
            writer_->Exec("RELEASE job");
          }
        }
        writer_->Exec("COMMIT");
      } catch (...) {
        commitFailed = std::current_exception();
        try {
          writer_->Exec("ROLLBACK");
        } catch (...) {
        }
      }
      for (std::size_t i = 0; i < batch.size(); ++i) {
        auto error = commitFailed ? commitFailed : failed[i];
        if (error) {
          batch[i]->done.set_exception(error);
        } else {
          batch[i]->done.set_value();
        }
      }
    }
  }

  std::unique_ptr<SqliteConn> writer_;
  std::int64_t dataVersion_ = 0;  // the writer thread's alone
  std::atomic<std::uint64_t> outsideWrites_{0};
  Pool readers_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job*> queue_;
  bool stop_ = false;
  std::thread thread_;
  std::unique_ptr<SqliteConn> checkpointer_;
  std::mutex checkpointMutex_;
  std::condition_variable checkpointWake_;
  bool checkpointDue_ = false, checkpointStop_ = false;
  std::thread checkpointThread_;
};

}  // namespace

std::unique_ptr<Storage> OpenSqlite(const std::string& path) { return std::make_unique<SqliteStorage>(path); }

}  // namespace srv
