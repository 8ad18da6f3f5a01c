// A replay watched beside the player's own game: the controls change its pace, never the
// game it plays, and the player's manager is back once it is left.

#include "app/Playback.h"

#include <gtest/gtest.h>

#include "manager/Sc_GameManager.h"
#include "tests/support/TempDir.h"

namespace {

TEST(PlaybackSession, ControlsSetThePaceAndTheGameStaysTheRecordedOne) {
  testsupport::TempDir own;
  app::Options base;
  base.seeded = true;
  base.dataDir = own.str();
  base.leaderboard = "http://127.0.0.1:9";
  app::Game player(base, false);
  std::string error;
  ASSERT_TRUE(player.Boot(&error)) << error;
  Sc_GameManager* mine = Sc_GameManager::control.get();
  ASSERT_NE(mine, nullptr);

  std::string why;
  auto replay = app::LoadReplay((testsupport::SourceDir() / "tests/fixtures/replays/classic.rpl").string(), &why);
  ASSERT_TRUE(replay) << why;
  {
    app::PlaybackSession s(base, *replay);
    ASSERT_TRUE(s.Start(&error)) << error;
    EXPECT_NE(Sc_GameManager::control.get(), mine) << "the replayed game has a manager of its own";
    EXPECT_FALSE(s.options().leaderboard) << "a replayed game reports to no server";
    const double dt = replay->header.dt;
    struct Step {
      const char* what;
      const char* key;  // pressed during the frame before
      bool tap;
      double elapsed;
      long advance;  // recorded frames run
    } steps[] = {
        {"normal speed", nullptr, false, dt, 1},
        {"half a step on a fast display", nullptr, false, dt / 2, 0},
        {"the other half", nullptr, false, dt / 2, 1},
        {"2: twice as fast", "2", false, dt, 2},
        {"4: four times", "4", false, dt, 4},
        {"space pauses", "space", false, dt, 0},
        {"and it stays paused", nullptr, false, dt, 0},
        {"a tap resumes", nullptr, true, dt, 4},
        {"a tap pauses", nullptr, true, dt, 0},
        {"p resumes", "p", false, dt, 4},
        {"1: normal speed again", "1", false, dt, 1},
        {"a stall runs a few steps only", nullptr, false, 2.0, 4},
    };
    int finger = 0;
    for (const Step& st : steps) {
      if (st.key) s.input().PressKey(st.key);
      if (st.tap) s.input().BeginTouch(++finger, {270, 500});
      const long before = s.frame();
      s.Frame(st.elapsed);
      EXPECT_EQ(s.frame() - before, st.advance) << st.what;
      if (st.key) s.input().ReleaseKey(st.key);
      if (st.tap) s.input().EndTouch(finger);
      s.Frame(0);  // the release
    }
    EXPECT_EQ(s.controls().Status(false, false), "replay x1");
    s.controls().Key("2");
    s.controls().Key("space");
    EXPECT_EQ(s.controls().Status(false, true), "repetición x2 (en pausa)");
    s.controls().Key("4");
    for (int i = 0; i < 100000 && !s.ended(); ++i) s.Frame(dt);
    ASSERT_TRUE(s.ended());
    EXPECT_TRUE(s.Matches()) << "paused, sped up and slowed down, it is still the recorded game";
    EXPECT_EQ(s.controls().Title(true, false), "Pulsora - replay (ended)");
    // After its last recorded frame the game runs on to its end card.
    const long shown = s.world().time.frameCount;
    s.Frame(dt);
    EXPECT_EQ(s.world().time.frameCount, shown + 4);
    EXPECT_FALSE(s.leave());
    s.input().PressKey("escape");
    s.Frame(dt);
    EXPECT_TRUE(s.leave());
  }
  EXPECT_EQ(Sc_GameManager::control.get(), mine) << "the player's manager is back";
}

}  // namespace
