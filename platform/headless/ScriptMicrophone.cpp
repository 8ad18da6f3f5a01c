/*
 * Produces microphone samples by computing them on demand from a frame number, so nothing is
 * recorded in advance. The factories choose the source: a null clip_ means the sine, anything else
 * means the mono mix. Open rewinds the position, and each Read turns elapsed time into whole
 * frames and fetches them through SampleAt.
 */
#include "platform/headless/ScriptMicrophone.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

#include "platform/engine/AudioRequest.h"

namespace pe {

std::shared_ptr<ScriptMicrophone> ScriptMicrophone::Sine(double hz, float amplitude) {
  auto m = std::make_shared<ScriptMicrophone>();
  m->hz_ = hz;
  m->amplitude_ = amplitude;
  return m;
}

std::shared_ptr<ScriptMicrophone> ScriptMicrophone::Playing(ClipPtr clip) {
  auto m = std::make_shared<ScriptMicrophone>();
  if (clip) {
    const int channels = std::max(1, clip->channels);
    // Whole division drops an incomplete last frame, which keeps the mixing loop inside the
    // samples.
    const size_t frames = clip->samples.size() / static_cast<size_t>(channels);
    m->mono_.resize(frames);
    for (size_t f = 0; f < frames; ++f) {
      float sum = 0;
      for (int c = 0; c < channels; ++c) sum += clip->samples[f * static_cast<size_t>(channels) + static_cast<size_t>(c)];
      m->mono_[f] = sum / static_cast<float>(channels);
    }
  }
  // SampleAt takes a null clip_ for the sine, so a missing clip gets an empty one; mono_ stays
  // empty and every frame reads as 0.
  m->clip_ = clip ? std::move(clip) : AudioClip::Create("silence", 0, 1, 44100);
  return m;
}

std::shared_ptr<ScriptMicrophone> ScriptMicrophone::Wav(const std::string& path, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error) *error = "cannot open " + path;
    return nullptr;
  }
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string why;
  ClipPtr clip = DecodeWav(path, bytes.data(), bytes.size(), &why);
  if (!clip) {
    if (error) *error = path + " is not a WAV file that can be played (" + why + ")";
    return nullptr;
  }
  return Playing(std::move(clip));
}

bool ScriptMicrophone::Open(int frequency) {
  if (frequency <= 0) return false;
  open_ = true;
  frequency_ = frequency;
  next_ = 0;
  owed_ = 0;
  return true;
}

float ScriptMicrophone::SampleAt(long long n, int frequency) const {
  if (!clip_) {
    constexpr double kTwoPi = 6.283185307179586;
    return static_cast<float>(amplitude_ * std::sin(kTwoPi * hz_ * static_cast<double>(n) / frequency));
  }
  // Linear interpolation between the file's frames at the file's own rate.
  const double at = static_cast<double>(n) * clip_->frequency / frequency;
  // A 22050 Hz clip opened at 44100 puts n = 3 at 1.5, halfway between frames 1 and 2. The last
  // frame blends towards 0.
  const double whole = std::floor(at);
  const size_t i = static_cast<size_t>(whole);
  if (i >= mono_.size()) return 0;
  const float a = mono_[i];
  const float b = i + 1 < mono_.size() ? mono_[i + 1] : 0.0f;
  return a + (b - a) * static_cast<float>(at - whole);
}

void ScriptMicrophone::Read(std::vector<float>& out, int maxFrames, float unscaledDt) {
  if (!open_ || unscaledDt <= 0) return;
  // At 1000 Hz, steps of 1/60 s owe 16.67 frames: the first call hears 16, and the 0.67 left over
  // makes the second hear 17.
  owed_ += static_cast<double>(unscaledDt) * frequency_;
  const long long frames = static_cast<long long>(std::floor(owed_));
  owed_ -= static_cast<double>(frames);
  const long long kept = std::min<long long>(frames, std::max(0, maxFrames));
  for (long long i = 0; i < kept; ++i) out.push_back(SampleAt(next_ + i, frequency_));
  // Advances by the frames that passed, not those kept, so the signal stays in step with time
  // after a loss.
  next_ += frames;
}

}  // namespace pe
