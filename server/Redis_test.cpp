// The rank index and the rate limits in Redis, against a redis-server of their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "server/RedisRankIndex.h"
#include "server/RedisRateLimiter.h"
#include "server/TestRedis.h"

namespace {

using srv::RankKey;

class RedisTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!server_.available()) GTEST_SKIP() << "redis-server is not installed (scripts/setup.sh installs it)";
    // No hold-off after a failed connect: the tests restart Redis and go on at once.
    redis_ = std::make_shared<srv::Redis>(srv::RedisAddress::Parse(server_.url()), 2, 0);
  }
  srv::testing::RedisServer server_;
  std::shared_ptr<srv::Redis> redis_;
};

// Every answer of the index, compared with the board sorted in memory.
void ExpectSameAs(srv::RankIndex& index, const std::string& board, const std::map<std::int64_t, RankKey>& entries) {
  std::vector<RankKey> sorted;
  for (const auto& [player, key] : entries) sorted.push_back(key);
  std::sort(sorted.begin(), sorted.end(), srv::Before);
  const auto n = static_cast<std::int64_t>(sorted.size());
  ASSERT_EQ(index.Size(board), n);
  ASSERT_EQ(index.Range(board, 0, n + 5), sorted) << board;
  for (std::int64_t i = 0; i < n; ++i) {
    const RankKey& k = sorted[i];
    ASSERT_EQ(index.Position(board, k.player), i);
    ASSERT_EQ(index.Get(board, k.player), k);
    auto higher = std::count_if(sorted.begin(), sorted.end(), [&](const RankKey& o) { return o.score > k.score; });
    ASSERT_EQ(index.RankOfScore(board, k.score), 1 + higher);
    ASSERT_EQ(index.RankOfScore(board, k.score + 1),
              1 + std::count_if(sorted.begin(), sorted.end(), [&](const RankKey& o) { return o.score > k.score + 1; }));
  }
  if (n > 3) {
    EXPECT_EQ(index.Range(board, 2, 2), std::vector<RankKey>(sorted.begin() + 2, sorted.begin() + 4));
  }
}

TEST_F(RedisTest, RankIndexKeepsBoardOrderThroughRandomPutsAndRemoves) {
  srv::RedisRankIndex index(redis_, "t:");
  std::mt19937_64 rng(7);
  std::map<std::string, std::map<std::int64_t, RankKey>> boards;
  const std::vector<std::string> names = {"daily:2027-01-03", "all-time"};
  for (int step = 0; step < 1500; ++step) {
    const std::string& board = names[rng() % names.size()];
    // Few scores and moments, so that ties in score and in time are common; negative
    // scores and a negative moment test the member's encoding.
    std::int64_t player = static_cast<std::int64_t>(rng() % 120) + 1;
    if (rng() % 4 == 0) {
      index.Remove(board, player);
      boards[board].erase(player);
    } else {
      RankKey key{static_cast<std::int64_t>(rng() % 15) - 3, static_cast<std::int64_t>(rng() % 6) - 1, player};
      index.Put(board, key);
      boards[board][player] = key;
    }
  }
  for (const auto& name : names) ExpectSameAs(index, name, boards[name]);
  EXPECT_EQ(index.Get(names[0], 999), std::nullopt);
  EXPECT_EQ(index.Position(names[0], 999), std::nullopt);
  EXPECT_EQ(index.Size("nobody-played"), 0);
  EXPECT_EQ(index.RankOfScore("nobody-played", 5), 1);
}

TEST_F(RedisTest, RebuildReplacesTheIndexWithTheRecordAndKeepsWritesMadeMeanwhile) {
  srv::RedisRankIndex index(redis_, "t:");
  index.Put("b", {100, 1, 1});  // stale: the record no longer has it
  index.Put("gone", {5, 1, 9});
  EXPECT_FALSE(index.Built());
  std::map<std::int64_t, RankKey> record;
  for (std::int64_t p = 1; p <= 2500; ++p) record[p] = {static_cast<std::int64_t>(p % 37), p % 5, p};
  auto source = [&](const auto& each) {
    for (const auto& [player, key] : record) {
      each("b", key);
      // Writers go on while the rebuild reads the record: one player's newer score and
      // another's removal (a ban) after the rebuild read them, one removal before.
      if (player == 10) {
        index.Put("b", {1000, 50, 10});
        index.Remove("b", 11);
        index.Remove("b", 5);
      }
    }
  };
  EXPECT_TRUE(index.RebuildIfNeeded(source));
  EXPECT_TRUE(index.Built());
  record[10] = {1000, 50, 10};
  record.erase(11);
  record.erase(5);
  ExpectSameAs(index, "b", record);
  EXPECT_EQ(index.Size("gone"), 0);
  EXPECT_FALSE(index.RebuildIfNeeded(source)) << "a built index is left alone";
  // After the rebuild a removal deletes outright: a later put of that player is the only entry.
  index.Remove("b", 12);
  index.Put("b", {3, 3, 12});
  EXPECT_EQ(index.Get("b", 12), (RankKey{3, 3, 12}));
}

TEST_F(RedisTest, ARestartedRedisIsSeenAsEmptyAndTheClientReconnects) {
  srv::RedisRankIndex index(redis_, "t:");
  index.Rebuild([](const auto& each) { each("b", RankKey{1, 1, 1}); });
  ASSERT_TRUE(index.Built());
  srv::Redis patient(srv::RedisAddress::Parse(server_.url()), 2, 3600);
  server_.Stop();
  EXPECT_THROW(index.Size("b"), srv::RedisError);
  EXPECT_THROW(patient.Command({"PING"}), srv::RedisError);
  ASSERT_TRUE(server_.Start());
  try {
    patient.Command({"PING"});
    ADD_FAILURE() << "a client holding off after a failed connect tried again at once";
  } catch (const srv::RedisError& e) {
    EXPECT_NE(std::string(e.what()).find("trying again shortly"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(index.Built()) << "the restart lost the index; it must say so";
  EXPECT_TRUE(index.RebuildIfNeeded([](const auto& each) { each("b", RankKey{1, 1, 1}); }));
  EXPECT_EQ(index.Get("b", 1), (RankKey{1, 1, 1}));
}

TEST_F(RedisTest, TheKeeperRebuildsAfterALostWriteAndAfterARestart) {
  srv::RedisRankIndex index(redis_, "t:");
  std::vector<RankKey> record = {{7, 1, 1}, {9, 2, 2}};
  auto source = [&](const auto& each) {
    for (const auto& k : record) each("b", k);
  };
  std::vector<std::string> errors;
  {
    srv::RankIndexKeeper keeper(index, source, 3600, [&](const std::string& e) { errors.push_back(e); });
    EXPECT_FALSE(keeper.Ready()) << "nothing checked yet";
    EXPECT_TRUE(keeper.Check());
    EXPECT_TRUE(keeper.Ready());
    EXPECT_FALSE(keeper.Check());
    // A report committed while Redis could not be reached: the index lacks it.
    record.push_back({8, 3, 3});
    server_.Stop();
    keeper.WriteFailed();
    EXPECT_FALSE(keeper.Ready());
    EXPECT_FALSE(keeper.Check());
    EXPECT_FALSE(keeper.Ready());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("rank index"), std::string::npos);
    ASSERT_TRUE(server_.Start());
    EXPECT_TRUE(keeper.Check()) << "the lost write is remembered past the failed round";
    EXPECT_TRUE(keeper.Ready());
    EXPECT_EQ(index.Position("b", 3), 1);
    // A Redis that keeps its data still misses the write: the keeper rebuilds all the same.
    record.push_back({1, 4, 4});
    keeper.WriteFailed();
    EXPECT_TRUE(keeper.Check());
    EXPECT_EQ(index.Size("b"), 4);
  }
  // Its own thread does the rounds.
  server_.Stop();
  ASSERT_TRUE(server_.Start());
  srv::RankIndexKeeper keeper(index, source, 0.02);
  for (int i = 0; i < 500 && !index.Built(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(index.Built());
  EXPECT_EQ(index.Size("b"), 4);
}

TEST(RedisAddress, ParsesAndRefuses) {
  auto a = srv::RedisAddress::Parse("redis://cache.internal:6380");
  EXPECT_EQ(a.host, "cache.internal");
  EXPECT_EQ(a.port, 6380);
  EXPECT_EQ(srv::RedisAddress::Parse("redis://10.0.0.2").port, 6379);
  for (const char* bad : {"http://x:1", "redis://", "redis://x:", "redis://x:99999", "redis://x:6a"})
    EXPECT_THROW(srv::RedisAddress::Parse(bad), srv::RedisError) << bad;
}

TEST_F(RedisTest, AnUnreachableRedisIsAClearError) {
  const int port = server_.port();
  server_.Stop();
  try {
    srv::Redis r(srv::RedisAddress{"127.0.0.1", port});
    FAIL() << "connected to a stopped redis";
  } catch (const srv::RedisError& e) {
    EXPECT_NE(std::string(e.what()).find("127.0.0.1:" + std::to_string(port)), std::string::npos) << e.what();
  }
}

TEST_F(RedisTest, TwoInstancesShareOneRateLimit) {
  // Two instances: their own connections, one Redis.
  auto other = std::make_shared<srv::Redis>(srv::RedisAddress::Parse(server_.url()));
  srv::RedisRateLimiter a(redis_, "reports", 5, 60), b(other, "reports", 5, 60);
  srv::RedisRateLimiter elsewhere(other, "tickets", 5, 60);
  const double t = 1.8e9;
  int allowed = 0;
  for (int i = 0; i < 10; ++i) allowed += (i % 2 ? a : b).Allow("203.0.113.7", t);
  EXPECT_EQ(allowed, 5);
  EXPECT_FALSE(a.Has("203.0.113.7", t));
  EXPECT_TRUE(b.Allow("198.51.100.1", t)) << "another key has its own bucket";
  EXPECT_TRUE(elsewhere.Allow("203.0.113.7", t)) << "another limit has its own bucket";
  // One token comes back every 12 s, whichever instance asks.
  EXPECT_FALSE(b.Allow("203.0.113.7", t + 11.9));
  EXPECT_TRUE(b.Has("203.0.113.7", t + 12));
  EXPECT_TRUE(a.Allow("203.0.113.7", t + 12));
  EXPECT_FALSE(b.Allow("203.0.113.7", t + 12));
  // Without Redis each instance limits alone rather than failing its requests.
  server_.Stop();
  int alone = 0;
  for (int i = 0; i < 10; ++i) alone += a.Allow("192.0.2.9", t);
  EXPECT_EQ(alone, 5);
}

}  // namespace
