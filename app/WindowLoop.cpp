#include "app/WindowLoop.h"

#include <cstdio>

#include "app/ReplayRun.h"
#include "manager/Settings.h"
#include "platform/sdl/Audio.h"
#include "platform/sdl/Window.h"
#include "manager/Sc_GameManager.h"

#include <utility>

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

// Shows `session`'s replay in `window` until it is left or the window closes; false when
// the player closed the window.
static bool RunPlayback(psdl::WindowBackend& window, PlaybackSession& session, psdl::AudioOutput* audio,
                        std::string* unplayable) {
  std::string error;
  session.ShowBar();
  if (!session.Start(&error)) {
    *unplayable = error;
    return true;
  }
  window.Show(session.world());
  window.RouteInput(&session.input());
  const bool spanish = session.world().systemLanguage == "Spanish";
  std::string title;
  bool open = true;
  while ((open = window.PollEvents()) && !session.leave()) {
    session.Frame(window.NextFrame());
    if (audio) audio->Pump();
    const std::string now = session.controls().Title(session.ended(), spanish);
    if (now != title) window.SetTitle(title = now);
    window.Draw();
    window.Present();
  }
  window.SetTitle("Pulsora");
  return open;
}

namespace {

// Opens the game's window at the screen size of its options; says why not (and what to run
// instead) when there is no display.
bool OpenGameWindow(psdl::WindowBackend& window, const Options& options, const char* instead) {
  psdl::WindowConfig config;
  config.width = options.width;
  config.height = options.height;
  config.requireDisplay = true;
  std::string error;
  if (window.Open(config, &error)) return true;
  std::fprintf(stderr, "pulsora: cannot open a window: %s\n(%s)\n", error.c_str(), instead);
  return false;
}

}  // namespace

int PlayReplayInWindow(const Options& options, const Replay& replay) {
  PlaybackSession session(options, replay);
  if (!session.ok()) {
    std::fprintf(stderr, "pulsora: cannot make a folder to replay in\n");
    return 1;
  }
  psdl::WindowBackend window(session.world());
  if (!OpenGameWindow(window, session.options(), "to check a replay without one: pulsora --headless --replay FILE")) return 1;
  std::string error;
  psdl::AudioOutput audio(session.world());
  if (!audio.Open(&error)) std::fprintf(stderr, "pulsora: no sound (%s); playing on silently\n", error.c_str());
  std::string unplayable;
  RunPlayback(window, session, audio.isOpen() ? &audio : nullptr, &unplayable);
  if (unplayable.empty()) return 0;
  std::fprintf(stderr, "pulsora: cannot play the replay back: %s\n", unplayable.c_str());
  return 1;
}

int PlayInWindow(Game& game) {
  pe::World& world = game.world();
  psdl::WindowBackend window(world);
  if (!OpenGameWindow(window, game.options(), "to play without one: pulsora --headless --autoplay 1")) return 1;
  std::string error;
  if (!game.Boot(&error)) {
    std::fprintf(stderr, "pulsora: %s\n", error.c_str());
    return 1;
  }
  psdl::AudioOutput audio(world);
  if (!audio.Open(&error)) std::fprintf(stderr, "pulsora: no sound (%s); playing on silently\n", error.c_str());
  // The desktop shares through the clipboard: its text, whose link plays the game.
  game.services().share.SetSender([](const ps::ShareCard& card) {
    return psdl::WindowBackend::CopyToClipboard(card.text) ? "copied" : "failed";
  });
  auto mic = std::make_shared<psdl::SdlMicrophone>();
  world.microphone = mic;
  // A game that is running pauses while the window is in the background (Sc_PlayKeys).
  window.onFocusChanged = [&world](bool lost) { world.SetFocused(!lost); };
  FullscreenSetting fullscreen(world);
  FixedSteps steps(game.options().dt);
  // A "watch" button asks for a replay; it plays once the frame is over.
  std::string watch;
  float watchFrom = 0;
  world.watchReplay = [&watch, &watchFrom](const std::string& path, float from) {
    watch = path;
    watchFrom = from;
  };

  while (window.PollEvents()) {
    fullscreen.Sync(window.fullscreen(), [&window] {
      window.ToggleFullscreen();
      return window.fullscreen();
    });
    for (int n = steps.Take(window.NextFrame()); n > 0; --n) world.Step(static_cast<float>(steps.step()));
    audio.Pump();
    window.Draw();
    window.Present();
    if (!watch.empty()) {
      const std::string path = std::exchange(watch, {});
      std::string why;
      auto replay = LoadReplay(path, &why);
      if (!replay) {
        TellUnplayable(world, why);
        continue;
      }
      bool open;
      {
        PlaybackSession playback(game.options(), std::move(*replay));
        playback.SkipTo(std::exchange(watchFrom, 0.0f));
        open = RunPlayback(window, playback, nullptr, &why);
        window.Show(world);
      }
      if (!why.empty()) TellUnplayable(world, why);
      if (!open) break;
    }
  }
  world.microphone.reset();
  return 0;
}

}  // namespace app
