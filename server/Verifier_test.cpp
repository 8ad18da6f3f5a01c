#include "server/Verifier.h"

#include <gtest/gtest.h>

#include "platform/io/Daily.h"
#include "server/TestPrograms.h"
#include "tests/support/TempDir.h"

namespace {

// The checker against the stand-in game of server/testing/FakeGame.cpp, whose "replay" is a
// few key=value lines saying what to print and how to behave.
class VerifierTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string fake = srvtest::FakeGame();
    ASSERT_FALSE(fake.empty()) << "pulsora_fake_game is not beside PULSORA_SERVER_BIN";
    config_.executable = fake;
    config_.tempRoot = temp_.str();
    config_.cpuSeconds = 1;
    config_.wallSeconds = 3;
    config_.memoryBytes = 256u << 20;
  }
  testsupport::TempDir temp_;
  srv::VerifyConfig config_;
};

TEST_F(VerifierTest, VerdictsFromWhatTheGamePrintsAndHowItEnds) {
  const pio::CivilDate day{2027, 1, 15};
  const std::string daily = pio::DailyBoard(day);
  const std::string daySeed = "seed=" + std::to_string(pio::DailySeed(day)) + "\n";
  struct Case {
    const char* what;
    std::string board;
    std::int64_t reported;
    std::string replay;
    bool verified;
    std::string detail;  // a part of the recorded reason
  } cases[] = {
      {"as recorded, at the reported score", "NormalRank", 120, "score=120\nseed=9\n", true, "as recorded"},
      {"an expert game on the expert board", "CrazyRank", 120, "score=120\nseed=9\nmode=expert\n", true, ""},
      {"the day's seed on the day's board", daily, 75, "score=75\n" + daySeed, true, ""},
      {"clean environment, no network", "NormalRank", 1, "score=1\nseed=1\ncheck-env=1\ncheck-network=1\n", true, ""},
      {"a game that ends elsewhere", "NormalRank", 120, "score=120\nseed=9\nresult=different\n", false,
       "another end"},
      {"a score the replay does not reach", "NormalRank", 121, "score=120\nseed=9\n", false, "the report said 121"},
      {"a classic game on the expert board", "CrazyRank", 120, "score=120\nseed=9\n", false, "classic game"},
      {"another day's seed", daily, 75, "score=75\nseed=12345\n", false, "seed of " + daily},
      {"a file the game refuses", "NormalRank", 120, "unreadable=1\n", false, "not a replay"},
      {"past the CPU limit", "NormalRank", 120, "score=120\nseed=9\nspin=1\n", false, "CPU"},
      {"past the wall clock", "NormalRank", 120, "score=120\nseed=9\nsleep=20\n", false, "ran past"},
      {"past the memory limit", "NormalRank", 120, "score=120\nseed=9\nallocate=512\n", false, "signal"},
  };
  for (const auto& c : cases) {
    auto playback = srv::RunPlayback(config_, c.replay);
    auto verdict = srv::Judge({"t", c.board, c.reported, ""}, playback);
    ASSERT_TRUE(verdict) << c.what << ": " << playback.problem;
    EXPECT_EQ(verdict->verified, c.verified) << c.what << ": " << verdict->detail;
    EXPECT_NE(verdict->detail.find(c.detail), std::string::npos) << c.what << ": " << verdict->detail;
    EXPECT_TRUE(playback.isolated) << c.what << ": the game ran with the network";
  }
  // Every game's folder is gone again.
  EXPECT_TRUE(std::filesystem::is_empty(temp_.path()));
}

TEST_F(VerifierTest, AGameThatCannotRunGivesNoVerdict) {
  config_.executable = (temp_.path() / "no-such-game").string();
  auto playback = srv::RunPlayback(config_, "score=1\n");
  EXPECT_FALSE(playback.started);
  EXPECT_FALSE(srv::Judge({"t", "NormalRank", 1, ""}, playback));
}

}  // namespace
