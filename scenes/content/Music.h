#pragma once
// The game's music and sound effects, synthesised on the player's machine so that no
// recording ships with the game.
#include <functional>
#include <string>
#include <vector>

namespace content {

// Sample rate of every clip made here.
inline constexpr int kSampleRate = 44100;
// Number of music layers: one per colour index.
inline constexpr int kLayerCount = 7;

// Samples of a sound: interleaved floats in [-1, 1].
struct Clip {
  std::vector<float> samples;
  int channels = 1;
  int frequency = kSampleRate;
};

// The music loop cut into its parts, one per colour index: 0 pad, 1 bells, 2 arpeggio,
// 3 pulse, 4 counter-melody, 5 bass, 6 percussion. Mono, all of exactly the same length,
// so that layers started together stay in step; each loops without a click, and all seven
// played together at full volume stay below clipping.
std::vector<Clip> MusicLayers();

// The menus' calm loop, made from the game's own `layers` (MusicLayers): the pad, the bells
// and the bass, softly, so that it shares the game's key and tempo. Mono, as long as a
// layer, looping without a click.
Clip MenuLoop(const std::vector<Clip>& layers);

// Short, soft effects, mono, each well under a second and a half, silent at both ends.
// A sphere hit: a bright pop.
Clip HitSound();
// A wrong touch: a soft low falling bump.
Clip ErrorSound();
// The end of a game: a soft falling sweep with a faint scratch.
Clip EndSound();
// A booster switched on: a quick rising shimmer.
Clip BoosterSound();
// A UI button: a short tick.
Clip ClickSound();
// Gems won: a bright rising chime.
Clip RewardSound();

// Every synthesised sound by its resource name, in groups made together (the music layers
// share one level). A group's clips are mono and exactly `frames` long: the game knows
// each length before the samples are made, so the slow part can wait or run elsewhere.
// A new sound joins by adding its group here.
struct SoundGroup {
  std::vector<std::string> names;
  int frames = 0;
  std::function<std::vector<Clip>()> make;  // one clip per name, in that order
};
const std::vector<SoundGroup>& SoundGroups();

}  // namespace content
