#include "scenes/content/Music.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <initializer_list>

namespace content {

namespace {

constexpr double kRate = kSampleRate;
constexpr double kTwoPi = 6.283185307179586;

// ---- the loop's grid: 84 beats a minute, 4 bars of 4 beats, in C major pentatonic ----
// At 84 bpm a sixteenth is exactly 7875 samples, so every note starts on a whole sample
// and the loop is exactly 16 beats long.
constexpr int kSixteenth = 7875;
constexpr int kBeat = 4 * kSixteenth;
constexpr int kBars = 4;
constexpr int kLoop = kBars * 4 * kBeat;
constexpr double kBeatSeconds = kBeat / kRate;

double Hz(double midi) { return 440.0 * std::pow(2.0, (midi - 69.0) / 12.0); }

// One cycle of a waveform made of harmonics, read with linear interpolation: the voices
// below need millions of oscillator samples, and a table read is several times cheaper
// than std::sin at no audible cost.
class Wave {
 public:
  Wave(std::initializer_list<float> harmonics) {
    float peak = 0.f;
    for (int i = 0; i < kSize; ++i) {
      double v = 0.0;
      int n = 1;
      for (float h : harmonics) v += h * std::sin(kTwoPi * n++ * i / kSize);
      table_[i] = static_cast<float>(v);
      peak = std::max(peak, std::fabs(table_[i]));
    }
    for (float& v : table_) v /= peak;
    table_[kSize] = table_[0];
  }
  // The wave at `cycles` (any real number; one cycle per unit).
  float operator()(double cycles) const { return At(cycles - std::floor(cycles)); }
  // The wave at a phase already in [0, 1).
  float At(double phase) const {
    const double f = phase * kSize;
    const int i = static_cast<int>(f);
    const float t = static_cast<float>(f - i);
    return table_[i] + (table_[i + 1] - table_[i]) * t;
  }

 private:
  static constexpr int kSize = 4096;
  std::array<float, kSize + 1> table_{};
};

const Wave kSine{1.f};
// Warm, a little reedy: for the pad and the flute.
const Wave kSoft{1.f, 0.32f, 0.1f, 0.03f};
// Odd harmonics only, a rounded triangle: hollow and dull, for the wrong-touch bump.
const Wave kHollow{1.f, 0.f, 0.11f, 0.f, 0.04f};

// e^x for the decays of the voices, which need one per sample: a split into a power of two
// and a short polynomial, good to a few parts in a million and several times cheaper than
// std::exp.
float Decay(double x) {
  if (x < -80.0) return 0.f;
  const double y = x * 1.4426950408889634;  // x / ln 2
  const double i = std::floor(y);
  const double f = y - i;
  const double p = 1.0 + f * (0.6931471805599453 + f * (0.2402265069591007 + f * (0.0555041086648216 +
                   f * (0.0096181291076285 + f * 0.0013333558146428))));
  const std::uint32_t bits = static_cast<std::uint32_t>(static_cast<int>(i) + 127) << 23;  // 2^i
  return static_cast<float>(p) * std::bit_cast<float>(bits);
}

double Smooth01(double x) {
  x = std::clamp(x, 0.0, 1.0);
  return x * x * (3.0 - 2.0 * x);
}

// Rises smoothly over `attack` seconds, holds until `hold`, and dies away over `release`.
float Envelope(double t, double attack, double hold, double release) {
  double a = attack > 0.0 ? Smooth01(t / attack) : 1.0;
  if (t > hold) {
    const double r = std::min(1.0, (t - hold) / release);
    a *= (1.0 - r) * (1.0 - r);
  }
  return static_cast<float>(a);
}

// Deterministic white noise: the same percussion every start.
class Noise {
 public:
  float operator()() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return static_cast<float>(state_ & 0xffffff) / 8388607.5f - 1.f;
  }

 private:
  std::uint32_t state_ = 0x9e3779b9u;
};

// Adds a voice `fn(t)` of `seconds` starting at sample `start` into a looping buffer: a
// tail that runs past the end comes in again at the start, which is what makes the loop
// seamless.
template <class F>
void AddLooped(std::vector<float>& buf, int start, double seconds, F&& fn) {
  const int n = static_cast<int>(seconds * kRate);
  const int len = static_cast<int>(buf.size());
  const int fade = std::min(n, static_cast<int>(0.01 * kRate));  // no click where a note is cut
  int at = ((start % len) + len) % len;
  for (int i = 0; i < n; ++i) {
    float v = fn(i / kRate);
    if (i >= n - fade) v *= static_cast<float>(n - i) / fade;
    buf[at] += v;
    if (++at == len) at = 0;
  }
}

// Echoes of a looping buffer a fixed delay apart, wrapped round the loop like the notes.
void Echo(std::vector<float>& buf, int delay, std::initializer_list<float> gains) {
  const std::vector<float> dry = buf;
  const int len = static_cast<int>(buf.size());
  int tap = 1;
  for (float g : gains) {
    const int d = (delay * tap++) % len;
    for (int i = 0; i < len; ++i) buf[i] += g * dry[(i - d + len) % len];
  }
}

// Scales a buffer to the given RMS level, so that parts of different character come out
// equally present.
void Level(std::vector<float>& buf, double rms) {
  double sum = 0.0;
  for (float s : buf) sum += double(s) * s;
  const double now = std::sqrt(sum / std::max<size_t>(buf.size(), 1));
  if (now <= 0.0) return;
  const float k = static_cast<float>(rms / now);
  for (float& s : buf) s *= k;
}

// ---- voices ----
// A voice is made afresh for each note and called once per sample, in order, with the time
// since the note began; it keeps its oscillators' phases and its decays as running state,
// which costs a multiply a sample where a formula of t would cost an exponential.

// An oscillator stepping through a wave at a steady pitch, bendable per sample.
struct Osc {
  double phase = 0.0, step;
  explicit Osc(double hz, double start = 0.0) : phase(start), step(hz / kRate) {}
  float Next(const Wave& w, double bend = 1.0) {
    const float v = w.At(phase);
    phase += step * bend;
    if (phase >= 1.0) phase -= 1.0;  // steps are far below a cycle
    return v;
  }
};

// An exponential decay with time constant `tau` seconds, one sample a call.
struct Fall {
  float v = 1.f, k;
  explicit Fall(double tau) : k(static_cast<float>(std::exp(-1.0 / (tau * kRate)))) {}
  float Next() {
    const float r = v;
    v *= k;
    return r;
  }
};

struct PadVoice {
  Osc a, b, chorus, breath;
  double hold;
  PadVoice(double f, double hold_)
      : a(f * 1.003), b(f * 0.997), chorus(0.4), breath(1.0 / (2.0 * kBeatSeconds), 0.75), hold(hold_) {}
  float operator()(double t) {
    const float v = (a.Next(kSoft, 1.0 + 0.0025 * chorus.Next(kSine)) + b.Next(kSoft)) * 0.5f;
    return v * (0.85f + 0.15f * breath.Next(kSine)) * Envelope(t, 0.45, hold, 0.9);
  }
};

// Frequency modulation at an inharmonic ratio, fading fast: the strike of a bell.
// `ring` is how long it sounds: long in the music, short in the effects.
struct BellVoice {
  Osc carrier, mod, octave;
  Fall index{0.25}, shimmer{0.35}, ring;
  double depth;  // high bells get less modulation, so their sidebands stay soft and in range
  explicit BellVoice(double f, double ringSeconds = 0.9)
      : carrier(f), mod(3.5 * f), octave(2.0 * f), ring(ringSeconds), depth(1.8 * std::min(1.0, 900.0 / f)) {}
  float operator()(double t) {
    const double pm = depth / kTwoPi * index.Next() * mod.Next(kSine);
    const float fm = kSine(carrier.phase + pm);
    carrier.Next(kSine);
    const float v = fm + 0.18f * octave.Next(kSine) * shimmer.Next();
    return v * ring.Next() * Envelope(t, 0.004, 1e9, 1.0);
  }
};

struct PluckVoice {
  Osc body, second, tine;
  Fall fb{0.32}, fs{0.12}, ft{0.025};
  explicit PluckVoice(double f) : body(f), second(2.0 * f), tine(5.4 * f) {}
  float operator()(double t) {
    const float v = body.Next(kSine) * fb.Next() + 0.22f * second.Next(kSine) * fs.Next() +
                    0.06f * tine.Next(kSine) * ft.Next();
    return v * Envelope(t, 0.003, 1e9, 1.0);
  }
};

struct MarimbaVoice {
  Osc body, knock;
  Fall fb{0.22}, fk{0.04};
  explicit MarimbaVoice(double f) : body(f), knock(4.0 * f) {}
  float operator()(double t) {
    return (body.Next(kSine) * fb.Next() + 0.25f * knock.Next(kSine) * fk.Next()) * Envelope(t, 0.004, 1e9, 1.0);
  }
};

struct FluteVoice {
  Osc tone, vibrato{5.0};
  double hold;
  FluteVoice(double f, double hold_) : tone(f), hold(hold_) {}
  float operator()(double t) {
    // the vibrato comes in once the note has settled
    const double depth = 0.004 * Smooth01((t - 0.25) / 0.4);
    return tone.Next(kSoft, 1.0 + depth * vibrato.Next(kSine)) * Envelope(t, 0.09, hold, 0.22);
  }
};

struct BassVoice {
  Osc one, two, three;
  Fall settle{0.3};
  double hold;
  BassVoice(double f, double hold_) : one(f), two(2.0 * f), three(3.0 * f), hold(hold_) {}
  float operator()(double t) {
    const float tone = one.Next(kSine) + 0.22f * two.Next(kSine) + 0.06f * three.Next(kSine);
    return tone * (0.7f + 0.3f * settle.Next()) * Envelope(t, 0.012, hold, 0.09);
  }
};

// A soft kick: a sine whose pitch drops from 110 Hz to 48 Hz in the first tens of ms.
struct KickVoice {
  Osc tone{48.0};
  Fall drop{0.045}, body{0.16};
  float operator()(double t) {
    const float v = tone.Next(kSine, 1.0 + (110.0 - 48.0) / 48.0 * drop.Next());
    return v * body.Next() * Envelope(t, 0.002, 1e9, 1.0);
  }
};

// ---- the parts ----

struct Chord {
  int bass;                  // root in the bass octave
  std::array<int, 4> pad;    // voicing in the middle octave
};
// C, Am, F(maj9), G6: calm, and every pentatonic note sits well over each of them.
constexpr std::array<Chord, kBars> kChords{{
    {48, {60, 64, 67, 74}},
    {45, {57, 64, 67, 72}},
    {41, {57, 60, 64, 67}},
    {43, {55, 59, 62, 64}},
}};

int At(double beats) { return static_cast<int>(std::lround(beats * kBeat)); }

std::vector<float> PadPart() {
  std::vector<float> buf(kLoop, 0.f);
  for (int bar = 0; bar < kBars; ++bar) {
    const double hold = 4.0 * kBeatSeconds;
    for (int midi : kChords[bar].pad) {
      const double f = Hz(midi);
      AddLooped(buf, At(bar * 4.0), hold + 0.9, PadVoice(f, hold));
    }
  }
  return buf;
}

std::vector<float> BellPart() {
  struct N { double beat; int midi; float vel; };
  constexpr N notes[] = {
      {0.0, 88, 1.f},  {1.5, 91, 0.7f},  {3.0, 86, 0.6f},   // C
      {4.5, 84, 0.9f}, {6.0, 88, 0.65f}, {7.5, 81, 0.5f},   // Am
      {8.0, 84, 0.9f}, {9.5, 88, 0.7f},  {11.0, 91, 0.55f}, // F
      {12.5, 86, 0.9f}, {14.0, 81, 0.7f}, {15.0, 79, 0.5f}, // G
  };
  std::vector<float> buf(kLoop, 0.f);
  for (const N& n : notes) {
    const double f = Hz(n.midi);
    AddLooped(buf, At(n.beat), 2.6, [v = BellVoice(f), vel = n.vel](double t) mutable { return vel * v(t); });
  }
  Echo(buf, 3 * kSixteenth, {0.32f, 0.1f, 0.03f});
  return buf;
}

std::vector<float> ArpeggioPart() {
  // up and down the chord a sixteenth at a time, resting on the last sixteenth of a beat
  constexpr int order[16] = {0, 1, 2, -1, 3, 2, 1, -1, 0, 2, 3, -1, 2, 1, 0, -1};
  constexpr float vel[16] = {1.f, 0.6f, 0.75f, 0.f, 0.9f, 0.6f, 0.7f, 0.f,
                             0.95f, 0.6f, 0.75f, 0.f, 0.85f, 0.6f, 0.65f, 0.f};
  std::vector<float> buf(kLoop, 0.f);
  for (int bar = 0; bar < kBars; ++bar) {
    for (int s = 0; s < 16; ++s) {
      if (order[s] < 0) continue;
      const double f = Hz(kChords[bar].pad[order[s]] + 12);
      const float v = vel[s];
      AddLooped(buf, bar * 16 * kSixteenth + s * kSixteenth, 1.0,
                [p = PluckVoice(f), v](double t) mutable { return v * p(t); });
    }
  }
  Echo(buf, 3 * kSixteenth, {0.28f, 0.08f});
  return buf;
}

std::vector<float> PulsePart() {
  // eighths between the root and the fifth above it, leaning on the beat
  constexpr float vel[8] = {1.f, 0.55f, 0.8f, 0.55f, 0.9f, 0.55f, 0.8f, 0.6f};
  std::vector<float> buf(kLoop, 0.f);
  for (int bar = 0; bar < kBars; ++bar) {
    const int root = kChords[bar].bass + 12;
    for (int e = 0; e < 8; ++e) {
      const double f = Hz(e % 2 == 0 ? root : root + 7);
      const float v = vel[e];
      AddLooped(buf, bar * 16 * kSixteenth + e * 2 * kSixteenth, 0.8,
                [m = MarimbaVoice(f), v](double t) mutable { return v * m(t); });
    }
  }
  return buf;
}

std::vector<float> CounterPart() {
  struct N { double beat, beats; int midi; };
  constexpr N notes[] = {
      {0.0, 1.5, 76}, {1.5, 0.5, 79}, {2.0, 2.0, 81},                    // C
      {4.0, 1.5, 79}, {5.5, 0.5, 76}, {6.0, 2.0, 72},                    // Am
      {8.0, 1.0, 69}, {9.0, 1.0, 72}, {10.0, 1.0, 74}, {11.0, 1.0, 76},  // F
      {12.0, 2.75, 74},                                                  // G, then a breath
  };
  std::vector<float> buf(kLoop, 0.f);
  for (const N& n : notes) {
    const double f = Hz(n.midi), hold = n.beats * kBeatSeconds - 0.06;
    AddLooped(buf, At(n.beat), hold + 0.25, FluteVoice(f, hold));
  }
  Echo(buf, 3 * kSixteenth, {0.22f, 0.06f});
  return buf;
}

std::vector<float> BassPart() {
  struct N { double beat, beats; int up; float vel; };
  constexpr N pattern[] = {{0.0, 1.7, 0, 1.f}, {2.0, 0.9, 7, 0.8f}, {3.0, 0.8, 12, 0.6f}};
  std::vector<float> buf(kLoop, 0.f);
  for (int bar = 0; bar < kBars; ++bar) {
    for (const N& n : pattern) {
      const double f = Hz(kChords[bar].bass + n.up), hold = n.beats * kBeatSeconds;
      AddLooped(buf, At(bar * 4.0 + n.beat), hold + 0.1,
                [b = BassVoice(f, hold), vel = n.vel](double t) mutable { return vel * b(t); });
    }
  }
  return buf;
}

std::vector<float> PercussionPart() {
  std::vector<float> buf(kLoop, 0.f);
  Noise noise;
  for (int beat = 0; beat < kBars * 4; ++beat) {
    // a soft kick on the first and third beats, a woody tock on the second and fourth
    if (beat % 2 == 0) AddLooped(buf, beat * kBeat, 0.6, KickVoice{});
    else
      AddLooped(buf, beat * kBeat, 0.12, [&](double t) {
        const float tone = kSine(820.0 * t) * Decay(-t / 0.025);
        return 0.6f * (tone + 0.3f * noise() * Decay(-t / 0.008));
      });
    // shaker on the sixteenths, loudest off the beat
    for (int s = 0; s < 4; ++s) {
      const float v = s == 2 ? 1.3f : (s == 0 ? 0.6f : 0.4f);
      float low = 0.f, prev = 0.f;
      AddLooped(buf, beat * kBeat + s * kSixteenth, 0.09, [&](double t) {
        // high-passed and gently low-passed noise: a shaker, not a hiss
        const float n = noise();
        const float hp = n - prev;
        prev = n;
        low += 0.45f * (hp - low);
        return v * low * Decay(-t / 0.022) * Envelope(t, 0.003, 1e9, 1.0);
      });
    }
  }
  return buf;
}

Clip MakeClip(std::vector<float> samples) { return Clip{std::move(samples), 1, kSampleRate}; }

// Effect lengths in seconds, shared by the synthesis and the list of sounds.
constexpr double kHitSeconds = 0.3, kErrorSeconds = 0.45, kEndSeconds = 1.3, kBoosterSeconds = 0.9,
                 kClickSeconds = 0.05, kRewardSeconds = 1.2;
constexpr int EffectFrames(double seconds) { return static_cast<int>(seconds * kRate); }

// A fresh effect buffer of `seconds`, filled by `fn(t)` and scaled to `peak`, with its last
// fifth faded out so that it ends in silence whatever the voice does.
template <class F>
Clip Effect(double seconds, float peak, F&& fn) {
  std::vector<float> s(static_cast<size_t>(EffectFrames(seconds)), 0.f);
  for (size_t i = 0; i < s.size(); ++i) s[i] = fn(i / kRate);
  const size_t fade = std::max(s.size() / 5, std::min(s.size(), static_cast<size_t>(0.015 * kRate)));
  for (size_t i = 0; i < fade; ++i) s[s.size() - 1 - i] *= static_cast<float>(Smooth01(double(i) / fade));
  float top = 0.f;
  for (float v : s) top = std::max(top, std::fabs(v));
  if (top > 0.f)
    for (float& v : s) v *= peak / top;
  return MakeClip(std::move(s));
}

}  // namespace

std::vector<Clip> MusicLayers() {
  std::vector<std::vector<float>> parts;
  parts.push_back(PadPart());
  parts.push_back(BellPart());
  parts.push_back(ArpeggioPart());
  parts.push_back(PulsePart());
  parts.push_back(CounterPart());
  parts.push_back(BassPart());
  parts.push_back(PercussionPart());
  // loudness by ear: the bass and the pad carry the mix, the bright parts sit lower
  constexpr double rms[kLayerCount] = {0.07, 0.046, 0.048, 0.052, 0.058, 0.08, 0.058};
  for (int k = 0; k < kLayerCount; ++k) Level(parts[k], rms[k]);
  // all seven together must stay clear of clipping with some headroom
  float peak = 0.f;
  for (int i = 0; i < kLoop; ++i) {
    float sum = 0.f;
    for (const auto& p : parts) sum += p[i];
    peak = std::max(peak, std::fabs(sum));
  }
  const float k = peak > 0.85f ? 0.85f / peak : 1.f;
  std::vector<Clip> clips;
  for (auto& p : parts) {
    for (float& s : p) s *= k;
    clips.push_back(MakeClip(std::move(p)));
  }
  return clips;
}

Clip HitSound() {
  return Effect(kHitSeconds, 0.55f, [](double t) {
    // the pitch springs up a fifth in the first 25 ms: a pop rather than a beep
    const double f0 = 660.0, f1 = 990.0;
    const double phase = f1 * t - (f1 - f0) * 0.025 * (1.0 - Decay(-t / 0.025));
    const float tone = kSine(phase) + 0.3f * kSine(2.0 * phase) * Decay(-t / 0.04);
    return tone * Decay(-t / 0.07) * Envelope(t, 0.002, 1e9, 1.0);
  });
}

Clip ErrorSound() {
  return Effect(kErrorSeconds, 0.5f, [](double t) {
    // two low notes a semitone apart, the second a little later
    float v = kHollow(196.0 * t) * Decay(-t / 0.09) * Envelope(t, 0.004, 1e9, 1.0);
    if (t > 0.11) {
      const double u = t - 0.11;
      v += kHollow(185.0 * u) * Decay(-u / 0.13) * Envelope(u, 0.004, 1e9, 1.0);
    }
    return v;
  });
}

Clip EndSound() {
  Noise noise;
  float low = 0.f;
  return Effect(kEndSeconds, 0.5f, [&](double t) {
    // exponential fall from 660 Hz to 70 Hz; the phase is the integral of that pitch
    const double T = 1.2, a = std::log(70.0 / 660.0) / T;
    const double phase = 660.0 * (std::exp(a * std::min(t, T)) - 1.0) / a + (t > T ? 70.0 * (t - T) : 0.0);
    const float tone = kSine(phase) + 0.25f * kSine(2.0 * phase);
    // the scratch: dull noise pulsing with the sweep
    low += 0.08f * (noise() - low);
    const float grit = low * (0.5f + 0.5f * kSine(phase / 24.0)) * 1.6f;
    const float env = static_cast<float>(std::pow(1.0 - std::min(t / 1.3, 1.0), 1.4)) *
                      Envelope(t, 0.02, 1e9, 1.0);
    return (tone + grit) * env;
  });
}

Clip BoosterSound() {
  constexpr int notes[] = {72, 76, 79, 84, 88};
  std::vector<BellVoice> bells;
  for (int midi : notes) bells.emplace_back(Hz(midi), 0.22);
  return Effect(kBoosterSeconds, 0.55f, [&](double t) {
    float v = 0.f;
    for (int i = 0; i < 5; ++i) {
      const double u = t - i * 0.06;
      if (u >= 0.0) v += (0.6f + 0.1f * i) * bells[i](u);
    }
    return v;
  });
}

Clip ClickSound() {
  return Effect(kClickSeconds, 0.35f, [](double t) {
    const float v = kSine(1500.0 * t) * Decay(-t / 0.007) +
                    0.3f * kSine(3100.0 * t) * Decay(-t / 0.003);
    return v * Envelope(t, 0.0008, 1e9, 1.0);
  });
}

Clip RewardSound() {
  struct N { double at; int midi; float vel; };
  constexpr N notes[] = {{0.0, 79, 0.7f}, {0.09, 84, 0.8f}, {0.18, 88, 0.9f}, {0.3, 91, 1.f}, {0.3, 96, 0.35f}};
  std::vector<BellVoice> bells;
  for (const N& n : notes) bells.emplace_back(Hz(n.midi), 0.3);
  return Effect(kRewardSeconds, 0.55f, [&](double t) {
    float v = 0.f;
    for (size_t i = 0; i < bells.size(); ++i)
      if (t >= notes[i].at) v += notes[i].vel * bells[i](t - notes[i].at);
    return v;
  });
}

const std::vector<SoundGroup>& SoundGroups() {
  static const std::vector<SoundGroup> groups = [] {
    std::vector<SoundGroup> g;
    std::vector<std::string> layers;
    for (int i = 0; i < kLayerCount; ++i) layers.push_back("music/layer" + std::to_string(i));
    // The menus' loop is mixed from the layers, so it is made with them.
    layers.push_back("music/menu");
    g.push_back({layers, kLoop, [] {
                   auto clips = MusicLayers();
                   clips.push_back(MenuLoop(clips));
                   return clips;
                 }});
    auto effect = [&g](const char* name, double seconds, Clip (*make)()) {
      g.push_back({{name}, EffectFrames(seconds), [make] { return std::vector<Clip>{make()}; }});
    };
    effect("fx/hit", kHitSeconds, HitSound);
    effect("fx/error", kErrorSeconds, ErrorSound);
    effect("fx/end", kEndSeconds, EndSound);
    effect("fx/booster", kBoosterSeconds, BoosterSound);
    effect("fx/click", kClickSeconds, ClickSound);
    effect("fx/reward", kRewardSeconds, RewardSound);
    return g;
  }();
  return groups;
}

}  // namespace content
