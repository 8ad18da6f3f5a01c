#include "app/ScriptKeys.h"

#include "platform/headless/ScriptMicrophone.h"

namespace app {

namespace {

bool Fail(std::string* error, std::string message) {
  if (error) *error = std::move(message);
  return false;
}

}  // namespace

bool ApplyMicrophoneKey(pe::World& world, const nlohmann::json& value, std::string* error) {
  const char* usage = "microphone: expected {\"sine\": HZ, \"amplitude\": A}, {\"wav\": PATH} or null";
  if (value.is_null()) {
    world.microphone = nullptr;
    return true;
  }
  if (!value.is_object()) return Fail(error, usage);
  if (value.contains("wav")) {
    if (value.size() != 1 || !value["wav"].is_string()) return Fail(error, usage);
    std::string why;
    auto mic = pe::ScriptMicrophone::Wav(value["wav"].get<std::string>(), &why);
    if (!mic) return Fail(error, "microphone: " + why);
    world.microphone = std::move(mic);
    return true;
  }
  if (!value.contains("sine") || !value.contains("amplitude") || value.size() != 2) return Fail(error, usage);
  const auto& hz = value["sine"];
  const auto& amplitude = value["amplitude"];
  if (!hz.is_number() || hz.get<double>() < 0 || hz.get<double>() > 1e6)
    return Fail(error, "microphone: \"sine\" must be a frequency in Hz from 0 to 1000000");
  if (!amplitude.is_number() || amplitude.get<double>() < 0 || amplitude.get<double>() > 1)
    return Fail(error, "microphone: \"amplitude\" must be between 0 and 1");
  world.microphone = pe::ScriptMicrophone::Sine(hz.get<double>(), amplitude.get<float>());
  return true;
}

void InstallScriptKeys(pe::World& world, ps::Services& services) {
  pe::World* w = &world;
  services.extraKeys = [w, next = services.extraKeys](const std::string& key, const nlohmann::json& value,
                                                      std::string* error) {
    if (key == "microphone") return ApplyMicrophoneKey(*w, value, error);
    if (next) return next(key, value, error);
    return Fail(error, "service: unknown key \"" + key + "\"");
  };
}

}  // namespace app
