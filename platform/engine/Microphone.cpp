#include "platform/engine/Microphone.h"

#include <algorithm>

namespace pe {

namespace {
constexpr int kLongestSeconds = 3600;
}

std::vector<std::string> Microphone::devices() const {
  if (!input_ || !input_->Present()) return {};
  return {input_->DeviceName()};
}

bool Microphone::Names(const std::string& device) const {
  return input_ && input_->Present() && (device.empty() || device == input_->DeviceName());
}

ClipPtr Microphone::Start(const std::string& device, bool loop, int lengthSec, int frequency) {
  if (!Names(device) || lengthSec <= 0 || lengthSec > kLongestSeconds || frequency <= 0) return nullptr;
  // Guards the clip's size: an hour at a high rate would not fit the frame count.
  const long long frames = static_cast<long long>(lengthSec) * frequency;
  if (frames > 0x7fffffffLL) return nullptr;
  Stop();
  std::shared_ptr<MicrophoneInput> input = input_;
  if (!input->Open(frequency)) return nullptr;
  opened_ = std::move(input);
  clip_ = AudioClip::Create("Microphone", static_cast<int>(frames), 1, frequency);
  loop_ = loop;
  frequency_ = frequency;
  position_ = 0;
  recording_ = true;
  return clip_;
}

void Microphone::End(const std::string& device) {
  if (recording_ && (device.empty() || (opened_ && device == opened_->DeviceName()))) Stop();
}

bool Microphone::IsRecording(const std::string& device) const {
  return recording_ && (device.empty() || (opened_ && device == opened_->DeviceName()));
}

int Microphone::GetPosition(const std::string& device) const { return IsRecording(device) ? position_ : 0; }

void Microphone::Stop() {
  if (opened_) opened_->Close();
  opened_ = nullptr;
  recording_ = false;
}

void Microphone::Advance(float unscaledDt) {
  if (!recording_) return;
  if (input_ != opened_) {
    // The input was replaced (a script changed what is heard, a device came or went):
    // the recording goes on with the new one, or ends when there is none.
    if (opened_) opened_->Close();
    opened_ = input_;
    if (!opened_ || !opened_->Present() || !opened_->Open(frequency_)) {
      opened_ = nullptr;
      recording_ = false;
      return;
    }
  }
  const int length = clip_->lengthSamples();
  const int room = loop_ ? length : length - position_;
  heard_.clear();
  opened_->Read(heard_, room, unscaledDt);
  const size_t n = std::min(heard_.size(), static_cast<size_t>(room));
  for (size_t i = 0; i < n; ++i) {
    clip_->samples[static_cast<size_t>(position_)] = heard_[i];
    if (++position_ == length) {
      if (!loop_) break;
      position_ = 0;
    }
  }
  if (!loop_ && position_ >= length) Stop();
}

}  // namespace pe
