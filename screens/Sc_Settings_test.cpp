// The settings screen, reached from the main screen and from the pause panel, driven by
// taps and keys; every change is in the file at once and comes back after a restart.

#include "screens/Sc_Settings.h"

#include <fstream>

#include "platform/io/Files.h"

#include "tests/support/TestGame.h"

namespace {

using testsupport::GameTest;

class SettingsTest : public GameTest {
 protected:
  std::string Label(const std::string& path) { return Obj(path)->Get<pe::Text>()->text; }
  bool On(const std::string& row) {
    const bool si = Shown("PanelAjustes/" + row + "/Interruptor/Si");
    EXPECT_NE(si, Shown("PanelAjustes/" + row + "/Interruptor/No")) << row;
    return si;
  }
};

TEST_F(SettingsTest, EveryChangeFromTheMainScreenSurvivesARestart) {
  Main();
  EXPECT_FALSE(Shown("PanelAjustes"));
  TapUi("Canvas/AjustesBtn");
  ASSERT_TRUE(Shown("PanelAjustes"));
  EXPECT_EQ(Label("PanelAjustes/Musica/Valor"), "100%");
  EXPECT_TRUE(On("Ayuda")) << "the colour aid is on from the start";
  EXPECT_FALSE(On("Movimiento"));
  EXPECT_TRUE(On("Vibracion")) << "vibration is on from the start";

  for (int i = 0; i < 3; ++i) TapUi("PanelAjustes/Musica/Menos");
  TapUi("PanelAjustes/Efectos/Mas");  // already at the top
  for (int i = 0; i < 12; ++i) TapUi("PanelAjustes/Efectos/Menos");  // past the bottom
  TapUi("PanelAjustes/Efectos/Mas");
  for (const char* row : {"Silencio", "Pantalla", "Ayuda", "Movimiento", "Vibracion"})
    TapUi(std::string("PanelAjustes/") + row);
  EXPECT_EQ(Label("PanelAjustes/Musica/Valor"), "70%");
  EXPECT_EQ(Label("PanelAjustes/Efectos/Valor"), "10%");
  EXPECT_TRUE(On("Silencio"));
  EXPECT_TRUE(On("Pantalla"));
  EXPECT_FALSE(On("Ayuda"));
  EXPECT_TRUE(On("Movimiento"));
  EXPECT_FALSE(On("Vibracion"));
  EXPECT_FLOAT_EQ(world->mixer.musicVolume, 0.7f);
  EXPECT_FLOAT_EQ(world->mixer.effectsVolume, 0.1f);
  EXPECT_TRUE(world->mixer.muted);
  TapUi("PanelAjustes/Cerrar");
  EXPECT_FALSE(Shown("PanelAjustes"));

  NewWorld();
  EXPECT_FLOAT_EQ(world->mixer.musicVolume, 1) << "a new world starts loud until the settings are read";
  Main();
  const Settings want{0.7f, 0.1f, true, true, false, true, false, std::nullopt, std::nullopt};
  EXPECT_EQ(settings().Values(), want);
  EXPECT_EQ(LoadSettings(*world), want);
  EXPECT_FLOAT_EQ(world->mixer.musicVolume, 0.7f);
  EXPECT_FLOAT_EQ(world->mixer.effectsVolume, 0.1f);
  EXPECT_TRUE(world->mixer.muted);
  TapUi("Canvas/AjustesBtn");
  EXPECT_EQ(Label("PanelAjustes/Musica/Valor"), "70%");
  EXPECT_FALSE(On("Ayuda"));
  EXPECT_FALSE(On("Vibracion"));
}

TEST_F(SettingsTest, ADamagedFileStartsWithTheDefaults) {
  std::ofstream(SettingsPath(dir.str())) << R"({"musicVolume": 0.2, "muted": tru)";
  ::testing::internal::CaptureStderr();
  Main();
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("settings"), std::string::npos) << said;
  EXPECT_EQ(settings().Values(), Settings{});
  EXPECT_FLOAT_EQ(world->mixer.musicVolume, 1);
  EXPECT_FALSE(world->mixer.muted);
  // The next change writes a good file over the damaged one.
  settings().SubirEfectos();
  std::string err;
  auto bytes = pio::ReadAll(SettingsPath(dir.str()), &err);
  ASSERT_TRUE(bytes) << err;
  Settings back;
  ASSERT_TRUE(DecodeSettings(std::string(bytes->begin(), bytes->end()), back, &err)) << err;
  EXPECT_EQ(back, Settings{});
}

TEST_F(SettingsTest, AChangeOnThePanelKeepsTheFilesTopInset) {
  std::ofstream(SettingsPath(dir.str())) << R"({"musicVolume": 0.5, "safeAreaTop": 90})";
  Main();
  TapUi("Canvas/AjustesBtn");
  TapUi("PanelAjustes/Musica/Mas");
  const Settings back = LoadSettings(*world);
  EXPECT_FLOAT_EQ(back.musicVolume, 0.6f);
  EXPECT_EQ(back.safeAreaTop, 90) << "no row shows it, and none may lose it";
}

TEST_F(SettingsTest, MMutesAndUnmutesOnTheMainScreenAndInAGame) {
  Main();
  Key("m");
  EXPECT_TRUE(world->mixer.muted);
  EXPECT_TRUE(LoadSettings(*world).muted);
  Play();
  EXPECT_TRUE(world->mixer.muted) << "the next scene reads it back";
  Key("m");
  EXPECT_FALSE(world->mixer.muted);
  EXPECT_FALSE(LoadSettings(*world).muted);
  EXPECT_FALSE(game().pausa) << "M is not a game key";
}

TEST_F(SettingsTest, EscOnTheMainScreenOnlyClosesTheSettings) {
  Main();
  Key("escape");
  EXPECT_EQ(world->activeScene(), "MainScreen");
  EXPECT_FALSE(world->loadPending());
  TapUi("Canvas/AjustesBtn");
  Key("escape");
  EXPECT_FALSE(Shown("PanelAjustes"));
  EXPECT_EQ(world->activeScene(), "MainScreen");
}

TEST_F(SettingsTest, FromThePausePanelEscClosesTheSettingsAndTheGameStaysPaused) {
  Play();
  TapUi("Overlay/Pausa");
  ASSERT_TRUE(game().pausa);
  TapUi("Overlay/PausePanel/BotonAjustes");
  ASSERT_TRUE(Shown("Overlay/PanelAjustes"));
  TapUi("Overlay/PanelAjustes/Movimiento");
  EXPECT_TRUE(settings().reducedMotion);
  for (const char* key : {"p", "space"}) {
    Key(key);
    EXPECT_TRUE(Shown("Overlay/PanelAjustes")) << key << " leaves the open settings alone";
    EXPECT_FALSE(keys().CountingDown()) << key;
  }
  Key("escape");
  EXPECT_FALSE(Shown("Overlay/PanelAjustes"));
  EXPECT_TRUE(Shown("Overlay/PausePanel"));
  EXPECT_TRUE(game().pausa);
  EXPECT_FALSE(keys().CountingDown()) << "that Esc was the settings', not a resume";
  EXPECT_TRUE(LoadSettings(*world).reducedMotion);
}

}  // namespace
