#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine/World.h"

namespace psdl {

// The sound card, fed from the main thread: each frame Pump renders the world's mixer for
// as much sound as the device is about to need, so that no other thread ever touches game
// state. Without a device the game simply runs silent.
class AudioOutput {
 public:
  static constexpr int kRate = 44100;
  // What Pump keeps queued, in seconds: enough to ride over a slow frame, little enough
  // that an effect is heard with its touch.
  static constexpr double kQueueSeconds = 0.08;

  explicit AudioOutput(pe::World& world);
  ~AudioOutput();
  AudioOutput(const AudioOutput&) = delete;
  AudioOutput& operator=(const AudioOutput&) = delete;

  // Opens the default output at 44100 Hz, stereo, float, and marks the world's
  // `audioDevice`. False with `error` when there is none; the world stays silent then.
  bool Open(std::string* error = nullptr);
  // Stops the sound and gives the mixer back to the frame clock (`audioDevice` false).
  void Close();
  bool isOpen() const { return device_ != 0; }

  // Tops the device's queue up to kQueueSeconds with freshly mixed sound; returns the
  // frames mixed (0 when closed or already full).
  int Pump();
  // Sound frames waiting in the device's queue.
  int QueuedFrames() const;

 private:
  pe::World& world_;
  std::uint32_t device_ = 0;
  bool audioUp_ = false;
  std::vector<float> buffer_;
};

// The default capture device at the rate asked for, mono. Read takes what was recorded
// since the last call; everything happens on the calling thread.
class SdlMicrophone : public pe::MicrophoneInput {
 public:
  SdlMicrophone();
  ~SdlMicrophone() override;

  // True when the system has a capture device.
  bool Present() const override;
  std::string DeviceName() const override;
  bool Open(int frequency) override;
  void Close() override;
  void Read(std::vector<float>& out, int maxFrames, float unscaledDt) override;
  bool isOpen() const { return device_ != 0; }

 private:
  std::uint32_t device_ = 0;
  bool audioUp_ = false;
};

}  // namespace psdl
