#pragma once
#include <string>

#include <nlohmann/json.hpp>

#include "platform/engine/World.h"
#include "platform/services/Services.h"

namespace app {

// Adds the "service" keys that the game handles itself to `services`, in front of any
// handler already there (which still gets the other keys):
//   "microphone": {"sine": HZ, "amplitude": A}  the microphone hears a sine from now on
//                 {"wav": PATH}                 it hears the WAV file once, then silence
//                 null                          there is no microphone
// `world` must outlive `services`.
void InstallScriptKeys(pe::World& world, ps::Services& services);

// Carries out one "microphone" value on `world`; false with `error` for a value it cannot
// use, leaving the microphone as it was.
bool ApplyMicrophoneKey(pe::World& world, const nlohmann::json& value, std::string* error);

}  // namespace app
