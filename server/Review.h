#pragma once
// What the server reads in a replay's events (as the game prints them with
// --replay-to-json) beyond its playback: whether hands could have made them, and what an
// operator should look at.
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace srv {

struct ReviewFlag {
  std::string kind;  // "regular_timing"
  std::string detail;
};

// The most a player's hands do: fingers down in one frame, touches begun in any one second,
// and events of any kind in one frame (moves of every finger, a key, typed text).
struct HandLimits {
  int touchesPerFrame = 10;
  int touchesPerSecond = 60;  // a touch in every frame for a whole second
  int eventsPerFrame = 64;
};

// Why the replay's events cannot come from hands, or none when they could.
std::optional<std::string> BeyondHands(const nlohmann::json& replay, const HandLimits& limits = {});

// What a replay that played as recorded shows that an operator should look at, for
// example touches as evenly spaced as a machine makes them.
std::vector<ReviewFlag> ReviewFlags(const nlohmann::json& replay);

}  // namespace srv
