// A notch or rounded corners at the screen's top: the header and what hangs from it (the
// game's HUD, the pause button, the menus' top bars) move down by the safe-area inset,
// and the field ends below the moved header.

#include <map>

#include "tests/support/TestGame.h"

namespace {

using testsupport::GameTest;

class SafeAreaTest : public GameTest {
 protected:
  inline static const pe::Vec2 kPantalla{1080, 2400};
  void Start(float inset) {
    NewWorld(kPantalla);
    world->safeAreaTop = inset;
    world->RegisterScene("Shop", scenes::BuildShop);
  }
  // The top edge, in pixels from the bottom, of a UI object.
  float Top(const std::string& path) {
    pe::GameObject* o = Obj(path);
    if (!o) return ADD_FAILURE() << "no object " << path, 0.0f;
    const pe::Rect r = pe::ScreenRect(*o);
    return r.y + r.h;
  }
  // The top edge, in world units, of a world bar (its sprite is one unit, scaled).
  float BarTop(const char* name) {
    pe::GameObject* o = world->Find(name);
    return o ? o->Position().y + o->localScale.y * 0.5f : 0.0f;
  }
  float ScreenTopInWorld() { return world->camera.ScreenToWorldPoint({0, kPantalla.y}).y; }
};

const char* const kHud[] = {"HUD/Puntos", "HUD/Gema", "HUD/Joyas", "HUD/Items", "Overlay/Pausa"};

TEST_F(SafeAreaTest, TheGamesHeaderAndHudMoveDownByTheInsetAndTheFieldEndsBelowThem) {
  std::map<std::string, float> sinMuesca;
  float campoSinMuesca = 0;
  for (float inset : {0.0f, 90.0f}) {
    SCOPED_TRACE(inset);
    Start(inset);
    Sc_Gameplay& g = Play();
    const float muesca = world->SafeAreaTopInWorld();
    EXPECT_NEAR(muesca, inset / kPantalla.y * 10, 1e-4) << "the camera shows 10 units of height";
    for (const char* path : kHud) {
      ASSERT_NE(Obj(path), nullptr) << path;
      EXPECT_LE(Top(path), kPantalla.y - inset + 0.5f) << path << " lies below the notch";
      if (inset == 0)
        sinMuesca[path] = Top(path);
      else
        EXPECT_NEAR(Top(path), sinMuesca[path] - inset, 0.5f) << path << " moved by the inset, no more";
    }
    EXPECT_NEAR(BarTop("Encabezado"), ScreenTopInWorld() - muesca, 1e-3) << "the header hangs from the safe top";
    const pe::GameObject* cab = world->Find("Encabezado");
    EXPECT_LE(g.limitesC.w, BarTop("Encabezado") - cab->localScale.y + 1e-3f) << "the field ends under the header";
    if (inset == 0)
      campoSinMuesca = g.limitesC.w;
    else
      EXPECT_NEAR(g.limitesC.w, campoSinMuesca - muesca, 1e-4);
  }
}

TEST_F(SafeAreaTest, TheMenusTopBarsMoveDownByTheInset) {
  float cabeza = 0;
  for (float inset : {0.0f, 84.0f}) {
    SCOPED_TRACE(inset);
    Start(inset);
    Main();
    EXPECT_LE(Top("Canvas/AjustesBtn"), kPantalla.y - inset - 0.02f * kPantalla.y) << "the gear keeps a margin";
    const float y = world->Find("Encabezado")->Position().y;
    if (inset == 0)
      cabeza = y;
    else
      EXPECT_NEAR(y, cabeza - world->SafeAreaTopInWorld(), 1e-4) << "the header moved down by the inset";
    ASSERT_TRUE(world->LoadSceneNow("Shop"));
    run->Frame();
    for (const char* path : {"Canvas/Back", "Canvas/Joyas"})
      EXPECT_LE(Top(path), kPantalla.y - inset - 0.01f * kPantalla.y) << path;
  }
}

}  // namespace
