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

// A week belongs to the year of its Thursday: the first days of January can be last year's
// week 52 or 53, the last days of December next year's week 1.
TEST(Daily, WeeklyBoardsFollowIsoWeeks) {
  auto at = [](pio::CivilDate d, std::int64_t second = 0) { return pio::DaysFromCivil(d) * 86400 + second; };
  const struct {
    std::int64_t seconds;
    const char* board;
  } cases[] = {
      {at({2027, 1, 4}), "Week-2027-W01"},          // a Monday
      {at({2027, 1, 3}, 86399), "Week-2026-W53"},   // the Sunday before, its last second
      {at({2027, 1, 1}), "Week-2026-W53"},          // a Friday
      {at({2024, 12, 30}), "Week-2025-W01"},        // a Monday in last year's December
      {at({2021, 1, 3}), "Week-2020-W53"},
      {at({2025, 12, 28}), "Week-2025-W52"},        // a Sunday
      {at({2026, 6, 15}, 43200), "Week-2026-W25"},
      {at({1969, 12, 31}, 3600), "Week-1970-W01"},  // before the epoch (1970-01-01, a Thursday)
  };
  for (const auto& c : cases) EXPECT_EQ(pio::IsoWeekBoard(c.seconds), c.board) << c.seconds;
}

}  // namespace
