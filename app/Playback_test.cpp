// A replay watched beside the player's own game: the controls change its pace, never the
// game it plays, and the player's manager is back once it is left.

#include "app/Playback.h"

#include <gtest/gtest.h>

#include "manager/Sc_GameManager.h"
#include "manager/Texts.h"
#include "platform/sdl/Renderer.h"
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
  Sc_GameManager* mine = Sc_GameManager::Of(player.world());
  ASSERT_NE(mine, nullptr);

  std::string why;
  auto replay = app::LoadReplay((testsupport::SourceDir() / "tests/fixtures/replays/classic.rpl").string(), &why);
  ASSERT_TRUE(replay) << why;
  {
    app::PlaybackSession s(base, *replay);
    ASSERT_TRUE(s.Start(&error)) << error;
    EXPECT_NE(Sc_GameManager::Of(s.world()), nullptr);
    EXPECT_NE(Sc_GameManager::Of(s.world()), mine) << "the replayed game has a manager of its own";
    EXPECT_EQ(Sc_GameManager::Of(player.world()), mine) << "the player's game keeps its own meanwhile";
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
    EXPECT_EQ(s.controls().Status(false, false), "replay x4 (paused)") << "a speed chosen while paused waits";
    s.controls().Key("space");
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
  EXPECT_EQ(Sc_GameManager::Of(player.world()), mine) << "the player's manager outlives the replayed game";
}

// Watched from a moment of its game ("where it slipped"), a replay starts there, showing
// none of what came before, and it is still the recorded game.
TEST(PlaybackSession, AReplayWatchedFromASecondStartsThereAndStaysTheRecordedGame) {
  testsupport::TempDir own;
  app::Options base;
  base.seeded = true;
  base.dataDir = own.str();
  std::string why;
  auto replay = app::LoadReplay((testsupport::SourceDir() / "tests/fixtures/replays/classic.rpl").string(), &why);
  ASSERT_TRUE(replay) << why;
  app::PlaybackSession s(base, *replay);
  s.SkipTo(42);
  ASSERT_TRUE(s.Start(&why)) << why;
  const double dt = replay->header.dt;
  // 42 seconds of play, and no more than a frame past them.
  EXPECT_GE(s.frame(), static_cast<long>(42 / dt));
  EXPECT_LT(s.frame(), replay->length);
  const long at = s.frame();
  s.Frame(dt);
  EXPECT_EQ(s.frame(), at + 1) << "it plays on at its pace from there";
  for (int i = 0; i < 100000 && !s.ended(); ++i) s.Frame(dt);
  EXPECT_TRUE(s.Matches());
}

// A watched game of another content version is not played, and the player is told so on
// their own screen, not only on stderr.
TEST(PlaybackSession, AReplayOfOtherRulesIsNotPlayedAndThePlayerIsTold) {
  testsupport::TempDir own;
  app::Options base;
  base.seeded = true;
  base.dataDir = own.str();
  app::Game player(base, false);
  std::string error, why;
  ASSERT_TRUE(player.Boot(&error)) << error;
  player.world().Step(1.0f / 60);
  auto replay = app::LoadReplay((testsupport::SourceDir() / "tests/fixtures/replays/classic.rpl").string(), &why);
  ASSERT_TRUE(replay) << why;
  replay->header.content += 1;
  {
    app::PlaybackSession s(base, *replay);
    EXPECT_FALSE(s.Start(&error));
  }
  app::TellUnplayable(player.world(), error);
  player.world().Step(1.0f / 60);
  pe::GameObject* text = player.world().FindPath("Display/Text");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->Get<pe::Text>()->text, texts::Get(texts::Key::ReplayUnplayable, false));
}

// The window's bar: its buttons by touch, the state it shows, and the live game's own
// controls left out of the picture, while the game stays the recorded one.
TEST(PlaybackSession, TheWindowsBarControlsTheReplayAndHidesTheLiveGamesControls) {
  testsupport::TempDir own;
  app::Options base;
  base.seeded = true;
  base.dataDir = own.str();
  std::string error, why;
  auto replay = app::LoadReplay((testsupport::SourceDir() / "tests/fixtures/replays/classic.rpl").string(), &why);
  ASSERT_TRUE(replay) << why;
  app::PlaybackSession s(base, *replay);
  s.ShowBar();
  ASSERT_TRUE(s.Start(&error)) << error;
  pe::World& w = s.world();
  s.Frame(replay->header.dt);  // what Start made takes part from the next frame on
  pe::GameObject* bar = w.FindPath("PlaybackBar/Bar");
  ASSERT_NE(bar, nullptr);
  int finger = 0;
  auto tap = [&](pe::Vec2 at) {
    s.input().BeginTouch(++finger, at);
    s.Frame(replay->header.dt);
    s.input().EndTouch(finger);
    s.Frame(0);
  };
  auto centre = [&](const char* button) { return pe::ScreenRect(*bar->Child(button)).Center(); };
  auto state = [&] { return bar->Child("State")->Get<pe::Text>()->text; };
  auto icon = [&] { return bar->Child("Pause/Icono")->Get<pe::UiImage>()->sprite->name; };
  EXPECT_EQ(state(), "replay x1");

  tap(centre("x4"));
  EXPECT_EQ(s.controls().speed, 4);
  EXPECT_EQ(state(), "replay x4");
  tap(centre("Pause"));
  EXPECT_TRUE(s.controls().paused);
  EXPECT_EQ(state(), "replay x4 (paused)");
  EXPECT_EQ(icon(), "icon/play");
  const long still = s.frame();
  tap(centre("x2"));
  EXPECT_TRUE(s.controls().paused) << "a speed chosen while paused waits";
  EXPECT_EQ(s.frame(), still);
  // The bar between its buttons is the bar's: a tap there pauses nothing.
  const pe::Rect r = pe::ScreenRect(*bar);
  tap({r.x + r.w / 2, r.y + r.h - 4});
  EXPECT_TRUE(s.controls().paused);
  tap({r.x + r.w / 2, r.y + r.h + 200});  // the field above it still pauses and resumes
  EXPECT_FALSE(s.controls().paused);
  EXPECT_EQ(icon(), "icon/pause");

  ASSERT_TRUE(w.hiddenFromView);
  for (const char* path : {"HUD/HowTo", "HUD/Joyas", "HUD/Gema"}) {
    pe::GameObject* o = w.FindPath(path);
    ASSERT_NE(o, nullptr) << path;
    EXPECT_TRUE(w.hiddenFromView(*o)) << path;
  }
  EXPECT_FALSE(w.hiddenFromView(*w.FindPath("HUD/Puntos"))) << "the score stays in the picture";

  // Drawn, the bar and the game show; the live controls do not.
  auto frame = psdl::Renderer::Offscreen(replay->header.width, replay->header.height, &error);
  ASSERT_TRUE(frame) << error;
  frame->Draw(w);
  if (const char* shot = std::getenv("PULSORA_PLAYBACK_PNG")) frame->SavePng(shot);

  for (int i = 0; i < 100000 && !s.ended(); ++i) s.Frame(replay->header.dt);
  ASSERT_TRUE(s.ended()) << s.frame() << " paused " << s.controls().paused << " of " << replay->length;
  EXPECT_TRUE(s.Matches()) << "the bar changes nothing in the game";
  EXPECT_EQ(state(), "replay (ended)");
  tap(centre("Close"));
  EXPECT_TRUE(s.leave());
}

}  // namespace
