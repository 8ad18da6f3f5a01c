#include <gtest/gtest.h>

#include <filesystem>

#include "platform/headless/Headless.h"
#include "tests/support/TempDir.h"
#include "tools/HiResScreenShots.h"

namespace {

TEST(HiResScreenShotsTest, NameFollowsTheFolderSizeAndLocalTime) {
  std::tm t{};
  t.tm_year = 2019 - 1900;
  t.tm_mon = 4;
  t.tm_mday = 4;
  t.tm_hour = 13;
  t.tm_min = 7;
  t.tm_sec = 9;
  EXPECT_EQ(HiResScreenShots::ScreenShotNameAt("shots", 2550, 3300, t),
            "shots/screenshots/screen_2550x3300_2019-05-04_13-07-09.png");
  t.tm_hour = 0;
  t.tm_sec = 59;
  EXPECT_EQ(HiResScreenShots::ScreenShotNameAt("", 7, 12, t), "/screenshots/screen_7x12_2019-05-04_00-07-59.png");
}

TEST(HiResScreenShotsTest, KeyOrCallTakesOnePictureAtFrameEndInTheScreenshotsFolder) {
  testsupport::TempDir dir;
  pe::World world;
  world.screenshotFolder = dir.str();
  std::vector<std::string> captured;
  world.captureScreen = [&](const std::string& path, std::string*) {
    captured.push_back(path);
    return true;
  };
  world.RegisterScene("S", [](pe::World& w) { w.Create("Tool").Add<HiResScreenShots>(); });
  world.LoadSceneNow("S");
  pe::HeadlessBackend run(world);
  run.Frame();
  auto* tool = world.Find("Tool")->Get<HiResScreenShots>();
  tool->TakeHiResShot();
  tool->TakeHiResShot();
  run.Frame();
  ASSERT_EQ(captured.size(), 1u);
  EXPECT_EQ(captured[0].rfind(dir.str() + "/screenshots/screen_2550x3300_", 0), 0u);
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "screenshots"));
  EXPECT_FALSE(tool->takeHiResShot);
  world.input.PressKey("k");
  run.Frame();
  EXPECT_EQ(captured.size(), 2u);
  run.Frame();
  EXPECT_EQ(captured.size(), 2u);
}

}  // namespace
