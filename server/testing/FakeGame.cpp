// For the server's tests only: stands in for the game as the replay checker runs it. Its
// "replay" is text, one key=value a line, that says how to behave:
//   score=N seed=N mode=classic|expert   what the game would print
//   run=ID length=FRAMES dt=S             the header's ticket id and length (600 at 1/60 s)
//   taps=F:X:Y,F:X:Y...                   the header's touches (begin events)
//   played=S hits=N                       the game seconds and hits the game counts
//   result=same|different                 whether the game ends as recorded
//   curve=S0 S1 ...                        the score curve it prints (default: 0 and the score)
//   nocurve=1                              print no curve line, as an older game
//   outdated=1                            another content version: not played (exit 4)
//   refuse=1                              a header value the game does not allow (exit 1)
//   unreadable=1                          refuse the file, as for a broken replay
//   wait=PATH                             wait (up to 60 s) until PATH exists first
//   spin=1 sleep=1 allocate=MB            burn CPU, sleep, take memory
//   check-env=1 check-network=1           fail when the environment or the network is not clean
#include <ifaddrs.h>
#include <net/if.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <sys/stat.h>
#include <vector>

extern char** environ;

namespace {

std::map<std::string, std::string> Read(const char* path) {
  std::map<std::string, std::string> kv;
  std::ifstream f(path);
  std::string line;
  while (std::getline(f, line)) {
    auto eq = line.find('=');
    if (eq != std::string::npos) kv[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return kv;
}

bool Exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

// Any interface but a loopback that is down counts as a network.
bool SeesNetwork() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return false;
  bool seen = false;
  for (ifaddrs* a = list; a; a = a->ifa_next)
    if (!(a->ifa_flags & IFF_LOOPBACK) || (a->ifa_flags & IFF_UP)) seen = true;
  freeifaddrs(list);
  return seen;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  bool json = args.size() == 2 && args[0] == "--replay-to-json";
  bool play = args.size() == 5 && args[0] == "--headless" && args[1] == "--replay" && args[3] == "--data-dir";
  if (!json && !play) {
    std::fprintf(stderr, "fake game: unexpected arguments\n");
    return 2;
  }
  auto kv = Read(args[json ? 1 : 2].c_str());
  if (kv.count("unreadable")) {
    std::fprintf(stderr, "pulsora: not a replay\n");
    return 1;
  }
  auto get = [&](const char* key, const char* otherwise) { return kv.count(key) ? kv[key] : std::string(otherwise); };
  if (json) {
    std::string frames;
    std::string taps = get("taps", "");
    for (std::size_t at = 0; at < taps.size();) {
      auto end = taps.find(',', at);
      std::string tap = taps.substr(at, end == std::string::npos ? std::string::npos : end - at);
      long f = 0;
      double x = 0, y = 0;
      if (std::sscanf(tap.c_str(), "%ld:%lf:%lf", &f, &x, &y) == 3) {
        char one[160];
        std::snprintf(one, sizeof one, "%s{\"frame\": %ld, \"events\": [{\"kind\": \"begin\", \"finger\": 0, \"point\": [%g, %g]}]}",
                      frames.empty() ? "" : ", ", f, x, y);
        frames += one;
      }
      at = end == std::string::npos ? taps.size() : end + 1;
    }
    std::printf("{\"format\": 2, \"run\": \"%s\", \"seed\": %s, \"mode\": \"%s\", \"length\": %s, \"dt\": %s, \"frames\": [%s]}\n",
                get("run", "").c_str(), get("seed", "0").c_str(), get("mode", "classic").c_str(),
                get("length", "600").c_str(), get("dt", "0.0166666675").c_str(), frames.c_str());
    return 0;
  }
  if (kv.count("outdated")) {
    std::printf("outdated: recorded with content version 1, this game plays 2\n");
    return 4;
  }
  if (kv.count("refuse")) {
    std::fprintf(stderr, "pulsora: a booster level of 4, above what the game allows (1)\n");
    return 1;
  }
  if (!Exists(args[4])) return 4;
  if (kv.count("check-env")) {
    int n = 0;
    for (char** e = environ; *e; ++e, ++n)
      if (std::strncmp(*e, "PULSORA", 7) == 0) return 5;
    if (n > 8) return 5;
  }
  if (kv.count("check-network") && SeesNetwork()) return 6;
  if (kv.count("wait"))
    for (int i = 0; i < 6000 && !Exists(kv["wait"]); ++i) usleep(10000);
  if (kv.count("sleep")) sleep(static_cast<unsigned>(std::atoi(kv["sleep"].c_str())));
  if (kv.count("spin")) {
    volatile unsigned long turns = 0;
    for (;;) turns = turns + 1;
  }
  if (kv.count("allocate")) {
    std::size_t bytes = std::strtoull(kv["allocate"].c_str(), nullptr, 10) << 20;
    char* p = static_cast<char*>(std::malloc(bytes));
    if (!p) std::abort();
    std::memset(p, 1, bytes);
    std::printf("allocated %c\n", p[bytes / 2]);
  }
  const std::string score = kv.count("score") ? kv["score"] : "0";
  std::printf("score %s  hash 00000000000000ab  frames 600  seconds 0.01  played %s  hits %s\n", score.c_str(),
              get("played", "0").c_str(), get("hits", "0").c_str());
  if (!kv.count("nocurve")) std::printf("curve %s\n", get("curve", ("0 " + score).c_str()).c_str());
  if (kv["result"] == "different") {
    std::printf("DIFFERENT from the recording: score 1  hash 00000000000000cd  frames 600\n");
    return 3;
  }
  std::printf("as recorded\n");
  return 0;
}
