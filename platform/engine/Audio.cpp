#include "platform/engine/Audio.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/World.h"

namespace pe {

std::shared_ptr<AudioClip> AudioClip::Create(std::string name, int lengthSamples, int channels, int frequency) {
  auto c = std::make_shared<AudioClip>();
  c->name = std::move(name);
  c->channels = std::max(1, channels);
  c->frequency = std::max(1, frequency);
  c->samples.assign(static_cast<size_t>(std::max(0, lengthSamples)) * c->channels, 0.0f);
  return c;
}

bool AudioClip::GetData(std::vector<float>& out, int offset) const {
  if (offset < 0) return false;
  size_t start = static_cast<size_t>(offset) * channels;
  if (start > samples.size()) return false;
  size_t n = std::min(out.size(), samples.size() - start);
  std::copy_n(samples.begin() + static_cast<long>(start), n, out.begin());
  return true;
}

bool AudioClip::SetData(const std::vector<float>& in, int offset) {
  if (offset < 0) return false;
  size_t start = static_cast<size_t>(offset) * channels;
  if (start + in.size() > samples.size()) return false;
  std::copy(in.begin(), in.end(), samples.begin() + static_cast<long>(start));
  return true;
}

AudioSource::AudioSource(const AudioSource& o)
    : ComponentOf(o), clip(o.clip), volume(o.volume), loop(o.loop), playOnAwake(o.playOnAwake), group(o.group) {}

AudioSource::~AudioSource() {
  if (registered_ && owner() && owner()->world()) owner()->world()->mixer.Unregister(this);
}

void AudioSource::Play() {
  position_ = 0;
  playing_ = clip != nullptr;
}

void AudioSource::Stop() {
  playing_ = false;
  position_ = 0;
}

void AudioSource::OnActivated() {
  if (!registered_) {
    owner()->world()->mixer.Register(this);
    registered_ = true;
  }
  if (playOnAwake) Play();
}

void AudioSource::OnDeactivated() {
  playing_ = false;
  if (registered_) {
    owner()->world()->mixer.Unregister(this);
    registered_ = false;
  }
}

void Mixer::Register(AudioSource* s) { sources_.push_back(s); }

void Mixer::Unregister(AudioSource* s) { sources_.erase(std::remove(sources_.begin(), sources_.end(), s), sources_.end()); }

void Mixer::TransitionTo(const SnapshotPtr& to, float seconds) {
  from_ = {"", MusicGain(), EffectsGain(), LowpassHz()};
  to_ = to;
  duration_ = std::max(0.0f, seconds);
  weight_ = duration_ > 0 ? 0 : 1;
}

float Mixer::MusicGain() const { return to_ ? Lerp(from_.musicGain, to_->musicGain, weight_) : from_.musicGain; }
float Mixer::EffectsGain() const { return to_ ? Lerp(from_.effectsGain, to_->effectsGain, weight_) : from_.effectsGain; }
float Mixer::LowpassHz() const {
  if (!to_) return from_.lowpassHz;
  // Cutoffs blend on a log scale so the muffle sweeps evenly to the ear.
  float a = std::log(std::max(20.0f, from_.lowpassHz)), b = std::log(std::max(20.0f, to_->lowpassHz));
  return std::exp(Lerp(a, b, weight_));
}

// Moves a playing source on by `seconds` without sound.
static void MoveOn(AudioSource& s, double& position, bool& playing, float seconds) {
  double len = s.clip->lengthSamples();
  position += seconds * s.clip->frequency;
  if (position >= len) {
    if (s.loop && len > 0) {
      position = std::fmod(position, len);
    } else {
      playing = false;
      position = 0;
    }
  }
}

void Mixer::Advance(float unscaledDt, bool deviceRenders) {
  if (to_ && weight_ < 1) weight_ = duration_ > 0 ? std::min(1.0f, weight_ + unscaledDt / duration_) : 1;
  if (deviceRenders) return;
  for (AudioSource* s : sources_)
    if (s->playing_ && s->clip) MoveOn(*s, s->position_, s->playing_, unscaledDt);
}

void Mixer::Render(float* out, int frames, int rate) {
  std::fill(out, out + static_cast<size_t>(frames) * 2, 0.0f);
  float mute = muted ? 0.0f : 1.0f;
  float music = MusicGain() * musicVolume * mute;
  float fx = EffectsGain() * effectsVolume * mute;
  std::vector<float> musicBus(static_cast<size_t>(frames), 0.0f);
  const float arrivalStep = 1.0f / (kArrivalFadeSeconds * static_cast<float>(rate));
  for (AudioSource* s : sources_) {
    if (!s->playing_ || !s->clip) continue;
    const AudioClip& c = *s->clip;
    if (c.samples.empty()) {
      // Still being made: the clip's time passes in silence, so layers keep in step.
      if (c.pendingFrames > 0) {
        s->waited_ = true;
        MoveOn(*s, s->position_, s->playing_, static_cast<float>(frames) / static_cast<float>(rate));
      }
      continue;
    }
    if (s->waited_) {
      s->waited_ = false;
      s->arrival_ = 0;
    }
    double step = static_cast<double>(c.frequency) / rate;
    double len = c.lengthSamples();
    float gain = s->volume;
    for (int i = 0; i < frames; ++i) {
      size_t idx = static_cast<size_t>(s->position_);
      float v = 0;
      for (int ch = 0; ch < c.channels; ++ch) v += c.samples[idx * c.channels + ch];
      if (s->arrival_ < 1) s->arrival_ = std::min(1.0f, s->arrival_ + arrivalStep);
      v = v / c.channels * gain * s->arrival_;
      if (s->group == MixGroup::Music) {
        musicBus[i] += v;
      } else {
        out[2 * i] += v * fx;
        out[2 * i + 1] += v * fx;
      }
      s->position_ += step;
      if (s->position_ >= len) {
        if (s->loop) {
          s->position_ = std::fmod(s->position_, len);
        } else {
          s->playing_ = false;
          s->position_ = 0;
          break;
        }
      }
    }
  }
  float cutoff = std::min(LowpassHz(), rate * 0.45f);
  float alpha = 1 - std::exp(-2.0f * 3.14159265f * cutoff / rate);
  for (int i = 0; i < frames; ++i) {
    lowpassState_[0] += alpha * (musicBus[i] - lowpassState_[0]);
    lowpassState_[1] += alpha * (lowpassState_[0] - lowpassState_[1]);
    float v = lowpassState_[1] * music;
    out[2 * i] += v;
    out[2 * i + 1] += v;
  }
  for (int i = 0; i < frames * 2; ++i) out[i] = std::tanh(out[i]);
}

}  // namespace pe
