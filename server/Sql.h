#pragma once
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace srv {

// A query parameter; text from a request only ever reaches the database as one of these.
using Value = std::variant<std::int64_t, double, std::string>;
// Rows of a result, every column as text (none for NULL).
using Row = std::vector<std::optional<std::string>>;
using Rows = std::vector<Row>;

struct DbError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// One connection to a database. Statements are written with $1, $2, … placeholders.
class Conn {
 public:
  virtual ~Conn() = default;
  virtual Rows Query(const std::string& sql, const std::vector<Value>& params = {}) = 0;
  // Hands the rows to fn one at a time, for results too big to hold at once.
  virtual void Each(const std::string& sql, const std::vector<Value>& params,
                    const std::function<void(const Row&)>& fn) {
    for (const auto& row : Query(sql, params)) fn(row);
  }
  // Runs statements without parameters (schema, transactions).
  virtual void Exec(const std::string& sql) = 0;
};

std::int64_t AsInt(const std::optional<std::string>& column);
double AsDouble(const std::optional<std::string>& column);

// A fixed set of connections handed out one caller at a time.
class Pool {
 public:
  Pool(std::function<std::unique_ptr<Conn>()> open, int size);

  class Lease {
   public:
    Lease(Pool& pool, std::unique_ptr<Conn> conn) : pool_(&pool), conn_(std::move(conn)) {}
    Lease(Lease&&) = default;
    ~Lease();
    Conn& operator*() { return *conn_; }
    Conn* operator->() { return conn_.get(); }
    // A connection that failed is replaced rather than handed out again.
    void Discard() { broken_ = true; }

   private:
    Pool* pool_;
    std::unique_ptr<Conn> conn_;
    bool broken_ = false;
  };
  Lease Take();

 private:
  std::function<std::unique_ptr<Conn>()> open_;
  std::mutex mutex_;
  std::condition_variable free_;
  std::vector<std::unique_ptr<Conn>> idle_;
  int missing_ = 0;  // connections to open again after a failure
};

}  // namespace srv
