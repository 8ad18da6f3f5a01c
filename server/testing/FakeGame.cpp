// For the server's tests only: stands in for the game as the replay checker runs it. Its
// "replay" is text, one key=value a line, that says how to behave:
//   score=N seed=N mode=classic|expert   what the game would print
//   result=same|different                 whether the game ends as recorded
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
  if (json) {
    std::printf("{\"format\": 1, \"seed\": %s, \"mode\": \"%s\", \"frames\": []}\n", kv.count("seed") ? kv["seed"].c_str() : "0",
                kv.count("mode") ? kv["mode"].c_str() : "classic");
    return 0;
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
  std::printf("score %s  hash 00000000000000ab  frames 600  seconds 0.01\n", score.c_str());
  if (kv["result"] == "different") {
    std::printf("DIFFERENT from the recording: score 1  hash 00000000000000cd  frames 600\n");
    return 3;
  }
  std::printf("as recorded\n");
  return 0;
}
