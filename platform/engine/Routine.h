#pragma once
#include <coroutine>
#include <exception>
#include <functional>
#include <utility>

namespace pe {

// A routine that runs over several frames: a C++20 coroutine that waits with
// `co_await NextFrame{}`, `co_await WaitSeconds{s}` or `co_await WaitUntil{pred}`.
// It runs up to its first wait when started, then the engine resumes it once per frame
// while its owner lives and is active.
// GCC 12 destroys a lambda written inside a co_await expression twice, so a predicate
// that captures anything goes into a named awaiter first:
//   WaitUntil loaded{[request] { return request->isDone(); }};
//   co_await loaded;
class Routine {
 public:
  struct promise_type {
    std::function<bool()> ready;  // when to resume; empty: next frame
    long suspendedFrame = -1;
    Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_never initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { std::terminate(); }
  };

  Routine() = default;
  explicit Routine(std::coroutine_handle<promise_type> h) : h_(h) {}
  Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      Reset();
      h_ = std::exchange(o.h_, {});
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine() { Reset(); }

  bool Done() const { return !h_ || h_.done(); }
  // Resumes the routine if what it waits for has come; `frame` is the current frame.
  void Poll(long frame) {
    if (Done()) return;
    auto& p = h_.promise();
    if (p.suspendedFrame >= frame) return;  // never twice in the frame it waited in
    if (p.ready && !p.ready()) return;
    p.ready = nullptr;
    h_.resume();
  }

 private:
  void Reset() {
    if (h_) h_.destroy();
    h_ = {};
  }
  std::coroutine_handle<promise_type> h_;
};

long CurrentFrameForRoutines();
float CurrentTimeForRoutines();

struct NextFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<Routine::promise_type> h) const {
    h.promise().suspendedFrame = CurrentFrameForRoutines();
    h.promise().ready = nullptr;
  }
  void await_resume() const noexcept {}
};

struct WaitUntil {
  std::function<bool()> pred;
  bool await_ready() const { return pred(); }
  void await_suspend(std::coroutine_handle<Routine::promise_type> h) const {
    h.promise().suspendedFrame = CurrentFrameForRoutines();
    h.promise().ready = pred;
  }
  void await_resume() const noexcept {}
};

// Waits for this many seconds of game time (scaled by the time scale).
struct WaitSeconds {
  float seconds;
  bool await_ready() const noexcept { return seconds <= 0; }
  void await_suspend(std::coroutine_handle<Routine::promise_type> h) const {
    float until = CurrentTimeForRoutines() + seconds;
    h.promise().suspendedFrame = CurrentFrameForRoutines();
    h.promise().ready = [until] { return CurrentTimeForRoutines() >= until; };
  }
  void await_resume() const noexcept {}
};

}  // namespace pe
