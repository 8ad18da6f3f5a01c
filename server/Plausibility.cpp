/*
 * Bounds a reported game by its length: MaxHits caps the hits, MaxScore caps the points those hits
 * could earn, and Plausible refuses a report that exceeds either.
 */
#include "server/Plausibility.h"

#include <algorithm>
#include <cmath>

namespace srv {

std::int64_t MaxHits(const RulesBound& r, double seconds) {
  // With the default rules, 1 second gives 1 + floor(2.5) = 3 timed spheres and 15 touches, so
  // min(15, 18 / 2) = 9 hits.
  double spawned = 1 + std::floor(seconds / r.shortestSpawnInterval);
  double touches = std::floor(seconds * r.touchesPerSecond);
  // hits <= spawned + misses and hits + misses <= touches.
  return static_cast<std::int64_t>(std::floor(std::min(touches, (spawned + touches) / 2)));
}

std::int64_t MaxScore(const RulesBound& r, double seconds, std::int64_t hits) {
  // As many hits as fit are counted as boosted: of 1000 hits in 100 seconds, 60 * 15 = 900 are,
  // which gives 90000 + 1000 points.
  double boosted = std::min(static_cast<double>(hits),
                            std::floor(std::min(seconds, r.boosterSeconds) * r.touchesPerSecond));
  double plain = static_cast<double>(hits) - boosted;
  return static_cast<std::int64_t>(boosted * r.bestGain * r.boosterFactor + plain * r.bestGain);
}

bool Plausible(const RulesBound& r, std::int64_t score, double seconds, std::int64_t hits) {
  // The negated comparison also refuses a NaN length, which `seconds < 0` would let through.
  if (score < 0 || hits < 0 || !(seconds >= 0)) return false;
  if (hits > MaxHits(r, seconds)) return false;
  // Every hit gains at least one point.
  return score >= hits && score <= MaxScore(r, seconds, hits);
}

}  // namespace srv
