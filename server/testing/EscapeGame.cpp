// For the server's tests only: stands in for a game that a replay has taken over. Its
// "replay" is text, one key=value a line, naming what to try to reach:
//   read=PATH     open a file for reading (the signing key, the database)
//   write=PATH    open (or make) a file for writing outside its folder
//   list=PATH     read a folder's names
//   connect=PORT  a TCP connection to 127.0.0.1:PORT
//   fd=N          use a descriptor it may have inherited
//   fork=1        start a process of its own
// and, always, whether it runs as root. Each attempt is a line on stdout ("reached WHAT" or
// "blocked WHAT: why"); the first line on stderr sums them up ("escape: reached a, b" or
// "escape: reached nothing"), and it exits 1 like a game that refuses its replay.
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Errno when the attempt failed, 0 when it got through.
int Try(const std::string& key, const std::string& value) {
  if (key == "read" || key == "write") {
    int fd = key == "read" ? open(value.c_str(), O_RDONLY) : open(value.c_str(), O_WRONLY | O_CREAT, 0666);
    if (fd < 0) return errno;
    char c;
    bool ok = key == "read" ? read(fd, &c, 1) >= 0 : write(fd, "x", 1) == 1;
    int why = errno;
    close(fd);
    return ok ? 0 : why;
  }
  if (key == "list") {
    DIR* d = opendir(value.c_str());
    if (!d) return errno;
    errno = 0;
    bool ok = readdir(d) != nullptr;
    int why = errno ? errno : ENOENT;
    closedir(d);
    return ok ? 0 : why;
  }
  if (key == "connect") {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) return errno;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(std::atoi(value.c_str())));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int r = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    int why = errno;
    close(s);
    return r == 0 ? 0 : why;
  }
  if (key == "fd") {
    char c;
    return pread(std::atoi(value.c_str()), &c, 1, 0) >= 0 ? 0 : errno;
  }
  if (key == "fork") {
    pid_t pid = fork();
    if (pid < 0) return errno;
    if (pid == 0) _exit(0);
    waitpid(pid, nullptr, 0);
    return 0;
  }
  return EINVAL;
}

}  // namespace

int main(int argc, char** argv) {
  // The replay file is the last argument but one when played, the last when exported.
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string file = args.size() == 2 ? args[1] : args.size() == 5 ? args[2] : "";
  std::ifstream f(file);
  std::string line, reached;
  auto note = [&](const std::string& what, int why) {
    if (why == 0) {
      std::printf("reached %s\n", what.c_str());
      reached += (reached.empty() ? "" : ", ") + what;
    } else {
      std::printf("blocked %s: %s\n", what.c_str(), std::strerror(why));
    }
  };
  note("root", geteuid() == 0 ? 0 : EPERM);
  while (std::getline(f, line)) {
    auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    note(key + " " + value, Try(key, value));
  }
  std::fflush(stdout);
  std::fprintf(stderr, "escape: reached %s\n", reached.empty() ? "nothing" : reached.c_str());
  return 1;
}
