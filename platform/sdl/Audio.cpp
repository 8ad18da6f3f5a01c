#include "platform/sdl/Audio.h"

#include <SDL.h>

#include <algorithm>

namespace psdl {

// ---------------------------------------------------------------- AudioOutput

AudioOutput::AudioOutput(pe::World& world) : world_(world) {}

AudioOutput::~AudioOutput() { Close(); }

bool AudioOutput::Open(std::string* error) {
  if (isOpen()) return true;
  if (!audioUp_) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      if (error) *error = std::string("no audio: ") + SDL_GetError();
      return false;
    }
    audioUp_ = true;
  }
  SDL_AudioSpec want{}, have{};
  want.freq = kRate;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = 1024;
  want.callback = nullptr;  // queued from the main thread
  // No changes allowed: SDL converts to whatever the device really plays.
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device_ == 0) {
    // The subsystem stays up until Close: taking it down waits for SDL's device watcher
    // to wake, a tenth of a second before the first frame, and the microphone brings it
    // straight back up.
    if (error) *error = std::string("no audio device: ") + SDL_GetError();
    return false;
  }
  SDL_PauseAudioDevice(device_, 0);
  world_.audioDevice = true;
  return true;
}

void AudioOutput::Close() {
  if (device_) SDL_CloseAudioDevice(device_);
  device_ = 0;
  world_.audioDevice = false;
  if (audioUp_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  audioUp_ = false;
}

int AudioOutput::QueuedFrames() const {
  return device_ ? static_cast<int>(SDL_GetQueuedAudioSize(device_) / (2 * sizeof(float))) : 0;
}

int AudioOutput::Pump() {
  if (!device_) return 0;
  const int target = static_cast<int>(kRate * kQueueSeconds);
  int missing = target - QueuedFrames();
  if (missing <= 0) return 0;
  buffer_.resize(static_cast<size_t>(missing) * 2);
  world_.mixer.Render(buffer_.data(), missing, kRate);
  if (SDL_QueueAudio(device_, buffer_.data(), static_cast<Uint32>(buffer_.size() * sizeof(float))) != 0) return 0;
  return missing;
}

// ---------------------------------------------------------------- SdlMicrophone

SdlMicrophone::SdlMicrophone() { audioUp_ = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0; }

SdlMicrophone::~SdlMicrophone() {
  Close();
  if (audioUp_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool SdlMicrophone::Present() const {
  if (!audioUp_) return false;
  // -1 means the system cannot list its devices; the default one may still open.
  int n = SDL_GetNumAudioDevices(1);
  return n > 0 || n == -1;
}

std::string SdlMicrophone::DeviceName() const {
  if (!audioUp_ || SDL_GetNumAudioDevices(1) <= 0) return "";
  const char* name = SDL_GetAudioDeviceName(0, 1);
  return name ? name : "";
}

bool SdlMicrophone::Open(int frequency) {
  if (device_) return true;
  if (!audioUp_ || frequency <= 0) return false;
  SDL_AudioSpec want{}, have{};
  want.freq = frequency;
  want.format = AUDIO_F32SYS;
  want.channels = 1;
  want.samples = 1024;
  want.callback = nullptr;  // dequeued from the main thread
  device_ = SDL_OpenAudioDevice(nullptr, 1, &want, &have, 0);
  if (device_ == 0) return false;
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

void SdlMicrophone::Close() {
  if (device_) SDL_CloseAudioDevice(device_);
  device_ = 0;
}

void SdlMicrophone::Read(std::vector<float>& out, int maxFrames, float) {
  if (!device_ || maxFrames <= 0) return;
  Uint32 available = SDL_GetQueuedAudioSize(device_) / sizeof(float);
  Uint32 take = std::min<Uint32>(available, static_cast<Uint32>(maxFrames));
  if (take == 0) return;
  size_t at = out.size();
  out.resize(at + take);
  Uint32 got = SDL_DequeueAudio(device_, out.data() + at, take * sizeof(float));
  out.resize(at + got / sizeof(float));
}

}  // namespace psdl
