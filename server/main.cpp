// pulsora-server: the shared online leaderboards. See docs/server.md.
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <thread>

#include <pwd.h>
#include <unistd.h>

#include <CLI/CLI.hpp>

#include "server/Admin.h"
#include "server/Api.h"
#include "server/HttpServer.h"
#include "server/Sandbox.h"
#include "server/IndexedStorage.h"
#include "server/Redis.h"
#include "server/RedisRankIndex.h"
#include "server/RedisRateLimiter.h"
#include "server/Storage.h"
#include "server/Tokens.h"
#include "server/Verifier.h"
#include "server/WriterWatch.h"

namespace {

// The game beside this program (or one folder up, as in the build tree).
std::string DefaultVerifier() {
  std::error_code ec;
  auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return "pulsora";
  for (auto dir : {self.parent_path(), self.parent_path().parent_path()}) {
    auto game = dir / "pulsora";
    if (access(game.c_str(), X_OK) == 0) return game.string();
  }
  return (self.parent_path() / "pulsora").string();
}

// What serving and verifying both need: the record, the signing key, the shared index and
// how the game is run.
struct Common {
  std::string db = "sqlite:pulsora-server.db";
  std::string keyFile = "pulsora-server.key";
  std::optional<srv::RedisAddress> ranks;
  srv::VerifyConfig verify;
  double memoryMb = 1024;
};

void AddCommon(CLI::App& cmd, Common& c) {
  cmd.add_option("--db", c.db, "sqlite:PATH or postgresql://...")->capture_default_str();
  cmd.add_option("--key-file", c.keyFile,
                 "the signing key (PULSORA_SERVER_KEY, 64 hexadecimal digits, may give it instead)")
      ->capture_default_str();
  cmd.add_option_function<std::string>(
         "--ranks", [&c](const std::string& url) { c.ranks = srv::RedisAddress::Parse(url); },
         "redis://HOST:PORT: the rank index and rate limits every instance shares")
      ->check([](const std::string& url) -> std::string {
        try {
          srv::RedisAddress::Parse(url);
          return "";
        } catch (const srv::RedisError& e) {
          return e.what();
        }
      });
  auto& v = c.verify;
  cmd.add_option("--verifier", v.executable, "the game that plays the replays (pulsora beside this program)");
  cmd.add_option("--verify-cpu", v.cpuSeconds, "CPU seconds a replay's game may take at most")
      ->check(CLI::Range(1.0, 3600.0))
      ->capture_default_str();
  cmd.add_option("--verify-wall", v.wallSeconds, "seconds a replay's game may run at most")
      ->check(CLI::Range(1.0, 3600.0))
      ->capture_default_str();
  cmd.add_option("--verify-memory", c.memoryMb, "MB of address space per game (0: no limit)")
      ->check(CLI::Range(0.0, double(1 << 20)))
      ->capture_default_str();
  cmd.add_option("--verify-user", v.user, "whom the game runs as when this runs as root (nobody)");
}

// The game's limits as given, and whether it can run as the user asked; false: refused.
bool PrepareVerifier(Common& c) {
  c.verify.memoryBytes = static_cast<std::uint64_t>(c.memoryMb) << 20;
  if (c.verify.executable.empty()) c.verify.executable = DefaultVerifier();
  if (access(c.verify.executable.c_str(), X_OK) != 0)
    std::fprintf(stderr, "pulsora-server: %s cannot be run; replays wait as pending until it can\n",
                 c.verify.executable.c_str());
  if (geteuid() == 0) {
    const std::string user = c.verify.user.empty() ? "nobody" : c.verify.user;
    const passwd* pw = getpwnam(user.c_str());
    if (!pw || pw->pw_uid == 0) {
      std::fprintf(stderr, "pulsora-server: the replays' game cannot run as %s (%s)\n", user.c_str(),
                   pw ? "that is root" : "no such user");
      return false;
    }
  }
  std::fprintf(stderr, "pulsora-server: %s\n", srv::DescribeSandbox(c.verify.user).c_str());
  return true;
}

// The record, and in front of it the rank index every instance shares in Redis.
struct Record {
  std::shared_ptr<srv::Redis> redis;
  std::unique_ptr<srv::Storage> storage;
  std::unique_ptr<srv::RankIndexKeeper> keeper;  // stops before the index goes
  std::unique_ptr<srv::WriterWatch> writers;     // first to go: a clean stop is told
};

Record OpenRecord(const Common& c) {
  Record r;
  r.storage = srv::OpenStorage(c.db);
  if (!c.ranks) return r;
  r.redis = std::make_shared<srv::Redis>(*c.ranks);  // throws, naming the address, when unreachable
  // On SQLite (one machine) the ranks are in this process's memory already.
  if (c.db.rfind("sqlite:", 0) == 0) return r;
  // Every process writes the index in Redis after its record commits; a keeper fills it
  // from the record when it is empty or behind, and until then the record answers.
  auto log = [](const std::string& e) { std::fprintf(stderr, "pulsora-server: rank index: %s\n", e.c_str()); };
  auto index = std::make_unique<srv::RedisRankIndex>(r.redis);
  srv::Storage* record = r.storage.get();
  r.keeper = std::make_unique<srv::RankIndexKeeper>(
      *index, [record](const auto& each) { record->ForEachEntry(each); }, 5, log);
  r.keeper->Check();
  // A process killed between its commit and its index write leaves the index behind.
  r.writers = std::make_unique<srv::WriterWatch>(
      r.redis, 5, [k = r.keeper.get()] { k->WriteFailed(); }, log);
  auto indexed = std::make_unique<srv::IndexedStorage>(std::move(r.storage), std::move(index));
  indexed->WatchIndex([k = r.keeper.get()] { return k->Ready(); }, [k = r.keeper.get()] { k->WriteFailed(); });
  r.storage = std::move(indexed);
  return r;
}

// SIGTERM and SIGINT are taken by one thread of ours, never by a worker.
sigset_t BlockStopSignals() {
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  signal(SIGPIPE, SIG_IGN);
  return stopSignals;
}

struct ServeOptions {
  srv::HttpOptions http;
  double rateScale = 1;
  double replayQuotaMb = 1024;
  std::optional<double> topCache;
  std::string blockedNames;
};

int Serve(Common& c, ServeOptions& o) {
  sigset_t stopSignals = BlockStopSignals();
  // Every connection is a descriptor: take as many as the system lets this process have.
  long files = srv::RaiseOpenFileLimit();
  if (files >= 0 && files < 4096)
    std::fprintf(stderr, "pulsora-server: only %ld open files allowed (ulimit -n); that caps the connections\n", files);
  try {
    Record record = OpenRecord(c);
    srv::ApiConfig config;
    config.limits = config.limits.Scaled(o.rateScale);
    if (record.redis) {
      config.makeLimiter = [redis = record.redis](const std::string& name, const srv::Rate& rate) {
        return std::make_unique<srv::RedisRateLimiter>(redis, name, rate.burst, rate.window);
      };
    }
    if (!o.blockedNames.empty()) config.blockedNames = srv::NamePolicy::ReadWords(o.blockedNames);
    config.replayQuotaBytes = static_cast<std::int64_t>(o.replayQuotaMb * 1024 * 1024);
    // With a shared index the top entries are one sorted-set read, and a copy in this
    // process would go stale with every other one's writes: no cache unless asked for.
    config.topCacheSeconds = o.topCache.value_or(record.keeper ? 0 : config.topCacheSeconds);
    if (!PrepareVerifier(c)) return 2;
    config.verify = c.verify;
    srv::Api api(*record.storage, srv::Signer(srv::LoadKey(c.keyFile)), config);
    srv::HttpServer server(api, o.http, std::cerr);
    std::string error;
    if (!server.Bind(&error)) {
      std::fprintf(stderr, "pulsora-server: %s\n", error.c_str());
      return 1;
    }
    std::thread stopper([&] {
      int sig = 0;
      sigwait(&stopSignals, &sig);
      if (sig == SIGTERM || sig == SIGINT) server.Stop();
    });
    std::printf("pulsora-server: listening on http://%s:%d (schema version %d)\n", o.http.bind.c_str(), server.Port(),
                record.storage->SchemaVersion());
    std::fflush(stdout);
    server.Serve();  // returns once stopped and every request under way has been answered
    // Whichever way Serve ended, the stopper must end too.
    pthread_kill(stopper.native_handle(), SIGTERM);
    stopper.join();
    std::fprintf(stderr, "pulsora-server: stopped\n");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "pulsora-server: %s\n", e.what());
    return 1;
  }
  return 0;
}

// `pulsora-server verify`: only the replays' checks, taken from the database's queue.
int Verify(Common& c) {
  sigset_t stopSignals = BlockStopSignals();
  try {
    Record record = OpenRecord(c);
    if (!PrepareVerifier(c)) return 2;
    std::optional<srv::VerifierPool> pool;
    pool.emplace(*record.storage, c.verify, srv::Signer(srv::LoadKey(c.keyFile)), nullptr);
    std::printf("pulsora-server: verifying replays with %d workers (schema version %d)\n", c.verify.workers,
                record.storage->SchemaVersion());
    std::fflush(stdout);
    int sig = 0;
    sigwait(&stopSignals, &sig);
    pool.reset();  // games under way stop; their replays go back to the queue
    std::fprintf(stderr, "pulsora-server: stopped\n");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "pulsora-server: %s\n", e.what());
    return 1;
  }
  return 0;
}

int Admin(const std::string& db, const std::string& operatorName, const std::vector<std::string>& rest) {
  try {
    auto storage = srv::OpenStorage(db);
    return srv::RunAdmin(*storage, rest, operatorName, std::cout, std::cerr);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "pulsora-server admin: %s\n", e.what());
    return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"pulsora-server: the shared online leaderboards (docs/server.md)", "pulsora-server"};
  app.require_subcommand(0, 1);
  Common common;

  ServeOptions serve;
  auto* serveCmd = app.add_subcommand("serve", "answer the leaderboard API (what runs without a command)");
  AddCommon(*serveCmd, common);
  auto& http = serve.http;
  serveCmd->add_option("--bind", http.bind, "the address to listen on")->capture_default_str();
  serveCmd->add_option("--port", http.port, "the port (0 picks a free one)")
      ->check(CLI::Range(0, 65535))
      ->capture_default_str();
  serveCmd->add_option("--web", http.webDir, "a folder of web pages to serve beside the API");
  serveCmd->add_flag("--trust-proxy", http.trustProxy, "take the client's address from X-Forwarded-For");
  serveCmd->add_option("--rate-scale", serve.rateScale, "scales every rate limit (0 turns them off)")
      ->check(CLI::Range(0.0, 1e6))
      ->capture_default_str();
  serveCmd->add_option("--verify-workers", common.verify.workers,
                       "replays this process plays at once (0: only `pulsora-server verify` processes do)")
      ->check(CLI::Range(0, 256))
      ->capture_default_str();
  serveCmd->add_option("--verify-queue", common.verify.capacity,
                       "replays pending at most, for every process on the database together")
      ->check(CLI::Range(1, 100000))
      ->capture_default_str();
  serveCmd->add_option("--replay-quota", serve.replayQuotaMb, "MB the kept replays may weigh")
      ->check(CLI::Range(1.0, double(1 << 30)))
      ->capture_default_str();
  serveCmd->add_option("--blocked-names", serve.blockedNames, "a file of words no name may hold, one a line");
  serveCmd->add_option("--top-cache", serve.topCache,
                       "seconds a board's top entries are answered from memory (1; 0: off; off with --ranks)")
      ->check(CLI::Range(0.0, 3600.0));
  serveCmd->add_option("--header-timeout", http.headerSeconds, "seconds for a request's header")
      ->check(CLI::Range(0.01, 3600.0))
      ->capture_default_str();
  serveCmd->add_option("--body-timeout", http.bodySeconds, "seconds for a request's body")
      ->check(CLI::Range(0.01, 3600.0))
      ->capture_default_str();
  serveCmd->add_option("--idle-timeout", http.idleSeconds, "seconds a kept-alive connection may idle")
      ->check(CLI::Range(0.01, 3600.0))
      ->capture_default_str();
  serveCmd->add_option("--max-connections-per-address", http.maxPerAddress, "connections of one address (0: no cap)")
      ->check(CLI::Range(0, 1000000))
      ->capture_default_str();

  auto* verifyCmd = app.add_subcommand("verify", "only check uploaded replays, taken from the database's queue");
  AddCommon(*verifyCmd, common);
  verifyCmd->add_option("--verify-workers", common.verify.workers, "replays played at once")
      ->check(CLI::Range(1, 256))
      ->capture_default_str();

  std::string adminDb = "sqlite:pulsora-server.db";
  const char* user = std::getenv("USER");
  std::string operatorName = user && *user ? user : "operator";
  auto* adminCmd = app.add_subcommand("admin", "an operator's commands on the boards");
  adminCmd->add_option("--db", adminDb, "sqlite:PATH or postgresql://...")->capture_default_str();
  adminCmd->add_option("--operator", operatorName, "who acts (kept with every action; else $USER)");
  adminCmd->allow_extras();
  adminCmd->footer(srv::kAdminUsage);

  // Without a command it serves, with today's options.
  std::vector<std::string> args(argv + 1, argv + argc);
  const bool named = !args.empty() && (args[0] == "serve" || args[0] == "verify" || args[0] == "admin" ||
                                       args[0] == "--help" || args[0] == "-h");
  if (!named) args.insert(args.begin(), "serve");
  std::reverse(args.begin(), args.end());  // what CLI11 takes: the last argument first
  try {
    app.parse(args);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::fprintf(stderr, "pulsora-server: %s\nRun with --help for more information.\n", e.what());
    return 2;
  }
  if (*adminCmd) return Admin(adminDb, operatorName, adminCmd->remaining());
  if (*verifyCmd) return Verify(common);
  return Serve(common, serve);
}
