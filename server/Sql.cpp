/*
 * Turns text columns into numbers and lends out database connections. Take hands one over inside a
 * Lease, whose destructor puts it back in idle_ or, after Discard, adds one to missing_, a debt
 * that a later Take pays by opening a new connection.
 */
#include "server/Sql.h"

#include <cstdlib>

namespace srv {

std::int64_t AsInt(const std::optional<std::string>& column) {
  return column ? std::strtoll(column->c_str(), nullptr, 10) : 0;
}

double AsDouble(const std::optional<std::string>& column) {
  return column ? std::strtod(column->c_str(), nullptr) : 0;
}

Pool::Pool(std::function<std::unique_ptr<Conn>()> open, int size) : open_(std::move(open)) {
  for (int i = 0; i < size; ++i) idle_.push_back(open_());
}

Pool::Lease Pool::Take() {
  std::unique_lock lock(mutex_);
  free_.wait(lock, [&] { return !idle_.empty() || missing_ > 0; });
  if (idle_.empty()) {
    // The debt is claimed before the lock is dropped, so opening holds up no other caller; a
    // failed open restores it.
    --missing_;
    lock.unlock();
    try {
      return Lease(*this, open_());
    } catch (...) {
      std::lock_guard again(mutex_);
      ++missing_;
      free_.notify_one();
      throw;
    }
  }
  auto conn = std::move(idle_.back());
  idle_.pop_back();
  return Lease(*this, std::move(conn));
}

Pool::Lease::~Lease() {
  if (!pool_ || !conn_) return;
  std::lock_guard lock(pool_->mutex_);
  if (broken_) {
    ++pool_->missing_;
  } else {
    pool_->idle_.push_back(std::move(conn_));
  }
  pool_->free_.notify_one();
}

}  // namespace srv
