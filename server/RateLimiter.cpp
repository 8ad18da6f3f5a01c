#include "server/RateLimiter.h"

#include <algorithm>

namespace srv {

bool RateLimiter::Allow(const std::string& key, double now) {
  if (burst_ <= 0) return true;
  std::lock_guard lock(mutex_);
  if (buckets_.size() > 100000) {
    std::erase_if(buckets_, [&](const auto& kv) {
      return kv.second.tokens + (now - kv.second.at) * perSecond_ >= burst_;
    });
  }
  auto [it, fresh] = buckets_.try_emplace(key, Bucket{burst_, now});
  Bucket& b = it->second;
  b.tokens = std::min(burst_, b.tokens + std::max(0.0, now - b.at) * perSecond_);
  b.at = now;
  if (b.tokens < 1) return false;
  b.tokens -= 1;
  return true;
}

}  // namespace srv
