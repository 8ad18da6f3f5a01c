// The rules played alone, without a scene: what they decide is what every game, replay and
// server check plays by.
#include "gameplay/GameRules.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

constexpr float kDt = 1.0f / 60;

TEST(GameRules, SpheresComeAtTheSwingingIntervalAndSlowMotionHoldsTheClock) {
  GameRules r;
  r.BeginPlay(0, 0, 0);
  float sinceLast = 0, lowest = r.timerV, highest = r.timerV;
  int spheres = 0;
  for (int f = 0; f < 60 * 400; ++f) {
    const float interval = r.timerV;
    sinceLast += kDt;
    if (r.StepSpawnClock(kDt)) {
      ++spheres;
      // Due on the first frame that passed the interval, not earlier and not later.
      EXPECT_GT(sinceLast, interval - 1e-3f) << "frame " << f;
      EXPECT_LE(sinceLast, interval + kDt + 1e-3f) << "frame " << f;
      sinceLast = 0;
    }
    lowest = std::min(lowest, r.timerV);
    highest = std::max(highest, r.timerV);
  }
  EXPECT_GT(spheres, 0);
  // The interval swings down to the floor and back up to where it started, and no further.
  EXPECT_NEAR(lowest, r.maxvel, 0.001f);
  EXPECT_NEAR(highest, GameRules::kLongestInterval, 0.001f);
  EXPECT_NEAR(r.secondsPlayed, 400, 0.1f);  // a float summed frame by frame

  r.i2Activo = true;
  const float held = r.timer;
  for (int f = 0; f < 60 * 10; ++f) EXPECT_FALSE(r.StepSpawnClock(kDt)) << "slow motion spawned at frame " << f;
  EXPECT_EQ(r.timer, held);
  EXPECT_NEAR(r.secondsPlayed, 410, 0.1f) << "the game's time runs on";
}

TEST(GameRules, TheTenthLiveSphereOfOneColourLosesAndCountsFollowTheField) {
  GameRules r;
  for (int k = 0; k < 9; ++k) {
    EXPECT_FALSE(r.CountOn(3));
    EXPECT_FALSE(r.CountOn(k % 7 == 3 ? 0 : k % 7));
  }
  EXPECT_EQ(r.CountOff(3), 8);
  EXPECT_FALSE(r.CountOn(3)) << "nine again after one left";
  EXPECT_TRUE(r.CountOn(3)) << "the tenth live one";
  EXPECT_TRUE(r.Lost(3));
  EXPECT_EQ(r.contadorT, 19);
  EXPECT_EQ(r.chaz, 20) << "the hazard clock counts every sphere made, left or not";
}

TEST(GameRules, HitsClimbTheMultiplierToTenAndAMissStartsItAgain) {
  struct Case {
    const char* name;
    bool tenfold;
    bool tutorial;
    int hits;
    float points;
    float multiplier;
  };
  const Case cases[] = {
      {"eleven hits: 1 + 2 + ... + 10 + 10", false, false, 11, 65, 10},
      {"the multiplier booster makes each ten times more", true, false, 3, 60, 4},
      {"the tutorial's hits are worth the multiplier and count nothing", false, true, 3, 3, 1},
  };
  for (const Case& c : cases) {
    GameRules r;
    r.i1Activo = c.tenfold;
    for (int k = 0; k < c.hits; ++k) r.ScoreHit(c.tutorial);
    EXPECT_EQ(r.puntos, c.points) << c.name;
    EXPECT_EQ(r.multiplier, c.multiplier) << c.name;
    EXPECT_EQ(r.hits, c.tutorial ? 0 : c.hits) << c.name;
    r.Miss();
    EXPECT_EQ(r.ScoreHit(c.tutorial), c.tenfold ? 10 : 1) << c.name << ": after a miss";
  }
  GameRules r;
  r.colorActivo = 2;
  EXPECT_TRUE(r.Hits(2));
  EXPECT_FALSE(r.Hits(5));
  r.i3Activo = true;
  EXPECT_TRUE(r.Hits(5)) << "the rainbow hits every colour";
}

TEST(GameRules, ABoosterRunsItsSecondsAloneAndEnds) {
  for (auto [level, seconds] : {std::pair{1, 5}, {2, 8}, {3, 11}, {4, 15}, {0, 15}})
    EXPECT_EQ(GameRules::BoosterSeconds(level), seconds) << "level " << level;
  GameRules r;
  r.i2Duration = 8;
  r.StartBooster(1);
  int frames = 0;
  while (r.BoosterLeft(1) > 0 && frames < 60 * 20) {
    const auto ran = r.StepBoosters(kDt);
    EXPECT_FALSE(ran[0] || ran[2]) << "the others do not run";
    EXPECT_TRUE(ran[1]);
    ++frames;
  }
  EXPECT_NEAR(frames * kDt, 8, 2 * kDt);
  EXPECT_TRUE(r.BoosterRunning(1)) << "its end is the game's to play";
  r.EndBooster(1);
  EXPECT_FALSE(r.StepBoosters(kDt)[1]);
}

TEST(GameRules, HazardsBeginEvery181SpheresEndAfter23AndSpeedTheGameToAFloor) {
  GameRules r;
  r.BeginPlay(0, 0, 0);
  int sinceBegin = 0, hazards = 0, ends = 0;
  while (hazards < 12) {
    r.CountOn(hazards % 7);
    r.CountOff(hazards % 7);
    ++sinceBegin;
    const float before = r.maxvel;
    switch (r.StepHazardClock()) {
      case GameRules::HazardStep::begin:
        ASSERT_EQ(sinceBegin, GameRules::kSpheresToHazard) << "hazard " << hazards;
        ASSERT_FALSE(r.activeHaz[0]);
        if (before > 0.4f) {
          EXPECT_FLOAT_EQ(r.maxvel, before - 0.05f);
        } else {
          EXPECT_EQ(r.maxvel, before) << "the floor holds";
        }
        sinceBegin = 0;
        ++hazards;
        r.BeginHazard(2, r.DoubleHazard());
        break;
      case GameRules::HazardStep::end: {
        ASSERT_EQ(sinceBegin, GameRules::kSpheresToEndHazard);
        const auto was = r.EndHazard();
        EXPECT_TRUE(was[0] && was[2] && !was[1] && !was[3]);
        EXPECT_EQ(r.activeHaz, (std::array<bool, 4>{})) << "nothing stays on";
        ++ends;
        break;
      }
      case GameRules::HazardStep::none:
        ASSERT_LT(sinceBegin, r.activeHaz[0] ? GameRules::kSpheresToEndHazard : GameRules::kSpheresToHazard);
        break;
    }
  }
  EXPECT_EQ(ends, 11);
  EXPECT_GT(r.maxvel, 0.35f);
  EXPECT_LE(r.maxvel, 0.4f + 1e-5f);

  r.puntos = GameRules::kPointsForDoubleHazard - 1;
  EXPECT_FALSE(r.DoubleHazard());
  r.puntos = GameRules::kPointsForDoubleHazard;
  EXPECT_TRUE(r.DoubleHazard());
  r.EndHazard();
  r.BeginHazard(3, true);
  EXPECT_EQ(r.activeHaz, (std::array<bool, 4>{true, true, false, true})) << "the overlay comes with it";
}

}  // namespace
