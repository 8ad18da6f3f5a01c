#include "server/HttpServer.h"

#include <httplib.h>

#include <sys/socket.h>

#include <chrono>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>

namespace srv {

namespace {

// The one call that takes a large body.
bool LargeBodyPath(const std::string& method, const std::string& path) { return method == "POST" && path == "/v1/replays"; }

std::size_t BodyLimit(const httplib::Request& req) {
  return LargeBodyPath(req.method, req.path) ? kMaxReplayBody : kMaxBody;
}

ApiResponse TooLarge(const httplib::Request& req) {
  return Error(413, "too_large", LargeBodyPath(req.method, req.path) ? "a replay is at most 256 KB" : "bodies are at most 4 KB");
}

std::string Timestamp() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

// Only printable ASCII reaches the log, so that a path cannot forge log lines.
std::string Printable(const std::string& s) {
  std::string out;
  for (char c : s.substr(0, 200)) out.push_back(c >= 0x20 && c < 0x7F ? c : '?');
  return out;
}

// Request lines are handed to one thread that writes whatever has gathered in one go, so
// that a worker never waits on the log's file (or terminal) while others queue behind it.
class LineWriter {
 public:
  explicit LineWriter(std::ostream& out) : out_(out), thread_([this] { Run(); }) {}
  ~LineWriter() { Close(); }

  void Add(const std::string& line) {
    std::unique_lock lock(mutex_);
    if (closed_) {
      out_.write(line.data(), static_cast<std::streamsize>(line.size()));
      out_.flush();
      return;
    }
    // A sink that cannot keep up slows requests down rather than letting memory grow.
    drained_.wait(lock, [&] { return pending_.size() < kMaxPending || closed_; });
    bool wasEmpty = pending_.empty();
    pending_ += line;
    if (wasEmpty) wake_.notify_one();
  }

  // Writes what is pending and stops; lines added later are written at once.
  void Close() {
    {
      std::lock_guard lock(mutex_);
      if (closed_) return;
      closed_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }

 private:
  static constexpr std::size_t kMaxPending = 1 << 20;

  void Run() {
    std::string batch;
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return closed_ || !pending_.empty(); });
      if (pending_.empty() && closed_) return;
      batch.swap(pending_);
      lock.unlock();
      drained_.notify_all();
      out_.write(batch.data(), static_cast<std::streamsize>(batch.size()));
      out_.flush();
      batch.clear();
      lock.lock();
    }
  }

  std::ostream& out_;
  std::mutex mutex_;
  std::condition_variable wake_, drained_;
  std::string pending_;
  bool closed_ = false;
  std::thread thread_;
};

}  // namespace

struct HttpServer::Impl {
  Api& api;
  HttpOptions options;
  std::ostream& log;
  LineWriter lines{log};
  httplib::Server server;
  int port = 0;
  int listenSocket = -1;

  Impl(Api& a, HttpOptions o, std::ostream& l) : api(a), options(std::move(o)), log(l) {}

  std::string ClientAddress(const httplib::Request& req) const {
    if (options.trustProxy && req.has_header("X-Forwarded-For")) {
      std::string hops = req.get_header_value("X-Forwarded-For");
      auto comma = hops.rfind(',');
      std::string last = comma == std::string::npos ? hops : hops.substr(comma + 1);
      while (!last.empty() && last.front() == ' ') last.erase(0, 1);
      if (!last.empty()) return last.substr(0, 64);
    }
    return req.remote_addr;
  }

  void Log(const httplib::Request& req, int status, std::int64_t player, double ms, const std::string& remote) {
    char took[32];
    std::snprintf(took, sizeof took, " %d %.3fms", status, ms);
    std::string line = Timestamp();
    line += ' ';
    line += Printable(remote);
    line += ' ';
    line += Printable(req.method);
    line += ' ';
    line += Printable(req.path);
    line += took;
    if (player) line += " player=" + std::to_string(player);
    line += '\n';
    lines.Add(line);
  }

  void Handle(const httplib::Request& req, httplib::Response& res) {
    auto start = std::chrono::steady_clock::now();
    ApiRequest a;
    a.method = req.method;
    a.path = req.path;
    for (const auto& [k, v] : req.params) a.query.emplace(k, v);
    a.authorization = req.get_header_value("Authorization");
    a.body = req.body;
    a.remote = ClientAddress(req);
    ApiResponse r = req.body.size() > BodyLimit(req) ? TooLarge(req) : api.Handle(a);
    res.status = r.status;
    res.set_content(r.body.dump(), "application/json");
    res.set_header("Cache-Control", "no-store");
    // A web build on another address may call the API: it signs in with a bearer token,
    // never with cookies, so no page gains anything by riding on a visitor's browser.
    res.set_header("Access-Control-Allow-Origin", "*");
    Log(req, r.status, r.player, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count(),
        a.remote);
  }
};

HttpServer::HttpServer(Api& api, HttpOptions options, std::ostream& log)
    : impl_(std::make_unique<Impl>(api, std::move(options), log)) {
  auto& s = impl_->server;
  Impl* impl = impl_.get();
  int threads = impl_->options.threads;
  s.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<size_t>(threads)); };
  // The library reads bodies up to the largest any call takes; a body announced larger than
  // its own call's limit is refused before it is read.
  s.set_payload_max_length(kMaxReplayBody);
  s.set_pre_routing_handler([impl](const httplib::Request& req, httplib::Response& res) {
    if (!req.has_header("Content-Length")) return httplib::Server::HandlerResponse::Unhandled;
    auto length = std::strtoull(req.get_header_value("Content-Length").c_str(), nullptr, 10);
    if (length <= BodyLimit(req)) return httplib::Server::HandlerResponse::Unhandled;
    ApiResponse r = TooLarge(req);
    res.status = 413;
    res.set_content(r.body.dump(), "application/json");
    res.set_header("Connection", "close");
    impl->Log(req, 413, 0, 0, impl->ClientAddress(req));
    return httplib::Server::HandlerResponse::Handled;
  });
  s.set_tcp_nodelay(true);
  // The library listens with a queue of 5; the socket is kept so that Bind can give it a
  // real one, or clients connecting together are turned away.
  s.set_socket_options([impl](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    impl->listenSocket = sock;
  });  // small answers go out at once, not after a delayed ACK
  s.set_keep_alive_max_count(100000);
  // Short, so that a stop is not held up long by connections that merely wait.
  s.set_keep_alive_timeout(2);
  s.set_read_timeout(10, 0);
  s.set_write_timeout(10, 0);
  auto handler = [impl](const httplib::Request& req, httplib::Response& res) { impl->Handle(req, res); };
  // The API answers every path under /v1 and /health; the rest is the web build when given.
  for (const char* pattern : {"/v1/.*", "/health"}) {
    s.Get(pattern, handler);
    s.Post(pattern, handler);
    s.Put(pattern, handler);
    s.Delete(pattern, handler);
    s.Patch(pattern, handler);
    // A browser asks before it sends a token or a JSON body to another address.
    s.Options(pattern, [](const httplib::Request&, httplib::Response& res) {
      res.status = 204;
      res.set_header("Access-Control-Allow-Origin", "*");
      res.set_header("Access-Control-Allow-Methods", "GET, POST, PUT");
      res.set_header("Access-Control-Allow-Headers", "Authorization, Content-Type");
      res.set_header("Access-Control-Max-Age", "600");
    });
  }
  if (!impl_->options.webDir.empty()) {
    s.set_mount_point("/", impl_->options.webDir);
    s.set_file_extension_and_mimetype_mapping("wasm", "application/wasm");
    s.set_file_extension_and_mimetype_mapping("data", "application/octet-stream");
    s.set_file_request_handler([](const httplib::Request& req, httplib::Response& res) {
      // The page itself is checked every time; the rest may be kept for an hour.
      bool page = req.path == "/" || req.path.ends_with(".html");
      res.set_header("Cache-Control", page ? "no-cache" : "public, max-age=3600");
    });
  }
  // Answers httplib gives by itself (413 for a long body, 400 for a broken request, 404
  // outside the API) carry the API's error shape too.
  s.set_error_handler([impl](const httplib::Request& req, httplib::Response& res) {
    if (!res.body.empty()) return;
    ApiResponse r = res.status == 413 ? TooLarge(req)
                    : res.status == 404 ? Error(404, "not_found", "no such endpoint")
                                        : Error(res.status, "bad_request", "the request could not be read");
    res.set_content(r.body.dump(), "application/json");
    impl->Log(req, res.status, 0, 0, impl->ClientAddress(req));
  });
}

HttpServer::~HttpServer() = default;

bool HttpServer::Bind(std::string* error) {
  auto& s = impl_->server;
  bool bound = false;
  if (impl_->options.port == 0) {
    impl_->port = s.bind_to_any_port(impl_->options.bind);
    bound = impl_->port > 0;
  } else if (s.bind_to_port(impl_->options.bind, impl_->options.port)) {
    impl_->port = impl_->options.port;
    bound = true;
  }
  if (bound) {
    if (impl_->listenSocket >= 0) ::listen(impl_->listenSocket, SOMAXCONN);
    return true;
  }
  *error = "cannot listen on " + impl_->options.bind + ":" + std::to_string(impl_->options.port);
  return false;
}

int HttpServer::Port() const { return impl_->port; }

void HttpServer::Serve() {
  impl_->server.listen_after_bind();
  impl_->lines.Close();  // every request's line is out before Serve returns
}

void HttpServer::Stop() { impl_->server.stop(); }

}  // namespace srv
