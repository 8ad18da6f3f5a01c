#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/GameObject.h"

namespace pe {

class World;

// Sound as float samples in [-1, 1], interleaved by channel.
struct AudioClip {
  std::string name;
  int channels = 1;
  int frequency = 44100;
  std::vector<float> samples;
  // The length of a clip whose samples are still being made (while `samples` is empty): it
  // plays that long in silence, and sources playing it fade in once the samples arrive.
  int pendingFrames = 0;

  // A silent clip of `lengthSamples` frames.
  static std::shared_ptr<AudioClip> Create(std::string name, int lengthSamples, int channels, int frequency);
  int lengthSamples() const {
    if (channels <= 0) return 0;
    return samples.empty() ? pendingFrames : static_cast<int>(samples.size() / channels);
  }
  float length() const { return frequency > 0 ? static_cast<float>(lengthSamples()) / frequency : 0; }
  // Copies samples out from frame `offset` (as many as `out` holds); false when out of range.
  bool GetData(std::vector<float>& out, int offset) const;
  // Copies samples in at frame `offset`; false when they do not fit.
  bool SetData(const std::vector<float>& in, int offset);
};
using ClipPtr = std::shared_ptr<AudioClip>;

enum class MixGroup { Music, Effects };

// Plays a clip at a volume, once or looping. Volumes and playing state are what the
// game drives; the mixer turns them into sound where there is a device.
class AudioSource : public ComponentOf<AudioSource> {
 public:
  static constexpr const char* kTypeName = "AudioSource";
  ClipPtr clip;
  float volume = 1;
  bool loop = false;
  bool playOnAwake = false;
  MixGroup group = MixGroup::Effects;

  AudioSource() = default;
  AudioSource(const AudioSource& o);
  ~AudioSource() override;

  // Starts the clip from its beginning.
  void Play();
  void Stop();
  bool isPlaying() const { return playing_; }
  // Current position in frames of the clip.
  double position() const { return position_; }

  void OnActivated() override;
  void OnDeactivated() override;

 private:
  friend class Mixer;
  bool playing_ = false;
  bool registered_ = false;
  double position_ = 0;
  bool waited_ = false;  // played while its clip's samples were still being made
  float arrival_ = 1;    // gain of the fade-in once they came
};

// A mix setting: gains of the two groups and a low-pass on the music (the muffled mix).
struct Snapshot {
  std::string name;
  float musicGain = 1;
  float effectsGain = 1;
  float lowpassHz = 22050;
};
using SnapshotPtr = std::shared_ptr<Snapshot>;

// Mixes every playing source. Snapshot transitions run on unscaled time, so a paused game
// still fades.
class Mixer {
 public:
  // Player settings on top of the snapshots.
  float musicVolume = 1;
  float effectsVolume = 1;
  bool muted = false;

  // Moves from the current mix to `to` over `seconds` (0: at once).
  void TransitionTo(const SnapshotPtr& to, float seconds);
  const SnapshotPtr& target() const { return to_; }
  // Weight of the target snapshot, 0 to 1, during a transition.
  float weight() const { return weight_; }
  float MusicGain() const;
  float EffectsGain() const;
  float LowpassHz() const;

  // Advances transitions and, when no device pulls sound, the sources' positions.
  void Advance(float unscaledDt, bool deviceRenders);
  // Renders `frames` mono-to-stereo frames at `rate` into `out` (2 * frames floats), moving
  // every playing source on.
  void Render(float* out, int frames, int rate);

  // How long a source that played in silence takes to fade in once its samples arrive.
  static constexpr float kArrivalFadeSeconds = 1.5f;

  void Register(AudioSource* s);
  void Unregister(AudioSource* s);
  const std::vector<AudioSource*>& sources() const { return sources_; }

 private:
  std::vector<AudioSource*> sources_;
  Snapshot from_{"", 1, 1, 22050};
  SnapshotPtr to_;
  float weight_ = 1;
  float duration_ = 0;
  float lowpassState_[2] = {0, 0};
};

// Where the microphone's samples come from: a real capture device or, under a script, a
// signal the script describes.
class MicrophoneInput {
 public:
  virtual ~MicrophoneInput() = default;
  virtual bool Present() const = 0;
  virtual std::string DeviceName() const = 0;
  // Starts capturing at `frequency` Hz, mono.
  virtual bool Open(int frequency) = 0;
  virtual void Close() = 0;
  // Appends what was heard since the last call (at most `maxFrames`).
  virtual void Read(std::vector<float>& out, int maxFrames, float unscaledDt) = 0;
};

}  // namespace pe
