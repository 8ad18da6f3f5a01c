#include "platform/web/FetchTransport.h"

#include <emscripten.h>

#include <deque>
#include <map>
#include <utility>
#include <vector>

// The page's side (library_fetch.js).
extern "C" {
void pulsora_fetch_start(int transport, const char* method, const char* url, const char* body, const char* token,
                         int timeoutMs);
void pulsora_fetch_cancel(int transport);
}

namespace pweb {

namespace {

class FetchTransport;

// Transports still alive, by the number the page's callbacks name them with: an answer
// that comes after its transport was dropped finds nobody and is let go.
std::map<int, FetchTransport*>& Alive() {
  static std::map<int, FetchTransport*> alive;
  return alive;
}

class FetchTransport final : public ps::HttpTransport {
 public:
  FetchTransport(std::string baseUrl, ps::HttpTimeouts timeouts)
      : base_(std::move(baseUrl)), timeoutMs_((timeouts.connect + timeouts.read) * 1000) {
    static int next = 1;
    id_ = next++;
    Alive()[id_] = this;
  }

  ~FetchTransport() override {
    Alive().erase(id_);
    pulsora_fetch_cancel(id_);
  }

  void Send(ps::HttpRequest request, std::function<void(ps::HttpResponse)> done) override {
    waiting_.push_back({std::move(request), std::move(done), {}});
    if (waiting_.size() == 1) StartFront();
  }

  void Poll() override {
    std::vector<Job> finished;
    finished.swap(finished_);
    for (Job& job : finished) job.done(std::move(job.response));
  }

  // The page's answer to the request at the front.
  void Answered(int status, const char* body, int length, const char* error) {
    if (waiting_.empty()) return;
    Job job = std::move(waiting_.front());
    waiting_.pop_front();
    // A replay file's bytes may hold zeros: taken by their length.
    job.response = {status, body && length > 0 ? std::string(body, static_cast<std::size_t>(length)) : std::string(),
                    error ? error : ""};
    finished_.push_back(std::move(job));
    if (!waiting_.empty()) StartFront();
  }

 private:
  struct Job {
    ps::HttpRequest request;
    std::function<void(ps::HttpResponse)> done;
    ps::HttpResponse response;
  };

  void StartFront() {
    const ps::HttpRequest& r = waiting_.front().request;
    const std::string url = base_ + r.path;
    pulsora_fetch_start(id_, r.method.c_str(), url.c_str(), r.body.c_str(), r.token.c_str(), timeoutMs_);
  }

  const std::string base_;  // without a trailing slash
  const int timeoutMs_;
  int id_ = 0;
  std::deque<Job> waiting_;  // the front one is on its way
  std::vector<Job> finished_;
};

}  // namespace

std::unique_ptr<ps::HttpTransport> MakeFetchTransport(const std::string& baseUrl, std::string* error,
                                                      ps::HttpTimeouts timeouts) {
  if (baseUrl.rfind("http://", 0) != 0 && baseUrl.rfind("https://", 0) != 0) {
    *error = "the leaderboard address must start with http:// or https:// (got \"" + baseUrl + "\")";
    return nullptr;
  }
  std::string base = baseUrl;
  while (!base.empty() && base.back() == '/') base.pop_back();
  if (base.find_first_of("?# ") != std::string::npos) {
    *error = "the leaderboard address \"" + baseUrl + "\" names no usable server";
    return nullptr;
  }
  return std::make_unique<FetchTransport>(std::move(base), timeouts);
}

}  // namespace pweb

extern "C" EMSCRIPTEN_KEEPALIVE void pulsora_fetch_done(int transport, int status, const char* body, int length,
                                                        const char* error) {
  auto it = pweb::Alive().find(transport);
  if (it != pweb::Alive().end()) it->second->Answered(status, body, length, error);
}
