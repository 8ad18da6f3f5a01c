#include <gtest/gtest.h>

#include <cmath>

#include "platform/headless/ScriptMicrophone.h"
#include "platform/engine/World.h"
#include "platform/headless/Headless.h"

using namespace pe;

namespace {

// An input whose presence and openings the test controls and counts.
class FakeInput : public MicrophoneInput {
 public:
  bool present = true;
  bool openOk = true;
  int opens = 0, closes = 0;
  float value = 0.25f;
  bool Present() const override { return present; }
  std::string DeviceName() const override { return "Fake"; }
  bool Open(int) override { return ++opens, openOk; }
  void Close() override { ++closes; }
  void Read(std::vector<float>& out, int maxFrames, float) override {
    for (int i = 0; i < std::min(maxFrames, 100); ++i) out.push_back(value);
  }
};

class MicrophoneTest : public ::testing::Test {
 protected:
  World world;
  HeadlessBackend run{world};
  std::shared_ptr<FakeInput> fake = std::make_shared<FakeInput>();
};

TEST_F(MicrophoneTest, RecordingFillsTheClipFrameByFrameAndEndsWhenFull) {
  auto sine = ScriptMicrophone::Sine(440, 0.5f);
  world.microphone = sine;
  EXPECT_EQ(world.recorder.devices(), std::vector<std::string>{"Script microphone"});
  ClipPtr clip = world.recorder.Start("", false, 3, 44100);
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(clip->lengthSamples(), 3 * 44100);
  EXPECT_EQ(clip->channels, 1);
  EXPECT_EQ(clip->frequency, 44100);
  EXPECT_TRUE(world.recorder.IsRecording(""));

  run.Frames(2);
  EXPECT_EQ(world.recorder.GetPosition(""), 2 * 735);
  EXPECT_EQ(clip->samples[2 * 735], 0.0f);  // not heard yet
  run.Frames(178);
  EXPECT_FALSE(world.recorder.IsRecording(""));
  EXPECT_FALSE(sine->isOpen());
  for (int n : {0, 1, 100, 735, 44100, 3 * 44100 - 1}) {
    const float want = static_cast<float>(0.5 * std::sin(6.283185307179586 * 440.0 * n / 44100.0));
    EXPECT_EQ(clip->samples[static_cast<size_t>(n)], want) << n;
  }
}

TEST_F(MicrophoneTest, LoopingRecordingWrapsAndEndKeepsWhatWasHeard) {
  world.microphone = fake;
  ClipPtr clip = world.recorder.Start("Fake", true, 1, 150);
  ASSERT_NE(clip, nullptr);
  run.Frame();  // 100 frames heard
  fake->value = 0.75f;
  run.Frame();  // 50 more fill the clip, the next 50 overwrite its start
  EXPECT_EQ(world.recorder.GetPosition(""), 50);
  EXPECT_EQ(clip->samples[0], 0.75f);
  EXPECT_EQ(clip->samples[99], 0.25f);
  EXPECT_EQ(clip->samples[149], 0.75f);
  world.recorder.End("");
  EXPECT_FALSE(world.recorder.IsRecording(""));
  EXPECT_EQ(world.recorder.GetPosition(""), 0);
  EXPECT_EQ(fake->closes, 1);
  run.Frame();
  EXPECT_EQ(clip->samples[60], 0.25f);
}

TEST_F(MicrophoneTest, StartRefusesWhatItCannotRecord) {
  EXPECT_TRUE(world.recorder.devices().empty());
  EXPECT_EQ(world.recorder.Start("", false, 3, 44100), nullptr);  // no input at all
  world.microphone = fake;
  fake->present = false;
  EXPECT_TRUE(world.recorder.devices().empty());
  EXPECT_EQ(world.recorder.Start("", false, 3, 44100), nullptr);
  fake->present = true;
  EXPECT_EQ(world.recorder.Start("Other", false, 3, 44100), nullptr);
  EXPECT_EQ(world.recorder.Start("", false, 0, 44100), nullptr);
  EXPECT_EQ(world.recorder.Start("", false, 3, 0), nullptr);
  EXPECT_EQ(world.recorder.Start("", false, 3601, 44100), nullptr);
  fake->openOk = false;
  EXPECT_EQ(world.recorder.Start("", false, 3, 44100), nullptr);
  EXPECT_FALSE(world.recorder.IsRecording(""));
}

TEST_F(MicrophoneTest, ReplacedInputCarriesTheRecordingOnAndARemovedOneEndsIt) {
  world.microphone = fake;
  ClipPtr clip = world.recorder.Start("", false, 1, 1000);
  run.Frame();
  auto second = std::make_shared<FakeInput>();
  second->value = -0.5f;
  world.microphone = second;
  run.Frame();
  EXPECT_EQ(fake->closes, 1);
  EXPECT_EQ(second->opens, 1);
  EXPECT_EQ(clip->samples[99], 0.25f);
  EXPECT_EQ(clip->samples[100], -0.5f);
  world.microphone = nullptr;
  run.Frame();
  EXPECT_FALSE(world.recorder.IsRecording(""));
  EXPECT_EQ(second->closes, 1);
}

TEST(ScriptMicrophone, CarriesFractionsOfFramesAndLosesWhatDoesNotFit) {
  auto mic = ScriptMicrophone::Sine(100, 1);
  std::vector<float> out;
  const float dt = 1.0f / 64;  // 344.53125 frames at 22050 Hz
  mic->Read(out, 1000, dt);    // not open: hears nothing
  EXPECT_TRUE(out.empty());
  ASSERT_TRUE(mic->Open(22050));
  std::vector<size_t> sizes;
  for (int i = 0; i < 4; ++i) {
    size_t before = out.size();
    mic->Read(out, 1000, dt);
    sizes.push_back(out.size() - before);
  }
  EXPECT_EQ(sizes, (std::vector<size_t>{344, 345, 344, 345}));
  mic->Read(out, 10, dt);  // 344 heard, 10 kept: time goes on regardless
  EXPECT_EQ(out.size(), 1378u + 10u);
  mic->Read(out, 1000, dt);
  EXPECT_EQ(out.back(), mic->SampleAt(2066, 22050));  // six reads hear frames 0 to 2066
  ASSERT_TRUE(mic->Open(22050));  // opening again starts the signal again
  out.clear();
  mic->Read(out, 1000, dt);
  EXPECT_EQ(out[0], 0.0f);
  EXPECT_EQ(out[55], static_cast<float>(std::sin(6.283185307179586 * 100.0 * 55 / 22050.0)));
}

TEST(ScriptMicrophone, PlaysAClipOnceMixedToMonoAtTheOpenedRate) {
  auto clip = AudioClip::Create("stereo", 3, 2, 64);
  clip->samples = {0.2f, 0.4f, -0.2f, -0.6f, 1.0f, 0.0f};
  auto mic = ScriptMicrophone::Playing(clip);
  ASSERT_TRUE(mic->Open(128));  // twice the clip's rate: every other value lies between two frames
  std::vector<float> out;
  mic->Read(out, 100, 0.0625f);
  ASSERT_EQ(out.size(), 8u);
  const std::vector<float> want{0.3f, -0.05f, -0.4f, 0.05f, 0.5f, 0.25f, 0, 0};
  for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(out[i], want[i], 1e-6) << i;

  std::string error;
  EXPECT_EQ(ScriptMicrophone::Wav("no/such/file.wav", &error), nullptr);
  EXPECT_NE(error.find("no/such/file.wav"), std::string::npos);
}

}  // namespace
