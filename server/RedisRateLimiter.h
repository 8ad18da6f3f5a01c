#pragma once
// Token buckets kept in Redis, so that every instance of the server draws on one bucket per
// key: N instances, one limit.
#include <memory>
#include <string>

#include "server/RateLimiter.h"
#include "server/Redis.h"

namespace srv {

class RedisRateLimiter : public Limiter {
 public:
  // `name` tells this limit's buckets from other limits' ("<prefix>limit:<name>:<key>").
  RedisRateLimiter(std::shared_ptr<Redis> redis, std::string name, double burst, double windowSeconds,
                   std::string prefix = "pulsora:");
  // A burst of 0 lets everything through, as in memory. While Redis cannot be reached the
  // buckets of this process stand in: each instance limits alone until Redis is back.
  bool Allow(const std::string& key, double now) override;
  bool Has(const std::string& key, double now) override;

 private:
  bool Run(const std::string& key, double now, bool take);
  std::shared_ptr<Redis> redis_;
  std::string keyPrefix_;
  double burst_;
  double perSecond_;
  RateLimiter local_;
};

}  // namespace srv
