#include "platform/headless/Headless.h"

#include <algorithm>

#include <thread>

namespace pe {

void HeadlessBackend::SetRealtime(bool on) {
  realtime_ = on;
  nextFrame_.reset();
}

void HeadlessBackend::Frame() {
  if (realtime_) {
    const auto now = std::chrono::steady_clock::now();
    if (nextFrame_ && *nextFrame_ > now) std::this_thread::sleep_until(*nextFrame_);
    const auto step = std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(dt_));
    nextFrame_ = std::max(now, nextFrame_.value_or(now)) + step;
  }
  world_.Step(dt_);
}

void HeadlessBackend::Seconds(float seconds) {
  double until = static_cast<double>(world_.time.unscaledTime) + seconds;
  // Counting frames keeps float rounding from adding or losing one.
  long frames = static_cast<long>(seconds / dt_ + 0.5);
  for (long i = 0; i < frames; ++i) Frame();
  while (world_.time.unscaledTime + dt_ * 0.5 < until) Frame();
}

void HeadlessBackend::TapScreen(const std::vector<Vec2>& points) {
  std::vector<int> ids;
  for (const Vec2& p : points) {
    int id = nextFinger_++ % 1000;
    world_.input.BeginTouch(id, p);
    ids.push_back(id);
  }
  Frame();
  for (int id : ids) world_.input.EndTouch(id);
}

void HeadlessBackend::TapWorld(const std::vector<Vec2>& points) {
  std::vector<Vec2> screen;
  for (const Vec2& p : points) screen.push_back(world_.camera.WorldToScreenPoint({p.x, p.y, 0}));
  TapScreen(screen);
}

}  // namespace pe
