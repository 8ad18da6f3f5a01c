/*
 * Announces this process in a Redis set and under an expiring key, and reports peers whose key has
 * run out. Round does both, first in the constructor, then on a background thread until StopThread
 * joins it. id_ needs no lock: it is written only before that thread starts or after it has ended.
 */
#include "server/WriterWatch.h"

#include <unistd.h>

#include <chrono>
#include <cmath>

#include "server/Crypto.h"

namespace srv {

std::string ProcessName() {
  char host[256] = {0};
  gethostname(host, sizeof host - 1);
  return std::string(host) + ":" + std::to_string(getpid()) + ":" + Hex(RandomBytes(4));
}

WriterWatch::WriterWatch(std::shared_ptr<Redis> redis, double periodSeconds, std::function<void()> lost,
                         std::function<void(const std::string&)> onError, std::string prefix)
    : redis_(std::move(redis)),
      period_(periodSeconds),
      lost_(std::move(lost)),
      onError_(std::move(onError)),
      prefix_(std::move(prefix)) {
  id_ = ProcessName();
  Round();
  thread_ = std::thread([this] {
    std::unique_lock lock(mutex_);
    while (!wake_.wait_for(lock, std::chrono::duration<double>(period_), [this] { return stop_; })) {
      // Unlocked while Redis is asked, so StopThread can set stop_ at once; its join still waits
      // for the round.
      lock.unlock();
      Round();
      lock.lock();
    }
  });
}

WriterWatch::~WriterWatch() {
  StopThread();
  if (id_.empty()) return;  // abandoned
  try {
    // Member first, then key: the other way round, a watcher could find the member without its key
    // and report a loss.
    redis_->Pipeline({{"SREM", prefix_ + "writers", id_}, {"DEL", prefix_ + "writer:" + id_}});
  } catch (const RedisError&) {
    // Redis is away: others take this process for lost once they see it again, and the
    // index is filled again once more than needed.
  }
}

void WriterWatch::StopThread() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void WriterWatch::Abandon() {
  StopThread();
  id_.clear();
}

void WriterWatch::Round() {
  const std::string alive = prefix_ + "writer:", writers = prefix_ + "writers";
  try {
    // PX takes whole milliseconds: a period of 5 s gives 15000.
    const auto lapse = std::to_string(static_cast<long long>(std::ceil(3 * period_ * 1000)));
    // SADD in every round also brings back a process that was removed while it stalled.
    auto replies = redis_->Pipeline(
        {{"SET", alive + id_, "1", "PX", lapse}, {"SADD", writers, id_}, {"SMEMBERS", writers}});
    std::vector<std::string> others;
    for (const auto& member : replies[2].elements)
      if (member.str != id_) others.push_back(member.str);
    if (others.empty()) return;
    std::vector<std::vector<std::string>> probes;
    for (const auto& other : others) probes.push_back({"EXISTS", alive + other});
    auto exists = redis_->Pipeline(probes);
    for (std::size_t i = 0; i < others.size(); ++i) {
      if (exists[i].integer != 0) continue;
      // Of several watchers, the one whose SREM takes the member hears of it.
      if (redis_->Command({"SREM", writers, others[i]}).integer == 1 && lost_) lost_();
    }
  } catch (const RedisError& e) {
    if (onError_) onError_(std::string("writers: ") + e.what());
  }
}

}  // namespace srv
