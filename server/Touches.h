#pragma once
// The taps of a replay (where and when a finger first touched), kept in a compact text form
// with its check, so that a daily game can be compared with the other games of its board.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace srv {

struct Tap {
  long frame = 0;
  float x = 0, y = 0;  // in the game's screen points
  bool operator==(const Tap&) const = default;
};

// Frames as gaps and points rounded to whole screen points, as URL-safe base64.
std::string EncodeTaps(const std::vector<Tap>& taps);
// None for a text EncodeTaps did not write.
std::optional<std::vector<Tap>> DecodeTaps(std::string_view text);

// When one game's taps copy another's: a player who takes someone's replay and nudges its
// touches a little still lands on the same frames and places.
struct CopyRule {
  long frames = 6;        // a tap matches one at most this many frames away ...
  float distance = 24;    // ... and at most this many screen points away
  double share = 0.8;     // of the smaller game's taps, this share must match ...
  std::size_t minTaps = 20;  // ... and it must have this many: a few taps prove nothing
};

// The share of the smaller set's taps that pair one to one with taps of the other.
double MatchedShare(const std::vector<Tap>& a, const std::vector<Tap>& b, const CopyRule& rule = {});
bool Copies(const std::vector<Tap>& a, const std::vector<Tap>& b, const CopyRule& rule = {});

}  // namespace srv
