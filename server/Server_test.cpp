// The real program: started as a process, spoken to over HTTP.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <httplib.h>
#include <nlohmann/json.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "server/Api.h"
#include "server/Crypto.h"
#include "server/Storage.h"
#include "server/TestRedis.h"
#include "server/TestDatabase.h"
#include "server/TestPrograms.h"
#include "server/Tokens.h"

namespace {

using nlohmann::json;

// pulsora-server in a folder of its own, on a free port of 127.0.0.1.
class ServerProcess {
 public:
  // `log`: where its stderr (the request log) goes; nowhere when empty.
  ServerProcess(const std::filesystem::path& dir, const std::string& db, std::vector<std::string> extra = {},
                const std::filesystem::path& log = {}) {
    const char* bin = std::getenv("PULSORA_SERVER_BIN");
    if (!bin) throw std::runtime_error("PULSORA_SERVER_BIN is not set");
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ == 0) {
      if (chdir(dir.c_str()) != 0) _exit(127);
      dup2(out[1], 1);
      int err = log.empty() ? open("/dev/null", O_WRONLY) : open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
      dup2(err, 2);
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
    Signal(sig);
    return Wait();
  }
  void Signal(int sig) { kill(pid_, sig); }
  int Wait() {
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
  EXPECT_EQ(top[0]["replay"], t["run"]);

  // Anyone may fetch the entry's replay: its bytes as uploaded, kept by caches for good.
  Client watcher(server.port());
  auto file = watcher.http.Get("/v1/replays/" + t["run"].get<std::string>() + "/file");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->status, 200);
  EXPECT_EQ(file->get_header_value("Content-Type"), "application/octet-stream");
  EXPECT_EQ(file->get_header_value("Cache-Control"), "public, max-age=31536000, immutable");
  EXPECT_TRUE(file->body == replay + padding) << file->body.size() << " bytes";
  auto none = watcher.http.Get("/v1/replays/" + std::string(32, 'a') + "/file");
  ASSERT_TRUE(none);
  EXPECT_EQ(none->status, 404);
  EXPECT_EQ(none->get_header_value("Content-Type"), "application/json");
  EXPECT_EQ(server.Stop(SIGTERM), 0);
}

TEST_P(ServerTest, AFullSaveFitsItsCallsLargerBodyAndNoOtherCallTakesOne) {
  ServerProcess server(dir_.path(), db_->url(), {});
  Client c(server.port());
  c.SignUp("Saver");
  const std::string save = srv::Base64Url(std::string(srv::kMaxSave, '\x7f'));
  auto put = [&](const std::string& body) {
    Client fresh(server.port());
    fresh.token = c.token;
    return fresh.http.Put("/v1/players/me/save", fresh.Headers(), body, "application/json");
  };
  auto stored = put(json{{"base", 0}, {"save", save}}.dump());
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->status, 200) << stored->body;
  auto got = c.http.Get("/v1/players/me/save", c.Headers());
  ASSERT_TRUE(got);
  EXPECT_EQ(json::parse(got->body)["save"], save);
  auto large = put(std::string(9 * 1024, ' '));
  ASSERT_TRUE(large);
  EXPECT_EQ(large->status, 413);
  EXPECT_EQ(json::parse(large->body)["error"], "too_large");
  Client rename(server.port());
  rename.token = c.token;
  auto name = rename.http.Put("/v1/players/me/name", rename.Headers(), std::string(6 * 1024, ' '), "application/json");
  ASSERT_TRUE(name);
  EXPECT_EQ(name->status, 413);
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

// --- The HTTP layer, spoken to byte by byte.

// One raw connection, for what a ready-made client does not do: hold a socket open without
// a word, send a header a byte at a time, pipeline. `from` may be any address of 127/8,
// which are all this machine, so that one test plays several clients.
class Socket {
 public:
  // `window`: a receive buffer this small, when not 0.
  explicit Socket(int port, const char* from = "127.0.0.1", int window = 0) : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
    if (window) setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &window, sizeof window);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, from, &a.sin_addr);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    timeval wait{10, 0};  // a server that never answers fails the test instead of hanging it
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  }
  Socket(Socket&& o) noexcept : fd_(std::exchange(o.fd_, -1)), connected_(o.connected_), in_(std::move(o.in_)) {}
  ~Socket() {
    if (fd_ >= 0) close(fd_);
  }

  bool connected() const { return connected_; }
  bool Send(std::string_view s) {
    return send(fd_, s.data(), s.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(s.size());
  }

  struct Answer {
    int status = 0;  // 0: the connection ended (or 10 s passed) before a whole answer
    std::string head, body;
    std::string Header(const std::string& name) const {
      std::istringstream lines(head);
      for (std::string line; std::getline(lines, line);) {
        auto colon = line.find(':');
        if (colon != name.size() || strncasecmp(line.c_str(), name.c_str(), name.size()) != 0) continue;
        auto value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ')) value.erase(0, 1);
        while (!value.empty() && (value.back() == '\r' || value.back() == ' ')) value.pop_back();
        return value;
      }
      return {};
    }
  };
  // The next answer on the connection (one to HEAD carries no body).
  Answer Read(bool head = false) {
    Answer a;
    std::size_t end;
    while ((end = in_.find("\r\n\r\n")) == std::string::npos)
      if (!Fill()) return a;
    a.head = in_.substr(0, end + 2);
    in_.erase(0, end + 4);
    std::string length = a.Header("Content-Length");
    std::size_t size = head || length.empty() ? 0 : std::stoul(length);
    while (in_.size() < size)
      if (!Fill()) return {};
    a.body = in_.substr(0, size);
    in_.erase(0, size);
    a.status = std::atoi(a.head.c_str() + a.head.find(' ') + 1);
    return a;
  }
  // Waits (up to 10 s) for the server to close the connection, reading away any answer.
  bool ClosedByServer() {
    char buf[4096];
    for (;;) {
      ssize_t n = recv(fd_, buf, sizeof buf, 0);
      if (n == 0 || (n < 0 && errno == ECONNRESET)) return true;
      if (n < 0) return false;
    }
  }
  // Whether the server has closed it already, without waiting.
  bool HasBeenClosed() {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) return false;
    char c;
    return recv(fd_, &c, 1, MSG_PEEK) <= 0;
  }

 private:
  bool Fill() {
    char buf[16384];
    ssize_t n = recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) return false;
    in_.append(buf, static_cast<std::size_t>(n));
    return true;
  }
  int fd_;
  bool connected_ = false;
  std::string in_;
};

const std::string kHealth = "GET /health HTTP/1.1\r\nHost: pulsora\r\n\r\n";
const std::string kTop = "GET /v1/boards/NormalRank/top HTTP/1.1\r\nHost: pulsora\r\n\r\n";

// Sends `text` a byte every `pause`; true when the server closed the connection before
// all of it was sent.
bool CutWhileTrickling(Socket& s, std::string_view text, std::chrono::milliseconds pause) {
  for (char c : text) {
    if (s.HasBeenClosed() || !s.Send(std::string_view(&c, 1))) return true;
    std::this_thread::sleep_for(pause);
  }
  return s.HasBeenClosed();
}

std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(HttpServer, ManyIdleAndSlowConnectionsLeaveEveryoneElseAnswered) {
  testsupport::TempDir dir;
  ServerProcess server(dir.path(), "", {"--max-connections-per-address", "400", "--header-timeout", "120", "--rate-scale", "0"});
  std::vector<Socket> idle, slow;
  for (int i = 0; i < 300; ++i) idle.emplace_back(server.port());
  for (int i = 0; i < 50; ++i) {
    slow.emplace_back(server.port());
    ASSERT_TRUE(slow.back().Send(kHealth.substr(0, 10)));
  }
  // Another address, and the same one within its cap, are answered all the same.
  for (const char* from : {"127.0.0.2", "127.0.0.1"}) {
    Socket s(server.port(), from);
    ASSERT_TRUE(s.Send(kHealth));
    EXPECT_EQ(s.Read().status, 200) << from;
  }
  // Kept-alive clients all at once, each asking twice on its own connection.
  std::vector<Socket> kept;
  for (int i = 0; i < 50; ++i) kept.emplace_back(server.port(), "127.0.0.3");
  for (int round = 0; round < 2; ++round) {
    for (auto& k : kept) ASSERT_TRUE(k.Send(kTop));
    for (auto& k : kept) EXPECT_EQ(k.Read().status, 200) << "round " << round;
  }
  // The slow ones were held, not dropped: the rest of their header is answered.
  for (auto& s : slow) ASSERT_TRUE(s.Send(kHealth.substr(10)));
  for (auto& s : slow) EXPECT_EQ(s.Read().status, 200);
  EXPECT_TRUE(std::all_of(idle.begin(), idle.end(), [](Socket& s) { return s.connected() && !s.HasBeenClosed(); }));
  EXPECT_EQ(server.Stop(SIGTERM), 0);
}

TEST(HttpServer, DeadlinesCutSlowSendersAndIdleConnections) {
  using namespace std::chrono_literals;
  testsupport::TempDir dir;
  auto log = dir.path() / "server.log";
  ServerProcess server(dir.path(), "", {"--header-timeout", "1", "--body-timeout", "1", "--idle-timeout", "1"}, log);
  {  // in a few pieces within its deadline, a header is answered
    Socket s(server.port());
    for (std::size_t at = 0; at < kHealth.size(); at += 13) {
      ASSERT_TRUE(s.Send(kHealth.substr(at, 13)));
      std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(s.Read().status, 200);
  }
  // A byte every 100 ms would take 4 s for the header and 6 s for the body.
  Socket header(server.port());
  EXPECT_TRUE(CutWhileTrickling(header, kHealth, 100ms));
  Socket body(server.port());
  ASSERT_TRUE(body.Send("POST /v1/players HTTP/1.1\r\nHost: pulsora\r\nContent-Length: 64\r\n\r\n"));
  EXPECT_TRUE(CutWhileTrickling(body, std::string(64, ' '), 100ms));
  // A connection that never says a word, and one kept alive after its answer, end too.
  Socket silent(server.port());
  Socket kept(server.port());
  ASSERT_TRUE(kept.Send(kHealth));
  ASSERT_EQ(kept.Read().status, 200);
  EXPECT_TRUE(silent.ClosedByServer());
  EXPECT_TRUE(kept.ClosedByServer());
  EXPECT_EQ(server.Stop(SIGTERM), 0);
  std::string lines = ReadFile(log);
  EXPECT_NE(lines.find(" - - 408 0.000ms header deadline"), std::string::npos) << lines;
  EXPECT_NE(lines.find(" POST /v1/players 408 0.000ms body deadline"), std::string::npos) << lines;
}

TEST(HttpServer, TheCapPerAddressRefusesPastItAndGivesPlacesBack) {
  testsupport::TempDir dir;
  auto log = dir.path() / "server.log";
  ServerProcess server(dir.path(), "", {"--max-connections-per-address", "4"}, log);
  std::vector<Socket> four;
  for (int i = 0; i < 4; ++i) {
    four.emplace_back(server.port());
    ASSERT_TRUE(four.back().Send(kHealth));
    ASSERT_EQ(four.back().Read().status, 200);
  }
  Socket fifth(server.port());
  auto refused = fifth.Read();
  EXPECT_EQ(refused.status, 503);
  EXPECT_EQ(json::parse(refused.body)["error"], "unavailable");
  EXPECT_EQ(refused.Header("Connection"), "close");
  EXPECT_TRUE(fifth.ClosedByServer());
  Socket other(server.port(), "127.0.0.2");
  ASSERT_TRUE(other.Send(kHealth));
  EXPECT_EQ(other.Read().status, 200);
  // A connection that ends gives its place back (the server learns of it a moment later).
  four.pop_back();
  int status = 0;
  for (int i = 0; i < 200 && status != 200; ++i) {
    Socket again(server.port());
    again.Send(kHealth);
    status = again.Read().status;
    if (status != 200) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(status, 200);
  EXPECT_EQ(server.Stop(SIGTERM), 0);
  EXPECT_NE(ReadFile(log).find(" 127.0.0.1 - - 503 0.000ms over 4 connections from this address"), std::string::npos);
}

TEST(HttpServer, ReadsRequestsStrictly) {
  testsupport::TempDir dir;
  ServerProcess server(dir.path(), "");
  const std::string post = "POST /v1/players HTTP/1.1\r\nHost: pulsora\r\n";
  struct Case {
    const char* what;
    std::string request;
    int status;
    const char* error;  // the API's error code, when an error
  };
  const Case cases[] = {
      {"a negative length", post + "Content-Length: -1\r\n\r\n", 400, "bad_request"},
      {"a length that is no number", post + "Content-Length: 12abc\r\n\r\n", 400, "bad_request"},
      {"over 4 KB, refused before the body is sent", post + "Content-Length: 4097\r\n\r\n", 413, "too_large"},
      {"a replay over its limit",
       "POST /v1/replays HTTP/1.1\r\nHost: pulsora\r\nContent-Length: " + std::to_string(srv::kMaxReplayBody + 1) + "\r\n\r\n",
       413, "too_large"},
      {"chunks past 4 KB", post + "Transfer-Encoding: chunked\r\n\r\n1400\r\n" + std::string(0x1400, ' ') + "\r\n0\r\n\r\n", 413,
       "too_large"},
      {"a header over 8 KB", "GET /health HTTP/1.1\r\nHost: pulsora\r\nX-Pad: " + std::string(9000, 'a') + "\r\n\r\n", 431,
       "bad_request"},
      {"not HTTP", "HELLO THERE\r\n\r\n", 400, "bad_request"},
      {"a query's escapes", "GET /v1/boards/NormalRank/top?n=%31%30 HTTP/1.1\r\nHost: pulsora\r\n\r\n", 200, nullptr},
      {"a path's escapes", "GET /v1/boards/Normal%52ank/top HTTP/1.1\r\nHost: pulsora\r\n\r\n", 200, nullptr},
      {"a bad n, as the API says", "GET /v1/boards/NormalRank/top?n=0 HTTP/1.1\r\nHost: pulsora\r\n\r\n", 400, "bad_request"},
      {"outside the API without --web", "GET /index.html HTTP/1.1\r\nHost: pulsora\r\n\r\n", 404, "not_found"},
  };
  for (const auto& c : cases) {
    Socket s(server.port());
    ASSERT_TRUE(s.Send(c.request)) << c.what;
    auto a = s.Read();
    EXPECT_EQ(a.status, c.status) << c.what;
    if (c.error && a.status) {
      EXPECT_EQ(json::parse(a.body)["error"], c.error) << c.what;
    }
  }
  // One connection: two requests in one write are answered in order; a body that waits
  // for "100 Continue" gets it, and then its answer.
  Socket s(server.port());
  ASSERT_TRUE(s.Send(kHealth + kTop));
  EXPECT_EQ(s.Read().status, 200);
  auto top = s.Read();
  ASSERT_EQ(top.status, 200);
  EXPECT_EQ(json::parse(top.body)["board"], "NormalRank");
  ASSERT_TRUE(s.Send(post + "Expect: 100-continue\r\nContent-Length: 2\r\n\r\n"));
  EXPECT_EQ(s.Read().status, 100);
  ASSERT_TRUE(s.Send("{}"));
  auto created = s.Read();
  EXPECT_EQ(created.status, 400);  // the API's own answer: no secret
  EXPECT_EQ(json::parse(created.body)["message"], "secret must be 64 hexadecimal digits");
  EXPECT_EQ(server.Stop(SIGTERM), 0);
}

TEST(HttpServer, AnswersTheSocketCannotTakeAtOnceArriveWholeAndInOrder) {
  testsupport::TempDir dir;
  // A board of a hundred verified scores, as checked replays leave it.
  const std::string db = "sqlite:" + (dir.path() / "full.db").string();
  {
    auto storage = srv::OpenStorage(db);
    for (int i = 0; i < 100; ++i) {
      const auto player = storage->CreatePlayer(std::string(64, '0'), "Filler " + std::to_string(i));
      const std::string run = "run-" + std::to_string(i);
      storage->SubmitReport({run, player, "NormalRank", 1 + i, 60, 1, 1'800'000'000});
      storage->AddReplay(run, "AAAA", 1'800'000'000);
      storage->FinishReplay(run, "verified", "as recorded", 1'800'000'000, "");
    }
  }
  ServerProcess server(dir.path(), db, {"--rate-scale", "0"});
  // A thousand requests in a row for the whole top 100 (7 KB each) to a client that reads
  // late through a small window: the server's side fills up, and the rest of an answer
  // goes out when there is room.
  Socket s(server.port(), "127.0.0.1", 4096);
  const std::string top100 = "GET /v1/boards/NormalRank/top?n=100 HTTP/1.1\r\nHost: pulsora\r\n\r\n";
  std::string many;
  const int n = 1000;
  for (int i = 0; i < n; ++i) many += i % 2 ? kHealth : top100;
  std::thread sender([&] { s.Send(many); });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  int whole = 0;
  for (int i = 0; i < n; ++i) {
    auto a = s.Read();
    auto body = json::parse(a.body, nullptr, false);
    bool right = a.status == 200 && (i % 2 ? body == json{{"status", "ok"}}
                                           : body.is_object() && body.value("entries", json::array()).size() == 100);
    if (!right) break;
    ++whole;
  }
  sender.join();
  EXPECT_EQ(whole, n);
}

TEST(HttpServer, TheBearerSchemeIsReadInAnyCase) {
  testsupport::TempDir dir;
  ServerProcess server(dir.path(), "", {"--rate-scale", "100"});
  Client c(server.port());
  c.SignUp("Any Case");
  const std::pair<std::string, int> schemes[] = {{"Bearer ", 201}, {"bearer ", 201}, {"BEARER ", 201}, {"bEaReR ", 201},
                                                 {"Basic ", 401},  {"Bearer", 401},  {"Bearer  ", 401}, {"", 401}};
  for (const auto& [scheme, status] : schemes) {
    auto r = c.http.Post("/v1/runs", {{"Authorization", scheme + c.token}}, json{{"board", "NormalRank"}}.dump(),
                         "application/json");
    ASSERT_TRUE(r) << scheme;
    EXPECT_EQ(r->status, status) << "'" << scheme << "'";
  }
}

TEST(HttpServer, ServesTheWebBuildAndTrustsForwardingOnlyWhenTold) {
  testsupport::TempDir dir;
  auto web = dir.path() / "web";
  std::filesystem::create_directories(web / "sub");
  auto write = [](const std::filesystem::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; };
  write(web / "index.html", "<p>page</p>");
  write(web / "sub" / "index.html", "<p>sub</p>");
  write(web / "game.js", "js");
  write(web / "game.wasm", "wasm");
  write(web / "game.wasm.br", "wasm-br");
  write(web / "game.wasm.gz", "wasm-gz");
  write(web / "game.data", "data");
  write(web / "sw.js", "sw");
  write(dir.path() / "secret.txt", "secret");
  auto log = dir.path() / "server.log";
  ServerProcess server(dir.path(), "", {"--web", web.string()}, log);
  struct Case {
    std::string path, acceptEncoding;
    int status;
    std::string type, cache, encoding, body;
  };
  const std::string hour = "public, max-age=3600";
  const Case cases[] = {
      {"/", "", 200, "text/html", "no-cache", "", "<p>page</p>"},
      {"/sub/", "", 200, "text/html", "no-cache", "", "<p>sub</p>"},
      {"/game.js", "", 200, "text/javascript", hour, "", "js"},
      {"/game.wasm", "", 200, "application/wasm", hour, "", "wasm"},
      {"/game.wasm", "deflate", 200, "application/wasm", hour, "", "wasm"},
      {"/game.wasm", "gzip, deflate", 200, "application/wasm", hour, "gzip", "wasm-gz"},
      {"/game.wasm", "gzip, br;q=0.9", 200, "application/wasm", hour, "br", "wasm-br"},
      {"/game.wasm", "br;q=0, gzip", 200, "application/wasm", hour, "gzip", "wasm-gz"},
      {"/game.wasm", "*, br;q=0.0, gzip;q=0", 200, "application/wasm", hour, "", "wasm"},
      {"/game.wasm", "*", 200, "application/wasm", hour, "br", "wasm-br"},
      {"/sw.js", "br", 200, "text/javascript", "no-cache", "", "sw"},
      {"/game.data", "", 200, "application/octet-stream", hour, "", "data"},
      {"/game.wasm.br", "", 200, "application/octet-stream", hour, "", "wasm-br"},
      {"/missing.png", "", 404, "application/json", "no-store", "", ""},
      {"/../secret.txt", "", 404, "application/json", "no-store", "", ""},
      {"/%2e%2e/secret.txt", "", 404, "application/json", "no-store", "", ""},
      {"/sub", "", 404, "application/json", "no-store", "", ""},
  };
  for (const auto& c : cases) {
    Socket s(server.port());
    std::string extra = c.acceptEncoding.empty() ? "" : "Accept-Encoding: " + c.acceptEncoding + "\r\n";
    ASSERT_TRUE(s.Send("GET " + c.path + " HTTP/1.1\r\nHost: pulsora\r\n" + extra + "\r\n"));
    auto a = s.Read();
    std::string what = c.path + " " + c.acceptEncoding;
    EXPECT_EQ(a.status, c.status) << what;
    EXPECT_EQ(a.Header("Content-Type"), c.type) << what;
    EXPECT_EQ(a.Header("Cache-Control"), c.cache) << what;
    EXPECT_EQ(a.Header("Content-Encoding"), c.encoding) << what;
    if (c.status == 200) {
      EXPECT_EQ(a.body, c.body) << what;
      // The page learns from any of its files that its boards are here too.
      EXPECT_EQ(a.Header("X-Pulsora-Leaderboard"), "/health") << what;
    }
  }
  Socket head(server.port());
  ASSERT_TRUE(head.Send("HEAD /game.wasm HTTP/1.1\r\nHost: pulsora\r\n\r\n" + kHealth));
  auto h = head.Read(true);
  EXPECT_EQ(h.status, 200);
  EXPECT_EQ(h.Header("Content-Length"), "4");
  EXPECT_EQ(h.Header("Vary"), "Accept-Encoding");
  EXPECT_EQ(head.Read().status, 200);  // nothing of a body came between the two answers

  // The log names the socket's address, or behind a proxy the last forwarded hop.
  ServerProcess proxied(dir.path(), "", {"--trust-proxy"}, log);
  for (int port : {server.port(), proxied.port()}) {
    Socket s(port);
    ASSERT_TRUE(s.Send("GET /health HTTP/1.1\r\nHost: pulsora\r\nX-Forwarded-For: 203.0.113.9, 198.51.100.7\r\n\r\n"));
    EXPECT_EQ(s.Read().status, 200);
  }
  EXPECT_EQ(server.Stop(SIGTERM), 0);
  EXPECT_EQ(proxied.Stop(SIGTERM), 0);
  std::string lines = ReadFile(log);
  EXPECT_NE(lines.find(" 127.0.0.1 GET /health 200"), std::string::npos) << lines;
  EXPECT_NE(lines.find(" 198.51.100.7 GET /health 200"), std::string::npos) << lines;
  EXPECT_EQ(lines.find("203.0.113.9"), std::string::npos) << lines;
}

TEST(HttpServer, SigtermFinishesTheRequestUnderWayAndEndsTheWaitingOnes) {
  testsupport::TempDir dir;
  ServerProcess server(dir.path(), "", {"--header-timeout", "60", "--idle-timeout", "60"});
  Socket idle(server.port());
  ASSERT_TRUE(idle.Send(kHealth));
  ASSERT_EQ(idle.Read().status, 200);
  Socket slow(server.port());
  ASSERT_TRUE(slow.Send(kHealth.substr(0, 5)));
  // "100 Continue" tells that the server has read this header and waits for the body.
  std::string body = json{{"secret", srv::Hex(srv::RandomBytes(32))}}.dump();
  Socket underWay(server.port());
  ASSERT_TRUE(underWay.Send("POST /v1/players HTTP/1.1\r\nHost: pulsora\r\nExpect: 100-continue\r\nContent-Length: " +
                            std::to_string(body.size()) + "\r\n\r\n"));
  ASSERT_EQ(underWay.Read().status, 100);
  server.Signal(SIGTERM);
  EXPECT_TRUE(idle.ClosedByServer());
  EXPECT_TRUE(slow.ClosedByServer());
  ASSERT_TRUE(underWay.Send(body));
  auto created = underWay.Read();
  EXPECT_EQ(created.status, 201) << created.body;
  EXPECT_EQ(created.Header("Connection"), "close");
  EXPECT_EQ(server.Wait(), 0);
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

// Two instances on one PostgreSQL answer ranks from one index in Redis: the same through
// either, right at once after a verdict written through the record, and right again after
// Redis restarts empty (the record answers until the index is filled again).
TEST(ServerWithRedis, TwoInstancesOnOneRecordShareOneRankIndex) {
  srv::testing::RedisServer redis;
  if (!redis.available()) GTEST_SKIP() << "redis-server is not installed (scripts/setup.sh installs it)";
  if (!srvtest::PostgresAdmin()) GTEST_SKIP() << "PULSORA_TEST_PG is not set";
  srvtest::TestDatabase db("postgres");
  std::vector<std::int64_t> players;
  {
    auto storage = db.Open();
    for (int i = 0; i < 30; ++i) {
      players.push_back(storage->CreatePlayer(std::string(64, '0'), "Ranked " + std::to_string(i)));
      const std::string run = "run-" + std::to_string(i);
      storage->SubmitReport({run, players.back(), "NormalRank", 100 + (i * 7) % 30, 60, 1, 1'800'000'000 + i});
      storage->FinishReplay(run, "verified", "as recorded", 1'800'000'100, "");
    }
  }
  testsupport::TempDir one, two;
  ServerProcess first(one.path(), db.url(), {"--ranks", redis.url(), "--top-cache", "0"});
  ServerProcess second(two.path(), db.url(), {"--ranks", redis.url(), "--top-cache", "0"});
  auto top = [](int port) {
    Client c(port);
    auto r = c.http.Get("/v1/boards/NormalRank/top?n=100");
    return r ? json::parse(r->body)["entries"] : json();
  };
  auto plain = [&] {
    auto storage = srv::OpenPostgres(db.url());
    json out = json::array();
    for (const auto& e : storage->Top("NormalRank", 100))
      out.push_back(
          {{"rank", e.rank}, {"name", e.name}, {"score", e.score}, {"verified", e.verified}, {"replay", e.replay}});
    return out;
  };
  auto settled = [&](const json& want) {
    for (int i = 0; i < 100; ++i) {
      if (top(first.port()) == want && top(second.port()) == want) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  };
  json want = plain();
  ASSERT_EQ(want.size(), 30u);
  EXPECT_TRUE(settled(want)) << top(first.port()) << " and " << top(second.port()) << ", not " << want;

  redis.Stop();
  ASSERT_TRUE(redis.Start());
  EXPECT_TRUE(settled(want)) << "after Redis came back empty: " << top(first.port());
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
