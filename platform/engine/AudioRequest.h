#pragma once
#include <memory>
#include <string>

#include "platform/engine/Audio.h"

namespace pe {

class World;

// Loads a "file://" address as a WAV clip over a few frames, like a web request: start it,
// wait until `isDone`, then take `clip` (null when the file was missing or did not decode).
class AudioRequest {
 public:
  static std::shared_ptr<AudioRequest> Get(World& world, const std::string& url);

  bool isDone() const;
  const std::string& error() const { return error_; }
  // Whether the file held less than its chunks claim, so that the clip is only the part
  // that was there (known once `clip` was taken).
  bool cutShort() const { return cutShort_; }
  // The decoded clip, mono or stereo float at the file's rate; null on failure.
  ClipPtr clip();

 private:
  World* world_ = nullptr;
  std::string path_;
  long readyFrame_ = 0;
  bool decoded_ = false;
  bool cutShort_ = false;
  ClipPtr clip_;
  std::string error_;
};

// Decodes WAV bytes into a clip of float samples (see pio::DecodeWav for what it reads). A
// chunk that claims more bytes than there are gives what is there; `cutShort` (when not
// null) says so.
ClipPtr DecodeWav(const std::string& name, const unsigned char* data, size_t size, std::string* error,
                  bool* cutShort = nullptr);

}  // namespace pe
