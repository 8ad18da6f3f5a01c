#pragma once
// The fixture the menu screens' tests share: the game's scenes on a headless world with
// scripted services and a data folder of its own, driven by taps as a player drives it.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/engine/Inspect.h"
#include "gameplay/Sc_Gameplay.h"
#include "manager/PlayerData.h"
#include "manager/Sc_GameManager.h"
#include "platform/headless/Headless.h"
#include "platform/io/Files.h"
#include "platform/services/Services.h"
#include "scenes/PausePanel.h"
#include "scenes/Scenes.h"
#include "scenes/UiKit.h"
#include "tests/support/TempDir.h"

namespace screens::testing {

class ScreenTest : public ::testing::Test {
 protected:
  // Starts the game on its first scene. The game scene is replaced by a stand-in that
  // holds what the menus touch of it: the controller's mixes and pause flag (its own
  // steps switched off) and the pause panel.
  void Boot(const std::string& language = "English", pe::Vec2 screen = {540, 960}) {
    world = std::make_unique<pe::World>();
    world->dataPath = dir.str();
    world->systemLanguage = language;
    world->SetScreenSize(screen);
    world->random.Seed(7);
    services = std::make_unique<ps::Services>(dir.path(), true);
    world->services = services.get();
    world->frameHooks.push_back([this](pe::World& w) { services->Tick(w.time.unscaledDeltaTime); });
    scenes::RegisterAll(*world);
    normal = std::make_shared<pe::Snapshot>(pe::Snapshot{"Normal", 1, 1, 22050});
    apagada = std::make_shared<pe::Snapshot>(pe::Snapshot{"Apagada", 0.4f, 0.5f, 900});
    world->RegisterScene("ClassicGame", [this](pe::World& w) {
      auto& g = w.Create("Gameplay").Add<Sc_Gameplay>();
      g.enabled = false;
      g.snap = normal;
      g.snap2 = apagada;
      scenes::BuildPausePanel(w, scenes::ui::MakeCanvas(w, "Overlay", 10));
    });
    run = std::make_unique<pe::HeadlessBackend>(*world);
    ASSERT_TRUE(world->LoadSceneNow("MainScreen"));
    run->Frame();
  }
  void TearDown() override {
    run.reset();
    world.reset();
    Sc_GameManager::control = nullptr;
  }

  Sc_GameManager& gm() { return *Sc_GameManager::control; }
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
  std::string TextAt(const std::string& path) {
    pe::GameObject* o = world->FindPath(path);
    pe::Text* t = o ? o->Get<pe::Text>() : nullptr;
    return t ? t->text : "<no label at " + path + ">";
  }
  bool Shown(const std::string& path) {
    pe::GameObject* o = world->FindPath(path);
    return o && o->activeInHierarchy();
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

  testsupport::TempDir dir;
  std::unique_ptr<pe::World> world;
  std::unique_ptr<ps::Services> services;
  std::unique_ptr<pe::HeadlessBackend> run;
  pe::SnapshotPtr normal;
  pe::SnapshotPtr apagada;
};

}  // namespace screens::testing
