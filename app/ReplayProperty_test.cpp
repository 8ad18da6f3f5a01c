// Whatever a player does in a game, its replay is written, read back and plays as recorded:
// random play of taps, several fingers at once, colour and pause keys, typed text, lost
// focus and pauses of every length, on seeded scripts so that a failure repeats.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "app/Game.h"
#include "app/ReplayRecorder.h"
#include "app/ReplayRun.h"
#include "manager/Sc_GameManager.h"
#include "platform/engine/Inspect.h"
#include "platform/headless/Headless.h"
#include "platform/io/Files.h"
#include "tests/support/TempDir.h"

namespace {

// Texts a player may type: accents, other scripts, and a paste longer than a replay holds
// in one piece.
const std::string kTexts[] = {"a", "Zoë", "名前を入力", std::string(40, 'x') + "ñandú" + std::string(40, 'y') + "€"};
const char* const kKeys[] = {"1", "2", "3", "4", "5", "6", "7", "keypad 2", "escape", "p", "space", "k", "backspace"};

struct Recorded {
  app::Replay replay;
  // What the game itself counted, as it reports them with its score.
  pe::Json played, hits;
};

// Plays one game of random input on `seed` and returns the games it recorded (random taps
// may leave the game and start another). `pause` frames of a long pause come once.
std::vector<Recorded> PlayRandomly(unsigned seed, long pause, std::string* lastFile) {
  testsupport::TempDir dir;
  app::Options o;
  o.headless = true;
  o.dataDir = dir.str();
  o.seed = seed;
  o.seeded = true;
  app::Game game(o, false);
  std::string error;
  EXPECT_TRUE(game.Boot(&error)) << error;
  std::vector<Recorded> recorded;
  pe::World& w = game.world();
  game.recorder()->onReplay = [&](const app::Replay& r) {
    pe::Behaviour* g = app::GameController(w);
    const pe::Json f = g ? pe::DescribeFields(*g) : pe::Json::object();
    recorded.push_back({r, f.value("segundosJugados", pe::Json()), f.value("aciertos", pe::Json())});
  };
  pe::HeadlessBackend backend(w);
  backend.Frame();
  std::mt19937 rng(seed);
  auto chance = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng) == 0; };
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  auto point = [&] {
    return pe::Vec2{static_cast<float>(pick(0, 539)) + 0.25f, static_cast<float>(pick(0, 959)) + 0.5f};
  };

  Sc_GameManager* m = Sc_GameManager::Of(w);
  m->tut = m->tut2 = !chance(4);  // now and then through the tutorial
  m->GoToGame(chance(3));
  backend.Frames(2);
  // Finger ids as a window counts them, on and on through a long session.
  int finger = chance(2) ? 0 : 5'000'000;
  if (pause > 0) {  // paused with the pause key, and on again after `pause` frames
    backend.Frames(pick(30, 300));
    w.input.PressKey("escape");
    for (long f = 0; f <= pause; ++f) backend.Frame();
    w.input.PressKey("escape");
  }
  const int actions = pick(40, 120);
  for (int a = 0; a < actions; ++a) {
    switch (pick(0, 5)) {
      case 0:
        backend.TapScreen({point()});
        break;
      case 1: {  // several fingers down together, moving, let go in another order
        std::vector<int> ids;
        for (int n = pick(2, 4); n > 0; --n) {
          ids.push_back(finger++);
          w.input.BeginTouch(ids.back(), point());
        }
        backend.Frame();
        for (int step = pick(1, 5); step > 0; --step) {
          for (int id : ids) w.input.MoveTouch(id, point());
          backend.Frame();
        }
        std::shuffle(ids.begin(), ids.end(), rng);
        for (int id : ids) {
          w.input.EndTouch(id);
          if (chance(2)) backend.Frame();
        }
        break;
      }
      case 2: {
        const std::string key = kKeys[pick(0, std::size(kKeys) - 1)];
        w.input.PressKey(key);
        backend.Frame();
        w.input.ReleaseKey(key);
        break;
      }
      case 3:
        w.input.TypeText(kTexts[pick(0, std::size(kTexts) - 1)]);
        break;
      case 4:  // the window in the background for a while
        w.SetFocused(false);
        backend.Frames(pick(1, 90));
        w.SetFocused(true);
        break;
      default:
        break;
    }
    backend.Frames(pick(1, 120));
  }
  // Half the games are left where they are, the others play on to their end (or, paused,
  // for a few minutes before they are left).
  if (chance(2))
    for (int f = 0; f < 60 * 240 && app::GameController(w) && !app::GameOver(app::GameController(w)); ++f)
      backend.Frame();
  backend.Frames(3);
  Sc_GameManager::Of(w)->Menu();
  backend.Frames(3);
  const std::string path = app::ReplayFolder(dir.str()) + "/" + app::kLastReplay;
  if (auto bytes = pio::ReadAll(path, &error)) lastFile->assign(bytes->begin(), bytes->end());
  return recorded;
}

void ExpectReplaysAsRecorded(unsigned seed, long pause) {
  SCOPED_TRACE("seed " + std::to_string(seed) + ", a pause of " + std::to_string(pause) + " frames");
  std::string last;
  const std::vector<Recorded> games = PlayRandomly(seed, pause, &last);
  ASSERT_FALSE(games.empty());
  EXPECT_GT(games.front().replay.length, pause);
  std::string error;
  const std::optional<std::string> written = app::EncodeReplay(games.back().replay, &error);
  ASSERT_TRUE(written) << error;
  EXPECT_EQ(last, *written) << "last.rpl is the last game's replay";
  for (const Recorded& g : games) {
    const std::optional<std::string> bytes = app::EncodeReplay(g.replay, &error);
    ASSERT_TRUE(bytes) << error;
    app::Replay back;
    ASSERT_TRUE(app::DecodeReplay(*bytes, back, &error)) << error;
    EXPECT_EQ(app::EncodeReplay(back), bytes);
    const app::ReplayOutcome o = app::ReplayHeadless(app::Options{}, back);
    ASSERT_TRUE(o.ok) << o.error;
    EXPECT_TRUE(o.matches) << "score " << o.score << " recorded " << g.replay.score << ", " << g.replay.length
                           << " frames";
    EXPECT_EQ(o.frames, g.replay.length);
    EXPECT_EQ(pe::Json(o.played), g.played);
    EXPECT_EQ(pe::Json(o.hits), g.hits);
  }
}

TEST(ReplayProperty, RandomPlayAlwaysReplaysAsRecorded) {
  for (unsigned seed = 1; seed <= 16; ++seed) ExpectReplaysAsRecorded(seed, seed % 4 == 0 ? 60L * 60 * 2 : 0);
}

// A game left paused for more than four hours, as overnight with the game open.
TEST(ReplayProperty, AGamePausedForHoursReplaysAsRecorded) { ExpectReplaysAsRecorded(99, 60L * 60 * 60 * 4 + 600); }

}  // namespace
