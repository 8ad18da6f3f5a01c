#include "app/WindowLoop.h"

#include <cstdio>

#include "manager/Settings.h"
#include "platform/sdl/Audio.h"
#include "platform/sdl/Window.h"

namespace app {

void FullscreenSetting::Sync(bool windowFullscreen, const std::function<bool()>& toggle) {
  SettingsModel& model = SettingsModel::Of(world_);
  Settings s = model.values();
  if (!first_ && windowFullscreen != last_) {
    // The keyboard toggled the window: that is the player's new setting.
    s.fullscreen = windowFullscreen;
    model.Change(s);
  } else if (first_) {
    if (s.fullscreen != windowFullscreen) windowFullscreen = toggle();
    // Refused at start: not asked again this run, but the file keeps the wish for the next.
    if (s.fullscreen != windowFullscreen) {
      s.fullscreen = windowFullscreen;
      model.ChangeUnsaved(s);
    }
  } else if (s.fullscreen != windowFullscreen) {
    windowFullscreen = toggle();
    // A window that cannot go full screen leaves the setting as the window is.
    if (windowFullscreen != s.fullscreen) {
      s.fullscreen = windowFullscreen;
      model.Change(s);
    }
  }
  first_ = false;
  last_ = windowFullscreen;
}

int PlayInWindow(Game& game) {
  pe::World& world = game.world();
  psdl::WindowBackend window(world);
  psdl::WindowConfig config;
  config.width = game.options().width;
  config.height = game.options().height;
  config.requireDisplay = true;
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
  // A game that is running pauses while the window is in the background (Sc_PlayKeys).
  window.onFocusChanged = [&world](bool lost) { world.focused = !lost; };
  FullscreenSetting fullscreen(world);

  while (window.PollEvents()) {
    fullscreen.Sync(window.fullscreen(), [&window] {
      window.ToggleFullscreen();
      return window.fullscreen();
    });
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
