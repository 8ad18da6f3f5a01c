#include "server/HttpServer.h"

#include <sys/resource.h>
#include <sys/socket.h>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

namespace srv {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

// The longest header a request may have (a bearer token and a few ordinary fields fit
// many times over).
constexpr std::size_t kMaxHeader = 8 * 1024;
// What a connection that is being closed may still send us, read and thrown away so that
// its answer is not lost to a reset.
constexpr std::size_t kMaxDrain = 2 * kMaxReplayBody;

// Beast speaks boost::string_view.
std::string_view View(beast::string_view s) { return {s.data(), s.size()}; }

Clock::duration Seconds(double s) { return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s)); }

// The one call that takes a large body, and the one that takes a save.
bool LargeBodyPath(std::string_view method, std::string_view path) { return method == "POST" && path == "/v1/replays"; }
bool SaveBodyPath(std::string_view method, std::string_view path) {
  return method == "PUT" && path == "/v1/players/me/save";
}

std::size_t BodyLimit(std::string_view method, std::string_view path) {
  return LargeBodyPath(method, path) ? kMaxReplayBody : SaveBodyPath(method, path) ? kMaxSaveBody : kMaxBody;
}

ApiResponse TooLarge(std::string_view method, std::string_view path) {
  return Error(413, "too_large",
               LargeBodyPath(method, path)  ? "a replay is at most 256 KB"
               : SaveBodyPath(method, path) ? "a save is at most 4 KB"
                                            : "bodies are at most 4 KB");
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
std::string Printable(std::string_view s) {
  std::string out;
  for (char c : s.substr(0, 200)) out.push_back(c >= 0x20 && c < 0x7F ? c : '?');
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// %XX escapes (and in a query, + for a space).
std::string Unescape(std::string_view s, bool query) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && HexDigit(s[i + 1]) >= 0 && HexDigit(s[i + 2]) >= 0) {
      out.push_back(static_cast<char>(HexDigit(s[i + 1]) * 16 + HexDigit(s[i + 2])));
      i += 2;
    } else {
      out.push_back(query && s[i] == '+' ? ' ' : s[i]);
    }
  }
  return out;
}

// The first of a repeated parameter counts.
std::map<std::string, std::string> ParseQuery(std::string_view q) {
  std::map<std::string, std::string> out;
  while (!q.empty()) {
    auto amp = q.find('&');
    std::string_view pair = q.substr(0, amp);
    q = amp == std::string_view::npos ? std::string_view{} : q.substr(amp + 1);
    if (pair.empty()) continue;
    auto eq = pair.find('=');
    out.emplace(Unescape(pair.substr(0, eq), true),
                eq == std::string_view::npos ? std::string{} : Unescape(pair.substr(eq + 1), true));
  }
  return out;
}

// Whether an Accept-Encoding list takes `coding`: named, or "*", and not with q=0.
bool Accepts(std::string_view list, std::string_view coding) {
  bool named = false, star = false;
  while (!list.empty()) {
    auto comma = list.find(',');
    std::string_view item = list.substr(0, comma);
    list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
    auto semi = item.find(';');
    std::string_view name = item.substr(0, semi), params = semi == std::string_view::npos ? "" : item.substr(semi + 1);
    while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    std::string q(params);
    q.erase(std::remove(q.begin(), q.end(), ' '), q.end());
    const bool refused = q.rfind("q=0", 0) == 0 && q.find_first_not_of("0.", 2) == std::string::npos;
    if (beast::iequals(beast::string_view(name.data(), name.size()), beast::string_view(coding.data(), coding.size()))) {
      if (refused) return false;
      named = true;
    } else if (name == "*" && !refused) {
      star = true;
    }
  }
  return named || star;
}

const char* ContentType(const std::filesystem::path& file) {
  static const std::unordered_map<std::string, const char*> types = {
      {".html", "text/html"}, {".htm", "text/html"}, {".css", "text/css"}, {".js", "text/javascript"},
      {".mjs", "text/javascript"}, {".json", "application/json"}, {".txt", "text/plain"},
      {".wasm", "application/wasm"}, {".data", "application/octet-stream"},
      {".webmanifest", "application/manifest+json"}, {".png", "image/png"}, {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"}, {".gif", "image/gif"}, {".svg", "image/svg+xml"}, {".ico", "image/x-icon"},
      {".webp", "image/webp"}, {".ttf", "font/ttf"}, {".otf", "font/otf"}, {".woff", "font/woff"},
      {".woff2", "font/woff2"}, {".wav", "audio/wave"}, {".ogg", "audio/ogg"}, {".mp3", "audio/mpeg"},
      {".xml", "application/xml"}, {".pdf", "application/pdf"}, {".zip", "application/zip"}};
  auto it = types.find(file.extension().string());
  return it == types.end() ? "application/octet-stream" : it->second;
}

// A web build's file for a request path, or nothing: only regular files below the folder.
std::optional<std::filesystem::path> WebFile(const std::string& dir, const std::string& path) {
  if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos ||
      path.find('\\') != std::string::npos)
    return std::nullopt;
  std::string_view rest(path);
  while (!rest.empty()) {
    auto slash = rest.find('/');
    if (rest.substr(0, slash) == "..") return std::nullopt;
    rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
  }
  std::filesystem::path file = dir + path;
  if (path.back() == '/') file /= "index.html";
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
  return file;
}

// Request lines are handed to one thread that writes whatever has gathered in one go, so
// that no thread of the server waits on the log's file (or terminal) while others queue.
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

class Connection;

// What the listener, the connections and the workers share.
struct Shared {
  Api& api;
  HttpOptions options;
  LineWriter lines;
  int port = 0;
  std::atomic<bool> stopping{false};

  // Who is connected, for the cap per address and for a stop to reach every connection.
  std::mutex mutex;
  std::unordered_map<std::string, int> perAddress;
  std::unordered_map<Connection*, std::weak_ptr<Connection>> connections;

  // Last, so that they go first: the workers end before the sockets they answer.
  asio::io_context io;
  tcp::acceptor acceptor;
  asio::steady_timer acceptRetry;
  asio::thread_pool workers;

  Shared(Api& a, HttpOptions o, std::ostream& log)
      : api(a),
        options(std::move(o)),
        lines(log),
        io(std::max(1, options.ioThreads)),
        acceptor(asio::make_strand(io)),
        acceptRetry(acceptor.get_executor()),
        workers(static_cast<std::size_t>(std::max(1, options.workers))) {}

  void Accept();
  void Admit(tcp::socket socket);
  void Log(std::string_view remote, std::string_view method, std::string_view path, int status, double ms,
           std::int64_t player, std::string_view note = {}) {
    char took[32];
    std::snprintf(took, sizeof took, " %d %.3fms", status, ms);
    std::string line = Timestamp();
    line += ' ';
    line += Printable(remote);
    line += ' ';
    line += method.empty() ? "-" : Printable(method);
    line += ' ';
    line += path.empty() ? "-" : Printable(path);
    line += took;
    if (player) line += " player=" + std::to_string(player);
    if (!note.empty()) {
      line += ' ';
      line += note;
    }
    line += '\n';
    lines.Add(line);
  }
};

// A file of the web build, opened by a worker for its connection to send.
struct WebFileAnswer {
  http::file_body::value_type body;
  const char* type = "";
  bool page = false, varies = false;
  const char* encoding = nullptr;  // the twin's Content-Encoding, if one is sent
};

// One connection: reads a request with deadlines, hands it to a worker, writes the answer
// and waits for the next. Everything it does runs on its own strand.
class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(Shared& impl, tcp::socket socket, std::string peer, bool counted)
      : impl_(impl), stream_(std::move(socket)), peer_(std::move(peer)), counted_(counted) {}

  ~Connection() {
    std::lock_guard lock(impl_.mutex);
    impl_.connections.erase(this);
    if (counted_) {
      auto it = impl_.perAddress.find(peer_);
      if (it != impl_.perAddress.end() && --it->second == 0) impl_.perAddress.erase(it);
    }
  }

  void Start() {
    asio::dispatch(stream_.get_executor(), [self = shared_from_this()] {
      {
        std::lock_guard lock(self->impl_.mutex);
        self->impl_.connections.emplace(self.get(), self);
      }
      if (self->impl_.stopping) return self->Abort();
      beast::error_code ec;
      self->stream_.socket().set_option(tcp::no_delay(true), ec);  // small answers go out at once
      self->ReadHeader();  // the first request's header is due from connecting
    });
  }

  // Past the cap for its address: a short answer, then the connection is closed.
  void Refuse(int cap) {
    asio::dispatch(stream_.get_executor(), [self = shared_from_this(), cap] {
      std::string note = "over " + std::to_string(cap) + " connections from this address";
      self->impl_.Log(self->peer_, "", "", 503, 0, 0, note);
      self->keepAlive_ = false;
      self->SendJson(Error(503, "unavailable", "too many connections from this address, try again later"), false, false);
    });
  }

  // The server stops: a connection that waits for a request ends now; one whose request
  // has begun is answered first.
  void Shutdown() {
    asio::dispatch(stream_.get_executor(), [self = shared_from_this()] {
      if (self->state_ == State::Waiting || self->state_ == State::Header) self->stream_.cancel();
    });
  }

 private:
  enum class State { Waiting, Header, Body, Working, Writing, Closing };

  // Between requests on a kept-alive connection: the idle deadline runs until the next
  // request's first byte, then its header's own deadline.
  void WaitForRequest() {
    state_ = State::Waiting;
    if (impl_.stopping) return Close();
    if (buffer_.size() > 0) return ReadHeader();  // the client sent it along with the last
    buffer_.shrink_to_fit();  // an idle connection keeps no buffer of a large request
    stream_.expires_after(Seconds(impl_.options.idleSeconds));
    stream_.async_read_some(buffer_.prepare(512), [self = shared_from_this()](beast::error_code ec, std::size_t n) {
      self->buffer_.commit(n);
      if (ec) return self->Abort();
      self->ReadHeader();
    });
  }

  void ReadHeader() {
    state_ = State::Header;
    parser_.emplace();
    parser_->header_limit(kMaxHeader);
    // The largest body any call takes; each call's own limit is applied once its path is known.
    parser_->body_limit(kMaxReplayBody);
    stream_.expires_after(Seconds(impl_.options.headerSeconds));
    http::async_read_header(stream_, buffer_, *parser_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      self->OnHeader(ec);
    });
  }

  // Whether a read ended because the client sent something HTTP does not allow.
  static bool Malformed(beast::error_code ec) {
    return ec.category() == http::make_error_code(http::error::bad_target).category();
  }

  // A read that failed: a broken request is answered, a lapsed deadline logged, the rest
  // (the client left, the server stops) just closes.
  void ReadFailed(beast::error_code ec, const char* deadline) {
    if (ec == http::error::body_limit) return SendJson(TooLarge(method_, path_), false);
    if (ec == http::error::header_limit)
      return SendJson(Error(431, "bad_request", "the request's header is too large"), false);
    if (ec == beast::error::timeout) {
      // A connection that never began a request is not worth a line.
      if (state_ == State::Body || buffer_.size() > 0) impl_.Log(peer_, method_, path_, 408, 0, 0, deadline);
      return Abort();
    }
    if (ec != http::error::end_of_stream && ec != http::error::partial_message && Malformed(ec))
      return SendJson(Error(400, "bad_request", "the request could not be read"), false);
    Abort();
  }

  void OnHeader(beast::error_code ec) {
    if (parser_->get().method_string().size() || parser_->get().target().size()) {
      method_ = std::string(parser_->get().method_string());
      std::string_view target = View(parser_->get().target());
      path_ = Unescape(target.substr(0, target.find('?')), false);
    }
    if (ec) return ReadFailed(ec, "header deadline");
    started_ = Clock::now();
    std::size_t limit = BodyLimit(method_, path_);
    if (parser_->content_length() && *parser_->content_length() > limit) return SendJson(TooLarge(method_, path_), false);
    parser_->body_limit(limit);
    if (parser_->is_done()) return OnRequest();
    if (beast::iequals(parser_->get()[http::field::expect], "100-continue")) {
      // The client waits to hear that its body is wanted before it sends it.
      static const std::string kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
      state_ = State::Body;  // the request has begun: a stop lets it finish
      stream_.expires_after(Seconds(impl_.options.writeSeconds));
      return asio::async_write(stream_, asio::buffer(kContinue),
                               [self = shared_from_this()](beast::error_code ec, std::size_t) {
                                 if (ec) return self->Abort();
                                 self->ReadBody();
                               });
    }
    ReadBody();
  }

  void ReadBody() {
    state_ = State::Body;
    stream_.expires_after(Seconds(impl_.options.bodySeconds));
    http::async_read(stream_, buffer_, *parser_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) return self->ReadFailed(ec, "body deadline");
      self->OnRequest();
    });
  }

  std::string ClientAddress() const {
    const auto& req = parser_->get();
    auto forwarded = req.find("X-Forwarded-For");
    if (impl_.options.trustProxy && forwarded != req.end()) {
      std::string_view hops = View(forwarded->value());
      auto comma = hops.rfind(',');
      std::string_view last = comma == std::string_view::npos ? hops : hops.substr(comma + 1);
      while (!last.empty() && last.front() == ' ') last.remove_prefix(1);
      if (!last.empty()) return std::string(last.substr(0, 64));
    }
    return peer_;
  }

  void OnRequest() {
    auto& req = parser_->get();
    keepAlive_ = req.keep_alive();
    head_ = req.method() == http::verb::head;
    remote_ = ClientAddress();
    bool api = path_ == "/health" || path_.rfind("/v1/", 0) == 0;
    if (api && req.method() == http::verb::options) {
      // A browser asks before it sends a token or a JSON body to another address.
      Respond<http::string_body>(http::status::no_content, [](auto& res) {
        res.set(http::field::access_control_allow_origin, "*");
        res.set(http::field::access_control_allow_methods, "GET, POST, PUT");
        res.set(http::field::access_control_allow_headers, "Authorization, Content-Type");
        res.set(http::field::access_control_max_age, "600");
      });
      impl_.Log(remote_, method_, path_, 204, Elapsed(), 0);
      return;
    }
    if (!api && (impl_.options.webDir.empty() || (req.method() != http::verb::get && !head_)))
      return SendJson(Error(404, "not_found", "no such endpoint"), true);

    // The API may wait on the database and a file on the disk: both run on a worker, and
    // the work guard keeps the sockets' threads running until the answer is written.
    state_ = State::Working;
    stream_.expires_never();  // no deadline of the read may end the connection meanwhile
    std::optional<ApiRequest> request;
    if (api) request = MakeApiRequest();
    auto work = [self = shared_from_this(), a = std::move(request), guard = asio::make_work_guard(impl_.io)]() mutable {
      if (a) {
        self->AnswerFromWorker(self->impl_.api.Handle(*a));
      } else {
        self->OpenWebFile();
        asio::post(self->stream_.get_executor(), [self] { self->SendWebFile(); });
      }
    };
    asio::post(impl_.workers, std::move(work));
  }

  ApiRequest MakeApiRequest() {
    auto& req = parser_->get();
    ApiRequest a;
    a.method = method_;
    a.path = path_;
    std::string_view target = View(req.target());
    if (auto q = target.find('?'); q != std::string_view::npos) a.query = ParseQuery(target.substr(q + 1));
    a.authorization = std::string(req[http::field::authorization]);
    a.body = std::move(req.body());
    a.remote = remote_;
    return a;
  }

  // On a worker: finds the file (its precompressed twin when the client takes it: brotli
  // first, then gzip) and opens it.
  void OpenWebFile() {
    auto file = WebFile(impl_.options.webDir, path_);
    if (!file) return;
    const std::string_view accepted = View(parser_->get()[http::field::accept_encoding]);
    const char* encoding = nullptr;
    std::filesystem::path chosen = *file;
    bool varies = false;
    for (const char* e : {"br", "gzip"}) {
      std::filesystem::path twin = file->string() + (e[0] == 'b' ? ".br" : ".gz");
      std::error_code fec;
      if (!std::filesystem::is_regular_file(twin, fec)) continue;
      varies = true;
      if (!encoding && Accepts(accepted, e)) {
        encoding = e;
        chosen = twin;
      }
    }
    beast::error_code ec;
    http::file_body::value_type body;
    body.open(chosen.c_str(), beast::file_mode::scan, ec);
    if (ec) return;
    webFile_.emplace();
    webFile_->body = std::move(body);
    webFile_->type = ContentType(*file);
    // The page and its service worker are checked every time: a new build is seen at once.
    webFile_->page = file->extension() == ".html" || file->filename() == "sw.js";
    webFile_->encoding = encoding;
    webFile_->varies = varies;
  }

  void SendWebFile() {
    if (!webFile_) return SendJson(Error(404, "not_found", "no such endpoint"), true);
    auto& f = *webFile_;
    auto headers = [&f](auto& res) {
      res.set(http::field::content_type, f.type);
      // The page itself is checked every time; the rest may be kept for an hour.
      res.set(http::field::cache_control, f.page ? "no-cache" : "public, max-age=3600");
      if (f.encoding) res.set(http::field::content_encoding, f.encoding);
      if (f.varies) res.set(http::field::vary, "Accept-Encoding");
      // Tells the page that its boards are here too, without a request of its own that a
      // plain file server would answer with an error.
      res.set("X-Pulsora-Leaderboard", "/health");
    };
    if (head_) {
      std::uint64_t size = f.body.size();
      Respond<http::string_body>(http::status::ok, [&](auto& res) {
        headers(res);
        res.content_length(size);
      });
    } else {
      Respond<http::file_body>(http::status::ok, [&](auto& res) {
        headers(res);
        res.body() = std::move(f.body);
      });
    }
    impl_.Log(remote_, method_, path_, 200, Elapsed(), 0);
    webFile_.reset();
  }

  double Elapsed() const { return std::chrono::duration<double, std::milli>(Clock::now() - started_).count(); }

  // An answer of the API's shape (or a file it hands over).
  http::response<http::string_body> Json(const ApiResponse& r) const {
    std::string body = r.file ? *r.file : r.body.dump();
    return Build<http::string_body>(static_cast<http::status>(r.status), [&](auto& res) {
      res.set(http::field::content_type, r.file ? "application/octet-stream" : "application/json");
      res.set(http::field::cache_control, r.file ? "public, max-age=31536000, immutable" : "no-store");
      // A web build on another address may call the API: it signs in with a bearer token,
      // never with cookies, so no page gains anything by riding on a visitor's browser.
      res.set(http::field::access_control_allow_origin, "*");
      res.content_length(body.size());
      if (!head_) res.body() = std::move(body);
    });
  }

  // `understood`: the request was read whole, so the connection may carry another.
  void SendJson(const ApiResponse& r, bool understood, bool log = true) {
    if (!understood) keepAlive_ = false;
    Send(Json(r));
    if (log)
      impl_.Log(understood ? remote_ : peer_, method_, path_, r.status, understood ? Elapsed() : 0, r.player);
  }

  // On the worker that ran the API: the answer goes out from here when the socket takes it
  // whole at once (a small JSON answer nearly always does), which spares every call a hand-
  // over back to the sockets' threads before its client hears. Nothing else touches the
  // socket while its request is being worked on.
  void AnswerFromWorker(const ApiResponse& r) {
    auto res = Json(r);
    bool keep = res.keep_alive();
    std::ostringstream text;
    text << res;
    std::string out = std::move(text).str();
    ssize_t n = ::send(stream_.socket().native_handle(), out.data(), out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    bool broken = n < 0 && errno != EAGAIN && errno != EWOULDBLOCK;
    std::size_t sent = n > 0 ? static_cast<std::size_t>(n) : 0;
    impl_.Log(remote_, method_, path_, r.status, Elapsed(), r.player);
    asio::post(stream_.get_executor(), [self = shared_from_this(), out = std::move(out), sent, broken, keep]() mutable {
      if (broken) return self->Abort();
      if (sent == out.size()) return self->Finished(keep);
      // The rest goes out as any answer does, from the connection's own strand.
      self->rest_ = std::move(out);
      self->state_ = State::Writing;
      self->stream_.expires_after(Seconds(self->impl_.options.writeSeconds));
      asio::async_write(self->stream_, asio::buffer(self->rest_.data() + sent, self->rest_.size() - sent),
                        [self, keep](beast::error_code ec, std::size_t) {
                          if (ec) return self->Abort();
                          self->Finished(keep);
                        });
    });
  }

  template <class Body, class Fill>
  http::response<Body> Build(http::status status, Fill fill) const {
    http::response<Body> res(status, parser_ ? parser_->get().version() : 11);
    if (res.version() < 10) res.version(11);
    fill(res);
    res.keep_alive(keepAlive_ && !impl_.stopping);
    if (res.find(http::field::content_length) == res.end()) res.prepare_payload();
    return res;
  }

  template <class Body>
  void Send(http::response<Body> res) {
    auto& out = Writer<Body>().emplace(Answer<Body>().emplace(std::move(res)));
    state_ = State::Writing;
    WriteSome(out);
  }

  template <class Body, class Fill>
  void Respond(http::status status, Fill fill) {
    Send(Build<Body>(status, fill));
  }

  template <class Body>
  std::optional<http::response<Body>>& Answer() {
    if constexpr (std::is_same_v<Body, http::file_body>) return file_; else return text_;
  }
  template <class Body>
  std::optional<http::response_serializer<Body>>& Writer() {
    if constexpr (std::is_same_v<Body, http::file_body>) return fileOut_; else return textOut_;
  }

  // The deadline is for progress, not for the whole answer, so that a large file reaches a
  // slow phone while a client that stopped reading is let go.
  template <class Body>
  void WriteSome(http::response_serializer<Body>& out) {
    stream_.expires_after(Seconds(impl_.options.writeSeconds));
    http::async_write_some(stream_, out, [self = shared_from_this(), &out](beast::error_code ec, std::size_t) {
      if (ec) return self->Abort();
      if (!out.is_done()) return self->WriteSome(out);
      self->Written<Body>();
    });
  }

  template <class Body>
  void Written() {
    bool keep = Answer<Body>()->keep_alive();
    Writer<Body>().reset();
    Answer<Body>().reset();
    Finished(keep);
  }

  void Finished(bool keep) {
    parser_.reset();
    method_.clear();
    path_.clear();
    std::string().swap(rest_);
    if (!keep) return Close();
    WaitForRequest();
  }

  // After a last answer: no more is sent, and what the client still sends is read away for
  // a moment, so that a reset does not overtake the answer on its way.
  void Close() {
    state_ = State::Closing;
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
    if (ec) return Abort();
    buffer_.clear();
    Drain(0);
  }

  void Drain(std::size_t drained) {
    stream_.expires_after(std::chrono::seconds(2));
    stream_.async_read_some(buffer_.prepare(16 * 1024), [self = shared_from_this(), drained](beast::error_code ec, std::size_t n) {
      self->buffer_.clear();
      if (ec || drained + n > kMaxDrain) return self->Abort();
      self->Drain(drained + n);
    });
  }

  void Abort() {
    state_ = State::Closing;
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ec);
    stream_.close();
  }

  Shared& impl_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::string peer_;
  bool counted_;
  State state_ = State::Header;
  std::optional<http::request_parser<http::string_body>> parser_;
  std::string method_, path_, remote_;
  bool keepAlive_ = false, head_ = false;
  Clock::time_point started_ = Clock::now();
  std::optional<WebFileAnswer> webFile_;
  std::optional<http::response<http::string_body>> text_;
  std::optional<http::response<http::file_body>> file_;
  std::optional<http::response_serializer<http::string_body>> textOut_;
  std::optional<http::response_serializer<http::file_body>> fileOut_;
  std::string rest_;  // what the worker could not send of an answer
};

void Shared::Accept() {
  acceptor.async_accept(asio::make_strand(io), [this](beast::error_code ec, tcp::socket socket) {
    if (stopping || ec == asio::error::operation_aborted) return;
    if (ec) {
      // Out of descriptors, most likely: the connections wait in the queue meanwhile, and
      // a moment later the ones that ended have given theirs back.
      Log("-", "", "", 503, 0, 0, "cannot accept: " + ec.message());
      acceptRetry.expires_after(std::chrono::milliseconds(100));
      acceptRetry.async_wait([this](beast::error_code e) {
        if (!e && !stopping) Accept();
      });
      return;
    }
    Admit(std::move(socket));
    Accept();
  });
}

void Shared::Admit(tcp::socket socket) {
  beast::error_code ec;
  auto peer = socket.remote_endpoint(ec);
  if (ec) return;  // gone already
  std::string address = peer.address().to_string();
  bool admitted = true;
  {
    std::lock_guard lock(mutex);
    int& open = perAddress[address];
    if (options.maxPerAddress > 0 && open >= options.maxPerAddress)
      admitted = false;
    else
      ++open;
  }
  auto connection = std::make_shared<Connection>(*this, std::move(socket), address, admitted);
  if (admitted)
    connection->Start();
  else
    connection->Refuse(options.maxPerAddress);
}

}  // namespace

struct HttpServer::Impl : Shared {
  using Shared::Shared;
};

HttpServer::HttpServer(Api& api, HttpOptions options, std::ostream& log)
    : impl_(std::make_unique<Impl>(api, std::move(options), log)) {}

HttpServer::~HttpServer() = default;

bool HttpServer::Bind(std::string* error) {
  auto& o = impl_->options;
  beast::error_code ec;
  auto address = asio::ip::make_address(o.bind, ec);
  if (!ec) {
    tcp::endpoint at(address, static_cast<unsigned short>(o.port));
    auto& a = impl_->acceptor;
    a.open(at.protocol(), ec);
    if (!ec) a.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) a.bind(at, ec);
    if (!ec) a.listen(asio::socket_base::max_listen_connections, ec);
    if (!ec) impl_->port = a.local_endpoint(ec).port();
    if (ec) a.close();
  }
  if (ec) {
    *error = "cannot listen on " + o.bind + ":" + std::to_string(o.port) + " (" + ec.message() + ")";
    return false;
  }
  impl_->Accept();
  return true;
}

int HttpServer::Port() const { return impl_->port; }

void HttpServer::Serve() {
  auto& impl = *impl_;
  std::vector<std::thread> threads;
  for (int i = 1; i < impl.options.ioThreads; ++i) threads.emplace_back([&impl] { impl.io.run(); });
  impl.io.run();  // returns once the acceptor is closed and every connection has ended
  for (auto& t : threads) t.join();
  impl.workers.join();
  impl.lines.Close();  // every request's line is out before Serve returns
}

void HttpServer::Stop() {
  auto& impl = *impl_;
  impl.stopping = true;
  asio::post(impl.acceptor.get_executor(), [&impl] {
    beast::error_code ec;
    impl.acceptor.close(ec);
    impl.acceptRetry.cancel();
  });
  std::vector<std::shared_ptr<Connection>> open;
  {
    std::lock_guard lock(impl.mutex);
    for (auto& [_, weak] : impl.connections)
      if (auto s = weak.lock()) open.push_back(std::move(s));
  }
  for (auto& s : open) s->Shutdown();
}

long RaiseOpenFileLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return -1;
  if (limit.rlim_cur < limit.rlim_max) {
    rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max;
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  return limit.rlim_cur == RLIM_INFINITY ? -1 : static_cast<long>(limit.rlim_cur);
}

}  // namespace srv
