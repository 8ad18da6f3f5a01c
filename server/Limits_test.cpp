// What keeps the boards fair and open: the rules' bound on a score, the rate limits, the
// sign-ins nobody else can spend, a ticket's last moment, and an answer lost on the way.
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <cmath>

#include "platform/io/Daily.h"
#include "server/Api.h"
#include "server/Crypto.h"
#include "server/Plausibility.h"
#include "server/RateLimiter.h"
#include "server/TestDatabase.h"

namespace {

using nlohmann::json;

TEST(Plausibility, TheBoosterLastsAMinuteHoweverLongTheGame) {
  const srv::RulesBound rules;
  struct Case {
    double seconds;
    std::int64_t hits;
    std::int64_t score;
    bool plausible;
  } cases[] = {
      // A minute of boosted hits (15 a second, 100 points each), every other hit at 10.
      {600, 2000, 900 * 100 + 1100 * 10, true},
      {600, 2000, 900 * 100 + 1100 * 10 + 1, false},
      {600, 2000, 150000, false},
      {60, 500, 500 * 100, true},
      {60, 500, 500 * 100 + 1, false},
      {30, 250, 250 * 100, true},
      // Hits need spheres: one every 0.4 s, plus one for each miss among 15 touches a second.
      {600, 5250, 5250 * 10, true},
      {600, 5251, 5251 * 10, false},
      {600, 2000, 1999, false},  // every hit gains a point
  };
  for (const auto& c : cases)
    EXPECT_EQ(srv::Plausible(rules, c.score, c.seconds, c.hits), c.plausible)
        << c.score << " points, " << c.hits << " hits in " << c.seconds << " s";
}

TEST(RateLimiter, ALongIdleRefillsExactlyTheBurst) {
  srv::RateLimiter limiter(5, 60);
  auto passing = [&](double at) {
    int n = 0;
    while (limiter.Allow("k", at) && n < 100) ++n;
    return n;
  };
  EXPECT_EQ(passing(0), 5);
  EXPECT_EQ(passing(1e6), 5) << "idle for days, still only the burst";
  EXPECT_EQ(passing(1e6 + 12), 1) << "a fifth of the window regains one";
  EXPECT_EQ(passing(1e6 + 12 + 11.9), 0);
  EXPECT_FALSE(limiter.Has("k", 1e6 + 23.9));
  EXPECT_TRUE(limiter.Has("k", 1e6 + 24));
  EXPECT_TRUE(limiter.Has("k", 1e6 + 24)) << "asking takes nothing";
  EXPECT_EQ(passing(1e6 + 24), 1);
}

// The table forgets only full buckets: flooding it with other keys gives a drained key
// nothing back.
TEST(RateLimiter, ADrainedKeyOutlivesAFloodOfOthers) {
  srv::RateLimiter limiter(2, 3600);
  ASSERT_TRUE(limiter.Allow("drained", 0));
  ASSERT_TRUE(limiter.Allow("drained", 0));
  for (int i = 0; i <= 100000; ++i) limiter.Allow(std::to_string(i), 0);
  // Half an hour on, the others are full again and the drained key has one token.
  EXPECT_TRUE(limiter.Allow("newcomer", 1800));
  EXPECT_TRUE(limiter.Allow("drained", 1800));
  EXPECT_FALSE(limiter.Allow("drained", 1800));
}

// One API on a fresh database, with a clock the test moves.
class ApiLimits : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (GetParam() == "postgres" && !srvtest::PostgresAdmin()) GTEST_SKIP() << "PULSORA_TEST_PG is not set";
    db_ = std::make_unique<srvtest::TestDatabase>(GetParam());
    storage_ = db_->Open();
    MakeApi(srv::RateLimits{});
  }

  void MakeApi(const srv::RateLimits& limits) {
    api_.reset();
    srv::ApiConfig config;
    config.now = [this] { return now_; };
    config.limits = limits;
    api_ = std::make_unique<srv::Api>(*storage_, srv::Signer(std::vector<std::uint8_t>(32, 7)), config);
  }

  srv::ApiResponse Call(const std::string& method, const std::string& path, const json& body,
                        const std::string& token = "", const std::string& remote = "10.0.0.1") {
    srv::ApiRequest r{method, path, {}, token.empty() ? "" : "Bearer " + token, body.dump(), remote};
    return api_->Handle(r);
  }

  struct Account {
    std::int64_t id = 0;
    std::string secret;
    std::string token;
  };

  srv::ApiResponse SignIn(Account& a, const std::string& secret, const std::string& remote = "10.0.0.1") {
    auto r = Call("POST", "/v1/sessions", {{"player", a.id}, {"secret", secret}}, "", remote);
    if (r.status == 200) a.token = r.body["token"];
    return r;
  }

  Account SignUp() {
    Account a{0, srv::Hex(srv::RandomBytes(32)), ""};
    auto r = Call("POST", "/v1/players", {{"secret", a.secret}});
    EXPECT_EQ(r.status, 201) << r.body;
    a.id = r.body.value("player", std::int64_t{0});
    EXPECT_EQ(SignIn(a, a.secret).status, 200);
    return a;
  }

  std::string Ticket(const Account& a, const std::string& board) {
    auto r = Call("POST", "/v1/runs", {{"board", board}}, a.token);
    EXPECT_EQ(r.status, 201) << r.body;
    return r.body.value("ticket", "");
  }

  srv::ApiResponse Report(const Account& a, const std::string& ticket, std::int64_t score) {
    return Call("POST", "/v1/scores", {{"ticket", ticket}, {"score", score}, {"seconds", 50}, {"hits", score / 10}}, a.token);
  }

  double now_ = 1'800'000'000;
  std::unique_ptr<srvtest::TestDatabase> db_;
  std::unique_ptr<srv::Storage> storage_;
  std::unique_ptr<srv::Api> api_;
};

// Ids are sequential, so anyone can send wrong secrets for anyone's id: that must stop
// the sender, not the player.
TEST_P(ApiLimits, WrongSecretsCostTheirAddressNotTheAccount) {
  auto victim = SignUp();
  const std::string wrong = srv::Hex(srv::RandomBytes(32));
  std::vector<int> answers;
  for (int i = 0; i < 25; ++i) answers.push_back(SignIn(victim, wrong, "10.6.6.6").status);
  std::vector<int> expected(20, 401);
  expected.resize(25, 429);
  EXPECT_EQ(answers, expected) << "twenty guesses a minute from one address";
  EXPECT_EQ(SignIn(victim, victim.secret, "10.0.0.1").status, 200) << "the player's own address signs in";
  EXPECT_EQ(SignIn(victim, victim.secret, "10.6.6.6").status, 429) << "the guessing address is stopped";
  now_ += 60;
  EXPECT_EQ(SignIn(victim, victim.secret, "10.6.6.6").status, 200) << "and regains its tries with time";
}

// A daily game may be reported until the end of the day after its own (UTC).
TEST_P(ApiLimits, ADailyTicketLastsToTheEndOfTheNextDay) {
  const auto day = static_cast<std::int64_t>(std::floor(now_ / 86400));
  const std::string board = pio::DailyBoard(pio::CivilFromDays(day));
  auto a = SignUp(), b = SignUp();
  const std::string ta = Ticket(a, board), tb = Ticket(b, board);
  const double end = static_cast<double>((day + 2) * 86400);
  now_ = end - 1;
  SignIn(a, a.secret);
  auto inTime = Report(a, ta, 400);
  EXPECT_EQ(inTime.status, 200) << inTime.body;
  now_ = end + 1;
  SignIn(b, b.secret);
  auto late = Report(b, tb, 400);
  EXPECT_EQ(late.status, 422);
  EXPECT_EQ(late.body["error"], "expired_ticket");
}

// A report sent again on its ticket, because its answer never came, hears where it stands
// and counts once; another score on that ticket is refused.
TEST_P(ApiLimits, AReportSentAgainAnswersAsTheFirst) {
  auto a = SignUp();
  const std::string t = Ticket(a, "NormalRank");
  now_ += 60;
  ASSERT_EQ(Report(a, t, 300).body, (json{{"rank", 1}, {"best", 300}}));
  EXPECT_EQ(Report(a, t, 300).body, (json{{"rank", 1}, {"best", 300}}));
  auto other = Report(a, t, 310);
  EXPECT_EQ(other.status, 422);
  EXPECT_EQ(other.body["error"], "used_ticket");
  EXPECT_EQ(storage_->CountReports(), 1);
}

// PostgreSQL going away under the server (a restart): a report whose connection broke may
// or may not have been kept, and the answer says so, names the player for the log, and
// the report sent again lands once.
TEST(ApiOnPostgres, ALostConnectionAnswersThatTheReportMayHaveBeenStored) {
  if (!srvtest::PostgresAdmin()) GTEST_SKIP() << "PULSORA_TEST_PG is not set";
  srvtest::TestDatabase db("postgres");
  auto storage = db.Open();
  double now = 1'800'000'000;
  srv::ApiConfig config;
  config.now = [&] { return now; };
  config.limits = config.limits.Scaled(0);  // the retries below come as fast as they can
  srv::Api api(*storage, srv::Signer(std::vector<std::uint8_t>(32, 7)), config);
  auto call = [&](const std::string& path, const json& body, const std::string& token = "") {
    return api.Handle({"POST", path, {}, token.empty() ? "" : "Bearer " + token, body.dump(), "10.0.0.1"});
  };
  const std::string secret(64, 'c');
  const auto id = call("/v1/players", {{"secret", secret}}).body["player"].get<std::int64_t>();
  const std::string token = call("/v1/sessions", {{"player", id}, {"secret", secret}}).body["token"];
  const std::string ticket = call("/v1/runs", {{"board", "NormalRank"}}, token).body["ticket"];
  now += 60;

  const std::string name = db.url().substr(db.url().rfind('/') + 1);
  PGconn* admin = PQconnectdb(srvtest::PostgresAdmin());
  PGresult* killed = PQexec(admin, ("SELECT pg_terminate_backend(pid, 5000) FROM pg_stat_activity WHERE datname = '" +
                                    name + "'").c_str());
  ASSERT_EQ(PQresultStatus(killed), PGRES_TUPLES_OK) << PQerrorMessage(admin);
  EXPECT_GT(PQntuples(killed), 0);
  PQclear(killed);
  PQfinish(admin);

  const json report = {{"ticket", ticket}, {"score", 120}, {"seconds", 50}, {"hits", 12}};
  auto first = call("/v1/scores", report, token);
  EXPECT_EQ(first.status, 503);
  EXPECT_EQ(first.body["message"], "the answer was lost; the report may have been stored, send it again");
  EXPECT_EQ(first.player, id) << "the log names who was answered";
  // Every pooled connection went with the server; each is replaced as it fails.
  srv::ApiResponse again;
  for (int i = 0; i < 40 && (again = call("/v1/scores", report, token)).status == 503; ++i)
    EXPECT_EQ(again.player, id);
  EXPECT_EQ(again.body, (json{{"rank", 1}, {"best", 120}}));
  EXPECT_EQ(call("/v1/scores", report, token).body, (json{{"rank", 1}, {"best", 120}}));
  EXPECT_EQ(storage->CountReports(), 1);
}

INSTANTIATE_TEST_SUITE_P(Backends, ApiLimits, ::testing::Values("sqlite", "postgres"),
                         [](const auto& info) { return info.param; });

}  // namespace
