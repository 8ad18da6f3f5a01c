#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "manager/PlayerData.h"
#include "platform/headless/ScriptMicrophone.h"
#include "platform/headless/Headless.h"
#include "platform/io/Files.h"
#include "platform/io/RecordStream.h"
#include "sounds/Customs.h"
#include "sounds/Sc_GrabarData.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TempDir.h"

using namespace pe;

namespace {

using Bytes = std::vector<std::uint8_t>;

std::vector<std::uint32_t> Bits(const std::vector<float>& v) {
  std::vector<std::uint32_t> b;
  for (float f : v) b.push_back(std::bit_cast<std::uint32_t>(f));
  return b;
}

TEST(CustomsRecord, KeepsTheClipBitForBit) {
  auto clip = AudioClip::Create("x", 3, 2, 8000);
  clip->samples = {0.5f, -0.0f, std::numeric_limits<float>::denorm_min(), -1.0f,
                   std::numeric_limits<float>::quiet_NaN(), 3.5f};
  Bytes file = EncodeCustoms({clip});
  EXPECT_EQ(file, EncodeCustoms({clip}));
  Customs back;
  std::string error;
  ASSERT_TRUE(DecodeCustoms(file, back, &error)) << error;
  ASSERT_NE(back.myAudioClip, nullptr);
  EXPECT_EQ(back.myAudioClip->channels, 2);
  EXPECT_EQ(back.myAudioClip->frequency, 8000);
  EXPECT_EQ(Bits(back.myAudioClip->samples), Bits(clip->samples));

  auto record = pio::ReadRecordStream(file, nullptr);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->className, "Customs");
  EXPECT_EQ(record->Get<std::int32_t>("myAudioClip.channels"), 2);
  EXPECT_EQ(record->Get<std::int32_t>("myAudioClip.frequency"), 8000);
  EXPECT_EQ(record->GetArray<float>("myAudioClip.samples").value_or(std::vector<float>{}).size(), 6u);

  ASSERT_TRUE(DecodeCustoms(EncodeCustoms({nullptr}), back, &error)) << error;
  EXPECT_EQ(back.myAudioClip, nullptr);
}

TEST(CustomsRecord, RejectsWhatIsNotACustomsRecordAndLeavesTheResultAlone) {
  auto make = [](auto&& fill) {
    pio::RecordClass r("Customs", "Lib");
    fill(r);
    return pio::WriteRecordStream(r);
  };
  const std::vector<float> three{0.1f, 0.2f, 0.3f};
  struct Case {
    const char* what;
    Bytes bytes;
  };
  const Case cases[] = {
      {"another object", EncodePlayerData(PlayerData{})},
      {"cut short", [] {
         auto b = EncodeCustoms({AudioClip::Create("x", 4, 1, 100)});
         b.resize(b.size() - 3);
         return b;
       }()},
      {"frequency as a float", make([&](pio::RecordClass& r) {
         r.Add<std::int32_t>("myAudioClip.channels", 1).Add<float>("myAudioClip.frequency", 1).AddArray<float>(
             "myAudioClip.samples", three);
       })},
      {"samples as integers", make([&](pio::RecordClass& r) {
         std::vector<std::int32_t> ints{1, 2};
         r.Add<std::int32_t>("myAudioClip.channels", 1).Add<std::int32_t>("myAudioClip.frequency", 1).AddArray<std::int32_t>(
             "myAudioClip.samples", ints);
       })},
      {"half a frame", make([&](pio::RecordClass& r) {
         r.Add<std::int32_t>("myAudioClip.channels", 2).Add<std::int32_t>("myAudioClip.frequency", 100).AddArray<float>(
             "myAudioClip.samples", three);
       })},
      {"no channels", make([&](pio::RecordClass& r) {
         r.Add<std::int32_t>("myAudioClip.channels", 0).Add<std::int32_t>("myAudioClip.frequency", 100).AddArray<float>(
             "myAudioClip.samples", three);
       })},
      {"a member too many", make([&](pio::RecordClass& r) {
         r.Add<std::int32_t>("myAudioClip.channels", 1).Add<std::int32_t>("myAudioClip.frequency", 100).AddArray<float>(
             "myAudioClip.samples", three).Add<bool>("extra", true);
       })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto keep = AudioClip::Create("keep", 1, 1, 1);
    Customs out{keep};
    std::string error;
    EXPECT_FALSE(DecodeCustoms(c.bytes, out, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(out.myAudioClip, keep);
  }
}

// A scene whose "Grabadora" carries the single-clip recorder and its audio source.
class GrabarDataTest : public ::testing::Test {
 protected:
  void Boot() {
    run.reset();
    world.reset();
    world = std::make_unique<World>();
    world->dataPath = dir.str();
    world->microphone = mic;
    world->RegisterScene("Rec", [](World& w) {
      auto& o = w.Create("Grabadora");
      o.Add<Sc_GrabarData>();
      o.Add<AudioSource>();
    });
    run = std::make_unique<HeadlessBackend>(*world);
    ASSERT_TRUE(world->LoadSceneNow("Rec"));
    run->Frame();
  }
  Sc_GrabarData& g() { return *world->Find("Grabadora")->Get<Sc_GrabarData>(); }
  std::filesystem::path file() const { return dir.path() / "Customs.dat"; }

  testsupport::TempDir dir;
  std::shared_ptr<ScriptMicrophone> mic = ScriptMicrophone::Sine(220, 0.8f);
  std::unique_ptr<World> world;
  std::unique_ptr<HeadlessBackend> run;
};

TEST_F(GrabarDataTest, ARecordingIsSavedAfterThreeSecondsAndComesBackOnTheNextStart) {
  Boot();
  EXPECT_FALSE(pio::Exists(file()));
  g().Grabar(4);
  EXPECT_TRUE(g().grabando);
  EXPECT_EQ(g().current, 4);
  run->Seconds(2.9f);
  EXPECT_FALSE(pio::Exists(file()));
  run->Seconds(0.15f);
  ASSERT_TRUE(pio::Exists(file()));
  EXPECT_FALSE(g().grabando);
  EXPECT_EQ(g().auSource->clip, g().myAudioClip);
  EXPECT_FALSE(g().auSource->isPlaying());  // not played back
  const std::vector<float> recorded = g().myAudioClip->samples;
  ASSERT_EQ(recorded.size(), 3u * 44100u);
  EXPECT_EQ(recorded[3 * 44100 - 1], mic->SampleAt(3 * 44100 - 1, 44100));  // the whole length was heard

  Boot();  // a new run of the screen reads it back
  ASSERT_NE(g().myAudioClip, nullptr);
  EXPECT_EQ(Bits(g().myAudioClip->samples), Bits(recorded));
  EXPECT_EQ(g().myAudioClip->frequency, 44100);
  EXPECT_EQ(g().auSource->clip, g().myAudioClip);
  EXPECT_FALSE(g().auSource->isPlaying());
  g().Play();
  EXPECT_TRUE(g().auSource->isPlaying());
}

TEST_F(GrabarDataTest, AnEarlyStopSavesAtOnceAndASecondRecordIsIgnored) {
  Boot();
  g().Grabar(1);
  ClipPtr first = g().myAudioClip;
  run->Seconds(1);
  g().Grabar(2);
  EXPECT_EQ(g().current, 1);
  EXPECT_EQ(g().myAudioClip, first);
  g().PararGrabacion();
  ASSERT_TRUE(pio::Exists(file()));
  EXPECT_FALSE(g().IsInvoking());
  const Bytes saved = testsupport::FileBytes(file());
  run->Seconds(3);
  EXPECT_EQ(testsupport::FileBytes(file()), saved);  // no second save came
  Customs back;
  ASSERT_TRUE(DecodeCustoms(saved, back, nullptr));
  ASSERT_NE(back.myAudioClip, nullptr);
  ASSERT_EQ(back.myAudioClip->samples.size(), 3u * 44100u);
  EXPECT_EQ(back.myAudioClip->samples[44100 + 5000], 0.0f);  // heard for a second only
  EXPECT_NE(back.myAudioClip->samples[5000], 0.0f);
}

TEST_F(GrabarDataTest, AFileOfAnotherObjectIsRejectedWithAnErrorAndNothingLoads) {
  ASSERT_TRUE(pio::WriteAtomic(file(), EncodePlayerData(PlayerData{}), nullptr));
  testing::internal::CaptureStderr();
  Boot();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Customs.dat"), std::string::npos) << err;
  EXPECT_NE(err.find("PlayerData"), std::string::npos) << err;
  EXPECT_EQ(g().myAudioClip, nullptr);
  EXPECT_FALSE(g().LoadLocal());
  std::filesystem::remove(file());
  EXPECT_TRUE(g().LoadLocal());  // no file: nothing to load, nothing wrong
}

TEST_F(GrabarDataTest, WithoutAMicrophoneNothingIsRecorded) {
  mic = nullptr;
  Boot();
  g().Grabar(3);
  EXPECT_FALSE(g().grabando);
  EXPECT_FALSE(g().IsInvoking());
  EXPECT_EQ(g().myAudioClip, nullptr);
}

}  // namespace
