#include "server/Verifier.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "platform/io/Daily.h"
#include "server/Crypto.h"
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

// A report that the fake game's defaults (600 frames, 10 s played, 12 hits) agree with.
srv::PendingReplay Claim(const std::string& board, std::int64_t score) {
  return {"t", board, score, 10, 12, 1000, 1015, ""};
}
const std::string kAgrees = "run=t\nplayed=10\nhits=12\n";

TEST_F(VerifierTest, VerdictsFromWhatTheGamePrintsAndHowItEnds) {
  struct Case {
    const char* what;
    std::string board;
    std::string replay;
    std::string status;
    std::string detail;  // a part of the recorded reason
  } cases[] = {
      {"as recorded, at the reported score", "NormalRank", "score=120\nseed=9\n", "verified", "as recorded"},
      {"an expert game on the expert board", "CrazyRank", "score=120\nseed=9\nmode=expert\n", "verified", ""},
      {"clean environment, no network", "NormalRank", "score=120\nseed=9\ncheck-env=1\ncheck-network=1\n", "verified",
       ""},
      {"a game that ends elsewhere", "NormalRank", "score=120\nseed=9\nresult=different\n", "mismatch", "another end"},
      {"a header value the game refuses", "NormalRank", "score=120\nseed=9\nrefuse=1\n", "mismatch", "booster level"},
      {"a file the game refuses", "NormalRank", "unreadable=1\n", "mismatch", "not a replay"},
      {"another content version", "NormalRank", "score=120\nseed=9\noutdated=1\n", "outdated", "content version 1"},
      {"past the CPU limit", "NormalRank", "score=120\nseed=9\nspin=1\n", "unchecked", "CPU"},
      {"past the wall clock", "NormalRank", "score=120\nseed=9\nsleep=20\n", "unchecked", "ran past"},
      {"past the memory limit", "NormalRank", "score=120\nseed=9\nallocate=512\n", "unchecked", "signal"},
  };
  for (const auto& c : cases) {
    auto playback = srv::RunPlayback(config_, kAgrees + c.replay);
    auto verdict = srv::Judge(Claim(c.board, 120), playback, 9);
    ASSERT_TRUE(verdict) << c.what << ": " << playback.problem;
    EXPECT_EQ(verdict->status, c.status) << c.what << ": " << verdict->detail;
    EXPECT_NE(verdict->detail.find(c.detail), std::string::npos) << c.what << ": " << verdict->detail;
    EXPECT_TRUE(playback.isolated) << c.what << ": the game ran with the network";
  }
  // Every game's folder is gone again.
  EXPECT_TRUE(std::filesystem::is_empty(temp_.path()));
}

TEST_F(VerifierTest, TheHeaderAndThePlayedFiguresReachThePlayback) {
  auto p = srv::RunPlayback(config_, "score=321\nseed=77\nrun=abc\nlength=19260\nplayed=321.25\nhits=140\n"
                                     "taps=10:100:200,10:300.4:400,99:5:6\n");
  ASSERT_TRUE(p.asRecorded) << p.problem;
  EXPECT_EQ(p.run, "abc");
  EXPECT_EQ(p.seed, 77u);
  EXPECT_EQ(p.length, 19260);
  EXPECT_NEAR(p.dt * 60, 1, 1e-6);
  EXPECT_DOUBLE_EQ(p.played, 321.25);
  EXPECT_EQ(p.hits, 140);
  EXPECT_EQ(p.taps, (std::vector<srv::Tap>{{10, 100, 200}, {10, 300.4f, 400}, {99, 5, 6}}));
}

// A replay longer than its ticket's time until the report is refused from its header alone:
// it costs no playback (the stand-in would spin past the CPU limit if it were played).
TEST_F(VerifierTest, AGameLongerThanItsTicketLivedIsNotPlayed) {
  const std::string replay = "score=321\nseed=77\nrun=abc\nlength=19260\nspin=1\n";  // 321 s
  config_.longestGame = 300;
  auto p = srv::RunPlayback(config_, replay);
  EXPECT_FALSE(p.asRecorded);
  EXPECT_NE(p.problem.find("longer than its ticket had"), std::string::npos) << p.problem;
  config_.longestGame = 330;
  p = srv::RunPlayback(config_, "score=321\nseed=77\nrun=abc\nlength=19260\n");
  EXPECT_TRUE(p.asRecorded) << p.problem;
}

TEST_F(VerifierTest, AGameThatCannotRunGivesNoVerdict) {
  config_.executable = (temp_.path() / "no-such-game").string();
  auto playback = srv::RunPlayback(config_, "score=1\n");
  EXPECT_FALSE(playback.started);
  EXPECT_FALSE(srv::Judge(Claim("NormalRank", 1), playback, 0));
  // Nor one that cannot be confined as promised: a root server with no user to run it as
  // never runs it as root.
  if (geteuid() == 0) {
    config_.executable = srvtest::FakeGame();
    config_.user = "no-such-user-here";
    playback = srv::RunPlayback(config_, "score=1\nseed=1\n");
    EXPECT_FALSE(playback.started);
    EXPECT_NE(playback.problem.find("no user no-such-user-here"), std::string::npos) << playback.problem;
    EXPECT_FALSE(srv::Judge(Claim("NormalRank", 1), playback, 0));
  }
}

// What the game printed, as the checker reads it; each case spoils one thing of an honest
// game of 321 s (19260 frames) reported 330 s after its ticket.
TEST(PlayedGame, TheScoreCurveIsReadBetweenTheScoreAndTheVerdict) {
  const std::string score = "score 300  hash 00000000000000ab  frames 600  seconds 0.01  played 3  hits 30\n";
  std::string longest = "curve", tooLong;
  for (std::size_t i = 0; i < srv::kMaxCurve; ++i) longest += " " + std::to_string(i);
  tooLong = longest + " 3600";
  struct Case {
    const char* what;
    std::string out;
    int exit;
    bool asRecorded;
    std::vector<std::int64_t> curve;
  } cases[] = {
      {"a curve", score + "curve 0 40 120 300\nas recorded\n", 0, true, {0, 40, 120, 300}},
      {"no curve (an older game)", score + "as recorded\n", 0, true, {}},
      {"a curve that does not read", score + "curve 0 40 x 300\nas recorded\n", 0, true, {}},
      {"a negative value", score + "curve 0 -4\nas recorded\n", 0, true, {}},
      {"past an hour's values", score + tooLong + "\nas recorded\n", 0, true, {}},
      {"a curve, then another end", score + "curve 0 1\nDIFFERENT from the recording\n", 3, false, {0, 1}},
  };
  for (const auto& c : cases) {
    srv::Playback p;
    srv::ReadPlayedGame(c.out, "", c.exit, p);
    EXPECT_EQ(p.asRecorded, c.asRecorded) << c.what << ": " << p.problem;
    EXPECT_EQ(p.curve, c.curve) << c.what;
    EXPECT_EQ(p.score, 300) << c.what;
  }
  srv::Playback full;
  srv::ReadPlayedGame(score + longest + "\nas recorded\n", "", 0, full);
  ASSERT_EQ(full.curve.size(), srv::kMaxCurve);
  EXPECT_EQ(full.curve.back(), 3599);
  EXPECT_EQ(srv::DecodeCurve(srv::EncodeCurve(full.curve)), full.curve);
}

TEST(Judge, EveryFigureOfTheReportMustBeWhatTheReplayPlays) {
  srv::Playback honest;
  honest.started = honest.asRecorded = true;
  honest.score = 1496;
  honest.played = 318.4;
  honest.hits = 140;
  honest.seed = 4242;
  honest.mode = "classic";
  honest.run = "ticket-a";
  honest.length = 19260;
  honest.dt = 1.0 / 60;
  const srv::PendingReplay report{"ticket-a", "NormalRank", 1496, 318.4, 140, 10'000, 10'330, ""};
  ASSERT_EQ(srv::Judge(report, honest, 4242)->status, "verified");

  struct Case {
    const char* what;
    void (*spoil)(srv::Playback&, srv::PendingReplay&);
    const char* status;
    const char* detail;
  } cases[] = {
      {"reported as 2 s", [](auto&, auto& r) { r.seconds = 2; }, "mismatch", "the report said 2.0 s"},
      {"reported with 15 hits", [](auto&, auto& r) { r.hits = 15; }, "mismatch", "140 hits, the report said 15"},
      {"a higher score", [](auto&, auto& r) { r.score = 1798; }, "mismatch", "the report said 1798"},
      {"seconds within the tolerance", [](auto&, auto& r) { r.seconds = 318.45; }, "verified", ""},
      {"another player's replay", [](auto& p, auto&) { p.run = "ticket-b"; }, "mismatch", "another ticket"},
      {"a replay of no ticket", [](auto& p, auto&) { p.run = ""; }, "mismatch", "names no ticket"},
      {"a seed chosen by the player", [](auto& p, auto&) { p.seed = 1; }, "mismatch", "ticket's seed"},
      {"an expert game", [](auto& p, auto&) { p.mode = "expert"; }, "mismatch", "expert game"},
      {"fast-forwarded: reported 60 s after its ticket",
       [](auto&, auto& r) { r.reported = r.issued + 60; }, "mismatch", "only 60.0 s passed"},
      {"a report 1 s before the game could end", [](auto&, auto& r) { r.reported = r.issued + 320; }, "verified", ""},
      {"3 s before", [](auto&, auto& r) { r.reported = r.issued + 318; }, "mismatch", "only 318.0 s passed"},
      {"slowed: reported an hour after its ticket",
       [](auto&, auto& r) { r.reported = r.issued + 3600; }, "mismatch", "lasts only 321.0 s"},
      {"the latest report allowed", [](auto&, auto& r) { r.reported = r.issued + 321 + 120 + 80; }, "verified", ""},
      {"just past it", [](auto&, auto& r) { r.reported = r.issued + 321 + 120 + 82; }, "mismatch", "passed between"},
      {"another content version",
       [](auto& p, auto&) {
         p.asRecorded = false;
         p.outdated = true;
         p.problem = "outdated: recorded with content version 1, this game plays 2";
       },
       "outdated", "content version 1"},
      {"stopped by its limits",
       [](auto& p, auto&) {
         p.asRecorded = false;
         p.exhausted = true;
         p.problem = "the game ran out of CPU time";
       },
       "unchecked", "CPU"},
  };
  for (const auto& c : cases) {
    srv::Playback p = honest;
    srv::PendingReplay r = report;
    c.spoil(p, r);
    auto verdict = srv::Judge(r, p, 4242);
    ASSERT_TRUE(verdict) << c.what;
    EXPECT_EQ(verdict->status, c.status) << c.what << ": " << verdict->detail;
    EXPECT_NE(verdict->detail.find(c.detail), std::string::npos) << c.what << ": " << verdict->detail;
  }
}

TEST(Judge, SeedsAreTheTicketsOrTheDays) {
  const srv::Signer signer(std::vector<std::uint8_t>(32, 7)), other(std::vector<std::uint8_t>(32, 8));
  const std::string a(32, 'a'), b(32, 'b');
  // Another ticket or another key gives another seed; every seed is exact in JavaScript.
  EXPECT_EQ(srv::ExpectedSeed(signer, "NormalRank", a), signer.RunSeed(a));
  EXPECT_EQ(srv::ExpectedSeed(signer, "CrazyRank", a), signer.RunSeed(a));
  EXPECT_NE(signer.RunSeed(a), signer.RunSeed(b));
  EXPECT_NE(signer.RunSeed(a), other.RunSeed(a));
  for (const auto& id : {a, b}) EXPECT_LT(signer.RunSeed(id), 1ull << 48);
  // A daily game is the day's, whoever plays it.
  const pio::CivilDate day{2027, 1, 15};
  EXPECT_EQ(srv::ExpectedSeed(signer, pio::DailyBoard(day), a), pio::DailySeed(day));
  EXPECT_EQ(srv::ExpectedSeed(other, pio::DailyBoard(day), b), pio::DailySeed(day));
}

// Taps of a made-up game: one every 20 to 60 frames, anywhere on the screen.
std::vector<srv::Tap> Game(unsigned seed, int n) {
  std::mt19937 random(seed);
  std::vector<srv::Tap> taps;
  long frame = 30;
  for (int i = 0; i < n; ++i) {
    frame += std::uniform_int_distribution<long>(20, 60)(random);
    taps.push_back({frame, std::uniform_real_distribution<float>(0, 540)(random),
                    std::uniform_real_distribution<float>(0, 960)(random)});
  }
  return taps;
}

TEST(Copies, NudgedTouchesAreStillACopyAndOtherGamesAreNot) {
  const auto original = Game(1, 200);
  std::mt19937 random(9);
  auto nudged = original;
  for (auto& t : nudged) {
    t.frame += std::uniform_int_distribution<long>(-5, 5)(random);
    t.x += std::uniform_real_distribution<float>(-12, 12)(random);
    t.y += std::uniform_real_distribution<float>(-12, 12)(random);
  }
  auto padded = original;  // a copy with many taps of its own added
  for (const auto& t : Game(2, 150)) padded.push_back(t);
  auto half = original;  // half the game copied, the rest its own
  for (std::size_t i = 100; i < half.size(); ++i) half[i] = Game(3, 200)[i];
  auto late = original;  // the same places a little later each time: another game
  for (auto& t : late) t.frame += 10;
  auto far = original;
  for (auto& t : far) t.x += 40;
  const std::vector<srv::Tap> few(original.begin(), original.begin() + 10);

  struct Case {
    const char* what;
    std::vector<srv::Tap> taps;
    bool copied;
  } cases[] = {
      {"the same taps", original, true},
      {"every tap nudged by up to 5 frames and 12 points", nudged, true},
      {"padded with taps of its own", padded, true},
      {"another game", Game(4, 200), false},
      {"half of it copied", half, false},
      {"every tap 10 frames later", late, false},
      {"every tap 40 points away", far, false},
      {"too few taps to tell", few, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(srv::Copies(c.taps, original), c.copied) << c.what << ": " << srv::MatchedShare(c.taps, original);
    EXPECT_EQ(srv::Copies(original, c.taps), c.copied) << c.what << " (the other way)";
  }
  // One tap of the original cannot stand for many of the copy's.
  std::vector<srv::Tap> same(30, original[0]);
  auto once = Game(5, 30);
  once[0] = original[0];
  EXPECT_LT(srv::MatchedShare(same, once), 0.1);
}

TEST(Copies, TheKeptFormReadsBackToWholePoints) {
  const std::vector<srv::Tap> taps = {{5, 10.4f, 20.6f}, {5, -3.2f, 1e9f}, {70000, 539.5f, 0}, {3, 1, 1}};
  auto back = srv::DecodeTaps(srv::EncodeTaps(taps));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, (std::vector<srv::Tap>{{3, 1, 1}, {5, 10, 21}, {5, -3, 1e6f}, {70000, 540, 0}}));
  EXPECT_TRUE(srv::DecodeTaps(srv::EncodeTaps({})).value().empty());
  EXPECT_FALSE(srv::DecodeTaps("not*base64"));
  EXPECT_FALSE(srv::DecodeTaps(srv::Base64Url(std::string(1, '\x80'))));  // cut short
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
  auto verdict = srv::Judge(Claim("NormalRank", 1), playback, 0);
  ASSERT_TRUE(verdict);
  EXPECT_NE(verdict->status, "verified");
  EXPECT_NE(verdict->detail.find("refused the replay"), std::string::npos) << verdict->detail;
  EXPECT_NE(verdict->detail.find("escape: reached nothing"), std::string::npos) << verdict->detail;
  EXPECT_FALSE(std::filesystem::exists(written));
  std::ifstream after(db);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(after), {}), "SQLite format 3");
}

}  // namespace
