// The race against the day's best game: the line under the score, and where a game that
// ended behind slipped for good.

#include "screens/Sc_Carrera.h"

#include <gtest/gtest.h>

namespace {

TEST(DailyRace, TheLineSaysHowFarAheadOrBehind) {
  EXPECT_EQ(Sc_Carrera::Linea(220, 100, false), "+120 ahead of the day's best");
  EXPECT_EQ(Sc_Carrera::Linea(100, 100, false), "+0 ahead of the day's best");
  EXPECT_EQ(Sc_Carrera::Linea(20, 100, false), "80 behind");
  EXPECT_EQ(Sc_Carrera::Linea(20, 100, true), "80 por detrás");
  EXPECT_EQ(Sc_Carrera::Linea(220, 100, true), "+120 por delante del mejor del día");
  // Past the end of the best game, its final score is what is left to beat.
  EXPECT_EQ(Sc_Carrera::At({0, 5, 9}, 7), 9);
  EXPECT_EQ(Sc_Carrera::At({}, 3), 0);
}

TEST(DailyRace, WhereItSlippedIsTheSecondFromWhichItStayedBehind) {
  using Curve = std::vector<long long>;
  const struct {
    const char* what;
    Curve mine, best;
    std::optional<int> slipped;
  } cases[] = {
      {"ahead to the end", {0, 10, 20, 30}, {0, 5, 10, 15}, std::nullopt},
      {"level at the end", {0, 10, 20}, {0, 5, 20}, std::nullopt},
      {"behind from the start", {0, 0, 1, 2}, {0, 5, 10, 15}, 1},
      {"ahead, then behind", {0, 10, 12, 13}, {0, 5, 15, 20}, 2},
      {"behind, ahead again, then behind for good", {0, 1, 20, 21, 22}, {0, 5, 10, 30, 40}, 3},
      {"longer than the best, short of its end", {0, 10, 20, 25, 28}, {0, 10, 30}, 2},
      {"ended early while ahead", {0, 10}, {0, 5, 30}, 2},
  };
  for (const auto& c : cases) EXPECT_EQ(Sc_Carrera::Slipped(c.mine, c.best), c.slipped) << c.what;
}

}  // namespace
