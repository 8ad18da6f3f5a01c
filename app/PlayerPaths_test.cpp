// Paths a player takes through several screens, driven by the automation script over the
// whole game as it boots: the places where such a path once got stuck.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "app/Game.h"
#include "app/Script.h"
#include "manager/Sc_GameManager.h"
#include "manager/Settings.h"
#include "manager/Texts.h"
#include "tests/support/TempDir.h"

namespace {

using pe::Json;

class PlayerPathTest : public ::testing::Test {
 protected:
  void SetUp() override { Boot("en"); }
  void TearDown() override { Shutdown(); }
  void Shutdown() {
    runner.reset();
    backend.reset();
    game.reset();
  }
  // Starts the game afresh in `lang` on the data folder as it is.
  void Boot(const std::string& lang) {
    Shutdown();
    app::Options o;
    o.headless = true;
    o.lang = lang;
    o.dataDir = dir.str();
    o.seed = 3;
    o.seeded = true;
    if (screenHeight > 0) o.height = screenHeight;
    game = std::make_unique<app::Game>(o, true);
    if (measureSafeTop) game->MeasureSafeTopWith(measureSafeTop);
    std::string err;
    ASSERT_TRUE(game->Boot(&err)) << err;
    backend = std::make_unique<pe::HeadlessBackend>(game->world(), o.dt);
    backend->Frame();
    runner = std::make_unique<app::ScriptRunner>(game->world(), *backend);
  }
  // Runs one script line; a command the game refuses fails the test.
  Json Do(const std::string& line) {
    Json answer = runner->Execute(Json::parse(line));
    EXPECT_EQ(answer["ok"], true) << line << " -> " << answer.dump();
    return answer;
  }
  void Tap(const std::string& path) { Do(R"({"cmd":"tap","path":")" + path + R"("})"); }
  void Frames(int n) { Do(R"({"cmd":"frames","n":)" + std::to_string(n) + "}"); }
  Json Object(const std::string& path) { return Do(R"({"cmd":"object","path":")" + path + R"("})")["object"]; }
  Json Fields(const std::string& path, const std::string& behaviour) {
    return Do(R"({"cmd":"get","path":")" + path + R"(","behaviour":")" + behaviour + R"("})")["fields"];
  }
  void SetManager(const std::string& field, const Json& value) {
    Json cmd = {{"cmd", "set"}, {"path", "GameManager"}, {"behaviour", "Sc_GameManager"}, {"field", field}};
    cmd["value"] = value;
    Do(cmd.dump());
  }
  std::string Scene() { return Do(R"({"cmd":"scene"})")["scene"]; }

  // Set before Boot: a screen of another height, a notch the system measures.
  int screenHeight = 0;
  std::function<int()> measureSafeTop;
  testsupport::TempDir dir;
  std::unique_ptr<app::Game> game;
  std::unique_ptr<pe::HeadlessBackend> backend;
  std::unique_ptr<app::ScriptRunner> runner;
};

// How to Play → play the tutorial → pause → menu → Play → Crazy: the expert game plays.
TEST_F(PlayerPathTest, CrazyModeAfterLeavingAReplayedTutorialPlays) {
  SetManager("tut", true);  // a player who has done the tutorial and seen the hint
  SetManager("tut2", true);
  Tap("Canvas/Menu/TutorialBtn");
  Frames(2);
  ASSERT_EQ(Scene(), "Tutorial");
  Tap("Canvas/JugarBtn");
  Frames(3);
  ASSERT_EQ(Scene(), "ClassicGame");
  EXPECT_EQ(Fields("Gameplay", "Sc_Gameplay")["tutorial"], true);  // the replay runs
  Tap("Overlay/Pausa");
  Frames(30);
  Tap("Overlay/PausePanel/Menu");
  Frames(3);
  ASSERT_EQ(Scene(), "MainScreen");
  EXPECT_EQ(Fields("GameManager", "Sc_GameManager")["tut"], true);

  Tap("Canvas/Menu/PlayBtn");
  Frames(30);
  Tap("Canvas/ModesScreen/Expert");
  Frames(3);
  ASSERT_EQ(Scene(), "ClassicGame");
  Do(R"({"cmd":"seconds","s":4})");
  Json g = Fields("Gameplay", "Sc_Gameplay");
  EXPECT_EQ(g["expert"], true);
  EXPECT_EQ(g["tutorial"], false);
  EXPECT_EQ(g["empezado"], true);
  EXPECT_GT(g["contadorT"].get<int>(), 0);  // spheres have come
}

// A phone's browser measures its notch: that inset, not the guess from the screen's shape,
// keeps the top bars clear. Turning the phone changes it from the next scene on, and the
// player's own setting still wins.
TEST_F(PlayerPathTest, TheNotchTheSystemMeasuresMovesTheTopBarsFromTheNextSceneOn) {
  int notch = 0;
  screenHeight = 1169;  // 390x844 at the game's width: a 3.5% guess would keep 41 px
  measureSafeTop = [&notch] { return notch; };
  const auto gearTop = [&] {
    Json r = Object("Canvas/AjustesBtn")["rect"];
    return r[1].get<float>() + r[3].get<float>();
  };
  Boot("en");
  EXPECT_EQ(game->world().safeAreaTop, 0) << "the page reports no notch, and no guess overrides it";
  const float clear = gearTop();

  notch = 65;
  Boot("en");
  EXPECT_EQ(game->world().safeAreaTop, 65);
  EXPECT_NEAR(gearTop(), clear - 65, 0.5f);

  notch = 0;  // turned to landscape: the scene on screen keeps its layout whole
  Frames(2);
  EXPECT_EQ(game->world().safeAreaTop, 65);
  Do(R"({"cmd":"load","scene":"MainScreen"})");
  EXPECT_EQ(game->world().safeAreaTop, 0);
  EXPECT_NEAR(gearTop(), clear, 0.5f);

  Settings own = SettingsModel::Of(game->world()).values();
  own.safeAreaTop = 30;
  ASSERT_TRUE(SettingsModel::Of(game->world()).Change(own));
  notch = 65;
  Do(R"({"cmd":"load","scene":"MainScreen"})");
  EXPECT_EQ(game->world().safeAreaTop, 30) << "the player's own setting beats the browser";
}

// The privacy answer of a manager that the main screen's own "GameManager" brings and the
// one-instance rule removes: the question it shows is answered by the live manager.
TEST_F(PlayerPathTest, ThePrivacyQuestionCloses) {
  Tap("Canvas/Menu/PlayBtn");  // a first start: straight into a classic game
  Frames(2);
  ASSERT_EQ(Scene(), "ClassicGame");
  Do(R"({"cmd":"service","privacy":"eea"})");  // no question to show here
  Frames(1);
  Do(R"({"cmd":"call","path":"GameManager","behaviour":"Sc_GameManager","op":"Menu"})");
  Frames(2);
  Do(R"({"cmd":"service","privacy":"eea"})");
  Frames(1);
  ASSERT_EQ(Object("Canvas/PrivacyScreen")["activeInHierarchy"], true);
  EXPECT_EQ(Fields("GameManager", "Sc_GameManager")["privacyScreen"], "Canvas/PrivacyScreen");
  Json services = Do(R"({"cmd":"service"})")["services"];
  EXPECT_EQ(services["runtimeInitialised"], false);  // adverts wait for the answer

  Tap("Canvas/PrivacyScreen/AceptarBTN");
  Frames(1);
  EXPECT_EQ(Object("Canvas/PrivacyScreen")["activeInHierarchy"], false);
  Json m = Fields("GameManager", "Sc_GameManager");
  EXPECT_EQ(m["secondLaunch"], true);
  EXPECT_EQ(m["eeaRegion"], true);
  services = Do(R"({"cmd":"service"})")["services"];
  EXPECT_EQ(services["runtimeInitialised"], true);
  EXPECT_EQ(services["ads"]["consent"], "granted");
  EXPECT_EQ(Object("Canvas/PrivacyButton")["activeInHierarchy"], true);

  Tap("Canvas/Menu/PlayBtn");  // Play is reachable again
  Frames(2);
  EXPECT_EQ(Scene(), "ClassicGame");
}

// The mode button switches the board and says which one is shown.
TEST_F(PlayerPathTest, TheLeaderboardsModeButtonNamesTheBoardShown) {
  for (const char* lang : {"en", "es"}) {
    SCOPED_TRACE(lang);
    Shutdown();  // a new player: an empty data folder
    std::filesystem::remove_all(dir.path());
    std::filesystem::create_directories(dir.path());
    Boot(lang);
    const bool es = std::string(lang) == "es";
    Do(R"({"cmd":"service","leaderboard":{"signin":"success"}})");
    Frames(2);
    Do(R"({"cmd":"call","path":"GameManager","behaviour":"Sc_GameManager","op":"ReportarScore","args":[1250,false]})");
    Do(R"({"cmd":"call","path":"GameManager","behaviour":"Sc_GameManager","op":"ReportarScore","args":[480,true]})");
    Tap("Canvas/Menu/RecordsBtn");
    Frames(2);
    Tap("Canvas/RankingsBtn");
    Frames(2);
    const std::string lb = "ServiceOverlay/Leaderboard/";
    ASSERT_EQ(Object("ServiceOverlay/Leaderboard")["activeInHierarchy"], true);
    for (int round = 0; round < 2; ++round) {
      EXPECT_EQ(Object(lb + "Board/Text")["text"], texts::Get(texts::Key::NormalMode, es));
      EXPECT_EQ(Object(lb + "Row0/Score")["text"], "1250");
      Tap(lb + "Board");
      EXPECT_EQ(Object(lb + "Board/Text")["text"], texts::Get(texts::Key::CrazyMode, es));
      EXPECT_EQ(Object(lb + "Row0/Score")["text"], "480");
      Tap(lb + "Board");
    }
  }
}

}  // namespace
