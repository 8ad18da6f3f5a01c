#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Audio.h"

namespace pe {

// The engine's microphone, as behaviours know it from common engines: Start hands back a
// clip that fills with what the microphone hears as frames go by. It listens through the
// world's `microphone` input, which the backend (or a script) provides; the world moves
// it on once per frame. One recording at a time, mono.
class Microphone {
 public:
  // `input` is the world's microphone input; it may change or go at any time.
  explicit Microphone(const std::shared_ptr<MicrophoneInput>& input) : input_(input) {}
  // Closes the input of a recording under way.
  ~Microphone() { Stop(); }
  Microphone(const Microphone&) = delete;
  Microphone& operator=(const Microphone&) = delete;

  // The names of the capture devices; empty when there is none.
  std::vector<std::string> devices() const;

  // Starts recording on `device` ("" for the default one) into a new silent clip of
  // `lengthSec` seconds at `frequency` Hz, which the following frames fill from its start.
  // Without `loop` the recording ends by itself once the clip is full; with it, it goes on
  // from the clip's start again. A recording under way is ended first. Null when there is
  // no such device, it cannot be opened, or the length or frequency is not positive
  // (lengths above an hour are refused too).
  ClipPtr Start(const std::string& device, bool loop, int lengthSec, int frequency);
  // Ends the recording on `device`; the clip keeps what it has heard so far.
  void End(const std::string& device);
  // Whether `device` is recording now.
  bool IsRecording(const std::string& device) const;
  // Where the next sample frame heard goes in the recording's clip; 0 when not recording.
  int GetPosition(const std::string& device) const;

  // Writes what the input heard during the last `unscaledDt` seconds into the clip. The
  // world calls it once per frame.
  void Advance(float unscaledDt);

 private:
  bool Names(const std::string& device) const;
  void Stop();

  const std::shared_ptr<MicrophoneInput>& input_;
  std::shared_ptr<MicrophoneInput> opened_;  // the input this recording listens to
  ClipPtr clip_;
  bool loop_ = false;
  bool recording_ = false;
  int frequency_ = 0;
  int position_ = 0;
  std::vector<float> heard_;
};

}  // namespace pe
