#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The WAV reader: RIFF/WAVE files of integer PCM (8, 16, 24 or 32 bits), 32-bit float,
// A-law or mu-law, also in the extensible header, decoded to interleaved float samples.
namespace pio {

struct WavSamples {
  int channels = 0;
  int frequency = 0;
  // Interleaved, whole sample frames, integer formats scaled to -1..1.
  std::vector<float> samples;
};

// Decodes the bytes of a WAV file. Chunk sizes that claim more than the file holds are
// taken as reaching its end, an incomplete last sample frame is dropped, and anything else
// that is wrong (not RIFF/WAVE, no "fmt " or "data" chunk, an encoding or layout it does
// not read) gives nullopt with `error` (when not null) saying why. `cutShort` (when not
// null) says whether a size field claimed more than the file holds.
std::optional<WavSamples> DecodeWav(const std::uint8_t* data, std::size_t size, std::string* error,
                                    bool* cutShort = nullptr);

}  // namespace pio
