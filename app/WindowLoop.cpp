#include "app/WindowLoop.h"

#include <cstdio>

#include "platform/sdl/Audio.h"
#include "platform/sdl/Window.h"

namespace app {

int PlayInWindow(Game& game) {
  pe::World& world = game.world();
  psdl::WindowBackend window(world);
  psdl::WindowConfig config;
  config.width = game.options().width;
  config.height = game.options().height;
  std::string error;
  if (!window.Open(config, &error)) {
    std::fprintf(stderr, "pulsora: cannot open a window: %s\n(to play without one: pulsora --headless --autoplay 1)\n",
                 error.c_str());
    return 1;
  }
  if (!game.Boot(&error)) {
    std::fprintf(stderr, "pulsora: %s\n", error.c_str());
    return 1;
  }
  psdl::AudioOutput audio(world);
  if (!audio.Open(&error)) std::fprintf(stderr, "pulsora: no sound (%s); playing on silently\n", error.c_str());
  auto mic = std::make_shared<psdl::SdlMicrophone>();
  world.microphone = mic;
  window.onFocusChanged = [&world](bool lost) { world.focused = !lost; };

  while (window.PollEvents()) {
    float dt = window.NextFrame();
    world.Step(dt);
    audio.Pump();
    window.Draw();
    window.Present();
  }
  world.microphone.reset();
  return 0;
}

}  // namespace app
