// The settings file: what it keeps, how it reads back, and what a damaged one gives; and
// the settings model of a world.

#include "manager/Settings.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/io/Files.h"
#include "tests/support/TempDir.h"

namespace {

Settings Changed() {
  Settings s;
  s.musicVolume = 0.3f;
  s.effectsVolume = 0.7f;
  s.muted = true;
  s.fullscreen = true;
  s.colourAid = false;
  s.reducedMotion = true;
  s.haptics = false;
  return s;
}

TEST(SettingsFile, EverySettingReadsBackAsItWasWritten) {
  Settings s = Changed();
  Settings back;
  std::string err;
  ASSERT_TRUE(DecodeSettings(EncodeSettings(s), back, &err)) << err;
  EXPECT_EQ(back, s);
  // Each one on its own too: no setting leans on another's key.
  for (int k = 0; k < 8; ++k) {
    Settings one;
    switch (k) {
      case 0: one.musicVolume = 0; break;
      case 1: one.effectsVolume = 0.1f; break;
      case 2: one.muted = true; break;
      case 3: one.fullscreen = true; break;
      case 4: one.colourAid = false; break;
      case 5: one.reducedMotion = true; break;
      case 6: one.safeAreaTop = 96; break;
      case 7: one.haptics = false; break;
    }
    Settings got;
    ASSERT_TRUE(DecodeSettings(EncodeSettings(one), got, nullptr));
    EXPECT_EQ(got, one) << k;
  }
  EXPECT_EQ(Settings{}, (Settings{1, 1, false, false, true, false, true, std::nullopt, std::nullopt}))
      << "the defaults: aid and vibration on, everything else plain";
}

TEST(SettingsFile, MissingAndUnknownKeysAreNotDamage) {
  Settings s;
  ASSERT_TRUE(DecodeSettings(R"({"muted": true, "aNewerSetting": [1, 2]})", s, nullptr));
  Settings want;
  want.muted = true;
  EXPECT_EQ(s, want);
  ASSERT_TRUE(DecodeSettings("{}", s, nullptr));
  EXPECT_EQ(s, want) << "an empty object changes nothing";
}

TEST(SettingsFile, DamageIsRefusedAndLeavesTheValuesAsTheyWere) {
  const char* damaged[] = {
      "",
      "{\"muted\": true",
      "[true, false]",
      "\"muted\"",
      R"({"muted": 1})",
      R"({"colourAid": "yes"})",
      R"({"musicVolume": "loud"})",
      R"({"musicVolume": 1.5})",
      R"({"effectsVolume": -0.1})",
      R"({"muted": true, "reducedMotion": null})",
      R"({"safeAreaTop": -4})",
      R"({"safeAreaTop": 12.5})",
      R"({"safeAreaTop": "notch"})",
  };
  for (const char* text : damaged) {
    Settings s = Changed();
    std::string err;
    EXPECT_FALSE(DecodeSettings(text, s, &err)) << text;
    EXPECT_FALSE(err.empty()) << text;
    EXPECT_EQ(s, Changed()) << text;
  }
}

TEST(SettingsFile, TheTopInsetComesFromTheCommandLineThenTheFileThenTheSystemThenTheScreensShape) {
  Settings guessed, kept;
  kept.safeAreaTop = 40;
  const std::optional<int> none;
  struct Case {
    const Settings& s;
    pe::Vec2 screen;
    std::optional<int> forced, reported;
    int want;
  };
  const Case cases[] = {
      {guessed, {540, 960}, none, none, 0},     // 16:9: no notch to expect
      {guessed, {1080, 1920}, none, none, 0},
      {guessed, {1080, 2160}, none, none, 76},  // 18:9
      {guessed, {1080, 2400}, none, none, 84},  // 20:9: 3.5% of the height
      {kept, {1080, 2400}, none, none, 40},
      {kept, {540, 960}, none, none, 40},
      {kept, {1080, 2400}, 0, none, 0},
      {guessed, {540, 960}, 120, none, 120},
      {guessed, {1080, 2400}, none, 0, 0},      // a browser that reports none beats the guess
      {guessed, {540, 960}, none, 65, 65},
      {kept, {1080, 2400}, none, 65, 40},       // the player's own setting beats the browser
      {guessed, {1080, 2400}, 10, 65, 10},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SafeAreaTop(c.s, c.screen, c.forced, c.reported), c.want)
        << c.screen.x << "x" << c.screen.y << " reported " << c.reported.value_or(-1);
  Settings back;
  ASSERT_TRUE(DecodeSettings(R"({"safeAreaTop": null})", back, nullptr));
  EXPECT_EQ(back.safeAreaTop, std::nullopt) << "null is the guess";
  EXPECT_EQ(EncodeSettings(guessed).find("safeAreaTop"), std::string::npos) << "no key while the game guesses";
}

TEST(SettingsFile, AnInsetMeasuredOnThePageCountsOnlyWhereItCoversTheGamesScreen) {
  struct Case {
    float inset;
    pe::Vec2 page, screen;
    int want;
  };
  const Case cases[] = {
      {47, {390, 844}, {540, 1169}, 65},   // a phone's portrait page, the screen of its shape
      {0, {390, 844}, {540, 1169}, 0},
      {47, {390, 844}, {540, 960}, 0},     // a 16:9 screen leaves a bar taller than the notch
      {100, {390, 844}, {540, 960}, 34},   // (844 - 693.3) / 2 = 75.3 px of bar, 24.7 past it
      {47, {844, 390}, {540, 1169}, 141},  // landscape: bars at the sides, the top is the screen's
      {30, {844, 390}, {540, 960}, 74},
      {-5, {390, 844}, {540, 1169}, 0},
      {47, {0, 0}, {540, 1169}, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(InsetOnScreen(c.inset, c.page, c.screen), c.want)
        << c.inset << " on " << c.page.x << "x" << c.page.y << " for " << c.screen.x << "x" << c.screen.y;
}

class SettingsFolder : public ::testing::Test {
 protected:
  SettingsFolder() { world.dataPath = dir.str(); }
  void Write(const std::string& text) { std::ofstream(SettingsPath(dir.str()), std::ios::binary) << text; }
  testsupport::TempDir dir;
  pe::World world;
};

TEST_F(SettingsFolder, NoFileGivesTheDefaultsQuietly) {
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(LoadSettings(world), Settings{});
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_FALSE(pio::Exists(SettingsPath(dir.str()))) << "reading never writes";
}

TEST_F(SettingsFolder, ASavedFileSurvivesARestartAndASecondSaveReplacesIt) {
  ASSERT_TRUE(SaveSettings(world, Changed()));
  pe::World later;
  later.dataPath = dir.str();
  EXPECT_EQ(LoadSettings(later), Changed());
  ASSERT_TRUE(SaveSettings(later, Settings{}));
  EXPECT_EQ(LoadSettings(world), Settings{});
  // Nothing is left beside it from the safe write.
  int files = 0;
  for (auto& e : std::filesystem::directory_iterator(dir.path())) files += e.is_regular_file();
  EXPECT_EQ(files, 1);
}

TEST_F(SettingsFolder, ADamagedFileGivesTheDefaultsAndIsReportedOnce) {
  Write(R"({"musicVolume": 0.2, "muted": "sometimes"})");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(LoadSettings(world), Settings{});
  EXPECT_EQ(LoadSettings(world), Settings{});
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("settings.json"), std::string::npos) << said;
  EXPECT_EQ(said.find("settings.json"), said.rfind("settings.json")) << "once per run: " << said;
}

TEST_F(SettingsFolder, AFolderInItsPlaceIsReportedNotTakenForNoFile) {
  std::filesystem::create_directory(SettingsPath(dir.str()));
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(LoadSettings(world), Settings{});
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("settings.json cannot be read"), std::string::npos) << said;
}

TEST_F(SettingsFolder, ASaveThatCannotBeWrittenSaysSo) {
  world.dataPath = (dir.path() / "missing" / "folder").string();
  std::string err;
  EXPECT_FALSE(SaveSettings(world, Changed(), &err));
  EXPECT_FALSE(err.empty());
}

// The model: one per world, read once, and every change goes to the mixer, the file and
// each observer still observing.
TEST_F(SettingsFolder, TheModelIsReadOnceAndEachChangeIsSavedAppliedAndTold) {
  ASSERT_TRUE(SaveSettings(world, Changed()));
  SettingsModel& model = SettingsModel::Of(world);
  EXPECT_EQ(&SettingsModel::Of(world), &model);
  EXPECT_EQ(model.values(), Changed());
  EXPECT_TRUE(world.mixer.muted) << "the loaded values are on the mixer";
  ASSERT_TRUE(SaveSettings(world, Settings{}));
  EXPECT_EQ(SettingsModel::Of(world).values(), Changed()) << "the file is not read again";

  std::vector<Settings> told;
  int stays = model.Observe([&](const Settings& s) { told.push_back(s); });
  int leaves = 0;
  leaves = model.Observe([&](const Settings&) { model.Unobserve(leaves); });
  Settings louder = Changed();
  louder.musicVolume = 0.9f;
  louder.muted = false;
  ASSERT_TRUE(model.Change(louder));
  EXPECT_EQ(LoadSettings(world), louder);
  EXPECT_FLOAT_EQ(world.mixer.musicVolume, 0.9f);
  EXPECT_FALSE(world.mixer.muted);

  Settings windowed = louder;
  windowed.fullscreen = false;
  model.ChangeUnsaved(windowed);
  EXPECT_EQ(model.values(), windowed);
  EXPECT_EQ(LoadSettings(world), louder) << "the file keeps what it had";
  model.Unobserve(stays);
  ASSERT_TRUE(model.Change(Settings{}));
  EXPECT_EQ(told, (std::vector<Settings>{louder, windowed}));
}

TEST_F(SettingsFolder, AModelThatCannotSaveKeepsTheChangeAndSaysSoOnce) {
  world.dataPath = (dir.path() / "missing" / "folder").string();
  SettingsModel& model = SettingsModel::Of(world);
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(model.Change(Changed()));
  EXPECT_FALSE(model.Save());
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(model.values(), Changed());
  EXPECT_NE(said.find("cannot be saved"), std::string::npos) << said;
  EXPECT_EQ(said.find("cannot be saved"), said.rfind("cannot be saved")) << said;
}

TEST(SettingsMixer, VolumesAndMuteGoOnTheMixer) {
  pe::Mixer mixer;
  ApplyToMixer(mixer, Changed());
  EXPECT_FLOAT_EQ(mixer.musicVolume, 0.3f);
  EXPECT_FLOAT_EQ(mixer.effectsVolume, 0.7f);
  EXPECT_TRUE(mixer.muted);
}

}  // namespace
