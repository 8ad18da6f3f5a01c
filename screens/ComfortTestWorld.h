#pragma once
// The fixture the comfort tests share (settings, keys, pauses, colour aid, reduced motion):
// "ClassicGame" on a headless world with a data folder of its own, played through the same
// paths a player's touches and keys take.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "gameplay/Sc_Gameplay.h"
#include "manager/ColourTable.h"
#include "manager/Sc_GameManager.h"
#include "manager/Settings.h"
#include "platform/headless/Headless.h"
#include "scenes/Scenes.h"
#include "screens/Sc_MainBotones.h"
#include "screens/Sc_PlayKeys.h"
#include "screens/Sc_Settings.h"
#include "tests/support/TempDir.h"

namespace comfort::testing {

class GameTest : public ::testing::Test {
 protected:
  void SetUp() override { NewWorld(); }
  void TearDown() override {
    run.reset();
    world.reset();
    Sc_GameManager::control = nullptr;
  }

  // A fresh world on the same data folder, as after a restart.
  void NewWorld(pe::Vec2 screen = {540, 960}) {
    TearDown();
    world = std::make_unique<pe::World>();
    world->dataPath = dir.str();
    world->random.Seed(11);
    world->SetScreenSize(screen);
    // Stand-ins for the shared assets, which take seconds to synthesise: silent clips, and
    // pictures that only need their names.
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

  // The player's settings from now on, saved as the settings panel saves them.
  void WriteSettings(const Settings& s) { ASSERT_TRUE(SettingsModel::Of(*world).Change(s)); }

  // A manager for a player past the tutorial (unless `tutorial`), then the game's first
  // frame in that mode.
  Sc_Gameplay& Play(bool expert = false, bool tutorial = false) {
    EXPECT_TRUE(world->LoadSceneNow("Boot"));
    Sc_GameManager& m = *Sc_GameManager::control;
    m.tut = m.tut2 = !tutorial;
    m.expert = expert;
    EXPECT_TRUE(world->LoadSceneNow("ClassicGame"));
    run->Frame();
    run->Frame();  // what the first frame destroyed is gone
    game().timerV = 1e6f;  // no timed spawns where a test taps
    return game();
  }

  // The main screen after its first frame.
  void Main() {
    ASSERT_TRUE(world->LoadSceneNow("MainScreen"));
    run->Frame();
  }

  Sc_Gameplay& game() const { return *world->Find("Gameplay")->Get<Sc_Gameplay>(); }
  Sc_PlayKeys& keys() const { return *world->Find("Botones")->Get<Sc_PlayKeys>(); }
  Sc_Settings& settings() const { return *world->FindBehaviour<Sc_Settings>(); }
  pe::GameObject* Obj(const std::string& path) const { return world->FindPath(path); }
  bool Shown(const std::string& path) const {
    pe::GameObject* o = Obj(path);
    return o && o->activeInHierarchy();
  }

  // One frame in which `key` goes down; what it starts (a touch) lands in the next frame.
  void Key(const std::string& key) {
    world->input.PressKey(key);
    run->Frame();
    world->input.ReleaseKey(key);
    run->Frame();
  }
  // A tap at the centre of a UI object, and the frame in which it ends.
  void TapUi(const std::string& path) {
    pe::GameObject* o = Obj(path);
    ASSERT_NE(o, nullptr) << path;
    run->TapScreen({pe::ScreenRect(*o).Center()});
    run->Frame();
  }
  void TapWorld(pe::Vec2 at) {
    run->TapWorld({at});
    run->Frame();
  }

  // A sphere of `color` made the way the game makes penalty spheres, held still at `at`.
  pe::ObjRef Sphere(int color, pe::Vec2 at) {
    game().DuplicateCircle({at.x, at.y, 2}, color);
    pe::ObjRef s(world->roots().back().get());
    run->Frame();
    s->Get<pe::Rigidbody2D>()->SetVelocity({0, 0});
    s->SetPosition({at.x, at.y, s->Position().z});
    return s;
  }
  int Spheres() const {
    int n = 0;
    world->ForEachLive([&](pe::GameObject& o) { n += o.tag == "Circle" && !o.destroyPending(); });
    return n;
  }

  testsupport::TempDir dir;
  std::unique_ptr<pe::World> world;
  std::unique_ptr<pe::HeadlessBackend> run;

 private:
  void Picture(const std::string& name) {
    auto s = std::make_shared<pe::Sprite>();
    s->name = name;
    world->resources.sprites[name] = s;
  }
};

}  // namespace comfort::testing
