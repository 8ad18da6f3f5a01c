#pragma once
// A game of "ClassicGame" on the headless backend for the tests of what changes a running
// game: touches go through the camera, the UI and the physics point query as a player's do.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "gameplay/Sc_Gameplay.h"
#include "manager/ColourTable.h"
#include "manager/Sc_GameManager.h"
#include "modifiers/Sc_Paleta.h"
#include "platform/headless/Headless.h"
#include "scenes/Scenes.h"
#include "tests/support/TempDir.h"

namespace modtest {

inline const auto& kBotones = colours::kButtons;

struct Game {
  testsupport::TempDir dir;
  pe::World world;
  pe::HeadlessBackend run{world};

  explicit Game(const std::string& language = "English") {
    world.dataPath = dir.str();
    world.random.Seed(11);
    world.SetScreenSize({1080, 1920});
    world.systemLanguage = language;
    // Stand-ins for the synthesised sounds, which take seconds to make.
    for (const char* name : {"music/layer0", "music/layer1", "music/layer2", "music/layer3", "music/layer4",
                             "music/layer5", "music/layer6", "fx/hit", "fx/error", "fx/end", "fx/booster"})
      world.resources.clips[name] = pe::AudioClip::Create(name, 4410, 1, 44100);
    world.RegisterScene("ClassicGame", scenes::BuildClassicGame);
    world.RegisterScene("Boot", [](pe::World& w) { w.Create("GameManager").Add<Sc_GameManager>(); });
  }

  // The manager of a player who has done the tutorial and seen the booster hint, unless
  // told otherwise.
  Sc_GameManager* Boot(bool expert = false, bool tut = true, bool tut2 = true) {
    EXPECT_TRUE(world.LoadSceneNow("Boot"));
    Sc_GameManager* m = Sc_GameManager::control.get();
    EXPECT_NE(m, nullptr);
    m->tut = tut;
    m->tut2 = tut2;
    m->expert = expert;
    return m;
  }

  // Loads the game scene and runs its first frame and the next (removals of the first
  // frame take effect at its end).
  Sc_Gameplay* Play() {
    EXPECT_TRUE(world.LoadSceneNow("ClassicGame"));
    run.Frames(2);
    return game();
  }

  Sc_Gameplay* game() const {
    pe::GameObject* g = world.Find("Gameplay");
    return g ? g->Get<Sc_Gameplay>() : nullptr;
  }
  Sc_Paleta* paleta() const {
    pe::GameObject* p = world.Find("Paleta");
    return p ? p->Get<Sc_Paleta>() : nullptr;
  }
  pe::GameObject* Obj(const std::string& path) const { return world.FindPath(path); }
  bool Active(const std::string& path) const {
    pe::GameObject* o = Obj(path);
    return o && o->activeInHierarchy();
  }
  std::string TextAt(const std::string& path) const {
    pe::GameObject* o = Obj(path);
    return o && o->Get<pe::Text>() ? o->Get<pe::Text>()->text : "<no label at " + path + ">";
  }

  void NoTimedSpawns() { game()->timerV = 1e6f; }

  // A sphere of `color` made as the game makes them, with its drift stopped so that a tap
  // finds it where it was put.
  pe::ObjRef Sphere(int color, pe::Vec2 at) {
    game()->DuplicateCircle({at.x, at.y, 2}, color);
    pe::ObjRef s(world.roots().back().get());
    run.Frame();
    s->Get<pe::Rigidbody2D>()->SetVelocity({0, 0});
    s->SetPosition({at.x, at.y, s->Position().z});
    return s;
  }
  // The first sphere of `color` on the field, stopped where it is.
  pe::ObjRef Stopped(int color) {
    for (auto& r : world.roots())
      if (r->tag == "Circle" && r->name == std::to_string(color)) {
        r->Get<pe::Rigidbody2D>()->SetVelocity({0, 0});
        return pe::ObjRef(r.get());
      }
    return {};
  }

  // Runs `n` frames of play in each of which the spawn timer runs out: one new sphere a
  // frame. The field is cleared after each, as hits would, so that no colour fills up.
  void SpawnFrames(int n) {
    for (int i = 0; i < n; ++i) {
      game()->timer = game()->timerV + 1;
      run.Frame();
      ClearField();
    }
  }
  // Removes every sphere and counts it off as a hit does. A removed sphere stays until the
  // end of the next frame; its tag changes so that it is not counted off twice.
  void ClearField() {
    for (auto& r : world.roots())
      if (r->tag == "Circle" && r->name.size() == 1) {
        game()->QuitarContador(r->name[0] - '0');
        r->tag = "Gone";
        world.Destroy(r.get());
      }
  }

  void Tap(pe::Vec2 at) { run.TapWorld({at}); }
  void Tap(const pe::GameObject* o) {
    ASSERT_NE(o, nullptr);
    run.TapWorld({o->Position().xy()});
  }
  void Tap(const pe::ObjRef& o) { Tap(o.get()); }
  void TapUi(const std::string& path) {
    pe::GameObject* o = Obj(path);
    ASSERT_NE(o, nullptr) << path;
    run.TapScreen({pe::ScreenRect(*o).Center()});
  }
};

}  // namespace modtest
