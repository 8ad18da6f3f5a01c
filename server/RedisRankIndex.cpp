/*
 * Keeps each board in Redis as a sorted set, whose members encode time and player, plus a hash
 * from player to member that finds the old member when an entry moves or goes. Writes that touch
 * both run as Lua scripts, which Redis executes atomically, so set and hash stay in step. Rebuild
 * refills all boards from an EntrySource while writers go on, and the "built" mark tells whether
 * the index is complete. RankIndexKeeper checks that mark periodically on its own thread and
 * starts a rebuild when it is gone.
 */
#include "server/RedisRankIndex.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <set>
#include <thread>

namespace srv {

namespace {

// KEYS: set, hash, rebuilding mark. A removed player's hash field holds "-" while a rebuild
// runs, so that the rebuild, which read the record earlier, cannot bring the entry back.
const char* kPut = R"(
local old = redis.call('HGET', KEYS[2], ARGV[1])
if old and old ~= '-' then redis.call('ZREM', KEYS[1], old) end
redis.call('ZADD', KEYS[1], ARGV[2], ARGV[3])
redis.call('HSET', KEYS[2], ARGV[1], ARGV[3])
return 1)";

// During a rebuild the removal is also noted in a set, as hash key, newline and player, so that
// Rebuild can find and clear the "-" fields at its end.
const char* kRemove = R"(
local old = redis.call('HGET', KEYS[2], ARGV[1])
if old and old ~= '-' then redis.call('ZREM', KEYS[1], old) end
if redis.call('EXISTS', KEYS[3]) == 1 then
  redis.call('HSET', KEYS[2], ARGV[1], '-')
  redis.call('SADD', KEYS[3] .. ':removed', KEYS[2] .. '\n' .. ARGV[1])
else
  redis.call('HDEL', KEYS[2], ARGV[1])
end
return 1)";

// What a rebuild writes: only where no writer has been since the rebuild began.
const char* kFill = R"(
if redis.call('HSETNX', KEYS[2], ARGV[1], ARGV[3]) == 1 then
  redis.call('ZADD', KEYS[1], ARGV[2], ARGV[3])
end
return 1)";

// Returning false reaches the client as nil, which Get and Position turn into nullopt. "rank" asks
// for the place from 0; any other mode gets the member with its stored score.
const char* kGet = R"(
local m = redis.call('HGET', KEYS[2], ARGV[1])
if not m or m == '-' then return false end
if ARGV[2] == 'rank' then return redis.call('ZRANK', KEYS[1], m) end
return {m, redis.call('ZSCORE', KEYS[1], m)})";

// Adding 2^63 maps signed order onto unsigned order: the lowest int64 becomes 0, and 0 becomes
// 9223372036854775808.
const std::uint64_t kOffset = 1ull << 63;

// Redis orders members of equal score by their bytes, so numbers need a fixed width to sort as
// numbers. Twenty digits hold every uint64: 0 gives "09223372036854775808".
std::string Padded(std::int64_t v) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%020llu",
                static_cast<unsigned long long>(static_cast<std::uint64_t>(v) + kOffset));
  return buf;
}

std::int64_t Unpadded(const std::string& s) {
  return static_cast<std::int64_t>(std::stoull(s) - kOffset);
}

// Scores are stored negated so that ascending order is board order. A double holds every
// integer score up to 2^53 exactly.
std::string StoredScore(std::int64_t score) { return std::to_string(-score); }

RankKey Parse(const std::string& member, const std::string& score) {
  // A member is two padded numbers of 20 digits, the time and then the player.
  if (member.size() != 40) throw RedisError("redis: not a rank member: " + member);
  return RankKey{-std::llround(std::stod(score)), Unpadded(member.substr(0, 20)), Unpadded(member.substr(20))};
}

}  // namespace

RedisRankIndex::RedisRankIndex(std::shared_ptr<Redis> redis, std::string prefix)
    : redis_(std::move(redis)), prefix_(std::move(prefix)) {}

// Time before player gives equal scores the same order as Before.
std::string RedisRankIndex::Member(const RankKey& key) { return Padded(key.at) + Padded(key.player); }

void RedisRankIndex::Put(const std::string& board, const RankKey& key) {
  redis_->Script(kPut, {SetKey(board), HashKey(board), prefix_ + "rebuilding"},
                 {std::to_string(key.player), StoredScore(key.score), Member(key)});
}

void RedisRankIndex::Remove(const std::string& board, std::int64_t player) {
  redis_->Script(kRemove, {SetKey(board), HashKey(board), prefix_ + "rebuilding"}, {std::to_string(player)});
}

std::optional<RankKey> RedisRankIndex::Get(const std::string& board, std::int64_t player) {
  RedisReply r = redis_->Script(kGet, {SetKey(board), HashKey(board)}, {std::to_string(player), "key"});
  if (r.type != RedisReply::Type::Array || r.elements.size() != 2) return std::nullopt;
  return Parse(r.elements[0].str, r.elements[1].str);
}

std::int64_t RedisRankIndex::RankOfScore(const std::string& board, std::int64_t score) {
  // The "(" leaves the bound itself out. With scores 70, 50, 50 and 30, asking for 50 counts
  // stored values below -50, finds one, and both fifties get rank 2.
  return 1 + redis_->Command({"ZCOUNT", SetKey(board), "-inf", "(" + StoredScore(score)}).integer;
}

std::optional<std::int64_t> RedisRankIndex::Position(const std::string& board, std::int64_t player) {
  RedisReply r = redis_->Script(kGet, {SetKey(board), HashKey(board)}, {std::to_string(player), "rank"});
  if (r.type != RedisReply::Type::Integer) return std::nullopt;
  return r.integer;
}

std::vector<RankKey> RedisRankIndex::Range(const std::string& board, std::int64_t from, std::int64_t n) {
  std::vector<RankKey> out;
  // A negative index would make ZRANGE count from the end of the set, so it must not get through.
  if (n <= 0 || from < 0) return out;
  // ZRANGE includes its last index: from 10 with n 5 asks for 10 to 14.
  RedisReply r = redis_->Command(
      {"ZRANGE", SetKey(board), std::to_string(from), std::to_string(from + n - 1), "WITHSCORES"});
  // The reply is flat, with members and scores alternating.
  for (std::size_t i = 0; i + 1 < r.elements.size(); i += 2) out.push_back(Parse(r.elements[i].str, r.elements[i + 1].str));
  return out;
}

std::int64_t RedisRankIndex::Size(const std::string& board) { return redis_->Command({"ZCARD", SetKey(board)}).integer; }

bool RedisRankIndex::Built() { return redis_->Command({"EXISTS", prefix_ + "built"}).integer == 1; }

void RedisRankIndex::MarkBehind() { redis_->Command({"DEL", prefix_ + "built"}); }

std::int64_t RedisRankIndex::Rebuild(const EntrySource& entries) {
  const std::string rebuilding = prefix_ + "rebuilding";
  redis_->Command({"DEL", prefix_ + "built", rebuilding + ":removed"});
  // From here on removals leave a mark that the fill below respects; the mark expires
  // should this instance die mid-way, and the index then stays unbuilt.
  redis_->Command({"SET", rebuilding, "1", "EX", "3600"});
  // Every board's old sets go before the record is read: what writers put from now on is
  // newer than what the rebuild reads.
  std::vector<std::string> old;
  std::string cursor = "0";
  do {
    // The cursor "0" both starts and ends a scan, hence the do-while. SCAN may return a key twice,
    // which only costs a second DEL that finds nothing. The pattern also matches other keys, so
    // the names are checked before they are listed for deletion.
    RedisReply r = redis_->Command({"SCAN", cursor, "MATCH", prefix_ + "*:*", "COUNT", "1000"});
    cursor = r.elements.at(0).str;
    for (const auto& k : r.elements.at(1).elements)
      if (k.str.rfind(SetKey(""), 0) == 0 || k.str.rfind(HashKey(""), 0) == 0) old.push_back(k.str);
  } while (cursor != "0");
  for (const auto& k : old) redis_->Command({"DEL", k});

  // The batches go through Pipeline, not Script, so the fill script must be loaded beforehand. An
  // error reply ends the rebuild with the index still unbuilt.
  std::string digest = redis_->Command({"SCRIPT", "LOAD", kFill}).str;
  std::vector<std::vector<std::string>> batch;
  std::int64_t written = 0;
  auto flush = [&] {
    if (!batch.empty()) redis_->Pipeline(batch);
    batch.clear();
  };
  // Entries go out a thousand at a time: 2500 make two full batches, and the flush after the loop
  // sends the last 500. The count includes entries the fill script left alone because a writer was
  // there first.
  entries([&](const std::string& board, const RankKey& key) {
    batch.push_back({"EVALSHA", digest, "2", SetKey(board), HashKey(board), std::to_string(key.player),
                     StoredScore(key.score), Member(key)});
    ++written;
    if (batch.size() >= 1000) flush();
  });
  flush();

  // The removal marks have done their work.
  RedisReply removed = redis_->Command({"SMEMBERS", rebuilding + ":removed"});
  redis_->Command({"DEL", rebuilding});
  for (const auto& m : removed.elements) {
    auto nl = m.str.find('\n');
    // The "-" is checked again inside the script, as a player put back since the removal has a
    // real member in that field, which must stay.
    redis_->Script("if redis.call('HGET', KEYS[1], ARGV[1]) == '-' then redis.call('HDEL', KEYS[1], ARGV[1]) end return 1",
                   {m.str.substr(0, nl)}, {m.str.substr(nl + 1)});
  }
  redis_->Command({"DEL", rebuilding + ":removed"});
  // This mark comes last, so an exception anywhere above leaves the index unbuilt and a later
  // check starts over.
  redis_->Command({"SET", prefix_ + "built", "1"});
  return written;
}

bool RedisRankIndex::RebuildIfNeeded(const EntrySource& entries) {
  if (Built()) return false;
  const std::string lock = prefix_ + "rebuild-lock";
  // SET with NX answers nil when the lock exists: another caller is rebuilding, and this one
  // returns without waiting. The expiry frees the lock if its holder dies.
  if (redis_->Command({"SET", lock, "1", "NX", "EX", "3600"}).type == RedisReply::Type::Nil) return false;
  try {
    Rebuild(entries);
  } catch (...) {
    // Without this a failed rebuild would block the next attempt until the lock expires.
    redis_->Command({"DEL", lock});
    throw;
  }
  redis_->Command({"DEL", lock});
  return true;
}

RankIndexKeeper::RankIndexKeeper(RedisRankIndex& index, EntrySource entries, double periodSeconds,
                                 std::function<void(const std::string&)> onError)
    : index_(index), entries_(std::move(entries)), period_(periodSeconds), onError_(std::move(onError)) {
  thread_ = std::thread([this] {
    std::unique_lock lock(mutex_);
    // The wait yields false when the period runs out and true once stop_ is set, so the first
    // check comes one period after construction.
    while (!wake_.wait_for(lock, std::chrono::duration<double>(period_), [this] { return stop_; })) {
      // The mutex is free during Check, which may run a whole rebuild; the destructor can then set
      // stop_ at once, though its join still waits for Check to return.
      lock.unlock();
      Check();
      lock.lock();
    }
  });
}

RankIndexKeeper::~RankIndexKeeper() {
  {
    std::lock_guard lock(mutex_);
    // Set under the mutex, so the thread cannot miss the wake-up between testing stop_ and going
    // to sleep.
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

bool RankIndexKeeper::Check() {
  try {
    // The flag is cleared before the work, so one raised during the rebuild survives for the next
    // check and keeps ready_ false until then.
    if (behind_.exchange(false)) {
      try {
        index_.MarkBehind();
      } catch (...) {
        // The "built" mark may still stand, so the flag is raised again and the next check retries
        // the deletion.
        behind_ = true;
        throw;
      }
    }
    bool rebuilt = index_.RebuildIfNeeded(entries_);
    // RebuildIfNeeded also returns false while another holder of the lock is rebuilding, so Built
    // is asked again.
    ready_ = !behind_ && index_.Built();
    return rebuilt;
  } catch (const std::exception& e) {
    // Errors stop here, since an exception leaving the thread's function would end the process;
    // the next period tries again.
    ready_ = false;
    if (onError_) onError_(std::string("rank index: ") + e.what());
    return false;
  }
}

}  // namespace srv
