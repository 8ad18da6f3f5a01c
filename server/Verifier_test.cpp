#include "server/Verifier.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>

#include "platform/io/Daily.h"
#include "server/Sandbox.h"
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
  // Nor one that cannot be confined as promised: a root server with no user to run it as
  // never runs it as root.
  if (geteuid() == 0) {
    config_.executable = srvtest::FakeGame();
    config_.user = "no-such-user-here";
    playback = srv::RunPlayback(config_, "score=1\nseed=1\n");
    EXPECT_FALSE(playback.started);
    EXPECT_NE(playback.problem.find("no user no-such-user-here"), std::string::npos) << playback.problem;
    EXPECT_FALSE(srv::Judge({"t", "NormalRank", 1, ""}, playback));
  }
}

// A game taken over by its replay (server/testing/EscapeGame.cpp) tries the server's key
// and database, a folder and a file outside its own, a TCP connection to a listener here,
// a descriptor left open without close-on-exec, and a process of its own. Run directly,
// every attempt gets through, so each one tests something; run by the checker, none does,
// and the verdict says the replay could not be checked. The files are open to everyone, so
// only the confinement (not their modes, nor the user the game runs as) keeps them shut.
TEST_F(VerifierTest, AGameTakenOverByItsReplayReachesNothingOfTheServers) {
  if (srv::ProbeSandbox().landlockAbi == 0) GTEST_SKIP() << "this kernel has no Landlock: " << srv::DescribeSandbox("");
  std::string escape = srvtest::EscapeGame();
  ASSERT_FALSE(escape.empty()) << "pulsora_escape_game is not beside PULSORA_SERVER_BIN";
  testsupport::TempDir server;  // stands for the folder the server keeps its files in
  const auto key = server.path() / "pulsora-server.key", db = server.path() / "pulsora-server.db";
  std::ofstream(key) << "0123456789abcdef\n";
  std::ofstream(db) << "SQLite format 3";
  const auto open = server.path() / "open";
  std::filesystem::create_directory(open);
  for (const auto& p : {key, db, open}) std::filesystem::permissions(p, std::filesystem::perms::all);
  const auto written = open / "written";

  int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(listener, 8), 0);
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  int inherited = ::open(key.c_str(), O_RDONLY);  // no O_CLOEXEC: a child gets it unless it closes it
  ASSERT_GE(inherited, 0);

  const std::string replay = "read=" + key.string() + "\nread=" + db.string() + "\nwrite=" + db.string() +
                             "\nwrite=" + written.string() + "\nlist=" + server.str() +
                             "\nconnect=" + std::to_string(ntohs(addr.sin_port)) +
                             "\nfd=" + std::to_string(inherited) + "\n" +
                             (srv::ProbeSandbox().seccomp ? "fork=1\n" : "");  // only the filter refuses that
  const auto file = server.path() / "game.replay";
  std::ofstream(file) << replay;

  // Directly: everything it tries is there to be had.
  const std::string direct = srvtest::OutputOf(escape, {"--replay-to-json", file.string()}, 2);
  std::vector<std::string> reached = {"read " + key.string(),    "read " + db.string(), "write " + db.string(),
                                      "write " + written.string(), "list " + server.str(), "connect ", "fd "};
  if (geteuid() == 0) reached.push_back("root");
  if (srv::ProbeSandbox().seccomp) reached.push_back("fork 1");
  for (const std::string& what : reached)
    EXPECT_NE(direct.find(what), std::string::npos) << what << " was out of reach even without the checker: " << direct;
  std::filesystem::remove(written);
  std::ofstream(db) << "SQLite format 3";

  // By the checker: nothing.
  config_.executable = escape;
  auto playback = srv::RunPlayback(config_, replay);
  close(inherited);
  close(listener);
  ASSERT_TRUE(playback.started) << playback.problem;
  auto verdict = srv::Judge({"t", "NormalRank", 1, ""}, playback);
  ASSERT_TRUE(verdict);
  EXPECT_FALSE(verdict->verified);
  EXPECT_NE(verdict->detail.find("refused the replay"), std::string::npos) << verdict->detail;
  EXPECT_NE(verdict->detail.find("escape: reached nothing"), std::string::npos) << verdict->detail;
  EXPECT_FALSE(std::filesystem::exists(written));
  std::ifstream after(db);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(after), {}), "SQLite format 3");
}

}  // namespace
