// Every scene's layout has the objects its behaviours bind by name: a renamed or removed
// object fails here with its name, not later as a behaviour that quietly skips its work.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "manager/Sc_GameManager.h"
#include "platform/engine/World.h"
#include "platform/headless/Headless.h"
#include "platform/services/Services.h"
#include "scenes/Scenes.h"
#include "tests/support/TempDir.h"

namespace {

class SceneLayout : public ::testing::TestWithParam<const char*> {};

TEST_P(SceneLayout, HasEveryNameItsBehavioursBind) {
  testsupport::TempDir dir;
  pe::World world;
  world.dataPath = dir.str();
  world.SetScreenSize({540, 960});
  world.random.Seed(7);
  ps::Services services(dir.path(), true);
  world.services = &services;
  scenes::RegisterAll(world);
  pe::HeadlessBackend run(world);
  // Through the first scene, as the game starts, so that the manager and the overlay live on.
  ASSERT_TRUE(world.LoadSceneNow("MainScreen"));
  scenes::BuildServiceOverlay(world);  // the leaderboard and the advert card, in every scene
  run.Frames(2);
  const std::string scene = GetParam();
  if (scene != "MainScreen") {
    world.layoutReports.clear();  // the first scene's own are its test's
    ASSERT_TRUE(world.LoadScene(scene));
    run.Frames(3);
  }
  ASSERT_EQ(world.activeScene(), scene);
  for (const std::string& m : pe::MissingLayoutNames(world)) ADD_FAILURE() << scene << " lacks " << m;
  for (const std::string& r : world.layoutReports) ADD_FAILURE() << scene << ": " << r;
}

// On a plain and a tall phone with a notch, the game's overlays leave what the player reads
// alone: the shuffle band keeps below the booster pills, and the new record's turning,
// swelling sunburst (its rays reach about 300 units out) stays under the header's score.
TEST(GameLayout, HazardBandAndRecordBurstKeepClearOfPillsAndScore) {
  for (pe::Vec2 screen : {pe::Vec2{540, 960}, pe::Vec2{1080, 2400}}) {
    SCOPED_TRACE(std::to_string(int(screen.x)) + "x" + std::to_string(int(screen.y)));
    testsupport::TempDir dir;
    pe::World world;
    world.dataPath = dir.str();
    world.SetScreenSize(screen);
    world.safeAreaTop = screen.y > 2000 ? 84 : 0;
    ps::Services services(dir.path(), true);
    world.services = &services;
    scenes::RegisterAll(world);
    pe::HeadlessBackend run(world);
    ASSERT_TRUE(world.LoadSceneNow("MainScreen"));
    run.Frames(2);
    ASSERT_NE(Sc_GameManager::Of(world), nullptr);
    Sc_GameManager::Of(world)->tut = true;  // a player past the tutorial: the booster panel is up
    ASSERT_TRUE(world.LoadScene("ClassicGame"));
    run.Frames(3);
    auto at = [&](const std::string& path) {
      pe::GameObject* o = world.FindPath(path);
      EXPECT_NE(o, nullptr) << path;
      return o ? pe::ScreenRect(*o) : pe::Rect{};
    };
    const pe::Rect band = at("HUD/Peligro2");
    for (const char* pill : {"HUD/Items/0", "HUD/Items/1", "HUD/Items/2"}) {
      const pe::Rect p = at(pill);
      // Screen y grows upwards here or downwards; either way the two spans must not meet.
      const bool apart = band.y + band.h <= p.y + 0.5f || p.y + p.h <= band.y + 0.5f;
      EXPECT_TRUE(apart) << pill << " under the band";
    }
    const pe::Rect score = at("HUD/Puntos");
    const pe::Rect burst = at("Overlay/Estela");
    const pe::Rect card = at("Overlay/RetryMenu/Scores");
    const pe::Rect title = at("Overlay/NewRecord");
    const float reach = burst.h * 300.0f / 470.0f;  // turning and swelling
    const float cy = burst.y + burst.h * 0.5f;
    // The nearer edge of a rectangle above or below the burst's centre.
    auto near = [&](const pe::Rect& r) { return r.y > cy ? r.y : r.y + r.h; };
    EXPECT_GE(std::abs(near(score) - cy), reach) << "the rays reach the score";
    EXPECT_GE(std::abs(near(card) - cy), reach) << "the rays reach the end card";
    EXPECT_TRUE(title.y >= card.y + card.h || title.y + title.h <= card.y) << "the title lies on the end card";
  }
}

INSTANTIATE_TEST_SUITE_P(Scenes, SceneLayout,
                         ::testing::Values("MainScreen", "ClassicGame", "Shop", "Unlockables", "Customs", "Records",
                                           "Tutorial"),
                         [](const ::testing::TestParamInfo<const char*>& p) { return std::string(p.param); });

}  // namespace
