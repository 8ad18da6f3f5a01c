// The writers of the shared index: one that is killed is noticed once, one that stops
// cleanly is not.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "server/TestRedis.h"
#include "server/WriterWatch.h"

namespace {

TEST(WriterWatch, AKilledWriterIsNoticedOnceAndACleanStopNever) {
  srv::testing::RedisServer server;
  if (!server.available()) GTEST_SKIP() << "redis-server is not installed";
  auto redis = std::make_shared<srv::Redis>(srv::RedisAddress{"127.0.0.1", server.port()});
  std::atomic<int> lostA{0}, lostB{0};
  auto a = std::make_unique<srv::WriterWatch>(redis, 0.05, [&] { ++lostA; });
  srv::WriterWatch b(redis, 0.05, [&] { ++lostB; });
  auto c = std::make_unique<srv::WriterWatch>(redis, 0.05, [] {});

  c.reset();  // stops cleanly
  a->Abandon();  // stops renewing, as a process that was killed
  auto waitFor = [](const std::atomic<int>& n) {
    for (int i = 0; i < 200 && n == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  };
  waitFor(lostB);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // more rounds: still once
  EXPECT_EQ(lostB, 1) << "only the killed writer is lost, and only once";
  EXPECT_EQ(lostA, 0);
  EXPECT_EQ(redis->Command({"SISMEMBER", "pulsora:writers", b.id()}).integer, 1);
}

}  // namespace
