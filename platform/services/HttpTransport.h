#pragma once
#include <functional>
#include <memory>
#include <string>

namespace ps {

// One request to the leaderboard server: a path below the server's address, a JSON body
// (empty for none) and, for calls that need a session, its token.
struct HttpRequest {
  std::string method;  // "GET", "POST", "PUT"
  std::string path;    // "/v1/sessions"
  std::string body;
  std::string token;   // sent as "Authorization: Bearer TOKEN" when not empty
};

// What came back; status 0 when no answer came at all (unreachable, timed out, refused by
// the TLS layer), with `error` saying why.
struct HttpResponse {
  int status = 0;
  std::string body;
  std::string error;
};

// How the network leaderboards reach their server. Send never blocks and never answers
// from inside the call; Poll, called on the game's thread once a frame, runs the `done` of
// every request that has finished since. Dropping the transport drops answers not yet
// delivered.
//
// The desktop build sends from a worker thread (MakeHttpTransport); the browser build
// through the page's asynchronous fetch, its answers queued for Poll the same way.
// Requests from one transport are answered in the order they were sent.
class HttpTransport {
 public:
  virtual ~HttpTransport() = default;
  virtual void Send(HttpRequest request, std::function<void(HttpResponse)> done) = 0;
  virtual void Poll() = 0;
};

// Timeouts of one request, in seconds.
struct HttpTimeouts {
  int connect = 3;
  int read = 5;
  int write = 5;
};

// A transport to the server at `baseUrl` ("http://host:port" or "https://host", optionally
// with a path prefix) that works on a thread of its own. Null with `error` for an address it
// cannot use, including https:// when this build has no TLS.
std::unique_ptr<HttpTransport> MakeHttpTransport(const std::string& baseUrl, std::string* error,
                                                 HttpTimeouts timeouts = {});

// Makes the transport to a server's address, or null with `error`; a build picks its own.
using HttpTransportMaker = std::function<std::unique_ptr<HttpTransport>(const std::string& baseUrl, std::string* error)>;

}  // namespace ps
