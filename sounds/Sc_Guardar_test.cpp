#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/engine/AudioRequest.h"
#include "platform/io/Files.h"
#include "sounds/Sc_Guardar.h"
#include "tests/support/TempDir.h"

using namespace pe;

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Read(const std::filesystem::path& p) { return pio::ReadAll(p, nullptr).value_or(Bytes{}); }

ClipPtr Clip(std::vector<float> samples, int channels, int hz) {
  auto c = AudioClip::Create("c", static_cast<int>(samples.size()) / channels, channels, hz);
  c->samples = std::move(samples);
  return c;
}

std::uint32_t U32(const Bytes& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

class GuardarTest : public ::testing::Test {
 protected:
  testsupport::TempDir dir;
};

TEST_F(GuardarTest, MonoClipGivesTheHeaderAndSamplesByteForByte) {
  ASSERT_TRUE(Sc_Guardar::Save(dir.str(), "sonido3", *Clip({1.0f, -1.0f, 0.5f}, 1, 44100)));
  const Bytes want{
      'R', 'I', 'F', 'F', 42,   0,    0,    0,   // chunk size: 36 + 6 bytes of data
      'W', 'A', 'V', 'E', 'f',  'm',  't',  ' ',  //
      16,  0,   0,   0,   1,    0,    1,    0,   // format chunk of 16 bytes, PCM, one channel
      0x44, 0xAC, 0, 0,   0x88, 0x58, 0x01, 0,   // 44100 Hz, 88200 bytes a second
      2,   0,   16,  0,   'd',  'a',  't',  'a', // block of 2 bytes, 16 bits
      6,   0,   0,   0,                          // data size
      0xFF, 0x7F, 0x01, 0x80, 0xFF, 0x3F,        // 32767, -32767, 16383
  };
  EXPECT_EQ(Read(dir.path() / "sonido3.wav"), want);
}

TEST_F(GuardarTest, StereoHeaderCountsBothChannels) {
  ASSERT_TRUE(Sc_Guardar::Save(dir.str(), "s.wav", *Clip({0, 0, 0, 0, 0, 0}, 2, 22050)));
  Bytes b = Read(dir.path() / "s.wav");
  ASSERT_EQ(b.size(), 44u + 12u);
  EXPECT_EQ(U32(b, 4), 48u);
  EXPECT_EQ(b[22], 2);
  EXPECT_EQ(U32(b, 24), 22050u);
  EXPECT_EQ(U32(b, 28), 22050u * 4);
  EXPECT_EQ(b[32], 4);
  EXPECT_EQ(U32(b, 40), 12u);
}

TEST_F(GuardarTest, SamplesAreScaledAndTruncatedTowardZero) {
  struct Case {
    float in;
    std::int16_t out;
  };
  const Case cases[] = {{1.0f, 32767},         {-1.0f, -32767},   {0.5f, 16383},  {-0.5f, -16383},
                        {0.0f, 0},             {-0.0f, 0},        {1e-5f, 0},     {-3.1e-5f, -1},
                        {0.99999f, 32766},     {1.5f, -16386},    {2.0f, -2},     {std::nanf(""), 0}};
  for (const Case& c : cases) EXPECT_EQ(Sc_Guardar::ToPcm(c.in), c.out) << c.in;
}

TEST_F(GuardarTest, NameGetsWavOnlyWhenItDoesNotEndSoInAnyCase) {
  const std::pair<const char*, const char*> cases[] = {
      {"sonido3", "sonido3.wav"}, {"Test.WAV", "Test.WAV"}, {"clip.wav.bak", "clip.wav.bak.wav"},
      {"a/b/deep", "a/b/deep.wav"}};
  for (auto [name, file] : cases) {
    ASSERT_TRUE(Sc_Guardar::Save(dir.str(), name, *Clip({0.1f}, 1, 8000))) << name;
    EXPECT_TRUE(pio::Exists(dir.path() / file)) << name;
  }
  EXPECT_FALSE(pio::Exists(dir.path() / "Test.WAV.wav"));
}

TEST_F(GuardarTest, EmptyClipGivesAHeaderOnlyFile) {
  ASSERT_TRUE(Sc_Guardar::Save(dir.str(), "empty", *AudioClip::Create("e", 0, 1, 44100)));
  Bytes b = Read(dir.path() / "empty.wav");
  ASSERT_EQ(b.size(), 44u);
  EXPECT_EQ(U32(b, 4), 36u);
  EXPECT_EQ(U32(b, 40), 0u);
}

TEST_F(GuardarTest, ResavingReplacesTheFileWholeWithoutTouchingTheOldOne) {
  const auto file = dir.path() / "sonido1.wav";
  ASSERT_TRUE(Sc_Guardar::Save(dir.str(), "sonido1", *AudioClip::Create("long", 3 * 44100, 1, 44100)));
  const Bytes before = Read(file);
  // A second name for the old file: writing in place would change what it shows.
  std::filesystem::create_hard_link(file, dir.path() / "old.wav");
  ASSERT_TRUE(Sc_Guardar::Save(dir.str(), "sonido1", *Clip({0.5f, 0.5f}, 1, 44100)));
  EXPECT_EQ(Read(file).size(), 48u);
  EXPECT_EQ(Read(dir.path() / "old.wav"), before);
  for (auto& entry : std::filesystem::directory_iterator(dir.path()))  // no temporary file is left
    EXPECT_TRUE(entry.path().filename() == "sonido1.wav" || entry.path().filename() == "old.wav") << entry.path();
}

TEST_F(GuardarTest, FailedSaveSaysWhy) {
  std::ofstream(dir.path() / "afile") << "x";
  std::filesystem::create_directory(dir.path() / "sonido2.wav");
  const std::pair<std::string, const char*> cases[] = {
      {(dir.path() / "afile").string(), "afile"},  // the data folder cannot be made
      {dir.str(), "sonido2.wav"},                  // a folder holds the file's name
  };
  for (const auto& [folder, named] : cases) {
    std::string error;
    EXPECT_FALSE(Sc_Guardar::Save(folder, "sonido2", *Clip({0.5f}, 1, 44100), &error)) << folder;
    EXPECT_NE(error.find(named), std::string::npos) << error;
  }
}

TEST_F(GuardarTest, StepsOnAFileMakeTheSameBytesAsSave) {
  auto clip = Clip({0.25f, -0.75f, 0.125f, 1.0f}, 2, 48000);
  ASSERT_TRUE(Sc_Guardar::Save(dir.str(), "viaSave", *clip));
  const std::string path = (dir.path() / "steps.wav").string();
  std::ofstream(path) << std::string(500, 'z');  // an existing longer file is emptied
  {
    std::fstream f = Sc_Guardar::CreateEmpty(path);
    ASSERT_TRUE(f.is_open());
    EXPECT_EQ(f.tellp(), Sc_Guardar::HEADER_SIZE);
    ASSERT_TRUE(Sc_Guardar::ConvertAndWrite(f, *clip));
    ASSERT_TRUE(Sc_Guardar::WriteHeader(f, *clip));
  }
  EXPECT_EQ(Read(path), Read(dir.path() / "viaSave.wav"));
  EXPECT_FALSE(Sc_Guardar::CreateEmpty((dir.path() / "no/such/folder/x.wav").string()).is_open());
}

TEST_F(GuardarTest, WrittenFileDecodesToTheSameShapeAndCloseValues) {
  auto clip = Clip({0.5f, -0.25f, 0.0f, 0.999f, -1.0f, 0.125f}, 2, 32000);
  ASSERT_TRUE(Sc_Guardar::Save(dir.str(), "back", *clip));
  Bytes b = Read(dir.path() / "back.wav");
  std::string error;
  ClipPtr back = DecodeWav("back.wav", b.data(), b.size(), &error);
  ASSERT_NE(back, nullptr) << error;
  EXPECT_EQ(back->channels, 2);
  EXPECT_EQ(back->frequency, 32000);
  ASSERT_EQ(back->samples.size(), clip->samples.size());
  for (size_t i = 0; i < clip->samples.size(); ++i) EXPECT_NEAR(back->samples[i], clip->samples[i], 1.0 / 16000) << i;
}

struct TrimCase {
  const char* what;
  std::vector<float> in;
  float min;
  int channels;
  std::vector<float> out;
};

TEST(TrimSilence, KeepsFromTheFirstToTheLastLoudValue) {
  const TrimCase cases[] = {
      {"example", {0.0f, 0.05f, 0.3f, 0.0f, 0.2f, 0.1f, 0.0f}, 0.1f, 1, {0.3f, 0.0f, 0.2f}},
      {"equal is silence", {0.1f, -0.1f, -0.4f, 0.1f}, 0.1f, 1, {-0.4f}},
      {"negative values count by size", {0.0f, -0.5f, 0.0f}, 0.2f, 1, {-0.5f}},
      {"nothing loud", {0.0f, 0.1f, -0.1f}, 0.1f, 1, {}},
      {"no samples", {}, 0.1f, 1, {}},
      {"whole frames of two channels", {0, 0, 0, 0.5f, 0, 0, 0.6f, 0, 0, 0}, 0.1f, 2, {0, 0.5f, 0, 0, 0.6f, 0}},
  };
  for (const TrimCase& c : cases) {
    SCOPED_TRACE(c.what);
    ClipPtr t = Sc_Guardar::TrimSilence(c.in, c.min, c.channels, 22050);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->samples, c.out);
    EXPECT_EQ(t->lengthSamples(), static_cast<int>(c.out.size()) / c.channels);
    EXPECT_EQ(t->channels, c.channels);
    EXPECT_EQ(t->frequency, 22050);
    EXPECT_EQ(t->name, "TempClip");
  }
}

TEST(TrimSilence, ClipFormTakesTheClipsShapeAndLeavesItAlone) {
  auto clip = Clip({0, 0.2f, 0.7f, 0, 0}, 1, 16000);
  ClipPtr t = Sc_Guardar::TrimSilence(*clip, 0.1f);
  EXPECT_EQ(t->samples, (std::vector<float>{0.2f, 0.7f}));
  EXPECT_EQ(t->frequency, 16000);
  EXPECT_EQ(clip->samples.size(), 5u);
  EXPECT_NE(t, clip);
}

}  // namespace
