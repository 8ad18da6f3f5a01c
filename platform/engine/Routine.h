#pragma once
#include <coroutine>
#include <exception>
#include <functional>
#include <utility>

namespace pe {

// The clock a routine waits on: its world's frame count and scaled time.
struct RoutineClock {
  const long* frame = nullptr;
  const float* time = nullptr;
};

// A routine that runs over several frames: a C++20 coroutine that waits with
// `co_await NextFrame{}`, `co_await WaitSeconds{s}` or `co_await WaitUntil{pred}`.
// It runs up to its first wait when a behaviour starts it (Behaviour::StartCoroutine), on
// that behaviour's world clock, then the engine resumes it once per frame while its owner
// lives and is active. A routine that is never started never runs.
// GCC 12 destroys a lambda written inside a co_await expression twice, so a predicate
// that captures anything goes into a named awaiter first:
//   WaitUntil loaded{[request] { return request->isDone(); }};
//   co_await loaded;
class Routine {
 public:
  struct promise_type {
    std::function<bool()> ready;  // when to resume; empty: next frame
    long suspendedFrame = -1;
    RoutineClock clock;
    long frame() const { return *clock.frame; }
    float time() const { return *clock.time; }
    Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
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
  // Runs the routine up to its first wait on `clock`; done once, by its owner.
  void Start(RoutineClock clock) {
    if (!h_ || h_.promise().clock.frame) return;
    h_.promise().clock = clock;
    h_.resume();
  }
  // Resumes the routine if what it waits for has come; `frame` is the current frame.
  void Poll(long frame) {
    if (Done() || !h_.promise().clock.frame) return;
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

struct NextFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<Routine::promise_type> h) const {
    h.promise().suspendedFrame = h.promise().frame();
    h.promise().ready = nullptr;
  }
  void await_resume() const noexcept {}
};

struct WaitUntil {
  std::function<bool()> pred;
  bool await_ready() const { return pred(); }
  void await_suspend(std::coroutine_handle<Routine::promise_type> h) const {
    h.promise().suspendedFrame = h.promise().frame();
    h.promise().ready = pred;
  }
  void await_resume() const noexcept {}
};

// Waits for this many seconds of game time (scaled by the time scale).
struct WaitSeconds {
  float seconds;
  bool await_ready() const noexcept { return seconds <= 0; }
  void await_suspend(std::coroutine_handle<Routine::promise_type> h) const {
    auto& p = h.promise();
    float until = p.time() + seconds;
    p.suspendedFrame = p.frame();
    p.ready = [now = p.clock.time, until] { return *now >= until; };
  }
  void await_resume() const noexcept {}
};

}  // namespace pe
