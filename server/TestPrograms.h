#pragma once
// For the server's tests only: the programs they start, found beside pulsora-server
// (PULSORA_SERVER_BIN, which CTest sets).
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace srvtest {

inline std::filesystem::path ServerBinary() {
  const char* bin = std::getenv("PULSORA_SERVER_BIN");
  return bin ? bin : "";
}

// A stand-in game built beside the server (pulsora_NAME_game); empty when it is not built.
inline std::string StandIn(const std::string& name) {
  auto p = ServerBinary().parent_path() / ("pulsora_" + name + "_game");
  return access(p.c_str(), X_OK) == 0 ? p.string() : "";
}
// The one of server/testing/FakeGame.cpp, which plays along.
inline std::string FakeGame() { return StandIn("fake"); }
// The one of server/testing/EscapeGame.cpp, which tries to get out.
inline std::string EscapeGame() { return StandIn("escape"); }

// The real game of this build; empty when it is not built.
inline std::string RealGame() {
  auto p = ServerBinary().parent_path().parent_path() / "pulsora";
  return access(p.c_str(), X_OK) == 0 ? p.string() : "";
}

// Runs `program` with `args` directly (no checker between) and gives what it wrote on
// descriptor `fd` (1 or 2); the other one goes to /dev/null.
inline std::string OutputOf(const std::string& program, const std::vector<std::string>& args, int fd = 1) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return "";
  pid_t pid = fork();
  if (pid == 0) {
    dup2(pipeFds[1], fd);
    if (int quiet = open("/dev/null", O_WRONLY); quiet >= 0) dup2(quiet, fd == 1 ? 2 : 1);
    close(pipeFds[0]);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(pipeFds[1]);
  std::string text;
  char buf[65536];
  for (ssize_t n; (n = read(pipeFds[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
  close(pipeFds[0]);
  waitpid(pid, nullptr, 0);
  return text;
}

}  // namespace srvtest
