// Reduced motion: animations keep their states, timing and hooks but stop moving, the
// edge flash stays dark, and a game plays to exactly the same end as without it.

#include "screens/Sc_ReducedMotion.h"

#include <algorithm>
#include <cmath>

#include "scenes/Animations.h"
#include "tests/support/TestGame.h"

namespace {

using testsupport::GameTest;

bool Mueve(pe::AnimProp p) { return p != pe::AnimProp::Alpha; }

TEST(ReducedMotionControllers, StatesTimingAndHooksStayAndOnlyMotionStops) {
  for (const pe::ControllerPtr& original :
       {scenes::anim::BeatNormal(), scenes::anim::BeatVaca(), scenes::anim::Banner(), scenes::anim::ErrorFlash(),
        scenes::anim::HazardShuffle()}) {
    for (bool sinDestello : {false, true}) {
      SCOPED_TRACE(original->name + (sinDestello ? " without flash" : ""));
      pe::ControllerPtr calm = Sc_ReducedMotion::Calmado(original, sinDestello);
      ASSERT_NE(calm, original);
      EXPECT_EQ(calm->defaultState, original->defaultState);
      ASSERT_EQ(calm->states.size(), original->states.size());
      ASSERT_EQ(calm->transitions.size(), original->transitions.size());
      for (size_t i = 0; i < calm->states.size(); ++i) {
        const pe::AnimState &c = calm->states[i], &o = original->states[i];
        EXPECT_EQ(c.name, o.name);
        EXPECT_EQ(c.duration, o.duration);
        EXPECT_EQ(c.loop, o.loop);
        EXPECT_EQ(c.hooks, o.hooks) << "the same hooks run when the state is left";
        ASSERT_EQ(c.tracks.size(), o.tracks.size());
        for (size_t k = 0; k < c.tracks.size(); ++k) {
          const pe::Track &ct = c.tracks[k], &ot = o.tracks[k];
          for (float t = 0; t <= o.duration; t += o.duration / 16) {
            const float v = pe::SampleTrack(ct.keys, t);
            if (Mueve(ot.prop))
              EXPECT_EQ(v, ot.keys.back().v) << "holds where it comes to rest, at " << t;
            else if (sinDestello)
              EXPECT_EQ(v, ot.keys.front().v) << "a fade never shows, at " << t;
            else
              EXPECT_EQ(v, pe::SampleTrack(ot.keys, t)) << "fades as before, at " << t;
          }
        }
      }
    }
  }
  // The banner's state still switches it off when it is left.
  const pe::ControllerPtr banner = Sc_ReducedMotion::Calmado(scenes::anim::Banner(), false);
  ASSERT_NE(banner->Find("Mostrar"), nullptr);
  EXPECT_EQ(banner->Find("Mostrar")->hooks.size(), 1u);
}

class ReducedMotionTest : public GameTest {
 protected:
  void WithReducedMotion(bool on) {
    Settings s;
    s.reducedMotion = on;
    WriteSettings(s);
  }
  // The range of a value over `frames` frames.
  template <class F>
  float Swing(int frames, F value) {
    float lo = value(), hi = lo;
    for (int i = 0; i < frames; ++i) {
      run->Frame();
      lo = std::min(lo, value());
      hi = std::max(hi, value());
    }
    return hi - lo;
  }
};

TEST_F(ReducedMotionTest, NoPulseNoFlashNoBannerMotion) {
  for (bool on : {false, true}) {
    SCOPED_TRACE(on ? "reduced" : "full motion");
    WithReducedMotion(on);
    Sc_Gameplay& g = Play();
    pe::ObjRef sphere = Sphere(2, {0, 1});
    pe::GameObject* cuerpo = sphere->Child("CirculoSprite");
    const float pulse = Swing(150, [&] { return cuerpo->localScale.x; });
    pe::GameObject* banner = g.instrucciones.get();
    ASSERT_TRUE(banner->activeInHierarchy());
    if (on) {
      EXPECT_EQ(pulse, 0);
      EXPECT_EQ(cuerpo->localScale.x, scenes::anim::kTamanoBola);
      EXPECT_EQ(banner->localScale.x, 1);
    } else {
      EXPECT_GT(pulse, 0.01f);
    }
    // A wrong touch: the edge flash shows only with full motion.
    TapWorld({0, 1});
    ASSERT_EQ(g.contadorI[0], 1) << "a miss: the penalty sphere is there";
    auto* flash = g.vineta->Get<pe::UiImage>();
    const float flashed = Swing(30, [&] { return flash->color.a; });
    if (on) {
      EXPECT_EQ(flashed, 0);
      EXPECT_EQ(flash->color.a, 0);
    } else {
      EXPECT_GT(flashed, 0.5f);
    }
  }
}

TEST_F(ReducedMotionTest, SwitchingDuringAGameKeepsTheSpheresInStep) {
  Sc_Gameplay& g = Play();
  pe::ObjRef a = Sphere(1, {-1, 1});
  run->Frames(40);
  pe::ObjRef b = Sphere(4, {1, 1});
  auto* pa = a->Child("CirculoSprite")->Get<pe::Animator>();
  auto* pb = b->Child("CirculoSprite")->Get<pe::Animator>();
  settings().AlternarMovimiento();
  run->Frames(60);
  EXPECT_TRUE(world->FindBehaviour<Sc_ReducedMotion>()->activo);
  EXPECT_NE(pa->controller, g.beatNormal);
  EXPECT_EQ(a->Child("CirculoSprite")->localScale.x, scenes::anim::kTamanoBola);
  settings().AlternarMovimiento();
  run->Frame();
  EXPECT_EQ(pa->controller, g.beatNormal) << "its own pulse back";
  EXPECT_EQ(g.circulo->Child("CirculoSprite")->Get<pe::Animator>()->controller, g.beatNormal);
  EXPECT_NEAR(std::fmod(pa->stateTime(), scenes::anim::kRespiro), std::fmod(pb->stateTime(), scenes::anim::kRespiro),
              1e-3)
      << "both still breathe together";
}

// A player who taps the first sphere of the active colour, picks colours with the keys,
// slips onto a wrong sphere now and then, and stops playing after half a minute.
struct Record {
  std::vector<std::pair<long, float>> score;  // frame, points
  long endFrame = 0;     // the game is over
  long screenFrame = 0;  // its end screen is up
  std::array<int, 7> counts{};
  float puntos = 0;
  bool operator==(const Record&) const = default;
};

class SameGame : public GameTest {
 protected:
  Record PlayThrough(bool reduced) {
    Settings s;
    s.reducedMotion = reduced;
    WriteSettings(s);
    world->random.Seed(99);
    Sc_Gameplay& g = Play();
    g.timerV = Sc_Gameplay::kLongestInterval;  // spawning as in any game
    EXPECT_EQ(world->FindBehaviour<Sc_ReducedMotion>()->activo, reduced);
    Record r;
    int actions = 0;
    for (long f = 0; f < 40000 && !Shown("Overlay/RetryMenu"); ++f) {
      if (g.puntos != (r.score.empty() ? 0 : r.score.back().second)) r.score.push_back({f, g.puntos});
      if (g.terminado && !r.endFrame) r.endFrame = f;
      if (f % 15 != 0 || f > 60 * 30 || g.terminado) {
        run->Frame();
        continue;
      }
      std::vector<pe::GameObject*> field;
      world->ForEachLive([&](pe::GameObject& o) {
        if (o.tag == layers::kSphereTag && !o.destroyPending() && o.Position().y > g.limitesC.z + 0.3f &&
            o.Position().y < g.limitesC.w - 0.3f && std::fabs(o.Position().x) < g.limitesC.y - 0.3f)
          field.push_back(&o);
      });
      if (field.empty()) {
        run->Frame();
        continue;
      }
      ++actions;
      const std::string activo = std::to_string(g.colorActivo);
      auto same = std::find_if(field.begin(), field.end(), [&](pe::GameObject* o) { return o->name == activo; });
      auto other = std::find_if(field.begin(), field.end(), [&](pe::GameObject* o) { return o->name != activo; });
      if (actions % 7 == 0 && other != field.end()) {
        run->TapWorld({(*other)->Position().xy()});
      } else if (same != field.end()) {
        run->TapWorld({(*same)->Position().xy()});
      } else {
        world->input.PressKey(std::to_string(std::stoi(field.front()->name) + 1));
        run->Frame();
        world->input.ReleaseKey(std::to_string(std::stoi(field.front()->name) + 1));
      }
    }
    EXPECT_TRUE(Shown("Overlay/RetryMenu")) << "the game reached its end screen";
    r.screenFrame = world->time.frameCount;
    r.counts = g.contadorI;
    r.puntos = g.puntos;
    return r;
  }
};

TEST_F(SameGame, ReducedMotionPlaysToTheSameEnd) {
  const Record full = PlayThrough(false);
  NewWorld();
  const Record reduced = PlayThrough(true);
  EXPECT_GT(full.puntos, 10) << "the player scored";
  EXPECT_GT(full.score.size(), 5u);
  EXPECT_GT(full.endFrame, 0);
  EXPECT_EQ(reduced.puntos, full.puntos);
  EXPECT_EQ(reduced.endFrame, full.endFrame);
  EXPECT_EQ(reduced.screenFrame, full.screenFrame);
  EXPECT_EQ(reduced.counts, full.counts);
  EXPECT_TRUE(reduced == full) << "every point at the same frame";
}

}  // namespace
