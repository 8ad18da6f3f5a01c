// The window's full screen and the player's setting stay in step, whichever side changes.

#include "app/WindowLoop.h"

#include <gtest/gtest.h>

#include "manager/Settings.h"
#include "scenes/SettingsPanel.h"
#include "scenes/UiKit.h"
#include "screens/Sc_Settings.h"
#include "tests/support/TempDir.h"

namespace {

// A stand-in window: full screen or not, and whether the system lets it change.
struct Window {
  bool fullscreen = false;
  bool allowed = true;
  int toggles = 0;
  std::function<bool()> Toggle() {
    return [this] {
      ++toggles;
      if (allowed) fullscreen = !fullscreen;
      return fullscreen;
    };
  }
};

class FullscreenTest : public ::testing::Test {
 protected:
  FullscreenTest() {
    world.dataPath = dir.str();
    world.RegisterScene("ConAjustes",
                        [](pe::World& w) { scenes::BuildSettingsPanel(w, scenes::ui::MakeCanvas(w, "Canvas")); });
    world.RegisterScene("SinAjustes", [](pe::World& w) { w.Create("Nada"); });
  }
  void Load(const char* scene) {
    ASSERT_TRUE(world.LoadSceneNow(scene));
    world.Step(1.0f / 60);
  }
  void Frame() {
    sync.Sync(window.fullscreen, window.Toggle());
    world.Step(1.0f / 60);
  }
  Sc_Settings& settings() { return *world.FindBehaviour<Sc_Settings>(); }

  testsupport::TempDir dir;
  pe::World world;
  app::FullscreenSetting sync{world};
  Window window;
};

TEST_F(FullscreenTest, TheSavedSettingIsAppliedOnceAtStart) {
  Settings s;
  s.fullscreen = true;
  ASSERT_TRUE(SaveSettings(world, s));
  Load("ConAjustes");
  for (int i = 0; i < 5; ++i) Frame();
  EXPECT_TRUE(window.fullscreen);
  EXPECT_EQ(window.toggles, 1);
}

TEST_F(FullscreenTest, TheScreenToggleMovesTheWindowAndTheKeyboardToggleIsSaved) {
  Load("ConAjustes");
  Frame();
  EXPECT_EQ(window.toggles, 0) << "windowed by default";
  settings().AlternarPantalla();
  Frame();
  EXPECT_TRUE(window.fullscreen);
  // F11 in the window backend:
  window.fullscreen = false;
  Frame();
  EXPECT_FALSE(settings().fullscreen);
  EXPECT_FALSE(LoadSettings(world).fullscreen);
  EXPECT_EQ(window.toggles, 1) << "the keyboard's toggle is not undone";
  window.fullscreen = true;
  Load("SinAjustes");
  Frame();
  EXPECT_TRUE(LoadSettings(world).fullscreen) << "saved also where no settings screen is open";
  Load("ConAjustes");
  EXPECT_TRUE(settings().fullscreen);
}

TEST_F(FullscreenTest, RefusedAtStartItIsNotAskedAgainButStaysTheWish) {
  Settings s;
  s.fullscreen = true;
  ASSERT_TRUE(SaveSettings(world, s));
  window.allowed = false;
  Load("ConAjustes");
  for (int i = 0; i < 5; ++i) Frame();
  EXPECT_EQ(window.toggles, 1);
  EXPECT_TRUE(LoadSettings(world).fullscreen);
}

TEST_F(FullscreenTest, AWindowThatCannotGoFullScreenTakesTheSettingBack) {
  Load("ConAjustes");
  Frame();
  window.allowed = false;
  settings().AlternarPantalla();
  Frame();
  Frame();
  EXPECT_EQ(window.toggles, 1) << "asked once, not every frame";
  EXPECT_FALSE(settings().fullscreen);
  EXPECT_FALSE(LoadSettings(world).fullscreen);
}

}  // namespace

// Display frames of any length become whole fixed steps, with no time lost or invented.
TEST(FixedStepsTest, DisplayFramesBecomeWholeFixedSteps) {
  struct Case {
    const char* what;
    double frame;
    int frames;
    int steps;
  } cases[] = {
      {"60 Hz display", 1.0 / 60, 120, 120},
      {"120 Hz display", 1.0 / 120, 240, 120},
      {"144 Hz display", 1.0 / 144, 288, 120},
      {"30 Hz display", 1.0 / 30, 60, 120},
  };
  for (const Case& c : cases) {
    app::FixedSteps steps(1.0 / 60);
    int total = 0;
    for (int i = 0; i < c.frames; ++i) total += steps.Take(c.frame);
    EXPECT_EQ(total, c.steps) << c.what;
  }
}

TEST(FixedStepsTest, AStallRunsAFewStepsAndForgetsTheRest) {
  app::FixedSteps steps(1.0 / 60, 4);
  EXPECT_EQ(steps.Take(2.0), 4);
  EXPECT_EQ(steps.Take(1.0 / 60), 1);
  EXPECT_EQ(steps.Take(0.25 / 60), 0);
}
