#pragma once
// The processes that write the shared rank index in Redis, each under a key that lapses
// unless renewed. One that ended without a word (killed, its machine gone) may have
// committed an entry to the record that it never wrote to the index; whoever sees its key
// lapse first hears of it once (`lost`), and the index is then filled again.
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "server/Redis.h"

namespace srv {

// This process as other processes see it: its host, its pid and a random part.
std::string ProcessName();

class WriterWatch {
 public:
  // Renews this process's key every `periodSeconds` (it lapses after three periods) and
  // looks at the others' at the same time.
  WriterWatch(std::shared_ptr<Redis> redis, double periodSeconds, std::function<void()> lost,
              std::function<void(const std::string&)> onError = {}, std::string prefix = "pulsora:");
  // A clean stop: the key goes, so nobody takes this process for lost.
  ~WriterWatch();
  WriterWatch(const WriterWatch&) = delete;
  WriterWatch& operator=(const WriterWatch&) = delete;

  // One round now, on the caller's thread.
  void Round();
  // Stops renewing and leaves the key to lapse, as a killed process does (for tests).
  void Abandon();

  const std::string& id() const { return id_; }

 private:
  void StopThread();

  std::shared_ptr<Redis> redis_;
  double period_;
  std::function<void()> lost_;
  std::function<void(const std::string&)> onError_;
  std::string prefix_;
  std::string id_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace srv
