#include "sounds/Sc_Guardar.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <sstream>

#include "platform/io/Files.h"

using pe::AudioClip;
using pe::ClipPtr;

namespace {

bool EndsWithWav(const std::string& name) {
  if (name.size() < 4) return false;
  std::string tail = name.substr(name.size() - 4);
  std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return std::tolower(c); });
  return tail == ".wav";
}

void ReserveHeader(std::ostream& out) {
  const char zeros[Sc_Guardar::HEADER_SIZE] = {};
  out.write(zeros, sizeof zeros);
}

void Put16(std::string& out, std::uint16_t v) {
  out.push_back(static_cast<char>(v & 0xff));
  out.push_back(static_cast<char>(v >> 8));
}

void Put32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

}  // namespace

std::int16_t Sc_Guardar::ToPcm(float value) {
  const float scaled = value * 32767.0f;
  // Far outside the range nothing sensible is left; only the low bits of small integers are.
  if (!(std::fabs(scaled) < 9.0e18f)) return 0;
  const auto whole = static_cast<std::int64_t>(scaled);
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint64_t>(whole) & 0xffffu));
}

bool Sc_Guardar::Save(const std::string& dataPath, const std::string& filename, const AudioClip& clip,
                      std::string* error) {
  const std::string name = EndsWithWav(filename) ? filename : filename + ".wav";
  const std::filesystem::path filepath = dataPath + "/" + name;
  if (!pio::CreateFolders(filepath.parent_path())) {
    if (error) *error = "cannot create the folder " + filepath.parent_path().string();
    return false;
  }
  // The file is put together in memory and then swapped in, so that the recording it
  // replaces survives a failure.
  std::stringstream file(std::ios::in | std::ios::out | std::ios::binary);
  ReserveHeader(file);
  if (!ConvertAndWrite(file, clip) || !WriteHeader(file, clip)) {
    if (error) *error = "cannot put the WAV file together for " + filepath.string();
    return false;
  }
  const std::string bytes = file.str();
  return pio::WriteAtomic(filepath, {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, error);
}

std::fstream Sc_Guardar::CreateEmpty(const std::string& filepath) {
  std::fstream out(filepath, std::ios::in | std::ios::out | std::ios::binary | std::ios::trunc);
  if (out.is_open()) ReserveHeader(out);
  return out;
}

bool Sc_Guardar::ConvertAndWrite(std::ostream& fileStream, const AudioClip& clip) {
  const size_t count = static_cast<size_t>(clip.lengthSamples()) * static_cast<size_t>(std::max(1, clip.channels));
  std::string bytes;
  bytes.reserve(count * 2);
  for (size_t i = 0; i < count; ++i) Put16(bytes, static_cast<std::uint16_t>(ToPcm(clip.samples[i])));
  fileStream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(fileStream);
}

bool Sc_Guardar::WriteHeader(std::ostream& fileStream, const AudioClip& clip) {
  fileStream.seekp(0, std::ios::end);
  const std::streamoff length = fileStream.tellp();
  if (!fileStream || length < 0) return false;
  const auto hz = static_cast<std::uint32_t>(clip.frequency);
  const auto channels = static_cast<std::uint32_t>(clip.channels);
  const std::uint64_t dataSize = static_cast<std::uint64_t>(clip.lengthSamples()) * channels * 2;
  std::string h;
  h.reserve(HEADER_SIZE);
  h += "RIFF";
  Put32(h, static_cast<std::uint32_t>(static_cast<std::uint64_t>(length) - 8));
  h += "WAVE";
  h += "fmt ";
  Put32(h, 16);
  Put16(h, 1);
  Put16(h, static_cast<std::uint16_t>(channels));
  Put32(h, hz);
  Put32(h, static_cast<std::uint32_t>(static_cast<std::uint64_t>(hz) * channels * 2));
  Put16(h, static_cast<std::uint16_t>(channels * 2));
  Put16(h, 16);
  h += "data";
  Put32(h, static_cast<std::uint32_t>(dataSize));
  fileStream.seekp(0, std::ios::beg);
  fileStream.write(h.data(), static_cast<std::streamsize>(h.size()));
  return static_cast<bool>(fileStream);
}

ClipPtr Sc_Guardar::TrimSilence(const AudioClip& clip, float min) {
  std::vector<float> samples(static_cast<size_t>(clip.lengthSamples()) * static_cast<size_t>(std::max(1, clip.channels)));
  clip.GetData(samples, 0);
  return TrimSilence(samples, min, clip.channels, clip.frequency, false, false);
}

ClipPtr Sc_Guardar::TrimSilence(const std::vector<float>& samples, float min, int channels, int hz) {
  return TrimSilence(samples, min, channels, hz, false, false);
}

ClipPtr Sc_Guardar::TrimSilence(const std::vector<float>& samples, float min, int channels, int hz, bool, bool) {
  const size_t width = static_cast<size_t>(std::max(1, channels));
  auto loud = [min](float v) { return std::fabs(v) > min; };
  auto first = std::find_if(samples.begin(), samples.end(), loud);
  if (first == samples.end()) return AudioClip::Create("TempClip", 0, channels, hz);
  auto last = std::find_if(samples.rbegin(), samples.rend(), loud);
  const size_t from = static_cast<size_t>(first - samples.begin()) / width * width;
  const size_t lastIndex = static_cast<size_t>(samples.rend() - last) - 1;
  const size_t to = std::min(samples.size(), (lastIndex / width + 1) * width);
  const size_t frames = (to - from + width - 1) / width;
  auto trimmed = AudioClip::Create("TempClip", static_cast<int>(frames), channels, hz);
  std::copy(samples.begin() + static_cast<long>(from), samples.begin() + static_cast<long>(to), trimmed->samples.begin());
  return trimmed;
}
