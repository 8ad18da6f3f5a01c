#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>

#include "manager/ColourTable.h"
#include "manager/Sc_GameManager.h"
#include "manager/Texts.h"
#include "platform/engine/Inspect.h"
#include "platform/headless/ScriptMicrophone.h"
#include "platform/headless/Headless.h"
#include "platform/io/Files.h"
#include "scenes/Scenes.h"
#include "sounds/Sc_Grabar.h"
#include "sounds/Sc_Guardar.h"
#include "sounds/Sc_RecAnimBehave.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TempDir.h"

using namespace pe;

namespace {

using Bytes = std::vector<std::uint8_t>;

std::uint32_t U32(const Bytes& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// The recorder screen, reached from a first scene that holds the game manager (or on its
// own), with a microphone that hears a 440 Hz sine at half scale.
class RecorderTest : public ::testing::Test {
 protected:
  void Boot(bool withManager = true, const std::string& language = "English") {
    world = std::make_unique<World>();
    world->dataPath = dir.str();
    world->systemLanguage = language;
    world->microphone = mic;
    scenes::RegisterAssets(*world);
    world->RegisterScene("MainScreen", [](World& w) { w.Create("GameManager").Add<Sc_GameManager>(); });
    world->RegisterScene("Customs", scenes::BuildCustoms);
    run = std::make_unique<HeadlessBackend>(*world);
    ASSERT_TRUE(world->LoadSceneNow(withManager ? "MainScreen" : "Customs"));
    run->Frame();
    if (withManager) Open();
  }
  void Open() {
    ASSERT_TRUE(world->LoadScene("Customs"));
    run->Frames(2);
  }
  void TearDown() override {
    run.reset();
    world.reset();
  }
  Sc_Grabar& g() { return *world->Find("RecManager")->Get<Sc_Grabar>(); }
  GameObject& at(const std::string& path) { return *world->FindPath(path); }
  void Tap(const std::string& path) { run->TapWorld({pe::TapPoint(at(path))}); }
  std::string Label(int slot) { return at("Canvas/Slots/Slot" + std::to_string(slot) + "/Text").Get<Text>()->text; }
  bool Animar(int slot) { return at("Canvas/Slots/Slot" + std::to_string(slot)).Get<Animator>()->GetBool("Animar"); }
  std::string Beat() { return at("Canvas/RecScreen/Beat").Get<Animator>()->state(); }
  std::string Message() { return at("Canvas/Display/Text").Get<Text>()->text; }
  std::filesystem::path File(int slot) { return dir.path() / ("sonido" + std::to_string(slot) + ".wav"); }
  void Record(int slot, int frames) {
    ASSERT_TRUE(Sc_Guardar::Save(dir.str(), "sonido" + std::to_string(slot), *AudioClip::Create("r", frames, 1, 44100)));
  }

  testsupport::TempDir dir;
  std::shared_ptr<ScriptMicrophone> mic = ScriptMicrophone::Sine(440, 0.5f);
  std::unique_ptr<World> world;
  std::unique_ptr<HeadlessBackend> run;
};

TEST_F(RecorderTest, RecordingSlotThreeWritesWhatTheMicrophoneHeardFourSecondsLater) {
  Boot();
  Tap("Canvas/Slots/Slot3");
  EXPECT_EQ(g().current, 3);
  EXPECT_TRUE(at("Canvas/SlotPanel").activeSelf());
  EXPECT_EQ(at("Canvas/SlotPanel/Fondo").Get<UiImage>()->color, colours::kTable[2]);
  EXPECT_EQ(Label(3), texts::En(texts::Key::NoSoundRecorded));

  Tap("Canvas/SlotPanel/GrabarBtn");
  EXPECT_TRUE(g().grabando);
  EXPECT_TRUE(at("Canvas/RecScreen").activeSelf());
  EXPECT_EQ(Beat(), "Graba3");
  ASSERT_NE(g().myAudioClip, nullptr);
  Tap("Canvas/Slots/Slot5");  // the overlay takes every touch while recording
  EXPECT_EQ(g().current, 3);

  run->Seconds(3.1f);  // the beat has ended: overlay gone, label cleared, nothing saved yet
  EXPECT_FALSE(at("Canvas/RecScreen").activeSelf());
  EXPECT_EQ(Label(3), "");
  EXPECT_FALSE(world->recorder.IsRecording(""));
  EXPECT_FALSE(pio::Exists(File(3)));
  run->Seconds(0.75f);
  EXPECT_FALSE(pio::Exists(File(3)));
  run->Seconds(0.2f);
  ASSERT_TRUE(pio::Exists(File(3)));

  Bytes b = testsupport::FileBytes(File(3));
  ASSERT_EQ(b.size(), 44u + 6u * 44100u);
  EXPECT_EQ(U32(b, 4), 36u + 6u * 44100u);
  EXPECT_EQ(b[22], 1);                   // mono
  EXPECT_EQ(U32(b, 24), 44100u);
  EXPECT_EQ(b[34], 16);                  // bits per sample
  EXPECT_EQ(U32(b, 40), 6u * 44100u);
  size_t wrong = 0;
  for (int n = 0; n < 3 * 44100; ++n) {
    auto v = static_cast<std::int16_t>(b[44 + 2 * n] | b[45 + 2 * n] << 8);
    wrong += v != Sc_Guardar::ToPcm(mic->SampleAt(n, 44100));
  }
  EXPECT_EQ(wrong, 0u);
  EXPECT_NE(b[44 + 2 * 25], 0);  // the sine is really there

  EXPECT_FALSE(g().grabando);
  EXPECT_EQ(g().auSource->clip, g().myAudioClip);
  EXPECT_TRUE(g().auSource->isPlaying());
  EXPECT_FALSE(g().IsInvoking());
}

TEST_F(RecorderTest, SlotsOneToSevenRecordThreeSecondsAndTheLastTwoOne) {
  struct Case {
    int slot;
    const char* state;
    float seconds;
  };
  for (const Case c : {Case{7, "Graba3", 3}, Case{8, "Graba1", 1}, Case{9, "Graba1", 1}}) {
    SCOPED_TRACE(c.slot);
    Boot();
    g().Reproducir(c.slot);
    run->Frame();
    g().Grabar();
    run->Frame();
    EXPECT_EQ(Beat(), c.state);
    EXPECT_EQ(g().myAudioClip->lengthSamples(), static_cast<int>(c.seconds) * 44100);
    run->Seconds(c.seconds + 0.05f);
    EXPECT_FALSE(at("Canvas/RecScreen").activeSelf());
    EXPECT_FALSE(pio::Exists(File(c.slot)));
    run->Seconds(3.95f - c.seconds);
    ASSERT_TRUE(pio::Exists(File(c.slot)));
    EXPECT_EQ(testsupport::FileBytes(File(c.slot)).size(), 44u + 2u * 44100u * static_cast<unsigned>(c.seconds));
    TearDown();
  }
}

TEST_F(RecorderTest, TappingSlotsSelectsPlaysAndDeselects) {
  Record(5, 22050);
  Boot();
  Tap("Canvas/Slots/Slot3");
  Tap("Canvas/Slots/Slot3");
  EXPECT_EQ(g().current, 0);
  EXPECT_FALSE(Animar(3));
  EXPECT_EQ(Label(3), "");
  EXPECT_FALSE(at("Canvas/SlotPanel").activeSelf());

  Tap("Canvas/Slots/Slot3");
  Tap("Canvas/Slots/Slot5");
  EXPECT_EQ(g().current, 5);
  EXPECT_FALSE(Animar(3));
  EXPECT_TRUE(Animar(5));
  EXPECT_EQ(Label(3), "");
  EXPECT_EQ(at("Canvas/SlotPanel/Fondo").Get<UiImage>()->color, colours::kTable[4]);
  run->Frames(2);
  ASSERT_NE(g().clip, nullptr);
  EXPECT_EQ(g().clip->lengthSamples(), 22050);
  EXPECT_EQ(g().auSource->clip, g().clip);
  EXPECT_TRUE(g().auSource->isPlaying());
  EXPECT_EQ(Label(5), "");

  Tap("Canvas/Slots/Slot8");  // white, like slot 9
  EXPECT_EQ(at("Canvas/SlotPanel/Fondo").Get<UiImage>()->color, Color(1, 1, 1, 1));
  EXPECT_FALSE(g().auSource->isPlaying());  // selecting stops the player
}

TEST_F(RecorderTest, SlotWithoutAUsableFileSaysSoInTheSystemLanguage) {
  for (const char* language : {"English", "Spanish"}) {
    SCOPED_TRACE(language);
    Record(2, 0);  // a header without samples
    Boot(true, language);
    const std::string none = texts::Get(texts::Key::NoSoundRecorded, std::string(language) == "Spanish");
    g().Reproducir(4);
    EXPECT_EQ(Label(4), none);  // no file: at once
    g().Reproducir(2);
    EXPECT_EQ(Label(2), "");
    run->Frames(2);
    EXPECT_EQ(Label(2), none);  // once the load has finished
    EXPECT_FALSE(g().auSource->isPlaying());
    TearDown();
  }
}

TEST_F(RecorderTest, AfterARecordingPlayReplaysAndSelectingAgainLoadsTheNewFile) {
  Record(3, 100);  // an old, short recording
  Boot();
  g().Reproducir(3);
  run->Frame();
  g().Grabar();
  run->Seconds(4.05f);
  ASSERT_FALSE(g().grabando);
  EXPECT_EQ(g().current, 3);
  g().auSource->Stop();
  g().Play();
  EXPECT_TRUE(g().auSource->isPlaying());
  EXPECT_EQ(g().auSource->clip, g().myAudioClip);
  g().Reproducir(3);
  EXPECT_EQ(g().current, 0);
  g().Reproducir(3);
  run->Frames(2);
  ASSERT_NE(g().clip, nullptr);
  EXPECT_EQ(g().clip->lengthSamples(), 3 * 44100);
  EXPECT_EQ(g().auSource->clip, g().clip);
  EXPECT_TRUE(g().auSource->isPlaying());
}

TEST_F(RecorderTest, ASecondRecordIsIgnoredAndAnEarlyStopSavesOnce) {
  Boot();
  g().Reproducir(6);
  g().Grabar();
  ClipPtr first = g().myAudioClip;
  run->Seconds(0.5f);
  g().Grabar();
  EXPECT_EQ(g().myAudioClip, first);
  EXPECT_GT(world->recorder.GetPosition(""), 44100 / 3);  // the first recording goes on

  run->Seconds(0.5f);
  g().PararGrabacion();  // a control ends it after one second
  ASSERT_TRUE(pio::Exists(File(6)));
  EXPECT_FALSE(g().IsInvoking());
  EXPECT_FALSE(world->recorder.IsRecording(""));
  std::filesystem::remove(File(6));
  run->Seconds(4);
  EXPECT_FALSE(pio::Exists(File(6)));  // the scheduled save was cancelled
}

// Slot 8's overlay lasts a second but its take is written at four: the screen is open to
// touches in between, and none of them may send the take elsewhere or lose it.
TEST_F(RecorderTest, NothingOnTheScreenMovesOrDropsATakeBeforeItIsWritten) {
  struct Case {
    const char* what;
    std::function<void()> act;
  };
  const Case cases[] = {
      {"another slot tapped", [this] { Tap("Canvas/Slots/Slot3"); }},
      {"the recording slot tapped again", [this] { Tap("Canvas/Slots/Slot8"); }},
      {"a control picks a slot", [this] { g().CambiarColor(3); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Record(3, 100);
    Boot();
    Tap("Canvas/Slots/Slot8");
    Tap("Canvas/SlotPanel/GrabarBtn");
    run->Seconds(1.6f);
    ASSERT_FALSE(at("Canvas/RecScreen").activeSelf());
    c.act();
    EXPECT_EQ(g().current, 8);
    EXPECT_TRUE(Animar(8));
    EXPECT_TRUE(at("Canvas/SlotPanel").activeSelf());
    run->Seconds(2.5f);
    ASSERT_TRUE(pio::Exists(File(8)));
    EXPECT_EQ(pio::ReadAll(File(8), nullptr)->size(), 44u + 2u * 44100u);
    EXPECT_EQ(pio::ReadAll(File(3), nullptr)->size(), 44u + 2u * 100u);  // untouched
    EXPECT_FALSE(g().grabando);
    EXPECT_TRUE(g().auSource->isPlaying());
    // Once written, the slots answer again.
    Tap("Canvas/Slots/Slot3");
    EXPECT_EQ(g().current, 3);
    TearDown();
  }
}

TEST_F(RecorderTest, LeavingBeforeTheTakeIsWrittenWritesItFirst) {
  struct Case {
    const char* what;
    int slot;
    float after;
    std::function<void()> leave;
  };
  const Case cases[] = {
      // The overlay is gone and the microphone has finished.
      {"Back after the overlay", 8, 1.6f, [this] { Tap("Canvas/Back"); }},
      // The overlay still covers Back; a control can still leave.
      {"leaving while the microphone listens", 2, 1.0f, [this] { g().GoToMenu(); }},
      {"the scene replaced", 8, 1.6f, [this] { world->LoadScene("MainScreen"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Boot();
    g().Reproducir(c.slot);
    g().Grabar();
    run->Seconds(c.after);
    c.leave();
    run->Frames(3);
    EXPECT_EQ(world->activeScene(), "MainScreen");
    EXPECT_FALSE(world->recorder.IsRecording(""));
    ASSERT_TRUE(pio::Exists(File(c.slot)));
    const unsigned seconds = c.slot > 7 ? 1 : 3;
    Bytes b = *pio::ReadAll(File(c.slot), nullptr);
    ASSERT_EQ(b.size(), 44u + 2u * 44100u * seconds);
    EXPECT_NE(b[44 + 2 * 25], 0);  // what was heard, not silence
    TearDown();
  }
  // Back reloads the sound set after the write, so the new take is in it.
  Boot();
  g().Reproducir(9);
  g().Grabar();
  run->Seconds(1.6f);
  Tap("Canvas/Back");
  run->Frames(3);
  ASSERT_NE(Sc_GameManager::Of(*world)->sonidos[8], nullptr);
  EXPECT_EQ(Sc_GameManager::Of(*world)->sonidos[8]->lengthSamples(), 44100);
}

TEST_F(RecorderTest, WithoutAMicrophoneTheScreenSaysSoAndRecordsNothing) {
  mic = nullptr;
  Boot();
  g().Reproducir(1);
  g().Grabar();
  EXPECT_FALSE(g().grabando);
  EXPECT_FALSE(at("Canvas/RecScreen").activeSelf());
  EXPECT_EQ(Message(), texts::En(texts::Key::NoMicrophone));
  run->Frame();
  EXPECT_EQ(at("Canvas/Display").Get<Animator>()->state(), "Shown");
  run->Seconds(4.5f);
  EXPECT_FALSE(pio::Exists(File(1)));
}

TEST_F(RecorderTest, AFailedSaveIsShownAndTheRecordingStillPlays) {
  std::filesystem::create_directory(File(2));  // a folder in the file's place
  Boot(true, "Spanish");
  g().Reproducir(2);
  g().Grabar();
  testing::internal::CaptureStderr();
  run->Seconds(4.05f);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("could not be saved"), std::string::npos);
  EXPECT_EQ(Message(), texts::Es(texts::Key::SoundNotSaved));
  EXPECT_FALSE(g().grabando);
  EXPECT_TRUE(g().auSource->isPlaying());
}

TEST_F(RecorderTest, ChoosingTheSoundSetFollowsTheManagerAndTogglesBack) {
  Boot();
  auto& m = *Sc_GameManager::Of(*world);
  m.customFX = true;
  Open();  // the screen shows the manager's choice before its first frame
  Text& def = *at("Canvas/Eleccion/DefaultLabel").Get<Text>();
  Text& cus = *at("Canvas/Eleccion/CustomLabel").Get<Text>();
  auto look = [&] { return std::tuple(def.color, cus.color, at("Canvas/Eleccion/Switch/CustomOn").activeSelf()); };
  const auto custom = std::tuple(Color(0, 0, 0, 0.3f), Color(0, 0, 0, 0.7f), true);
  const auto standard = std::tuple(Color(0, 0, 0, 0.7f), Color(0, 0, 0, 0.3f), false);
  EXPECT_EQ(look(), custom);
  EXPECT_FALSE(at("Canvas/SlotPanel").activeSelf());

  Tap("Canvas/Eleccion/Switch");
  EXPECT_FALSE(m.customFX);
  EXPECT_EQ(look(), standard);
  g().ToggleCusDef();
  EXPECT_TRUE(m.customFX);
  EXPECT_EQ(look(), custom);
  Tap("Canvas/Eleccion/DefaultLabel");
  EXPECT_EQ(look(), standard);
  Tap("Canvas/Eleccion/CustomLabel");
  EXPECT_TRUE(m.customFX);
  EXPECT_EQ(look(), custom);
}

// With nothing recorded the screen says so rather than staying silent: Play on an empty
// slot plays nothing (not even the sound another slot left loaded), and the recorded
// sounds can still be chosen, with a word that the slots are empty.
TEST_F(RecorderTest, EmptySlotsSaySoWhenPlayedOrChosen) {
  auto shown = [&] { return at("Canvas/Display").Get<Animator>()->state() == "Shown"; };
  for (const char* language : {"English", "Spanish"}) {
    SCOPED_TRACE(language);
    const bool es = std::string(language) == "Spanish";
    Boot(true, language);
    g().Reproducir(4);
    run->Frame();
    g().Play();
    run->Frame();
    EXPECT_TRUE(shown());
    EXPECT_EQ(Message(), texts::Get(texts::Key::NothingToPlay, es));
    EXPECT_FALSE(g().auSource->isPlaying());
    Tap("Canvas/Eleccion/CustomLabel");
    run->Frame();
    EXPECT_TRUE(Sc_GameManager::Of(*world)->customFX) << "allowed all the same";
    EXPECT_EQ(Message(), texts::Get(texts::Key::SlotsEmpty, es));
    TearDown();
  }

  Record(2, 4410);
  Boot();
  g().Reproducir(2);
  run->Frames(2);
  ASSERT_TRUE(g().auSource->isPlaying());
  g().Reproducir(4);  // empty, with slot 2's sound still on the source
  run->Frame();
  g().auSource->Stop();
  g().Play();
  EXPECT_FALSE(g().auSource->isPlaying());
  EXPECT_EQ(Message(), texts::En(texts::Key::NothingToPlay));
  g().ToggleCusDef();
  EXPECT_NE(Message(), texts::En(texts::Key::SlotsEmpty)) << "one slot has a sound";
  g().Reproducir(2);
  run->Frames(2);
  g().auSource->Stop();
  g().Play();
  EXPECT_TRUE(g().auSource->isPlaying());
}

TEST_F(RecorderTest, WithoutAManagerOnlyTheDirectChoicesChangeTheScreen) {
  Boot(false);
  Text& cus = *at("Canvas/Eleccion/CustomLabel").Get<Text>();
  g().ToggleCusDef();
  EXPECT_EQ(cus.color, Color(0, 0, 0, 0.3f));
  g().TurnCustom();
  EXPECT_EQ(cus.color, Color(0, 0, 0, 0.7f));
  EXPECT_TRUE(at("Canvas/Eleccion/Switch/CustomOn").activeSelf());
  g().ToggleCusDef();
  EXPECT_TRUE(at("Canvas/Eleccion/Switch/CustomOn").activeSelf());
  g().GoToMenu();
  run->Frame();
  EXPECT_EQ(world->activeScene(), "MainScreen");
}

TEST_F(RecorderTest, LeavingSavesTheChoiceAndReloadsTheSetBeforeTheMainScreen) {
  Boot();
  g().Reproducir(4);
  g().Grabar();
  run->Seconds(4.05f);
  g().TurnCustom();
  Tap("Canvas/Back");
  auto& m = *Sc_GameManager::Of(*world);
  EXPECT_EQ(m.cargados, 8);  // the set is loading again: only slot 4 has a file
  Bytes save = testsupport::FileBytes(dir.path() / "playerInfo.dat");
  ASSERT_EQ(save.size(), 423u);
  EXPECT_EQ(save[366], 1);  // customFX
  run->Frame();
  EXPECT_EQ(world->activeScene(), "MainScreen");
  run->Frames(2);
  ASSERT_NE(m.sonidos[3], nullptr);
  EXPECT_EQ(m.sonidos[3]->lengthSamples(), 3 * 44100);
  EXPECT_EQ(m.cargados, 0);
  EXPECT_TRUE(m.customFX);
}

TEST_F(RecorderTest, SpanishTextsAreWrittenOnTheFirstFrame) {
  Boot(true, "Spanish");
  EXPECT_TRUE(g().spanish);
  EXPECT_EQ(at("Canvas/Titulo").Get<Text>()->text, texts::Es(texts::Key::MySoundsTitle));
  EXPECT_EQ(at("Canvas/Subtitulo").Get<Text>()->text, texts::Es(texts::Key::MySoundsSubtitle));
  EXPECT_EQ(at("Canvas/Eleccion/CustomLabel").Get<Text>()->text, texts::Es(texts::Key::UseMySounds));
  EXPECT_EQ(at("Canvas/Eleccion/DefaultLabel").Get<Text>()->text, texts::Es(texts::Key::UseDefault));
  std::array<Color, 9> want{};
  for (size_t i = 0; i < 7; ++i) want[i] = colours::kTable[i];
  EXPECT_EQ(g().colores, want);  // the last two white
}

TEST_F(RecorderTest, OnlyTheBeatEndingTheRecordingHidesTheOverlay) {
  Boot();
  g().Reproducir(1);
  g().Grabar();
  Sc_RecAnimBehave hook;
  hook.OnStateExit(at("Canvas/Slots/Slot1"));
  EXPECT_TRUE(at("Canvas/RecScreen").activeSelf());
  hook.OnStateExit(at("Canvas/RecScreen/Beat"));
  EXPECT_FALSE(at("Canvas/RecScreen").activeSelf());
}

}  // namespace
