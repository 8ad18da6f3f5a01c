// Checking a replay needs no disk: the kept games play as recorded with nowhere to make a
// folder, and the data folder they are given (holding a player's damaged files) is neither
// read nor changed.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>

#include "app/Game.h"
#include "app/ReplayPlayer.h"
#include "app/ReplayRecorder.h"
#include "app/ReplayRun.h"
#include "platform/headless/Headless.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

std::map<std::string, std::string> Contents(const fs::path& folder) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    if (e.is_directory()) {
      out[fs::relative(e.path(), folder).string() + "/"];
      continue;
    }
    std::ifstream f(e.path(), std::ios::binary);
    out[fs::relative(e.path(), folder).string()] = std::string(std::istreambuf_iterator<char>(f), {});
  }
  return out;
}

// TMPDIR for the life of the object.
struct TempDirVariable {
  std::optional<std::string> old;
  explicit TempDirVariable(const std::string& value) {
    if (const char* v = getenv("TMPDIR")) old = v;
    setenv("TMPDIR", value.c_str(), 1);
  }
  ~TempDirVariable() {
    if (old) setenv("TMPDIR", old->c_str(), 1);
    else unsetenv("TMPDIR");
  }
};

TEST(ReplayCheckTest, KeptGamesPlayAsRecordedWithoutTouchingAnyFolder) {
  testsupport::TempDir root;
  // Where the system's temporary folders go is a file: no folder can be made there.
  const fs::path blocked = root.path() / "no-temp";
  std::ofstream(blocked) << "a file, not a folder";
  const fs::path data = root.path() / "data";
  fs::create_directories(data);
  // What a player's folder may hold; reading any of these would set aside, repair or
  // rewrite it, and a save or settings of theirs would change the game.
  std::ofstream(data / "playerInfo.dat") << "not a save";
  std::ofstream(data / "settings.json") << "{broken";
  std::ofstream(data / "leaderboards.db") << "not a database";
  const auto before = Contents(root.path());
  TempDirVariable tmp(blocked.string());

  for (const char* name : {"classic.rpl", "classic-second.rpl", "expert.rpl"}) {
    SCOPED_TRACE(name);
    std::string error;
    auto r = app::LoadReplay((testsupport::SourceDir() / "tests/fixtures/replays" / name).string(), &error);
    ASSERT_TRUE(r) << error;
    app::Options base;
    base.dataDir = data.string();
    const app::ReplayOutcome o = app::ReplayHeadless(base, *r);
    ASSERT_TRUE(o.ok) << o.error;
    EXPECT_TRUE(o.matches);
    EXPECT_EQ(o.score, r->score);
    EXPECT_EQ(Contents(root.path()), before);
  }
}

// The score by second of played time, which the server keeps to race the day's best
// against: S0 is 0, Sk is the score on the first frame at which k seconds had been played,
// and the final score ends it; the playback prints it between its two lines.
TEST(ReplayCheckTest, ThePlaybackGivesTheScoreAfterEverySecondPlayed) {
  std::string error;
  auto r = app::LoadReplay((testsupport::SourceDir() / "tests/fixtures/replays/classic.rpl").string(), &error);
  ASSERT_TRUE(r) << error;
  app::Options base;
  const app::ReplayOutcome o = app::ReplayHeadless(base, *r);
  ASSERT_TRUE(o.ok) << o.error;
  ASSERT_GT(o.played, 10.0f);
  ASSERT_EQ(o.curve.size(), static_cast<size_t>(std::ceil(o.played)) + 1);
  EXPECT_EQ(o.curve.front(), 0);
  EXPECT_EQ(o.curve.back(), std::llround(o.score));

  // The same game stepped by hand, its score read on every frame.
  app::Options options = app::PlaybackOptions(base, *r, base.dataDir);
  options.keepsData = false;
  options.headless = true;
  app::Game game(options, false);
  ASSERT_TRUE(game.Boot(&error)) << error;
  pe::HeadlessBackend backend(game.world(), r->header.dt);
  backend.Frame();  // the first scene's first frame, as a check plays it
  app::ReplayPlayer player(game.world(), *r);
  ASSERT_TRUE(player.Begin(&error)) << error;
  std::vector<long long> expected = {0};
  while (player.Frame() || !player.done()) {
    const float played = player.PlayedSoFar();
    const long long score = std::llround(app::GameScore(app::GameController(game.world())));
    while (static_cast<float>(expected.size()) <= played) expected.push_back(score);
    if (player.done()) break;
  }
  expected.push_back(std::llround(player.score()));
  EXPECT_EQ(o.curve, expected);

  base.replay = (testsupport::SourceDir() / "tests/fixtures/replays/classic.rpl").string();
  base.headless = true;
  std::ostringstream out;
  ASSERT_EQ(app::PlayReplay(base, out), 0);
  std::istringstream lines(out.str());
  std::string first, second, third;
  std::getline(lines, first);
  std::getline(lines, second);
  std::getline(lines, third);
  std::string curve = "curve";
  for (long long v : o.curve) curve += " " + std::to_string(v);
  EXPECT_EQ(second, curve);
  EXPECT_EQ(third, "as recorded");
}

}  // namespace
