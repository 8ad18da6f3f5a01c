// Every scene's layout has the objects its behaviours bind by name: a renamed or removed
// object fails here with its name, not later as a behaviour that quietly skips its work.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "manager/Sc_GameManager.h"
#include "platform/engine/World.h"
#include "platform/headless/Headless.h"
#include "platform/services/Services.h"
#include "scenes/Scenes.h"
#include "tests/support/TempDir.h"

namespace {

class SceneLayout : public ::testing::TestWithParam<const char*> {
 protected:
  void TearDown() override { Sc_GameManager::control = nullptr; }
};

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

INSTANTIATE_TEST_SUITE_P(Scenes, SceneLayout,
                         ::testing::Values("MainScreen", "ClassicGame", "Shop", "Unlockables", "Customs", "Records",
                                           "Tutorial"),
                         [](const ::testing::TestParamInfo<const char*>& p) { return std::string(p.param); });

}  // namespace
