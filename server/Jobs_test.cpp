// Replays as jobs in the database: the queue's bound, who takes which, leases, verdicts.
// Several Storage objects on one database stand for several processes.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "server/Storage.h"
#include "server/TestDatabase.h"

namespace {

using Queued = srv::Storage::Queued;

class JobsTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (GetParam() == "postgres" && !srvtest::PostgresAdmin()) GTEST_SKIP() << "PULSORA_TEST_PG is not set";
    db_ = std::make_unique<srvtest::TestDatabase>(GetParam());
    a_ = db_->Open();
    b_ = db_->Open();
  }
  // A reported run of `player` on NormalRank, reported at `at`.
  std::string Run(srv::Storage& s, std::int64_t player, std::int64_t at) {
    std::string ticket = "t" + std::to_string(next_++);
    s.SubmitReport({ticket, player, "NormalRank", 100 + next_, 1, 1, at - 1, at});
    return ticket;
  }
  Queued Queue(srv::Storage& s, std::int64_t player, std::int64_t at, int capacity = 100, int perPlayer = 100) {
    return s.QueueReplay(Run(s, player, at), "AAAA", at, capacity, perPlayer);
  }

  std::unique_ptr<srvtest::TestDatabase> db_;
  std::unique_ptr<srv::Storage> a_, b_;
  int next_ = 0;
};

TEST_P(JobsTest, TheQueuesBoundHoldsForEveryProcessTogether) {
  const std::int64_t p1 = a_->CreatePlayer("h", "One"), p2 = a_->CreatePlayer("h", "Two"),
                     p3 = a_->CreatePlayer("h", "Three");
  // Capacity 4, at most 2 a player, queued alternately through the two processes.
  struct Step {
    std::int64_t player;
    Queued expected;
    const char* what;
  };
  const Step steps[] = {{p1, Queued::added, "p1 first"},
                        {p1, Queued::added, "p1 second"},
                        {p1, Queued::full, "p1 past their share, counted over both processes"},
                        {p2, Queued::added, "p2 first"},
                        {p3, Queued::added, "p3 first fills the queue"},
                        {p3, Queued::full, "the whole queue is full"}};
  int at = 1000;
  for (const Step& s : steps) {
    ++at;
    EXPECT_EQ(Queue(at % 2 ? *b_ : *a_, s.player, at, 4, 2), s.expected) << s.what;
  }

  // A judged replay frees its place; a second upload on one ticket is not a second job.
  auto job = a_->ClaimReplay("w", 2000, 2100);
  ASSERT_TRUE(job);
  a_->FinishReplay(job->ticketId, "mismatch", "", 2001, "");
  EXPECT_EQ(b_->QueueReplay(job->ticketId, "BBBB", 2002, 4, 2), Queued::notAdded);
  EXPECT_EQ(Queue(*b_, p3, 2003, 4, 2), Queued::added);
}

TEST_P(JobsTest, TakersShareThePlayersFairlyAndALapsedLeaseIsTakenAgain) {
  const std::int64_t heavy = a_->CreatePlayer("h", "Heavy"), light = a_->CreatePlayer("h", "Light");
  for (int i = 0; i < 3; ++i) Queue(*a_, heavy, 100 + i);
  const std::string lights = Run(*a_, light, 200);
  a_->QueueReplay(lights, "AAAA", 200, 100, 100);

  auto first = a_->ClaimReplay("w1", 1000, 1060);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->player, heavy) << "the oldest first";
  EXPECT_EQ(first->replay, "AAAA");
  auto second = b_->ClaimReplay("w2", 1000, 1060);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->ticketId, lights) << "a player with a replay under way waits behind another's first";

  // A taker that died: its lease runs out and another takes the replay; the late verdict
  // of the first taker then changes nothing.
  auto third = b_->ClaimReplay("w2", 1000, 1060);
  ASSERT_TRUE(third);
  EXPECT_NE(third->ticketId, first->ticketId);
  auto again = b_->ClaimReplay("w3", 1061, 1200);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->ticketId, first->ticketId);
  EXPECT_EQ(b_->FinishReplay(first->ticketId, "verified", "as recorded", 1070, ""), "verified");
  EXPECT_EQ(a_->FinishReplay(first->ticketId, "mismatch", "late", 1071, ""), "verified");
  EXPECT_EQ(a_->ReplayStatus(first->ticketId)->status, "verified");
  ASSERT_TRUE(a_->Own("NormalRank", heavy));

  // Given back by another than its holder, a replay stays held; by its holder, it is
  // taken again at once.
  auto held = a_->ClaimReplay("w1", 1100, 5000);
  ASSERT_TRUE(held);
  b_->ReturnReplay(held->ticketId, "w2");
  std::set<std::string> rest;
  while (auto j = b_->ClaimReplay("w2", 1100, 5000)) rest.insert(j->ticketId);
  EXPECT_EQ(rest.size(), 2u);
  EXPECT_FALSE(rest.count(held->ticketId));
  a_->ReturnReplay(held->ticketId, "w1");
  auto back = b_->ClaimReplay("w2", 1100, 5000);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->ticketId, held->ticketId);
}

TEST_P(JobsTest, ConcurrentTakersNeverGetOneReplayTwice) {
  const std::int64_t p = a_->CreatePlayer("h", "Many");
  constexpr int kJobs = 40;
  for (int i = 0; i < kJobs; ++i) Queue(*a_, p, 100 + i);
  std::mutex m;
  std::map<std::string, int> taken;
  std::vector<std::thread> takers;
  for (int t = 0; t < 4; ++t) {
    takers.emplace_back([&, t] {
      auto mine = db_->Open();
      while (auto job = mine->ClaimReplay("w" + std::to_string(t), 1000, 2000)) {
        std::lock_guard lock(m);
        ++taken[job->ticketId];
      }
    });
  }
  for (auto& t : takers) t.join();
  EXPECT_EQ(taken.size(), static_cast<std::size_t>(kJobs));
  for (const auto& [ticket, times] : taken) EXPECT_EQ(times, 1) << ticket;
}

INSTANTIATE_TEST_SUITE_P(Backends, JobsTest, ::testing::Values("sqlite", "postgres"),
                         [](const auto& info) { return info.param; });

}  // namespace
