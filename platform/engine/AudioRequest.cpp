#include "platform/engine/AudioRequest.h"

#include <fstream>
#include <iterator>
#include <vector>

#include "platform/engine/World.h"
#include "platform/io/Wav.h"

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

ClipPtr DecodeWav(const std::string& name, const unsigned char* data, size_t size, std::string* error,
                  bool* cutShort) {
  auto wav = pio::DecodeWav(data, size, error, cutShort);
  if (!wav) return nullptr;
  auto clip = AudioClip::Create(name, static_cast<int>(wav->samples.size() / static_cast<size_t>(wav->channels)),
                                wav->channels, wav->frequency);
  clip->samples = std::move(wav->samples);
  return clip;
}

}  // namespace pe
