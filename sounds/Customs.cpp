#include "sounds/Customs.h"

#include "platform/io/RecordStream.h"

namespace {

constexpr const char* kClassName = "Customs";
constexpr const char* kLibraryName = "GameCodeLibrary, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null";
constexpr const char* kChannels = "myAudioClip.channels";
constexpr const char* kFrequency = "myAudioClip.frequency";
constexpr const char* kSamples = "myAudioClip.samples";

}  // namespace

std::vector<std::uint8_t> EncodeCustoms(const Customs& data) {
  pio::RecordClass record(kClassName, kLibraryName);
  const pe::AudioClip* clip = data.myAudioClip.get();
  record.Add<std::int32_t>(kChannels, clip ? clip->channels : 0);
  record.Add<std::int32_t>(kFrequency, clip ? clip->frequency : 0);
  if (clip) {
    record.AddArray<float>(kSamples, clip->samples);
  } else {
    record.AddNullArray(kSamples, pio::PrimitiveType::Single);
  }
  return pio::WriteRecordStream(record);
}

bool DecodeCustoms(std::span<const std::uint8_t> bytes, Customs& out, std::string* error) {
  auto fail = [&](const std::string& message) {
    if (error) *error = message;
    return false;
  };
  std::string readError;
  auto record = pio::ReadRecordOfClass(bytes, kClassName, 3, &readError);
  if (!record) return fail(readError);
  auto channels = record->Get<std::int32_t>(kChannels);
  auto frequency = record->Get<std::int32_t>(kFrequency);
  if (!channels || !frequency) return fail("Customs without its clip's channel count and frequency");
  const pio::RecordMember* samples = record->Find(kSamples);
  if (!samples || samples->kind != pio::MemberKind::PrimitiveArray || samples->type != pio::PrimitiveType::Single)
    return fail("Customs without an array of samples");
  if (samples->null) {
    out.myAudioClip = nullptr;
    return true;
  }
  if (*channels <= 0 || *frequency <= 0) return fail("Customs with a clip of no channels or no frequency");
  std::vector<float> values = *record->GetArray<float>(kSamples);
  if (values.size() % static_cast<size_t>(*channels) != 0)
    return fail("Customs with samples that do not make whole frames of " + std::to_string(*channels) + " channels");
  auto clip = std::make_shared<pe::AudioClip>();
  clip->name = "Customs";
  clip->channels = *channels;
  clip->frequency = *frequency;
  clip->samples = std::move(values);
  out.myAudioClip = std::move(clip);
  return true;
}
