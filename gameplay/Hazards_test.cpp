// Hazards in a running game: their rhythm counted in created spheres, what each one shows,
// the palette shuffle and its way home, and the banner that carries the taunts.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "tests/support/TestGame.h"

using namespace pe;
using Game = testsupport::TestGame;
using testsupport::kButtons;

namespace {

const std::vector<std::string> kBurlasEn = {"It seems you're getting bored",
                                             "Let's see how you handle this...",
                                             "You're not THAT good, you know?",
                                             "We're just starting playing",
                                             "You can't beat me, player",
                                             "Enough! Lose already!",
                                             "Are you having fun?",
                                             "Not bad",
                                             "Y U NO LOSE?"};
const std::vector<std::string> kBurlasEs = {"Parece que te estás aburriendo",
                                             "Veamos si puedes con esto...",
                                             "No eres TAN bueno, ¿sabes?",
                                             "Apenas estamos comenzando a jugar",
                                             "No puedes vencerme",
                                             "¡Suficiente! ¡Ya pierde!",
                                             "¿Te diviertes?",
                                             "Nada mal",
                                             "BAIA BAIA"};

bool Home(const Game& t, bool expert) {
  for (int c = 0; c < 7; ++c) {
    if (expert && c % 2 == 0) continue;
    GameObject* b = t.world->Find(kButtons[c]);
    const float x = expert ? -2.2f + 2.2f * static_cast<float>((c - 1) / 2) : -3.3f + 1.1f * static_cast<float>(c);
    if (!b || std::abs(b->localPosition.x - x) > 1e-5f) return false;
  }
  return true;
}

// Each kind's flag and hazard object go together.
void ExpectObjectsFollowFlags(const Sc_Gameplay& g) {
  for (size_t k = 1; k <= 3; ++k) EXPECT_EQ(g.hazards[k - 1]->activeSelf(), g.activeHaz[k]) << "kind " << k;
}

// Starts hazards until one of kind 2 alone comes up, undoing the others before they end.
void StartShuffleHazard(Game& t) {
  Sc_Gameplay* g = t.game();
  for (int i = 0; i < 50; ++i) {
    g->Hazard();
    if (g->activeHaz[2]) return;
    g->activeHaz.fill(false);
    for (auto& o : g->hazards) o->SetActive(false);
  }
  FAIL() << "no shuffle hazard came up";
}

TEST(Hazards, TheHundredEightyFirstSphereStartsOneAndTwentyThreeMoreEndIt) {
  Game t;
  t.Boot();
  Sc_Gameplay* g = t.Play();
  t.SpawnFrames(180);
  EXPECT_FALSE(g->activeHaz[0]);
  EXPECT_EQ(g->chaz, 180);
  EXPECT_FLOAT_EQ(g->maxvel, 0.7f);

  t.SpawnFrames(1);
  EXPECT_TRUE(g->activeHaz[0]);
  EXPECT_EQ(g->chaz, 0);
  EXPECT_FLOAT_EQ(g->maxvel, 0.65f);  // the game speeds up with every hazard
  const int kinds = g->activeHaz[1] + g->activeHaz[2] + g->activeHaz[3];
  EXPECT_EQ(kinds, 1);  // below 12500 points, one kind at a time
  ExpectObjectsFollowFlags(*g);
  EXPECT_TRUE(g->instrucciones->activeSelf());
  EXPECT_NE(std::find(kBurlasEn.begin(), kBurlasEn.end(), g->instrucciones->Get<Text>()->text), kBurlasEn.end());

  // Penalty spheres count as much as spawned ones.
  for (int i = 0; i < 22; ++i) g->DuplicateCircle({0, 0, 2}, i % 7);
  t.ClearField();
  t.run->Frame();
  EXPECT_TRUE(g->activeHaz[0]);
  g->DuplicateCircle({0, 0, 2}, 3);
  t.run->Frame();
  EXPECT_FALSE(g->activeHaz[0]);
  EXPECT_FALSE(g->activeHaz[1] || g->activeHaz[2] || g->activeHaz[3]);
  EXPECT_FALSE(g->hazards[0]->activeSelf());
  EXPECT_FALSE(g->hazards[2]->activeSelf());
  EXPECT_EQ(g->chaz, 23);  // the next one comes 181 spheres after this one began
}

TEST(Hazards, MaxvelStepsDownInSinglePrecisionAndStopsAfterTheSixth) {
  Game t;
  t.Boot();
  Sc_Gameplay* g = t.Play();
  t.NoTimedSpawns();
  const float want[8] = {0.65f, 0.6f, 0.55f, 0.5f, 0.45f, 0.4f, 0.4f, 0.4f};
  std::vector<float> seen;
  for (int h = 0; h < 8; ++h) {
    g->chaz = 181;
    t.run->Frame();
    ASSERT_TRUE(g->activeHaz[0]) << "hazard " << h + 1;
    seen.push_back(g->maxvel);
    EXPECT_NEAR(g->maxvel, want[h], 1e-6f) << "hazard " << h + 1;
    g->chaz = 23;
    t.run->Frame();
    ASSERT_FALSE(g->activeHaz[0]);
  }
  // Five steps of 0.05 from 0.7 land a hair below 0.4 in single precision: no seventh step.
  EXPECT_LT(seen[5], 0.4f);
  EXPECT_EQ(seen[6], seen[5]);
  EXPECT_EQ(seen[7], seen[5]);
}

TEST(Hazards, FromTwelveThousandFiveHundredPointsTheOverlayComesWithKindTwoOrThree) {
  struct Case {
    float puntos;
    std::set<std::set<int>> allowed;
  } cases[] = {
      {0, {{1}, {2}, {3}}},
      {12499, {{1}, {2}, {3}}},
      {12500, {{1, 2}, {1, 3}}},
      {90000, {{1, 2}, {1, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.puntos);
    Game t;
    t.Boot();
    Sc_Gameplay* g = t.Play();
    t.NoTimedSpawns();
    g->puntos = c.puntos;
    std::set<std::set<int>> seen;
    for (int i = 0; i < 40; ++i) {
      g->Hazard();
      std::set<int> on;
      for (int k = 1; k <= 3; ++k)
        if (g->activeHaz[static_cast<size_t>(k)]) on.insert(k);
      EXPECT_TRUE(c.allowed.count(on)) << "kinds on: " << on.size();
      ExpectObjectsFollowFlags(*g);
      seen.insert(on);
      g->UnHazard();
      g->hazards[1]->SetActive(false);  // skip the shuffle's closing run
    }
    EXPECT_EQ(seen, c.allowed);
  }
}

TEST(Hazards, TheTauntIsARowOfTheTableInThePlayersLanguage) {
  for (const auto& [language, rows] : {std::pair{"English", kBurlasEn}, std::pair{"Spanish", kBurlasEs}}) {
    SCOPED_TRACE(language);
    Game t(language);
    t.Boot();
    Sc_Gameplay* g = t.Play();
    t.NoTimedSpawns();
    std::set<std::string> seen;
    for (int i = 0; i < 120; ++i) {
      g->Hazard();
      const std::string text = g->instrucciones->Get<Text>()->text;
      EXPECT_NE(std::find(rows.begin(), rows.end(), text), rows.end()) << text;
      seen.insert(text);
      g->UnHazard();
    }
    EXPECT_EQ(seen.size(), rows.size());
  }
}

TEST(Hazards, ANewTauntReplacesTheShowingOneAndTheBannerHidesItselfAfterwards) {
  Game t;
  t.Boot();
  Sc_Gameplay* g = t.Play();
  t.NoTimedSpawns();
  Animator* anim = g->instrucciones->Get<Animator>();
  t.run->Seconds(1.5f);  // the start-of-game slogan is still showing
  ASSERT_TRUE(g->instrucciones->activeSelf());
  ASSERT_GT(anim->stateTime(), 1.0f);
  g->chaz = 181;
  t.run->Frame();
  EXPECT_NE(g->instrucciones->Get<Text>()->text, "DON'T LET THE COLORS OVERLOAD");
  EXPECT_EQ(anim->state(), "Mostrar");
  EXPECT_LT(anim->stateTime(), 0.05f);  // started over
  t.run->Seconds(3.3f);
  EXPECT_FALSE(g->instrucciones->activeSelf());
  EXPECT_TRUE(g->activeHaz[0]);  // the hazard outlasts its message
}

TEST(Hazards, ShuffleHazardShufflesAtTheEndOfItsAnimationAndPlaysAgainToGoHome) {
  for (bool expert : {false, true}) {
    SCOPED_TRACE(expert ? "expert" : "classic");
    Game t;
    t.Boot(expert);
    Sc_Gameplay* g = t.Play();
    t.NoTimedSpawns();
    if (!expert) t.Tap(t.world->Find("Verde6"));
    const int activo = g->colorActivo;
    GameObject* aviso = g->hazards[1].get();

    StartShuffleHazard(t);
    EXPECT_TRUE(aviso->activeSelf());
    t.run->Seconds(0.6f);
    EXPECT_TRUE(Home(t, expert));  // nothing moves while the warning covers the bar
    t.run->Seconds(0.7f);
    EXPECT_FALSE(aviso->activeSelf());
    EXPECT_FALSE(Home(t, expert));
    EXPECT_EQ(g->colorActivo, activo);
    // The marks travelled with their buttons.
    const Vec3 marca = g->indi[0]->Position();
    const Vec3 boton = t.world->Find(kButtons[activo])->Position();
    EXPECT_NEAR(marca.x, boton.x, 1e-4f);
    t.run->Seconds(2);
    EXPECT_FALSE(aviso->activeSelf());  // one run per start, not a loop

    g->chaz = 23;
    t.run->Frame();
    EXPECT_FALSE(g->activeHaz[0]);
    EXPECT_FALSE(g->activeHaz[2]);
    EXPECT_TRUE(aviso->activeSelf());
    EXPECT_FALSE(Home(t, expert));  // still shuffled under the warning
    t.run->Seconds(1.3f);
    EXPECT_FALSE(aviso->activeSelf());
    EXPECT_TRUE(Home(t, expert));
    const Vec3 casa = t.world->Find(kButtons[activo])->Position();
    EXPECT_NEAR(g->indi[0]->Position().x, casa.x, 1e-4f);
  }
}

TEST(Hazards, AShuffleHazardEndedBeforeItsFirstRunEndsLeavesTheBarHome) {
  Game t;
  t.Boot();
  Sc_Gameplay* g = t.Play();
  t.NoTimedSpawns();
  StartShuffleHazard(t);
  t.run->Seconds(0.5f);
  g->chaz = 23;
  t.run->Frame();  // shown already: showing it again changes nothing
  EXPECT_FALSE(g->activeHaz[2]);
  t.run->Seconds(1);
  EXPECT_FALSE(g->hazards[1]->activeSelf());
  EXPECT_TRUE(Home(t, false));
  t.run->Seconds(2);
  EXPECT_FALSE(g->hazards[1]->activeSelf());
  EXPECT_TRUE(Home(t, false));
}

TEST(Hazards, UnHazardWithoutAHazardChangesNothing) {
  Game t;
  t.Boot();
  Sc_Gameplay* g = t.Play();
  t.NoTimedSpawns();
  g->activeHaz = {false, true, false, true};
  g->hazards[0]->SetActive(true);
  g->hazards[2]->SetActive(true);
  g->UnHazard();
  EXPECT_EQ(g->activeHaz, (std::array<bool, 4>{false, true, false, true}));
  EXPECT_TRUE(g->hazards[0]->activeSelf());
  EXPECT_TRUE(g->hazards[2]->activeSelf());
  EXPECT_FALSE(g->hazards[1]->activeSelf());
}

TEST(Hazards, NoneComesInTheTutorialWhilePausedOrAfterTheEnd) {
  enum Estado { kTutorial, kPausa, kTerminado };
  for (Estado e : {kTutorial, kPausa, kTerminado}) {
    SCOPED_TRACE(e);
    Game t;
    t.Boot(false, e != kTutorial);
    Sc_Gameplay* g = t.Play();
    t.NoTimedSpawns();
    if (e == kPausa) g->pausa = true;
    if (e == kTerminado) g->PreTerminar();
    g->chaz = 181;
    t.run->Seconds(1);
    EXPECT_FALSE(g->activeHaz[0]);
    EXPECT_EQ(g->chaz, 181);
    for (auto& o : g->hazards) EXPECT_FALSE(o->activeSelf());
  }
}

}  // namespace
