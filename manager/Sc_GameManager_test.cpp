#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/engine/Inspect.h"
#include "manager/PlayerData.h"
#include "manager/Sc_GameManager.h"
#include "manager/Texts.h"
#include "platform/headless/Headless.h"
#include "platform/io/Files.h"
#include "platform/services/Services.h"
#include "scenes/Scenes.h"
#include "platform/services/NetLeaderboards.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TestBoards.h"
#include "tests/support/TestGame.h"
#include "manager/Daily.h"
#include "screens/Sc_Diario.h"
#include "tests/support/TempDir.h"

using namespace pe;

namespace {

std::vector<uint8_t> ReadFile(const std::string& p) { return testsupport::FileBytes(p); }

// A fresh run of the game on its first scene, with scripted services and its own data folder.
class ManagerTest : public ::testing::Test {
 protected:
  void Boot(const std::string& language = "English") {
    world = std::make_unique<World>();
    world->dataPath = dir.str();
    world->systemLanguage = language;
    services = std::make_unique<ps::Services>(dir.path(), true);
    world->services = services.get();
    world->frameHooks.push_back([this](World& w) { services->Tick(w.time.unscaledDeltaTime); });
    scenes::RegisterAll(*world);
    // The manager's own behaviour is what is under test here, not the game scene's.
    world->RegisterScene("ClassicGame", [](World& w) { w.Create("Field"); });
    run = std::make_unique<HeadlessBackend>(*world);
    ASSERT_TRUE(world->LoadSceneNow("MainScreen"));
    run->Frame();
  }
  void TearDown() override {
    run.reset();
    world.reset();
  }
  Sc_GameManager& gm() { return *Sc_GameManager::Of(*world); }
  std::string savePath() const { return dir.str() + "/playerInfo.dat"; }
  void Load(const std::string& scene) {
    ASSERT_TRUE(world->LoadScene(scene));
    run->Frames(2);
  }
  void AnswerPrivacy(ps::EeaAnswer a) {
    ASSERT_TRUE(services->privacy.ScriptAnswer(a));
    run->Frames(2);
  }

  testsupport::TempDir dir;
  std::unique_ptr<World> world;
  std::unique_ptr<ps::Services> services;
  std::unique_ptr<HeadlessBackend> run;
};

TEST_F(ManagerTest, FirstStartHasDefaultsAndPlayGameWritesTheFirstStartRecord) {
  Boot();
  Sc_GameManager& m = gm();
  EXPECT_EQ(m.joyas, 500);
  EXPECT_EQ(m.vidas, 5);
  for (int v : {m.multiC, m.slowC, m.rainC, m.multiD, m.slowD, m.rainD}) EXPECT_EQ(v, 1);
  EXPECT_TRUE(m.played && m.crazyU && m.customU && m.esferas[0]);
  EXPECT_FALSE(m.tut || m.tut2 || m.premium || m.customFX || m.secondLaunch || m.expert);
  EXPECT_EQ(m.recordC, 0);
  EXPECT_FALSE(std::filesystem::exists(savePath()));

  m.PlayGame(true);
  EXPECT_TRUE(m.expert);
  auto bytes = ReadFile(savePath());
  ASSERT_EQ(bytes.size(), 423u);
  auto i32 = [&](size_t off) {
    int32_t v;
    std::memcpy(&v, &bytes[off], 4);
    return v;
  };
  EXPECT_EQ(i32(358), 0);  // recordC
  EXPECT_EQ(i32(362), 0);  // recordE
  EXPECT_EQ(bytes[366], 0);
  EXPECT_EQ(i32(367), 5);
  EXPECT_EQ(i32(371), 500);
  for (size_t off = 375; off <= 395; off += 4) EXPECT_EQ(i32(off), 1) << off;
  std::vector<uint8_t> flags(bytes.begin() + 399, bytes.begin() + 417);
  std::vector<uint8_t> want{1, 1, 0, 1, 0, 0, /* e0..e11 */ 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(flags, want);
  EXPECT_EQ(i32(417), 0);
  EXPECT_EQ(bytes[421], 0);
  EXPECT_EQ(bytes[422], 11);
  run->Frame();
  EXPECT_EQ(world->activeScene(), "ClassicGame");
}

TEST_F(ManagerTest, SaveAndLoadKeepEveryValueAndNeverTouchUnsavedFields) {
  Boot();
  Sc_GameManager& m = gm();
  m.recordC = 12.5f;
  m.recordE = 1234567.0f;
  m.customFX = true;
  m.vidas = -3;
  m.joyas = 2147483647;
  m.multiC = 2, m.slowC = 3, m.rainC = 4, m.multiD = 4, m.slowD = 3, m.rainD = 2;
  m.premium = true, m.tut = true, m.tut2 = true, m.secondLaunch = true;
  for (size_t i = 0; i < 12; ++i) m.esferas[i] = i % 3 == 0;
  m.esferas[11] = true;
  m.currentSprite = 11;
  ASSERT_TRUE(m.SaveLocal());
  auto first = ReadFile(savePath());
  ASSERT_EQ(first.size(), 423u);
  EXPECT_EQ(first[416], 1);
  EXPECT_EQ(std::vector<uint8_t>(first.begin() + 417, first.begin() + 421), (std::vector<uint8_t>{0x0B, 0, 0, 0}));
  m.expert = true;
  m.recordF = 99;
  m.SaveLocal();
  EXPECT_EQ(ReadFile(savePath()), first);  // unsaved fields leave the file as it was

  const Sc_GameManager saved = m;  // what the file holds
  m.recordC = 0, m.recordE = 0, m.customFX = false, m.vidas = 0, m.joyas = 0;
  m.multiC = m.slowC = m.rainC = m.multiD = m.slowD = m.rainD = 0;
  m.premium = m.tut = m.tut2 = m.secondLaunch = m.crazyU = m.customU = m.played = false;
  m.esferas.fill(false);
  m.currentSprite = 0;
  ASSERT_TRUE(m.LoadLocal());
  EXPECT_EQ(std::memcmp(&m.recordC, &saved.recordC, 4), 0);
  EXPECT_EQ(std::memcmp(&m.recordE, &saved.recordE, 4), 0);
  EXPECT_EQ(m.joyas, saved.joyas);
  EXPECT_EQ(m.vidas, saved.vidas);
  EXPECT_EQ((std::array<int, 6>{m.multiC, m.slowC, m.rainC, m.multiD, m.slowD, m.rainD}),
            (std::array<int, 6>{2, 3, 4, 4, 3, 2}));
  EXPECT_EQ(m.esferas, saved.esferas);
  EXPECT_EQ(m.currentSprite, 11);
  EXPECT_TRUE(m.secondLaunch && m.tut && m.tut2 && m.premium && m.customFX && m.crazyU && m.customU && m.played);
}

TEST_F(ManagerTest, CreationForcesUnlocksWhateverTheFileSays) {
  PlayerData d;
  d.joyas = 42;
  d.crazyU = false;
  d.e0 = false;
  d.e5 = true;
  pio::WriteAtomic(savePath(), EncodePlayerData(d), nullptr);
  Boot();
  EXPECT_EQ(gm().joyas, 42);
  EXPECT_TRUE(gm().crazyU && gm().customU && gm().esferas[0] && gm().esferas[5] && gm().played);
  gm().crazyU = false;
  gm().customU = false;
  Load("MainScreen");
  EXPECT_TRUE(gm().crazyU && gm().customU);
}

// The damaged saves kept beside the save file.
std::vector<std::filesystem::path> KeptSaves(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> kept;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    if (e.path().filename().string().rfind("playerInfo.dat.damaged-", 0) == 0) kept.push_back(e.path());
  }
  return kept;
}

std::string PanelText(World& w) { return w.Find("Display")->Child("Text")->Get<Text>()->text; }

TEST_F(ManagerTest, DamagedSaveIsKeptAsideBeforeAnySaveAndThePlayerIsTold) {
  PlayerData good;
  good.joyas = 777;
  std::vector<uint8_t> appended = EncodePlayerData(good);
  appended.insert(appended.end(), 10, 0xAB);
  auto fixture = [](const char* name) { return ReadFile((testsupport::SourceDir() / "tests/fixtures" / name).string()); };
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    std::string language;
    std::string told;
  } cases[] = {
      {"truncated", fixture("playerInfo_truncated.dat"), "English", texts::En(texts::Key::SaveDamaged)},
      {"another class", fixture("playerInfo_otherclass.dat"), "Spanish", texts::Es(texts::Key::SaveDamaged)},
      {"good save with 10 bytes appended", appended, "English", texts::En(texts::Key::SaveDamaged)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      std::ofstream out(savePath(), std::ios::binary);
      out.write(reinterpret_cast<const char*>(c.bytes.data()), static_cast<std::streamsize>(c.bytes.size()));
    }
    testing::internal::CaptureStderr();
    Boot(c.language);
    auto kept = KeptSaves(dir.path());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(PanelText(*world), c.told);
    EXPECT_EQ(world->Find("Display")->Get<Animator>()->state(), "Shown");
    Load("MainScreen");  // a second manager looks at the save file again
    EXPECT_NE(PanelText(*world), c.told) << "told once";
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(gm().joyas, 500);
    size_t first = err.find("cannot be read");
    ASSERT_NE(first, std::string::npos) << err;
    EXPECT_EQ(err.find("cannot be read", first + 1), std::string::npos) << err;
    EXPECT_NE(err.find(kept[0].string()), std::string::npos) << "stderr names the copy: " << err;
    EXPECT_EQ(KeptSaves(dir.path()).size(), 1u);

    gm().PlayGame(false);  // the first save after a damaged load
    EXPECT_EQ(ReadFile(kept[0].string()), c.bytes) << "the damaged bytes are in the kept copy";
    EXPECT_EQ(ReadFile(savePath()).size(), 423u);
    TearDown();
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) std::filesystem::remove_all(e.path());
    std::filesystem::create_directory(dir.path());
  }
}

TEST_F(ManagerTest, OversizedSaveIsRefusedByItsSizeAndKept) {
  {
    std::ofstream(savePath(), std::ios::binary) << "x";
  }
  std::filesystem::resize_file(savePath(), 100u << 20);  // sparse, so that nothing is slow but a whole read
  testing::internal::CaptureStderr();
  Boot();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("more than 4096"), std::string::npos) << err;
  auto kept = KeptSaves(dir.path());
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(std::filesystem::file_size(kept[0]), 100u << 20);
}

TEST_F(ManagerTest, SaveThatCannotBeOpenedIsNeverSavedOverInThatRun) {
  std::vector<std::string> forms = {"folder"};
  if (geteuid() != 0) forms.push_back("no access");  // root opens every file
  for (const std::string& form : forms) {
    SCOPED_TRACE(form);
    if (form == "folder") {
      std::filesystem::create_directory(savePath());
      std::ofstream(savePath() + "/inside") << "keep";
    } else {
      PlayerData d;
      d.joyas = 777;
      pio::WriteAtomic(savePath(), EncodePlayerData(d), nullptr);
      std::filesystem::permissions(savePath(), std::filesystem::perms::none);
    }
    testing::internal::CaptureStderr();
    Boot("Spanish");
    run->Frame();
    EXPECT_EQ(PanelText(*world), texts::Es(texts::Key::SaveUnopened));
    gm().joyas = 1;
    EXPECT_FALSE(gm().SaveLocal());
    gm().LoadLocal();  // as the recorder does after its save: told once all the same
    Load("MainScreen");
    EXPECT_NE(PanelText(*world), texts::Es(texts::Key::SaveUnopened));
    gm().PlayGame(false);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("cannot be opened"), std::string::npos) << err;
    EXPECT_NE(err.find("not saving over"), std::string::npos) << err;
    EXPECT_TRUE(KeptSaves(dir.path()).empty()) << "what could not be opened is not damaged";
    if (form == "folder") {
      EXPECT_TRUE(std::filesystem::is_directory(savePath()));
    } else {
      std::filesystem::permissions(savePath(), std::filesystem::perms::owner_all);
      PlayerData back;
      ASSERT_TRUE(DecodePlayerData(ReadFile(savePath()), back, nullptr));
      EXPECT_EQ(back.joyas, 777);
    }
    TearDown();
    std::filesystem::remove_all(savePath());
  }
}

TEST_F(ManagerTest, StartRemovesWhatKilledSavesLeftBehind) {
  PlayerData d;
  d.joyas = 777;
  const std::vector<uint8_t> save = EncodePlayerData(d);
  ASSERT_TRUE(pio::WriteAtomic(savePath(), save, nullptr));
  // Big writes, so that most kills land between the write and the rename.
  std::vector<uint8_t> big(1 << 20, 0x5A);
  for (int i = 0; i < 100; ++i) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (;;) pio::WriteAtomic(dir.path() / "other.bin", big, nullptr);
    }
    usleep(static_cast<useconds_t>(500 + (i % 7) * 300));
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
  }
  auto temporaries = [&] {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
      n += e.path().filename().string().find(".tmp-") != std::string::npos;
    return n;
  };
  ASSERT_GT(temporaries(), 0) << "the kills left nothing to clear up";
  Boot();
  EXPECT_EQ(temporaries(), 0);
  EXPECT_EQ(gm().joyas, 777);
  EXPECT_EQ(ReadFile(savePath()), save);
}

TEST_F(ManagerTest, DamagedOrMisplacedRecordingsAreReported) {
  // A 16-bit mono WAV of `frames` frames whose data chunk claims `claimed` frames.
  auto wav = [](uint32_t frames, uint32_t claimed) {
    std::vector<uint8_t> b;
    auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i))); };
    auto u16 = [&](uint16_t v) { b.push_back(static_cast<uint8_t>(v)); b.push_back(static_cast<uint8_t>(v >> 8)); };
    auto tag = [&](const char* t) { b.insert(b.end(), t, t + 4); };
    tag("RIFF"); u32(36 + claimed * 2); tag("WAVE");
    tag("fmt "); u32(16); u16(1); u16(1); u32(44100); u32(88200); u16(2); u16(16);
    tag("data"); u32(claimed * 2);
    for (uint32_t i = 0; i < frames; ++i) u16(static_cast<uint16_t>(i * 300));
    return b;
  };
  auto put = [&](int slot, const std::vector<uint8_t>& bytes) {
    ASSERT_TRUE(pio::WriteAtomic(dir.path() / ("sonido" + std::to_string(slot) + ".wav"), bytes, nullptr));
  };
  put(1, wav(400, 400));
  put(2, {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'j', 'u', 'n', 'k'});
  std::filesystem::create_directory(dir.path() / "sonido3.wav");
  put(4, wav(400, 4000));
  testing::internal::CaptureStderr();
  Boot();
  run->Frames(4);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.find("sonido1.wav"), std::string::npos) << err;
  EXPECT_NE(err.find("sonido2.wav cannot be played"), std::string::npos) << err;
  EXPECT_NE(err.find("sonido3.wav is not a file"), std::string::npos) << err;
  EXPECT_NE(err.find("sonido4.wav is cut short"), std::string::npos) << err;
  ASSERT_TRUE(gm().sonidos[0] && gm().sonidos[3]);
  EXPECT_EQ(gm().sonidos[0]->lengthSamples(), 400);
  EXPECT_EQ(gm().sonidos[3]->lengthSamples(), 400);
  EXPECT_FALSE(gm().sonidos[1] || gm().sonidos[2]);
}

TEST_F(ManagerTest, NavigationLoadsScenesAndCountsGames) {
  Boot();
  Sc_GameManager& m = gm();
  std::vector<int> counts;
  for (int i = 0; i < 5; ++i) {
    m.Retry();  // first from the main screen, then from the game scene
    if (i == 0) {
      m.PlayClassic();
    }
    run->Frames(2);
    counts.push_back(m.contjuegos);
  }
  EXPECT_EQ(world->activeScene(), "ClassicGame");
  EXPECT_EQ(counts, (std::vector<int>{1, 2, 1, 2, 1}));

  m.GoToGame(true);
  run->Frame();
  EXPECT_TRUE(m.expert);
  EXPECT_FALSE(std::filesystem::exists(savePath()));  // choosing this way saves nothing

  testing::internal::CaptureStderr();
  m.PlayExpert();  // a scene that no layout provides
  run->Frame();
  EXPECT_NE(testing::internal::GetCapturedStderr().find("ExpertGame"), std::string::npos);
  EXPECT_EQ(world->activeScene(), "ClassicGame");

  m.Records();
  run->Frame();
  EXPECT_EQ(world->activeScene(), "Records");
  m.Menu();
  run->Frame();
  EXPECT_EQ(world->activeScene(), "MainScreen");
  world->time.timeScale = 1;
  m.Pausar();
  EXPECT_EQ(world->time.timeScale, 0);
  m.Despausar();
  EXPECT_EQ(world->time.timeScale, 1);
}

TEST_F(ManagerTest, SecondManagerRunsItsStepsAndIsRemovedAtFrameEnd) {
  Boot();
  Sc_GameManager* first = &gm();
  first->joyas = 777;
  first->SaveLocal();
  first->joyas = 1;  // unsaved change: the second manager must read the file, not copy this
  Load("MainScreen");  // its layout holds another "GameManager"
  EXPECT_EQ(Sc_GameManager::Of(*world), first);
  int managers = 0;
  world->ForEachLive([&](GameObject& o) { managers += o.Get<Sc_GameManager>() ? 1 : 0; }, false);
  EXPECT_EQ(managers, 1);
  EXPECT_EQ(first->joyas, 1);
  // Only the live manager starts the main screen's fade.
  EXPECT_NE(world->Find("FadePanel")->Get<Animator>()->state(), "Covered");
}

TEST_F(ManagerTest, SecondManagerReadsTheSaveFileInItsCreation) {
  Boot();
  gm().joyas = 777;
  gm().SaveLocal();
  bool sawSecond = false;
  int token = world->SubscribeSceneLoaded([&](const std::string&) {
    world->ForEachLive(
        [&](GameObject& o) {
          auto* m = o.Get<Sc_GameManager>();
          if (m && m != Sc_GameManager::Of(*world)) {
            sawSecond = true;
            EXPECT_EQ(m->joyas, 777);
            EXPECT_TRUE(m->played);
          }
        },
        false);
  });
  Load("MainScreen");
  world->UnsubscribeSceneLoaded(token);
  EXPECT_TRUE(sawSecond);
  EXPECT_TRUE(services->privacy.Asked());
}

struct ReconcileCase {
  bool expertBoard;
  float record;
  long long service;
  float wantRecord;
  std::vector<int64_t> wantReported;
};

TEST_F(ManagerTest, SignInReconcilesRecordsWithTheService) {
  const ReconcileCase cases[] = {
      {false, 150.7f, 150, 150.7f, {}},
      {true, 200, 350, 350, {}},
      {false, 980.5f, 400, 980.5f, {980}},
      {true, 640.9f, 300, 640.9f, {640}},
      // Beyond every 32-bit score: kept as it is, not replaced and not reported.
      {false, 3e9f, 5, 3e9f, {}},
      {true, -3e9f, 5, -3e9f, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.record);
    Boot();
    float& rec = c.expertBoard ? gm().recordE : gm().recordC;
    rec = c.record;
    const char* board = c.expertBoard ? "CrazyRank" : "NormalRank";
    services->localBoards->ScriptSetOwnScore(board, c.service);
    ASSERT_TRUE(services->localBoards->ScriptSignIn(true));
    run->Frames(3);
    EXPECT_EQ(c.expertBoard ? gm().recordE : gm().recordC, c.wantRecord);
    EXPECT_EQ(services->leaderboards.Reported(board), c.wantReported);
    TearDown();
  }
}

TEST_F(ManagerTest, RankingsBeforeSignInShowTheConnectionError) {
  Boot("Spanish");
  gm().ShowLeaderboard();
  run->Frame();
  auto* label = world->Find("Display")->Child("Text")->Get<Text>();
  EXPECT_EQ(label->text, "Error de conexión, intenta más tarde");
  EXPECT_EQ(world->Find("Display")->Get<Animator>()->state(), "Shown");
  EXPECT_FALSE(services->leaderboards.PendingScreenRequest());
  gm().DisplayError(1);
  EXPECT_EQ(label->text, "Connection Error");
  ASSERT_TRUE(services->localBoards->ScriptSignIn(true));
  run->Frames(2);
  gm().ShowLeaderboard();
  EXPECT_TRUE(services->leaderboards.PendingScreenRequest());
}

// The rankings button opens on the board of the game played last (a daily game's day),
// on the normal board before any game, whatever board was looked at in between.
TEST_F(ManagerTest, RankingsOpenOnTheBoardOfTheGameJustPlayed) {
  Boot();
  ASSERT_TRUE(services->localBoards->ScriptSignIn(true));
  run->Frames(2);
  auto opened = [&] {
    gm().ShowLeaderboard();
    return services->leaderboards.TakeScreenRequest().value_or("<none>");
  };
  EXPECT_EQ(opened(), "NormalRank") << "no game yet";
  gm().ShowBoard("Daily-2027-01-02");  // yesterday's board, looked at
  services->leaderboards.TakeScreenRequest();
  EXPECT_EQ(opened(), "NormalRank");

  struct Game {
    bool expert;
    const char* diario;
    bool ranked;
    const char* board;
  };
  const Game games[] = {{true, "", false, "CrazyRank"},
                        {false, "2027-01-03", true, "Daily-2027-01-03"},
                        {false, "2027-01-03", false, "Daily-2027-01-03"},  // practice: its day's board
                        {false, "", false, "NormalRank"}};
  for (const Game& g : games) {
    SCOPED_TRACE(g.board);
    gm().diario = g.diario;
    gm().diarioRanked = g.ranked;
    gm().OpenRun(g.expert);
    gm().ShowBoard("CrazyRank");
    services->leaderboards.TakeScreenRequest();
    EXPECT_EQ(opened(), g.board);
  }
}

TEST_F(ManagerTest, ReportGoesToTheModesBoardOnlyWhenSignedIn) {
  Boot();
  gm().ReportarScore(120, false);
  EXPECT_TRUE(services->leaderboards.Reported("NormalRank").empty());
  ASSERT_TRUE(services->localBoards->ScriptSignIn(true));
  run->Frames(2);
  gm().ReportarScore(120, false);
  gm().ReportarScore(300, true);
  EXPECT_EQ(services->leaderboards.Reported("NormalRank"), (std::vector<int64_t>{120}));
  EXPECT_EQ(services->leaderboards.Reported("CrazyRank"), (std::vector<int64_t>{300}));
}

TEST_F(ManagerTest, PrivacyInTheEeaAsksFirstAndStartsAdvertsOnlyAfterTheAnswer) {
  Boot("Spanish");
  AnswerPrivacy(ps::EeaAnswer::eea);
  GameObject* screen = world->Find("PrivacyScreen");
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->Child("AceptarBTN/Text")->Get<Text>()->text, "Aceptar");
  EXPECT_EQ(screen->Child("DeclinarBTN/Text")->Get<Text>()->text, "Declinar");
  EXPECT_TRUE(screen->Child("TextoEspanol")->activeSelf());
  EXPECT_FALSE(screen->Child("TextoIngles")->activeSelf());
  EXPECT_NE(world->Find("PrivacyButton"), nullptr);
  EXPECT_FALSE(services->runtime.IsInitialised());

  // What the runtime finds as it starts: the answer passed on and saved.
  std::optional<ps::AdConsent> consentAtStart;
  std::optional<std::string> lastNetworkAtStart;
  std::vector<uint8_t> fileAtStart;
  services->runtime.started.Subscribe([&] {
    consentAtStart = services->ads.Consent();
    lastNetworkAtStart = services->ads.Networks().ThirdConsentString();
    if (std::filesystem::exists(savePath())) fileAtStart = ReadFile(savePath());
  });
  run->TapWorld({pe::TapPoint(*screen->Child("DeclinarBTN"))});
  EXPECT_EQ(consentAtStart, ps::AdConsent::revoked);
  EXPECT_EQ(lastNetworkAtStart, "0");
  ASSERT_EQ(fileAtStart.size(), 423u);
  EXPECT_EQ(fileAtStart[421], 1);  // secondLaunch
  EXPECT_FALSE(screen->activeSelf());
  EXPECT_TRUE(gm().secondLaunch);
  EXPECT_EQ(services->ads.Consent(), ps::AdConsent::revoked);
  auto& n = services->ads.Networks();
  EXPECT_EQ(n.FirstConsent(), false);
  EXPECT_EQ(n.SecondDataUse(), ps::DataUse::nonBehavioural);
  EXPECT_EQ(n.ThirdConsentRequired(), true);
  EXPECT_EQ(n.ThirdConsentString(), "0");
  EXPECT_TRUE(services->runtime.IsInitialised());

  // Changing the answer later through the privacy button.
  gm().GDPRAcceptanceShow();
  EXPECT_TRUE(screen->activeSelf());
  gm().GDPRAcceptance(true);
  EXPECT_EQ(services->ads.Consent(), ps::AdConsent::granted);
  EXPECT_EQ(n.ThirdConsentString(), "1");
  EXPECT_EQ(n.SecondDataUse(), ps::DataUse::behavioural);
}

TEST_F(ManagerTest, PrivacyOutsideTheEeaRemovesTheScreenAndStartsAdvertsAtOnce) {
  for (auto answer : {ps::EeaAnswer::notEea, ps::EeaAnswer::undetermined}) {
    Boot();
    AnswerPrivacy(answer);
    EXPECT_EQ(world->FindPath("Canvas/PrivacyScreen"), nullptr);
    EXPECT_EQ(world->Find("PrivacyButton"), nullptr);
    EXPECT_TRUE(services->runtime.IsInitialised());
    EXPECT_FALSE(gm().secondLaunch);
    TearDown();
  }
}

TEST_F(ManagerTest, AnsweredBeforeInTheEeaStartsAdvertsWithoutAsking) {
  PlayerData d;
  d.secondLaunch = true;
  d.joyas = 10;
  pio::WriteAtomic(savePath(), EncodePlayerData(d), nullptr);
  Boot();
  AnswerPrivacy(ps::EeaAnswer::eea);
  EXPECT_FALSE(world->FindPath("Canvas/PrivacyScreen")->activeSelf());
  EXPECT_NE(world->Find("PrivacyButton"), nullptr);
  EXPECT_TRUE(services->runtime.IsInitialised());
  Load("MainScreen");
  EXPECT_NE(world->Find("PrivacyButton"), nullptr);  // shown again on every main screen
}

}  // namespace

// ---------------------------------------------------------------- a game's run on shared boards

namespace {

using testsupport::FakeServer;
using testsupport::FakeTransport;

// The whole game on shared boards served by a server in memory.
class SharedRunTest : public ::testing::Test, public testsupport::TestGame {
 protected:
  SharedRunTest() : TestGame(pe::Vec2{540, 960}) {}

  void Shared() {
    ps::NetLeaderboardSettings s;
    s.url = "http://boards.test";
    services = std::make_unique<ps::Services>(dir.path(), true, ps::ServicesSettings{},
                                              std::make_unique<ps::NetLeaderboards>(dir.path(), s, std::make_unique<FakeTransport>(server)));
    world->services = services.get();
    world->frameHooks.push_back([this](pe::World& w) { services->Tick(w.time.unscaledDeltaTime); });
    // What the replay's header takes as the game's scene loads.
    world->SubscribeSceneLoaded([this](const std::string& scene) {
      if (scene == "ClassicGame") atLoad.push_back(services->leaderboards.PreparedRun());
    });
  }
  // Frames until the game scene is there, at most `frames`; how many it took.
  int UntilGame(int frames = 600) {
    int n = 0;
    while (n < frames && world->activeScene() != "ClassicGame") {
      run->Frame();
      ++n;
    }
    run->Frames(2);
    return n;
  }
  // Ten spheres of one colour: the game is lost, and its end card comes.
  void Lose() {
    for (int i = 0; i < 10; ++i) game()->DuplicateCircle({0, 0, 2}, 6);
    run->Seconds(3);
    ASSERT_TRUE(Shown("Overlay/RetryMenu"));
  }
  std::string Standing() { return TextAt("Overlay/RetryMenu/Scores/FondoScore/Estado"); }

  FakeServer server;
  std::vector<std::optional<ps::LeaderboardService::RunTicket>> atLoad;
};

TEST_F(SharedRunTest, TheGameAfterTheTutorialPlaysItsTicketsRunAndItsRecordReachesTheBoard) {
  Shared();
  Sc_GameManager* m = Boot(false, false, false);
  for (int i = 0; i < 20 && !services->leaderboards.IsInitialised(); ++i) run->Frame();
  ASSERT_TRUE(services->leaderboards.IsInitialised());

  m->PlayGame(false);
  EXPECT_FALSE(world->loadPending()) << "the scene went before its ticket was asked for";
  UntilGame();
  ASSERT_EQ(server.Requests("/v1/runs").size(), 1u);
  ASSERT_EQ(atLoad.size(), 1u);
  ASSERT_TRUE(atLoad[0]) << "the scene loaded without the game's ticket";
  EXPECT_EQ(atLoad[0]->id, FakeServer::RunId(1));
  EXPECT_EQ(atLoad[0]->seed, FakeServer::Seed(1));

  // The tutorial, as a new player goes through it; then the game it turns into.
  Sc_Gameplay* g = game();
  ASSERT_TRUE(g->tutorial);
  TapUi("Overlay/TutScreen/Button");
  TapUi("Overlay/TutScreen/Button");
  Tap(world->Find("Morado4"));
  Tap(Stopped(4));
  TapUi("Overlay/TutScreen/Button");
  TapUi("Overlay/TutScreen/Button");
  TapUi("Overlay/TutScreen/Button");
  ASSERT_FALSE(g->tutorial);
  ASSERT_TRUE(g->empezado);
  run->Seconds(2);
  Lose();

  run->Frames(10);
  const auto scores = server.Requests("/v1/scores");
  ASSERT_EQ(scores.size(), 1u) << "the first record of a new player did not reach the board";
  EXPECT_EQ(scores[0].body["ticket"], "ticket-1");
  EXPECT_EQ(scores[0].body["score"], static_cast<int>(g->puntos));
  EXPECT_GT(scores[0].body["seconds"].get<double>(), 1.5);
  EXPECT_EQ(server.Requests("/v1/runs").size(), 1u) << "a second ticket for the same game";
  EXPECT_EQ(Standing(), "Score sent, checking…");

  // Played again from the end card: a ticket of its own, before its scene.
  TapUi("Overlay/RetryMenu/Retry");
  UntilGame();
  EXPECT_EQ(server.Requests("/v1/runs").size(), 2u);
  ASSERT_EQ(atLoad.size(), 2u);
  ASSERT_TRUE(atLoad[1]);
  EXPECT_EQ(atLoad[1]->id, FakeServer::RunId(2));
}

// How long a game start waits, and what the game is then: boards of this device load the
// scene at once; shared boards wait for the ticket a few seconds at most, then play offline.
TEST_F(SharedRunTest, AGameStartWaitsForItsTicketAFewSecondsAtMostAndOtherwisePlaysOffline) {
  struct Case {
    const char* what;
    bool shared;
    bool held;  // the ticket's answer does not come in time
    bool up;
    std::string standing;
  };
  const Case cases[] = {
      {"boards of this device", false, false, true, ""},
      {"ticket in time", true, false, true, "Score sent, checking…"},
      {"ticket too late", true, true, true, "Played offline: this score stays on this device"},
      {"server away", true, false, false, "Played offline: this score stays on this device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NewWorld();
    server = FakeServer{};
    atLoad.clear();
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) std::filesystem::remove_all(e.path());
    if (c.shared) {
      Shared();
    } else {
      WithServices();
    }
    server.up = c.up;
    Sc_GameManager* m = Boot();
    run->Frames(20);
    if (c.held) server.held = {"/v1/runs"};
    m->GoToGame(false);
    EXPECT_EQ(world->loadPending(), !c.shared) << "boards of this device wait for nothing";
    const int waited = UntilGame();
    EXPECT_EQ(world->activeScene(), "ClassicGame");
    EXPECT_LE(waited, 3 * 60 + 2);
    if (c.held) {
      EXPECT_GE(waited, 3 * 60 - 2) << "gave up before its time";
    }
    server.held.clear();
    run->Frames(5);  // a ticket that comes now is not this game's
    if (c.shared) {
      ASSERT_EQ(atLoad.size(), 1u);
      EXPECT_EQ(atLoad[0].has_value(), c.up && !c.held);
    }
    run->Seconds(2);
    game()->puntos = 40;  // a record, which the game reports where it can
    Lose();
    run->Frames(10);
    EXPECT_EQ(Standing(), c.standing);
    EXPECT_EQ(server.Requests("/v1/scores").size(), c.shared && c.up && !c.held ? 1u : 0u);
    EXPECT_EQ(m->recordC, 40.0f) << "the record is the player's on this device in every case";
  }
}

// While a start waits for its ticket the main screen still takes taps: a second start asks
// for no second ticket, and going elsewhere drops the start instead of loading the game
// over the new screen.
TEST_F(SharedRunTest, AWaitingStartTakesNoSecondTicketAndGivesWayToAnotherScreen) {
  Shared();
  ASSERT_TRUE(world->LoadSceneNow("MainScreen"));
  run->Frames(20);
  ASSERT_TRUE(services->leaderboards.IsInitialised());
  Sc_GameManager& m = *Sc_GameManager::Of(*world);
  m.tut = m.tut2 = true;
  server.held = {"/v1/runs"};
  m.GoToGame(false);
  run->Frames(10);
  m.GoToGame(true);
  run->Frames(10);
  EXPECT_FALSE(m.expert) << "the second tap changed the waiting game";
  ASSERT_TRUE(world->LoadScene("MainScreen"));  // the player goes elsewhere
  server.held.clear();
  run->Frames(4 * 60);
  EXPECT_EQ(world->activeScene(), "MainScreen");
  EXPECT_TRUE(atLoad.empty());
  EXPECT_EQ(server.Requests("/v1/runs").size(), 1u);
  EXPECT_FALSE(services->leaderboards.PreparedRun()) << "the dropped start's ticket offered to the next game";
  // The next start asks afresh and plays.
  m.GoToGame(false);
  UntilGame();
  ASSERT_EQ(atLoad.size(), 1u);
  ASSERT_TRUE(atLoad[0]);
  EXPECT_EQ(atLoad[0]->id, FakeServer::RunId(2));
}

// A daily's ranked game needs the day's ticket: with the server away the card says first
// that the game will be practice, and the game keeps the day's attempt for later.
// Both saves changed since they last matched: the main screen asks which goes on, the newer
// first with its date, and the answer settles it on both sides.
TEST_F(SharedRunTest, WhenBothSavesChangedTheNewerIsOfferedFirstAndTheChoiceHolds) {
  struct Case {
    const char* what;
    std::int64_t localUpdated;
    bool cloudFirst;
    int gemsAfter;  // the first button taken
  } cases[] = {
      {"the cloud's is newer", 100, true, 999},
      {"this device's is newer", 300, false, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    server = FakeServer{};
    std::filesystem::remove_all(dir.path());
    std::filesystem::create_directories(dir.path());
    NewWorld();
    PlayerData mine, theirs;
    mine.joyas = 100;
    theirs.joyas = 999;
    ASSERT_TRUE(pio::WriteAtomic(dir.path() / "playerInfo.dat", EncodePlayerData(mine), nullptr));
    // Synced at version 1, changed since; the cloud is at version 2 from another device.
    std::ofstream(dir.path() / "cloud-save.json")
        << nlohmann::json{{"servers", {{"http://boards.test", {{"version", 1}, {"changed", true},
                                                                {"updated", c.localUpdated}}}}}}.dump();
    server.saves[1] = {2, ps::Base64(EncodePlayerData(theirs)), 200};
    Shared();
    ASSERT_TRUE(world->LoadSceneNow("MainScreen"));
    run->Frames(30);
    ASSERT_TRUE(Shown("Canvas/Nube")) << "no choice offered";
    const std::string first = TextAt("Canvas/Nube/Primero/Text"), second = TextAt("Canvas/Nube/Segundo/Text");
    EXPECT_EQ(first.rfind(c.cloudFirst ? "The cloud\n" : "This device\n", 0), 0u) << first;
    EXPECT_EQ(second.rfind(c.cloudFirst ? "This device\n" : "The cloud\n", 0), 0u) << second;
    EXPECT_NE(first.find("Saved "), std::string::npos) << first;
    EXPECT_EQ(Sc_GameManager::Of(*world)->joyas, 100) << "nothing changes before the player chose";

    TapUi("Canvas/Nube/Primero");
    run->Frames(10);
    EXPECT_FALSE(Shown("Canvas/Nube"));
    EXPECT_EQ(Sc_GameManager::Of(*world)->joyas, c.gemsAfter);
    PlayerData kept;
    auto bytes = testsupport::FileBytes(dir.path() / "playerInfo.dat");
    ASSERT_TRUE(DecodePlayerData(bytes, kept, nullptr));
    EXPECT_EQ(kept.joyas, c.gemsAfter) << "the save file holds the save chosen";
    // The cloud holds it too: the device's went up over version 2, or the cloud's stayed.
    EXPECT_EQ(server.saves[1].version, c.cloudFirst ? 2 : 3);
    EXPECT_EQ(server.saves[1].save, ps::Base64(c.cloudFirst ? EncodePlayerData(theirs) : EncodePlayerData(mine)));
  }
}

TEST_F(SharedRunTest, TheDailyCardSaysItsGameIsPracticeWhileTheServerIsAway) {
  Shared();
  server.up = false;
  ASSERT_TRUE(world->LoadSceneNow("MainScreen"));
  run->Frames(20);
  Sc_GameManager& m = *Sc_GameManager::Of(*world);
  m.tut = m.tut2 = true;
  ASSERT_FALSE(services->leaderboards.IsInitialised());
  GameObject* card = Obj("Canvas/Diario");
  card->SetActive(true);
  run->Frames(5);
  EXPECT_EQ(TextAt("Canvas/Diario/Estado"), texts::En(texts::Key::DailyServerAway));
  EXPECT_EQ(TextAt("Canvas/Diario/Jugar/Text"), "Practice");
  card->Get<Sc_Diario>()->Jugar();
  UntilGame();
  EXPECT_FALSE(m.diarioRanked);
  EXPECT_TRUE(m.DailyAttemptLeft()) << "the day's ranked game spent offline";
  EXPECT_TRUE(server.Requests("/v1/runs").empty());

  // Back on the main screen with the server there: the card offers the ranked game again.
  server.up = true;
  m.Menu();
  run->Frames(5);
  Obj("Canvas/Diario")->SetActive(true);
  for (int i = 0; i < 20 && !services->leaderboards.IsInitialised(); ++i) run->Frame();
  run->Frame();
  EXPECT_EQ(TextAt("Canvas/Diario/Estado"), texts::En(texts::Key::DailyFirstGameCounts));
  EXPECT_EQ(TextAt("Canvas/Diario/Jugar/Text"), "Play");
  Obj("Canvas/Diario")->Get<Sc_Diario>()->Jugar();
  UntilGame();
  EXPECT_TRUE(m.diarioRanked);
  EXPECT_FALSE(m.DailyAttemptLeft());
  ASSERT_EQ(server.Requests("/v1/runs").size(), 1u);
  EXPECT_EQ(server.Requests("/v1/runs")[0].body["board"], daily::Board(m.diario));
}

}  // namespace
