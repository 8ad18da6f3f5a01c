#include "platform/io/Daily.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(Daily, DatesBoardNamesAndSeeds) {
  struct Case {
    std::int64_t seconds;
    pio::CivilDate date;
    const char* board;
  } cases[] = {
      {0, {1970, 1, 1}, "Daily-1970-01-01"},
      {86399, {1970, 1, 1}, "Daily-1970-01-01"},
      {-1, {1969, 12, 31}, "Daily-1969-12-31"},
      {951782400, {2000, 2, 29}, "Daily-2000-02-29"},
      {1767225599, {2025, 12, 31}, "Daily-2025-12-31"},
      {1767225600, {2026, 1, 1}, "Daily-2026-01-01"},
      {4107542400, {2100, 3, 1}, "Daily-2100-03-01"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pio::UtcDate(c.seconds), c.date) << c.seconds;
    EXPECT_EQ(pio::DailyBoard(c.date), c.board);
    EXPECT_EQ(pio::ParseDailyBoard(c.board), c.date) << c.board;
  }
  // The function is fixed: these are the seeds every player's game has on these days.
  EXPECT_EQ(pio::DailySeed({2026, 1, 1}), 710254918025224016ull);
  EXPECT_EQ(pio::DailySeed(pio::UtcDate(1767225600 + 86399)), 710254918025224016ull);
  std::set<std::uint64_t> seeds;
  for (std::int64_t day = 20000; day < 20400; ++day) {
    auto seed = pio::DailySeed(pio::CivilFromDays(day));
    EXPECT_LT(seed, 1ull << 62);
    seeds.insert(seed);
  }
  EXPECT_EQ(seeds.size(), 400u);
}

TEST(Daily, OnlyRealDatesAreBoards) {
  for (const char* bad : {"Daily-2025-02-29", "Daily-2025-13-01", "Daily-2025-00-10", "Daily-2025-01-00",
                          "Daily-2025-1-01", "Daily-2025-01-011", "daily-2025-01-01", "Daily-2025/01/01",
                          "Daily-+025-01-01", "NormalRank", ""})
    EXPECT_FALSE(pio::ParseDailyBoard(bad)) << bad;
  EXPECT_TRUE(pio::ParseDailyBoard("Daily-2024-02-29"));
}

}  // namespace
