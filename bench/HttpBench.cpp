// Connections that cost the server nothing but memory: pulsora-server on a fresh SQLite
// board, first idle, then holding 10,000 idle connections and 200 slow senders (one header
// byte a second). Both times one more client asks /health and an uncached top-10 read in
// turn; the figures are its p99 under load against its p99 on the idle server in the same
// run. 200 kept-alive clients then ask twice each, all at once, while the load is held.
// Prints `row` lines for bench/run.sh; exits 1 when a goal is missed. Both processes raise
// their open-file limit to the hard limit; below about 10,600 the idle load shrinks to fit
// (the row says how many were open).
//
//   pulsora_http_bench PULSORA_SERVER [REQUESTS_PER_KIND (3000)]
//   HTTP_BENCH_LOG=FILE keeps the server's request log.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "server/Crypto.h"
#include "server/HttpServer.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kIdle = 10000;
constexpr int kSlow = 200;
constexpr int kKept = 200;
// Load comes from many addresses of 127/8 (all this machine), each within the cap.
constexpr int kPerAddress = 100;

const std::string kHealth = "GET /health HTTP/1.1\r\nHost: pulsora\r\n\r\n";
const std::string kTop = "GET /v1/boards/NormalRank/top?n=10 HTTP/1.1\r\nHost: pulsora\r\n\r\n";

// A connection from `from` to the server; -1 when it cannot be made within 3 s (a SYN
// dropped while the listener's queue is full is sent again after one).
int Connect(int port, const std::string& from) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  inet_pton(AF_INET, from.c_str(), &a.sin_addr);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  timeval three{3, 0};
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &three, sizeof three);
  timeval two{2, 0};  // an answer later than this counts as none
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &two, sizeof two);
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

std::string Address(int group, int i) {
  return "127." + std::to_string(group) + "." + std::to_string(1 + i / kPerAddress / 250) + "." +
         std::to_string(1 + i / kPerAddress % 250);
}

// Sends a request and reads its whole answer; the status, or 0.
int Ask(int fd, const std::string& request, std::string* body = nullptr) {
  if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) return 0;
  std::string in;
  char buf[16384];
  for (;;) {
    auto end = in.find("\r\n\r\n");
    if (end != std::string::npos) {
      auto at = in.find("Content-Length: ");
      std::size_t length = at == std::string::npos || at > end ? 0 : std::strtoul(in.c_str() + at + 16, nullptr, 10);
      if (in.size() >= end + 4 + length) {
        if (body) *body = in.substr(end + 4, length);
        return std::atoi(in.c_str() + 9);
      }
    }
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return 0;
    in.append(buf, static_cast<std::size_t>(n));
  }
}

struct Latency {
  double p50 = 0, p99 = 0;
  int unanswered = 0;
};

Latency Summarise(std::vector<double> ms, int unanswered) {
  Latency l;
  l.unanswered = unanswered;
  if (ms.empty()) return l;
  std::sort(ms.begin(), ms.end());
  l.p50 = ms[ms.size() / 2];
  l.p99 = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
  return l;
}

// One client, one kept-alive connection: /health and the top 10 in turn.
std::pair<Latency, Latency> Probe(int port, int requests) {
  std::vector<double> health, top;
  int missedHealth = 0, missedTop = 0;
  int fd = Connect(port, "127.0.0.1");
  for (int i = 0; i < 2 * requests; ++i) {
    bool isTop = i % 2 == 1;
    if (fd < 0) fd = Connect(port, "127.0.0.1");
    auto t0 = Clock::now();
    int status = fd < 0 ? 0 : Ask(fd, isTop ? kTop : kHealth);
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    if (status == 200) {
      (isTop ? top : health).push_back(ms);
    } else {
      ++(isTop ? missedTop : missedHealth);
      if (fd >= 0) close(fd);
      fd = -1;
      if (missedHealth + missedTop >= 20) break;  // the server is not answering: no use waiting more
    }
  }
  if (fd >= 0) close(fd);
  return {Summarise(health, missedHealth), Summarise(top, missedTop)};
}

long ResidentKb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return 0;
}

std::string Ms(const Latency& l) {
  if (l.p99 == 0) return "none answered of " + std::to_string(l.unanswered);
  char buf[96];
  int n = std::snprintf(buf, sizeof buf, "%.3f ms (p50 %.3f)", l.p99, l.p50);
  if (l.unanswered) std::snprintf(buf + n, sizeof buf - n, ", %d unanswered", l.unanswered);
  return buf;
}

std::string Post(const std::string& path, const nlohmann::json& body, const std::string& token = {}) {
  std::string text = body.dump();
  return "POST " + path + " HTTP/1.1\r\nHost: pulsora\r\nContent-Type: application/json\r\n" +
         (token.empty() ? "" : "Authorization: Bearer " + token + "\r\n") +
         "Content-Length: " + std::to_string(text.size()) + "\r\n\r\n" + text;
}

// Players with one score each, so that the top 10 is a full one.
bool Seed(int port, int players) {
  int fd = Connect(port, "127.0.0.1");
  if (fd < 0) return false;
  bool ok = true;
  for (int i = 0; i < players && ok; ++i) {
    std::string secret = srv::Hex(srv::RandomBytes(32)), answer;
    ok = Ask(fd, Post("/v1/players", {{"secret", secret}}), &answer) == 201;
    auto id = ok ? nlohmann::json::parse(answer)["player"] : nlohmann::json();
    ok = ok && Ask(fd, Post("/v1/sessions", {{"player", id}, {"secret", secret}}), &answer) == 200;
    std::string token = ok ? nlohmann::json::parse(answer)["token"].get<std::string>() : "";
    ok = ok && Ask(fd, Post("/v1/runs", {{"board", "NormalRank"}}, token), &answer) == 201;
    std::string ticket = ok ? nlohmann::json::parse(answer)["ticket"].get<std::string>() : "";
    ok = ok && Ask(fd, Post("/v1/scores", {{"ticket", ticket}, {"score", 1 + i}, {"seconds", 1}, {"hits", 1}}, token)) == 200;
  }
  close(fd);
  return ok;
}

void Row(const std::string& name, const Latency& loaded, const Latency& idle) {
  char ratio[32] = "-";
  if (idle.p99 > 0 && loaded.p99 > 0) std::snprintf(ratio, sizeof ratio, "%.2fx", loaded.p99 / idle.p99);
  std::printf("row\t%s\t%s\t%s idle server\t%s\t< 10 ms\n", name.c_str(), Ms(loaded).c_str(), Ms(idle).c_str(), ratio);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: pulsora_http_bench PULSORA_SERVER [REQUESTS_PER_KIND (3000)]\n");
    return 2;
  }
  std::string serverBin = std::filesystem::absolute(argv[1]).string();
  int requests = argc > 2 ? std::max(100, std::atoi(argv[2])) : 3000;
  signal(SIGPIPE, SIG_IGN);
  // This process holds every connection of the load as well: up to the hard limit.
  long files = srv::RaiseOpenFileLimit();
  int idleCount = kIdle;
  if (files >= 0 && files < kIdle + kSlow + kKept + 200) idleCount = std::max(0, static_cast<int>(files) - kSlow - kKept - 200);

  auto dir = std::filesystem::temp_directory_path() / ("pulsora-http-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  // Deadlines long enough that the load stays for the whole run; the cap as shipped.
  std::vector<std::string> args = {serverBin, "--port", "0", "--db", "sqlite:" + (dir / "bench.db").string(),
                                   "--key-file", (dir / "bench.key").string(), "--rate-scale", "0", "--top-cache", "0",
                                   "--header-timeout", "600", "--body-timeout", "600", "--idle-timeout", "600",
                                   "--max-connections-per-address", "128"};
  int out[2];
  if (pipe(out) != 0) return 1;
  pid_t server = fork();
  if (server == 0) {
    dup2(out[1], 1);
    close(out[0]);
    freopen(std::getenv("HTTP_BENCH_LOG") ? std::getenv("HTTP_BENCH_LOG") : "/dev/null", "w", stderr);
    std::vector<char*> argvv;
    for (auto& a : args) argvv.push_back(a.data());
    argvv.push_back(nullptr);
    execv(argvv[0], argvv.data());
    _exit(127);
  }
  close(out[1]);
  // Its first line tells the port it took.
  FILE* said = fdopen(out[0], "r");
  char line[256] = {0};
  bool started = fgets(line, sizeof line, said) != nullptr;
  fclose(said);
  const char* at = std::strstr(line, "127.0.0.1:");
  if (!started || !at) {
    std::fprintf(stderr, "pulsora_http_bench: %s did not start\n", serverBin.c_str());
    return 1;
  }
  int port = std::atoi(at + 10);
  for (int i = 0; i < 200; ++i) {
    int fd = Connect(port, "127.0.0.1");
    bool up = fd >= 0 && Ask(fd, kHealth) == 200;
    if (fd >= 0) close(fd);
    if (up) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }

  if (!Seed(port, 50)) std::fprintf(stderr, "pulsora_http_bench: the board could not be filled\n");
  auto [idleHealth, idleTop] = Probe(port, requests);
  long rssBefore = ResidentKb(server);

  // The load: idle sockets that never say a word, and slow senders whose header never ends.
  std::vector<int> idle, slow;
  // A server that stopped accepting lets the connections after its queue wait out the
  // timeout: after a run of those, no more are tried.
  auto open = [&](std::vector<int>& fds, int group, int count) {
    for (int i = 0, failed = 0; i < count && failed < 20; ++i) {
      int fd = Connect(port, Address(group, i));
      failed = fd < 0 ? failed + 1 : 0;
      if (fd >= 0) fds.push_back(fd);
    }
  };
  open(idle, 1, idleCount);
  open(slow, 2, kSlow);
  std::atomic<bool> trickling{true};
  std::thread trickle([&] {
    const std::string header = "GET /health HTTP/1.1\r\nHost: pulsora\r\nX-Slow: ";
    for (std::size_t at = 0; trickling; ++at) {
      char c = at < header.size() ? header[at] : 'a';
      for (int fd : slow) send(fd, &c, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
      for (int i = 0; i < 10 && trickling; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  std::this_thread::sleep_for(std::chrono::seconds(2));  // the server has taken them all in
  auto stillOpen = [](const std::vector<int>& fds) {
    int n = 0;
    for (int fd : fds) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 0) == 0) ++n;  // nothing to read: neither an answer nor a close
    }
    return n;
  };
  long rssLoaded = ResidentKb(server);

  auto [loadedHealth, loadedTop] = Probe(port, requests);

  // Kept-alive clients, all connected at once, each asking twice on its own connection.
  std::vector<int> kept;
  for (int i = 0; i < kKept; ++i) kept.push_back(Connect(port, Address(3, i)));
  int answered = 0;
  for (int round = 0; round < 2; ++round) {
    std::vector<std::thread> askers;
    std::atomic<int> ok{0};
    for (int fd : kept)
      askers.emplace_back([&, fd] {
        if (fd >= 0 && Ask(fd, kTop) == 200) ++ok;
      });
    for (auto& t : askers) t.join();
    answered += ok;
  }
  int idleOpen = stillOpen(idle), slowOpen = stillOpen(slow);

  trickling = false;
  trickle.join();
  for (auto* fds : {&idle, &slow, &kept})
    for (int fd : *fds)
      if (fd >= 0) close(fd);
  kill(server, SIGTERM);
  int status = 0;
  waitpid(server, &status, 0);
  std::filesystem::remove_all(dir);

  std::string load = std::to_string(idleOpen) + " of " + std::to_string(idleCount) + " idle + " + std::to_string(slowOpen) +
                     " of " + std::to_string(kSlow) + " slow connections open";
  Row("HTTP /health p99, " + load, loadedHealth, idleHealth);
  Row("HTTP top-10 read (uncached) p99, same load", loadedTop, idleTop);
  std::printf("row\tHTTP %d kept-alive clients asking twice at once\t%d of %d answered\t-\t%.2fx\tall\n", kKept, answered,
              2 * kKept, answered / (2.0 * kKept));
  double perConnection = (idle.size() + slow.size()) ? (rssLoaded - rssBefore) / double(idle.size() + slow.size()) : 0;
  std::printf("row\tHTTP server memory per open connection\t%.1f KB\t%ld MB before the load\t%.2fx\t-\n", perConnection,
              rssBefore / 1024, rssBefore ? double(rssLoaded) / rssBefore : 0.0);
  bool met = loadedHealth.p99 < 10 && loadedTop.p99 < 10 && !loadedHealth.unanswered && !loadedTop.unanswered &&
             answered == 2 * kKept;
  return met ? 0 : 1;
}
