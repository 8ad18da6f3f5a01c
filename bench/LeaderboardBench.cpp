// Leaderboard load: pulsora-server against Redis, the same number of connections (50) on
// loopback in one run. Score writes against ZADD, top-10 reads against ZREVRANGE 0 9, with
// p50/p99 latencies, for the SQLite backend and (given PULSORA_TEST_PG, as
// scripts/with-postgres.sh provides) the PostgreSQL one. Figures are ratios to Redis.
//
//   pulsora_leaderboard_bench PULSORA_SERVER [SECONDS_PER_PHASE (5)]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using nlohmann::json;
// Also the number of threads in Drive and of signed-in players, since each connection has exactly
// one of both.
constexpr int kConnections = 50;

// All zeros means no operation succeeded; main turns a zero rate in a pulsora-server phase into
// exit status 1.
struct Figures {
  double perSecond = 0, p50 = 0, p99 = 0;  // operations/s, milliseconds
};

// Binding with port 0 lets the kernel pick an unused port, which getsockname then reads back. The
// socket is closed so that the server started next can bind that port itself.
int FreePort() {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  close(s);
  return ntohs(a.sin_port);
}

// args is taken by value because execvp wants writable char pointers; they point into this copy,
// which lives until the exec replaces the process.
pid_t Start(std::vector<std::string> args, const std::filesystem::path& dir) {
  pid_t pid = fork();
  if (pid == 0) {
    // _exit rather than exit, so the child neither runs the parent's exit handlers nor flushes its
    // copy of the parent's buffered output.
    if (chdir(dir.c_str()) != 0) _exit(127);
    freopen("/dev/null", "w", stdout);
    freopen("/dev/null", "w", stderr);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

void Stop(pid_t pid) {
  kill(pid, SIGTERM);
  // Waiting reaps the child and ensures it has ended before the next server starts or the
  // directory is removed.
  waitpid(pid, nullptr, 0);
}

// Runs op on every connection for `seconds` and gathers the latencies.
Figures Drive(double seconds, const std::function<std::function<bool()>(int)>& makeOp) {
  // Each thread appends only to its own lat[i] and the outer vector keeps its size, so no lock is
  // needed.
  std::vector<std::vector<double>> lat(kConnections);
  std::vector<std::thread> threads;
  std::atomic<int> ready{0};
  std::atomic<bool> go{false};
  Clock::time_point end;
  for (int i = 0; i < kConnections; ++i) {
    threads.emplace_back([&, i] {
      // The operation is built inside its thread, before the clock starts, so setup is not timed
      // and its counters belong to one connection.
      auto op = makeOp(i);
      ++ready;
      while (!go) std::this_thread::yield();
      while (Clock::now() < end) {
        auto t0 = Clock::now();
        // A failed call ends this connection's loop without recording a latency; the other
        // connections carry on.
        if (!op()) break;
        lat[i].push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
      }
    });
  }
  while (ready < kConnections) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  auto start = Clock::now();
  // end must be set before go: the threads read it only after seeing go, and that atomic store is
  // what makes the plain variable visible to them.
  end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  go = true;
  for (auto& t : threads) t.join();
  // Measured after the joins, so it covers calls still running at the deadline, and is shorter
  // than `seconds` if every connection stopped early.
  double took = std::chrono::duration<double>(Clock::now() - start).count();
  std::vector<double> all;
  for (auto& l : lat) all.insert(all.end(), l.begin(), l.end());
  std::sort(all.begin(), all.end());
  Figures f;
  if (all.empty()) return f;
  f.perSecond = all.size() / took;
  // Indexes into the sorted latencies: with 200 samples p50 is all[100] and p99 is all[198].
  f.p50 = all[all.size() / 2];
  f.p99 = all[std::min(all.size() - 1, all.size() * 99 / 100)];
  return f;
}

// A blocking RESP connection, enough for ZADD and ZREVRANGE.
class Redis {
 public:
  explicit Redis(int port) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The server may still be starting, so up to 100 attempts are made 50 ms apart, about 5 s.
    // Each failure gets a fresh socket before the next attempt.
    for (int i = 0; i < 100 && connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0; ++i) {
      close(fd_);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      fd_ = socket(AF_INET, SOCK_STREAM, 0);
    }
    int one = 1;
    // Small commands go out at once instead of being held back to be merged, which would distort
    // the latencies.
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  ~Redis() { close(fd_); }
  // Sends a command and reads one whole reply; false on a broken connection or an error.
  bool Command(const std::vector<std::string>& args) {
    // An array of length-prefixed strings: {"PING"} becomes *1, $4, PING, each ended by CRLF.
    std::string out = "*" + std::to_string(args.size()) + "\r\n";
    for (const auto& a : args) out += "$" + std::to_string(a.size()) + "\r\n" + a + "\r\n";
    if (write(fd_, out.data(), out.size()) != static_cast<ssize_t>(out.size())) return false;
    return Reply();
  }

 private:
  bool Fill() {
    char buf[4096];
    ssize_t n = read(fd_, buf, sizeof buf);
    if (n <= 0) return false;
    in_.append(buf, static_cast<std::size_t>(n));
    return true;
  }
  bool Line(std::string& line) {
    std::size_t at;
    while ((at = in_.find("\r\n")) == std::string::npos)
      if (!Fill()) return false;
    line = in_.substr(0, at);
    in_.erase(0, at + 2);
    return true;
  }
  // Consumes exactly one reply and discards its content, calling itself for array elements. Bytes
  // left behind would be taken for the answer to the next command.
  bool Reply() {
    std::string line;
    if (!Line(line) || line.empty()) return false;
    if (line[0] == '-') return false;
    if (line[0] == '*') {
      for (long i = 0, n = std::stol(line.substr(1)); i < n; ++i)
        if (!Reply()) return false;
      return true;
    }
    if (line[0] == '$') {
      long n = std::stol(line.substr(1));
      // A length of -1 is a null string, which has no body to read.
      if (n < 0) return true;
      // The body is counted, not searched for CRLF; the 2 is its closing CRLF, so a $3 reply waits
      // for 5 bytes.
      while (in_.size() < static_cast<std::size_t>(n) + 2)
        if (!Fill()) return false;
      in_.erase(0, static_cast<std::size_t>(n) + 2);
    }
    return true;
  }
  int fd_;
  // Bytes received but not yet consumed; one read may end in the middle of a reply.
  std::string in_;
};

struct Player {
  std::unique_ptr<httplib::Client> http;
  httplib::Headers auth;
  std::vector<std::string> tickets;
};

// A request that must get through before the timed phases; a refused connection (a full
// listen queue while 50 players connect at once) is tried again.
std::string Must(const std::function<httplib::Result()>& send) {
  for (int i = 0; i < 50; ++i) {
    // Any 2xx status counts as success; a transport error or another status is retried, up to 50
    // times 20 ms apart.
    if (auto r = send(); r && r->status / 100 == 2) return r->body;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::fprintf(stderr, "bench: the server does not answer\n");
  std::exit(1);
}

// One signed-in player per connection, each with tickets fetched ahead of the timed phase.
Player MakePlayer(int port, int tickets, int i) {
  Player p;
  p.http = std::make_unique<httplib::Client>("127.0.0.1", port);
  p.http->set_keep_alive(true);
  p.http->set_tcp_nodelay(true);
  char secret[65];
  for (int k = 0; k < 64; ++k) secret[k] = "0123456789abcdef"[(k * 7 + i * 13 + (rand() & 0xFFFF)) % 16];
  secret[64] = 0;
  std::string account = json{{"secret", secret}, {"name", "Bench " + std::to_string(i)}}.dump();
  auto id = json::parse(Must([&] { return p.http->Post("/v1/players", account, "application/json"); }))["player"];
  std::string signIn = json{{"player", id}, {"secret", secret}}.dump();
  auto token = json::parse(Must([&] { return p.http->Post("/v1/sessions", signIn, "application/json"); }))["token"];
  p.auth = {{"Authorization", "Bearer " + token.get<std::string>()}};
  for (int k = 0; k < tickets; ++k) {
    // The timed write phase spends one ticket per score report, so these requests are made
    // beforehand.
    auto t = Must([&] { return p.http->Post("/v1/runs", p.auth, R"({"board":"NormalRank"})", "application/json"); });
    p.tickets.push_back(json::parse(t)["ticket"]);
  }
  return p;
}

// Redis rows pass themselves as base and print 1.00x; above 1 means more operations per second
// than Redis.
void Print(const char* what, const Figures& f, const Figures& base) {
  std::printf("  %-34s %9.0f/s  ratio %5.2fx   p50 %6.3f ms  p99 %6.3f ms\n", what, f.perSecond,
              base.perSecond > 0 ? f.perSecond / base.perSecond : 0, f.p50, f.p99);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s PULSORA_SERVER [SECONDS_PER_PHASE]\n", argv[0]);
    return 2;
  }
  // Start changes directory before exec, so a relative path would no longer lead to the server.
  std::string serverBin = std::filesystem::absolute(argv[1]).string();
  double seconds = argc > 2 ? std::atof(argv[2]) : 5;
  // Writing to a closed connection then returns an error, which Command reports as false, instead
  // of killing the benchmark.
  signal(SIGPIPE, SIG_IGN);
  auto dir = std::filesystem::temp_directory_path() / ("pulsora-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);

  int redisPort = FreePort();
  pid_t redis = Start({"redis-server", "--port", std::to_string(redisPort), "--bind", "127.0.0.1", "--save", "",
                       "--appendonly", "no"},
                      dir);
  { Redis probe(redisPort); probe.Command({"PING"}); }
  std::vector<std::unique_ptr<Redis>> conns;
  for (int i = 0; i < kConnections; ++i) conns.push_back(std::make_unique<Redis>(redisPort));
  Figures zadd = Drive(seconds, [&](int i) {
    // i is copied because the outer parameter is gone once the operation is returned; conns
    // outlives both phases. n counts separately for each connection.
    return [&, i, n = 0]() mutable {
      return conns[i]->Command({"ZADD", "NormalRank", std::to_string(n++ % 100000), "p" + std::to_string(i)});
    };
  });
  // Runs after the writes, so the set already holds up to 50 members, one per connection.
  Figures zrange = Drive(seconds, [&](int i) {
    return [&, i] { return conns[i]->Command({"ZREVRANGE", "NormalRank", "0", "9", "WITHSCORES"}); };
  });
  // Redis is stopped before any pulsora-server phase, so the two never compete for the processor.
  conns.clear();
  Stop(redis);
  std::printf("Redis (baseline), %d connections, %.0f s per phase:\n", kConnections, seconds);
  Print("ZADD", zadd, zadd);
  Print("ZREVRANGE 0 9", zrange, zrange);

  std::vector<std::pair<std::string, std::string>> backends = {{"SQLite", "sqlite:" + (dir / "bench.db").string()}};
  if (const char* pg = std::getenv("PULSORA_TEST_PG"); pg && *pg) backends.emplace_back("PostgreSQL", pg);
  int status = 0;
  for (const auto& [label, db] : backends) {
    int port = FreePort();
    pid_t server = Start({serverBin, "--port", std::to_string(port), "--db", db, "--rate-scale", "0"}, dir);
    // Polls for up to 100 rounds; if the server never becomes healthy, the first Must call ends
    // the run.
    for (int i = 0; i < 100; ++i) {
      httplib::Client probe("127.0.0.1", port);
      if (auto r = probe.Get("/health"); r && r->status == 200) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Sized up front so that each maker thread fills its own slot without a lock.
    std::vector<Player> players(kConnections);
    {
      std::vector<std::thread> makers;
      for (int i = 0; i < kConnections; ++i) makers.emplace_back([&, i] { players[i] = MakePlayer(port, 1500, i); });
      for (auto& t : makers) t.join();
    }
    Figures writes = Drive(seconds, [&](int i) {
      return [&, i, k = std::size_t{0}]() mutable {
        auto& p = players[i];
        // With 1500 tickets each, the phase ends early after at most 75000 reports; Drive divides
        // by the time really taken.
        if (k >= p.tickets.size()) return false;
        // Braced initialisers are evaluated left to right, so the score sees k already advanced:
        // the first report uses ticket 0 and score 2.
        json body = {{"ticket", p.tickets[k++]}, {"score", 1 + k % 7}, {"seconds", 1}, {"hits", 1}};
        auto r = p.http->Post("/v1/scores", p.auth, body.dump(), "application/json");
        return r && r->status == 200;
      };
    });
    Figures reads = Drive(seconds, [&](int i) {
      return [&, i] {
        auto r = players[i].http->Get("/v1/boards/NormalRank/top?n=10");
        return r && r->status == 200;
      };
    });
    Stop(server);
    std::printf("pulsora-server on %s:\n", label.c_str());
    Print("score reports (vs ZADD)", writes, zadd);
    Print("top 10 (vs ZREVRANGE 0 9)", reads, zrange);
    // One backend without a successful write or read is enough to fail the run, though the
    // remaining backends are still measured.
    if (writes.perSecond == 0 || reads.perSecond == 0) status = 1;
  }
  std::filesystem::remove_all(dir);
  return status;
}
