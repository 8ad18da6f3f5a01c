#include "server/Api.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <fcntl.h>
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

// Whether a board's answer for the player says "no score on it": an answer, not an error.
template <class Answer>
bool NoScore(const Answer& a) {
  return a.status == 200 && a.body.contains("rank") && a.body.at("rank").is_null() && a.body.contains("score") &&
         a.body.at("score").is_null();
}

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
    config.sweepSeconds = sweepSeconds_;
    api_ = std::make_unique<srv::Api>(*storage_, signer_, config);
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

  // The ticket answer: ticket, issued, run and seed.
  json Run(const Account& a, const std::string& board = "NormalRank") {
    auto r = Call("POST", "/v1/runs", json{{"board", board}}.dump(), a.token);
    EXPECT_EQ(r.status, 201) << r.body;
    lastRun_ = r.body.value("run", "");
    return r.body;
  }
  std::string Ticket(const Account& a, const std::string& board = "NormalRank") { return Run(a, board).value("ticket", ""); }

  // Stands for a replay that was checked and verified, for the tests of the boards' order.
  void MarkVerified(const std::string& ticket) {
    auto t = signer_.CheckTicket(ticket);
    ASSERT_TRUE(t);
    ASSERT_TRUE(storage_->AddReplay(t->id, "checked elsewhere", static_cast<std::int64_t>(now_)));
    EXPECT_EQ(storage_->FinishReplay(t->id, "verified", "as recorded", static_cast<std::int64_t>(now_), ""), "verified");
  }

  srv::ApiResponse Report(const Account& a, const std::string& ticket, std::int64_t score, double seconds,
                          std::int64_t hits) {
    return Call("POST", "/v1/scores", json{{"ticket", ticket}, {"score", score}, {"seconds", seconds}, {"hits", hits}}.dump(),
                a.token);
  }

  // A report of a believable game, whose replay is then verified: the clock moves on by the
  // game's length first.
  srv::ApiResponse Play(const Account& a, std::int64_t score, const std::string& board = "NormalRank") {
    auto t = Ticket(a, board);
    now_ += 120;
    auto r = Report(a, t, score, 100, std::min<std::int64_t>(score, 100));
    if (r.status == 200) MarkVerified(t);
    return r;
  }

  json Me(const Account& a, const std::string& board = "NormalRank") {
    return Call("GET", "/v1/boards/" + board + "/me", "", a.token).body;
  }

  double now_ = 1'800'000'000;
  double sweepSeconds_ = 600;
  std::string lastRun_;  // the run id of the last ticket asked for
  srv::Signer signer_{std::vector<std::uint8_t>(32, 7)};
  std::unique_ptr<srvtest::TestDatabase> db_;
  std::unique_ptr<srv::Storage> storage_;
  std::unique_ptr<srv::Api> api_;
};

TEST_P(ApiTest, AccountNameSessionTicketAndScoreRoundTrip) {
  auto a = SignUp();
  auto name = Call("GET", "/v1/boards/NormalRank/top").body["entries"];
  EXPECT_TRUE(name.empty());
  auto r = Play(a, 340);
  const std::string first = lastRun_;
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.body, (json{{"status", "pending"}, {"best", nullptr}}));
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
  EXPECT_EQ(Me(a), (json{{"rank", 1}, {"score", 340}, {"verified", true}, {"replay", first}, {"size", 1}}));

  // A lower score later keeps the best; the boards are separate.
  EXPECT_EQ(Play(a, 100).body, (json{{"status", "pending"}, {"best", 340}}));
  EXPECT_EQ(Me(a)["score"], 340);
  auto crazy = Call("GET", "/v1/boards/CrazyRank/me", "", a.token);
  EXPECT_TRUE(NoScore(crazy));
}

TEST_P(ApiTest, EveryRefusedReportHasItsOwnCodeAndChangesNothing) {
  auto a = SignUp(), b = SignUp();
  auto t = Ticket(a);
  now_ += 70;
  ASSERT_EQ(Report(a, t, 50, 60, 20).status, 200);
  MarkVerified(t);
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
  MarkVerified(expert);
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
  EXPECT_EQ(Me(p[5]), (json{{"rank", 2}, {"score", 55}, {"verified", true}, {"replay", lastRun_}, {"size", 6}}));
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
  const int version = storage_->SchemaVersion();
  EXPECT_GE(version, 5);
  api_.reset();
  storage_ = db_->Open();
  EXPECT_EQ(storage_->SchemaVersion(), version);
  MakeApi({});
  EXPECT_EQ(Call("GET", "/v1/boards/NormalRank/me", "", a.token).body["score"], 77);
  EXPECT_EQ(Call("GET", "/v1/boards/NormalRank/top").body["entries"][0]["name"], "Keeper");
}

// A database where a version below the highest applied one is missing (versions written side
// by side reach databases in either order) gets it; entries made before it name their run.
TEST_P(ApiTest, AMissingVersionBelowTheHighestAppliedIsAppliedAndEntriesNameTheirRun) {
  auto a = SignUp("Early");
  ASSERT_EQ(Play(a, 77).status, 200);
  const std::string run = lastRun_;
  api_.reset();
  storage_.reset();
  const std::string undo =
      "DROP INDEX scores_ticket; ALTER TABLE scores DROP COLUMN ticket; ALTER TABLE replays DROP COLUMN curve;"
      " ALTER TABLE players DROP COLUMN moved; DROP TABLE saves; DROP TABLE transfers; DROP TABLE moved_secrets;"
      " DELETE FROM schema_migrations WHERE version = 7;"
      " INSERT INTO schema_migrations (version, applied) VALUES (1000, 0);";
  if (GetParam() == "sqlite") {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(db_->url().substr(std::string("sqlite:").size()).c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, undo.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
  } else {
    PGconn* pg = PQconnectdb(db_->url().c_str());
    PGresult* r = PQexec(pg, undo.c_str());
    EXPECT_EQ(PQresultStatus(r), PGRES_COMMAND_OK) << PQerrorMessage(pg);
    PQclear(r);
    PQfinish(pg);
  }
  storage_ = db_->Open();
  EXPECT_EQ(storage_->SchemaVersion(), 1000);
  MakeApi({});
  EXPECT_EQ(Me(a), (json{{"rank", 1}, {"score", 77}, {"verified", true}, {"replay", run}, {"size", 1}}));
  EXPECT_EQ(Call("GET", "/v1/players/me/save", "", a.token).status, 404) << "the save table is there again";
}


TEST_P(ApiTest, ATicketCarriesItsRunAndTheSeedToPlay) {
  auto a = SignUp();
  auto first = Run(a), second = Run(a);
  for (const auto& t : {first, second}) {
    ASSERT_TRUE(t["run"].is_string() && t["seed"].is_number_unsigned()) << t;
    EXPECT_EQ(t["run"].get<std::string>(), signer_.CheckTicket(t["ticket"])->id);
    EXPECT_EQ(t["seed"].get<std::uint64_t>(), signer_.RunSeed(t["run"]));
    EXPECT_EQ(t["issued"], static_cast<std::int64_t>(now_));
  }
  EXPECT_NE(first["seed"], second["seed"]);
  // Every player plays the day's game on the day's board.
  auto day = pio::UtcDate(static_cast<std::int64_t>(now_));
  auto daily = Run(a, pio::DailyBoard(day));
  EXPECT_EQ(daily["seed"].get<std::uint64_t>(), pio::DailySeed(day));
}

TEST_P(ApiTest, AScoreWithoutAVerifiedReplayNeverRanksAndExpiresAfterADay) {
  auto a = SignUp("Waiting"), b = SignUp("Checked");
  // A score the bound takes at once, reported a minute after its ticket: pending, off the boards.
  auto t = Ticket(a);
  now_ += 60;
  auto r = Report(a, t, 5000, 58, 200);
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.body, (json{{"status", "pending"}, {"best", nullptr}}));
  ASSERT_EQ(Play(b, 300).status, 200);
  auto top = Call("GET", "/v1/boards/NormalRank/top").body["entries"];
  ASSERT_EQ(top.size(), 1u);
  EXPECT_EQ(top[0]["name"], "Checked");
  EXPECT_TRUE(NoScore(Call("GET", "/v1/boards/NormalRank/me", "", a.token)));
  EXPECT_EQ(Call("GET", "/v1/boards/NormalRank/around-me", "", a.token).body["entries"], json::array());
  EXPECT_EQ(Call("GET", "/v1/replays/" + t).status, 404);  // no replay yet

  // A replay that has not come a day after its score: the run is kept, marked expired, and a
  // late replay is refused.
  now_ += 24 * 3600 + 1;
  SignIn(a);
  EXPECT_EQ(Call("GET", "/v1/boards/NormalRank/top").body["entries"].size(), 1u);
  auto state = Call("GET", "/v1/replays/" + t);
  EXPECT_EQ(state.status, 200);
  EXPECT_EQ(state.body["status"], "expired");
  EXPECT_NE(state.body.value("detail", "").find("24 hours"), std::string::npos) << state.body;
  auto late = Call("POST", "/v1/replays", json{{"ticket", t}, {"replay", "AAAA"}}.dump(), a.token);
  EXPECT_EQ(late.status, 422);
  EXPECT_EQ(late.body["error"], "late_replay");
  EXPECT_EQ(storage_->CountReports(), 2);
  EXPECT_EQ(Report(a, t, 4999, 58, 200).body["error"], "used_ticket");
}

TEST_P(ApiTest, TheSweepMarksOnlyRunsWithoutAReplay) {
  sweepSeconds_ = 1e9;  // sweeps once, at the first request, and then only when called
  MakeApi({});
  auto a = SignUp();
  auto waiting = Ticket(a), uploaded = Ticket(a), fresh = Ticket(a);
  now_ += 60;
  for (const auto& t : {waiting, uploaded}) ASSERT_EQ(Report(a, t, 10, 50, 5).status, 200);
  ASSERT_TRUE(storage_->AddReplay(signer_.CheckTicket(uploaded)->id, "waits for a checker", static_cast<std::int64_t>(now_)));
  now_ += 24 * 3600;
  SignIn(a);
  ASSERT_EQ(Report(a, fresh, 10, 50, 5).status, 200);
  now_ += 2;
  EXPECT_EQ(storage_->ExpireRuns(static_cast<std::int64_t>(now_) - 24 * 3600), 1);
  EXPECT_EQ(Call("GET", "/v1/replays/" + waiting).body["status"], "expired");
  EXPECT_EQ(Call("GET", "/v1/replays/" + uploaded).body["status"], "pending");
  EXPECT_EQ(Call("GET", "/v1/replays/" + fresh).status, 404);
  // An expired run takes no replay, even through the storage directly.
  EXPECT_FALSE(storage_->AddReplay(signer_.CheckTicket(waiting)->id, "too late", static_cast<std::int64_t>(now_)));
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
  json State(const std::string& ticket) {
    json state;
    for (int i = 0; i < 6000; ++i) {
      state = Call("GET", "/v1/replays/" + ticket).body;
      if (state.value("status", "") != "pending") break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return state;
  }
  std::string Settled(const std::string& ticket) { return State(ticket).value("status", ""); }

  struct Game {
    std::string ticket, run;
    std::uint64_t seed = 0;
    std::int64_t score = 0;
    srv::ApiResponse report;
  };
  // A game of 100 s, reported 120 s after its ticket.
  Game Reported(const Account& a, std::int64_t score, const std::string& board = "NormalRank") {
    auto t = Run(a, board);
    now_ += 120;
    Game g{t["ticket"], t["run"], t["seed"], score, {}};
    g.report = Report(a, g.ticket, score, 100, Hits(score));
    return g;
  }
  static std::int64_t Hits(std::int64_t score) { return std::min<std::int64_t>(score, 100); }

  // The stand-in's lines for the honest replay of that game: its ticket, its seed, its score,
  // 100 s played in 6000 frames and its hits. Lines added after these take their place.
  static std::string Honest(const Game& g) {
    return "score=" + std::to_string(g.score) + "\nrun=" + g.run + "\nseed=" + std::to_string(g.seed) +
           "\nplayed=100\nhits=" + std::to_string(Hits(g.score)) + "\nlength=6000\n";
  }

  // A game played and uploaded; `lines` change its honest replay.
  std::string PlayAndCheck(const Account& a, std::int64_t score, const std::string& lines = "",
                           const std::string& board = "NormalRank") {
    auto g = Reported(a, score, board);
    EXPECT_EQ(g.report.status, 200) << g.report.body;
    auto up = Upload(a, g.ticket, Honest(g) + lines);
    EXPECT_EQ(up.status, 202) << up.body;
    EXPECT_EQ(up.body, (json{{"status", "pending"}}));
    return Settled(g.ticket);
  }

  json Top(const std::string& board = "NormalRank") { return Call("GET", "/v1/boards/" + board + "/top").body["entries"]; }

  testsupport::TempDir temp_;
  srv::VerifyConfig verify_;
};

TEST_P(ReplayTest, AMatchingReplayRanksAndAForgedOneNever) {
  auto a = SignUp("Honest"), b = SignUp("Forger");
  EXPECT_EQ(PlayAndCheck(a, 300), "verified");
  const std::string honest = lastRun_;
  auto top = Top();
  ASSERT_EQ(top.size(), 1u);
  EXPECT_EQ(top[0], (json{{"rank", 1}, {"name", "Honest"}, {"score", 300}, {"verified", true}, {"replay", honest}}));
  EXPECT_EQ(Me(a), (json{{"rank", 1}, {"score", 300}, {"verified", true}, {"replay", honest}, {"size", 1}}));

  // b's score without a replay and b's higher one that plays to another end: neither ranks.
  ASSERT_EQ(Reported(b, 200).report.status, 200);
  EXPECT_EQ(PlayAndCheck(b, 900, "result=different\n"), "mismatch");
  EXPECT_TRUE(NoScore(Call("GET", "/v1/boards/NormalRank/me", "", b.token)));
  // A higher score of a that its replay does not reach, and one from another mode: both
  // caught, with the reason, and a stays on their verified 300 (which the next report tells).
  auto claimed = Reported(a, 800);
  EXPECT_EQ(claimed.report.body, (json{{"status", "pending"}, {"best", 300}}));
  ASSERT_EQ(Upload(a, claimed.ticket, Honest(claimed) + "score=799\n").status, 202);
  auto state = State(claimed.ticket);
  EXPECT_EQ(state, (json{{"status", "mismatch"}, {"detail", "the replay scores 799, the report said 800"}}));
  EXPECT_EQ(PlayAndCheck(a, 700, "mode=expert\n"), "mismatch");
  EXPECT_EQ(Top(), (json{{{"rank", 1}, {"name", "Honest"}, {"score", 300}, {"verified", true}, {"replay", honest}}}));

  // A verified score on one board is not on the other.
  auto c = SignUp("Expert");
  EXPECT_EQ(PlayAndCheck(c, 50, "mode=expert\n", "CrazyRank"), "verified");
  EXPECT_EQ(Top("CrazyRank").size(), 1u);
  EXPECT_TRUE(NoScore(Call("GET", "/v1/boards/NormalRank/me", "", c.token)));

  // A ticket keeps its first replay: sending it again answers where it stands.
  auto again = Reported(a, 100);
  ASSERT_EQ(Upload(a, again.ticket, Honest(again)).status, 202);
  EXPECT_EQ(Settled(again.ticket), "verified");
  auto twice = Upload(a, again.ticket, Honest(again) + "result=different\n");
  EXPECT_EQ(twice.status, 200);
  EXPECT_EQ(twice.body, (json{{"status", "verified"}}));
}

// What a replay must agree with, through the whole path (ticket, report, upload, check)
// on each backend: each case changes one thing of an honest game of 100 s.
TEST_P(ReplayTest, AReplayMustPlayToItsOwnReportTicketAndTime) {
  auto honest = SignUp("Honest"), cheater = SignUp("Cheater"), other = SignUp("Other");
  const std::string othersRun = Run(other)["run"];
  struct Case {
    const char* what;
    std::string lines;     // changes to the honest replay
    double seconds;        // reported
    std::int64_t hits;     // reported
    double after;          // seconds between the ticket and the report
    const char* status;
    const char* detail;
  } cases[] = {
      {"a game reported as 2 s and 15 hits", "", 2, 15, 120, "mismatch", "the report said 2.0 s"},
      {"reported with fewer hits", "", 100, 15, 120, "mismatch", "100 hits, the report said 15"},
      {"another player's replay", "run=" + othersRun + "\n", 100, 100, 120, "mismatch", "another ticket"},
      {"a replay of no ticket", "run=\n", 100, 100, 120, "mismatch", "names no ticket"},
      {"a seed of the player's choosing", "seed=12345\n", 100, 100, 120, "mismatch", "ticket's seed"},
      {"booster levels the game does not allow", "refuse=1\n", 100, 100, 120, "mismatch", "booster level"},
      {"another content version", "outdated=1\n", 100, 100, 120, "outdated", "content version"},
      {"fast-forwarded: 150 s of frames in 120 s", "length=9000\n", 100, 100, 120, "mismatch", "lasts 150.0 s"},
      {"slowed: reported an hour after its ticket", "", 100, 100, 3600, "mismatch", "lasts only 100.0 s"},
  };
  for (const auto& c : cases) {
    auto t = Run(cheater);
    now_ += c.after;
    auto r = Report(cheater, t["ticket"], 500, c.seconds, c.hits);
    ASSERT_EQ(r.status, 200) << c.what << ": " << r.body;
    Game g{t["ticket"], t["run"], t["seed"], 500, r};
    ASSERT_EQ(Upload(cheater, g.ticket, Honest(g) + c.lines).status, 202) << c.what;
    auto state = State(g.ticket);
    EXPECT_EQ(state.value("status", ""), c.status) << c.what << ": " << state;
    EXPECT_NE(state.value("detail", "").find(c.detail), std::string::npos) << c.what << ": " << state;
  }
  EXPECT_EQ(PlayAndCheck(honest, 400), "verified");
  EXPECT_EQ(Top(), (json{{{"rank", 1}, {"name", "Honest"}, {"score", 400}, {"verified", true}, {"replay", lastRun_}}}));
  EXPECT_TRUE(NoScore(Call("GET", "/v1/boards/NormalRank/me", "", cheater.token)));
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
  // None of them put the score on the board: it still waits for its replay.
  EXPECT_TRUE(Top().empty());
  // A replay of just under the limit goes through.
  std::string honest = Honest(mine);
  std::string largest = honest + std::string(srv::kMaxReplay - honest.size(), '#');
  EXPECT_EQ(Upload(a, mine.ticket, largest).status, 202);
  EXPECT_EQ(Settled(mine.ticket), "verified");
}

TEST_P(ReplayTest, AFullQueueAnswersUnavailableAndAStoppedServerChecksWhatWaitedLater) {
  verify_.workers = 1;
  verify_.capacity = 2;
  MakeApi({}, verify_);
  auto a = SignUp();
  const std::string gate = (temp_.path() / "gate").string();
  std::vector<Game> games;
  for (int i = 0; i < 3; ++i) {
    auto g = Reported(a, 100 + i);
    auto up = Upload(a, g.ticket, Honest(g) + "wait=" + gate + "\n");
    games.push_back(g);
    if (i < 2) {
      EXPECT_EQ(up.status, 202) << up.body;
    } else {
      EXPECT_EQ(up.status, 503);
      EXPECT_EQ(up.body["error"], "unavailable");
    }
  }
  EXPECT_EQ(Call("GET", "/v1/replays/" + games[2].ticket).status, 404);  // nothing kept of it
  // The server stops with two replays waiting on the gate; started again, it checks them
  // with what their reports and tickets said.
  MakeApi({}, verify_);
  EXPECT_EQ(Call("GET", "/v1/replays/" + games[0].ticket).body["status"], "pending");
  std::ofstream(gate).put('1');
  EXPECT_EQ(Settled(games[0].ticket), "verified");
  EXPECT_EQ(Settled(games[1].ticket), "verified");
  EXPECT_EQ(Upload(a, games[2].ticket, Honest(games[2])).status, 202);
  EXPECT_EQ(Settled(games[2].ticket), "verified");
  EXPECT_EQ(Me(a), (json{{"rank", 1}, {"score", 102}, {"verified", true}, {"replay", games[2].run}, {"size", 1}}));
}

TEST_P(ReplayTest, ALateReplayIsRefusedAndItsRunKept) {
  auto a = SignUp();
  auto g = Reported(a, 100);
  now_ += 24 * 3600 + 5;
  SignIn(a);
  auto late = Upload(a, g.ticket, Honest(g));
  EXPECT_EQ(late.status, 422);
  EXPECT_EQ(late.body["error"], "late_replay");
  EXPECT_EQ(Settled(g.ticket), "expired");
  EXPECT_TRUE(Top().empty());
  EXPECT_EQ(storage_->CountReports(), 1);
  // In time, the next one counts.
  EXPECT_EQ(PlayAndCheck(a, 90), "verified");
}

TEST_P(ReplayTest, DailyBoardsTakeOneVerifiedGameADayFromTheDaysSeed) {
  auto date = pio::UtcDate(static_cast<std::int64_t>(now_));
  const std::string today = pio::DailyBoard(date);
  auto a = SignUp("Ana"), b = SignUp("Bob"), c = SignUp("Cyd");

  auto g = Reported(a, 400, today);
  EXPECT_EQ(g.seed, pio::DailySeed(date));
  EXPECT_EQ(g.report.body, (json{{"status", "pending"}, {"best", nullptr}}));
  EXPECT_TRUE(Top(today).empty());  // not on the board until its replay is checked
  auto second = Call("POST", "/v1/runs", json{{"board", today}}.dump(), a.token);
  EXPECT_EQ(second.status, 409);
  EXPECT_EQ(second.body["error"], "already_played");
  ASSERT_EQ(Upload(a, g.ticket, Honest(g)).status, 202);
  EXPECT_EQ(Settled(g.ticket), "verified");

  EXPECT_EQ(PlayAndCheck(b, 300, "", today), "verified");
  const std::string bobs = lastRun_;
  // Another day's seed written over the header's is not today's challenge.
  auto yesterday = pio::DailySeed(pio::CivilFromDays(pio::DaysFromCivil(date) - 1));
  EXPECT_EQ(PlayAndCheck(c, 900, "seed=" + std::to_string(yesterday) + "\n", today), "mismatch");
  auto top = Top(today);
  ASSERT_EQ(top.size(), 2u);
  EXPECT_EQ(top[0], (json{{"rank", 1}, {"name", "Ana"}, {"score", 400}, {"verified", true}, {"replay", g.run}}));
  EXPECT_EQ(top[1], (json{{"rank", 2}, {"name", "Bob"}, {"score", 300}, {"verified", true}, {"replay", bobs}}));
  EXPECT_TRUE(NoScore(Call("GET", "/v1/boards/" + today + "/me", "", c.token)));

  // The next day: yesterday's board is read but takes no new game; older ones are gone.
  now_ += 86400;
  SignIn(a);
  SignIn(b);
  auto closed = Call("POST", "/v1/runs", json{{"board", today}}.dump(), b.token);
  EXPECT_EQ(closed.status, 422);
  EXPECT_EQ(closed.body["error"], "closed_board");
  EXPECT_EQ(Top(today).size(), 2u);
  auto tomorrow = pio::DailyBoard(pio::UtcDate(static_cast<std::int64_t>(now_)));
  EXPECT_EQ(PlayAndCheck(b, 120, "", tomorrow), "verified");
  now_ += 86400;
  SignIn(a);
  EXPECT_EQ(Call("GET", "/v1/boards/" + today + "/top").body["error"], "unknown_board");
  EXPECT_EQ(Call("POST", "/v1/runs", json{{"board", today}}.dump(), a.token).body["error"], "unknown_board");
  EXPECT_EQ(Call("POST", "/v1/runs", json{{"board", "Daily-2027-02-30"}}.dump(), a.token).body["error"],
            "unknown_board");
}

// "taps=..." of a made-up game of 40 taps; `nudge` moves each a few frames and points.
std::string Taps(int salt, bool nudge = false) {
  std::string line = "taps=";
  for (int i = 0; i < 40; ++i) {
    long frame = 100 + i * (40 + salt) + (nudge ? (i % 3 - 1) * 4 : 0);
    int x = (60 + i * 37 * (salt + 1)) % 480 + (nudge ? 6 : 0), y = (100 + i * 53 * (salt + 1)) % 800 - (nudge ? 5 : 0);
    line += (i ? "," : "") + std::to_string(frame) + ":" + std::to_string(x) + ":" + std::to_string(y);
  }
  return line + "\n";
}

TEST_P(ReplayTest, ADailyGameThatCopiesAnothersTouchesIsRefused) {
  const std::string today = pio::DailyBoard(pio::UtcDate(static_cast<std::int64_t>(now_)));
  auto a = SignUp("Original"), b = SignUp("Copier"), c = SignUp("Own Game");
  EXPECT_EQ(PlayAndCheck(a, 400, Taps(0), today), "verified");
  // The same game under b's own ticket, every touch nudged a little.
  auto g = Reported(b, 400, today);
  ASSERT_EQ(Upload(b, g.ticket, Honest(g) + Taps(0, true)).status, 202);
  auto state = State(g.ticket);
  EXPECT_EQ(state["status"], "copied");
  EXPECT_NE(state.value("detail", "").find("another player's game"), std::string::npos) << state;
  EXPECT_EQ(PlayAndCheck(c, 350, Taps(1), today), "verified");
  auto top = Top(today);
  ASSERT_EQ(top.size(), 2u);
  EXPECT_EQ(top[0]["name"], "Original");
  EXPECT_EQ(top[1]["name"], "Own Game");
  // On the other boards every game has a seed of its own, so nothing is compared.
  EXPECT_EQ(PlayAndCheck(b, 400, Taps(0)), "verified");
}

// The real game as the checker: it records a game for a ticket (`--autoplay 1 --run
// ID:SEED`), and each cheat is tried on such a recording as a cheater would.
class RealGameTest : public ReplayTest {
 protected:
  void SetUp() override {
    ReplayTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    game_ = srvtest::RealGame();
    if (game_.empty()) GTEST_SKIP() << "pulsora is not built beside the server";
    verify_.executable = game_;
#if defined(__SANITIZE_ADDRESS__)
    verify_.memoryBytes = 0;  // the sanitizer's reservations exceed any sensible limit
#endif
    MakeApi({}, verify_);
  }

  // Runs the game with `args`; its exit code and what it printed.
  std::pair<int, std::string> RunGame(std::vector<std::string> args) {
    int out[2];
    EXPECT_EQ(pipe(out), 0);
    pid_t pid = fork();
    if (pid == 0) {
      dup2(out[1], 1);
      int null = open("/dev/null", O_WRONLY);
      dup2(null, 2);
      close(out[0]);
      args.insert(args.begin(), game_);
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(game_.c_str(), argv.data());
      _exit(127);
    }
    close(out[1]);
    std::string text;
    char buf[65536];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text};
  }

  // A game the bot plays for the ticket's run and seed, as the game records it.
  std::string Record(const std::string& run, std::uint64_t seed) {
    testsupport::TempDir data;
    auto [code, out] = RunGame({"--headless", "--autoplay", "1", "--run", run + ":" + std::to_string(seed), "--data-dir",
                             data.str()});
    EXPECT_EQ(code, 0) << out;
    std::ifstream f(data.path() / "replays" / "last.rpl", std::ios::binary);
    std::string bytes(std::istreambuf_iterator<char>(f), {});
    EXPECT_FALSE(bytes.empty()) << "no replay recorded";
    return bytes;
  }

  json Exported(const std::string& bytes) {
    testsupport::TempDir scratch;
    const auto file = scratch.path() / "game.rpl";
    std::ofstream(file, std::ios::binary) << bytes;
    auto [code, out] = RunGame({"--replay-to-json", file.string()});
    EXPECT_EQ(code, 0);
    return json::parse(out, nullptr, false);
  }

  // What a cheater does after editing a replay: plays it locally and writes the score and
  // the state hash it played to into the header, so that it plays "as recorded".
  std::string Rewritten(const std::string& original, std::string edited) {
    auto before = Exported(original);
    auto played = srv::RunPlayback(verify_, edited);
    EXPECT_TRUE(played.started) << played.problem;
    if (played.hash.empty()) return edited;  // the game refused it: there is nothing to write
    auto header = [](float score, const std::string& hashHex) {
      std::string bytes(12, '\0');
      std::memcpy(bytes.data(), &score, 4);
      std::uint64_t hash = std::stoull(hashHex, nullptr, 16);
      for (int i = 0; i < 8; ++i) bytes[4 + i] = static_cast<char>(hash >> (8 * i));
      return bytes;
    };
    const std::string from = header(before["score"].get<float>(), before["stateHash"]);
    auto at = edited.find(from);
    EXPECT_NE(at, std::string::npos) << "the header's score and hash are not where they were";
    if (at != std::string::npos) edited.replace(at, 12, header(static_cast<float>(played.score), played.hash));
    return edited;
  }

  // Replaces bytes that occur once in the replay.
  static std::string Patched(std::string bytes, const std::string& from, const std::string& to) {
    auto at = bytes.find(from);
    EXPECT_NE(at, std::string::npos);
    EXPECT_EQ(bytes.find(from, at + 1), std::string::npos) << "not unique in the file";
    if (at != std::string::npos) bytes.replace(at, from.size(), to);
    return bytes;
  }

  static std::string Fixed64(std::uint64_t v) {
    std::string s(8, '\0');
    for (int i = 0; i < 8; ++i) s[static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
    return s;
  }

  // A ticket of the board and its game as recorded and as played back.
  struct Recorded {
    json ticket;
    std::string bytes;
    srv::Playback played;
  };
  Recorded Play(const Account& a, const std::string& board = "NormalRank", std::optional<std::uint64_t> seed = {}) {
    Recorded r;
    r.ticket = Run(a, board);
    r.bytes = Record(r.ticket["run"], seed.value_or(r.ticket["seed"].get<std::uint64_t>()));
    r.played = srv::RunPlayback(verify_, r.bytes);
    EXPECT_TRUE(r.played.asRecorded) << r.played.problem;
    return r;
  }

  // The report the game sends at the game's end: the clock moves on by the recording first.
  srv::ApiResponse ReportAsPlayed(const Account& a, const Recorded& r, double seconds, std::int64_t hits,
                                  double late = 5) {
    now_ += static_cast<double>(r.played.length) * r.played.dt + late;
    return Report(a, r.ticket["ticket"], static_cast<std::int64_t>(r.played.score), seconds, hits);
  }
  srv::ApiResponse ReportAsPlayed(const Account& a, const Recorded& r) {
    return ReportAsPlayed(a, r, r.played.played, r.played.hits);
  }

  std::string UploadAndSettle(const Account& a, const Recorded& r, const std::string& bytes) {
    auto up = Call("POST", "/v1/replays", json{{"ticket", r.ticket["ticket"]}, {"replay", srv::Base64Url(bytes)}}.dump(),
                   a.token);
    EXPECT_EQ(up.status, 202) << up.body;
    auto state = State(r.ticket["ticket"]);
    return state.value("status", "") + ": " + state.value("detail", "");
  }

  std::string game_;
};

TEST_P(RealGameTest, AnHonestGameRanksAndTheCheatsDoNot) {
  {
    // Probe: a game that cannot record a game for a ticket yet says so and has nothing to test.
    testsupport::TempDir data;
    if (RunGame({"--headless", "--autoplay", "1", "--run", std::string(32, 'a') + ":1", "--data-dir", data.str()}).first == 2)
      GTEST_SKIP() << "this game cannot record a game for a ticket (--run)";
  }
  auto honest = SignUp("Honest"), cheater = SignUp("Cheater");
  auto h = Play(honest);
  ASSERT_TRUE(h.played.asRecorded);
  ASSERT_EQ(h.played.run, h.ticket["run"]);
  ASSERT_EQ(ReportAsPlayed(honest, h).status, 200);
  EXPECT_EQ(UploadAndSettle(honest, h, h.bytes), "verified: as recorded");
  auto top = Top();
  ASSERT_EQ(top.size(), 1u);
  EXPECT_EQ(top[0]["name"], "Honest");
  EXPECT_EQ(top[0]["score"], static_cast<std::int64_t>(h.played.score));
  // Whoever watches it gets the very bytes, which the game plays as recorded; the best run
  // comes with the curve the verifying playback printed.
  auto file = Call("GET", "/v1/replays/" + h.ticket["run"].get<std::string>() + "/file");
  ASSERT_EQ(file.status, 200) << file.body;
  ASSERT_TRUE(file.file);
  EXPECT_TRUE(*file.file == h.bytes);
  {
    testsupport::TempDir watch;
    const auto saved = watch.path() / "watched.rpl";
    std::ofstream(saved, std::ios::binary) << *file.file;
    auto [code, out] = RunGame({"--headless", "--replay", saved.string(), "--data-dir", watch.str()});
    EXPECT_EQ(code, 0) << out;
    EXPECT_NE(out.find("\nas recorded"), std::string::npos) << out;
  }
  auto best = Call("GET", "/v1/boards/NormalRank/best").body;
  EXPECT_EQ(best["replay"], h.ticket["run"]);
  EXPECT_EQ(best["curve"], json(h.played.curve));

  // 1. A score reported with a ticket and no replay at all.
  auto none = Play(cheater);
  ASSERT_EQ(ReportAsPlayed(cheater, none).status, 200);

  // 2. A long game reported as 2 s and 15 hits (refused up front, or by its replay).
  auto shortened = Play(cheater);
  auto r = ReportAsPlayed(cheater, shortened, 2, 15);
  if (r.status == 200) {
    EXPECT_EQ(UploadAndSettle(cheater, shortened, shortened.bytes).rfind("mismatch: the replay plays", 0), 0u);
  } else {
    EXPECT_EQ(r.body["error"], "implausible");
  }

  // 3. Another player's replay with my own ticket.
  auto foreign = Run(cheater);
  now_ += static_cast<double>(h.played.length) * h.played.dt + 5;
  ASSERT_EQ(Report(cheater, foreign["ticket"], static_cast<std::int64_t>(h.played.score), h.played.played, h.played.hits)
                .status,
            200);
  EXPECT_EQ(UploadAndSettle(cheater, {foreign, h.bytes, h.played}, h.bytes), "mismatch: the replay is of another ticket");

  // 4. A touch moved and the header's score and hash rewritten; the game reported its own.
  auto moved = Play(cheater);
  ASSERT_EQ(ReportAsPlayed(cheater, moved).status, 200);
  // A touch after five seconds, whose point the file holds once, moved 150 points across;
  // the first of them that makes another game (a miss moved may stay a miss).
  auto exported = Exported(moved.bytes);
  std::string forged;
  int tried = 0;
  for (const auto& f : exported["frames"]) {
    for (const auto& e : f["events"]) {
      if (!forged.empty() || tried >= 12 || e["kind"] != "begin" || f["frame"].get<long>() < 300) continue;
      float xy[2] = {e["point"][0].get<float>(), e["point"][1].get<float>()};
      std::string point(8, '\0');
      std::memcpy(point.data(), xy, 8);
      auto at = moved.bytes.find(point);
      if (at == std::string::npos || moved.bytes.find(point, at + 1) != std::string::npos) continue;
      ++tried;
      xy[0] = xy[0] > 270 ? xy[0] - 150 : xy[0] + 150;
      std::string edited = moved.bytes;
      std::memcpy(edited.data() + at, xy, 4);
      std::string rewritten = Rewritten(moved.bytes, edited);
      auto p = srv::RunPlayback(verify_, rewritten);
      ASSERT_TRUE(p.asRecorded) << p.problem;
      if (p.score != moved.played.score || p.hits != moved.played.hits) forged = rewritten;
    }
  }
  ASSERT_FALSE(forged.empty()) << "no moved touch changed the game";
  EXPECT_EQ(UploadAndSettle(cheater, moved, forged).rfind("mismatch", 0), 0u);

  // 5. A booster level in the header raised beyond what the game sells, and the header
  // rewritten. (Levels the game allows are the player's own: the device keeps them.)
  auto boosted = Play(cheater);
  ASSERT_EQ(ReportAsPlayed(cheater, boosted).status, 200);
  auto level = Exported(boosted.bytes)["profile"].value("multiC", 1);
  ASSERT_LT(level, 9);
  std::string raised = Patched(boosted.bytes, std::string("\x06multiCi", 8) + static_cast<char>(level * 2),
                               std::string("\x06multiCi", 8) + static_cast<char>(9 * 2));
  auto refused = UploadAndSettle(cheater, boosted, Rewritten(boosted.bytes, raised));
  EXPECT_EQ(refused.rfind("mismatch", 0), 0u) << refused;
  EXPECT_NE(refused.find("multiC"), std::string::npos) << refused;

  // 6. A daily game from another seed whose header seed was set to the day's.
  const auto day = pio::UtcDate(static_cast<std::int64_t>(now_));
  const std::uint64_t otherSeed = 987654321;
  auto daily = Play(cheater, pio::DailyBoard(day), otherSeed);
  ASSERT_EQ(daily.played.seed, otherSeed);
  ASSERT_EQ(ReportAsPlayed(cheater, daily).status, 200);
  std::string reseeded = Patched(daily.bytes, Fixed64(otherSeed), Fixed64(pio::DailySeed(day)));
  EXPECT_EQ(UploadAndSettle(cheater, daily, reseeded).rfind("mismatch", 0), 0u);

  // None of it ranks anywhere.
  EXPECT_EQ(Top().size(), 1u);
  EXPECT_TRUE(NoScore(Call("GET", "/v1/boards/NormalRank/me", "", cheater.token)));
  EXPECT_TRUE(Top(pio::DailyBoard(day)).empty());
}

TEST_P(RealGameTest, OutdatedCopiedAndSlowedGamesAreRefused) {
  {
    testsupport::TempDir data;
    if (RunGame({"--headless", "--autoplay", "1", "--run", std::string(32, 'a') + ":1", "--data-dir", data.str()}).first == 2)
      GTEST_SKIP() << "this game cannot record a game for a ticket (--run)";
  }
  auto a = SignUp("Original"), b = SignUp("Copier"), c = SignUp("Slow");
  // Another content version: the game does not play it, and says so.
  auto old = Play(c);
  ASSERT_EQ(ReportAsPlayed(c, old).status, 200);
  const int content = Exported(old.bytes)["content"];
  ASSERT_EQ(static_cast<int>(old.bytes[5]), content) << "the content version is not the header's second number";
  std::string outdated = old.bytes;
  outdated[5] = static_cast<char>(content + 1);
  EXPECT_EQ(UploadAndSettle(c, old, outdated).rfind("outdated: ", 0), 0u);

  // A game reported an hour after the ticket, though it lasted minutes: played slowed.
  auto slow = Play(c);
  ASSERT_EQ(ReportAsPlayed(c, slow, slow.played.played, slow.played.hits, 3600).status, 200);
  EXPECT_NE(UploadAndSettle(c, slow, slow.bytes).find("passed between its ticket and its report"), std::string::npos);

  // The day's game of a, taken by b: its ticket id written over a's, a's report sent as b's.
  const std::string today = pio::DailyBoard(pio::UtcDate(static_cast<std::int64_t>(now_)));
  auto original = Play(a, today);
  ASSERT_EQ(ReportAsPlayed(a, original).status, 200);
  EXPECT_EQ(UploadAndSettle(a, original, original.bytes), "verified: as recorded");
  Recorded copy{Run(b, today), "", original.played};
  copy.bytes = Patched(original.bytes, original.ticket["run"], copy.ticket["run"]);
  ASSERT_EQ(ReportAsPlayed(b, copy).status, 200);
  EXPECT_EQ(UploadAndSettle(b, copy, copy.bytes).rfind("copied: ", 0), 0u);
  auto top = Top(today);
  ASSERT_EQ(top.size(), 1u);
  EXPECT_EQ(top[0]["name"], "Original");
}

// What a player can watch: the best run's curve and the file of any run that holds an
// entry, for as long as it holds one.
TEST_P(ReplayTest, AnEntrysReplayCanBeWatchedWhileItHoldsTheEntry) {
  EXPECT_EQ(Call("GET", "/v1/boards/NormalRank/best").status, 404);
  auto a = SignUp("Ana"), b = SignUp("Bob");
  auto first = Reported(a, 300);
  const std::string replay = Honest(first) + "curve=0 40 120 300\n";
  ASSERT_EQ(Upload(a, first.ticket, replay).status, 202);
  ASSERT_EQ(Settled(first.ticket), "verified");
  EXPECT_EQ(Call("GET", "/v1/boards/NormalRank/best").body,
            (json{{"board", "NormalRank"}, {"name", "Ana"}, {"score", 300}, {"replay", first.run},
                  {"curve", {0, 40, 120, 300}}}));
  auto file = Call("GET", "/v1/replays/" + first.run + "/file");
  ASSERT_EQ(file.status, 200);
  ASSERT_TRUE(file.file);
  EXPECT_EQ(*file.file, replay);

  // A playback without a curve, or with one that does not read, leaves the curve empty.
  for (const char* lines : {"nocurve=1\n", "curve=0 12 x\n"}) {
    auto c = SignUp();
    auto g = Reported(c, 900);
    ASSERT_EQ(Upload(c, g.ticket, Honest(g) + lines).status, 202);
    ASSERT_EQ(Settled(g.ticket), "verified") << lines;
    auto best = Call("GET", "/v1/boards/NormalRank/best").body;
    EXPECT_EQ(best["replay"], g.run) << lines;
    EXPECT_EQ(best["curve"], json::array()) << lines;
    storage_->HideRun(g.run, "ops", "test", static_cast<std::int64_t>(now_));
  }

  // Refused runs, unknown ids and a run beaten since are not served; retention keeps the
  // files of the runs that hold entries and lets the others go.
  auto forged = Reported(b, 500);
  ASSERT_EQ(Upload(b, forged.ticket, Honest(forged) + "result=different\n").status, 202);
  ASSERT_EQ(Settled(forged.ticket), "mismatch");
  auto bobs = Reported(b, 200);
  ASSERT_EQ(Upload(b, bobs.ticket, Honest(bobs)).status, 202);
  ASSERT_EQ(Settled(bobs.ticket), "verified");
  auto better = Reported(a, 350);
  ASSERT_EQ(Upload(a, better.ticket, Honest(better)).status, 202);
  ASSERT_EQ(Settled(better.ticket), "verified");
  storage_->ForgetReplays(static_cast<std::int64_t>(now_) + 1);
  for (const std::string& id : {forged.run, first.run, std::string(32, 'f'), std::string("../../etc"), std::string()})
    EXPECT_EQ(Call("GET", "/v1/replays/" + id + "/file").status, 404) << id;
  for (const std::string& id : {better.run, bobs.run})
    EXPECT_EQ(Call("GET", "/v1/replays/" + id + "/file").status, 200) << id;
  // The week's board holds a's better run too: hiding it takes it off both.
  EXPECT_EQ(Call("GET", "/v1/boards/" + pio::IsoWeekBoard(static_cast<std::int64_t>(now_)) + "/best").body["replay"],
            better.run);

  // A hidden run and a banned player's runs are nobody's to watch.
  storage_->HideRun(better.run, "ops", "test", static_cast<std::int64_t>(now_));
  storage_->SetBanned(b.id, true, "ops", "test", static_cast<std::int64_t>(now_));
  EXPECT_EQ(Call("GET", "/v1/replays/" + better.run + "/file").status, 404);
  EXPECT_EQ(Call("GET", "/v1/replays/" + bobs.run + "/file").status, 404);
  EXPECT_EQ(Call("GET", "/v1/boards/" + pio::IsoWeekBoard(static_cast<std::int64_t>(now_)) + "/best").body["replay"],
            first.run)
      << "the week's board falls back to a's next best";
}

TEST_P(ApiTest, TheWeeksBoardTakesEachPlayersBestClassicRunOfTicketsIssuedThatWeek) {
  // Sunday, ten minutes before the week ends (UTC).
  now_ = static_cast<double>((*pio::ParseIsoWeekBoard(pio::IsoWeekBoard(1'800'000'000)) + 7) * 86400 - 600);
  const std::string week = pio::IsoWeekBoard(static_cast<std::int64_t>(now_));
  auto a = SignUp("Ana"), b = SignUp("Bob");
  ASSERT_EQ(Play(a, 300).status, 200);
  ASSERT_EQ(Play(a, 100).status, 200);
  ASSERT_EQ(Play(b, 50, "CrazyRank").status, 200);
  ASSERT_EQ(Play(b, 900, pio::DailyBoard(pio::UtcDate(static_cast<std::int64_t>(now_)))).status, 200);
  // Ticket this week, verified the next: the week it was issued in counts.
  auto late = Ticket(b);
  now_ += 1200;
  ASSERT_EQ(Report(b, late, 200, 100, 100).status, 200);
  MarkVerified(late);
  const std::string next = pio::IsoWeekBoard(static_cast<std::int64_t>(now_));
  ASSERT_NE(next, week);
  ASSERT_EQ(Play(a, 40).status, 200);
  const std::string weekOnly = lastRun_;  // on the new week's board, not a's best on NormalRank

  auto names = [&](const std::string& board) {
    std::vector<std::pair<std::string, std::int64_t>> out;
    const json entries = Call("GET", "/v1/boards/" + board + "/top").body["entries"];
    for (const auto& e : entries) out.emplace_back(e["name"], e["score"]);
    return out;
  };
  using Lines = std::vector<std::pair<std::string, std::int64_t>>;
  EXPECT_EQ(names(week), (Lines{{"Ana", 300}, {"Bob", 200}}));
  EXPECT_EQ(names(next), (Lines{{"Ana", 40}}));
  EXPECT_EQ(names("NormalRank"), (Lines{{"Ana", 300}, {"Bob", 200}}));
  auto me = Me(b, week);
  EXPECT_EQ(me["rank"], 2);
  EXPECT_EQ(me["size"], 2);
  EXPECT_EQ(Call("GET", "/v1/boards/" + next + "/around-me", "", a.token).body["entries"].size(), 1u);
  // Retention keeps the replay of a run that holds only a week's entry.
  storage_->ForgetReplays(static_cast<std::int64_t>(now_) + 1);
  EXPECT_TRUE(storage_->EntryReplay(weekOnly));

  // Nobody asks a ticket for a week; only this week's and last week's boards are read.
  auto ticket = Call("POST", "/v1/runs", json{{"board", next}}.dump(), a.token);
  EXPECT_EQ(ticket.status, 404);
  EXPECT_EQ(ticket.body["error"], "unknown_board");
  now_ += 7 * 86400;
  EXPECT_EQ(Call("GET", "/v1/boards/" + next + "/top").status, 200);
  for (const std::string& board : {week, pio::IsoWeekBoard(static_cast<std::int64_t>(now_) + 7 * 86400),
                                   std::string("Week-2027-W53")}) {
    auto r = Call("GET", "/v1/boards/" + board + "/top");
    EXPECT_EQ(r.status, 404) << board;
    EXPECT_EQ(r.body["error"], "unknown_board") << board;
  }
}

TEST_P(ApiTest, TheCloudSaveIsVersionedAndAConflictHandsBackTheStoredCopy) {
  auto a = SignUp(), b = SignUp();
  const std::string path = "/v1/players/me/save";
  auto put = [&](const Account& who, std::int64_t base, const std::string& bytes) {
    return Call("PUT", path, json{{"base", base}, {"save", srv::Base64Url(bytes)}}.dump(), who.token);
  };
  auto none = Call("GET", path, "", a.token);
  EXPECT_EQ(none.status, 404);
  EXPECT_EQ(none.body["error"], "not_found");
  EXPECT_EQ(Call("GET", path).status, 401);

  auto stored = put(a, 0, "phone");
  EXPECT_EQ(stored.status, 200);
  EXPECT_EQ(stored.body, (json{{"version", 1}, {"updated", static_cast<std::int64_t>(now_)}}));
  const std::int64_t phoneAt = static_cast<std::int64_t>(now_);
  now_ += 60;
  // The other device started from nothing too: it gets the stored copy to choose from.
  auto clash = put(a, 0, "desktop");
  EXPECT_EQ(clash.status, 409);
  EXPECT_EQ(clash.body["error"], "save_conflict");
  EXPECT_EQ(clash.body["version"], 1);
  EXPECT_EQ(clash.body["save"], srv::Base64Url("phone"));
  EXPECT_EQ(clash.body["updated"], phoneAt);
  EXPECT_EQ(put(a, 7, "desktop").status, 409);
  EXPECT_EQ(put(a, 1, "desktop").body["version"], 2);
  EXPECT_EQ(put(a, 1, "phone again").status, 409);
  auto got = Call("GET", path, "", a.token);
  EXPECT_EQ(got.body,
            (json{{"version", 2}, {"save", srv::Base64Url("desktop")}, {"updated", static_cast<std::int64_t>(now_)}}));
  EXPECT_EQ(Call("GET", path, "", b.token).status, 404) << "another player's save is their own";

  EXPECT_EQ(put(a, 2, std::string(srv::kMaxSave, 'x')).status, 200);
  auto large = put(a, 3, std::string(srv::kMaxSave + 1, 'x'));
  EXPECT_EQ(large.status, 413);
  EXPECT_EQ(large.body["error"], "too_large");
  for (const char* body : {R"({"base": 3, "save": "not base64!"})", R"({"base": -1, "save": "AAAA"})",
                           R"({"base": 3, "save": ""})", R"({"save": "AAAA"})", "[]"})
    EXPECT_EQ(Call("PUT", path, body, a.token).status, 400) << body;
  EXPECT_EQ(Call("GET", path, "", a.token).body["version"], 3);
}

TEST_P(ApiTest, ATransferCodeMovesTheAccountOnceAndTheDeviceLeftBehindIsTold) {
  auto a = SignUp("Traveller");
  ASSERT_EQ(Call("PUT", "/v1/players/me/save", json{{"base", 0}, {"save", "c2F2ZQ=="}}.dump(), a.token).status, 200);
  auto code = [&] {
    auto r = Call("POST", "/v1/players/me/transfer", "", a.token);
    EXPECT_EQ(r.status, 201) << r.body;
    EXPECT_EQ(r.body["expires"], static_cast<std::int64_t>(now_) + 24 * 3600);
    std::string c = r.body.value("code", "");
    EXPECT_EQ(c.size(), 8u);
    EXPECT_EQ(c.find_first_not_of("23456789ABCDEFGHJKMNPQRSTUVWXYZ"), std::string::npos) << c;
    return c;
  };
  EXPECT_EQ(Call("POST", "/v1/players/me/transfer").status, 401);
  const std::string replaced = code(), live = code();
  ASSERT_NE(replaced, live);
  const std::string secret = srv::Hex(srv::RandomBytes(32));
  auto redeem = [&](const std::string& typed, const std::string& remote = "10.0.0.9") {
    return Call("POST", "/v1/transfer", json{{"code", typed}, {"secret", secret}}.dump(), "", remote);
  };
  EXPECT_EQ(redeem(replaced).body["error"], "bad_code") << "a new code replaces the old one";
  now_ += 60;  // the code is typed on the other device
  // Typed with the dash, a space and in lower case.
  std::string typed = live.substr(0, 4) + "- " + live.substr(4);
  for (char& ch : typed) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  auto moved = redeem(typed);
  ASSERT_EQ(moved.status, 200) << moved.body;
  EXPECT_EQ(moved.body, (json{{"player", a.id}, {"name", "Traveller"}}));
  EXPECT_EQ(redeem(live).status, 404) << "a code works once";

  // The new device signs in with its own secret and finds the save; the old one is told.
  Account phone{a.id, secret, ""};
  SignIn(phone);
  EXPECT_EQ(Call("GET", "/v1/players/me/save", "", phone.token).body["save"], "c2F2ZQ==");
  const json told = {{"error", "moved"}, {"message", "this account moved to another device"}};
  auto old = Call("POST", "/v1/sessions", json{{"player", a.id}, {"secret", a.secret}}.dump());
  EXPECT_EQ(old.status, 401);
  EXPECT_EQ(old.body, told);
  auto stale = Call("POST", "/v1/runs", json{{"board", "NormalRank"}}.dump(), a.token);
  EXPECT_EQ(stale.status, 401);
  EXPECT_EQ(stale.body, told) << "the old device's session ends with the move";
  EXPECT_EQ(Call("POST", "/v1/runs", json{{"board", "NormalRank"}}.dump(), phone.token).status, 201);
  auto wrong = Call("POST", "/v1/sessions", json{{"player", a.id}, {"secret", std::string(64, '0')}}.dump());
  EXPECT_EQ(wrong.body["error"], "unauthorized");

  // A code lapses after a day.
  a = phone;
  const std::string lapsing = code();
  now_ += 24 * 3600;
  EXPECT_EQ(redeem(lapsing, "10.0.0.8").body["error"], "bad_code");
  // Nothing of a code is kept but a keyed hash of it.
  if (GetParam() == "sqlite") {
    const std::string file = db_->url().substr(std::string("sqlite:").size());
    for (const std::string& f : {file, file + "-wal"}) {
      std::ifstream in(f, std::ios::binary);
      std::string bytes(std::istreambuf_iterator<char>(in), {});
      for (const std::string& c : {replaced, live, lapsing}) EXPECT_EQ(bytes.find(c), std::string::npos) << f;
    }
  }

  // An address gets ten tries an hour, right or wrong.
  SignIn(a);
  const std::string fresh = code();
  for (int i = 0; i < 10; ++i) EXPECT_EQ(redeem("2222-2222", "10.0.0.7").status, 404);
  EXPECT_EQ(redeem(fresh, "10.0.0.7").status, 429);
  EXPECT_EQ(redeem(fresh, "10.0.0.6").status, 200);
  for (const std::string& body :
       {json{{"code", fresh}}.dump(), json{{"code", fresh}, {"secret", "abc"}}.dump(), std::string("{")})
    EXPECT_EQ(Call("POST", "/v1/transfer", body, "", "10.0.0.5").status, 400) << body;
}

INSTANTIATE_TEST_SUITE_P(Backends, RealGameTest, ::testing::Values("sqlite", "postgres"),
                         [](const auto& info) { return info.param; });

INSTANTIATE_TEST_SUITE_P(Backends, ReplayTest, ::testing::Values("sqlite", "postgres"),
                         [](const auto& info) { return info.param; });

INSTANTIATE_TEST_SUITE_P(Backends, ApiTest, ::testing::Values("sqlite", "postgres"),
                         [](const auto& info) { return info.param; });

}  // namespace
