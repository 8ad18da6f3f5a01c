/*
 * Judges a replay's recorded events in two independent passes. BeyondHands stops at the first
 * limit that is broken and returns the reason, while ReviewFlags measures how evenly touches are
 * spaced and only collects hints. Both take their touch timeline from TouchFrames, in frame
 * numbers rather than seconds.
 */
#include "server/Review.h"

#include <cmath>
#include <cstdio>
#include <deque>

namespace srv {

namespace {

// The frames of every touch that began, in order (several in one frame are listed as often).
std::vector<long> TouchFrames(const nlohmann::json& replay) {
  std::vector<long> out;
  auto frames = replay.find("frames");
  if (frames == replay.end() || !frames->is_array()) return out;
  for (const auto& f : *frames) {
    // Malformed frames are skipped here, whereas BeyondHands rejects a frame that has no events
    // array.
    if (!f.is_object() || !f.contains("frame") || !f["frame"].is_number_integer() || !f.contains("events") ||
        !f["events"].is_array())
      continue;
    for (const auto& e : f["events"])
      if (e.is_object() && e.value("kind", "") == "begin") out.push_back(f["frame"].get<long>());
  }
  return out;
}

// Seconds per frame; a missing, non-numeric or non-positive dt counts as 60 frames a second, so
// callers can divide by the result.
double FrameSeconds(const nlohmann::json& replay) {
  auto dt = replay.find("dt");
  if (dt != replay.end() && dt->is_number() && dt->get<double>() > 0) return dt->get<double>();
  return 1.0 / 60.0;
}

}  // namespace

std::optional<std::string> BeyondHands(const nlohmann::json& replay, const HandLimits& limits) {
  auto frames = replay.find("frames");
  if (frames == replay.end() || !frames->is_array()) return "the replay lists no frames";
  char why[160];
  for (const auto& f : *frames) {
    if (!f.is_object() || !f.contains("events") || !f["events"].is_array()) return "a frame without its events";
    const auto& events = f["events"];
    int touches = 0;
    for (const auto& e : events) touches += e.is_object() && e.value("kind", "") == "begin";
    const long frame = f.value("frame", -1L);
    // Limits are inclusive: exactly eventsPerFrame events still pass.
    if (static_cast<int>(events.size()) > limits.eventsPerFrame) {
      std::snprintf(why, sizeof why, "%zu events in frame %ld (hands make at most %d)", events.size(), frame,
                    limits.eventsPerFrame);
      return std::string(why);
    }
    if (touches > limits.touchesPerFrame) {
      std::snprintf(why, sizeof why, "%d touches in frame %ld (hands make at most %d)", touches, frame,
                    limits.touchesPerFrame);
      return std::string(why);
    }
  }
  // Touches begun within any one second.
  const long second = std::max(1L, std::lround(1.0 / FrameSeconds(replay)));
  std::deque<long> window;
  for (long frame : TouchFrames(replay)) {
    // At 60 frames a second, frame 61 drops frame 1 and keeps 2 to 61, so one touch in every frame
    // holds the window at 60, which the default limit allows.
    window.push_back(frame);
    while (window.front() <= frame - second) window.pop_front();
    if (static_cast<int>(window.size()) > limits.touchesPerSecond) {
      std::snprintf(why, sizeof why, "%zu touches within one second at frame %ld (hands make at most %d)",
                    window.size(), frame, limits.touchesPerSecond);
      return std::string(why);
    }
  }
  return std::nullopt;
}

std::vector<ReviewFlag> ReviewFlags(const nlohmann::json& replay) {
  std::vector<ReviewFlag> flags;
  // A person's touches wander by tens of milliseconds from one to the next; a script's
  // keep to the frame. Enough touches are needed for the spread to mean anything.
  const std::vector<long> touches = TouchFrames(replay);
  constexpr std::size_t kEnough = 30;
  if (touches.size() >= kEnough) {
    double sum = 0, squares = 0;
    const std::size_t gaps = touches.size() - 1;
    for (std::size_t i = 1; i < touches.size(); ++i) {
      const double gap = static_cast<double>(touches[i] - touches[i - 1]);
      sum += gap;
      squares += gap * gap;
    }
    const double mean = sum / static_cast<double>(gaps);
    // Rounding can bring the variance of equal gaps slightly below zero; without the clamp the
    // square root would be NaN and the comparison below would fail, losing the flag.
    const double spread = std::sqrt(std::max(0.0, squares / static_cast<double>(gaps) - mean * mean));
    // Gaps alternating evenly between 10 and 11 frames have mean 10.5 and spread exactly 0.5, so
    // they are not flagged; constant gaps have spread 0 and are.
    if (spread < 0.5) {
      char detail[128];
      std::snprintf(detail, sizeof detail, "%zu touches %.1f frames apart, spread %.2f frames", touches.size(), mean,
                    spread);
      flags.push_back({"regular_timing", detail});
    }
  }
  return flags;
}

}  // namespace srv
