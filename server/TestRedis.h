#pragma once
// A throw-away redis-server for a test: 127.0.0.1, a free port, its own temporary folder, no
// persistence — or, for the benches' fair baseline, every write appended and synced before
// it is answered. Missing redis-server leaves `available()` false, for a clean skip.
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "server/Redis.h"

namespace srv::testing {

class RedisServer {
 public:
  enum class Persistence { None, EveryWrite };
  explicit RedisServer(Persistence persistence = Persistence::None) : persistence_(persistence) {
    if (std::system("command -v redis-server >/dev/null 2>&1") != 0) return;
    char tmpl[] = "/tmp/pulsora-redis-XXXXXX";
    if (!mkdtemp(tmpl)) return;
    dir_ = tmpl;
    port_ = FreePort();
    Start();
  }
  ~RedisServer() {
    Stop();
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }
  bool available() const { return pid_ > 0; }
  int port() const { return port_; }
  std::string url() const { return "redis://127.0.0.1:" + std::to_string(port_); }

  // Stops the server; its data goes with it (as a Redis without persistence restarts).
  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = 0;
  }
  // Starts it again on the same port, empty; true once it answers.
  bool Start() {
    pid_t pid = fork();
    if (pid == 0) {
      if (chdir(dir_.c_str()) != 0) _exit(127);
      int null = open("/dev/null", O_WRONLY);  // its start-up warnings are not the test's
      dup2(null, 1);
      dup2(null, 2);
      std::string port = std::to_string(port_);
      const bool durable = persistence_ == Persistence::EveryWrite;
      execlp("redis-server", "redis-server", "--port", port.c_str(), "--bind", "127.0.0.1", "--save", "",
             "--appendonly", durable ? "yes" : "no", "--appendfsync", durable ? "always" : "everysec", "--daemonize",
             "no", "--loglevel", "warning", static_cast<char*>(nullptr));
      _exit(127);
    }
    pid_ = pid;
    for (int i = 0; i < 200; ++i) {
      try {
        Redis probe(RedisAddress{"127.0.0.1", port_});
        return true;
      } catch (const RedisError&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
      }
    }
    Stop();
    return false;
  }

 private:
  static int FreePort() {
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
  Persistence persistence_;
  std::string dir_;
  int port_ = 0;
  pid_t pid_ = 0;
};

}  // namespace srv::testing
