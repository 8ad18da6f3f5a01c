// The daily challenge's calendar: dates in and out, the day before, the day's seed and
// board, and the kept attempt.

#include "manager/Daily.h"
#include "platform/io/Daily.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/TempDir.h"

namespace {

TEST(DailyCalendar, DatesRoundTripAndImpossibleOnesAreRefused) {
  struct Case {
    const char* date;
    long day;  // -1: refused
  } cases[] = {
      {"1970-01-01", 0},     {"2000-02-29", 11016}, {"2024-12-31", 20088}, {"2025-01-01", 20089},
      {"2025-06-01", 20240}, {"2025-02-29", -1},    {"1900-02-29", -1},    {"2025-13-01", -1},
      {"2025-04-31", -1},    {"2025-6-01", -1},     {"2025/06/01", -1},    {"1969-12-31", -1},
      {"", -1},              {"2025-06-01x", -1},   {"-025-06-01", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.date);
    const auto day = daily::DayNumber(c.date);
    if (c.day < 0) {
      EXPECT_FALSE(day);
      continue;
    }
    ASSERT_TRUE(day);
    EXPECT_EQ(*day, c.day);
    EXPECT_EQ(daily::DateOf(c.day), c.date);
  }
  EXPECT_EQ(daily::DayBefore("2025-01-01"), "2024-12-31");
  EXPECT_EQ(daily::DayBefore("2024-03-01"), "2024-02-29");
  EXPECT_EQ(daily::DayBefore("2025-03-01"), "2025-02-28");
}

TEST(DailyCalendar, TheDaysSeedAndBoardComeFromTheDateAlone) {
  // Every player's game of a day, and every replay of it, depends on this value: it must
  // never change.
  EXPECT_EQ(daily::Seed("2025-06-01"), daily::Seed("2025-06-01"));
  EXPECT_EQ(daily::Seed("2025-06-01"), 0x2493533c2ff37163ULL);
  // The server checks daily replays with the same function.
  EXPECT_EQ(daily::Seed("2025-06-01"), pio::DailySeed({2025, 6, 1}));
  EXPECT_NE(daily::Seed("2025-06-01"), daily::Seed("2025-06-02"));
  EXPECT_NE(daily::Seed("2025-06-01"), daily::Seed("2026-06-01"));
  EXPECT_EQ(daily::Board("2025-06-01"), "Daily-2025-06-01");
  EXPECT_EQ(daily::BoardDate("Daily-2025-06-01"), "2025-06-01");
  EXPECT_FALSE(daily::BoardDate("Daily-2025-02-30"));
  EXPECT_FALSE(daily::BoardDate("NormalRank"));
  pe::World w;
  w.fixedDate = "2031-07-15";
  EXPECT_EQ(daily::Today(w), "2031-07-15");
  w.fixedDate = "someday";
  EXPECT_TRUE(daily::DayNumber(daily::Today(w)));  // the clock's date
}

TEST(DailyAttempt, TheSpentDayIsKeptAndADamagedFileSpendsNone) {
  testsupport::TempDir dir;
  EXPECT_EQ(daily::SpentAttempt(dir.str()), "");
  std::string error;
  ASSERT_TRUE(daily::SpendAttempt(dir.str(), "2025-06-01", &error)) << error;
  EXPECT_EQ(daily::SpentAttempt(dir.str()), "2025-06-01");
  for (const char* damaged : {"{\"spent\": 20240}", "not json", "{\"spent\": \"2025-02-30\"}"}) {
    std::ofstream(dir.path() / "daily.json") << damaged;
    EXPECT_EQ(daily::SpentAttempt(dir.str()), "") << damaged;
  }
}

}  // namespace
