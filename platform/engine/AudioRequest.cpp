#include "platform/engine/AudioRequest.h"

#include <SDL.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/engine/World.h"

namespace pe {

std::shared_ptr<AudioRequest> AudioRequest::Get(World& world, const std::string& url) {
  auto r = std::make_shared<AudioRequest>();
  r->world_ = &world;
  const std::string scheme = "file://";
  r->path_ = url.rfind(scheme, 0) == 0 ? url.substr(scheme.size()) : url;
  // The answer is there two frames later, as a request to the file system would be.
  r->readyFrame_ = world.time.frameCount + 2;
  return r;
}

bool AudioRequest::isDone() const { return world_->time.frameCount >= readyFrame_; }

ClipPtr AudioRequest::clip() {
  if (!isDone()) return nullptr;
  if (!decoded_) {
    decoded_ = true;
    std::ifstream in(path_, std::ios::binary);
    if (!in) {
      error_ = "cannot open " + path_;
      return nullptr;
    }
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string name = path_.substr(path_.find_last_of('/') + 1);
    clip_ = DecodeWav(name, bytes.data(), bytes.size(), &error_, &cutShort_);
  }
  return clip_;
}

namespace {

// A copy of a RIFF file in which no chunk claims more bytes than the file holds. The
// decoder sets aside what a chunk claims before it reads, so a damaged size field in a
// file of a few bytes would otherwise ask for gigabytes.
std::vector<unsigned char> FitChunks(const unsigned char* data, size_t size, bool& cut) {
  std::vector<unsigned char> out(data, data + size);
  auto fit = [&](size_t at) {
    if (at + 8 > out.size()) return;
    const size_t left = out.size() - at - 8;
    Uint32 claimed = static_cast<Uint32>(out[at + 4]) | static_cast<Uint32>(out[at + 5]) << 8 |
                     static_cast<Uint32>(out[at + 6]) << 16 | static_cast<Uint32>(out[at + 7]) << 24;
    if (claimed <= left) return;
    cut = true;
    for (int i = 0; i < 4; ++i) out[at + 4 + static_cast<size_t>(i)] = static_cast<unsigned char>(left >> (8 * i));
  };
  fit(0);
  for (size_t at = 12; at + 8 <= out.size();) {
    fit(at);
    const size_t claimed = static_cast<size_t>(out[at + 4]) | static_cast<size_t>(out[at + 5]) << 8 |
                           static_cast<size_t>(out[at + 6]) << 16 | static_cast<size_t>(out[at + 7]) << 24;
    at += 8 + claimed + (claimed & 1);  // chunks are padded to an even length
  }
  return out;
}

}  // namespace

ClipPtr DecodeWav(const std::string& name, const unsigned char* data, size_t size, std::string* error,
                  bool* cutShort) {
  if (size == 0 || size > (1u << 30)) {
    if (error) *error = "empty or oversized WAV";
    return nullptr;
  }
  if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0) {
    if (error) *error = "not a RIFF/WAVE file";
    return nullptr;
  }
  bool cut = false;
  const std::vector<unsigned char> fitted = FitChunks(data, size, cut);
  if (cutShort) *cutShort = cut;
  SDL_RWops* rw = SDL_RWFromConstMem(fitted.data(), static_cast<int>(fitted.size()));
  SDL_AudioSpec spec;
  Uint8* buf = nullptr;
  Uint32 len = 0;
  if (!rw || !SDL_LoadWAV_RW(rw, 1, &spec, &buf, &len)) {
    if (error) *error = SDL_GetError();
    return nullptr;
  }
  int channels = spec.channels > 0 ? spec.channels : 1;
  SDL_AudioCVT cvt;
  if (SDL_BuildAudioCVT(&cvt, spec.format, spec.channels, spec.freq, AUDIO_F32SYS, spec.channels, spec.freq) < 0) {
    SDL_FreeWAV(buf);
    if (error) *error = SDL_GetError();
    return nullptr;
  }
  std::vector<Uint8> work(static_cast<size_t>(len) * (cvt.len_mult > 0 ? cvt.len_mult : 1));
  std::copy(buf, buf + len, work.begin());
  SDL_FreeWAV(buf);
  cvt.buf = work.data();
  cvt.len = static_cast<int>(len);
  if (cvt.needed && SDL_ConvertAudio(&cvt) < 0) {
    if (error) *error = SDL_GetError();
    return nullptr;
  }
  size_t outBytes = cvt.needed ? static_cast<size_t>(cvt.len_cvt) : len;
  size_t count = outBytes / sizeof(float);
  count -= count % static_cast<size_t>(channels);
  auto clip = AudioClip::Create(name, static_cast<int>(count / channels), channels, spec.freq);
  if (count > 0) std::memcpy(clip->samples.data(), work.data(), count * sizeof(float));
  return clip;
}

}  // namespace pe
