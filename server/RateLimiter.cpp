/*
 * Keeps one token bucket per key and refills it from the time passed since its last use, so no
 * timer is needed; Allow and Has share the table under one mutex.
 */
#include "server/RateLimiter.h"

#include <algorithm>

namespace srv {

namespace {

// What a bucket holds at `now`: never more than the burst, however long it sat idle.
double Refilled(double tokens, double at, double now, double burst, double perSecond) {
  // A `now` earlier than `at` adds nothing, instead of taking tokens away.
  return std::min(burst, tokens + std::max(0.0, now - at) * perSecond);
}

}  // namespace

bool RateLimiter::Allow(const std::string& key, double now) {
  if (burst_ <= 0) return true;
  std::lock_guard lock(mutex_);
  // Forgetting a full bucket changes no answer, since an unknown key starts with a full one.
  if (buckets_.size() > 100000) {
    std::erase_if(buckets_, [&](const auto& kv) {
      return Refilled(kv.second.tokens, kv.second.at, now, burst_, perSecond_) >= burst_;
    });
  }
  auto [it, fresh] = buckets_.try_emplace(key, Bucket{burst_, now});
  Bucket& b = it->second;
  // The refill is stored even when the call is refused, so fractions of a token add up over calls.
  b.tokens = Refilled(b.tokens, b.at, now, burst_, perSecond_);
  b.at = now;
  if (b.tokens < 1) return false;
  b.tokens -= 1;
  return true;
}

bool RateLimiter::Has(const std::string& key, double now) {
  if (burst_ <= 0) return true;
  std::lock_guard lock(mutex_);
  auto it = buckets_.find(key);
  return it == buckets_.end() || Refilled(it->second.tokens, it->second.at, now, burst_, perSecond_) >= 1;
}

}  // namespace srv
