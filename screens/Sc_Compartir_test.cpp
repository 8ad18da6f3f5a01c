// The line a player shares after a game: the mode or the day, the score, where it stands
// once ranked, and the link to watch it.

#include "screens/Sc_Compartir.h"

#include <gtest/gtest.h>

namespace {

using Standing = ps::LeaderboardService::RunStanding;
using State = Standing::State;

TEST(ShareLine, SaysTheGameAndWhereItStandsWithItsLink) {
  const Standing ranked{State::Ranked, 7, "", 50, "r7", "Daily-2027-01-03"};
  const Standing checking{State::Checking, std::nullopt, ""};
  const struct {
    Standing standing;
    int streak;
    const char* link;
    bool es;
    const char* line;
  } cases[] = {
      {ranked, 0, "https://h.test/?watch=r7", false,
       "Pulsora · Daily 3 Jan 2027: 1560 points · #7 · Top 14 % https://h.test/?watch=r7"},
      {ranked, 4, "https://h.test/?watch=r7", true,
       "Pulsora · Daily 3 Jan 2027: 1560 puntos · #7 · Top 14 % · racha de 4 días https://h.test/?watch=r7"},
      {checking, 2, "", false, "Pulsora · Daily 3 Jan 2027: 1560 points · 2-day streak"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Sc_Compartir::Linea("Daily 3 Jan 2027", "1560", c.standing, c.streak, c.link, c.es), c.line);
}

}  // namespace
