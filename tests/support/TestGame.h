#pragma once
// The game booted headless for tests: a world with a data folder of its own, stand-ins for
// the synthesised assets, the game's scenes, and helpers that play it through the paths a
// player's touches and keys take (the camera, the UI, the physics point query).
// - TestGame: one game, made where a test wants it.
// - GameTest: the same as a gtest fixture, on a fresh world for each test.
// - ScreenTest: the menus on scripted services, with a stand-in for the game scene.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "gameplay/Layers.h"
#include "gameplay/Sc_Gameplay.h"
#include "manager/ColourTable.h"
#include "manager/PlayerData.h"
#include "manager/Sc_GameManager.h"
#include "manager/Settings.h"
#include "modifiers/Sc_Paleta.h"
#include "platform/engine/Inspect.h"
#include "platform/headless/Headless.h"
#include "platform/io/Files.h"
#include "platform/services/Services.h"
#include "scenes/PausePanel.h"
#include "scenes/Scenes.h"
#include "scenes/UiKit.h"
#include "screens/Sc_MainBotones.h"
#include "screens/Sc_PlayKeys.h"
#include "screens/Sc_Settings.h"
#include "tests/support/TempDir.h"

namespace testsupport {

inline const auto& kButtons = colours::kButtons;

class TestGame {
 public:
  explicit TestGame(pe::Vec2 screen = {1080, 1920}, std::string language = "English", uint32_t seed = 11)
      : seed_(seed) {
    NewWorld(screen, std::move(language));
  }
  explicit TestGame(std::string language) : TestGame(pe::Vec2{1080, 1920}, std::move(language)) {}
  TestGame(const TestGame&) = delete;
  TestGame& operator=(const TestGame&) = delete;
  virtual ~TestGame() { Close(); }

  // A fresh world on the same data folder, as after a restart: "ClassicGame", "MainScreen"
  // and "Boot" (a manager alone) are registered.
  void NewWorld(pe::Vec2 screen = {540, 960}, std::string language = "English") {
    Close();
    world = std::make_unique<pe::World>();
    world->dataPath = dir.str();
    world->random.Seed(seed_);
    world->SetScreenSize(screen);
    world->systemLanguage = std::move(language);
    // Silent clips and pictures that only need their names: the real ones take seconds
    // to synthesise.
    for (const char* name : {"music/layer0", "music/layer1", "music/layer2", "music/layer3", "music/layer4",
                             "music/layer5", "music/layer6", "fx/hit", "fx/error", "fx/end", "fx/booster"})
      world->resources.clips[name] = pe::AudioClip::Create(name, 4410, 1, 44100);
    for (int c = 0; c < 7; ++c)
      for (bool expert : {false, true}) Picture(colours::GlyphSprite(c, expert));
    for (int k = 0; k < 12; ++k) Picture("Esferas/CirculoN" + std::to_string(k));
    world->RegisterScene("MainScreen", scenes::BuildMainScreen);
    world->RegisterScene("ClassicGame", scenes::BuildClassicGame);
    world->RegisterScene("Boot", [](pe::World& w) { w.Create("GameManager").Add<Sc_GameManager>(); });
    run = std::make_unique<pe::HeadlessBackend>(*world);
  }

  // Scripted services on the data folder, told of each frame's time.
  void WithServices() {
    services = std::make_unique<ps::Services>(dir.path(), true);
    world->services = services.get();
    world->frameHooks.push_back([this](pe::World& w) { services->Tick(w.time.unscaledDeltaTime); });
  }

  // The manager of a player who has done the tutorial and seen the booster hint, unless
  // told otherwise.
  Sc_GameManager* Boot(bool expert = false, bool tut = true, bool tut2 = true) {
    EXPECT_TRUE(world->LoadSceneNow("Boot"));
    Sc_GameManager* m = Sc_GameManager::Of(*world);
    EXPECT_NE(m, nullptr);
    if (m) {
      m->tut = tut;
      m->tut2 = tut2;
      m->expert = expert;
    }
    return m;
  }

  // Loads the game scene and runs `frames` frames (what the first frame removes is gone at
  // the end of the second).
  Sc_Gameplay* Play(int frames = 2) {
    EXPECT_TRUE(world->LoadSceneNow("ClassicGame"));
    run->Frames(frames);
    return game();
  }

  Sc_Gameplay* game() const {
    pe::GameObject* g = world->Find("Gameplay");
    return g ? g->Get<Sc_Gameplay>() : nullptr;
  }
  Sc_Paleta* paleta() const {
    pe::GameObject* p = world->Find("Paleta");
    return p ? p->Get<Sc_Paleta>() : nullptr;
  }
  pe::GameObject* Obj(const std::string& path) const { return world->FindPath(path); }
  bool Shown(const std::string& path) const {
    pe::GameObject* o = Obj(path);
    return o && o->activeInHierarchy();
  }
  std::string TextAt(const std::string& path) const {
    pe::GameObject* o = Obj(path);
    return o && o->Get<pe::Text>() ? o->Get<pe::Text>()->text : "<no label at " + path + ">";
  }

  // Keeps timed spawns from dropping spheres where a test taps.
  void NoTimedSpawns() { game()->timerV = 1e6f; }

  // A sphere of `color` made the way the game makes penalty spheres, held still at `at`.
  pe::ObjRef Sphere(int color, pe::Vec2 at) {
    game()->DuplicateCircle({at.x, at.y, 2}, color);
    pe::ObjRef s(world->roots().back().get());
    run->Frame();  // its body exists now: stop it so that it stays where it was put
    s->Get<pe::Rigidbody2D>()->SetVelocity({0, 0});
    s->SetPosition({at.x, at.y, s->Position().z});
    return s;
  }
  // The first sphere of `color` on the field, stopped where it is.
  pe::ObjRef Stopped(int color) {
    for (auto& r : world->roots())
      if (r->tag == layers::kSphereTag && r->name == std::to_string(color)) {
        r->Get<pe::Rigidbody2D>()->SetVelocity({0, 0});
        return pe::ObjRef(r.get());
      }
    return {};
  }
  int Spheres() const {
    int n = 0;
    world->ForEachLive([&](pe::GameObject& o) { n += o.tag == layers::kSphereTag && !o.destroyPending(); });
    return n;
  }

  // Runs `n` frames of play in each of which the spawn timer runs out: one new sphere a
  // frame. The field is cleared after each, as hits would, so that no colour fills up.
  void SpawnFrames(int n) {
    for (int i = 0; i < n; ++i) {
      game()->timer = game()->timerV + 1;
      run->Frame();
      ClearField();
    }
  }
  // Removes every sphere and counts it off as a hit does. A removed sphere stays until the
  // end of the next frame; its tag changes so that it is not counted off twice.
  void ClearField() {
    for (auto& r : world->roots())
      if (r->tag == layers::kSphereTag && r->name.size() == 1) {
        game()->QuitarContador(r->name[0] - '0');
        r->tag = "Gone";
        world->Destroy(r.get());
      }
  }

  // Touches that start in this frame and end in the next; nothing more runs.
  void Tap(pe::Vec2 at) { run->TapWorld({at}); }
  void Tap(const pe::GameObject* o) {
    ASSERT_NE(o, nullptr);
    run->TapWorld({o->Position().xy()});
  }
  void Tap(const pe::ObjRef& o) { Tap(o.get()); }
  void TapUi(const std::string& path) {
    pe::GameObject* o = Obj(path);
    ASSERT_NE(o, nullptr) << path;
    run->TapScreen({pe::ScreenRect(*o).Center()});
  }

  testsupport::TempDir dir;
  std::unique_ptr<pe::World> world;
  std::unique_ptr<ps::Services> services;
  std::unique_ptr<pe::HeadlessBackend> run;

 protected:
  void Close() {
    run.reset();
    world.reset();
    services.reset();
  }
  void Picture(const std::string& name) {
    auto s = std::make_shared<pe::Sprite>();
    s->name = name;
    world->resources.sprites[name] = s;
  }

 private:
  uint32_t seed_;
};

// The comfort tests' fixture (settings, keys, pauses, colour aid, reduced motion): a fresh
// 540 x 960 world for each test, whose taps and keys also run the frame in which they end.
class GameTest : public ::testing::Test, public TestGame {
 protected:
  GameTest() : TestGame(pe::Vec2{540, 960}) {}

  // The player's settings from now on, saved as the settings panel saves them.
  void WriteSettings(const Settings& s) { ASSERT_TRUE(SettingsModel::Of(*world).Change(s)); }

  // A manager for a player past the tutorial (unless `tutorial`), then the game's first
  // frames in that mode, with no timed spawns.
  Sc_Gameplay& Play(bool expert = false, bool tutorial = false) {
    Boot(expert, !tutorial, !tutorial);
    TestGame::Play();
    NoTimedSpawns();
    return game();
  }

  // The main screen after its first frame.
  void Main() {
    ASSERT_TRUE(world->LoadSceneNow("MainScreen"));
    run->Frame();
  }

  Sc_Gameplay& game() const { return *TestGame::game(); }
  Sc_PlayKeys& keys() const { return *world->Find("Botones")->Get<Sc_PlayKeys>(); }
  Sc_Settings& settings() const { return *world->FindBehaviour<Sc_Settings>(); }

  // One frame in which `key` goes down; what it starts (a touch) lands in the next frame.
  void Key(const std::string& key) {
    world->input.PressKey(key);
    run->Frame();
    world->input.ReleaseKey(key);
    run->Frame();
  }
  void TapUi(const std::string& path) {
    TestGame::TapUi(path);
    run->Frame();
  }
  void TapWorld(pe::Vec2 at) {
    run->TapWorld({at});
    run->Frame();
  }
};

// The menu screens' fixture: every scene of the game on scripted services. The game scene
// is replaced by a stand-in that holds what the menus touch of it: the controller's mixes
// and pause flag (its own steps switched off) and the pause panel.
class ScreenTest : public ::testing::Test, public TestGame {
 protected:
  ScreenTest() : TestGame(pe::Vec2{540, 960}, "English", 7) {}

  // Starts the game on its first scene.
  void Boot(const std::string& language = "English", pe::Vec2 screen = {540, 960}) {
    NewWorld(screen, language);
    WithServices();
    scenes::RegisterAll(*world);
    normal = std::make_shared<pe::Snapshot>(pe::Snapshot{"Normal", 1, 1, 22050});
    quiet = std::make_shared<pe::Snapshot>(pe::Snapshot{"Apagada", 0.4f, 0.5f, 900});
    world->RegisterScene("ClassicGame", [this](pe::World& w) {
      auto& g = w.Create("Gameplay").Add<Sc_Gameplay>();
      g.enabled = false;
      g.snap = normal;
      g.snap2 = quiet;
      scenes::BuildPausePanel(w, scenes::ui::MakeCanvas(w, "Overlay", 10));
    });
    ASSERT_TRUE(world->LoadSceneNow("MainScreen"));
    run->Frame();
  }

  Sc_GameManager& gm() { return *Sc_GameManager::Of(*world); }
  // Loads a scene and runs its first frame.
  void Load(const std::string& scene) {
    ASSERT_TRUE(world->LoadScene(scene));
    run->Frames(2);
  }
  // A player's tap on the object at `path`, then the frame in which the touch ends.
  void Tap(const std::string& path) {
    pe::GameObject* o = world->FindPath(path);
    ASSERT_NE(o, nullptr) << path;
    ASSERT_TRUE(o->activeInHierarchy()) << path;
    run->TapWorld({pe::TapPoint(*o)});
    run->Frame();
  }
  pe::GameObject& Obj(const std::string& path) {
    pe::GameObject* o = world->FindPath(path);
    if (!o) ADD_FAILURE() << "no object " << path;
    return *o;
  }
  // The message panel's text, if its animation is showing it.
  std::optional<std::string> Message(const std::string& display = "Canvas/Display") {
    pe::GameObject* d = world->FindPath(display);
    if (!d || d->Get<pe::Animator>()->state() != "Shown") return std::nullopt;
    return d->Child("Text")->Get<pe::Text>()->text;
  }

  // Rewarded and interstitial adverts are ready from now on.
  void AdsReady() {
    services->runtime.Start();
    services->ads.ScriptSetReady(true);
  }
  // The advert on screen ends; its event reaches the game in the next frame.
  void FinishAd(bool completed) {
    ASSERT_TRUE(services->ads.ScriptFinish(completed));
    run->Frame();
  }

  std::string savePath() const { return dir.str() + "/playerInfo.dat"; }
  bool HasSave() const { return pio::Exists(savePath()); }
  // What the save file holds now; a missing or unreadable file fails the test.
  PlayerData Saved() const {
    auto bytes = pio::ReadAll(savePath(), nullptr);
    PlayerData d;
    if (!bytes || !DecodePlayerData(*bytes, d, nullptr)) ADD_FAILURE() << "no readable save file";
    return d;
  }

  pe::SnapshotPtr normal;
  pe::SnapshotPtr quiet;
};

}  // namespace testsupport
