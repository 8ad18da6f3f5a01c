#pragma once
#include <cstdint>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "platform/engine/Audio.h"

// Turns audio clips into WAV files (RIFF/WAVE, 16-bit PCM, 44-byte header) in the
// persistent data folder, and trims silence off samples. A static class: there is nothing
// to make and nothing is kept between calls.
class Sc_Guardar {
 public:
  Sc_Guardar() = delete;

  // Bytes of the WAV header, reserved at the start of the file and filled in last.
  static constexpr int HEADER_SIZE = 44;

  // Writes `clip` as the file `filename` in the folder `dataPath`, making the folders it
  // needs; ".wav" is added unless the name already ends so, in any case. The old file of
  // that name is replaced whole or not at all: a failed save leaves it as it was. True
  // when the file is written; false with `error` (when not null) saying why.
  static bool Save(const std::string& dataPath, const std::string& filename, const pe::AudioClip& clip,
                   std::string* error = nullptr);

  // Creates the file at `filepath` (an existing one is emptied), writes HEADER_SIZE zero
  // bytes and returns the open stream placed after them. The stream is not open when the
  // file cannot be made.
  static std::fstream CreateEmpty(const std::string& filepath);

  // Appends every sample value of `clip` at the stream's position as a 16-bit signed
  // little-endian integer, in one write. False when the stream fails.
  static bool ConvertAndWrite(std::ostream& fileStream, const pe::AudioClip& clip);

  // Writes the 44 header bytes over the start of the stream, taking the chunk size from the
  // stream's length and the format and data size from `clip`. False when the stream fails.
  static bool WriteHeader(std::ostream& fileStream, const pe::AudioClip& clip);

  // A new clip "TempClip" with the samples of `clip` from the first to the last one louder
  // than `min`, with the clip's channels and frequency.
  static pe::ClipPtr TrimSilence(const pe::AudioClip& clip, float min);
  // The same for sample values with their channel count and frequency.
  static pe::ClipPtr TrimSilence(const std::vector<float>& samples, float min, int channels, int hz);
  // The same; `_3D` and `stream` change nothing, as every clip is a flat clip in memory.
  // A value counts as loud when its magnitude is strictly above `min`. With several
  // channels whole sample frames are kept, from the frame of the first loud value to the
  // frame of the last. When nothing is louder than `min` the result is a clip of no
  // sample frames (never null), which saves as a header-only file.
  static pe::ClipPtr TrimSilence(const std::vector<float>& samples, float min, int channels, int hz, bool _3D,
                                 bool stream);

  // The 16-bit value `value` is stored as: value × 32767 (as a float) truncated toward
  // zero, of which the low 16 bits are kept. Not a number is stored as 0.
  static std::int16_t ToPcm(float value);
};
