#pragma once
#include <functional>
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
  int threads = 64;
};

// HTTP/1.1 with keep-alive in front of the API: bodies over 4 KB (a replay's over
// 256 KB) are refused with 413, every
// request is logged in one line to `log` (without bodies, tokens or secrets).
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

}  // namespace srv
