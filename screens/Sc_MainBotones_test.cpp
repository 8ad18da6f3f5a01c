#include "screens/Sc_MainBotones.h"

#include <filesystem>

#include "tests/support/TestGame.h"
#include "screens/Sc_PlayKeys.h"

namespace {

using namespace pe;
using testsupport::ScreenTest;

class MainBotonesTest : public ScreenTest {};

TEST_F(MainBotonesTest, NewPlayersPlayButtonGoesStraightIntoAClassicGame) {
  Boot();
  gm().expert = true;  // left over from an earlier choice
  Tap("Canvas/Menu/PlayBtn");
  EXPECT_EQ(world->activeScene(), "ClassicGame");
  EXPECT_FALSE(gm().expert);
  ASSERT_TRUE(HasSave());
  const PlayerData saved = Saved();  // PlayGame saves before it loads
  EXPECT_FALSE(saved.tut2);
}

struct ChooserCase {
  const char* language;
  float recordC, recordE;
  const char* bestC;
  const char* bestE;
};

TEST_F(MainBotonesTest, AfterTheBoosterHintPlayOpensTheChooserWithBothRecords) {
  const ChooserCase cases[] = {
      {"English", 0, 12.5f, "BEST: 0", "BEST: 12.5"},
      {"Spanish", 1234.5f, 1234567, "RÉCORD: 1234.5", "RÉCORD: 1234567"},
  };
  for (const ChooserCase& c : cases) {
    SCOPED_TRACE(c.language);
    std::filesystem::remove(savePath());
    Boot(c.language);
    gm().tut2 = true;
    gm().recordC = c.recordC;
    gm().recordE = c.recordE;
    Tap("Canvas/Menu/PlayBtn");
    EXPECT_EQ(world->activeScene(), "MainScreen");
    EXPECT_TRUE(Shown("Canvas/ModesScreen"));
    EXPECT_EQ(TextAt("Canvas/ModesScreen/Classic/BestC"), c.bestC);
    EXPECT_EQ(TextAt("Canvas/ModesScreen/Expert/BestE"), c.bestE);
    EXPECT_EQ(Obj("Canvas/Menu/PlayBtn").Get<Animator>()->state(), "Pulso");
    EXPECT_FALSE(HasSave());

    Tap("Canvas/ModesScreen/Cerrar");  // the way back
    EXPECT_FALSE(Shown("Canvas/ModesScreen"));
    Tap("Canvas/Menu/PlayBtn");
    Tap("Canvas/ModesScreen/Expert");
    EXPECT_EQ(world->activeScene(), "ClassicGame");
    EXPECT_TRUE(gm().expert);
    ASSERT_TRUE(HasSave());
    TearDown();
  }
}

TEST_F(MainBotonesTest, PauseStopsTimeAtOnceAndResumeFadesTheMixBack) {
  Boot();
  gm().PlayGame(false);
  run->Frames(2);
  ASSERT_EQ(world->activeScene(), "ClassicGame");
  EXPECT_FALSE(Shown("Overlay/PausePanel"));

  Sc_Gameplay& juego = *Obj("Gameplay").Get<Sc_Gameplay>();
  Tap("Overlay/Pausa");
  EXPECT_EQ(world->time.timeScale, 0);
  EXPECT_TRUE(juego.pausa);
  EXPECT_EQ(world->mixer.target(), quiet);
  EXPECT_EQ(world->mixer.weight(), 1);  // no fade into the pause
  EXPECT_TRUE(Shown("Overlay/PausePanel"));

  // Continue first counts the game back in; Despausar runs when the count ends.
  Tap("Overlay/PausePanel/Continue");
  EXPECT_EQ(world->time.timeScale, 0);
  const Sc_PlayKeys& cuenta = *Obj("Botones").Get<Sc_PlayKeys>();
  for (int i = 0; i < 600 && cuenta.CountingDown(); ++i) run->Frame();
  EXPECT_EQ(world->time.timeScale, 1);
  EXPECT_FALSE(juego.pausa);
  EXPECT_FALSE(Shown("Overlay/PausePanel"));
  EXPECT_EQ(world->mixer.target(), normal);
  run->Seconds(0.7f);
  EXPECT_GT(world->mixer.weight(), 0.4f);
  EXPECT_LT(world->mixer.weight(), 0.6f);
  run->Seconds(0.8f);
  EXPECT_EQ(world->mixer.weight(), 1);
}

// The pause panel speaks the game's language: English words in an English game, the
// lower-case Spanish ones in a Spanish game.
TEST_F(MainBotonesTest, ThePausePanelReadsInTheGamesLanguage) {
  struct Case {
    const char* language;
    const char* continuar;
    const char* retry;
    const char* menu;
  };
  const Case cases[] = {{"English", "Continue", "Retry", "Menu"}, {"Spanish", "continuar", "reiniciar", "salir"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    Boot(c.language);
    gm().PlayGame(false);
    run->Frames(2);
    ASSERT_EQ(world->activeScene(), "ClassicGame");
    Tap("Overlay/Pausa");
    ASSERT_TRUE(Shown("Overlay/PausePanel"));
    EXPECT_EQ(TextAt("Overlay/PausePanel/Continue/Text"), c.continuar);
    EXPECT_EQ(TextAt("Overlay/PausePanel/Retry/Text"), c.retry);
    EXPECT_EQ(TextAt("Overlay/PausePanel/Menu/Text"), c.menu);
    TearDown();
  }
}

TEST_F(MainBotonesTest, RetryFromThePauseKeepsTheModeAndMenuRestoresNormalSpeed) {
  Boot();
  gm().PlayGame(true);
  run->Frames(2);
  const Sc_Gameplay* antes = Obj("Gameplay").Get<Sc_Gameplay>();
  Tap("Overlay/Pausa");
  Tap("Overlay/PausePanel/Retry");
  EXPECT_EQ(world->activeScene(), "ClassicGame");
  EXPECT_NE(Obj("Gameplay").Get<Sc_Gameplay>(), antes);  // a new game
  EXPECT_TRUE(gm().expert);

  Tap("Overlay/Pausa");
  ASSERT_EQ(world->time.timeScale, 0);
  Tap("Overlay/PausePanel/Menu");
  EXPECT_EQ(world->activeScene(), "MainScreen");
  EXPECT_EQ(world->time.timeScale, 1);
}

TEST_F(MainBotonesTest, EveryMenuButtonOpensItsScreenAndEveryScreenLeadsBack) {
  struct Route {
    std::vector<const char*> taps;
    const char* scene;
  };
  const Route routes[] = {
      {{"Canvas/Menu/ShopBtn"}, "Shop"},
      {{"Canvas/Menu/RecordsBtn"}, "Records"},
      {{"Canvas/Menu/TutorialBtn"}, "Tutorial"},
      {{"Canvas/Menu/ExtrasBtn", "Canvas/Especiales/Sonidos"}, "Customs"},
      {{"Canvas/Menu/ExtrasBtn", "Canvas/Especiales/Esferas"}, "Unlockables"},
  };
  Boot();
  for (const Route& r : routes) {
    SCOPED_TRACE(r.scene);
    for (const char* t : r.taps) Tap(t);
    EXPECT_EQ(world->activeScene(), r.scene);
    if (std::string(r.scene) == "Customs") {
      Load("MainScreen");  // the recorder's own way back is its layout's
      continue;
    }
    Tap("Canvas/Back");
    EXPECT_EQ(world->activeScene(), "MainScreen");
  }
  Tap("Canvas/Menu/ExtrasBtn");
  Tap("Canvas/Especiales/Cerrar");
  EXPECT_FALSE(Shown("Canvas/Especiales"));
}

}  // namespace
