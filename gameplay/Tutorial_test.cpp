// The tutorial of a first classic game, played through its screen's controls and the
// colour bar, and the classic game it turns into.

#include <gtest/gtest.h>

#include <string>

#include "manager/PlayerData.h"
#include "manager/Texts.h"
#include "tests/support/TestGame.h"
#include "platform/io/Files.h"

using namespace pe;
using Game = testsupport::TestGame;

namespace {

struct Paso {
  const char* es;
  const char* en;
};

const Paso kPasos[7] = {
    {"¡Bienvenido! Antes de comenzar, aprendamos a jugar Pulsora.",
     "Welcome! Before you start, let’s see how to play Pulsora."},
    {"Esferas de color aparecerán cada cierto tiempo, y el punto del juego es no dejar que se acumulen, o pierdes.",
     "Color spheres will appear every few seconds, and the point of the game is not letting them accumulate or you "
     "lose."},
    {"Para destruir una esfera, primero selecciona en la barra de abajo el color que coincide con el color de la "
     "esfera.",
     "To destroy a sphere first select from the bar below the color that matches the sphere’s color."},
    {"Ahora que tienes activado el color correspondiente, toca la esfera y desparecerá.",
     "Now that you have the matching color activated, tap the sphere and it will disappear."},
    {"Fácil, ¿no? Sólo sigue cambiando colores y ten cuidado de NO tocar esferas de un color diferente al "
     "seleccionado.",
     "Easy right? Just keep changing colors and be careful NOT to tap a shpere while having activated a "
     "non-matching color."},
    {"Si dejas que se acumulen 10 esferas del mismo color (cualquier color), PIERDES.",
     "If you let 10 spheres of the same color (any color) accumulate, YOU LOSE."},
    {"Ahora puedes empezar a jugar, ¡Suerte!", "Now you can start playing. Good luck!"},
};

const std::string kBox = "Overlay/TutScreen/DisplayScreen/Text";

// What the tutorial screen shows besides its text.
struct Controles {
  bool button, flecha, repetir;
};
void ExpectControles(const Game& t, Controles c) {
  EXPECT_EQ(t.Shown("Overlay/TutScreen/Button"), c.button);
  EXPECT_EQ(t.Shown("Overlay/TutScreen/Flecha"), c.flecha);
  EXPECT_EQ(t.Shown("Overlay/TutScreen/Repetir"), c.repetir);
}

TEST(Tutorial, AFirstClassicGameTeachesStepByStepAndThenPlaysOn) {
  Game t;
  Sc_GameManager* m = t.Boot(false, false, false);
  Sc_Gameplay* g = t.Play();
  EXPECT_TRUE(g->tutorial);
  EXPECT_FALSE(g->empezado);
  EXPECT_FALSE(g->itemsPanel->activeSelf());
  EXPECT_TRUE(g->tutScreen->activeSelf());
  EXPECT_EQ(g->step, 1);
  EXPECT_EQ(t.TextAt(kBox), kPasos[0].en);
  EXPECT_EQ(t.TextAt("Overlay/TutScreen/Button/Text"), "Ok");
  ExpectControles(t, {true, false, false});
  EXPECT_EQ(t.TextAt("HUD/Joyas"), "500");

  t.TapUi("Overlay/TutScreen/Button");
  EXPECT_EQ(t.TextAt(kBox), kPasos[1].en);
  EXPECT_EQ(g->contadorI[4], 1);  // the purple demonstration sphere, born at the centre
  EXPECT_EQ(g->contadorT, 1);
  ObjRef demo = t.Stopped(4);
  ASSERT_TRUE(demo);
  EXPECT_NEAR(demo->Position().x, 0, 0.1f);
  EXPECT_NEAR(demo->Position().y, 0, 0.1f);

  t.TapUi("Overlay/TutScreen/Button");
  EXPECT_EQ(t.TextAt(kBox), kPasos[2].en);
  ExpectControles(t, {false, true, false});
  t.Tap(demo);  // not its time yet, and beige is no match: feedback only
  EXPECT_TRUE(demo);
  EXPECT_EQ(g->vineta->Get<Animator>()->state(), "Destello");
  t.Tap(t.world->Find("Azul5"));  // the wrong colour selects, but the tutorial waits
  EXPECT_EQ(g->colorActivo, 5);
  EXPECT_EQ(t.TextAt(kBox), kPasos[2].en);

  t.Tap(t.world->Find("Morado4"));
  EXPECT_EQ(g->colorActivo, 4);
  EXPECT_EQ(t.TextAt(kBox), kPasos[3].en);
  ExpectControles(t, {false, false, false});

  t.Tap(demo);
  EXPECT_FALSE(demo);
  EXPECT_FLOAT_EQ(g->puntos, 1);
  EXPECT_EQ(t.TextAt(kBox), kPasos[4].en);
  ExpectControles(t, {true, false, false});

  t.TapUi("Overlay/TutScreen/Button");
  EXPECT_EQ(t.TextAt(kBox), kPasos[5].en);
  t.TapUi("Overlay/TutScreen/Button");
  EXPECT_EQ(t.TextAt(kBox), kPasos[6].en);
  ExpectControles(t, {true, false, true});
  EXPECT_EQ(t.TextAt("Overlay/TutScreen/Button/Text"), "Play");
  EXPECT_EQ(t.TextAt("Overlay/TutScreen/Repetir/Text"), "Repeat Tutorial");
  EXPECT_FALSE(m->tut);

  t.TapUi("Overlay/TutScreen/Button");
  EXPECT_FALSE(g->tutorial);
  EXPECT_TRUE(g->empezado);
  EXPECT_FALSE(g->tutScreen);  // gone with that frame
  EXPECT_TRUE(m->tut);
  EXPECT_FALSE(m->tut2);  // the next game shows the booster hint

  // The same game plays on: one point, purple, no boosters.
  EXPECT_FLOAT_EQ(g->puntos, 1);
  EXPECT_EQ(g->colorActivo, 4);
  EXPECT_EQ(g->items, (std::array<int, 3>{0, 0, 0}));
  EXPECT_FALSE(g->itemsPanel->activeSelf());
  t.run->Seconds(2.6f);
  EXPECT_EQ(g->contadorT, 1);  // the first timed sphere
  g->chaz = 181;
  t.run->Frame();
  EXPECT_TRUE(g->activeHaz[0]);  // and hazards come

  // What the tutorial settled reaches the save file with the end of this game.
  for (int i = 0; i < 10; ++i) g->DuplicateCircle({0, 0, 2}, 6);
  t.run->Seconds(3);
  auto bytes = pio::ReadAll(t.dir.path() / "playerInfo.dat", nullptr);
  ASSERT_TRUE(bytes.has_value());
  PlayerData saved;
  ASSERT_TRUE(DecodePlayerData(*bytes, saved, nullptr));
  EXPECT_TRUE(saved.tut);
  EXPECT_FALSE(saved.tut2);
}

// Every way into a game ends in a game that runs: none waits for a tutorial it will not
// give.
TEST(Tutorial, EveryGameEitherTeachesOrPlays) {
  struct Case {
    const char* what;
    bool expert, tut, tut2, repetir;
    bool teaches;
  };
  const Case cases[] = {
      {"expert, tutorial not done", true, false, true, false, false},
      {"expert, neither tutorial nor hint", true, false, false, false, false},
      {"expert, replay asked for", true, true, true, true, false},
      {"classic, tutorial not done", false, false, true, false, true},
      {"classic, replay asked for", false, true, true, true, true},
      {"classic, done", false, true, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Game t;
    Sc_GameManager* m = t.Boot(c.expert, c.tut, c.tut2);
    m->repetirTut = c.repetir;
    Sc_Gameplay* g = t.Play();
    EXPECT_FALSE(m->repetirTut);  // asked once, answered once
    EXPECT_EQ(m->tut, c.tut);
    EXPECT_EQ(g->tutorial, c.teaches);
    EXPECT_EQ(t.Shown("Overlay/TutScreen"), c.teaches);
    EXPECT_EQ(g->empezado, !c.teaches);
    if (c.teaches) continue;
    // A game that plays: spheres come, and the booster panel is offered.
    EXPECT_TRUE(g->itemsPanel && g->itemsPanel->activeSelf());
    t.run->Seconds(3);
    int spheres = 0;
    for (auto& r : t.world->roots()) spheres += r->tag == layers::kSphereTag;
    EXPECT_GT(spheres, 0);
  }
}

TEST(Tutorial, EveryStepReadsAsWrittenInTheSystemsLanguage) {
  for (const char* language : {"English", "Spanish"}) {
    SCOPED_TRACE(language);
    const bool es = std::string(language) == "Spanish";
    Game t(language);
    t.Boot(false, false, false);
    Sc_Gameplay* g = t.Play();
    Animator* box = t.Obj("Overlay/TutScreen/DisplayScreen")->Get<Animator>();
    for (int s = 0; s < 7; ++s) {
      SCOPED_TRACE(s);
      if (s > 0) {  // the first was shown on the first frame
        g->TutorialSteps();
        EXPECT_TRUE(box->triggers().count("Animar"));
      }
      EXPECT_EQ(t.TextAt(kBox), es ? kPasos[s].es : kPasos[s].en);
      EXPECT_EQ(g->step, s + 1);
      t.run->Frame();
      EXPECT_EQ(box->state(), "Empujon");
    }
    EXPECT_EQ(t.TextAt("Overlay/TutScreen/Button/Text"), es ? "Jugar" : "Play");
    EXPECT_EQ(t.TextAt("Overlay/TutScreen/Repetir/Text"), es ? "Repetir Tutorial" : "Repeat Tutorial");
    g->TutorialSteps();
    EXPECT_FALSE(g->tutorial);
    EXPECT_TRUE(g->empezado);

    // Beyond the end nothing happens, even to a game that is over.
    g->step = 8;
    g->terminado = true;
    g->TutorialSteps();
    EXPECT_TRUE(g->terminado);
    EXPECT_EQ(g->step, 8);
  }
}

TEST(Tutorial, RepeatGoesBackToTheWelcomeWithinTheSameGame) {
  Game t;
  t.Boot(false, false, false);
  Sc_Gameplay* g = t.Play();
  t.TapUi("Overlay/TutScreen/Button");
  t.TapUi("Overlay/TutScreen/Button");
  t.Tap(t.world->Find("Morado4"));
  t.Tap(t.Stopped(4));
  t.TapUi("Overlay/TutScreen/Button");
  t.TapUi("Overlay/TutScreen/Button");
  ASSERT_EQ(g->step, 7);
  ASSERT_FLOAT_EQ(g->puntos, 1);

  t.TapUi("Overlay/TutScreen/Repetir");
  EXPECT_EQ(g->step, 1);
  EXPECT_TRUE(g->tutorial);
  EXPECT_EQ(t.TextAt(kBox), kPasos[0].en);
  EXPECT_EQ(t.TextAt("Overlay/TutScreen/Button/Text"), "Ok");
  ExpectControles(t, {true, false, false});
  EXPECT_EQ(g->colorActivo, 0);
  EXPECT_FLOAT_EQ(g->puntos, 0);
  const Vec3 beige = t.world->Find("Beige0")->Position(), marca = g->indi[0]->Position();
  EXPECT_NEAR(marca.x, beige.x, 1e-4f);
  EXPECT_NEAR(marca.y, beige.y, 1e-4f);
  EXPECT_EQ(t.Obj("Pie/Cuadrado")->Get<SpriteRenderer>()->color, g->colores[0]);
  EXPECT_EQ(t.Obj("Encabezado/Cuadrado")->Get<SpriteRenderer>()->color, g->colores[4]);  // left as it was

  t.TapUi("Overlay/TutScreen/Button");
  EXPECT_EQ(g->contadorI[4], 1);  // a new demonstration sphere
  EXPECT_EQ(t.TextAt(kBox), kPasos[1].en);
}

// Only the tutorial's buttons take touches: the demonstration sphere can be tapped while
// it drifts under the text box.
TEST(Tutorial, TheTextBoxLetsTouchesThroughToTheSphereUnderIt) {
  Game t;
  t.Boot(false, false, false);
  Sc_Gameplay* g = t.Play();
  t.TapUi("Overlay/TutScreen/Button");
  t.TapUi("Overlay/TutScreen/Button");
  t.Tap(t.world->Find("Morado4"));
  ASSERT_EQ(t.TextAt(kBox), kPasos[3].en);
  ObjRef demo = t.Stopped(4);
  ASSERT_TRUE(demo);
  const Rect caja = ScreenRect(*t.Obj("Overlay/TutScreen/DisplayScreen"));
  const Vec3 bajoLaCaja = t.world->camera.ScreenToWorldPoint(caja.Center());
  demo->SetPosition({bajoLaCaja.x, bajoLaCaja.y, demo->Position().z});
  t.run->Frame();
  t.Tap(demo);
  EXPECT_FALSE(demo);
  EXPECT_FLOAT_EQ(g->puntos, 1);
  EXPECT_EQ(t.TextAt(kBox), kPasos[4].en);
}

// "How to Play" asks before it throws the running game away, and the game stands still
// while it asks; "No" (or Esc) plays on, "Yes" starts a classic game with the tutorial.
TEST(Tutorial, HowToPlayAsksFirstAndThenStartsAClassicGameWithTheTutorial) {
  const std::string kPregunta = "Overlay/PreguntaTutorial";
  for (bool expert : {false, true}) {
    SCOPED_TRACE(expert ? "from an expert game" : "from a classic game");
    Game t;
    Sc_GameManager* m = t.Boot(expert);
    Sc_Gameplay* g = t.Play();
    ASSERT_TRUE(t.Shown("HUD/HowTo"));
    t.TapUi("HUD/HowTo");
    EXPECT_TRUE(t.Shown(kPregunta));
    EXPECT_EQ(t.TextAt(kPregunta + "/Card/Text"), texts::En(texts::Key::TutorialQuestion));
    EXPECT_TRUE(g->pausa);
    EXPECT_EQ(t.world->time.timeScale, 0);
    EXPECT_TRUE(m->tut);
    EXPECT_TRUE(m->tut2);
    t.TapUi("Overlay/Pausa");  // under the question's veil
    EXPECT_FALSE(t.Shown("Overlay/PausePanel"));

    t.TapUi(kPregunta + "/Card/No");
    EXPECT_FALSE(t.Shown(kPregunta));
    EXPECT_FALSE(g->pausa);
    EXPECT_EQ(t.world->time.timeScale, 1);
    EXPECT_EQ(t.game(), g);  // the same game plays on
    t.TapUi("HUD/HowTo");
    t.world->input.PressKey("escape");
    t.run->Frame();
    EXPECT_FALSE(t.Shown(kPregunta));
    EXPECT_FALSE(g->pausa);
    EXPECT_FALSE(t.Shown("Overlay/PausePanel"));

    t.TapUi("HUD/HowTo");
    t.TapUi(kPregunta + "/Card/Si");  // the scene loads again at the end of that frame
    t.run->Frame();
    g = t.game();
    ASSERT_NE(g, nullptr);
    EXPECT_FALSE(m->expert);
    EXPECT_FALSE(g->expert);
    EXPECT_FALSE(m->tut);
    EXPECT_FALSE(m->tut2);
    EXPECT_TRUE(g->tutorial);
    EXPECT_EQ(g->step, 1);
    EXPECT_EQ(t.TextAt(kBox), kPasos[0].en);
    EXPECT_FALSE(g->itemsPanel->activeSelf());
    EXPECT_EQ(t.world->time.timeScale, 1);
  }
}

TEST(Tutorial, TheHowToPlayQuestionReadsInSpanish) {
  Game t("Spanish");
  t.Boot();
  t.Play();
  EXPECT_EQ(t.TextAt("Overlay/PreguntaTutorial/Card/Text"), texts::Es(texts::Key::TutorialQuestion));
  EXPECT_EQ(t.TextAt("Overlay/PreguntaTutorial/Card/Si/Text"), texts::Es(texts::Key::TutorialQuestionYes));
  EXPECT_EQ(t.TextAt("Overlay/PreguntaTutorial/Card/No/Text"), "No");
  EXPECT_EQ(t.TextAt("HUD/HowTo/Text"), texts::Es(texts::Key::HowToPlayButton));
}

// A touch on "How to Play" that also lands on a sphere is the sphere's.
TEST(Tutorial, HowToPlayGivesWayToASphereUnderIt) {
  Game t;
  t.Boot();
  Sc_Gameplay* g = t.Play();
  t.NoTimedSpawns();
  const Vec3 boton = t.world->camera.ScreenToWorldPoint(ScreenRect(*t.Obj("HUD/HowTo")).Center());
  ObjRef s = t.Sphere(g->colorActivo, boton.xy());
  t.TapUi("HUD/HowTo");
  ASSERT_EQ(t.game(), g);  // still this game
  EXPECT_FALSE(s);
  EXPECT_FLOAT_EQ(g->puntos, 1);
  EXPECT_FALSE(t.Shown("Overlay/PreguntaTutorial"));
  EXPECT_FALSE(g->pausa);
  // Beside the sphere the button still asks.
  t.TapUi("HUD/HowTo");
  EXPECT_TRUE(t.Shown("Overlay/PreguntaTutorial"));
}

}  // namespace
