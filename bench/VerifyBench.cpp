// Replay checks: how long the server's check of one game takes against the game's length,
// and how many checks a second its worker pool holds. Baselines, measured in the same run:
// the same game played by `pulsora --headless --replay` started plainly (no sandbox, no
// second run for the header), and the pool with one worker.
//   pulsora_verify_bench PULSORA REPLAY...   (bench/verify records the replays)
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "server/Crypto.h"
#include "server/Storage.h"
#include "server/Verifier.h"

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// The game on the file, started the plain way; its stdout is dropped.
double PlainRun(const std::string& game, const std::string& file, const std::string& data) {
  std::fflush(stdout);
  auto start = Clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    if (!freopen("/dev/null", "w", stdout)) _exit(127);
    execl(game.c_str(), game.c_str(), "--headless", "--replay", file.c_str(), "--data-dir", data.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  waitpid(pid, nullptr, 0);
  return Since(start);
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Checks `copies` of every replay with `workers` threads, each playing one game after
// another as a worker of the server's pool does; answers checks per second. (The pool itself
// now checks a game's seed against its ticket, which these tickets-free games lack.)
double PoolRate(const srv::VerifyConfig& config, const std::vector<std::string>& replays, int workers, int copies) {
  const int n = static_cast<int>(replays.size()) * copies;
  std::atomic<int> next{0};
  auto start = Clock::now();
  std::vector<std::thread> threads;
  for (int w = 0; w < workers; ++w)
    threads.emplace_back([&] {
      for (int i; (i = next++) < n;) {
        srv::Playback p = srv::RunPlayback(config, replays[static_cast<std::size_t>(i) % replays.size()]);
        if (!p.asRecorded) std::fprintf(stderr, "check %d: %s\n", i, p.problem.c_str());
      }
    });
  for (auto& t : threads) t.join();
  return n / Since(start);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: pulsora_verify_bench PULSORA REPLAY...\n");
    return 2;
  }
  srv::VerifyConfig config;
  config.executable = argv[1];
  std::vector<std::string> files(argv + 2, argv + argc), replays;
  char data[] = "/tmp/pulsora-verify-data-XXXXXX";
  if (!mkdtemp(data)) return 1;

  std::printf("| game length | replay size | server check | plain playback | ratio |\n|---|---|---|---|---|\n");
  std::vector<double> ratios;
  for (const auto& f : files) {
    replays.push_back(ReadFile(f));
    std::vector<double> checked, plain;
    srv::Playback p;
    for (int i = 0; i < 5; ++i) {  // alternating, so that a loaded host weighs on both
      auto start = Clock::now();
      p = srv::RunPlayback(config, replays.back());
      checked.push_back(Since(start));
      plain.push_back(PlainRun(config.executable, f, data));
    }
    if (!p.asRecorded) std::fprintf(stderr, "%s: %s\n", f.c_str(), p.problem.c_str());
    double c = Median(checked), b = Median(plain);
    ratios.push_back(c / b);
    std::printf("| %.0f s (%ld frames) | %.1f KB | %.3f s | %.3f s | %.2fx |\n", p.frames / 60.0, p.frames,
                replays.back().size() / 1024.0, c, b, c / b);
  }
  std::filesystem::remove_all(data);

  unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  std::printf("\n| workers | checks per second | against 1 worker |\n|---|---|---|\n");
  double one = PoolRate(config, replays, 1, 2);
  std::printf("| 1 | %.1f | 1.00x |\n", one);
  for (int w : {2, 4, 8}) {
    if (static_cast<unsigned>(w) > cores) break;
    double r = PoolRate(config, replays, w, 4);
    std::printf("| %d | %.1f | %.2fx |\n", w, r, r / one);
  }
  return 0;
}
