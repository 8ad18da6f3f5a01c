#include "screens/Sc_MainMenu.h"

#include "tests/support/TestGame.h"

namespace {

using namespace pe;
using testsupport::ScreenTest;

class MainMenuTest : public ScreenTest {};

TEST_F(MainMenuTest, FrameFollowsTheScreenWhateverItsShape) {
  for (Vec2 screen : {Vec2{540, 960}, Vec2{1080, 2340}, Vec2{1536, 2048}}) {
    SCOPED_TRACE(screen.x);
    Boot("English", screen);
    const float xr = world->camera.ScreenToWorldPoint({screen.x, 0}).x;
    const float yb = world->camera.ScreenToWorldPoint({0, 0}).y;
    const float yt = world->camera.ScreenToWorldPoint({0, screen.y}).y;
    EXPECT_FLOAT_EQ(Obj("BordeIz").Position().x, -xr);
    EXPECT_FLOAT_EQ(Obj("BordeDe").Position().x, xr);
    EXPECT_FLOAT_EQ(Obj("BordeAb").Position().y, yb);
    EXPECT_FLOAT_EQ(Obj("BordeAr").Position().y, yt);
    EXPECT_EQ(Obj("BordeIz").localScale, (Vec3{0.1f, 2 * yb, 1}));
    for (const char* barra : {"BordeAb", "BordeAr", "Pie", "Encabezado"})
      EXPECT_EQ(Obj(barra).localScale, (Vec3{2 * xr, 0.1f, 1})) << barra;
    EXPECT_EQ(Obj("Paleta").localScale, (Vec3{0.15f * xr, 0.15f * xr, 1}));
    auto* menu = Obj("Main Camera").Get<Sc_MainMenu>();
    EXPECT_EQ(menu->w, screen.x);
    EXPECT_EQ(menu->h, screen.y);
    TearDown();
  }
}

TEST_F(MainMenuTest, OpeningTheMainScreenRestoresNormalSpeed) {
  Boot();
  world->time.timeScale = 0;  // as a paused game leaves it
  Load("MainScreen");
  EXPECT_EQ(world->time.timeScale, 1);
}

}  // namespace
