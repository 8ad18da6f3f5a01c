#pragma once
// A small Redis client over hiredis: a pool of connections shared by the request threads.
// A connection that failed is dropped and a fresh one is made for the next command, so a
// Redis restart costs the commands under way, never the instance.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

struct redisContext;

namespace srv {

struct RedisError : std::runtime_error {
  using std::runtime_error::runtime_error;
};
// Redis answered, with an error (a wrong command, a script's error): trying again won't help.
struct RedisReplyError : RedisError {
  using RedisError::RedisError;
};

// One reply, reduced to what the server reads: a string (also numbers and status), an
// integer, nil, or an array of replies.
struct RedisReply {
  enum class Type { Nil, String, Integer, Array } type = Type::Nil;
  std::string str;
  std::int64_t integer = 0;
  std::vector<RedisReply> elements;
};

// Where a Redis listens, from "redis://HOST:PORT" (the port defaults to 6379).
struct RedisAddress {
  std::string host;
  int port = 6379;
  static RedisAddress Parse(const std::string& url);  // throws RedisError when malformed
};

class Redis {
 public:
  // Connects once to check the address; throws RedisError when Redis is unreachable.
  // After a failed connect, commands fail at once for `holdOffSeconds` instead of each
  // waiting out the timeout: a Redis that is away must not slow every request.
  explicit Redis(RedisAddress address, double timeoutSeconds = 2, double holdOffSeconds = 1);
  ~Redis();
  Redis(const Redis&) = delete;
  Redis& operator=(const Redis&) = delete;

  // Runs one command; an error reply or a broken connection throws RedisError naming it.
  RedisReply Command(const std::vector<std::string>& args);
  // Sends the commands in one round trip and returns their replies in order.
  std::vector<RedisReply> Pipeline(const std::vector<std::vector<std::string>>& commands);
  // Runs a Lua script by its digest (EVALSHA), loading it where the server lost it.
  RedisReply Script(const std::string& lua, const std::vector<std::string>& keys, const std::vector<std::string>& args);

  const RedisAddress& address() const { return address_; }

 private:
  struct Lease;
  std::unique_ptr<redisContext, void (*)(redisContext*)> Connect();
  std::vector<RedisReply> Send(const std::vector<std::vector<std::string>>& commands);
  RedisAddress address_;
  double timeout_;
  double holdOff_;
  std::atomic<double> downUntil_{0};  // steady clock, seconds
  std::mutex mutex_;
  std::vector<std::unique_ptr<redisContext, void (*)(redisContext*)>> idle_;
  std::mutex scriptsMutex_;
  std::vector<std::pair<std::string, std::string>> scripts_;  // lua, digest
};

}  // namespace srv
