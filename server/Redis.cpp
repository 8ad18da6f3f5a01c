/*
 * Sends Redis commands over pooled hiredis connections and turns the replies into RedisReply
 * values. Script goes through Command, Command through Pipeline, and Pipeline through Send, which
 * holds a Lease on one connection until every reply has been read. Broken connections surface as
 * RedisError and error replies as RedisReplyError; Pipeline and Script rely on that difference to
 * decide what to try again. The idle pool and the script digests have a mutex each, and neither is
 * held while waiting for the network.
 */
#include "server/Redis.h"

#include <hiredis/hiredis.h>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace srv {

namespace {

RedisReply Convert(const redisReply* r) {
  RedisReply out;
  switch (r->type) {
    case REDIS_REPLY_STRING:
    case REDIS_REPLY_STATUS:
      out.type = RedisReply::Type::String;
      out.str.assign(r->str, r->len);
      break;
    case REDIS_REPLY_INTEGER:
      out.type = RedisReply::Type::Integer;
      out.integer = r->integer;
      break;
    case REDIS_REPLY_ARRAY:
      out.type = RedisReply::Type::Array;
      for (std::size_t i = 0; i < r->elements; ++i) out.elements.push_back(Convert(r->element[i]));
      break;
    // Nil stays Nil, and so does an error reply; Send picks up the text of a top-level error
    // before converting it.
    default:
      break;
  }
  return out;
}

}  // namespace

RedisAddress RedisAddress::Parse(const std::string& url) {
  const std::string scheme = "redis://";
  if (url.rfind(scheme, 0) != 0) throw RedisError("not a redis:// address: " + url);
  std::string rest = url.substr(scheme.size());
  if (!rest.empty() && rest.back() == '/') rest.pop_back();
  RedisAddress a;
  auto colon = rest.rfind(':');
  a.host = rest.substr(0, colon);
  if (colon != std::string::npos) {
    const std::string port = rest.substr(colon + 1);
    // The length and digit checks come first, so stoi sees at most 99999 and cannot throw.
    if (port.empty() || port.size() > 5 || !std::all_of(port.begin(), port.end(), ::isdigit) ||
        std::stoi(port) < 1 || std::stoi(port) > 65535)
      throw RedisError("bad port in " + url);
    a.port = std::stoi(port);
  }
  if (a.host.empty()) throw RedisError("no host in " + url);
  return a;
}

// A connection taken from the pool for one command; it goes back only when the command
// left it healthy.
struct Redis::Lease {
  Redis& redis;
  std::unique_ptr<redisContext, void (*)(redisContext*)> c;
  explicit Lease(Redis& r) : redis(r), c(nullptr, redisFree) {
    {
      std::lock_guard lock(r.mutex_);
      if (!r.idle_.empty()) {
        c = std::move(r.idle_.back());
        r.idle_.pop_back();
      }
    }
    // Connecting may take the whole timeout, so it happens after the pool's mutex is released.
    if (!c) c = r.Connect();
  }
  ~Lease() {
    // After Fail the pointer is empty and nothing goes back. Beyond 64 idle connections the
    // surplus one is closed by its deleter.
    if (c && c->err == 0) {
      std::lock_guard lock(redis.mutex_);
      if (redis.idle_.size() < 64) redis.idle_.push_back(std::move(c));
    }
  }
  [[noreturn]] void Fail(const std::string& what) {
    // The text is copied first because errstr lives inside the context that reset frees. Dropping
    // the context also keeps half-sent commands and unread replies from reaching the next user.
    std::string why = c->err ? c->errstr : "no reply";
    c.reset();
    throw RedisError("redis " + redis.address_.host + ":" + std::to_string(redis.address_.port) + ": " + what +
                     ": " + why);
  }
};

Redis::Redis(RedisAddress address, double timeoutSeconds, double holdOffSeconds)
    : address_(std::move(address)), timeout_(timeoutSeconds), holdOff_(holdOffSeconds) {
  Command({"PING"});
}

Redis::~Redis() = default;

std::unique_ptr<redisContext, void (*)(redisContext*)> Redis::Connect() {
  const double now = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  const std::string where = address_.host + ":" + std::to_string(address_.port);
  // During the hold-off only new connections are refused; idle ones in the pool are still used.
  if (now < downUntil_) throw RedisError("cannot reach redis at " + where + " (trying again shortly)");
  // A timeout of 2.5 splits into 2 seconds and 500000 microseconds.
  timeval tv{static_cast<long>(timeout_), static_cast<long>(std::fmod(timeout_, 1.0) * 1e6)};
  std::unique_ptr<redisContext, void (*)(redisContext*)> c(
      redisConnectWithTimeout(address_.host.c_str(), address_.port, tv), redisFree);
  if (!c) throw RedisError("redis: out of memory");
  if (c->err) {
    downUntil_ = now + holdOff_;
    throw RedisError("cannot reach redis at " + where + ": " + c->errstr);
  }
  // The connect timeout does not cover later reads and writes, so they get their own.
  redisSetTimeout(c.get(), tv);
  return c;
}

std::vector<RedisReply> Redis::Pipeline(const std::vector<std::vector<std::string>>& commands) {
  // A pooled connection may have died with a Redis restart while it sat idle: such a
  // connection gets one more try on a fresh one.
  for (int attempt = 0;; ++attempt) {
    bool pooled = false;
    {
      std::lock_guard lock(mutex_);
      pooled = !idle_.empty();
    }
    try {
      return Send(commands);
    } catch (const RedisReplyError&) {
      // This handler must stand before the one for RedisError, its base class: an error reply came
      // over a working connection and is not tried again.
      throw;
    } catch (const RedisError&) {
      if (!pooled || attempt > 0) throw;
    }
  }
}

std::vector<RedisReply> Redis::Send(const std::vector<std::vector<std::string>>& commands) {
  Lease lease(*this);
  for (const auto& args : commands) {
    std::vector<const char*> argv;
    std::vector<std::size_t> lens;
    for (const auto& a : args) {
      argv.push_back(a.data());
      lens.push_back(a.size());
    }
    // This only appends to the output buffer; the first redisGetReply below sends everything.
    // Explicit lengths let arguments contain zero bytes.
    if (redisAppendCommandArgv(lease.c.get(), static_cast<int>(argv.size()), argv.data(), lens.data()) != REDIS_OK)
      lease.Fail(args.empty() ? "command" : args[0]);
  }
  std::vector<RedisReply> replies;
  std::string error;
  // Every reply is read even after an error, as a leftover one would be taken for the answer to
  // the next command on this connection. Only the first error is reported, and the commands after
  // it have still run.
  for (const auto& args : commands) {
    void* raw = nullptr;
    if (redisGetReply(lease.c.get(), &raw) != REDIS_OK || !raw) lease.Fail(args[0]);
    std::unique_ptr<redisReply, void (*)(void*)> r(static_cast<redisReply*>(raw), freeReplyObject);
    if (r->type == REDIS_REPLY_ERROR && error.empty()) error = args[0] + ": " + std::string(r->str, r->len);
    replies.push_back(Convert(r.get()));
  }
  if (!error.empty()) throw RedisReplyError("redis: " + error);
  return replies;
}

RedisReply Redis::Command(const std::vector<std::string>& args) { return std::move(Pipeline({args}).front()); }

// Looks up the digest by the script's full text and loads the script on first use. Two threads may
// load the same text at once; both get the same digest, so a double entry in the list does no
// harm.
RedisReply Redis::Script(const std::string& lua, const std::vector<std::string>& keys,
                         const std::vector<std::string>& args) {
  std::string digest;
  {
    std::lock_guard lock(scriptsMutex_);
    for (const auto& [text, sha] : scripts_)
      if (text == lua) digest = sha;
  }
  auto load = [&] {
    digest = Command({"SCRIPT", "LOAD", lua}).str;
    std::lock_guard lock(scriptsMutex_);
    scripts_.emplace_back(lua, digest);
  };
  if (digest.empty()) load();
  // EVALSHA needs the key count to tell keys from arguments: two keys and one argument give
  // EVALSHA, digest, 2, key, key, argument.
  std::vector<std::string> argv = {"EVALSHA", digest, std::to_string(keys.size())};
  argv.insert(argv.end(), keys.begin(), keys.end());
  argv.insert(argv.end(), args.begin(), args.end());
  try {
    return Command(argv);
  } catch (const RedisReplyError& e) {
    // A restarted Redis has forgotten its scripts.
    if (std::string(e.what()).find("NOSCRIPT") == std::string::npos) throw;
    load();
    argv[1] = digest;
    return Command(argv);
  }
}

}  // namespace srv
