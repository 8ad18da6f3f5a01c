#pragma once
#include <memory>
#include <ostream>
#include <string>

#include "server/Api.h"

namespace srv {

struct HttpOptions {
  std::string bind = "127.0.0.1";
  int port = 8080;  // 0: any free port
  std::string webDir;  // when set, its files are served at /
  // Take the client's address from the last X-Forwarded-For hop (only behind a proxy).
  bool trustProxy = false;
  // Threads that run the API, which may wait on the database; sockets never hold one.
  // Enough that every pooled PostgreSQL connection can be busy and that SQLite's writer
  // finds many reports waiting to share one commit.
  int workers = 64;
  // Threads that read and write every socket.
  int ioThreads = 4;
  // A request's header must be complete this long after its first byte (after connecting,
  // for a connection's first request); its body this long after its header.
  double headerSeconds = 10;
  double bodySeconds = 30;
  // A kept-alive connection with no new request for this long is closed.
  double idleSeconds = 30;
  // An answer that makes no progress for this long (a client that stopped reading).
  double writeSeconds = 30;
  // Open connections from one address (the socket's, never X-Forwarded-For); 0: no cap.
  int maxPerAddress = 128;
};

// HTTP/1.1 with keep-alive in front of the API, on event-driven sockets: an open
// connection costs memory, never a thread. Bodies over 4 KB (a replay's over 256 KB) are
// refused with 413; every request is logged in one line to `log` (without bodies, tokens
// or secrets).
class HttpServer {
 public:
  HttpServer(Api& api, HttpOptions options, std::ostream& log);
  ~HttpServer();

  // Binds the address; false with *error when it cannot. Port() then tells the port.
  bool Bind(std::string* error);
  int Port() const;
  // Serves until Stop; requests under way are finished first.
  void Serve();
  // Safe from any thread.
  void Stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Raises this process's soft limit of open files to its hard limit (each connection is
// one); returns the limit now in force.
long RaiseOpenFileLimit();

}  // namespace srv
