#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/engine/World.h"
#include "platform/headless/Headless.h"
#include "scenes/Scenes.h"

namespace {

using namespace pe;

// The sounds are made only for a world that plays them through a device, off the frame,
// and arrive at the length the game was told from the start.
TEST(SoundAssetsTest, MadeOnlyOnceADevicePlaysAndArriveAtTheirAnnouncedLength) {
  World world;
  scenes::RegisterAssets(world);
  world.RegisterScene("Empty", [](World&) {});
  world.LoadSceneNow("Empty");
  HeadlessBackend run(world);
  ClipPtr layer = world.resources.LoadClip("music/layer0");
  ClipPtr hit = world.resources.LoadClip("fx/hit");
  ASSERT_TRUE(layer && hit);
  const int layerLength = layer->lengthSamples();
  EXPECT_GT(layerLength, 4 * 44100);
  EXPECT_GT(hit->lengthSamples(), 0);

  run.Frames(30);
  EXPECT_TRUE(layer->samples.empty()) << "no device, no synthesis";

  world.audioDevice = true;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (layer->samples.empty() && std::chrono::steady_clock::now() < until) {
    run.Frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_FALSE(layer->samples.empty());
  EXPECT_EQ(layer->lengthSamples(), layerLength);
  EXPECT_FALSE(hit->samples.empty());
}

}  // namespace
