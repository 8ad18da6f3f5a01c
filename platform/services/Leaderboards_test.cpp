#include "platform/services/Leaderboards.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "tests/support/TempDir.h"

namespace {

using Score = std::optional<std::int64_t>;

std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

class Leaderboards : public ::testing::Test {
 protected:
  std::unique_ptr<ps::SqliteLeaderboards> Make(bool scripted, std::filesystem::path dir = {}) {
    auto lb = std::make_unique<ps::SqliteLeaderboards>(dir.empty() ? temp.path() : dir, settings, scripted);
    lb->signInSucceeded.Subscribe([this] { events.push_back("succeeded"); });
    lb->signInFailed.Subscribe([this] { events.push_back("failed"); });
    return lb;
  }

  // Runs frames until the automatic sign-in has settled.
  void SignIn(ps::SqliteLeaderboards& lb) {
    lb.ManagedInitialise();
    for (int i = 0; i < settings.signInFrames; ++i) lb.Tick();
  }

  // The answer to one own-score request, which must come on the next frame.
  Score OwnScore(ps::SqliteLeaderboards& lb, const std::string& board) {
    std::optional<Score> answer;
    std::string answeredBoard;
    lb.RequestOwnScore(board, [&](std::string b, Score s) {
      answeredBoard = std::move(b);
      answer = s;
    });
    EXPECT_FALSE(answer.has_value()) << "answered inside the request";
    lb.Tick();
    EXPECT_TRUE(answer.has_value()) << "not answered on the next frame";
    EXPECT_EQ(answeredBoard, board);
    return answer.value_or(std::nullopt);
  }

  testsupport::TempDir temp;
  ps::LeaderboardSettings settings;
  std::vector<std::string> events;
};

TEST_F(Leaderboards, AutomaticSignInTakesAFewFrames) {
  auto lb = Make(false);
  ASSERT_TRUE(lb->DatabaseOpen());
  lb->ManagedInitialise();
  for (int i = 1; i < settings.signInFrames; ++i) lb->Tick();
  EXPECT_FALSE(lb->IsInitialised());
  EXPECT_TRUE(events.empty());
  lb->Tick();
  EXPECT_TRUE(lb->IsInitialised());
  EXPECT_EQ(events, std::vector<std::string>{"succeeded"});

  lb->ManagedInitialise();  // already signed in: no second event
  lb->Initialise();
  for (int i = 0; i < 5; ++i) lb->Tick();
  EXPECT_EQ(events.size(), 1u);
}

TEST_F(Leaderboards, ReportedScoresAreStoredPerBoardAndSurviveReopening) {
  {
    auto lb = Make(false);
    SignIn(*lb);
    EXPECT_EQ(OwnScore(*lb, "NormalRank"), std::nullopt);
    for (std::int64_t s : {100, 250, 80}) lb->ReportScore("NormalRank", s);
    lb->ReportScore("CrazyRank", 40);
    lb->ReportScore("NoSuchRank", 999);
    EXPECT_EQ(lb->Reported("NormalRank"), (std::vector<std::int64_t>{100, 250, 80}));
    EXPECT_EQ(OwnScore(*lb, "NormalRank"), Score(250));
    EXPECT_EQ(OwnScore(*lb, "CrazyRank"), Score(40));
    EXPECT_EQ(OwnScore(*lb, "NoSuchRank"), std::nullopt);
  }
  auto lb = Make(false);
  EXPECT_TRUE(lb->Reported("NormalRank").empty());  // the list is this run's reports
  EXPECT_EQ(OwnScore(*lb, "NormalRank"), std::nullopt) << "answered before sign-in";
  SignIn(*lb);
  EXPECT_EQ(OwnScore(*lb, "NormalRank"), Score(250));

  const std::vector<ps::LeaderboardEntry> top = lb->TopScores("NormalRank", 2);
  ASSERT_EQ(top.size(), 2u);
  EXPECT_EQ(top[0].score, 250);
  EXPECT_EQ(top[0].rank, 1);
  EXPECT_EQ(top[0].player, settings.localPlayer);
  EXPECT_EQ(top[1].score, 100);
  EXPECT_EQ(lb->PlayerRank("NormalRank"), 1);
  EXPECT_TRUE(lb->TopScores("NoSuchRank", 5).empty());
}

TEST_F(Leaderboards, BoardNamesMapToTheConfiguredIdentifiers) {
  {
    auto lb = Make(false);
    SignIn(*lb);
    lb->ReportScore("NormalRank", 70);
  }
  // The same identifier under another game name reads the same board; a new identifier
  // for the old name starts empty.
  settings.boards = {{"NormalRank", "another.board"}, {"Classic", "pulsora.leaderboard.classic"}};
  auto lb = Make(false);
  SignIn(*lb);
  EXPECT_EQ(OwnScore(*lb, "Classic"), Score(70));
  EXPECT_EQ(OwnScore(*lb, "NormalRank"), std::nullopt);
}

// A board of one day is stored beside the configured ones, each day on its own; a name
// that is not the prefix and a date in place is no board.
TEST_F(Leaderboards, DatedBoardsAreKeptPerDay) {
  auto lb = Make(false);
  SignIn(*lb);
  lb->ReportScore("Daily-2025-06-01", 300);
  lb->ReportScore("Daily-2025-06-02", 120);
  for (const char* bad : {"Daily-2025-6-01", "Daily-", "Daily-2025-06-01 ", "daily-2025-06-01", "Daily-2025_06_01"})
    lb->ReportScore(bad, 999);
  EXPECT_EQ(OwnScore(*lb, "Daily-2025-06-01"), Score(300));
  EXPECT_EQ(OwnScore(*lb, "Daily-2025-06-02"), Score(120));
  EXPECT_EQ(OwnScore(*lb, "Daily-2025-06-03"), std::nullopt);
  EXPECT_EQ(OwnScore(*lb, "Daily-2025-6-01"), std::nullopt);
  EXPECT_TRUE(lb->Reported("Daily-2025-6-01").empty());
  EXPECT_EQ(lb->TopScores("Daily-2025-06-01", 5).size(), 1u);
  EXPECT_EQ(lb->PlayerRank("Daily-2025-06-02"), 1);
  EXPECT_EQ(lb->BoardNames(), (std::vector<std::string>{"CrazyRank", "NormalRank"}));
}

TEST_F(Leaderboards, ReportsBeforeSignInAreListedButNotStored) {
  auto lb = Make(false);
  lb->ReportScore("NormalRank", 500);
  EXPECT_EQ(lb->Reported("NormalRank"), std::vector<std::int64_t>{500});
  SignIn(*lb);
  EXPECT_EQ(OwnScore(*lb, "NormalRank"), std::nullopt);
}

TEST_F(Leaderboards, ScreenRequestsNeedASignedInPlayer) {
  auto lb = Make(false);
  lb->ShowLeaderboardScreen("NormalRank");
  EXPECT_EQ(lb->PendingScreenRequest(), std::nullopt);
  SignIn(*lb);
  lb->ShowLeaderboardScreen();
  EXPECT_EQ(lb->PendingScreenRequest(), std::string());
  lb->ShowLeaderboardScreen("CrazyRank");
  EXPECT_EQ(lb->TakeScreenRequest(), std::string("CrazyRank"));
  EXPECT_EQ(lb->PendingScreenRequest(), std::nullopt);
}

TEST_F(Leaderboards, UnusableDatabaseFailsSignInAndIsLeftAlone) {
  // A real database first, so that one case can damage its pages.
  {
    auto lb = Make(false);
    SignIn(*lb);
    for (int i = 0; i < 20; ++i) lb->ReportScore("NormalRank", i);
  }
  const std::filesystem::path file = temp.path() / settings.fileName;
  const std::string healthy = ReadBytes(file);
  ASSERT_GT(healthy.size(), 4096u);
  std::string damaged = healthy;
  // Page 1 (the schema) stays intact, so only a check of the pages finds the damage.
  for (std::size_t i = 4096; i < damaged.size(); i += 7) damaged[i] = '\xA5';

  struct Case {
    const char* name;
    std::string bytes;  // empty: the data folder itself is missing
  };
  const Case cases[] = {
      {"not a database", std::string(3000, 'x')},
      {"damaged pages", damaged},
      {"missing folder", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    events.clear();
    std::filesystem::path dir = temp.path();
    if (c.bytes.empty()) {
      dir = temp.path() / "missing";
    } else {
      WriteBytes(file, c.bytes);
    }
    auto lb = Make(false, dir);
    EXPECT_FALSE(lb->DatabaseOpen());
    SignIn(*lb);
    EXPECT_FALSE(lb->IsInitialised());
    EXPECT_EQ(events, std::vector<std::string>{"failed"});
    lb->ReportScore("NormalRank", 5);
    EXPECT_EQ(OwnScore(*lb, "NormalRank"), std::nullopt);
    EXPECT_TRUE(lb->TopScores("NormalRank", 10).empty());
    lb.reset();
    if (c.bytes.empty()) {
      EXPECT_FALSE(std::filesystem::exists(dir));
    } else {
      EXPECT_EQ(ReadBytes(file), c.bytes);
    }
  }
}

// Another program inside a write transaction on the same file: it can still be read, but
// not written.
class Holder {
 public:
  explicit Holder(const std::filesystem::path& file) {
    EXPECT_EQ(sqlite3_open(file.string().c_str(), &db_), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db_);
  }
  ~Holder() { sqlite3_close(db_); }  // closing ends the transaction

 private:
  sqlite3* db_ = nullptr;
};

TEST_F(Leaderboards, LockedDatabaseLosesNoReportAcrossARestart) {
  settings.busyTimeoutMs = 20;
  const std::filesystem::path pendingFile = temp.path() / settings.pendingFileName;
  {
    auto lb = Make(false);
    SignIn(*lb);
    ASSERT_TRUE(lb->IsInitialised());
    lb->ReportScore("NormalRank", 100);
    Holder other(temp.path() / settings.fileName);
    testing::internal::CaptureStderr();
    lb->ReportScore("NormalRank", 500);
    lb->ReportScore("CrazyRank", 70);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("waits for the next sign-in"), std::string::npos) << said;
    EXPECT_EQ(lb->PendingReportsList(),
              (std::vector<ps::PendingReports::Report>{{"NormalRank", 500}, {"CrazyRank", 70}}));
    EXPECT_EQ(OwnScore(*lb, "NormalRank"), Score(500)) << "a waiting report is the player's score";
    // On disk at once: a crash now loses nothing.
    EXPECT_EQ(ps::PendingReports(pendingFile).reports().size(), 2u);

    // A restart while the other program still holds the board: it opens and reads, but a
    // board that cannot be written is a failed sign-in.
    lb.reset();
    events.clear();
    testing::internal::CaptureStderr();
    auto again = Make(false);
    SignIn(*again);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(events, std::vector<std::string>{"failed"});
    EXPECT_FALSE(again->IsInitialised());
  }
  // The next start, with the board free, stores what waited, in order.
  auto lb = Make(false);
  SignIn(*lb);
  ASSERT_TRUE(lb->IsInitialised());
  EXPECT_TRUE(lb->PendingReportsList().empty());
  EXPECT_FALSE(std::filesystem::exists(pendingFile));
  const auto top = lb->TopScores("NormalRank", 5);
  ASSERT_EQ(top.size(), 2u);
  EXPECT_EQ(top[0].score, 500);
  EXPECT_EQ(top[1].score, 100);
  EXPECT_EQ(OwnScore(*lb, "CrazyRank"), Score(70));
}

TEST(PendingReports, KeepsOnlyWholeReportLines) {
  testsupport::TempDir temp;
  const std::filesystem::path file = temp.path() / "pending";
  WriteBytes(file, "pulsora pending reports 1\nNormalRank\t12\nbroken line\nCrazyRank\t1e5\n\t5\nCrazyRank\t-3\nNormalRank\t9");
  ps::PendingReports p(file);
  EXPECT_EQ(p.reports(), (std::vector<ps::PendingReports::Report>{{"NormalRank", 12}, {"CrazyRank", -3}}));
  EXPECT_EQ(p.Best("NormalRank"), 12);
  EXPECT_EQ(p.Best("Other"), std::nullopt);
  std::string err;
  EXPECT_FALSE(p.Add({"Bad\tName", 1}, &err));
  ASSERT_TRUE(p.Add({"NormalRank", 40}, &err)) << err;
  EXPECT_EQ(ps::PendingReports(file).reports().size(), 3u);
  ASSERT_TRUE(p.DropFirst(3, &err)) << err;
  EXPECT_FALSE(std::filesystem::exists(file));
  WriteBytes(file, "something else\nNormalRank\t12\n");
  EXPECT_TRUE(ps::PendingReports(file).empty());
}

TEST_F(Leaderboards, ScriptedSignInAndScoresFollowTheScript) {
  auto lb = Make(true);
  EXPECT_FALSE(lb->ScriptSignIn(true));  // nothing pending
  lb->ManagedInitialise();
  for (int i = 0; i < 20; ++i) lb->Tick();
  EXPECT_TRUE(lb->SignInPending());
  EXPECT_TRUE(events.empty());

  ASSERT_TRUE(lb->ScriptSignIn(false));
  EXPECT_FALSE(lb->IsInitialised());
  EXPECT_TRUE(events.empty());  // the event comes with the next frame
  lb->Tick();
  EXPECT_EQ(events, std::vector<std::string>{"failed"});

  lb->Initialise();
  ASSERT_TRUE(lb->ScriptSignIn(true));
  lb->Tick();
  EXPECT_TRUE(lb->IsInitialised());
  EXPECT_EQ(events, (std::vector<std::string>{"failed", "succeeded"}));

  lb->ReportScore("CrazyRank", 980);  // stored, but the script decides the own score
  EXPECT_EQ(OwnScore(*lb, "CrazyRank"), std::nullopt);
  ASSERT_TRUE(lb->ScriptSetOwnScore("CrazyRank", 350));
  EXPECT_EQ(OwnScore(*lb, "CrazyRank"), Score(350));
  EXPECT_EQ(OwnScore(*lb, "NormalRank"), std::nullopt);
  ASSERT_TRUE(lb->ScriptSetOwnScore("CrazyRank", std::nullopt));
  EXPECT_EQ(OwnScore(*lb, "CrazyRank"), std::nullopt);
  EXPECT_FALSE(lb->ScriptSetOwnScore("NoSuchRank", 1));
  EXPECT_EQ(lb->Reported("CrazyRank"), std::vector<std::int64_t>{980});
}

TEST_F(Leaderboards, RequestsFromASignInHandlerAreAnsweredOnTheFollowingFrame) {
  auto lb = Make(true);
  std::vector<std::string> answers;
  lb->signInSucceeded.Subscribe([&] {
    lb->RequestOwnScore("NormalRank", [&](std::string b, Score) { answers.push_back(b); });
    lb->RequestOwnScore("CrazyRank", [&](std::string b, Score) { answers.push_back(b); });
  });
  lb->ManagedInitialise();
  lb->ScriptSignIn(true);
  lb->Tick();
  EXPECT_TRUE(answers.empty());
  lb->Tick();
  EXPECT_EQ(answers, (std::vector<std::string>{"NormalRank", "CrazyRank"}));
}

}  // namespace
