// The game in a browser page: the same game and window backend as on the desktop, run one
// frame per animation frame, with its data folder kept in the browser.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>

#include "app/Game.h"
#include "app/ReplayRun.h"
#include "app/WindowLoop.h"
#include "app/Script.h"
#include "app/ScriptKeys.h"
#include "manager/Settings.h"
#include "platform/headless/Headless.h"
#include "platform/sdl/Audio.h"
#include "platform/sdl/Window.h"
#include "platform/web/FetchTransport.h"
#include "platform/web/WebPage.h"

namespace {

// The game's screen has the page's shape when that is a phone's portrait one; a wide or
// odd page gets the usual screen inside bars.
app::Options PageOptions() {
  app::Options o;
  o.dataDir = pweb::kDataFolder;
  o.screenshotDir = pweb::kScreenshotFolder;
  o.leaderboard = pweb::LeaderboardAddress();
  const pe::Vec2 page = pweb::PageSize();
  if (page.x > 0 && page.y > 0) {
    const float aspect = page.y / page.x;
    if (aspect >= 1.3f) o.height = static_cast<int>(std::lround(o.width * std::min(aspect, 2.4f)));
  }
  return o;
}

// Everything lives on the heap: main returns while the page keeps running the frames.
struct Page {
  app::Game game{PageOptions(), false, [](const std::string& url, std::string* error) {
                   return pweb::MakeFetchTransport(url, error);
                 }};
  psdl::WindowBackend window{game.world()};
  std::unique_ptr<psdl::AudioOutput> audio;
  pe::HeadlessBackend fixedStep{game.world()};
  app::ScriptRunner script{game.world(), fixedStep};
  app::FixedSteps steps{game.options().dt};

  bool Start() {
    pe::World& world = game.world();
    psdl::WindowConfig config;
    config.width = game.options().width;
    config.height = game.options().height;
    std::string error;
    if (!window.Open(config, &error)) {
      std::fprintf(stderr, "pulsora: cannot draw in this page: %s\n", error.c_str());
      return false;
    }
    // The phone's notch as the browser knows it (env(safe-area-inset-top)), on the part
    // of the page the game's screen covers; measured afresh at every scene load, so a
    // turned phone gets its new inset with the next screen.
    game.MeasureSafeTopWith([this] {
      return InsetOnScreen(pweb::SafeAreaTop(), pweb::PageSize(), game.world().screenSize());
    });
    if (!game.Boot(&error)) {
      std::fprintf(stderr, "pulsora: %s\n", error.c_str());
      return false;
    }
    audio = std::make_unique<psdl::AudioOutput>(world);
    // The browser lets sound start with the player's first touch.
    if (!audio->Open(&error)) std::fprintf(stderr, "pulsora: no sound (%s); playing on silently\n", error.c_str());
    world.microphone = std::make_shared<pweb::WebMicrophone>(std::make_shared<psdl::SdlMicrophone>());
    window.onFocusChanged = [this](bool lost) { game.world().SetFocused(!lost && !hidden_); };
    pweb::OnPageHidden([this](bool hidden) {
      hidden_ = hidden;
      game.world().SetFocused(!hidden && !window.focusLost());
      // No frame runs while the page is hidden: this one lets a game under way pause now.
      if (hidden) fixedStep.Frame();
    });
    // What the player types in the page's own text field reaches the game as typed text;
    // what it erases, as backspaces.
    pweb::OnTextTyped([this](int erased, const std::string& added, bool done) {
      pe::Input& in = game.world().input;
      for (int i = 0; i < erased; ++i) {
        in.PressKey("backspace");
        in.ReleaseKey("backspace");
      }
      in.TypeText(added);
      if (done) {
        in.PressKey("return");
        in.ReleaseKey("return");
      }
      typedUnseen_ = true;
    });
    app::InstallScriptKeys(world, game.services());
    return true;
  }

  void Frame() {
    window.PollEvents();
    // Fixed steps, as headless: a game in the page replays the same.
    const int n = steps.Take(window.NextFrame());
    for (int i = 0; i < n; ++i) game.world().Step(static_cast<float>(steps.step()));
    if (n > 0) typedUnseen_ = false;
    // The page's field follows the game's once the game has seen what was typed in it.
    const auto& field = game.world().input.textField();
    if (!typedUnseen_)
      pweb::ShowTextField(field.has_value(), field ? field->area : pe::Rect{}, game.world().screenSize(),
                          field ? field->current : std::string());
    if (audio) audio->Pump();
    const auto before = std::chrono::steady_clock::now();
    window.Draw();
    drawSeconds_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
    window.Present();
    if (!published_) {
      // The automation script, as headless runs it, once the first scene has had its frame.
      pweb::PublishScript([this](const std::string& line) { return script.AnswerLine(line); });
      // A replay played back headless beside the page's game, as the desktop's
      // `pulsora --headless --replay` does.
      pweb::PublishReplay([this](const std::string& path) {
        std::string error;
        auto replay = app::LoadReplay(path, &error);
        if (!replay) return pe::Json{{"ok", false}, {"error", error}}.dump();
        return app::OutcomeJson(*replay, app::ReplayHeadless(game.options(), *replay)).dump();
      });
      pweb::PublishStats([this] { return Stats(); });
      published_ = true;
    }
  }

 private:
  // What the drawing has done so far: counts, and the time our renderer took (the
  // browser's own drawing of the frame comes after it, outside).
  std::string Stats() {
    const psdl::RenderStats& r = window.renderer().stats();
    pe::Json j = {{"frames", r.frames},
                  {"framesSkipped", r.framesSkipped},
                  {"picturesMade", r.picturesMade},
                  {"labelsRendered", r.labelsRendered},
                  {"drawCalls", r.drawCalls},
                  {"pixelsDrawn", r.pixelsDrawn},
                  {"drawMs", drawSeconds_ * 1000}};
    return j.dump();
  }

  double drawSeconds_ = 0;
  bool hidden_ = false;
  bool published_ = false;
  bool typedUnseen_ = false;  // typed in the page's field since the game's last step
};

}  // namespace

int main() {
  auto* page = new Page();  // lives as long as the page
  if (!page->Start()) return 1;
  pweb::RunEachAnimationFrame([page] { page->Frame(); });
  return 0;
}
