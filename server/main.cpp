// pulsora-server: the shared online leaderboards. See docs/server.md.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <thread>

#include "server/Api.h"
#include "server/HttpServer.h"
#include "server/Storage.h"
#include "server/Tokens.h"

namespace {

const char* kUsage =
    "usage: pulsora-server [--bind ADDR (127.0.0.1)] [--port P (8080; 0 picks a free one)]\n"
    "                      [--db sqlite:PATH | postgresql://... (sqlite:pulsora-server.db)]\n"
    "                      [--key-file F (pulsora-server.key)] [--web DIR] [--trust-proxy]\n"
    "                      [--rate-scale F (1; 0 turns rate limits off)]\n"
    "The signing key may instead come from PULSORA_SERVER_KEY (64 hexadecimal digits).\n";

bool Number(const char* s, double lo, double hi, double& out) {
  char* end = nullptr;
  double v = std::strtod(s, &end);
  if (!*s || *end || !(v >= lo && v <= hi)) return false;
  out = v;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  srv::HttpOptions http;
  std::string db = "sqlite:pulsora-server.db";
  std::string keyFile = "pulsora-server.key";
  double rateScale = 1;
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

  try {
    auto storage = srv::OpenStorage(db);
    srv::ApiConfig config;
    config.limits = config.limits.Scaled(rateScale);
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
