// Recorded games play again to the same end: the kept fixtures, a game recorded now, a
// game left halfway, and a forged touch that must not pass.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/Autoplay.h"
#include "app/Game.h"
#include "platform/engine/Inspect.h"
#include "app/ReplayPlayer.h"
#include "app/ReplayRecorder.h"
#include "app/ReplayRun.h"
#include "manager/Sc_GameManager.h"
#include "platform/headless/Headless.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

struct Played {
  bool ok = false;
  float score = 0;
  std::uint64_t hash = 0;
  bool matches = false;
  bool hazard = false;   // a hazard was on at some frame
  bool booster = false;  // a booster ran at some frame
};

// Plays `r` in a fresh game of its own, as `pulsora --headless --replay` does.
Played Play(const app::Replay& r) {
  // The replayed game has a manager of its own, beside the recording game's.
  pe::Ref<Sc_GameManager> own = Sc_GameManager::control;
  Sc_GameManager::control = nullptr;
  struct Restore {
    pe::Ref<Sc_GameManager> m;
    ~Restore() { Sc_GameManager::control = m; }
  } restore{own};
  testsupport::TempDir dir;
  app::Options base;
  base.seeded = true;
  app::Game game(app::PlaybackOptions(base, r, dir.str()), false);
  Played out;
  std::string error;
  if (!game.Boot(&error)) return out;
  pe::HeadlessBackend backend(game.world(), r.header.dt);
  backend.Frame();
  app::ReplayPlayer player(game.world(), r);
  if (!player.Begin(&error)) return out;
  while (player.Frame()) {
    pe::Behaviour* g = app::GameController(game.world());
    if (!g) continue;
    const pe::Json f = pe::DescribeFields(*g);
    out.hazard |= f["activeHaz"][0] == true;
    out.booster |= f["i1Activo"] == true || f["i2Activo"] == true || f["i3Activo"] == true;
  }
  out.ok = player.done();
  out.score = player.score();
  out.hash = player.stateHash();
  out.matches = player.Matches();
  return out;
}

app::Replay Fixture(const std::string& name) {
  std::string error;
  auto r = app::LoadReplay((testsupport::SourceDir() / "tests/fixtures/replays" / name).string(), &error);
  EXPECT_TRUE(r) << error;
  return r ? *r : app::Replay{};
}

// The fixtures were recorded by scripts/replay-fixtures.sh. When this fails after a change
// to the game's rules, the change alters the simulation: raise kContentVersion and run the
// script again, on purpose.
TEST(ReplayFixtures, KeptGamesPlayToTheirRecordedScoreAndState) {
  struct Case {
    const char* file;
    bool expert;
  } cases[] = {{"classic.rpl", false}, {"expert.rpl", true}, {"classic-second.rpl", false}};
  bool hazards = false, boosters = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const app::Replay r = Fixture(c.file);
    ASSERT_GT(r.length, 0);
    EXPECT_EQ(r.header.expert, c.expert);
    EXPECT_TRUE(r.finished);
    const Played p = Play(r);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.score, r.score);
    EXPECT_EQ(app::HashText(p.hash), app::HashText(r.stateHash));
    EXPECT_TRUE(p.matches);
    hazards |= p.hazard;
    boosters |= p.booster;
  }
  // The fixtures are worth keeping only if they go through hazards and boosters.
  EXPECT_TRUE(hazards);
  EXPECT_TRUE(boosters);
}

TEST(ReplayFixtures, AMovedTouchIsCaught) {
  app::Replay r = Fixture("classic.rpl");
  // Move the first touch on the field after the first ten seconds well off its sphere.
  bool moved = false;
  for (auto& f : r.frames) {
    if (f.frame < 600) continue;
    for (auto& e : f.events)
      if (e.kind == pe::InputEvent::Begin && e.position.y > 200 && !moved) {
        e.position.x = e.position.x > 270 ? e.position.x - 150 : e.position.x + 150;
        moved = true;
      }
    if (moved) break;
  }
  ASSERT_TRUE(moved);
  std::string error;
  app::Replay back;
  ASSERT_TRUE(app::DecodeReplay(app::EncodeReplay(r), back, &error)) << error;
  const Played p = Play(back);
  ASSERT_TRUE(p.ok);
  EXPECT_FALSE(p.matches);
}

// A game recorded in this run, after other games in the same session, replays alone.
TEST(ReplayRecording, TheBotsGamesReplayAloneToTheSameEnd) {
  testsupport::TempDir dir;
  app::Options o;
  o.headless = true;
  o.dataDir = dir.str();
  o.seed = 3;
  o.seeded = true;
  app::Game game(o, false);
  std::string error;
  ASSERT_TRUE(game.Boot(&error)) << error;
  std::vector<app::Replay> recorded;
  game.recorder()->onReplay = [&](const app::Replay& r) { recorded.push_back(r); };
  pe::HeadlessBackend backend(game.world());
  backend.Frame();
  app::Autoplay bot(game.world(), backend, 5);
  std::ostringstream summary;
  ASSERT_TRUE(bot.Play(2, summary));
  ASSERT_EQ(recorded.size(), 2u);
  // What was written is what was recorded.
  auto last = app::LoadReplay(app::ReplayFolder(dir.str()) + "/" + app::kLastReplay, &error);
  ASSERT_TRUE(last) << error;
  EXPECT_EQ(app::EncodeReplay(*last), app::EncodeReplay(recorded[1]));
  EXPECT_TRUE(fs::exists(app::ReplayFolder(dir.str()) + "/" + app::kBestClassicReplay));
  EXPECT_TRUE(fs::exists(app::ReplayFolder(dir.str()) + "/" + app::kBestExpertReplay));
  for (const app::Replay& r : recorded) {
    const Played p = Play(r);
    EXPECT_TRUE(p.matches) << "score " << p.score << " recorded " << r.score;
  }
}

TEST(ReplayRecording, AGameLeftHalfwayIsKeptAndOnlyTheNewestGamesStay) {
  testsupport::TempDir dir;
  const std::string folder = app::ReplayFolder(dir.str());
  fs::create_directories(folder);
  for (int i = 1; i <= 25; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/game-%06d.rpl", i);
    std::ofstream(folder + name) << "old";
  }
  std::ofstream(folder + "/record-classic-000003.rpl") << "a record";
  app::Options o;
  o.headless = true;
  o.dataDir = dir.str();
  o.seeded = true;
  app::Game game(o, false);
  std::string error;
  ASSERT_TRUE(game.Boot(&error)) << error;
  pe::HeadlessBackend backend(game.world());
  backend.Frame();
  pe::Behaviour* manager = pe::FindBehaviour(*game.world().Find("GameManager"), "Sc_GameManager");
  ASSERT_TRUE(pe::World::CallOp(*manager, "GoToGame", pe::Json::array({false}), nullptr, &error)) << error;
  backend.Frames(240);
  backend.TapWorld({{0.3f, 0.5f}});
  backend.Frames(60);
  ASSERT_TRUE(pe::World::CallOp(*manager, "Menu", pe::Json::array(), nullptr, &error)) << error;
  backend.Frames(2);
  EXPECT_EQ(game.recorder()->lastPath(), folder + "/game-000026.rpl");
  int games = 0;
  for (const auto& e : fs::directory_iterator(folder)) games += e.path().filename().string().rfind("game-", 0) == 0;
  EXPECT_EQ(games, app::ReplayRecorder::kKeptGames);
  EXPECT_FALSE(fs::exists(folder + "/game-000006.rpl"));
  EXPECT_TRUE(fs::exists(folder + "/game-000007.rpl"));
  EXPECT_TRUE(fs::exists(folder + "/record-classic-000003.rpl"));

  auto r = app::LoadReplay(game.recorder()->lastPath(), &error);
  ASSERT_TRUE(r) << error;
  EXPECT_FALSE(r->finished);
  EXPECT_EQ(r->length, 301);  // 239 + the tap + 60 + the frame that leaves
  EXPECT_TRUE(Play(*r).matches);
}

// Playing a replay back never writes into the player's own data folder.
TEST(ReplayPlayback, ThePlayersOwnFolderIsLeftAlone) {
  testsupport::TempDir dir;
  const fs::path file = testsupport::SourceDir() / "tests/fixtures/replays/expert.rpl";
  app::Options o;
  o.headless = true;
  o.dataDir = dir.str();
  o.replay = file.string();
  std::ostringstream out;
  EXPECT_EQ(app::PlayReplay(o, out), 0) << out.str();
  EXPECT_NE(out.str().find("as recorded"), std::string::npos) << out.str();
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(ReplayFormat, EncodingRoundTripsAndDamageIsRefused) {
  app::Replay r = Fixture("classic.rpl");
  r.header.profile.push_back({"diario", "2025-06-01"});  // a daily game's date, a text
  const std::string bytes = app::EncodeReplay(r);
  app::Replay back;
  std::string error;
  ASSERT_TRUE(app::DecodeReplay(bytes, back, &error)) << error;
  EXPECT_EQ(app::EncodeReplay(back), bytes);
  EXPECT_EQ(back.header.profile, r.header.profile);
  ASSERT_EQ(back.frames.size(), r.frames.size());
  EXPECT_EQ(back.frames.back().events, r.frames.back().events);

  // Typed text and the focus come back as they went.
  app::Replay typed = r;
  typed.frames.back().events = {{pe::InputEvent::Text, 0, {}, "Zoë 名前", true},
                                {pe::InputEvent::Focus, 0, {}, {}, false},
                                {pe::InputEvent::KeyDown, 0, {}, "backspace", true}};
  app::Replay typedBack;
  ASSERT_TRUE(app::DecodeReplay(app::EncodeReplay(typed), typedBack, &error)) << error;
  EXPECT_EQ(typedBack.frames.back().events, typed.frames.back().events);
  EXPECT_EQ(app::ReplayToJson(typed)["frames"].back()["events"][0]["text"], "Zoë 名前");

  // Cut anywhere, a file is refused, never misread as a shorter game.
  for (size_t n = 0; n < bytes.size(); ++n) {
    app::Replay part;
    EXPECT_FALSE(app::DecodeReplay(std::string_view(bytes).substr(0, n), part, &error)) << "cut at " << n;
  }
  app::Replay notUtf8 = r;
  notUtf8.frames.back().events = {{pe::InputEvent::Text, 0, {}, "Zo\xeb", true}};  // Latin-1
  app::Replay notUtf8Language = r;
  notUtf8Language.header.language = "Espa\xf1ol";
  app::Replay noSafeArea = r;
  noSafeArea.header.safeTop = std::nanf("");
  app::Replay endlessClock = r;
  endlessClock.header.clock.time.timeScale = INFINITY;
  struct Bad {
    const char* what;
    std::string bytes;
  } bad[] = {
      {"typed text that is not UTF-8", app::EncodeReplay(notUtf8)},
      {"a language that is not UTF-8", app::EncodeReplay(notUtf8Language)},
      {"a safe area that is not a number", app::EncodeReplay(noSafeArea)},
      {"a clock that runs at an infinite rate", app::EncodeReplay(endlessClock)},
      {"another file", "RIFF" + bytes.substr(4)},
      {"another format version", bytes.substr(0, 4) + char(9) + bytes.substr(5)},
      {"bytes after the last event", bytes + std::string("\x00\x02", 2)},
  };
  for (const Bad& b : bad) {
    app::Replay x;
    EXPECT_FALSE(app::DecodeReplay(b.bytes, x, &error)) << b.what;
  }

  const pe::Json j = app::ReplayToJson(r);
  EXPECT_EQ(j["mode"], "classic");
  EXPECT_EQ(j["profile"]["diario"], "2025-06-01");
  EXPECT_EQ(j["length"], r.length);
  EXPECT_EQ(j["stateHash"], app::HashText(r.stateHash));
  EXPECT_EQ(j["frames"].size(), r.frames.size());
  EXPECT_EQ(j["frames"][0]["events"][0]["kind"], "begin");
}

}  // namespace
