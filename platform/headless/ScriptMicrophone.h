#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Audio.h"

namespace pe {

// A microphone that hears a known signal, for scripts and tests: a sine, or the samples of
// a WAV file played once from its start and silence after it. Every time it is opened the
// signal starts again, so sample frame n of a recording is always the same value: for the
// sine, amplitude × sin(2π × hz × n / rate).
class ScriptMicrophone : public MicrophoneInput {
 public:
  // Hears a sine of `hz` at `amplitude` (the peak value).
  static std::shared_ptr<ScriptMicrophone> Sine(double hz, float amplitude);
  // Hears `clip`, mixed down to mono and resampled to the rate it is opened at.
  static std::shared_ptr<ScriptMicrophone> Playing(ClipPtr clip);
  // Hears the WAV file at `path`; null with `error` when it cannot be read or decoded.
  static std::shared_ptr<ScriptMicrophone> Wav(const std::string& path, std::string* error);

  bool Present() const override { return true; }
  std::string DeviceName() const override { return "Script microphone"; }
  bool Open(int frequency) override;
  void Close() override { open_ = false; }
  // Hears `unscaledDt` seconds at the opened rate (fractions of a frame carry over to the
  // next call); what does not fit in `maxFrames` is lost, as with a device.
  void Read(std::vector<float>& out, int maxFrames, float unscaledDt) override;

  // The value of sample frame `n` after opening at `frequency`.
  float SampleAt(long long n, int frequency) const;
  bool isOpen() const { return open_; }

 private:
  double hz_ = 0;
  float amplitude_ = 0;
  ClipPtr clip_;                // a file's samples, or null for the sine
  std::vector<float> mono_;     // the file mixed down to one channel
  bool open_ = false;
  int frequency_ = 0;
  long long next_ = 0;          // the next sample frame to hear
  double owed_ = 0;             // frames of time not yet heard
};

}  // namespace pe
