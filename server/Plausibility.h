#pragma once
#include <cstdint>

namespace srv {

// What the game's rules allow a player in a given time; docs/server.md derives each value.
struct RulesBound {
  double shortestSpawnInterval = 0.4;  // seconds between two timed spheres, at the fastest
  double boosterSeconds = 60;          // the ten-fold multiplier: 4 uses of at most 15 s
  double touchesPerSecond = 15;        // hits and misses together: beyond any human hand
  std::int64_t bestGain = 10;          // a hit gains the multiplier, which stops at 10 ...
  std::int64_t boosterFactor = 10;     // ... times 10 while the multiplier booster runs
};

// Most hits a game of `seconds` can hold: every hit takes a sphere, spheres come from the
// timer or from misses, and hits and misses share the touches.
std::int64_t MaxHits(const RulesBound& rules, double seconds);
// Most points `hits` hits can earn in a game of `seconds`.
std::int64_t MaxScore(const RulesBound& rules, double seconds, std::int64_t hits);
// Whether a reported game could have been played so.
bool Plausible(const RulesBound& rules, std::int64_t score, double seconds, std::int64_t hits);

}  // namespace srv
