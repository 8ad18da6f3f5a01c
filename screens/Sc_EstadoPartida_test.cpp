// The end card's line on a score's standing: each verdict has its own sentence, in both
// languages, and the rank is written into its place.

#include "screens/Sc_EstadoPartida.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using Standing = ps::LeaderboardService::RunStanding;
using State = Standing::State;

TEST(EndCardStanding, EachStandingReadsInBothLanguages) {
  struct Case {
    Standing standing;
    const char* en;
    const char* es;
  };
  const Case cases[] = {
      {{State::None, std::nullopt, ""}, "", ""},
      {{State::Offline, std::nullopt, ""}, "Played offline: this score stays on this device",
       "Jugada sin conexión: esta puntuación se queda en este dispositivo"},
      {{State::Sending, std::nullopt, ""}, "Sending to the board…", "Enviando a la tabla…"},
      {{State::Sending, std::nullopt, "unreachable"}, "The server is away: sent when it is back",
       "Sin servidor ahora: se enviará cuando vuelva"},
      {{State::Checking, std::nullopt, ""}, "Score sent, checking…", "Puntuación enviada, comprobando…"},
      {{State::Ranked, 12, ""}, "#12 on the board", "#12 en la tabla"},
      {{State::Ranked, std::nullopt, ""}, "Counted on the board", "Cuenta en la tabla"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Sc_EstadoPartida::Texto(c.standing, false), c.en);
    EXPECT_EQ(Sc_EstadoPartida::Texto(c.standing, true), c.es);
  }
  // Every verdict says why in a sentence of its own; a refused report says the server refused it.
  std::set<std::string> said;
  for (const char* reason : {"mismatch", "copied", "outdated", "expired", "unchecked", "implausible"}) {
    const std::string en = Sc_EstadoPartida::Texto({State::NotCounted, std::nullopt, reason}, false);
    const std::string es = Sc_EstadoPartida::Texto({State::NotCounted, std::nullopt, reason}, true);
    EXPECT_EQ(en.rfind("Score not counted: ", 0), 0u) << en;
    EXPECT_EQ(es.rfind("Sin contar: ", 0), 0u) << es;
    said.insert(en);
  }
  EXPECT_EQ(said.size(), 6u) << "two verdicts read the same";
  EXPECT_EQ(Sc_EstadoPartida::Texto({State::NotCounted, std::nullopt, "bad_ticket"}, false),
            "Score not counted: the server refused it");
}

// Where a rank stands on its board, rounded up so that nobody reads a better share than
// theirs; nothing without the board's size or for a rank the size cannot hold.
TEST(EndCardStanding, TopPercentOfTheBoard) {
  const struct {
    int rank;
    std::optional<int> size;
    std::optional<int> top;
  } cases[] = {
      {1, 1, 100}, {1, 1000, 1},  {12, 100, 12},         {13, 100, 13},         {1, 3, 34},
      {3, 3, 100}, {101, 1000, 11}, {5, std::nullopt, std::nullopt}, {5, 0, std::nullopt}, {6, 5, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Sc_EstadoPartida::TopPercent(c.rank, c.size), c.top) << c.rank << " of " << c.size.value_or(-1);
  Standing ranked{State::Ranked, 12, "", 100, "run", "NormalRank"};
  EXPECT_EQ(Sc_EstadoPartida::Texto(ranked, false), "#12 on the board  ·  Top 12 %");
  EXPECT_EQ(Sc_EstadoPartida::Texto(ranked, true), "#12 en la tabla  ·  Top 12 %");
}

}  // namespace
