#include "platform/engine/AudioRequest.h"

#include <SDL.h>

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
    clip_ = DecodeWav(name, bytes.data(), bytes.size(), &error_);
  }
  return clip_;
}

ClipPtr DecodeWav(const std::string& name, const unsigned char* data, size_t size, std::string* error) {
  if (size == 0 || size > (1u << 30)) {
    if (error) *error = "empty or oversized WAV";
    return nullptr;
  }
  SDL_RWops* rw = SDL_RWFromConstMem(data, static_cast<int>(size));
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
  std::memcpy(clip->samples.data(), work.data(), count * sizeof(float));
  return clip;
}

}  // namespace pe
