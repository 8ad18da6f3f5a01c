#pragma once
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace srv {

// How often a key may act: token buckets, `burst` tokens per key, regained over a window.
// `now` is in seconds on the wall clock, which every instance shares.
class Limiter {
 public:
  virtual ~Limiter() = default;
  // Takes one token for the key at time `now`; false when none is left.
  virtual bool Allow(const std::string& key, double now) = 0;
  // Whether the key has a token left at `now`, taking none.
  virtual bool Has(const std::string& key, double now) = 0;
};

// Token buckets in this process's memory: each key may act `burst` times at once and regains that many over
// `window` seconds. Memory stays bounded: full buckets are forgotten when the table grows.
class RateLimiter : public Limiter {
 public:
  RateLimiter(double burst, double windowSeconds) : burst_(burst), perSecond_(burst / windowSeconds) {}

  // Takes one token for the key at time `now`; false when none is left. A burst of 0
  // lets everything through.
  bool Allow(const std::string& key, double now) override;
  bool Has(const std::string& key, double now) override;

 private:
  struct Bucket {
    double tokens;
    double at;
  };
  double burst_;
  double perSecond_;
  std::mutex mutex_;
  std::unordered_map<std::string, Bucket> buckets_;
};

}  // namespace srv
