/*
 * Checks the calendar arithmetic and the board names in both directions: a moment becomes a date
 * or week, its name is formatted, and the name is parsed back. The tables centre on edges such as
 * leap days, year ends and moments before 1970. Lists of malformed or impossible names cover what
 * the parsers must refuse.
 */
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
    // For -1, division gives day 0 with remainder -1, so UtcDate steps back to day -1, which is
    // 1969-12-31.
    EXPECT_EQ(pio::UtcDate(c.seconds), c.date) << c.seconds;
    EXPECT_EQ(pio::DailyBoard(c.date), c.board);
    EXPECT_EQ(pio::ParseDailyBoard(c.board), c.date) << c.board;
  }
  // The function is fixed: these are the seeds every player's game has on these days.
  EXPECT_EQ(pio::DailySeed({2026, 1, 1}), 710254918025224016ull);
  // The last second of 1 January still belongs to that day's game.
  EXPECT_EQ(pio::DailySeed(pio::UtcDate(1767225600 + 86399)), 710254918025224016ull);
  std::set<std::uint64_t> seeds;
  for (std::int64_t day = 20000; day < 20400; ++day) {
    auto seed = pio::DailySeed(pio::CivilFromDays(day));
    EXPECT_LT(seed, 1ull << 62);
    seeds.insert(seed);
  }
  // A repeated seed would leave the set smaller than the 400 days tried.
  EXPECT_EQ(seeds.size(), 400u);
}

TEST(Daily, OnlyRealDatesAreBoards) {
  // 2025-02-29 has the right form but comes back from the day count as 2025-03-01, so the round
  // trip exposes it.
  for (const char* bad : {"Daily-2025-02-29", "Daily-2025-13-01", "Daily-2025-00-10", "Daily-2025-01-00",
                          "Daily-2025-1-01", "Daily-2025-01-011", "daily-2025-01-01", "Daily-2025/01/01",
                          "Daily-+025-01-01", "NormalRank", ""})
    EXPECT_FALSE(pio::ParseDailyBoard(bad)) << bad;
  EXPECT_TRUE(pio::ParseDailyBoard("Daily-2024-02-29"));
}

TEST(Daily, IsoWeeksOfUtcTime) {
  struct Case {
    std::int64_t seconds;
    const char* board;
  } cases[] = {
      {1799020799, "Week-2026-W53"},  // Sunday 2027-01-03, last second: 2026 has 53 weeks
      {1799020800, "Week-2027-W01"},  // the Monday after
      {1735516800, "Week-2025-W01"},  // Monday 2024-12-30 starts the next year's first week
      {1609675200, "Week-2020-W53"},
      {1230508799, "Week-2008-W52"},
      {0, "Week-1970-W01"},
      {-259201, "Week-1969-W52"},  // before 1970, a Sunday
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pio::IsoWeekBoard(c.seconds), c.board) << c.seconds;
    auto monday = pio::ParseIsoWeekBoard(c.board);
    ASSERT_TRUE(monday) << c.board;
    // The week starts on its Monday at midnight and ends seven days later.
    EXPECT_EQ(pio::IsoWeekBoard(*monday * 86400), c.board);
    EXPECT_EQ(pio::IsoWeekBoard(*monday * 86400 + 7 * 86400 - 1), c.board);
    // One second before the Monday must already fall in another week.
    EXPECT_NE(pio::IsoWeekBoard(*monday * 86400 - 1), c.board);
    EXPECT_LE(*monday * 86400, c.seconds);
    EXPECT_GT(*monday * 86400 + 7 * 86400, c.seconds);
  }
  // 2027-W53 would start on 2028-01-03, which is in 2028-W01, so the parser finds a mismatch and
  // gives none.
  for (const char* bad : {"Week-2027-W53", "Week-2026-W54", "Week-2026-W00", "Week-2026-53", "Week-2026-w01",
                          "week-2026-W01", "Week-2026-W1", "Week-20a6-W01", "Daily-2026-01-01", ""})
    EXPECT_FALSE(pio::ParseIsoWeekBoard(bad)) << bad;
}

}  // namespace
