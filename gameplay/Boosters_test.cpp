// The booster panel of a game: set-up from the player's levels and gems, buying a use with
// a touch, the running timers, the end of a use, and what each booster does meanwhile.

#include <gtest/gtest.h>

#include <string>

#include "tests/support/TestGame.h"

using namespace pe;
using Game = testsupport::TestGame;

namespace {

std::string Entry(int k) { return "HUD/Items/" + std::to_string(k); }

// Usable: both buttons take presses and the cover is off; covered: neither, cover on.
void ExpectUsable(const Game& t, int k, bool usable) {
  const std::string n = Entry(k);
  EXPECT_EQ(t.Obj(n)->Get<Button>()->interactable, usable) << n;
  EXPECT_EQ(t.Obj(n + "/" + std::to_string(k))->Get<Button>()->interactable, usable) << n;
  EXPECT_EQ(t.Obj(n + "/Tapa")->activeSelf(), !usable) << n;
}

// Presses booster k's picture, the inner of its two buttons.
void Press(Game& t, int k) { t.TapUi(Entry(k) + "/" + std::to_string(k)); }

TEST(Boosters, DurationLevelsGiveFiveEightElevenAndFifteenSeconds) {
  Game t;
  t.Boot();
  Sc_Gameplay* g = t.Play();
  const std::pair<int, int> table[] = {{1, 5}, {2, 8}, {3, 11}, {4, 15}, {0, 15}, {5, 15}, {-3, 15}};
  for (auto [level, seconds] : table) EXPECT_EQ(g->Duration(level), seconds) << "level " << level;
}

TEST(Boosters, PanelShowsUsesAndPricesAndCoversWhatCannotBeUsed) {
  Game t;
  Sc_GameManager* m = t.Boot();
  m->joyas = 45;
  m->multiC = 2;
  m->slowC = 0;  // no use of it in this game
  m->rainC = 4;
  m->multiD = 2;
  m->slowD = 9;  // not a level: the longest use
  m->rainD = 4;
  Sc_Gameplay* g = t.Play();
  EXPECT_EQ(g->i1Duration, 8);
  EXPECT_EQ(g->i2Duration, 15);
  EXPECT_EQ(g->i3Duration, 15);
  const char* uses[3] = {"2", "0", "4"};
  const char* prices[3] = {"30", "40", "50"};
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(t.TextAt(Entry(k) + "/Contador"), uses[k]);
    EXPECT_EQ(t.TextAt(Entry(k) + "/Costo"), prices[k]);
  }
  ExpectUsable(t, 0, true);
  ExpectUsable(t, 1, false);  // no uses
  ExpectUsable(t, 2, false);  // 45 gems are not 50
  EXPECT_EQ(t.TextAt("HUD/Joyas"), "45");
}

TEST(Boosters, ExactlyThePriceBuysAUseAndLeavesEveryBoosterCovered) {
  Game t;
  Sc_GameManager* m = t.Boot();
  m->joyas = 30;
  m->multiC = 2;
  Sc_Gameplay* g = t.Play();
  ExpectUsable(t, 0, true);
  Press(t, 0);
  EXPECT_EQ(m->joyas, 0);
  EXPECT_EQ(t.TextAt("HUD/Joyas"), "0");
  for (int k = 0; k < 3; ++k) ExpectUsable(t, k, false);
  EXPECT_EQ(g->items[0], 1);
  EXPECT_EQ(t.TextAt(Entry(0) + "/Contador"), "1");
  EXPECT_TRUE(g->i1Activo);
  EXPECT_TRUE(g->icon0->activeSelf());
  EXPECT_TRUE(t.Shown("HUD/Tiempo0"));
  EXPECT_FALSE(t.Shown("HUD/Tiempo1"));
  EXPECT_TRUE(g->itemsound->isPlaying());

  t.run->Seconds(5.1f);
  EXPECT_FALSE(g->i1Activo);
  EXPECT_FALSE(g->icon0->activeSelf());
  EXPECT_FALSE(t.Shown("HUD/Tiempo0"));
  EXPECT_TRUE(t.Shown(Entry(0)));  // a use is left, but no gems to pay for it
  ExpectUsable(t, 0, false);
}

TEST(Boosters, AUseEndsOnTimeAndTheBoosterComesBackWhenTheGemsStillPayForIt) {
  Game t;
  Sc_GameManager* m = t.Boot();
  m->joyas = 60;
  m->multiC = 2;
  m->multiD = 2;
  Sc_Gameplay* g = t.Play();
  Press(t, 0);
  EXPECT_EQ(m->joyas, 30);
  ExpectUsable(t, 0, false);  // running
  ExpectUsable(t, 1, false);  // 30 < 40
  ExpectUsable(t, 2, false);  // 30 < 50
  t.run->Seconds(7.9f);
  EXPECT_TRUE(g->i1Activo);
  t.run->Seconds(0.2f);
  EXPECT_FALSE(g->i1Activo);
  ExpectUsable(t, 0, true);  // 30 >= 30
  ExpectUsable(t, 1, false);

  Press(t, 0);  // the last use
  EXPECT_EQ(m->joyas, 0);
  EXPECT_EQ(t.TextAt(Entry(0) + "/Contador"), "0");
  t.run->Seconds(8.1f);
  EXPECT_FALSE(t.Shown(Entry(0)));  // gone from the panel for the rest of the game
  EXPECT_TRUE(t.Shown(Entry(1)));
}

TEST(Boosters, TheLastUseOfTheRainbowTakesItsEntryAndOverlayAway) {
  Game t;
  Sc_GameManager* m = t.Boot();
  Sc_Gameplay* g = t.Play();
  ASSERT_EQ(g->items[2], 1);
  Press(t, 2);
  EXPECT_EQ(m->joyas, 450);
  EXPECT_EQ(t.TextAt(Entry(2) + "/Contador"), "0");
  EXPECT_TRUE(g->i3Activo);
  EXPECT_TRUE(g->arcoiris->activeSelf());
  EXPECT_TRUE(g->icon2->activeSelf());
  ExpectUsable(t, 0, true);  // the others are still affordable
  ExpectUsable(t, 1, true);
  t.run->Seconds(5.1f);
  EXPECT_FALSE(g->i3Activo);
  EXPECT_FALSE(g->arcoiris->activeSelf());
  EXPECT_FALSE(g->icon2->activeSelf());
  EXPECT_FALSE(t.Shown(Entry(2)));
}

TEST(Boosters, TooFewGemsAtTheTouchSpendNothingAndCoverTheBooster) {
  Game t;
  Sc_GameManager* m = t.Boot();
  Sc_Gameplay* g = t.Play();
  ExpectUsable(t, 1, true);
  m->joyas = 39;  // spent since the panel was set up
  Press(t, 1);
  EXPECT_EQ(m->joyas, 39);
  EXPECT_EQ(g->items[1], 1);
  EXPECT_FALSE(g->i2Activo);
  EXPECT_FALSE(g->icon1->activeSelf());
  ExpectUsable(t, 1, false);
  ExpectUsable(t, 0, true);
}

TEST(Boosters, TimerShowsWholeSecondsInGameTimeAndStandsStillWhilePaused) {
  Game t;
  t.Boot();
  Sc_Gameplay* g = t.Play();
  Press(t, 1);  // 5 seconds of slow motion
  Text* label = t.Obj("HUD/Tiempo1")->Get<Text>();
  const std::pair<float, const char*> steps[] = {{0.0f, "5"}, {1.2f, "4"}, {1.0f, "3"}, {2.2f, "1"}};
  for (auto [seconds, shown] : steps) {
    t.run->Seconds(seconds);
    EXPECT_EQ(label->text, shown) << g->i2Timer;
  }
  const float left = g->i2Timer;
  g->pausa = true;
  t.world->time.timeScale = 0;
  t.run->Seconds(3);
  EXPECT_FLOAT_EQ(g->i2Timer, left);
  EXPECT_TRUE(g->i2Activo);
  g->pausa = false;
  t.world->time.timeScale = 1;
  t.run->Seconds(left + 0.05f);
  EXPECT_FALSE(g->i2Activo);
}

TEST(Boosters, EachBoosterChangesPlayOnlyWhileItsUseRuns) {
  enum Booster { kMulti, kSlow, kRain };
  for (Booster b : {kMulti, kSlow, kRain}) {
    SCOPED_TRACE(b);
    Game t;
    t.Boot();
    Sc_Gameplay* g = t.Play();
    t.NoTimedSpawns();
    if (b == kSlow) g->timer = 2e6f;  // overdue: a sphere comes the first frame the timer runs
    Press(t, b);
    const int before = g->contadorT;
    switch (b) {
      case kMulti:
        t.Tap(t.Sphere(0, {0, 1}));
        EXPECT_FLOAT_EQ(g->puntos, 10);  // ten times the multiplier of 1
        EXPECT_EQ(g->textMultiplierX->text, "+10");
        EXPECT_EQ(g->animMultiplierX->state(), "Pop");
        break;
      case kSlow:
        t.run->Seconds(4.5f);
        EXPECT_EQ(g->contadorT, before);  // the spawn timer stands still
        break;
      case kRain: {
        ObjRef rojo = t.Sphere(3, {0, 1});
        t.Tap(rojo);
        EXPECT_FALSE(rojo);  // any colour is a hit
        EXPECT_FLOAT_EQ(g->puntos, 1);
        EXPECT_EQ(g->contadorI[0], 0);
        break;
      }
    }
    t.run->Seconds(5.1f);
    ASSERT_FALSE(g->i1Activo || g->i2Activo || g->i3Activo);
    switch (b) {
      case kMulti:
        t.Tap(t.Sphere(0, {0, 1}));
        EXPECT_FLOAT_EQ(g->puntos, 12);  // the multiplier itself again
        EXPECT_EQ(g->textMultiplier->text, "+2");
        break;
      case kSlow:
        EXPECT_EQ(g->contadorT, before + 1);
        break;
      case kRain: {
        ObjRef rojo = t.Sphere(3, {0, 1});
        t.Tap(rojo);
        EXPECT_TRUE(rojo);  // a miss now: a beige penalty sphere
        EXPECT_EQ(g->contadorI[0], 1);
        break;
      }
    }
  }
}


// Every sphere of the inner field can be hit at every screen shape, with every booster on
// offer and affordable, and no tap on a sphere spends a gem: the cards lie below the field,
// and the other controls over it either lie clear of it or give way to spheres.
TEST(Boosters, EverySphereOfTheFieldCanBeHitAndNoTapOnOneSpendsAGem) {
  for (Vec2 screen : {Vec2(540, 960), Vec2(1080, 1920), Vec2(1080, 2400), Vec2(720, 1280)}) {
    SCOPED_TRACE(std::to_string(static_cast<int>(screen.x)) + "x" + std::to_string(static_cast<int>(screen.y)));
    Game t;
    t.world->SetScreenSize(screen);
    Sc_GameManager* m = t.Boot();
    m->joyas = 1000;
    m->multiC = m->slowC = m->rainC = 4;
    Sc_Gameplay* g = t.Play();
    t.NoTimedSpawns();
    const Vec4 f = g->limitesC;
    int taps = 0, missed = 0;
    for (float y = f.z + 0.02f; y < f.w; y += 0.25f)
      for (float x = f.x; x <= f.y; x += 0.25f) {
        g->chaz = 0;  // no hazard
        ObjRef s = t.Sphere(g->colorActivo, {x, y});
        t.Tap(s);
        ++taps;
        if (!s) continue;
        if (++missed <= 5) ADD_FAILURE() << "the sphere at " << x << ", " << y << " was not hit";
        t.ClearField();
      }
    EXPECT_GT(taps, 400);
    EXPECT_EQ(missed, 0);
    EXPECT_EQ(m->joyas, 1000);
    EXPECT_EQ(g->items, (std::array<int, 3>{4, 4, 4}));
    EXPECT_FALSE(g->i1Activo || g->i2Activo || g->i3Activo);
    // The cards still sell their boosters where they are.
    Press(t, 0);
    EXPECT_TRUE(g->i1Activo);
    EXPECT_EQ(m->joyas, 970);
  }
}

// A covered card is no control: a tap on it spends nothing and is not the UI's.
TEST(Boosters, ATapOnACoveredCardSpendsNothing) {
  Game t;
  Sc_GameManager* m = t.Boot();
  m->joyas = 35;
  Sc_Gameplay* g = t.Play();
  ExpectUsable(t, 2, false);
  for (const std::string part : {"", "/2", "/Tapa", "/Costo"}) {
    t.TapUi(Entry(2) + part);
    EXPECT_TRUE(t.world->input.uiTaken.empty()) << part;
  }
  EXPECT_EQ(m->joyas, 35);
  EXPECT_EQ(g->items[2], 1);
  EXPECT_FALSE(g->i3Activo);
}

}  // namespace
