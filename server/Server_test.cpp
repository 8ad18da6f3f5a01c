// The real program: started as a process, spoken to over HTTP.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <httplib.h>
#include <nlohmann/json.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include "server/Crypto.h"
#include "server/TestRedis.h"
#include "server/TestDatabase.h"
#include "server/TestPrograms.h"
#include "server/Tokens.h"

namespace {

using nlohmann::json;

// pulsora-server in a folder of its own, on a free port of 127.0.0.1.
class ServerProcess {
 public:
  ServerProcess(const std::filesystem::path& dir, const std::string& db, std::vector<std::string> extra = {}) {
    const char* bin = std::getenv("PULSORA_SERVER_BIN");
    if (!bin) throw std::runtime_error("PULSORA_SERVER_BIN is not set");
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ == 0) {
      if (chdir(dir.c_str()) != 0) _exit(127);
      dup2(out[1], 1);
      int null = open("/dev/null", O_WRONLY);
      dup2(null, 2);
      close(out[0]);
      std::vector<std::string> args = {bin, "--port", "0"};
      if (!db.empty()) args.insert(args.end(), {"--db", db});
      args.insert(args.end(), extra.begin(), extra.end());
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(bin, argv.data());
      _exit(127);
    }
    close(out[1]);
    // The first line says where it listens.
    FILE* f = fdopen(out[0], "r");
    char line[256] = {0};
    if (!fgets(line, sizeof line, f)) {
      fclose(f);
      throw std::runtime_error("the server did not start");
    }
    fclose(f);
    first_ = line;
    auto colon = first_.find(':', first_.find("127.0.0.1"));
    port_ = std::atoi(first_.c_str() + colon + 1);
  }
  ~ServerProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  int port() const { return port_; }
  const std::string& firstLine() const { return first_; }
  // Sends the signal and waits for the exit status (-1 when not a normal exit).
  int Stop(int sig) {
    kill(pid_, sig);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  std::string first_;
};

// A player speaking to one server over one keep-alive connection.
struct Client {
  explicit Client(int port) : http("127.0.0.1", port) {
    http.set_keep_alive(true);
    http.set_tcp_nodelay(true);
    http.set_read_timeout(10, 0);
  }
  httplib::Result Post(const std::string& path, const json& body) {
    return http.Post(path.c_str(), Headers(), body.dump(), "application/json");
  }
  httplib::Headers Headers() const {
    return token.empty() ? httplib::Headers{} : httplib::Headers{{"Authorization", "Bearer " + token}};
  }
  void SignUp(const std::string& name) {
    secret = srv::Hex(srv::RandomBytes(32));
    auto r = Post("/v1/players", {{"secret", secret}, {"name", name}});
    ASSERT_TRUE(r && r->status == 201);
    id = json::parse(r->body)["player"];
    SignIn();
  }
  void SignIn() {
    token.clear();
    auto r = Post("/v1/sessions", {{"player", id}, {"secret", secret}});
    ASSERT_TRUE(r && r->status == 200);
    token = json::parse(r->body)["token"];
  }
  // A ticket and a small score that is believable at once (a second of play, one hit).
  httplib::Result ReportQuickly(std::int64_t score) {
    auto t = Post("/v1/runs", {{"board", "NormalRank"}});
    if (!t || t->status != 201) return t;
    lastTicket = json::parse(t->body)["ticket"];
    return Post("/v1/scores", {{"ticket", lastTicket}, {"score", score}, {"seconds", 1}, {"hits", 1}});
  }
  httplib::Client http;
  std::string secret, token, lastTicket;
  std::int64_t id = 0;
};

class ServerTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (GetParam() == "postgres" && !srvtest::PostgresAdmin()) GTEST_SKIP() << "PULSORA_TEST_PG is not set";
    db_ = std::make_unique<srvtest::TestDatabase>(GetParam());
  }
  std::unique_ptr<srvtest::TestDatabase> db_;
  testsupport::TempDir dir_;
};

TEST_P(ServerTest, AnswersOverHttpAndStopsCleanlyOnSigterm) {
  ServerProcess server(dir_.path(), db_->url(), {"--rate-scale", "100"});
  EXPECT_NE(server.firstLine().find("listening on http://127.0.0.1:"), std::string::npos) << server.firstLine();
  // A missing key is made, for the owner only.
  struct stat st {};
  ASSERT_EQ(stat((dir_.path() / "pulsora-server.key").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  Client c(server.port());
  auto health = c.http.Get("/health");
  ASSERT_TRUE(health);
  EXPECT_EQ(health->status, 200);
  c.SignUp("Över HTTP");
  auto r = c.ReportQuickly(1);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200) << r->body;
  EXPECT_EQ(json::parse(r->body), (json{{"status", "pending"}, {"best", nullptr}}));

  std::string big(5000, ' ');
  auto large = c.http.Post("/v1/players", big, "application/json");
  ASSERT_TRUE(large);
  EXPECT_EQ(large->status, 413);
  EXPECT_EQ(json::parse(large->body)["error"], "too_large");
  auto broken = c.http.Post("/v1/scores", c.Headers(), "{\"ticket\":", "application/json");
  ASSERT_TRUE(broken);
  EXPECT_EQ(broken->status, 400);
  EXPECT_EQ(json::parse(broken->body)["error"], "bad_request");
  auto elsewhere = c.http.Get("/v1/boards/Elsewhere/top");
  ASSERT_TRUE(elsewhere);
  EXPECT_EQ(json::parse(elsewhere->body)["error"], "unknown_board");

  // A page from another address may call the API: the browser's question before a report
  // is answered, and so is the report.
  auto asked = c.http.Options("/v1/scores", {{"Origin", "http://elsewhere.example"},
                                             {"Access-Control-Request-Method", "POST"},
                                             {"Access-Control-Request-Headers", "authorization,content-type"}});
  ASSERT_TRUE(asked);
  EXPECT_EQ(asked->status, 204);
  EXPECT_NE(asked->get_header_value("Access-Control-Allow-Methods").find("POST"), std::string::npos);
  EXPECT_NE(asked->get_header_value("Access-Control-Allow-Headers").find("Authorization"), std::string::npos);
  EXPECT_EQ(r->get_header_value("Access-Control-Allow-Origin"), "*");

  EXPECT_EQ(server.Stop(SIGTERM), 0);
}

TEST_P(ServerTest, AReplayUploadTakesALargeBodyAndIsCheckedByTheGame) {
  std::string fake = srvtest::FakeGame();
  ASSERT_FALSE(fake.empty());
  ServerProcess server(dir_.path(), db_->url(), {"--rate-scale", "100", "--verifier", fake, "--verify-workers", "1"});
  Client c(server.port());
  c.SignUp("Uploader");
  auto t = json::parse(c.Post("/v1/runs", {{"board", "NormalRank"}})->body);
  std::string ticket = t["ticket"];
  ASSERT_EQ(c.Post("/v1/scores", {{"ticket", ticket}, {"score", 1}, {"seconds", 1}, {"hits", 1}})->status, 200);
  // The stand-in game's replay of that game: its ticket, its seed, a second played, one hit.
  const std::string replay = "score=1\nrun=" + t["run"].get<std::string>() + "\nseed=" +
                             std::to_string(t["seed"].get<std::uint64_t>()) + "\nplayed=1\nhits=1\nlength=60\n";

  // Only this call takes more than 4 KB, and only up to a replay's worth.
  std::string padding(200 * 1024, ' ');
  auto large = c.http.Post("/v1/replays", c.Headers(), "{\"ticket\": 5" + padding + "}", "application/json");
  ASSERT_TRUE(large);
  EXPECT_EQ(large->status, 400) << large->body;
  Client other(server.port());
  other.token = c.token;
  auto tooLarge = other.http.Post("/v1/replays", other.Headers(), std::string(400 * 1024, ' '), "application/json");
  ASSERT_TRUE(tooLarge);
  EXPECT_EQ(tooLarge->status, 413);
  EXPECT_EQ(json::parse(tooLarge->body)["error"], "too_large");
  Client third(server.port());
  third.token = c.token;
  auto scoreTooLarge = third.http.Post("/v1/scores", third.Headers(), std::string(5000, ' '), "application/json");
  ASSERT_TRUE(scoreTooLarge);
  EXPECT_EQ(scoreTooLarge->status, 413);

  Client d(server.port());
  d.token = c.token;
  auto up = d.Post("/v1/replays", {{"ticket", ticket}, {"replay", srv::Base64Url(replay + padding)}});
  ASSERT_TRUE(up);
  EXPECT_EQ(up->status, 202) << up->body;
  std::string status = "pending";
  for (int i = 0; i < 3000 && status == "pending"; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    status = json::parse(d.http.Get("/v1/replays/" + ticket)->body).value("status", "");
  }
  EXPECT_EQ(status, "verified");
  auto top = json::parse(d.http.Get("/v1/boards/NormalRank/top")->body)["entries"];
  ASSERT_EQ(top.size(), 1u);
  EXPECT_EQ(top[0]["verified"], true);
  EXPECT_EQ(server.Stop(SIGTERM), 0);
}

TEST_P(ServerTest, KillNineLosesNoAcknowledgedScore) {
  std::atomic<int> acknowledged{0};
  {
    ServerProcess server(dir_.path(), db_->url(), {"--rate-scale", "0"});
    std::atomic<bool> go{true};
    std::vector<std::thread> players;
    for (int i = 0; i < 8; ++i) {
      players.emplace_back([&, i] {
        Client c(server.port());
        c.SignUp("Loader " + std::to_string(i));
        for (int s = 1; go; ++s) {
          auto r = c.ReportQuickly(1);
          if (!r) return;  // the server is gone
          if (r->status == 200) ++acknowledged;
        }
      });
    }
    while (acknowledged < 200) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    server.Stop(SIGKILL);
    go = false;
    for (auto& t : players) t.join();
  }
  ServerProcess again(dir_.path(), db_->url());
  auto storage = db_->Open();
  auto rows = storage->CountReports();
  EXPECT_GE(rows, acknowledged.load());
  // At most one report per connection was under way, written but not yet answered.
  EXPECT_LE(rows, acknowledged.load() + 8);
  Client c(again.port());
  auto health = c.http.Get("/health");
  ASSERT_TRUE(health);
  EXPECT_EQ(health->status, 200);
}

TEST(ServerOnPostgres, TwoInstancesShareOneBoard) {
  if (!srvtest::PostgresAdmin()) GTEST_SKIP() << "PULSORA_TEST_PG is not set";
  srvtest::TestDatabase db("postgres");
  testsupport::TempDir dir;  // one key file for both, as a deployment shares one
  ServerProcess first(dir.path(), db.url());
  ServerProcess second(dir.path(), db.url());
  Client a(first.port()), b(second.port());
  a.SignUp("On First");
  b.SignUp("On Second");
  ASSERT_EQ(a.ReportQuickly(1)->status, 200);
  ASSERT_EQ(b.ReportQuickly(1)->status, 200);
  // Both scores verified, as a checker of either instance would record it.
  {
    auto storage = db.Open();
    srv::Signer signer(srv::LoadKey(dir.path() / "pulsora-server.key"));
    for (auto* c : {&a, &b}) {
      auto id = signer.CheckTicket(c->lastTicket)->id;
      ASSERT_TRUE(storage->AddReplay(id, "checked", 1));
      storage->FinishReplay(id, "verified", "as recorded", 1, "");
    }
  }
  for (auto* c : {&a, &b}) {
    auto top = json::parse(c->http.Get("/v1/boards/NormalRank/top")->body)["entries"];
    ASSERT_EQ(top.size(), 2u);
    EXPECT_EQ(top[0]["name"], "On First");
    EXPECT_EQ(top[1]["name"], "On Second");
    EXPECT_EQ(top[1]["rank"], 1);
  }
  // A session from one instance holds on the other; a ticket is used once across both:
  // the same report sent again is answered and counted once, another score is refused.
  Client a2(second.port());
  a2.token = a.token;
  auto t = a.Post("/v1/runs", {{"board", "NormalRank"}});
  std::string ticket = json::parse(t->body)["ticket"];
  json report = {{"ticket", ticket}, {"score", 1}, {"seconds", 1}, {"hits", 1}};
  EXPECT_EQ(a2.Post("/v1/scores", report)->status, 200);
  EXPECT_EQ(a.Post("/v1/scores", report)->status, 200);
  report["score"] = 2;
  auto twice = a.Post("/v1/scores", report);
  EXPECT_EQ(json::parse(twice->body)["error"], "used_ticket");
}

INSTANTIATE_TEST_SUITE_P(Backends, ServerTest, ::testing::Values("sqlite", "postgres"),
                         [](const auto& info) { return info.param; });

}  // namespace

// With --ranks, the instances draw on one Redis for their rate limits: ten sign-ups an hour
// from one address, however many instances it spreads them over.
TEST(ServerWithRedis, TwoInstancesShareOneRateLimit) {
  srv::testing::RedisServer redis;
  if (!redis.available()) GTEST_SKIP() << "redis-server is not installed (scripts/setup.sh installs it)";
  testsupport::TempDir one, two;
  ServerProcess first(one.path(), "sqlite:" + (one.path() / "s.db").string(), {"--ranks", redis.url()});
  ServerProcess second(two.path(), "sqlite:" + (two.path() / "s.db").string(), {"--ranks", redis.url()});
  int created = 0, limited = 0;
  for (int i = 0; i < 16; ++i) {
    Client c(i % 2 ? first.port() : second.port());
    auto r = c.Post("/v1/players", {{"secret", srv::Hex(srv::RandomBytes(32))}, {"name", "Player " + std::to_string(i)}});
    ASSERT_TRUE(r);
    created += r->status == 201;
    limited += r->status == 429;
  }
  EXPECT_EQ(created, 10);
  EXPECT_EQ(limited, 6);
}

TEST(ServerWithRedis, AnUnreachableRedisStopsTheStartWithItsAddress) {
  srv::testing::RedisServer redis;
  if (!redis.available()) GTEST_SKIP() << "redis-server is not installed (scripts/setup.sh installs it)";
  redis.Stop();
  testsupport::TempDir dir;
  std::string command = std::string(std::getenv("PULSORA_SERVER_BIN")) + " --port 0 --db sqlite:" +
                        (dir.path() / "s.db").string() + " --ranks " + redis.url() + " 2>&1";
  FILE* p = popen(command.c_str(), "r");
  ASSERT_TRUE(p);
  std::string out;
  char buf[512];
  while (fgets(buf, sizeof buf, p)) out += buf;
  int status = pclose(p);
  EXPECT_EQ(WEXITSTATUS(status), 1) << out;
  EXPECT_NE(out.find("cannot reach redis at 127.0.0.1:" + std::to_string(redis.port())), std::string::npos) << out;
}
