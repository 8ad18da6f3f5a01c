#include "server/Api.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

#include "platform/io/Daily.h"
#include "server/Crypto.h"
#include "server/TestDatabase.h"
#include "server/TestPrograms.h"
#include "tests/support/TempDir.h"

namespace {

using nlohmann::json;

// One API on a fresh database of the backend under test, with a clock the test moves.
class ApiTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (GetParam() == "postgres" && !srvtest::PostgresAdmin()) GTEST_SKIP() << "PULSORA_TEST_PG is not set";
    db_ = std::make_unique<srvtest::TestDatabase>(GetParam());
    storage_ = db_->Open();
    MakeApi({});
  }

  void MakeApi(srv::RateLimits limits, std::optional<srv::VerifyConfig> verify = std::nullopt) {
    api_.reset();
    srv::ApiConfig config;
    config.now = [this] { return now_; };
    config.limits = limits;
    config.verify = verify;
    api_ = std::make_unique<srv::Api>(*storage_, srv::Signer(std::vector<std::uint8_t>(32, 7)), config);
  }

  srv::ApiResponse Call(const std::string& method, const std::string& path, const std::string& body = "",
                        const std::string& token = "", const std::string& remote = "10.0.0.1") {
    srv::ApiRequest r;
    r.method = method;
    auto q = path.find('?');
    r.path = path.substr(0, q);
    if (q != std::string::npos) {
      auto kv = path.substr(q + 1);
      r.query[kv.substr(0, kv.find('='))] = kv.substr(kv.find('=') + 1);
    }
    r.body = body;
    if (!token.empty()) r.authorization = "Bearer " + token;
    r.remote = remote;
    return api_->Handle(r);
  }

  struct Account {
    std::int64_t id;
    std::string secret;
    std::string token;
  };

  // A fresh session, as the game signs in again after a day.
  void SignIn(Account& a) {
    auto s = Call("POST", "/v1/sessions", json{{"player", a.id}, {"secret", a.secret}}.dump());
    EXPECT_EQ(s.status, 200) << s.body;
    a.token = s.body.value("token", "");
  }

  Account SignUp(const std::string& name = "") {
    Account a{0, srv::Hex(srv::RandomBytes(32)), ""};
    json body = {{"secret", a.secret}};
    if (!name.empty()) body["name"] = name;
    auto r = Call("POST", "/v1/players", body.dump());
    EXPECT_EQ(r.status, 201) << r.body;
    a.id = r.body.value("player", std::int64_t{0});
    SignIn(a);
    return a;
  }

  std::string Ticket(const Account& a, const std::string& board = "NormalRank") {
    auto r = Call("POST", "/v1/runs", json{{"board", board}}.dump(), a.token);
    EXPECT_EQ(r.status, 201) << r.body;
    return r.body.value("ticket", "");
  }

  srv::ApiResponse Report(const Account& a, const std::string& ticket, std::int64_t score, double seconds,
                          std::int64_t hits) {
    return Call("POST", "/v1/scores", json{{"ticket", ticket}, {"score", score}, {"seconds", seconds}, {"hits", hits}}.dump(),
                a.token);
  }

  // A report of a believable game: the clock moves on by the game's length first.
  srv::ApiResponse Play(const Account& a, std::int64_t score, const std::string& board = "NormalRank") {
    auto t = Ticket(a, board);
    now_ += 120;
    return Report(a, t, score, 100, std::min<std::int64_t>(score, 100));
  }

  double now_ = 1'800'000'000;
  std::unique_ptr<srvtest::TestDatabase> db_;
  std::unique_ptr<srv::Storage> storage_;
  std::unique_ptr<srv::Api> api_;
};

TEST_P(ApiTest, AccountNameSessionTicketAndScoreRoundTrip) {
  auto a = SignUp();
  auto name = Call("GET", "/v1/boards/NormalRank/top").body["entries"];
  EXPECT_TRUE(name.empty());
  auto r = Play(a, 340);
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.body, (json{{"rank", 1}, {"best", 340}}));
  // A new player is "Player-" and four characters until they choose a name.
  auto top = Call("GET", "/v1/boards/NormalRank/top?n=10").body;
  ASSERT_EQ(top["entries"].size(), 1u);
  EXPECT_EQ(top["board"], "NormalRank");
  std::string shown = top["entries"][0]["name"];
  EXPECT_EQ(shown.rfind("Player-", 0), 0u);
  EXPECT_EQ(shown.size(), 11u);

  auto renamed = Call("PUT", "/v1/players/me/name", R"({"name":"  Ana María 李 "})", a.token);
  ASSERT_EQ(renamed.status, 200) << renamed.body;
  EXPECT_EQ(renamed.body["name"], "Ana María 李");
  EXPECT_EQ(Call("GET", "/v1/boards/NormalRank/top").body["entries"][0]["name"], "Ana María 李");
  EXPECT_EQ(Call("GET", "/v1/boards/NormalRank/me", "", a.token).body,
            (json{{"rank", 1}, {"score", 340}, {"verified", false}}));

  // A lower score later keeps the best; the boards are separate.
  EXPECT_EQ(Play(a, 100).body, (json{{"rank", 1}, {"best", 340}}));
  auto crazy = Call("GET", "/v1/boards/CrazyRank/me", "", a.token);
  EXPECT_EQ(crazy.status, 404);
  EXPECT_TRUE(crazy.body["score"].is_null());
}

TEST_P(ApiTest, EveryRefusedReportHasItsOwnCodeAndChangesNothing) {
  auto a = SignUp(), b = SignUp();
  auto t = Ticket(a);
  now_ += 70;
  ASSERT_EQ(Report(a, t, 50, 60, 20).status, 200);
  std::string fresh = Ticket(a);
  std::string tampered = fresh;
  tampered[tampered.size() - 3] = tampered[tampered.size() - 3] == 'A' ? 'B' : 'A';
  std::string old = Ticket(a);
  now_ += 70;
  std::string foreign = Ticket(b);

  struct Case {
    const char* what;
    std::string ticket;
    std::int64_t score;
    double seconds;
    std::int64_t hits;
    double advance;
    const char* code;
  } cases[] = {
      {"a signature that does not hold", tampered, 60, 30, 20, 0, "bad_ticket"},
      {"not a ticket at all", "hello.world", 60, 30, 20, 0, "bad_ticket"},
      {"a session token for a ticket", a.token, 60, 30, 20, 0, "bad_ticket"},
      {"another player's ticket", foreign, 60, 30, 20, 0, "bad_ticket"},
      {"a ticket used already", t, 60, 30, 20, 0, "used_ticket"},
      {"more game time than has passed since the ticket", fresh, 60, 200, 20, 0, "implausible"},
      {"more points than the hits can earn", fresh, 5000, 60, 20, 0, "implausible"},
      {"more hits than spheres and touches allow", fresh, 5000, 60, 2000, 0, "implausible"},
      {"fewer points than hits", fresh, 10, 60, 20, 0, "implausible"},
      {"a ticket past its lifetime", old, 60, 30, 20, 8 * 24 * 3600, "expired_ticket"},
  };
  for (const auto& c : cases) {
    if (c.advance > 0) {
      now_ += c.advance;
      SignIn(a);
    }
    auto r = Report(a, c.ticket, c.score, c.seconds, c.hits);
    EXPECT_EQ(r.status, 422) << c.what;
    EXPECT_EQ(r.body.value("error", ""), c.code) << c.what << ": " << r.body;
  }
  EXPECT_EQ(Call("GET", "/v1/boards/NormalRank/me", "", a.token).body["score"], 50);
  EXPECT_EQ(storage_->CountReports(), 1);
  // A ticket is for its own board only, and one score only: reporting an expert ticket
  // lands on CrazyRank.
  auto expert = Ticket(a, "CrazyRank");
  now_ += 100;
  ASSERT_EQ(Report(a, expert, 70, 90, 30).status, 200);
  EXPECT_EQ(Call("GET", "/v1/boards/CrazyRank/me", "", a.token).body["score"], 70);
  EXPECT_EQ(Call("GET", "/v1/boards/NormalRank/me", "", a.token).body["score"], 50);
}

TEST_P(ApiTest, BadRequestsGetTheirCodes) {
  auto a = SignUp();
  std::string secret = srv::Hex(srv::RandomBytes(32));
  struct Case {
    const char* method;
    const char* path;
    std::string body;
    bool auth;
    int status;
    const char* code;
  } cases[] = {
      {"POST", "/v1/players", "{not json", false, 400, "bad_request"},
      {"POST", "/v1/players", "[1,2]", false, 400, "bad_request"},
      {"POST", "/v1/players", R"({"secret": 12})", false, 400, "bad_request"},
      {"POST", "/v1/players", R"({"secret": "abc"})", false, 400, "bad_request"},
      {"POST", "/v1/players", json{{"secret", secret}, {"name", "ab"}}.dump(), false, 400, "bad_request"},
      {"POST", "/v1/players", json{{"secret", secret}, {"name", "drop;table"}}.dump(), false, 400, "bad_request"},
      {"POST", "/v1/sessions", json{{"player", a.id}, {"secret", secret}}.dump(), false, 401, "unauthorized"},
      {"POST", "/v1/sessions", json{{"player", 99999}, {"secret", secret}}.dump(), false, 401, "unauthorized"},
      {"POST", "/v1/sessions", json{{"player", "1"}, {"secret", secret}}.dump(), false, 400, "bad_request"},
      {"PUT", "/v1/players/me/name", R"({"name":"Valid Name"})", false, 401, "unauthorized"},
      {"PUT", "/v1/players/me/name", R"({"name":"this name is far too long"})", true, 400, "bad_request"},
      {"PUT", "/v1/players/me/name", R"({"name":"tab\there"})", true, 400, "bad_request"},
      {"POST", "/v1/runs", R"({"board":"NormalRank"})", false, 401, "unauthorized"},
      {"POST", "/v1/runs", R"({"board":"Elsewhere"})", true, 404, "unknown_board"},
      {"POST", "/v1/runs", R"({"board":7})", true, 400, "bad_request"},
      {"POST", "/v1/scores", R"({"ticket":"x","score":"12","seconds":3,"hits":1})", true, 400, "bad_request"},
      {"POST", "/v1/scores", R"({"ticket":"x","score":1.5,"seconds":3,"hits":1})", true, 400, "bad_request"},
      {"POST", "/v1/scores", R"({"ticket":"x","score":-4,"seconds":3,"hits":1})", true, 400, "bad_request"},
      {"POST", "/v1/scores", R"({"ticket":"x","score":4,"seconds":3})", true, 400, "bad_request"},
      {"GET", "/v1/boards/Elsewhere/top", "", false, 404, "unknown_board"},
      {"GET", "/v1/boards/NormalRank/top?n=0", "", false, 400, "bad_request"},
      {"GET", "/v1/boards/NormalRank/top?n=abc", "", false, 400, "bad_request"},
      {"GET", "/v1/boards/NormalRank/me", "", false, 401, "unauthorized"},
      {"GET", "/v1/boards/NormalRank/around-me?n=99", "", true, 400, "bad_request"},
      {"DELETE", "/v1/players", "", false, 404, "not_found"},
  };
  for (const auto& c : cases) {
    auto r = Call(c.method, c.path, c.body, c.auth ? a.token : "");
    EXPECT_EQ(r.status, c.status) << c.method << " " << c.path << " " << c.body;
    EXPECT_EQ(r.body.value("error", ""), c.code) << c.method << " " << c.path << " " << c.body;
    EXPECT_TRUE(r.body["message"].is_string());
  }
  // A forged or expired session is no session.
  std::string forged = a.token;
  forged[2] = forged[2] == 'x' ? 'y' : 'x';
  EXPECT_EQ(Call("POST", "/v1/runs", R"({"board":"NormalRank"})", forged).status, 401);
  now_ += 25 * 3600;
  EXPECT_EQ(Call("POST", "/v1/runs", R"({"board":"NormalRank"})", a.token).status, 401);
}

TEST_P(ApiTest, RateLimitsPerAddressAndPerAccount) {
  srv::RateLimits limits;
  limits.signUpsPerAddress = {3, 3600};
  limits.reportsPerAccount = {2, 60};
  limits.ticketsPerAccount = {4, 60};
  MakeApi(limits);
  auto a = SignUp(), b = SignUp(), c = SignUp();
  std::string secret = srv::Hex(srv::RandomBytes(32));
  auto more = Call("POST", "/v1/players", json{{"secret", secret}}.dump());
  EXPECT_EQ(more.status, 429);
  EXPECT_EQ(more.body["error"], "rate_limited");
  EXPECT_EQ(Call("POST", "/v1/players", json{{"secret", secret}}.dump(), "", "10.0.0.2").status, 201);

  std::vector<std::string> tickets;
  for (int i = 0; i < 4; ++i) tickets.push_back(Ticket(a));
  EXPECT_EQ(Call("POST", "/v1/runs", R"({"board":"NormalRank"})", a.token).body["error"], "rate_limited");
  now_ += 100;
  EXPECT_EQ(Report(a, tickets[0], 10, 30, 5).status, 200);
  EXPECT_EQ(Report(a, tickets[1], 10, 30, 5).status, 200);
  EXPECT_EQ(Report(a, tickets[2], 10, 30, 5).status, 429);
  EXPECT_EQ(Play(b, 10).status, 200);  // another account on the same address goes on
  now_ += 60;                          // and the bucket refills with time
  EXPECT_EQ(Report(a, tickets[2], 10, 30, 5).status, 200);
  (void)c;
}

TEST_P(ApiTest, EqualScoresShareARank) {
  std::vector<Account> p;
  const std::int64_t scores[] = {50, 50, 40, 60, 50, 10};
  for (int i = 0; i < 6; ++i) {
    p.push_back(SignUp("Player " + std::to_string(i)));
    ASSERT_EQ(Play(p.back(), scores[i]).status, 200);
  }
  auto top = Call("GET", "/v1/boards/NormalRank/top?n=5").body["entries"];
  std::vector<std::pair<std::int64_t, std::string>> got;
  for (const auto& e : top) got.emplace_back(e["rank"], e["name"]);
  // Among equal scores the earlier one is listed first.
  EXPECT_EQ(got, (std::vector<std::pair<std::int64_t, std::string>>{
                     {1, "Player 3"}, {2, "Player 0"}, {2, "Player 1"}, {2, "Player 4"}, {5, "Player 2"}}));
  EXPECT_EQ(Call("GET", "/v1/boards/NormalRank/me", "", p[4].token).body["rank"], 2);

  auto around = Call("GET", "/v1/boards/NormalRank/around-me?n=1", "", p[1].token).body["entries"];
  ASSERT_EQ(around.size(), 3u);
  EXPECT_EQ(around[0]["name"], "Player 0");
  EXPECT_EQ(around[1]["name"], "Player 1");
  EXPECT_EQ(around[2]["name"], "Player 4");
  for (const auto& e : around) EXPECT_EQ(e["rank"], 2);
  auto bottom = Call("GET", "/v1/boards/NormalRank/around-me?n=2", "", p[5].token).body["entries"];
  ASSERT_EQ(bottom.size(), 3u);
  EXPECT_EQ(bottom[0]["rank"], 2);
  EXPECT_EQ(bottom[1]["rank"], 5);
  EXPECT_EQ(bottom[2]["rank"], 6);
  // The best report of a player moves them; the ranks below follow.
  ASSERT_EQ(Play(p[5], 55).status, 200);
  EXPECT_EQ(Call("GET", "/v1/boards/NormalRank/me", "", p[5].token).body,
            (json{{"rank", 2}, {"score", 55}, {"verified", false}}));
  EXPECT_EQ(Call("GET", "/v1/boards/NormalRank/me", "", p[0].token).body["rank"], 3);
  // The top list read before the report follows it at once.
  auto after = Call("GET", "/v1/boards/NormalRank/top?n=5").body["entries"];
  ASSERT_EQ(after.size(), 5u);
  EXPECT_EQ(after[1]["name"], "Player 5");
  EXPECT_EQ(after[1]["score"], 55);
  EXPECT_EQ(after[4]["rank"], 3);
}

TEST_P(ApiTest, ReopeningKeepsEverythingAndMigratesOnce) {
  auto a = SignUp("Keeper");
  ASSERT_EQ(Play(a, 77).status, 200);
  api_.reset();
  storage_ = db_->Open();
  EXPECT_EQ(storage_->SchemaVersion(), 2);
  MakeApi({});
  EXPECT_EQ(Call("GET", "/v1/boards/NormalRank/me", "", a.token).body["score"], 77);
  EXPECT_EQ(Call("GET", "/v1/boards/NormalRank/top").body["entries"][0]["name"], "Keeper");
}


// Uploaded replays, checked by the stand-in game of server/testing/FakeGame.cpp: its
// "replay" is a few key=value lines that say what the game will print.
class ReplayTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    if (IsSkipped()) return;
    std::string fake = srvtest::FakeGame();
    ASSERT_FALSE(fake.empty()) << "pulsora_fake_game is not beside PULSORA_SERVER_BIN";
    verify_.executable = fake;
    verify_.workers = 2;
    verify_.capacity = 8;
    verify_.tempRoot = temp_.str();
    MakeApi({}, verify_);
  }

  static std::string Base64(const std::string& text) {
    std::string s = srv::Base64Url(text);
    for (char& c : s) c = c == '-' ? '+' : c == '_' ? '/' : c;
    while (s.size() % 4) s += '=';
    return s;
  }

  srv::ApiResponse Upload(const Account& a, const std::string& ticket, const std::string& replay) {
    return Call("POST", "/v1/replays", json{{"ticket", ticket}, {"replay", Base64(replay)}}.dump(), a.token);
  }

  // Waits for the check to end (or gives up after a minute) and says how it ended.
  std::string Settled(const std::string& ticket) {
    std::string status;
    for (int i = 0; i < 6000; ++i) {
      status = Call("GET", "/v1/replays/" + ticket).body.value("status", "");
      if (status != "pending") break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return status;
  }

  struct Game {
    std::string ticket;
    srv::ApiResponse report;
  };
  Game Reported(const Account& a, std::int64_t score, const std::string& board = "NormalRank") {
    auto t = Ticket(a, board);
    now_ += 120;
    return {t, Report(a, t, score, 100, std::min<std::int64_t>(score, 100))};
  }

  // A game played and uploaded; the replay's lines follow "score=..." unless given.
  std::string PlayAndCheck(const Account& a, std::int64_t score, const std::string& lines = "",
                           const std::string& board = "NormalRank") {
    auto g = Reported(a, score, board);
    EXPECT_EQ(g.report.status, 200) << g.report.body;
    auto up = Upload(a, g.ticket, "score=" + std::to_string(score) + "\n" + lines);
    EXPECT_EQ(up.status, 202) << up.body;
    EXPECT_EQ(up.body, (json{{"status", "pending"}}));
    return Settled(g.ticket);
  }

  json Top(const std::string& board = "NormalRank") { return Call("GET", "/v1/boards/" + board + "/top").body["entries"]; }

  testsupport::TempDir temp_;
  srv::VerifyConfig verify_;
};

TEST_P(ReplayTest, AMatchingReplayVerifiesTheEntryAndAForgedOneTakesTheScoreOff) {
  auto a = SignUp("Honest"), b = SignUp("Forger");
  EXPECT_EQ(PlayAndCheck(a, 300, "seed=5\n"), "verified");
  auto top = Top();
  ASSERT_EQ(top.size(), 1u);
  EXPECT_EQ(top[0]["verified"], true);
  EXPECT_EQ(Call("GET", "/v1/boards/NormalRank/me", "", a.token).body,
            (json{{"rank", 1}, {"score", 300}, {"verified", true}}));

  // b's best stays unchecked (no replay), then a higher one is caught: b falls back to it.
  ASSERT_EQ(Reported(b, 200).report.status, 200);
  EXPECT_EQ(PlayAndCheck(b, 900, "seed=5\nresult=different\n"), "mismatch");
  EXPECT_EQ(Call("GET", "/v1/boards/NormalRank/me", "", b.token).body,
            (json{{"rank", 2}, {"score", 200}, {"verified", false}}));
  // A higher score of a that its replay does not reach, and one from another mode: both
  // caught, and a is back on their verified 300.
  auto claimed = Reported(a, 800);
  ASSERT_EQ(Upload(a, claimed.ticket, "score=799\nseed=5\n").status, 202);
  EXPECT_EQ(Settled(claimed.ticket), "mismatch");
  EXPECT_EQ(PlayAndCheck(a, 700, "seed=5\nmode=expert\n"), "mismatch");
  top = Top();
  ASSERT_EQ(top.size(), 2u);
  EXPECT_EQ(top[0], (json{{"rank", 1}, {"name", "Honest"}, {"score", 300}, {"verified", true}}));
  EXPECT_EQ(top[1], (json{{"rank", 2}, {"name", "Forger"}, {"score", 200}, {"verified", false}}));
  // With no other score left, a mismatch leaves no entry at all; a later report counts again.
  auto c = SignUp("Only Forged");
  EXPECT_EQ(PlayAndCheck(c, 50, "seed=5\nresult=different\n", "CrazyRank"), "mismatch");
  EXPECT_EQ(Call("GET", "/v1/boards/CrazyRank/me", "", c.token).status, 404);
  EXPECT_EQ(Reported(c, 40, "CrazyRank").report.body, (json{{"rank", 1}, {"best", 40}}));

  // A ticket keeps its first replay: sending it again answers where it stands.
  auto again = Reported(a, 100);
  ASSERT_EQ(Upload(a, again.ticket, "score=100\n").status, 202);
  EXPECT_EQ(Settled(again.ticket), "verified");
  auto twice = Upload(a, again.ticket, "score=100\nresult=different\n");
  EXPECT_EQ(twice.status, 200);
  EXPECT_EQ(twice.body, (json{{"status", "verified"}}));
}

TEST_P(ReplayTest, RefusedUploadsHaveTheirCodes) {
  auto a = SignUp(), b = SignUp();
  auto mine = Reported(a, 100);
  auto unreported = Ticket(a);
  std::string big(srv::kMaxReplay + 1, 'x');
  struct Case {
    const char* what;
    std::string body;
    const Account* who;
    int status;
    const char* code;
  } cases[] = {
      {"another player's ticket", json{{"ticket", mine.ticket}, {"replay", Base64("score=100")}}.dump(), &b, 422,
       "bad_ticket"},
      {"a forged ticket", json{{"ticket", mine.ticket + "x"}, {"replay", Base64("score=100")}}.dump(), &a, 422,
       "bad_ticket"},
      {"a ticket without a report", json{{"ticket", unreported}, {"replay", Base64("score=100")}}.dump(), &a, 422,
       "unreported_ticket"},
      {"a replay over 256 KB", json{{"ticket", mine.ticket}, {"replay", Base64(big)}}.dump(), &a, 413, "too_large"},
      {"not base64", json{{"ticket", mine.ticket}, {"replay", "no*base64"}}.dump(), &a, 400, "bad_request"},
      {"an empty replay", json{{"ticket", mine.ticket}, {"replay", ""}}.dump(), &a, 400, "bad_request"},
      {"no replay", json{{"ticket", mine.ticket}}.dump(), &a, 400, "bad_request"},
      {"no session", json{{"ticket", mine.ticket}, {"replay", Base64("score=100")}}.dump(), nullptr, 401,
       "unauthorized"},
  };
  for (const auto& c : cases) {
    auto r = Call("POST", "/v1/replays", c.body, c.who ? c.who->token : "");
    EXPECT_EQ(r.status, c.status) << c.what;
    EXPECT_EQ(r.body.value("error", ""), c.code) << c.what << ": " << r.body;
  }
  EXPECT_EQ(Call("GET", "/v1/replays/" + mine.ticket).body["error"], "not_found");
  EXPECT_EQ(Call("GET", "/v1/replays/garbage").status, 404);
  // None of them touched the board: the score still waits for a replay.
  EXPECT_EQ(Top()[0]["verified"], false);
  // A replay of just under the limit goes through.
  std::string largest = "score=100\n" + std::string(srv::kMaxReplay - 10, '#');
  EXPECT_EQ(Upload(a, mine.ticket, largest).status, 202);
  EXPECT_EQ(Settled(mine.ticket), "verified");
}

TEST_P(ReplayTest, AFullQueueAnswersUnavailableAndAStoppedServerChecksWhatWaitedLater) {
  verify_.workers = 1;
  verify_.capacity = 2;
  MakeApi({}, verify_);
  auto a = SignUp();
  const std::string gate = (temp_.path() / "gate").string();
  std::vector<std::string> tickets;
  for (int i = 0; i < 3; ++i) {
    auto g = Reported(a, 100 + i);
    auto up = Upload(a, g.ticket, "score=" + std::to_string(100 + i) + "\nwait=" + gate + "\n");
    tickets.push_back(g.ticket);
    if (i < 2) {
      EXPECT_EQ(up.status, 202) << up.body;
    } else {
      EXPECT_EQ(up.status, 503);
      EXPECT_EQ(up.body["error"], "unavailable");
    }
  }
  EXPECT_EQ(Call("GET", "/v1/replays/" + tickets[2]).status, 404);  // nothing kept of it
  // The server stops with two replays waiting on the gate; started again, it checks them.
  MakeApi({}, verify_);
  EXPECT_EQ(Call("GET", "/v1/replays/" + tickets[0]).body["status"], "pending");
  std::ofstream(gate).put('1');
  EXPECT_EQ(Settled(tickets[0]), "verified");
  EXPECT_EQ(Settled(tickets[1]), "verified");
  EXPECT_EQ(Upload(a, tickets[2], "score=102\n").status, 202);
  EXPECT_EQ(Settled(tickets[2]), "verified");
  EXPECT_EQ(Call("GET", "/v1/boards/NormalRank/me", "", a.token).body["verified"], true);
}

TEST_P(ReplayTest, DailyBoardsTakeOneVerifiedGameADayFromTheDaysSeed) {
  auto date = pio::UtcDate(static_cast<std::int64_t>(now_));
  const std::string today = pio::DailyBoard(date);
  const std::string seed = "seed=" + std::to_string(pio::DailySeed(date)) + "\n";
  auto a = SignUp("Ana"), b = SignUp("Bob"), c = SignUp("Cyd");

  auto g = Reported(a, 400, today);
  EXPECT_EQ(g.report.body, (json{{"rank", nullptr}, {"best", nullptr}}));
  EXPECT_TRUE(Top(today).empty());  // not on the board until its replay is checked
  auto second = Call("POST", "/v1/runs", json{{"board", today}}.dump(), a.token);
  EXPECT_EQ(second.status, 409);
  EXPECT_EQ(second.body["error"], "already_played");
  ASSERT_EQ(Upload(a, g.ticket, "score=400\n" + seed).status, 202);
  EXPECT_EQ(Settled(g.ticket), "verified");

  EXPECT_EQ(PlayAndCheck(b, 300, seed, today), "verified");
  // Another day's seed, or an expert game, is not today's challenge.
  auto other = "seed=" + std::to_string(pio::DailySeed(pio::CivilFromDays(pio::DaysFromCivil(date) - 1))) + "\n";
  EXPECT_EQ(PlayAndCheck(c, 900, other, today), "mismatch");
  auto top = Top(today);
  ASSERT_EQ(top.size(), 2u);
  EXPECT_EQ(top[0], (json{{"rank", 1}, {"name", "Ana"}, {"score", 400}, {"verified", true}}));
  EXPECT_EQ(top[1], (json{{"rank", 2}, {"name", "Bob"}, {"score", 300}, {"verified", true}}));
  EXPECT_EQ(Call("GET", "/v1/boards/" + today + "/me", "", c.token).status, 404);

  // The next day: yesterday's board is read but takes no new game; older ones are gone.
  now_ += 86400;
  SignIn(a);
  SignIn(b);
  auto closed = Call("POST", "/v1/runs", json{{"board", today}}.dump(), b.token);
  EXPECT_EQ(closed.status, 422);
  EXPECT_EQ(closed.body["error"], "closed_board");
  EXPECT_EQ(Top(today).size(), 2u);
  auto tomorrow = pio::DailyBoard(pio::UtcDate(static_cast<std::int64_t>(now_)));
  EXPECT_EQ(PlayAndCheck(b, 120, "seed=" + std::to_string(pio::DailySeed(pio::UtcDate(static_cast<std::int64_t>(now_)))) + "\n",
                         tomorrow),
            "verified");
  now_ += 86400;
  SignIn(a);
  EXPECT_EQ(Call("GET", "/v1/boards/" + today + "/top").body["error"], "unknown_board");
  EXPECT_EQ(Call("POST", "/v1/runs", json{{"board", today}}.dump(), a.token).body["error"], "unknown_board");
  EXPECT_EQ(Call("POST", "/v1/runs", json{{"board", "Daily-2027-02-30"}}.dump(), a.token).body["error"],
            "unknown_board");
}

// The real game on the kept fixtures: each replays to its own score, and the same replay
// with one touch moved is caught.
TEST_P(ReplayTest, TheGameVerifiesRecordedGamesAndCatchesAMovedTouch) {
  std::string game = srvtest::RealGame();
  if (game.empty()) GTEST_SKIP() << "pulsora is not built beside the server";
  verify_.executable = game;
#if defined(__SANITIZE_ADDRESS__)
  verify_.memoryBytes = 0;  // the sanitizer's reservations exceed any sensible limit
#endif
  MakeApi({}, verify_);
  auto fixture = [](const char* name) {
    std::ifstream f(testsupport::SourceDir() / "tests/fixtures/replays" / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  };
  // A report the cheat bound takes for a game of that score and length.
  auto report = [&](const Account& a, const std::string& board, const srv::Playback& p) {
    auto t = Ticket(a, board);
    double seconds = static_cast<double>(p.frames) / 60;
    now_ += seconds + 10;
    auto score = static_cast<std::int64_t>(p.score);
    auto r = Report(a, t, score, seconds, std::max<std::int64_t>(1, score / 10));
    EXPECT_EQ(r.status, 200) << r.body;
    return t;
  };
  auto upload = [&](const Account& a, const std::string& ticket, const std::string& bytes) {
    auto r = Call("POST", "/v1/replays", json{{"ticket", ticket}, {"replay", srv::Base64Url(bytes)}}.dump(), a.token);
    EXPECT_EQ(r.status, 202) << r.body;
    return Settled(ticket);
  };
  auto honest = SignUp("Recorded"), forger = SignUp("Moved Touch");
  for (auto [name, board] : {std::pair{"classic.rpl", "NormalRank"}, std::pair{"expert.rpl", "CrazyRank"}}) {
    std::string bytes = fixture(name);
    ASSERT_FALSE(bytes.empty()) << name;
    auto played = srv::RunPlayback(verify_, bytes);
    ASSERT_TRUE(played.asRecorded) << name << ": " << played.problem;
    EXPECT_EQ(upload(honest, report(honest, board, played), bytes), "verified") << name;
    EXPECT_EQ(Top(board)[0]["verified"], true) << name;
  }

  // Move the first touch after ten seconds 150 points across: find its point in the JSON
  // export and the same two float32 in the file.
  std::string bytes = fixture("classic.rpl");
  testsupport::TempDir scratch;
  const auto file = scratch.path() / "classic.rpl";
  std::ofstream(file, std::ios::binary) << bytes;
  auto exported = json::parse(srvtest::OutputOf(game, {"--replay-to-json", file.string()}));
  std::optional<std::pair<float, float>> touch;
  for (const auto& f : exported["frames"]) {
    if (f["frame"].get<long>() < 600) continue;
    for (const auto& e : f["events"])
      if (!touch && e["kind"] == "begin" && e["point"][1].get<double>() > 200)
        touch = std::pair{e["point"][0].get<float>(), e["point"][1].get<float>()};
    if (touch) break;
  }
  ASSERT_TRUE(touch) << "no touch in the fixture's JSON";
  char point[8];
  std::memcpy(point, &touch->first, 4);
  std::memcpy(point + 4, &touch->second, 4);
  auto at = bytes.find(std::string(point, 8));
  ASSERT_NE(at, std::string::npos);
  ASSERT_EQ(bytes.find(std::string(point, 8), at + 1), std::string::npos) << "the point is not unique in the file";
  float moved = touch->first > 270 ? touch->first - 150 : touch->first + 150;
  std::string forged = bytes;
  std::memcpy(forged.data() + at, &moved, 4);

  auto original = srv::RunPlayback(verify_, bytes);
  auto ticket = report(forger, "NormalRank", original);  // the recording's score, claimed
  EXPECT_EQ(upload(forger, ticket, forged), "mismatch");
  EXPECT_EQ(Call("GET", "/v1/boards/NormalRank/me", "", forger.token).status, 404);
  auto top = Top();
  ASSERT_EQ(top.size(), 1u);
  EXPECT_EQ(top[0]["name"], "Recorded");
}

INSTANTIATE_TEST_SUITE_P(Backends, ReplayTest, ::testing::Values("sqlite", "postgres"),
                         [](const auto& info) { return info.param; });

INSTANTIATE_TEST_SUITE_P(Backends, ApiTest, ::testing::Values("sqlite", "postgres"),
                         [](const auto& info) { return info.param; });

}  // namespace
