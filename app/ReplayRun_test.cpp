// Checking a replay needs no disk: the kept games play as recorded with nowhere to make a
// folder, and the data folder they are given (holding a player's damaged files) is neither
// read nor changed.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "app/ReplayRun.h"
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

}  // namespace
