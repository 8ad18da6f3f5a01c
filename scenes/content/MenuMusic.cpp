// The menus' loop, mixed from the music layers rather than synthesised afresh.
#include <algorithm>
#include <cmath>

#include "scenes/content/Music.h"

namespace content {

Clip MenuLoop(const std::vector<Clip>& layers) {
  // Pad, bells and bass: calm, with no pulse or percussion to hurry the player.
  const std::pair<size_t, float> partes[] = {{0, 0.55f}, {1, 0.35f}, {5, 0.4f}};
  Clip loop;
  for (auto [k, gain] : partes) {
    if (k >= layers.size()) continue;
    const std::vector<float>& s = layers[k].samples;
    if (loop.samples.size() < s.size()) loop.samples.resize(s.size(), 0.0f);
    for (size_t i = 0; i < s.size(); ++i) loop.samples[i] += gain * s[i];
  }
  // Under the effects, whatever the layers' own levels.
  float peak = 0;
  for (float v : loop.samples) peak = std::max(peak, std::fabs(v));
  if (peak > 0.35f)
    for (float& v : loop.samples) v *= 0.35f / peak;
  return loop;
}

}  // namespace content
