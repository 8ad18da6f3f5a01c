#pragma once
#include <chrono>
#include <functional>
#include <optional>

#include "platform/engine/World.h"

namespace pe {

// Runs a world without window or devices: every frame is the same fixed time step, and
// touches and keys come only from what is injected.
class HeadlessBackend {
 public:
  explicit HeadlessBackend(World& world, float dt = 1.0f / 60.0f) : world_(world), dt_(dt) {}

  float dt() const { return dt_; }
  World& world() { return world_; }
  // Frames from now on keep pace with the wall clock: each waits until its time step has
  // passed since the one before, as on a device (a frame that ran late is not caught up
  // by running the next ones faster than the clock).
  void SetRealtime(bool on);
  bool realtime() const { return realtime_; }
  // Runs one frame.
  void Frame();
  void Frames(int n) {
    for (int i = 0; i < n; ++i) Frame();
  }
  // Runs frames until `seconds` of unscaled time have passed.
  void Seconds(float seconds);
  // Runs one frame in which touches begin at these screen points; they end in the next frame.
  void TapScreen(const std::vector<Vec2>& points);
  // The same at world points, mapped through the camera.
  void TapWorld(const std::vector<Vec2>& points);

 private:
  World& world_;
  float dt_;
  int nextFinger_ = 0;
  bool realtime_ = false;
  std::optional<std::chrono::steady_clock::time_point> nextFrame_;
};

}  // namespace pe
