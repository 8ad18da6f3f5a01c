// libFuzzer target for the WAV reader (pio::DecodeWav, behind pe::DecodeWav) and its
// pairing with the game's WAV writer. Besides crashes and sanitizer reports it traps on
// broken invariants: a rejected file without a message, a decoded clip that is not whole
// sample frames, and an accepted clip that, written as 16-bit PCM by Sc_Guardar, does not
// read back with the same channels, rate and length and nearly the same values.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "platform/engine/AudioRequest.h"
#include "sounds/Sc_Guardar.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

void RoundTrip(const pe::AudioClip& clip) {
  // Only what a 44-byte header can describe goes back through the writer.
  const std::uint64_t byteRate = static_cast<std::uint64_t>(clip.frequency) * static_cast<std::uint64_t>(clip.channels) * 2;
  if (clip.frequency <= 0 || byteRate > 0xffffffffu) return;
  std::stringstream file(std::ios::in | std::ios::out | std::ios::binary);
  file.write(std::string(Sc_Guardar::HEADER_SIZE, '\0').data(), Sc_Guardar::HEADER_SIZE);
  Check(Sc_Guardar::ConvertAndWrite(file, clip));
  Check(Sc_Guardar::WriteHeader(file, clip));
  const std::string bytes = file.str();
  Check(bytes.size() == Sc_Guardar::HEADER_SIZE + clip.samples.size() * 2);
  if (clip.samples.empty()) return;  // a header-only file is the reader's to refuse
  std::string error;
  pe::ClipPtr back = pe::DecodeWav("again.wav", reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), &error);
  Check(back != nullptr);
  Check(back->channels == clip.channels);
  Check(back->frequency == clip.frequency);
  Check(back->samples.size() == clip.samples.size());
  for (std::size_t i = 0; i < clip.samples.size(); ++i) {
    const float v = clip.samples[i];
    if (std::isfinite(v) && std::fabs(v) <= 1) Check(std::fabs(back->samples[i] - v) <= 3.0f / 32768);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string error;
  pe::ClipPtr clip = pe::DecodeWav("fuzz.wav", data, size, &error);
  if (!clip) {
    Check(!error.empty());
    return 0;
  }
  Check(clip->channels >= 1);
  Check(clip->samples.size() % static_cast<std::size_t>(clip->channels) == 0);
  RoundTrip(*clip);
  return 0;
}
