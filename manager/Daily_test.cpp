// The daily challenge's calendar: dates in and out, the day before, the day's seed and
// board, and the kept attempt.

#include "manager/Daily.h"
#include "platform/io/Daily.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "tests/support/TempDir.h"

namespace {

TEST(DailyCalendar, DatesRoundTripAndImpossibleOnesAreRefused) {
  // The refused dates fail at different checks: "2025-13-01" at the month range, "1969-12-31" at
  // the year, "2025-04-31" only at the round trip, and "-025-06-01" only at the digit test.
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
    // An assertion that ends the test, because the next line dereferences the value.
    ASSERT_TRUE(day);
    EXPECT_EQ(*day, c.day);
    EXPECT_EQ(daily::DateOf(c.day), c.date);
  }
  // Steps back over a year's end, into a leap day and into a February without one.
  EXPECT_EQ(daily::DayBefore("2025-01-01"), "2024-12-31");
  EXPECT_EQ(daily::DayBefore("2024-03-01"), "2024-02-29");
  EXPECT_EQ(daily::DayBefore("2025-03-01"), "2025-02-28");
}

TEST(DailyCalendar, TheDaysSeedAndBoardComeFromTheDateAlone) {
  // Every player's game of a day, and every replay of it, depends on this value: it must
  // never change.
  EXPECT_EQ(daily::Seed("2025-06-01"), daily::Seed("2025-06-01"));
  // A pinned value catches a changed mix, which comparing the function with itself or with the
  // shared one cannot do.
  EXPECT_EQ(daily::Seed("2025-06-01"), 0x2493533c2ff37163ULL);
  // The server checks daily replays with the same function.
  EXPECT_EQ(daily::Seed("2025-06-01"), pio::DailySeed({2025, 6, 1}));
  // The next day and the same date a year later must both differ, so neither the day nor the year
  // may drop out of the seed.
  EXPECT_NE(daily::Seed("2025-06-01"), daily::Seed("2025-06-02"));
  EXPECT_NE(daily::Seed("2025-06-01"), daily::Seed("2026-06-01"));
  EXPECT_EQ(daily::Board("2025-06-01"), "Daily-2025-06-01");
  EXPECT_EQ(daily::BoardDate("Daily-2025-06-01"), "2025-06-01");
  // The prefix is right but the date is impossible; the next name has no prefix at all.
  EXPECT_FALSE(daily::BoardDate("Daily-2025-02-30"));
  EXPECT_FALSE(daily::BoardDate("NormalRank"));
  pe::World w;
  w.fixedDate = "2031-07-15";
  EXPECT_EQ(daily::Today(w), "2031-07-15");
  w.fixedDate = "someday";
  // The clock's value changes from day to day, so only its form is checked.
  EXPECT_TRUE(daily::DayNumber(daily::Today(w)));  // the clock's date
}

// Dereferences without a check, so it is only for dates known to be valid.
long Day(const char* date) { return *daily::DayNumber(date); }

// The cases sit on the edges of the rule. Ranked up to 31 May, the streak is 2 on 1 June and 0 on
// 2 June. In the clock case 5 June lies after today and is skipped, leaving the 1st and 2nd.
TEST(DailyHabit, TheStreakCountsRankedDaysInARowEndingTodayOrYesterday) {
  struct Case {
    const char* what;
    std::vector<const char*> ranked;
    const char* today;
    int streak;
  } cases[] = {
      {"none yet", {}, "2025-06-01", 0},
      {"played today", {"2025-06-01"}, "2025-06-01", 1},
      {"yesterday's still lives before today's game", {"2025-05-30", "2025-05-31"}, "2025-06-01", 2},
      {"a whole day missed breaks it", {"2025-05-30", "2025-05-31"}, "2025-06-02", 0},
      {"a gap inside ends it", {"2025-05-28", "2025-05-30", "2025-05-31", "2025-06-01"}, "2025-06-01", 3},
      {"over a month's end", {"2025-01-31", "2025-02-01"}, "2025-02-01", 2},
      {"over a leap day", {"2024-02-28", "2024-02-29", "2024-03-01"}, "2024-03-01", 3},
      {"over the year's end", {"2024-12-31", "2025-01-01"}, "2025-01-02", 2},
      {"days after a clock set back do not count", {"2025-06-01", "2025-06-02", "2025-06-05"}, "2025-06-02", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    daily::Record r;
    // The days go in directly, without NoteGame's sorting, so each list in the table has to be
    // ascending already.
    for (const char* d : c.ranked) r.ranked.push_back(Day(d));
    EXPECT_EQ(daily::Streak(r, Day(c.today)), c.streak);
  }
}

TEST(DailyHabit, GamesBuildTheStreakTheBestAndTheCalendar) {
  daily::Record r;
  daily::NoteGame(r, Day("2025-05-30"), true);
  daily::NoteGame(r, Day("2025-05-31"), true);
  daily::NoteGame(r, Day("2025-05-31"), false);  // practice: counted as a game, not a day
  daily::NoteGame(r, Day("2025-06-01"), true);
  // Three ranked days in a row, 30 May to 1 June; the practice game shows only in the count of
  // four games.
  EXPECT_EQ(r.best, 3);
  EXPECT_EQ(r.games, 4);
  EXPECT_EQ(r.spent, "2025-06-01");
  daily::NoteGame(r, Day("2025-06-03"), true);  // the 2nd was missed
  EXPECT_EQ(daily::Streak(r, Day("2025-06-03")), 1);
  // The streak restarts at 1 but the best one stays, since it can only grow.
  EXPECT_EQ(r.best, 3);
  // Practice of a past day leaves the streak and the spent day alone.
  daily::NoteGame(r, Day("2025-05-20"), false);
  EXPECT_EQ(r.spent, "2025-06-03");
  EXPECT_EQ(daily::Streak(r, Day("2025-06-03")), 1);

  // Four days before 3 June are 30 May to 2 June: the first three were ranked and the 2nd was
  // missed.
  const auto past = daily::PastDays(r, Day("2025-06-03"), 4);
  ASSERT_EQ(past.size(), 4u);
  EXPECT_EQ(daily::DateOf(past.front().day), "2025-05-30");
  EXPECT_EQ(daily::DateOf(past.back().day), "2025-06-02");  // today is not a past day
  EXPECT_TRUE(past[0].ranked && past[1].ranked && past[2].ranked);
  EXPECT_FALSE(past[3].ranked);

  // A long habit forgets its oldest days, yet never shortens the streak it is on.
  daily::Record long_;
  const long start = Day("2025-01-01");
  // Leaves 250 lone days, the last at offset 498. As 499 is missing, the streak built next starts
  // exactly at 500.
  for (long d = 0; d < 500; d += 2) daily::NoteGame(long_, start + d, true);  // every other day
  for (long d = 500; d < 1000; ++d) daily::NoteGame(long_, start + d, true);
  EXPECT_EQ(daily::Streak(long_, start + 999), 500);
  EXPECT_EQ(long_.best, 500);
  // Trimming starts once 400 days are passed, at offset 650, and removes one lone day per game
  // until offset 899. From then on the whole list is the streak, which grows past the limit to
  // 500.
  EXPECT_EQ(long_.ranked.size(), 500u);
}

TEST(DailyHabit, TheCountdownEndsAtUtcMidnight) {
  const long long midnight = 1748736000;  // 2025-06-01 00:00:00 UTC
  // At midnight a full day is left, never 0, and one second earlier 1 is left. The last case is a
  // time before 1970, where the remainder is negative.
  struct Case {
    long long at;
    long left;
    const char* shown;
  } cases[] = {
      {midnight, 86400, "24:00:00"},
      {midnight + 1, 86399, "23:59:59"},
      {midnight - 1, 1, "00:00:01"},
      {midnight + 12 * 3600 + 34 * 60 + 56, 41104, "11:25:04"},
      {-1, 1, "00:00:01"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.at);
    EXPECT_EQ(daily::SecondsToNextDay(c.at), c.left);
    EXPECT_EQ(daily::Clock(c.left), c.shown);
  }
}

TEST(DailyHabit, TheRecordIsKeptWithItsChecksumAndADamagedOneGoesAside) {
  testsupport::TempDir dir;
  std::string error;
  // Each call loads and saves the file, so the three games also test that the record survives
  // repeated trips to the disk.
  ASSERT_TRUE(daily::NoteGame(dir.str(), "2025-05-31", true, &error)) << error;
  ASSERT_TRUE(daily::NoteGame(dir.str(), "2025-06-01", true, &error)) << error;
  ASSERT_TRUE(daily::NoteGame(dir.str(), "2025-04-01", false, &error)) << error;
  daily::RecordRead how{};
  daily::Record r = daily::LoadRecord(dir.str(), &how);
  EXPECT_EQ(how, daily::RecordRead::read);
  EXPECT_EQ(r.spent, "2025-06-01");
  // The two days were stored as one run and come back as single days; the practice day in April is
  // not among them.
  EXPECT_EQ(r.ranked, (std::vector<long>{Day("2025-05-31"), Day("2025-06-01")}));
  EXPECT_EQ(r.best, 2);
  EXPECT_EQ(r.games, 3);

  // One byte changed: the file goes aside, nothing of it is believed.
  std::string text;
  // The record is dumped without line breaks, so one line holds all of it.
  std::getline(std::ifstream(dir.path() / "daily.json"), text);
  const auto at = text.find("\"best\":2");
  ASSERT_NE(at, std::string::npos);
  // Offset 7 is the digit after the colon. Swapping digit for digit keeps the JSON valid and the
  // value plausible, so only the checksum can refuse it.
  text[at + 7] = '9';
  // The temporary stream closes at the end of the statement, so the bytes are in the file before
  // it is loaded.
  std::ofstream(dir.path() / "daily.json") << text;
  error.clear();
  r = daily::LoadRecord(dir.str(), &how, &error);
  EXPECT_EQ(how, daily::RecordRead::damaged);
  EXPECT_EQ(r.best, 0);
  EXPECT_NE(error.find("kept as"), std::string::npos) << error;
  // The damaged file was moved, not copied, so its old name is free again.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "daily.json"));
  int aside = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    aside += e.path().filename().string().rfind("daily.json.damaged-", 0) == 0;
  EXPECT_EQ(aside, 1);
}

TEST(DailyHabit, AFileOfAnOlderVersionStillReads) {
  testsupport::TempDir dir;
  std::ofstream(dir.path() / "daily.json") << "{\"spent\":\"2025-06-01\"}\n";
  daily::RecordRead how{};
  EXPECT_EQ(daily::LoadRecord(dir.str(), &how).spent, "2025-06-01");
  EXPECT_EQ(how, daily::RecordRead::read);
  // Its next game keeps the spent day and starts the habit.
  std::string error;
  // The day spent in the old file is not turned into a ranked day, so the count of games starts at
  // 1 here.
  ASSERT_TRUE(daily::NoteGame(dir.str(), "2025-06-02", true, &error)) << error;
  const daily::Record r = daily::LoadRecord(dir.str(), &how);
  EXPECT_EQ(how, daily::RecordRead::read);
  EXPECT_EQ(r.spent, "2025-06-02");
  EXPECT_EQ(r.games, 1);
  // More than the spent day without a checksum is no file this game wrote.
  std::ofstream(dir.path() / "daily.json") << "{\"spent\":\"2025-06-01\",\"best\":50}\n";
  daily::LoadRecord(dir.str(), &how);
  EXPECT_EQ(how, daily::RecordRead::damaged);
}

TEST(DailyHabit, ARecordOutOfReachIsNotWrittenOver) {
  testsupport::TempDir dir;
  // The path exists but cannot be read as a file, which must count as unreachable and not as fresh
  // or damaged.
  std::filesystem::create_directory(dir.path() / "daily.json");  // a folder in its place
  std::string error;
  EXPECT_FALSE(daily::NoteGame(dir.str(), "2025-06-01", true, &error));
  EXPECT_FALSE(error.empty());
  // The refusal has to come before anything is moved or written, so the folder is still in place.
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "daily.json"));
}

TEST(DailyAttempt, TheSpentDayIsKeptAndADamagedFileSpendsNone) {
  testsupport::TempDir dir;
  // With no file yet the answer is the same empty text as for a damaged one.
  EXPECT_EQ(daily::SpentAttempt(dir.str()), "");
  std::string error;
  ASSERT_TRUE(daily::SpendAttempt(dir.str(), "2025-06-01", &error)) << error;
  EXPECT_EQ(daily::SpentAttempt(dir.str()), "2025-06-01");
  // A number where text belongs, text that is not JSON, and an impossible date: the last one fails
  // on its date before the missing checksum matters.
  for (const char* damaged : {"{\"spent\": 20240}", "not json", "{\"spent\": \"2025-02-30\"}"}) {
    std::ofstream(dir.path() / "daily.json") << damaged;
    EXPECT_EQ(daily::SpentAttempt(dir.str()), "") << damaged;
  }
}

}  // namespace
