// pulsora-server: the shared online leaderboards. See docs/server.md.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <thread>

#include <pwd.h>
#include <unistd.h>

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

namespace {

const char* kUsage =
    "usage: pulsora-server [--bind ADDR (127.0.0.1)] [--port P (8080; 0 picks a free one)]\n"
    "                      [--db sqlite:PATH | postgresql://... (sqlite:pulsora-server.db)]\n"
    "                      [--key-file F (pulsora-server.key)] [--web DIR] [--trust-proxy]\n"
    "                      [--rate-scale F (1; 0 turns rate limits off)]\n"
    "                      [--verifier PATH (pulsora beside this program)] [--verify-workers N (2)]\n"
    "                      [--verify-queue N (64)] [--verify-cpu SECONDS (10)] [--verify-wall SECONDS (30)]\n"
    "                      [--verify-memory MB (1024; 0: no limit)] [--replay-quota MB (1024)]\n"
    "                      [--verify-user NAME (nobody; whom the game runs as when this runs as root)]\n"
    "                      [--blocked-names FILE (words no name may hold, one a line)]\n"
    "                      [--top-cache SECONDS (1; 0: off)]\n"
    "                      [--header-timeout S (10)] [--body-timeout S (30)] [--idle-timeout S (30)]\n"
    "                      [--max-connections-per-address N (128; 0: no cap)]\n"
    "                      [--ranks redis://HOST:PORT (the rank index and rate limits every instance shares)]\n"
    "The signing key may instead come from PULSORA_SERVER_KEY (64 hexadecimal digits).\n"
    "       pulsora-server admin [--db URL] [--operator NAME] COMMAND   (see: pulsora-server admin --help)\n";

bool Number(const char* s, double lo, double hi, double& out) {
  char* end = nullptr;
  double v = std::strtod(s, &end);
  if (!*s || *end || !(v >= lo && v <= hi)) return false;
  out = v;
  return true;
}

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

// `pulsora-server admin [--db URL] [--operator NAME] COMMAND ...`
int Admin(int argc, char** argv) {
  std::string db = "sqlite:pulsora-server.db";
  const char* user = std::getenv("USER");
  std::string operatorName = user && *user ? user : "operator";
  std::vector<std::string> rest;
  for (int i = 2; i < argc; ++i) {
    std::string a = argv[i];
    if ((a == "--db" || a == "--operator") && i + 1 < argc) {
      (a == "--db" ? db : operatorName) = argv[++i];
    } else if (a == "--help" || a == "-h") {
      std::printf("%s", srv::kAdminUsage);
      return 0;
    } else {
      rest.push_back(a);
    }
  }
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
  if (argc > 1 && std::string(argv[1]) == "admin") return Admin(argc, argv);
  srv::HttpOptions http;
  std::string db = "sqlite:pulsora-server.db";
  std::string keyFile = "pulsora-server.key";
  double rateScale = 1;
  double replayQuotaMb = 1024;
  double topCache = srv::ApiConfig{}.topCacheSeconds;
  srv::VerifyConfig verify;
  std::string blockedNames;
  std::optional<srv::RedisAddress> ranks;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    bool hasValue = i + 1 < argc;
    double n = 0;
    if (a == "--help" || a == "-h") {
      std::printf("%s", kUsage);
      return 0;
    } else if (a == "--trust-proxy") {
      http.trustProxy = true;
    } else if (!hasValue) {
      std::fprintf(stderr, "pulsora-server: %s\n%s", (a.rfind("--", 0) == 0 ? a + " needs a value" : "unknown argument " + a).c_str(), kUsage);
      return 2;
    } else if (a == "--bind") {
      http.bind = argv[++i];
    } else if (a == "--port" && Number(argv[i + 1], 0, 65535, n) && n == static_cast<int>(n)) {
      http.port = static_cast<int>(n);
      ++i;
    } else if (a == "--db") {
      db = argv[++i];
    } else if (a == "--key-file") {
      keyFile = argv[++i];
    } else if (a == "--web") {
      http.webDir = argv[++i];
    } else if (a == "--rate-scale" && Number(argv[i + 1], 0, 1e6, n)) {
      rateScale = n;
      ++i;
    } else if (a == "--ranks") {
      try {
        ranks = srv::RedisAddress::Parse(argv[++i]);
      } catch (const srv::RedisError& e) {
        std::fprintf(stderr, "pulsora-server: --ranks: %s\n%s", e.what(), kUsage);
        return 2;
      }
    } else if (a == "--blocked-names") {
      blockedNames = argv[++i];
    } else if (a == "--verifier") {
      verify.executable = argv[++i];
    } else if (a == "--verify-workers" && Number(argv[i + 1], 1, 256, n) && n == static_cast<int>(n)) {
      verify.workers = static_cast<int>(n);
      ++i;
    } else if (a == "--verify-queue" && Number(argv[i + 1], 1, 100000, n) && n == static_cast<int>(n)) {
      verify.capacity = static_cast<int>(n);
      ++i;
    } else if (a == "--verify-cpu" && Number(argv[i + 1], 1, 3600, n)) {
      verify.cpuSeconds = n;
      ++i;
    } else if (a == "--verify-wall" && Number(argv[i + 1], 1, 3600, n)) {
      verify.wallSeconds = n;
      ++i;
    } else if (a == "--replay-quota" && Number(argv[i + 1], 1, 1 << 30, n)) {
      replayQuotaMb = n;
      ++i;
    } else if (a == "--verify-user") {
      verify.user = argv[++i];
    } else if (a == "--verify-memory" && Number(argv[i + 1], 0, 1 << 20, n)) {
      verify.memoryBytes = static_cast<std::uint64_t>(n) << 20;
      ++i;
    } else if (a == "--top-cache" && Number(argv[i + 1], 0, 3600, n)) {
      topCache = n;
      ++i;
    } else if (a == "--header-timeout" && Number(argv[i + 1], 0.01, 3600, n)) {
      http.headerSeconds = n;
      ++i;
    } else if (a == "--body-timeout" && Number(argv[i + 1], 0.01, 3600, n)) {
      http.bodySeconds = n;
      ++i;
    } else if (a == "--idle-timeout" && Number(argv[i + 1], 0.01, 3600, n)) {
      http.idleSeconds = n;
      ++i;
    } else if (a == "--max-connections-per-address" && Number(argv[i + 1], 0, 1e6, n) && n == static_cast<int>(n)) {
      http.maxPerAddress = static_cast<int>(n);
      ++i;
    } else {
      std::fprintf(stderr, "pulsora-server: bad option %s %s\n%s", a.c_str(), argv[i + 1], kUsage);
      return 2;
    }
  }

  // SIGTERM and SIGINT are taken by one thread of ours, never by a worker.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  signal(SIGPIPE, SIG_IGN);
  // Every connection is a descriptor: take as many as the system lets this process have.
  long files = srv::RaiseOpenFileLimit();
  if (files >= 0 && files < 4096)
    std::fprintf(stderr, "pulsora-server: only %ld open files allowed (ulimit -n); that caps the connections\n", files);

  try {
    auto storage = srv::OpenStorage(db);
    srv::ApiConfig config;
    config.limits = config.limits.Scaled(rateScale);
    std::shared_ptr<srv::Redis> redis;
    std::unique_ptr<srv::RankIndexKeeper> keeper;
    if (ranks) {
      redis = std::make_shared<srv::Redis>(*ranks);  // throws, naming the address, when unreachable
      config.makeLimiter = [redis](const std::string& name, const srv::Rate& rate) {
        return std::make_unique<srv::RedisRateLimiter>(redis, name, rate.burst, rate.window);
      };
    }
    // On SQLite (one machine) the ranks are in this process's memory already.
    if (ranks && db.rfind("sqlite:", 0) != 0) {
      // Every instance writes the index in Redis after its record commits; a keeper fills it
      // from the record when it is empty or behind, and until then the record answers.
      auto index = std::make_unique<srv::RedisRankIndex>(redis);
      srv::Storage* record = storage.get();
      keeper = std::make_unique<srv::RankIndexKeeper>(
          *index, [record](const auto& each) { record->ForEachEntry(each); }, 5,
          [](const std::string& e) { std::fprintf(stderr, "pulsora-server: rank index: %s\n", e.c_str()); });
      keeper->Check();
      auto indexed = std::make_unique<srv::IndexedStorage>(std::move(storage), std::move(index));
      indexed->WatchIndex([k = keeper.get()] { return k->Ready(); }, [k = keeper.get()] { k->WriteFailed(); });
      storage = std::move(indexed);
    }
    if (!blockedNames.empty()) config.blockedNames = srv::NamePolicy::ReadWords(blockedNames);
    config.replayQuotaBytes = static_cast<std::int64_t>(replayQuotaMb * 1024 * 1024);
    config.topCacheSeconds = topCache;
    if (verify.executable.empty()) verify.executable = DefaultVerifier();
    if (access(verify.executable.c_str(), X_OK) != 0)
      std::fprintf(stderr, "pulsora-server: %s cannot be run; replays wait as pending until it can\n",
                   verify.executable.c_str());
    if (geteuid() == 0) {
      const std::string user = verify.user.empty() ? "nobody" : verify.user;
      const passwd* pw = getpwnam(user.c_str());
      if (!pw || pw->pw_uid == 0) {
        std::fprintf(stderr, "pulsora-server: the replays' game cannot run as %s (%s)\n", user.c_str(),
                     pw ? "that is root" : "no such user");
        return 2;
      }
    }
    std::fprintf(stderr, "pulsora-server: %s\n", srv::DescribeSandbox(verify.user).c_str());
    config.verify = verify;
    srv::Api api(*storage, srv::Signer(srv::LoadKey(keyFile)), config);
    srv::HttpServer server(api, http, std::cerr);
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
    std::printf("pulsora-server: listening on http://%s:%d (schema version %d)\n", http.bind.c_str(), server.Port(),
                storage->SchemaVersion());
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
