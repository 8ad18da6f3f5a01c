#include "app/WindowLoop.h"

#include <cstdio>

#include "app/ReplayPlayer.h"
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

int FixedSteps::Take(double elapsed) {
  carried_ += elapsed;
  // A frame a hair short of the step (timer jitter) still counts as one.
  const double slack = step_ * 1e-3;
  int n = 0;
  while (carried_ + slack >= step_ && n < maxSteps_) {
    carried_ -= step_;
    ++n;
  }
  if (n == maxSteps_ && carried_ + slack >= step_) carried_ = 0;
  return n;
}

void PlaybackControls::Key(const std::string& key) {
  if (key == "space" || key == "p") paused = !paused;
  if (key == "1" || key == "2" || key == "4") {
    speed = key[0] - '0';
    paused = false;
  }
  if (key == "escape" || key == "backspace") leave = true;
}

std::string PlaybackControls::Title(bool ended, bool spanish) const {
  std::string t = spanish ? "Pulsora - repetición" : "Pulsora - replay";
  if (ended) return t + (spanish ? " (terminada)" : " (ended)");
  t += " x" + std::to_string(speed);
  if (paused) t += spanish ? " (en pausa)" : " (paused)";
  return t;
}

// Plays `replay` in `game`'s world shown in `window` until it is left or the window
// closes; false when the player closed the window.
static bool RunPlayback(psdl::WindowBackend& window, Game& game, const Replay& replay, psdl::AudioOutput* audio) {
  pe::World& world = game.world();
  std::string error;
  if (!game.Boot(&error)) {
    std::fprintf(stderr, "pulsora: %s\n", error.c_str());
    return true;
  }
  window.Show(world);
  pe::Input controlsInput;
  window.RouteInput(&controlsInput);
  world.Step(replay.header.dt);  // the first scene's first frame
  ReplayPlayer player(world, replay);
  if (!player.Begin(&error)) {
    std::fprintf(stderr, "pulsora: %s\n", error.c_str());
    return true;
  }
  PlaybackControls controls;
  FixedSteps steps(replay.header.dt);
  const bool spanish = world.systemLanguage == "Spanish";
  std::string title;
  bool open = true;
  while ((open = window.PollEvents()) && !controls.leave) {
    controlsInput.NextFrame();
    for (const char* k : {"space", "p", "1", "2", "4", "escape", "backspace"})
      if (controlsInput.GetKeyDown(k)) controls.Key(k);
    // A tap anywhere pauses and resumes.
    for (const pe::Touch& t : controlsInput.touches())
      if (t.phase == pe::TouchPhase::Began) controls.Key("space");
    const int n = steps.Take(window.NextFrame());
    if (!controls.paused)
      for (int i = 0; i < n * controls.speed; ++i) {
        // After its last recorded frame the game runs on by itself to its end card.
        if (!player.Frame() && player.done()) world.Step(replay.header.dt);
      }
    if (audio) audio->Pump();
    const std::string now = controls.Title(player.done(), spanish);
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
bool OpenGameWindow(psdl::WindowBackend& window, const Game& game, const char* instead) {
  psdl::WindowConfig config;
  config.width = game.options().width;
  config.height = game.options().height;
  config.requireDisplay = true;
  std::string error;
  if (window.Open(config, &error)) return true;
  std::fprintf(stderr, "pulsora: cannot open a window: %s\n(%s)\n", error.c_str(), instead);
  return false;
}

}  // namespace

int PlayReplayInWindow(Game& game, const Replay& replay) {
  psdl::WindowBackend window(game.world());
  if (!OpenGameWindow(window, game, "to check a replay without one: pulsora --headless --replay FILE")) return 1;
  std::string error;
  psdl::AudioOutput audio(game.world());
  if (!audio.Open(&error)) std::fprintf(stderr, "pulsora: no sound (%s); playing on silently\n", error.c_str());
  RunPlayback(window, game, replay, audio.isOpen() ? &audio : nullptr);
  return 0;
}

int PlayInWindow(Game& game) {
  pe::World& world = game.world();
  psdl::WindowBackend window(world);
  if (!OpenGameWindow(window, game, "to play without one: pulsora --headless --autoplay 1")) return 1;
  std::string error;
  if (!game.Boot(&error)) {
    std::fprintf(stderr, "pulsora: %s\n", error.c_str());
    return 1;
  }
  psdl::AudioOutput audio(world);
  if (!audio.Open(&error)) std::fprintf(stderr, "pulsora: no sound (%s); playing on silently\n", error.c_str());
  auto mic = std::make_shared<psdl::SdlMicrophone>();
  world.microphone = mic;
  // A game that is running pauses while the window is in the background (Sc_PlayKeys).
  window.onFocusChanged = [&world](bool lost) { world.SetFocused(!lost); };
  FullscreenSetting fullscreen(world);
  FixedSteps steps(game.options().dt);
  // A "watch" button asks for a replay; it plays once the frame is over.
  std::string watch;
  world.watchReplay = [&watch](const std::string& path) { watch = path; };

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
      ScratchFolder folder;
      if (!replay || !folder.ok()) {
        std::fprintf(stderr, "pulsora: cannot play the replay back: %s\n", replay ? "no folder to replay in" : why.c_str());
        continue;
      }
      bool open;
      // The replayed game has a manager of its own while it runs.
      pe::Ref<Sc_GameManager> own = Sc_GameManager::control;
      Sc_GameManager::control = nullptr;
      {
        Game playback(PlaybackOptions(game.options(), *replay, folder.path()), false);
        open = RunPlayback(window, playback, *replay, nullptr);
        window.Show(world);
      }
      Sc_GameManager::control = own;
      if (!open) break;
    }
  }
  world.microphone.reset();
  return 0;
}

}  // namespace app
