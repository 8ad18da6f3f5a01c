#include "platform/headless/Headless.h"

namespace pe {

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
