#include "server/RedisRateLimiter.h"

#include <cstdio>

namespace srv {

namespace {

// One bucket: tokens `t` at time `a`. It refills to at most the burst; a bucket that would
// be full again expires, so Redis keeps only the keys that are being limited.
// ARGV: burst, tokens per second, now, take (1) or ask (0).
const char* kBucket = R"(
local burst, rate, now, take = tonumber(ARGV[1]), tonumber(ARGV[2]), tonumber(ARGV[3]), ARGV[4] == '1'
local b = redis.call('HMGET', KEYS[1], 't', 'a')
local tokens, at = tonumber(b[1]), tonumber(b[2])
if not tokens then tokens, at = burst, now end
tokens = math.min(burst, tokens + math.max(0, now - at) * rate)
if tokens < 1 then return 0 end
if not take then return 1 end
tokens = tokens - 1
redis.call('HSET', KEYS[1], 't', string.format('%.17g', tokens), 'a', string.format('%.17g', now))
redis.call('PEXPIRE', KEYS[1], math.ceil((burst - tokens) / rate * 1000) + 1000)
return 1)";

std::string Exact(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

}  // namespace

RedisRateLimiter::RedisRateLimiter(std::shared_ptr<Redis> redis, std::string name, double burst,
                                   double windowSeconds, std::string prefix)
    : redis_(std::move(redis)), keyPrefix_(prefix + "limit:" + name + ":"), burst_(burst),
      perSecond_(burst / windowSeconds), local_(burst, windowSeconds) {}

bool RedisRateLimiter::Run(const std::string& key, double now, bool take) {
  if (burst_ <= 0) return true;
  try {
    return redis_->Script(kBucket, {keyPrefix_ + key},
                          {Exact(burst_), Exact(perSecond_), Exact(now), take ? "1" : "0"})
               .integer == 1;
  } catch (const RedisReplyError&) {
    throw;
  } catch (const RedisError&) {
    return take ? local_.Allow(key, now) : local_.Has(key, now);
  }
}

bool RedisRateLimiter::Allow(const std::string& key, double now) { return Run(key, now, true); }
bool RedisRateLimiter::Has(const std::string& key, double now) { return Run(key, now, false); }

}  // namespace srv
