#include "platform/services/HttpTransport.h"

#if __has_include(<httplib.h>)
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <httplib.h>

namespace ps {

namespace {

struct ParsedUrl {
  bool https = false;
  std::string hostPort;  // "host:port" or "host"
  std::string prefix;    // "" or "/some/path" without the trailing slash
};

bool ParseUrl(const std::string& url, ParsedUrl& out, std::string* error) {
  std::string rest;
  if (url.rfind("http://", 0) == 0) {
    rest = url.substr(7);
  } else if (url.rfind("https://", 0) == 0) {
    out.https = true;
    rest = url.substr(8);
  } else {
    *error = "the leaderboard address must start with http:// or https:// (got \"" + url + "\")";
    return false;
  }
  const size_t slash = rest.find('/');
  out.hostPort = rest.substr(0, slash);
  out.prefix = slash == std::string::npos ? "" : rest.substr(slash);
  while (!out.prefix.empty() && out.prefix.back() == '/') out.prefix.pop_back();
  if (out.hostPort.empty() || out.hostPort.find_first_of("@?# ") != std::string::npos ||
      out.prefix.find_first_of("?# ") != std::string::npos) {
    *error = "the leaderboard address \"" + url + "\" names no usable server";
    return false;
  }
  return true;
}

class ThreadedTransport final : public HttpTransport {
 public:
  ThreadedTransport(ParsedUrl url, HttpTimeouts timeouts)
      : url_(std::move(url)), timeouts_(timeouts), worker_([this] { Work(); }) {}

  ~ThreadedTransport() override {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
      jobs_.clear();
    }
    wake_.notify_all();
    worker_.join();
  }

  void Send(HttpRequest request, std::function<void(HttpResponse)> done) override {
    {
      std::lock_guard lock(mutex_);
      jobs_.push_back({std::move(request), std::move(done), {}});
    }
    wake_.notify_one();
  }

  void Poll() override {
    std::vector<Job> finished;
    {
      std::lock_guard lock(mutex_);
      finished.swap(finished_);
    }
    for (Job& job : finished) job.done(std::move(job.response));
  }

 private:
  struct Job {
    HttpRequest request;
    std::function<void(HttpResponse)> done;
    HttpResponse response;
  };

  void Work() {
    // One client for the thread's life keeps its connection open between requests.
    httplib::Client client((url_.https ? "https://" : "http://") + url_.hostPort);
    client.set_connection_timeout(timeouts_.connect, 0);
    client.set_read_timeout(timeouts_.read, 0);
    client.set_write_timeout(timeouts_.write, 0);
    client.set_keep_alive(true);
    for (;;) {
      Job job;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
        if (stop_) return;
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      job.response = Perform(client, job.request);
      std::lock_guard lock(mutex_);
      if (stop_) return;
      finished_.push_back(std::move(job));
    }
  }

  HttpResponse Perform(httplib::Client& client, const HttpRequest& r) const {
    httplib::Headers headers;
    if (!r.token.empty()) headers.emplace("Authorization", "Bearer " + r.token);
    const std::string path = url_.prefix + r.path;
    httplib::Result result{nullptr, httplib::Error::Unknown};
    if (r.method == "GET") {
      result = client.Get(path.c_str(), headers);
    } else if (r.method == "POST") {
      result = client.Post(path.c_str(), headers, r.body, "application/json");
    } else if (r.method == "PUT") {
      result = client.Put(path.c_str(), headers, r.body, "application/json");
    } else {
      return {0, {}, "unsupported method " + r.method};
    }
    if (!result) return {0, {}, httplib::to_string(result.error())};
    return {result->status, result->body, {}};
  }

  const ParsedUrl url_;
  const HttpTimeouts timeouts_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;
  std::vector<Job> finished_;
  bool stop_ = false;
  std::thread worker_;  // last: starts once everything it uses is there
};

}  // namespace

std::unique_ptr<HttpTransport> MakeHttpTransport(const std::string& baseUrl, std::string* error,
                                                 HttpTimeouts timeouts) {
  ParsedUrl url;
  if (!ParseUrl(baseUrl, url, error)) return nullptr;
#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
  if (url.https) {
    *error = "this build of the game cannot speak HTTPS (its HTTP library has no TLS); use an http:// address "
             "or a build with OpenSSL";
    return nullptr;
  }
#endif
  return std::make_unique<ThreadedTransport>(std::move(url), timeouts);
}

}  // namespace ps

#else  // a build without an HTTP client (the browser's): its transport is the page's fetch

namespace ps {

std::unique_ptr<HttpTransport> MakeHttpTransport(const std::string&, std::string* error, HttpTimeouts) {
  *error = "this build of the game has no HTTP client of its own";
  return nullptr;
}

}  // namespace ps

#endif
