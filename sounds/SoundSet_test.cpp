// The manager's loading of the nine recorded sounds, against real WAV files on disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "manager/PlayerData.h"
#include "manager/Sc_GameManager.h"
#include "platform/headless/Headless.h"
#include "platform/io/Files.h"
#include "sounds/Sc_Guardar.h"
#include "tests/support/TempDir.h"

using namespace pe;

namespace {

class SoundSetTest : public ::testing::Test {
 protected:
  // Starts the game on a scene holding the manager and the seven colour players, each
  // with a default clip of its own.
  void Boot(bool customFX = false) {
    if (customFX) {
      PlayerData d;
      d.customFX = true;
      ASSERT_TRUE(pio::WriteAtomic(dir.path() / "playerInfo.dat", EncodePlayerData(d), nullptr));
    }
    world = std::make_unique<World>();
    world->dataPath = dir.str();
    world->RegisterScene("Juego", [this](World& w) {
      w.Create("GameManager").Add<Sc_GameManager>();
      for (int k = 1; k <= 9; ++k) {
        auto& src = w.Create("s" + std::to_string(k)).Add<AudioSource>();
        src.clip = AudioClip::Create("default" + std::to_string(k), 10, 1, 44100);
        defaults[static_cast<size_t>(k - 1)] = src.clip;
      }
    });
    run = std::make_unique<HeadlessBackend>(*world);
    ASSERT_TRUE(world->LoadSceneNow("Juego"));
  }
  void TearDown() override {
    run.reset();
    world.reset();
  }
  Sc_GameManager& gm() { return *Sc_GameManager::Of(*world); }
  AudioSource& player(int k) { return *world->Find("s" + std::to_string(k))->Get<AudioSource>(); }
  void Record(int slot, int frames, float value = 0.5f) {
    auto clip = AudioClip::Create("r", frames, 1, 44100);
    std::fill(clip->samples.begin(), clip->samples.end(), value);
    ASSERT_TRUE(Sc_Guardar::Save(dir.str(), "sonido" + std::to_string(slot), *clip));
  }
  void WriteRaw(int slot, const std::vector<std::uint8_t>& bytes) {
    ASSERT_TRUE(pio::WriteAtomic(dir.path() / ("sonido" + std::to_string(slot) + ".wav"), bytes, nullptr));
  }

  testsupport::TempDir dir;
  std::unique_ptr<World> world;
  std::unique_ptr<HeadlessBackend> run;
  std::array<ClipPtr, 9> defaults;
};

TEST_F(SoundSetTest, WithoutRecordingsAllLoadsFinishAtOnceAndNothingChanges) {
  Boot(false);
  EXPECT_EQ(gm().cargados, 0);  // nine at once, and back to 0 by the assignment
  for (auto& s : gm().sonidos) EXPECT_EQ(s, nullptr);
  run->Frames(3);
  for (int k = 1; k <= 9; ++k) {
    EXPECT_EQ(player(k).clip, defaults[static_cast<size_t>(k - 1)]);
    EXPECT_FALSE(player(k).isPlaying());
  }
}

TEST_F(SoundSetTest, OneRecordingArrivesWhenItsRequestCompletesAndThenTheSetIsAssigned) {
  Record(3, 3 * 44100);
  Boot(true);
  EXPECT_EQ(gm().cargados, 8);
  EXPECT_EQ(gm().sonidos[2], nullptr);
  EXPECT_FALSE(player(1).isPlaying());
  run->Frames(2);
  ASSERT_NE(gm().sonidos[2], nullptr);
  EXPECT_EQ(gm().cargados, 0);
  const AudioClip& c = *gm().sonidos[2];
  EXPECT_EQ(c.lengthSamples(), 3 * 44100);
  EXPECT_EQ(c.channels, 1);
  EXPECT_EQ(c.frequency, 44100);
  EXPECT_NEAR(c.samples[1000], 16383 / 32768.0f, 1e-6);  // what the writer stored for 0.5
  EXPECT_EQ(gm().clip, gm().sonidos[2]);
  // The assignment gives the first seven players their slots (empty ones included) and
  // starts them; the hit and miss players are left alone.
  for (int k = 1; k <= 7; ++k) EXPECT_EQ(player(k).clip, gm().sonidos[static_cast<size_t>(k - 1)]) << k;
  EXPECT_TRUE(player(3).isPlaying());
  EXPECT_FALSE(player(1).isPlaying());  // no clip to play
  EXPECT_EQ(player(8).clip, defaults[7]);
  EXPECT_EQ(player(9).clip, defaults[8]);
}

TEST_F(SoundSetTest, OtherWavFormatsDecodeToFloatSamples) {
  // 8-bit unsigned stereo at 11025 Hz, two frames: (255, 0) and (128, 128).
  const std::vector<std::uint8_t> eightBit{'R', 'I', 'F', 'F', 40, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                                           16,  0,   0,   0,   1,  0, 2, 0, 0x11, 0x2B, 0, 0, 0x22, 0x56, 0, 0,
                                           2,   0,   8,   0,   'd', 'a', 't', 'a', 4, 0, 0, 0, 255, 0, 128, 128};
  WriteRaw(1, eightBit);
  Boot();
  run->Frames(2);
  ASSERT_NE(gm().sonidos[0], nullptr);
  const AudioClip& c = *gm().sonidos[0];
  EXPECT_EQ(c.channels, 2);
  EXPECT_EQ(c.frequency, 11025);
  ASSERT_EQ(c.lengthSamples(), 2);
  EXPECT_GT(c.samples[0], 0.99f);
  EXPECT_LE(c.samples[1], -0.99f);
  EXPECT_NEAR(c.samples[2], 0.0f, 1e-6);
}

TEST_F(SoundSetTest, BrokenOrEmptyFilesAndDeletedOnesKeepWhatTheSlotHeld) {
  Record(4, 100);
  Record(5, 100);
  Boot();
  run->Frames(2);
  ClipPtr four = gm().sonidos[3], five = gm().sonidos[4];
  ASSERT_NE(four, nullptr);
  ASSERT_NE(five, nullptr);
  Record(4, 0);                                                   // a header without samples
  WriteRaw(5, std::vector<std::uint8_t>(200, 0x5A));              // not a WAV file at all
  Record(6, 0);
  gm().CargarSonidos();
  run->Frames(2);
  EXPECT_EQ(gm().sonidos[3], four);
  EXPECT_EQ(gm().sonidos[4], five);
  EXPECT_EQ(gm().sonidos[5], nullptr);
  EXPECT_EQ(gm().cargados, 0);  // each of them still counted

  std::filesystem::remove(dir.path() / "sonido4.wav");
  gm().CargarSonidos();
  run->Frames(2);
  EXPECT_EQ(gm().sonidos[3], four);
}

TEST_F(SoundSetTest, DamagedHeadersGiveWhatTheFileHoldsOrNothing) {
  auto header = [](std::uint16_t format, std::uint16_t channels, std::uint16_t bits, std::uint32_t dataSize) {
    std::vector<std::uint8_t> b{'R', 'I', 'F', 'F', 0xff, 0xff, 0xff, 0x7f, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                                16, 0, 0, 0};
    auto put = [&](std::uint32_t v, int n) {
      for (int i = 0; i < n; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    put(format, 2), put(channels, 2), put(44100, 4), put(44100u * channels * bits / 8, 4);
    put(channels * bits / 8u, 2), put(bits, 2);
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    put(dataSize, 4);
    return b;
  };
  auto claimsTooMuch = header(1, 1, 16, 0xEE200008u);  // four samples that claim 4 GB
  claimsTooMuch.insert(claimsTooMuch.end(), {0xff, 0x3f, 0, 0, 0x01, 0xc0, 0, 0});
  WriteRaw(1, claimsTooMuch);
  auto notRiff = header(1, 1, 16, 4);
  std::copy_n("WAVE", 4, notRiff.begin());
  notRiff.insert(notRiff.end(), 4, 0x11);
  WriteRaw(2, notRiff);
  auto partFrame = header(3, 5, 32, 8);  // two floats of a frame of five
  partFrame.insert(partFrame.end(), 8, 0);
  WriteRaw(3, partFrame);
  Boot();
  run->Frames(2);
  ASSERT_NE(gm().sonidos[0], nullptr);
  EXPECT_EQ(gm().sonidos[0]->lengthSamples(), 4);
  EXPECT_NEAR(gm().sonidos[0]->samples[0], 0.5f, 1e-4);
  EXPECT_EQ(gm().sonidos[1], nullptr);
  EXPECT_EQ(gm().sonidos[2], nullptr);
  EXPECT_EQ(gm().cargados, 0);
}

TEST_F(SoundSetTest, FinishedLoadsCountAcrossOverlappingBatches) {
  Record(2, 44100);  // long enough to be still playing a frame later
  Record(9, 50);
  Boot(true);
  run->Frames(2);
  ASSERT_EQ(gm().cargados, 0);
  player(2).Stop();
  gm().CargarSonidos();
  gm().CargarSonidos();
  // Seven missing files finish at once per batch: the ninth finished load assigns, and
  // the five after it count towards the next assignment.
  EXPECT_EQ(gm().cargados, 5);
  EXPECT_TRUE(player(2).isPlaying());
  player(2).Stop();
  run->Frames(2);  // the four file loads finish: 5 + 4 = 9, a second assignment
  EXPECT_EQ(gm().cargados, 0);
  EXPECT_TRUE(player(2).isPlaying());
  EXPECT_EQ(player(9).clip, defaults[8]);
}

TEST_F(SoundSetTest, LoadsOfARemovedManagerStopAndCountNothing) {
  Record(7, 50);
  Boot();
  run->Frames(2);
  // The scene again: its own manager starts loading, then goes by the one-manager rule.
  world->LoadScene("Juego");
  run->Frame();
  Sc_GameManager* second = nullptr;
  world->ForEachLive([&](GameObject& o) {
    if (auto* m = o.Get<Sc_GameManager>(); m && m != &gm()) second = m;
  }, false);
  EXPECT_EQ(second, nullptr);
  run->Frames(3);
  EXPECT_EQ(gm().cargados, 0);
}

}  // namespace
