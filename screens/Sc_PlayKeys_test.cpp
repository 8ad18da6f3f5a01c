// Keyboard play and interruptions in a game: colour keys take the path of a touch on their
// button, the pause keys and the continue button pause and count back in, and nothing a
// player does to resume reaches the field.

#include "screens/Sc_PlayKeys.h"

#include "tests/support/TestGame.h"

namespace {

using testsupport::GameTest;

TEST(PlayKeysMapping, DigitsNameTheButtonsOfEachMode) {
  struct Case {
    const char* key;
    bool expert;
    const char* button;
  };
  const Case cases[] = {
      {"1", false, "Beige0"},    {"4", false, "Rojo3"},     {"7", false, "Verde6"},  {"keypad 5", false, "Morado4"},
      {"8", false, ""},          {"0", false, ""},          {"a", false, ""},        {"keypad 8", false, ""},
      {"1", true, "Amarillo1"},  {"2", true, "Rojo3"},      {"3", true, "Azul5"},    {"keypad 2", true, "Rojo3"},
      {"4", true, ""},           {"7", true, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Sc_PlayKeys::ButtonForKey(c.key, c.expert), c.button) << c.key << c.expert;
  // The hints read back the same way.
  for (bool expert : {false, true})
    for (int c = 0; c < 7; ++c) {
      const std::string key = Sc_PlayKeys::KeyForColour(c, expert);
      if (key.empty()) continue;
      EXPECT_EQ(Sc_PlayKeys::ButtonForKey(key, expert), Sc_Gameplay::ButtonName(c)) << c << expert;
    }
  EXPECT_EQ(Sc_PlayKeys::KeyForColour(0, true), "") << "black has no button of its own";
}

class PlayKeysTest : public GameTest {};

TEST_F(PlayKeysTest, ClassicKeysSelectLikeATouchOnTheButton) {
  Sc_Gameplay& g = Play();
  EXPECT_FALSE(Shown("Naranja2/Tecla")) << "no hints before a key is used";
  for (int c : {3, 6, 0, 2}) {
    Key(std::to_string(c + 1));
    EXPECT_EQ(g.colorActivo, c);
    // The selection mark and the bars' squares follow, as for a touch.
    EXPECT_NEAR(g.indi[0]->Position().x, Obj(Sc_Gameplay::ButtonName(c))->Position().x, 1e-4);
    EXPECT_EQ(Obj("Pie/Cuadrado")->Get<pe::SpriteRenderer>()->color, g.colores[static_cast<size_t>(c)]);
  }
  EXPECT_TRUE(Shown("Naranja2/Tecla"));
  EXPECT_EQ(Obj("Naranja2/Tecla")->Get<pe::Text>()->text, "3");
  EXPECT_TRUE(Shown("Overlay/Pausa/Tecla"));
  Key("8");
  EXPECT_EQ(g.colorActivo, 2);
}

TEST_F(PlayKeysTest, ExpertKeysMixThePrimaries) {
  Sc_Gameplay& g = Play(true);
  ASSERT_EQ(g.colorActivo, 1);
  // Yellow lit: red makes orange, blue makes black, yellow out leaves purple, and so on;
  // the only lit primary cannot go out.
  const std::pair<const char*, int> steps[] = {{"2", 2}, {"3", 0}, {"1", 4}, {"2", 5}, {"3", 5}, {"4", 5}, {"1", 6}};
  for (auto [key, want] : steps) {
    Key(key);
    EXPECT_EQ(g.colorActivo, want) << "after " << key;
  }
  EXPECT_EQ(Obj("Rojo3/Tecla")->Get<pe::Text>()->text, "2");
  EXPECT_EQ(Obj("Azul5/Tecla")->Get<pe::Text>()->text, "3");
}

TEST_F(PlayKeysTest, TheTutorialsRulesHoldForKeys) {
  Sc_Gameplay& g = Play(false, true);
  ASSERT_TRUE(g.tutorial);
  ASSERT_EQ(g.step, 1);
  Key("3");  // colour buttons do nothing before the bar is shown
  EXPECT_EQ(g.colorActivo, 0);
  g.TutorialSteps();
  g.TutorialSteps();
  ASSERT_EQ(g.step, 3);
  Key("2");
  EXPECT_EQ(g.colorActivo, 1) << "another colour is selected";
  EXPECT_EQ(g.step, 3) << "but the tutorial waits for purple";
  Key("5");
  EXPECT_EQ(g.colorActivo, 4);
  EXPECT_EQ(g.step, 4);
}

TEST_F(PlayKeysTest, KeysDoNothingWhileTheGameIsPausedOrOver) {
  Sc_Gameplay& g = Play();
  TapUi("Overlay/Pausa");
  Key("4");
  EXPECT_EQ(g.colorActivo, 0);
  Key("p");
  run->Seconds(3.2f);
  ASSERT_FALSE(g.pausa);
  for (int i = 0; i < 10; ++i) g.DuplicateCircle({0, 0, 2}, 6);
  ASSERT_TRUE(g.terminado);
  Key("4");
  EXPECT_EQ(g.colorActivo, 0);
  Key("escape");
  EXPECT_FALSE(g.pausa) << "an ended game does not pause";
  EXPECT_FALSE(Shown("Overlay/PausePanel"));
}

TEST_F(PlayKeysTest, EachPauseKeyPausesAndCountsBackInBeforeTimeRuns) {
  for (const char* key : {"escape", "p", "space"}) {
    SCOPED_TRACE(key);
    Sc_Gameplay& g = Play();
    Key(key);
    ASSERT_TRUE(g.pausa);
    EXPECT_EQ(world->time.timeScale, 0);
    EXPECT_TRUE(Shown("Overlay/PausePanel"));

    Key(key);
    EXPECT_TRUE(keys().CountingDown());
    EXPECT_TRUE(Shown("Overlay/CuentaAtras"));
    EXPECT_FALSE(Shown("Overlay/PausePanel"));
    EXPECT_EQ(Obj("Overlay/CuentaAtras/Text")->Get<pe::Text>()->text, "3");
    run->Seconds(1.5f);
    EXPECT_EQ(Obj("Overlay/CuentaAtras/Text")->Get<pe::Text>()->text, "2");
    Key(key);  // pressed again during the count: ignored
    run->Seconds(1.3f);
    EXPECT_TRUE(g.pausa) << "time stands still for the whole count";
    EXPECT_EQ(world->time.timeScale, 0);
    const float antes = world->time.time;
    run->Seconds(0.2f);
    EXPECT_FALSE(g.pausa);
    EXPECT_EQ(world->time.timeScale, 1);
    EXPECT_FALSE(Shown("Overlay/CuentaAtras"));
    EXPECT_FALSE(Shown("Overlay/PausePanel"));
    EXPECT_EQ(world->mixer.target(), g.snap) << "Despausar brings the normal mix back";
    run->Frame();
    EXPECT_GT(world->time.time, antes);
  }
}

TEST_F(PlayKeysTest, TheContinueButtonCountsBackInToo) {
  Sc_Gameplay& g = Play();
  TapUi("Overlay/Pausa");
  TapUi("Overlay/PausePanel/Continue");
  EXPECT_TRUE(g.pausa);
  EXPECT_TRUE(keys().CountingDown());
  run->Seconds(3.1f);
  EXPECT_FALSE(g.pausa);
  EXPECT_EQ(world->time.timeScale, 1);
}

// The in-game how-to-play pill is no control of the pause panel: it goes while the panel
// is open, and comes back when the game runs again.
TEST_F(PlayKeysTest, ThePauseHidesTheHowToPlayPillUntilTheGameRunsAgain) {
  Play();
  ASSERT_TRUE(Shown("HUD/HowTo")) << "a game past the tutorial offers it at first";
  TapUi("Overlay/Pausa");
  EXPECT_FALSE(Shown("HUD/HowTo"));
  TapUi("Overlay/PausePanel/Continue");
  EXPECT_FALSE(Shown("HUD/HowTo")) << "not over the count either";
  run->Seconds(3.1f);
  EXPECT_TRUE(Shown("HUD/HowTo"));
}

TEST_F(PlayKeysTest, TheTouchesThatResumeNeverReachTheField) {
  Sc_Gameplay& g = Play();
  // A sphere of another colour right under the continue button, and one of the active
  // colour under the middle of the countdown.
  TapUi("Overlay/Pausa");
  const pe::Vec2 button = pe::ScreenRect(*Obj("Overlay/PausePanel/Continue")).Center();
  const pe::Vec3 bajoBoton = world->camera.ScreenToWorldPoint(button);
  pe::ObjRef otra = Sphere(5, {bajoBoton.x, bajoBoton.y});
  pe::ObjRef mismo = Sphere(0, {0, -1.5f});
  g.multiplier = 4;
  const int antes = Spheres();

  TapUi("Overlay/PausePanel/Continue");
  run->Seconds(1);
  TapWorld({0, -1.5f});  // a touch on the field while it counts
  run->TapScreen({button});
  run->Seconds(2.2f);
  ASSERT_FALSE(g.pausa);
  run->Frames(2);
  EXPECT_TRUE(otra);
  EXPECT_TRUE(mismo);
  EXPECT_EQ(Spheres(), antes) << "no hit, no penalty sphere";
  EXPECT_EQ(g.multiplier, 4);
  EXPECT_EQ(g.puntos, 0);
  // Once time runs, the same touch is a touch of the game again.
  TapWorld({0, -1.5f});
  EXPECT_FALSE(mismo);
  EXPECT_EQ(g.puntos, 4);
}

TEST_F(PlayKeysTest, LosingFocusPausesARunningGameOrTutorial) {
  for (bool tutorial : {false, true}) {
    SCOPED_TRACE(tutorial ? "tutorial" : "game");
    Sc_Gameplay& g = Play(false, tutorial);
    world->focused = false;
    run->Frame();
    EXPECT_TRUE(g.pausa);
    EXPECT_EQ(world->time.timeScale, 0);
    EXPECT_TRUE(Shown("Overlay/PausePanel"));
    world->focused = true;
    run->Seconds(5);
    EXPECT_TRUE(g.pausa) << "coming back does not resume by itself";
    world->focused = true;
  }
}

TEST_F(PlayKeysTest, LosingFocusDuringTheCountGoesBackToThePausePanel) {
  Sc_Gameplay& g = Play();
  Key("p");
  Key("p");
  ASSERT_TRUE(keys().CountingDown());
  run->Seconds(1);
  world->focused = false;
  run->Frame();
  EXPECT_FALSE(keys().CountingDown());
  EXPECT_FALSE(Shown("Overlay/CuentaAtras"));
  EXPECT_TRUE(Shown("Overlay/PausePanel"));
  EXPECT_TRUE(g.pausa);
  world->focused = true;
  run->Seconds(4);
  EXPECT_TRUE(g.pausa);
  // The next resume counts the whole three seconds again.
  Key("p");
  run->Seconds(2.8f);
  EXPECT_TRUE(g.pausa);
  run->Seconds(0.4f);
  EXPECT_FALSE(g.pausa);
}

TEST_F(PlayKeysTest, LosingFocusLeavesAnEndedGameAlone) {
  Sc_Gameplay& g = Play();
  for (int i = 0; i < 10; ++i) g.DuplicateCircle({0, 0, 2}, 6);
  ASSERT_TRUE(g.terminado);
  world->focused = false;
  run->Frames(3);
  EXPECT_FALSE(g.pausa);
  EXPECT_FALSE(Shown("Overlay/PausePanel"));
}


// Over the end card there is nothing to pause: the pause button goes, a tap where it was
// opens no panel, and no count runs over a game that is over.
TEST_F(PlayKeysTest, ThePauseButtonGoesOnceTheGameIsOver) {
  Sc_Gameplay& g = Play();
  ASSERT_TRUE(Shown("Overlay/Pausa"));
  for (int i = 0; i < 10; ++i) g.DuplicateCircle({0, 0, 2}, 6);
  ASSERT_TRUE(g.terminado);
  run->Seconds(4);
  ASSERT_TRUE(Shown("Overlay/RetryMenu"));
  EXPECT_FALSE(Shown("Overlay/Pausa"));
  TapUi("Overlay/Pausa");
  EXPECT_FALSE(Shown("Overlay/PausePanel"));
  pe::GameObject* botones = world->Find("Botones");
  botones->Get<Sc_MainBotones>()->Pausar();  // whatever calls it
  EXPECT_FALSE(g.pausa);
  EXPECT_EQ(world->time.timeScale, 1);
  EXPECT_FALSE(Shown("Overlay/PausePanel"));
  keys().Reanudar();
  EXPECT_FALSE(keys().CountingDown());
}


// A key goes to what lies on top and no further: the settings over the pause panel keep
// Esc, P and Space (Esc closes them and the game stays paused), the pause panel and the
// how-to-play question keep the colour keys from the field under them, and M, which none
// of them uses, mutes from under all of them.
TEST_F(PlayKeysTest, EachKeyGoesToWhatLiesOnTop) {
  Sc_Gameplay& g = Play();
  ASSERT_EQ(g.colorActivo, 0);
  TapUi("Overlay/Pausa");
  TapUi("Overlay/PausePanel/BotonAjustes");
  ASSERT_TRUE(Shown("Overlay/PanelAjustes"));
  struct Step {
    const char* key;
    bool settings, pausePanel, question, counting, muted;
  };
  int colour = 0;
  auto check = [&](const Step& s) {
    SCOPED_TRACE(s.key);
    Key(s.key);
    EXPECT_EQ(Shown("Overlay/PanelAjustes"), s.settings);
    EXPECT_EQ(Shown("Overlay/PausePanel"), s.pausePanel);
    EXPECT_EQ(Shown("Overlay/PreguntaTutorial"), s.question);
    EXPECT_EQ(keys().CountingDown(), s.counting);
    EXPECT_EQ(world->mixer.muted, s.muted);
    EXPECT_TRUE(g.pausa);
    EXPECT_EQ(g.colorActivo, colour) << "no colour key reaches the field under a panel";
  };
  const Step overSettings[] = {
      {"4", true, true, false, false, false},      {"space", true, true, false, false, false},
      {"m", true, true, false, false, true},       {"escape", false, true, false, false, true},
      {"keypad 4", false, true, false, false, true}, {"m", false, true, false, false, false},
      {"p", false, false, false, true, false},
  };
  for (const Step& s : overSettings) check(s);
  run->Seconds(3.2f);
  ASSERT_FALSE(g.pausa);
  Key("4");
  colour = 3;
  EXPECT_EQ(g.colorActivo, colour) << "with nothing on top the field has the key";

  TapUi("HUD/HowTo");
  ASSERT_TRUE(Shown("Overlay/PreguntaTutorial"));
  for (const Step& s : {Step{"2", false, false, true, false, false}, Step{"m", false, false, true, false, true}}) check(s);
  Key("escape");
  EXPECT_FALSE(Shown("Overlay/PreguntaTutorial")) << "Esc answers the question with no";
  EXPECT_FALSE(Shown("Overlay/PausePanel")) << "and goes no further";
  EXPECT_FALSE(g.pausa);
}

}  // namespace
