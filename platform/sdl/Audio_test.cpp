#include "platform/sdl/Audio.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

using namespace pe;
using psdl::AudioOutput;

namespace {

// SDL's dummy audio driver plays into nothing and records silence: a device everywhere.
class AudioTest : public ::testing::Test {
 protected:
  void SetUp() override { setenv("SDL_AUDIODRIVER", "dummy", 1); }
  void TearDown() override { setenv("SDL_AUDIODRIVER", "dummy", 1); }
  World world;
};

TEST_F(AudioTest, PumpMixesTheWorldUpToTheQueueTargetAndClosingHandsTheMixerBack) {
  AudioSource* source = nullptr;
  world.RegisterScene("T", [&](World& w) {
    auto& o = w.Create("Music");
    source = &o.Add<AudioSource>();
    source->clip = AudioClip::Create("tone", AudioOutput::kRate * 2, 1, AudioOutput::kRate);
    source->loop = true;
  });
  ASSERT_TRUE(world.LoadSceneNow("T"));
  source->Play();

  AudioOutput out(world);
  std::string err;
  ASSERT_TRUE(out.Open(&err)) << err;
  EXPECT_TRUE(world.audioDevice);
  const int target = static_cast<int>(AudioOutput::kRate * AudioOutput::kQueueSeconds);
  int mixed = out.Pump();
  EXPECT_GT(mixed, target * 0.6);  // the device may already have taken a little
  EXPECT_LE(mixed, target);
  EXPECT_NEAR(source->position(), mixed, 1) << "the mixer moved the source by what it mixed";
  EXPECT_LE(out.QueuedFrames(), target) << "never more than the target waits";
  EXPECT_LT(out.Pump(), target / 2) << "a full queue is only topped up";

  out.Close();
  EXPECT_FALSE(world.audioDevice);
  EXPECT_EQ(out.Pump(), 0);
}

TEST_F(AudioTest, WithoutADeviceTheGameStaysSilentAndTheMicrophoneAbsent) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  AudioOutput out(world);
  std::string err;
  EXPECT_FALSE(out.Open(&err));
  EXPECT_FALSE(err.empty());
  EXPECT_FALSE(world.audioDevice);
  EXPECT_EQ(out.Pump(), 0);

  psdl::SdlMicrophone mic;
  EXPECT_FALSE(mic.Present());
  EXPECT_FALSE(mic.Open(44100));
  std::vector<float> heard;
  mic.Read(heard, 1000, 0.1f);
  EXPECT_TRUE(heard.empty());
}

TEST_F(AudioTest, MicrophoneOpensTheDefaultCaptureDeviceAndReadsAtMostWhatIsAsked) {
  psdl::SdlMicrophone mic;
  ASSERT_TRUE(mic.Present());
  ASSERT_TRUE(mic.Open(44100));
  std::vector<float> heard{0.5f};
  for (int i = 0; i < 50 && heard.size() < 200; ++i) {
    SDL_Delay(20);  // let the device record
    size_t before = heard.size();
    mic.Read(heard, 64, 0.02f);
    ASSERT_LE(heard.size() - before, 64u) << "never more than asked for";
  }
  EXPECT_GE(heard.size(), 200u) << "what the device recorded arrives";
  EXPECT_EQ(heard.front(), 0.5f) << "reading appends";
  mic.Close();
  size_t n = heard.size();
  mic.Read(heard, 64, 0.02f);
  EXPECT_EQ(heard.size(), n);
}

}  // namespace
