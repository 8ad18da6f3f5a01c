// The game in a browser page: the same game and window backend as on the desktop, run one
// frame per animation frame, with its data folder kept in the browser.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <utility>

#include "app/Game.h"
#include "app/Playback.h"
#include "app/ReplayRun.h"
#include "app/WindowLoop.h"
#include "app/Script.h"
#include "app/ScriptKeys.h"
#include "gameplay/Sc_Gameplay.h"
#include "manager/Sc_GameManager.h"
#include "manager/Settings.h"
#include "manager/Texts.h"
#include "platform/headless/Headless.h"
#include "platform/sdl/Audio.h"
#include "platform/sdl/TextPainter.h"
#include "platform/sdl/Window.h"
#include "platform/web/FetchTransport.h"
#include "platform/web/WebPage.h"
#include "screens/Sc_ServiceScreens.h"
#include "screens/WatchDownload.h"

namespace {

// How much of the bottom of a game's screen, in pixels, its colour buttons and booster
// cards take: up to the inner field's lower edge (none outside a game).
float BottomControls(pe::World& world) {
  pe::GameObject* o = world.Find("Gameplay");
  const Sc_Gameplay* game = o ? o->Get<Sc_Gameplay>() : nullptr;
  if (!game) return 0;
  return std::max(0.f, world.camera.WorldToScreenPoint({0, game->limitesC.z, 0}).y);
}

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
    psdl::SetLateFallback([] { return pweb::CjkFaceReady(); });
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
      // A replay being watched waits for the player to come back; the player's own game,
      // not on screen, is not stepped.
      if (playback_) {
        if (hidden) playback_->controls().paused = true;
        return;
      }
      // No frame runs while the page is hidden: this one lets a game under way pause now.
      if (hidden) fixedStep.Frame();
    });
    // A "watch" button asks for a replay; it plays once the frame is over, in a game of
    // its own, while the player's game waits where it was.
    world.watchReplay = [this](const std::string& path, float from) {
      if (!playback_) watch_ = path, watchFrom_ = from;
    };
    // The page shares through the browser: its share sheet, else its clipboard.
    game.services().share.SetSender(
        [](const ps::ShareCard& card) { return pweb::Share(card.text, card.picture); });
    pweb::OnPlaybackKey([this](const std::string& key) {
      if (playback_) playback_->controls().Key(key);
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
    // A tap on the page's input over an offered field (the input took it, which is what
    // brings a phone's keyboard up) reaches the game as the touch it was, on the field.
    pweb::OnTextFieldTapped([this] {
      const auto& offered = game.world().input.offeredTextField();
      if (!offered || playback_ || fieldTouch_) return;
      game.world().input.BeginTouch(kFieldFinger, offered->Center());
      fieldTouch_ = true;
    });
    app::InstallScriptKeys(world, game.services());
    // A phone's browser vibrates; elsewhere the game's buzzes move nothing.
    if (pweb::CanVibrate()) game.services().haptics.SetMotor([](int ms) { pweb::Vibrate(ms); });
    return true;
  }

  void Frame() {
    if (playback_) return PlaybackFrame();
    window.PollEvents();
    // Fixed steps, as headless: a game in the page replays the same.
    const int n = steps.Take(window.NextFrame());
    for (int i = 0; i < n; ++i) game.world().Step(static_cast<float>(steps.step()));
    if (n > 0) typedUnseen_ = false;
    if (n > 0 && fieldTouch_) {  // the game has seen the tap begin: it ends now
      game.world().input.EndTouch(kFieldFinger);
      fieldTouch_ = false;
    }
    // The page's field follows the game's once the game has seen what was typed in it.
    const auto& field = game.world().input.textField();
    if (!typedUnseen_)
      pweb::ShowTextField(field.has_value(), field ? field->area : pe::Rect{}, game.world().screenSize(),
                          field ? field->current : std::string());
    pweb::OfferTextField(field ? std::nullopt : game.world().input.offeredTextField(), game.world().screenSize());
    AppFrame();
    if (audio) audio->Pump();
    if (!batching_) window.renderer().SetBatching(false);
    const auto before = std::chrono::steady_clock::now();
    window.Draw();
    drawSeconds_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
    window.Present();
    if (!published_) {
      // The automation script, as headless runs it, once the first scene has had its frame.
      // While a replay is watched it still talks to the player's own game.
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
      pweb::PublishPlayback([this] { return PlaybackState(); });
      published_ = true;
    }
    if (!watch_.empty()) StartPlayback(std::exchange(watch_, {}));
    WatchAsked();
  }

  // A shared link (`?watch=ID`) plays that verified game once the game is up, as its
  // board's watch button would; the page's own game waits under it.
  void WatchAsked() {
    if (watchAsked_) return;
    watchAsked_ = true;
    const std::string id = pweb::WatchRequest();
    if (id.empty()) return;
    pe::GameObject* overlay = game.world().Find("ServiceOverlay");
    if (auto* screens = overlay ? overlay->Get<Sc_ServiceScreens>() : nullptr) screens->Watch(id);
  }

 private:
  bool Spanish() { return game.world().systemLanguage == "Spanish"; }

  // What the browser does for an app, as this frame's game asks: full screen as the setting
  // says, the screen awake during a game, the install button on the main screen, and the
  // stored files kept once the player has something to lose.
  void AppFrame() {
    pe::World& w = game.world();
    SyncFullscreen();
    pe::GameObject* o = w.Find("Gameplay");
    const Sc_Gameplay* g = o ? o->Get<Sc_Gameplay>() : nullptr;
    pweb::KeepAwake(g && g->empezado && !g->terminado && !g->pausa);
    pe::GameObject* settings = w.FindPath("Canvas/PanelAjustes");
    pweb::OfferInstall(w.activeScene() == "MainScreen" && !(settings && settings->activeInHierarchy()), Spanish());
    const Sc_GameManager* m = Sc_GameManager::Of(w);
    if (m && (m->tut || m->recordC > 0 || m->recordE > 0)) pweb::KeepStorage();
  }

  // The settings' switch asks the browser from the frame that saw the touch (a browser
  // allows full screen only then); leaving full screen the browser's way (Esc, the back
  // gesture) or a refusal turns the switch off. A start cannot ask: no touch came yet.
  void SyncFullscreen() {
    SettingsModel& model = SettingsModel::Of(game.world());
    Settings s = model.values();
    const bool page = pweb::FullscreenWanted();
    if (!fullscreenSeen_) {
      fullscreenSeen_ = true;
      if (s.fullscreen != page) {
        s.fullscreen = page;
        model.ChangeUnsaved(s);
      }
    } else if (s.fullscreen != fullscreenAsked_) {
      pweb::AskFullscreen(s.fullscreen);
    } else if (s.fullscreen != page) {
      s.fullscreen = page;
      model.Change(s);
    }
    fullscreenAsked_ = s.fullscreen;
  }

  void StartPlayback(const std::string& path) {
    std::string error;
    auto replay = app::LoadReplay(path, &error);
    if (!replay) return app::TellUnplayable(game.world(), error);
    // A game downloaded from the boards is one the server checked.
    verified_ = screens::IsWatchedFile(path);
    auto session = std::make_unique<app::PlaybackSession>(game.options(), std::move(*replay));
    session->SkipTo(std::exchange(watchFrom_, 0.0f));
    if (!session->Start(&error)) return app::TellUnplayable(game.world(), error);
    playback_ = std::move(session);
    window.Show(playback_->world());
    window.RouteInput(&playback_->input());
    pweb::ShowTextField(false, {}, game.world().screenSize(), {});
    pweb::OfferTextField(std::nullopt, game.world().screenSize());
  }

  // A display frame of the replay being watched, silent as on the desktop; the player's
  // game is back on screen once it is left.
  void PlaybackFrame() {
    window.PollEvents();
    playback_->Frame(window.NextFrame());
    if (playback_->leave()) {
      window.Show(game.world());
      playback_.reset();
      pweb::ShowPlaybackBar({});
      window.Draw();
      window.Present();
      return;
    }
    const bool es = Spanish();
    const app::PlaybackControls& c = playback_->controls();
    pweb::ShowPlaybackBar({true, c.Status(playback_->ended(), es), c.paused, c.speed, playback_->ended(),
                           playback_->world().screenSize(), BottomControls(playback_->world()),
                           texts::Get(texts::Key::ReplayPause, es),
                           texts::Get(texts::Key::ReplayResume, es), texts::Get(texts::Key::Close, es),
                           verified_ ? texts::Get(texts::Key::VerifiedLegend, es) : ""});
    window.Draw();
    window.Present();
  }

  std::string PlaybackState() {
    if (!playback_) return pe::Json{{"on", false}}.dump();
    const app::PlaybackControls& c = playback_->controls();
    return pe::Json{{"on", true},
                    {"frame", playback_->frame()},
                    {"paused", c.paused},
                    {"speed", c.speed},
                    {"ended", playback_->ended()},
                    {"status", c.Status(playback_->ended(), Spanish())},
                    {"scene", playback_->world().activeScene()},
                    {"verified", verified_}}
        .dump();
  }

  // What the drawing has done so far: counts, and the time our renderer took (the
  // browser's own drawing of the frame comes after it, outside).
  std::string Stats() {
    const psdl::RenderStats& r = window.renderer().stats();
    pe::Json j = {{"frames", r.frames},
                  {"framesSkipped", r.framesSkipped},
                  {"picturesMade", r.picturesMade},
                  {"labelsRendered", r.labelsRendered},
                  {"drawCalls", r.drawCalls},
                  {"batches", r.batches},
                  {"pixelsDrawn", r.pixelsDrawn},
                  {"pixelsBlended", r.pixelsBlended},
                  {"drawMs", drawSeconds_ * 1000}};
    return j.dump();
  }

  // ?batch=0 in the address draws every copy on its own: the page's bench measures the
  // batched frame against it.
  const bool batching_ = !pweb::QueryOff("batch");
  bool fullscreenSeen_ = false;   // the first frame took the page's state as it was
  bool fullscreenAsked_ = false;  // what the browser was last asked for
  double drawSeconds_ = 0;
  bool hidden_ = false;
  bool published_ = false;
  bool typedUnseen_ = false;  // typed in the page's field since the game's last step
  // A tap on the page's input over an offered field, begun as a touch that ends with the
  // next frame; its finger is one no mouse or finger of the page uses.
  static constexpr int kFieldFinger = 97;
  bool fieldTouch_ = false;
  std::string watch_;         // a replay asked for by a "watch" button this frame
  float watchFrom_ = 0;       // and the played second it is shown from
  bool verified_ = false;     // the replay being watched came from the boards
  bool watchAsked_ = false;   // the page's address was asked for a game to watch
  std::unique_ptr<app::PlaybackSession> playback_;  // the replay being watched
};

}  // namespace

int main() {
  auto* page = new Page();  // lives as long as the page
  if (!page->Start()) return 1;
  pweb::RunEachAnimationFrame([page] { page->Frame(); });
  return 0;
}
