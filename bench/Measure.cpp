// Runs one command and reports what it cost, for the benchmarks:
//   pulsora_measure [--stdin FILE] [--for SECONDS] [--from SECONDS] -- COMMAND ARGS...
// prints one line "first_line_s=… wall_s=… cpu_s=… cpu_from_s=… peak_kb=… lines=…": seconds
// from exec to the first line the command writes (its first frame, for the game), wall and
// CPU seconds, the CPU seconds spent after --from (all of them without it), and its peak
// resident memory. With --for it stops the command (SIGTERM) after SECONDS.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// User and system CPU seconds of a running process, all its threads, from /proc.
double CpuSeconds(pid_t pid) {
  std::FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
  if (!f) return 0;
  char buf[4096];
  size_t n = std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  buf[n] = 0;
  // Fields after the command name, which may hold spaces: state is field 3, utime 14, stime 15.
  const char* p = std::strrchr(buf, ')');
  if (!p) return 0;
  unsigned long long utime = 0, stime = 0;
  if (std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime, &stime) != 2) return 0;
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

}  // namespace

int main(int argc, char** argv) {
  std::string input;
  double forSeconds = 0, fromSeconds = 0;
  int i = 1;
  for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
    if (!std::strcmp(argv[i], "--stdin") && i + 1 < argc)
      input = argv[++i];
    else if (!std::strcmp(argv[i], "--for") && i + 1 < argc)
      forSeconds = std::atof(argv[++i]);
    else if (!std::strcmp(argv[i], "--from") && i + 1 < argc)
      fromSeconds = std::atof(argv[++i]);
  }
  if (i + 1 >= argc) {
    std::fprintf(stderr, "usage: pulsora_measure [--stdin FILE] [--for SECONDS] -- COMMAND ARGS...\n");
    return 2;
  }
  char** cmd = argv + i + 1;
  int out[2];
  if (pipe(out) != 0) return 2;
  using Clock = std::chrono::steady_clock;
  const auto t0 = Clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    if (!input.empty()) {
      int fd = open(input.c_str(), O_RDONLY);
      if (fd < 0) _exit(127);
      dup2(fd, 0);
    }
    dup2(out[1], 1);
    close(out[0]);
    execvp(cmd[0], cmd);
    _exit(127);
  }
  close(out[1]);
  double firstLine = -1;
  long lines = 0;
  char buf[65536];
  bool stopped = false;
  double cpuAtFrom = fromSeconds > 0 ? -1 : 0;
  for (;;) {
    double elapsed = std::chrono::duration<double>(Clock::now() - t0).count();
    int timeout = -1;
    if (cpuAtFrom < 0) {
      if (elapsed >= fromSeconds)
        cpuAtFrom = CpuSeconds(pid);
      else
        timeout = static_cast<int>((fromSeconds - elapsed) * 1000) + 1;
    }
    if (forSeconds > 0 && cpuAtFrom >= 0) {
      if (elapsed >= forSeconds && !stopped) {
        kill(pid, SIGTERM);
        stopped = true;
      }
      timeout = stopped ? -1 : static_cast<int>((forSeconds - elapsed) * 1000) + 1;
    }
    pollfd p{out[0], POLLIN, 0};
    int r = poll(&p, 1, timeout);
    if (r == 0) continue;
    ssize_t n = read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    for (ssize_t k = 0; k < n; ++k)
      if (buf[k] == '\n') {
        if (lines++ == 0) firstLine = std::chrono::duration<double>(Clock::now() - t0).count();
      }
  }
  int status = 0;
  rusage use{};
  wait4(pid, &status, 0, &use);
  const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
  const double cpu = use.ru_utime.tv_sec + use.ru_utime.tv_usec / 1e6 + use.ru_stime.tv_sec + use.ru_stime.tv_usec / 1e6;
  const double cpuFrom = cpuAtFrom >= 0 ? cpu - cpuAtFrom : 0;
  std::printf("first_line_s=%.4f wall_s=%.4f cpu_s=%.4f cpu_from_s=%.4f peak_kb=%ld lines=%ld\n", firstLine, wall, cpu,
              cpuFrom, use.ru_maxrss, lines);
  const bool ok = stopped || (WIFEXITED(status) && WEXITSTATUS(status) == 0);
  return ok ? 0 : 1;
}
