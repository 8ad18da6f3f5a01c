// One game of "ClassicGame" played frame by frame on the headless backend, with taps at
// world points going through the camera and the physics point query like a player's.

#include "gameplay/Sc_Gameplay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "gameplay/Sc_Circle.h"
#include "manager/ColourTable.h"
#include "manager/PlayerData.h"
#include "manager/Sc_GameManager.h"
#include "manager/Texts.h"
#include "platform/headless/Headless.h"
#include "platform/io/Files.h"
#include "manager/Settings.h"
#include "platform/services/Services.h"
#include "scenes/Scenes.h"
#include "tests/support/TestGame.h"

using namespace pe;

namespace {

// The shared headless game, with this file's seed and a game that has run one frame.
struct Game : testsupport::TestGame {
  explicit Game(Vec2 screen = {1080, 1920}) : TestGame(screen, "English", 7) {}

  // Services as signed in, privacy answered, adverts as `adReady` says.
  void AnswerServices(bool adReady) {
    run->Frame();  // the manager's first frame starts the sign-in
    std::string err;
    ASSERT_TRUE(services->Apply({{"privacy", "not_eea"}, {"leaderboard", {{"signin", "success"}}}}, &err)) << err;
    run->Frames(3);
    ASSERT_TRUE(services->Apply({{"ads", {{"ready", adReady}}}}, &err)) << err;
    run->Frame();
  }

  Sc_GameManager* Boot(bool expert = false) { return TestGame::Boot(expert); }
  // Loads the game scene and runs its first frame.
  Sc_Gameplay* Play() { return TestGame::Play(1); }

  // Runs until the end screen is up (the lost animation plays first).
  bool RunToEndScreen() {
    for (int i = 0; i < 600; ++i) {
      GameObject* end = Obj("Overlay/RetryMenu");
      if (end && end->activeInHierarchy()) return true;
      run->Frame();
    }
    return false;
  }

  // Ten spheres of one colour: the tenth ends the game.
  void Lose(int color = 6) {
    for (int i = 0; i < 10; ++i) game()->DuplicateCircle({0, 0, 2}, color);
  }

  // Fails the test, not the binary, on a missing label.
  std::string TextAt(const std::string& path) const {
    GameObject* o = Obj(path);
    EXPECT_TRUE(o && o->Get<Text>()) << "no label at " << path;
    return TestGame::TextAt(path);
  }
};

using testsupport::kButtons;

void ExpectNear(Vec3 a, Vec3 b, float eps = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

// ---------------------------------------------------------------- first frame

// The strip along the footer's inner edge: its distance below that edge and its thickness,
// in world units.
Vec2 BordeDelPie(const GameObject& pie) {
  const GameObject* q = pie.Child("Cuadrado");
  const float alto = pie.localScale.y * q->localScale.y * q->Get<SpriteRenderer>()->size.y;
  const float centro = pie.Position().y + pie.localScale.y * q->localPosition.y;
  return {pie.Position().y + pie.localScale.y / 2 - (centro + alto / 2), alto};
}

TEST(GameSetup, FieldFitsTheScreenAndEveryButtonIsReachableAtAnyShape) {
  for (Vec2 screen : {Vec2(1080, 1920), Vec2(1536, 2048), Vec2(1440, 3200), Vec2(1080, 2400)}) {
    Vec2 bordeSinItems;
    for (bool conItems : {false, true}) {
      SCOPED_TRACE(std::to_string(screen.x) + "x" + std::to_string(screen.y) + (conItems ? " with boosters" : ""));
      Game t(screen);
      if (conItems) t.Boot();  // a game of its own, without the manager, offers no boosters
      Sc_Gameplay* g = t.Play();
      ASSERT_NE(g, nullptr);
      EXPECT_EQ(g->itemsPanel->activeSelf(), conItems);
      const Camera& cam = t.world->camera;
      const float xL = cam.ScreenToWorldPoint({0, 0}).x, xR = cam.ScreenToWorldPoint({screen.x, 0}).x;
      const float yB = cam.ScreenToWorldPoint({0, 0}).y, yT = cam.ScreenToWorldPoint({0, screen.y}).y;
      const float H = yT - yB;
      // The bottom 11 % of the screen holds the colour bar; a game with boosters adds a band
      // of 7 % above it for their cards.
      const float altoPie = (conItems ? 0.18f : 0.11f) * H;

      EXPECT_FLOAT_EQ(t.world->Find("BordeIz")->Position().x, xL);
      EXPECT_FLOAT_EQ(t.world->Find("BordeDe")->Position().x, xR);
      EXPECT_FLOAT_EQ(t.world->Find("BordeAb")->Position().y, yB);
      EXPECT_FLOAT_EQ(t.world->Find("BordeAr")->Position().y, yT);
      EXPECT_FLOAT_EQ(t.world->Find("BordeIz")->localScale.y, 2 * yB);  // mirrored
      GameObject* pie = t.world->Find("Pie");
      GameObject* cab = t.world->Find("Encabezado");
      EXPECT_NEAR(pie->localScale.y, altoPie, 1e-4);
      EXPECT_NEAR(pie->Position().y - pie->localScale.y / 2, yB, 1e-4);
      // The strip of the active colour keeps its place and thickness however tall the footer.
      const Vec2 borde = BordeDelPie(*pie);
      if (!conItems) bordeSinItems = borde;
      EXPECT_NEAR(borde.x, bordeSinItems.x, 1e-4);
      EXPECT_NEAR(borde.y, bordeSinItems.y, 1e-4);
      EXPECT_GT(borde.y, 0);
      EXPECT_NEAR(cab->localScale.y, 0.05f * H, 1e-4);  // the top 5 %
      EXPECT_NEAR(cab->Position().y + cab->localScale.y / 2, yT, 1e-4);
      EXPECT_FLOAT_EQ(pie->localScale.x, 2 * xR);
      EXPECT_FLOAT_EQ(pie->Position().z, 1);
      GameObject* paleta = t.world->Find("Paleta");
      EXPECT_FLOAT_EQ(paleta->localScale.x, 0.24f * xR);
      ExpectNear(paleta->Position(), {0, yB + 0.055f * H, 1});
      EXPECT_EQ(t.world->Find("Fondo")->localScale, Vec3(2 * xR, 2 * yT, 1));
      EXPECT_EQ(g->hazards[0]->localScale, Vec3(2 * xR, 2 * yT, 1));
      EXPECT_NEAR(g->ratio, H, 1e-4);
      EXPECT_NEAR(g->limitesC.x, xL + 0.05f, 1e-4);
      EXPECT_NEAR(g->limitesC.y, xR - 0.05f, 1e-4);
      EXPECT_NEAR(g->limitesC.z, yB + 0.05f + altoPie, 1e-4);
      EXPECT_NEAR(g->limitesC.w, yT - 0.05f - 0.05f * H, 1e-4);
      EXPECT_EQ(g->limites, Vec4(g->limiteIzq, g->limiteDer, g->limiteAba, g->limiteArr));
      // The booster cards lie in the footer's band, below the inner field.
      const Rect items = ScreenRect(*g->itemsPanel);
      if (conItems) {
        EXPECT_LT(cam.ScreenToWorldPoint({0, items.y + items.h}).y, g->limitesC.z);
      }

      t.NoTimedSpawns();
      for (int c = 6; c >= 0; --c) {
        GameObject* b = t.world->Find(kButtons[c]);
        t.Tap(b);
        EXPECT_EQ(g->colorActivo, c) << kButtons[c];
        ExpectNear(g->indi[0]->Position(), b->Position());
      }
    }
  }
}

TEST(GameSetup, ClassicGameStartsOnBeigeWithOneMarkAndTheMusicRunning) {
  Game t;
  Sc_GameManager* m = t.Boot();
  m->joyas = 40;  // the slow motion exactly, not the rainbow
  Sc_Gameplay* g = t.Play();
  t.run->Frame();  // the unused marks go at the end of the first frame

  EXPECT_TRUE(g->empezado);
  EXPECT_FALSE(g->terminado);
  EXPECT_EQ(g->colorActivo, 0);
  EXPECT_EQ(g->colores[0], Color(0.9255f, 0.8745f, 0.7804f, 1));
  EXPECT_EQ(g->colores[2], Color(0.9568f, 0.5804f, 0.2882f, 1));
  EXPECT_EQ(g->colores[6], Color(0.3725f, 0.851f, 0.5686f, 1));
  EXPECT_EQ(t.Obj("Pie/Cuadrado")->Get<SpriteRenderer>()->color, g->colores[0]);
  EXPECT_EQ(t.Obj("Encabezado/Cuadrado")->Get<SpriteRenderer>()->color, g->colores[0]);
  EXPECT_TRUE(g->indi[0]);
  EXPECT_FALSE(g->indi[1]);
  EXPECT_FALSE(g->indi[2]);
  for (int c = 0; c < 7; ++c) {
    EXPECT_NE(t.world->Find(kButtons[c]), nullptr);
    EXPECT_TRUE(g->indicadores[static_cast<size_t>(c)]);
    EXPECT_TRUE(g->sonidos[static_cast<size_t>(c)]->isPlaying());
  }
  EXPECT_EQ(t.world->mixer.target(), g->snap);
  EXPECT_FLOAT_EQ(t.world->mixer.weight(), 1);

  EXPECT_TRUE(g->instrucciones->activeSelf());
  EXPECT_TRUE(g->howTo->activeSelf());
  EXPECT_FALSE(g->tut2Screen->activeSelf());
  EXPECT_FALSE(g->tutScreen);  // gone once play starts
  EXPECT_EQ(g->items, (std::array<int, 3>{1, 1, 1}));
  EXPECT_EQ(g->joyasLabel->text, "40");
  // With exactly the price a booster stays usable; one gem short covers it.
  const bool usable[3] = {true, true, false};
  for (int k = 0; k < 3; ++k) {
    const std::string n = "HUD/Items/" + std::to_string(k);
    EXPECT_EQ(t.Obj(n)->Get<Button>()->interactable, usable[k]) << n;
    EXPECT_EQ(t.Obj(n + "/" + std::to_string(k))->Get<Button>()->interactable, usable[k]) << n;
    EXPECT_EQ(t.Obj(n + "/Tapa")->activeSelf(), !usable[k]) << n;
    EXPECT_EQ(t.TextAt(n + "/Costo"), std::to_string(g->costoItems[static_cast<size_t>(k)]));
  }
  EXPECT_TRUE(g->itemsPanel->activeSelf());
  EXPECT_EQ(t.TextAt("Overlay/RetryMenu/Scores/FondoScore/Mode"), texts::En(texts::Key::NormalMode));
}

TEST(GameSetup, ExpertGameStartsOnYellowWithThreePrimariesAndNoCounterMarks) {
  Game t;
  t.Boot(true);
  Sc_Gameplay* g = t.Play();
  t.run->Frame();

  EXPECT_TRUE(g->expert);
  EXPECT_EQ(g->colorActivo, 1);
  EXPECT_EQ(g->colores[0], Color(0, 0, 0, 1));
  for (int c : {0, 2, 4, 6}) EXPECT_EQ(t.world->Find(kButtons[c]), nullptr) << kButtons[c];
  for (int c = 0; c < 7; ++c) {
    EXPECT_FALSE(g->indicadores[static_cast<size_t>(c)]);
    EXPECT_EQ(t.world->FindPath("I" + std::to_string(c)), nullptr);
  }
  const char* primaries[3] = {"Amarillo1", "Rojo3", "Azul5"};
  for (int k = 0; k < 3; ++k) {
    ExpectNear(g->indi[static_cast<size_t>(k)]->Position(), t.world->Find(primaries[k])->Position());
    EXPECT_EQ(g->indi[static_cast<size_t>(k)]->activeSelf(), k == 0);  // only yellow is lit
  }
  EXPECT_EQ(t.Obj("Pie/Cuadrado")->Get<SpriteRenderer>()->color, g->colores[1]);
  EXPECT_EQ(t.Obj("Encabezado/Cuadrado")->Get<SpriteRenderer>()->color, g->colores[1]);
  EXPECT_EQ(t.TextAt("Overlay/RetryMenu/Scores/FondoScore/Mode"), texts::En(texts::Key::CrazyMode));
}

TEST(GameSetup, BoosterHintComesOnceAfterTheTutorialAndATutorialGameWaits) {
  {
    Game t;
    Sc_GameManager* m = t.Boot();
    m->tut2 = false;
    Sc_Gameplay* g = t.Play();
    EXPECT_TRUE(m->tut2);
    EXPECT_TRUE(g->tut2Screen->activeSelf());
    EXPECT_FALSE(g->howTo->activeSelf());
    EXPECT_EQ(t.TextAt("Overlay/Tut2Screen/DisplayScreen/Text"),
              "If you have enough gems you can <b>activate boosters</b>. Upgrade its quantity and duration on the "
              "Boosters module.");
    EXPECT_TRUE(g->empezado);
  }
  {
    // A player who has not done the tutorial: no boosters, and play waits for the tutorial.
    Game t;
    Sc_GameManager* m = t.Boot();
    m->tut = false;
    m->tut2 = false;
    Sc_Gameplay* g = t.Play();
    EXPECT_FALSE(g->itemsPanel->activeSelf());
    EXPECT_FALSE(g->instrucciones->activeSelf());
    EXPECT_FALSE(g->empezado);
    t.run->Seconds(4);
    EXPECT_EQ(g->contadorT, 0);
  }
}

TEST(GameSetup, SkinGoesOnTheTemplateAndEverySphereWearsIt) {
  struct Case {
    int skin;
    bool overlay, eyes, vaca;
  } cases[] = {{0, false, false, false}, {6, true, true, true}, {7, true, false, false},
               {9, true, false, false},  {11, false, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE("skin " + std::to_string(c.skin));
    Game t;
    t.Boot()->currentSprite = c.skin;
    Sc_Gameplay* g = t.Play();
    GameObject* tpl = g->circulo.get();
    EXPECT_EQ(tpl->Child("CirculoSprite/New Sprite")->activeSelf(), c.overlay);
    EXPECT_EQ(tpl->Child("CirculoSprite/Ojos")->activeSelf(), c.eyes);
    EXPECT_EQ(g->vaca, c.vaca);
    EXPECT_EQ(tpl->Child("CirculoSprite")->Get<Animator>()->controller, c.overlay ? g->beatVaca : g->beatNormal);
    t.NoTimedSpawns();
    g->SpawnCircle();
    GameObject* s = t.world->roots().back().get();
    EXPECT_EQ(s->Child("CirculoSprite/Esfera")->Get<SpriteRenderer>()->sprite,
              t.world->resources.LoadSprite("Esferas/CirculoN" + std::to_string(c.skin)));
    EXPECT_EQ(s->Child("CirculoSprite/Ojos")->activeSelf(), c.eyes);
  }
}

TEST(GameSetup, SkinSixMirrorsSpheresPushedLeftButNeverAPenaltySphere) {
  Game t;
  t.Boot()->currentSprite = 6;
  Sc_Gameplay* g = t.Play();
  t.NoTimedSpawns();
  std::vector<GameObject*> spawned, penalties;
  for (int i = 0; i < 12; ++i) {
    g->SpawnCircle();
    spawned.push_back(t.world->roots().back().get());
    g->DuplicateCircle({0, 0, 2}, i % 7);
    penalties.push_back(t.world->roots().back().get());
    g->terminado = false;  // keep the field open: only the pushes matter here
  }
  t.run->Frame();
  int left = 0;
  for (GameObject* s : spawned) {
    const bool pushedLeft = s->Get<Rigidbody2D>()->velocity().x < 0;
    left += pushedLeft;
    EXPECT_EQ(s->localScale.x < 0, pushedLeft);
    EXPECT_FLOAT_EQ(std::fabs(s->localScale.x), 0.15f * g->ratio);
  }
  EXPECT_GT(left, 0);
  EXPECT_LT(left, 12);
  for (GameObject* s : penalties) EXPECT_GT(s->localScale.x, 0);
}

TEST(GameSetup, SpanishSystemGetsSpanishTexts) {
  Game t;
  t.world->systemLanguage = "Spanish";
  t.Boot(true);
  Sc_Gameplay* g = t.Play();
  EXPECT_TRUE(g->spanish);
  EXPECT_EQ(g->instrucciones->Get<Text>()->text, texts::Es(texts::Key::DontOverload));
  EXPECT_EQ(g->howTo->Child("Text")->Get<Text>()->text, texts::Es(texts::Key::HowToPlayButton));
  EXPECT_EQ(g->NewRecord->Get<Text>()->text, texts::Es(texts::Key::NewRecord));
  EXPECT_EQ(g->GoodGame->Get<Text>()->text, texts::Es(texts::Key::GoodGame));
  EXPECT_EQ(g->recordLabString, texts::Es(texts::Key::RecordPrefix));
  EXPECT_EQ(t.TextAt("Overlay/RetryMenu/Scores/FondoScore/Mode"), texts::Es(texts::Key::CrazyMode));
}

// ---------------------------------------------------------------- touches and score

TEST(GamePlay, ElevenHitsScoreSixtyFiveAndAMissResetsTheGain) {
  Game t;
  t.Boot();
  Sc_Gameplay* g = t.Play();
  t.NoTimedSpawns();
  for (int i = 0; i < 11; ++i) {
    ObjRef s = t.Sphere(0, {-1.5f + 0.3f * static_cast<float>(i), 1});
    const Vec3 at = s->Position();
    t.Tap(s);
    EXPECT_FALSE(s) << "hit " << i;
    ExpectNear(g->prt->Position(), at, 0.05f);
  }
  t.run->Frame();
  EXPECT_FLOAT_EQ(g->puntos, 65);  // 1 + 2 + ... + 10 + 10
  EXPECT_FLOAT_EQ(g->multiplier, 10);
  EXPECT_EQ(g->contadorI[0], 0);
  EXPECT_EQ(g->contadorT, 0);
  EXPECT_EQ(g->textPuntos->text, "65");
  EXPECT_EQ(g->textMeshPuntos->text, "65");
  EXPECT_EQ(g->textMultiplier->text, "+10");
  EXPECT_EQ(g->animMultiplier->state(), "Pop");
  EXPECT_TRUE(g->sonidos[7]->isPlaying());
  EXPECT_TRUE(g->prt->activeSelf());
  EXPECT_EQ(g->prt->Get<Animator>()->state(), "Estallido");

  // A red sphere while beige is active: a beige penalty sphere appears on it.
  ObjRef wrong = t.Sphere(3, {1, -1});
  t.Tap(wrong);
  EXPECT_TRUE(wrong);
  EXPECT_FLOAT_EQ(g->multiplier, 1);
  EXPECT_FLOAT_EQ(g->puntos, 65);
  EXPECT_EQ(g->contadorI[0], 1);
  GameObject* penalty = t.world->roots().back().get();
  EXPECT_EQ(penalty->name, "0");
  EXPECT_NEAR(penalty->Position().x, 1, 0.05f);
  EXPECT_NEAR(penalty->Position().y, -1, 0.05f);
  EXPECT_EQ(g->vineta->Get<Animator>()->state(), "Destello");
  EXPECT_TRUE(g->sonidos[8]->isPlaying());

  t.run->Frames(2);
  t.Tap(t.Sphere(0, {-1, -2}));
  EXPECT_FLOAT_EQ(g->puntos, 66);
  EXPECT_EQ(g->textMultiplier->text, "+1");
}

TEST(GamePlay, TouchesAreRoutedByTheInnerFieldsBottom) {
  Game t;
  t.Boot();
  Sc_Gameplay* g = t.Play();
  t.NoTimedSpawns();
  // Its control would take the touches over the footer, and the booster cards those just
  // below the field.
  g->howTo->SetActive(false);
  g->itemsPanel->SetActive(false);
  // A sphere drawn just below the inner field, above the buttons: out of reach.
  ObjRef low = t.Sphere(0, {0, g->limitesC.z - 0.1f});
  t.Tap(low);
  ASSERT_TRUE(low);
  EXPECT_FLOAT_EQ(g->puntos, 0);
  // The same sphere just above it is hit.
  low->SetPosition({0, g->limitesC.z + 0.1f, low->Position().z});
  t.Tap(low);
  EXPECT_FALSE(low);
  EXPECT_FLOAT_EQ(g->puntos, 1);
  // A colour button moved up into the field cannot be pressed there.
  GameObject* rojo = t.world->Find("Rojo3");
  rojo->SetPosition({1, g->limitesC.z + 0.5f, 0});
  t.Tap(rojo);
  EXPECT_EQ(g->colorActivo, 0);
  rojo->SetPosition({1, g->limitesC.z - 0.05f, 0});
  t.Tap(Vec2(1, g->limitesC.z - 0.2f));
  EXPECT_EQ(g->colorActivo, 3);
}

TEST(GamePlay, TouchesOfOneFrameCountInOrderAndAHeldTouchCountsOnce) {
  Game t;
  t.Boot();
  Sc_Gameplay* g = t.Play();
  t.NoTimedSpawns();
  ObjRef a = t.Sphere(0, {-1, 0});
  ObjRef b = t.Sphere(0, {1, 0});
  t.run->TapWorld({a->Position().xy(), b->Position().xy()});
  EXPECT_FLOAT_EQ(g->puntos, 3);  // 1, then 2
  EXPECT_FLOAT_EQ(g->multiplier, 3);
  EXPECT_FALSE(a);
  EXPECT_FALSE(b);

  // A finger that stays down on two stacked spheres takes one, once, not one a frame.
  ObjRef c = t.Sphere(0, {0, 2});
  ObjRef d = t.Sphere(0, {0, 2});
  t.world->input.BeginTouch(99, t.world->camera.WorldToScreenPoint(c->Position()));
  t.run->Frames(4);
  EXPECT_FLOAT_EQ(g->puntos, 6);
  EXPECT_NE(static_cast<bool>(c), static_cast<bool>(d));
  t.world->input.EndTouch(99);
  t.run->Frame();
  EXPECT_EQ(g->contadorI[0], 1);

  // Two fingers on one sphere in one frame: the second finds it already taken.
  ObjRef e = t.Sphere(0, {1.5f, -2});
  t.run->TapWorld({e->Position().xy(), e->Position().xy()});
  EXPECT_FALSE(e);
  EXPECT_FLOAT_EQ(g->puntos, 6 + 4);
  EXPECT_EQ(g->contadorI[0], 1);
  EXPECT_EQ(g->contadorT, 1);
}

TEST(GamePlay, ATouchOnAControlDoesNotReachTheSphereBelowIt) {
  Game t;
  t.Boot();
  Sc_Gameplay* g = t.Play();
  t.NoTimedSpawns();
  const Vec2 px = ScreenRect(*t.Obj("HUD/Items/1")).Center();
  const Vec3 under = t.world->camera.ScreenToWorldPoint(px);
  ObjRef s = t.Sphere(3, under.xy());
  t.run->TapScreen({px});
  EXPECT_TRUE(s);
  EXPECT_EQ(g->contadorI[0], 0);  // no penalty either
  EXPECT_FLOAT_EQ(g->multiplier, 1);
}

TEST(GamePlay, ExpertPrimariesMixAsTheTableSays) {
  struct Row {
    int from;
    int button;  // 1 yellow, 3 red, 5 blue
    int to;
    int mark;  // selection mark that changes, -1 for none
    bool shown;
  } rows[] = {
      {0, 1, 4, 0, false}, {0, 3, 6, 1, false}, {0, 5, 2, 2, false},  //
      {1, 1, 1, -1, false}, {1, 3, 2, 1, true},  {1, 5, 6, 2, true},  //
      {2, 1, 3, 0, false}, {2, 3, 1, 1, false}, {2, 5, 0, 2, true},   //
      {3, 1, 2, 0, true},  {3, 3, 3, -1, false}, {3, 5, 4, 2, true},  //
      {4, 1, 0, 0, true},  {4, 3, 5, 1, false}, {4, 5, 3, 2, false},  //
      {5, 1, 6, 0, true},  {5, 3, 4, 1, true},  {5, 5, 5, -1, false}, //
      {6, 1, 5, 0, false}, {6, 3, 0, 1, true},  {6, 5, 1, 2, false},
  };
  // Lit primaries (yellow, red, blue) of each colour.
  const bool lit[7][3] = {{1, 1, 1}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 1, 1}, {0, 0, 1}, {1, 0, 1}};
  Game t;
  t.Boot(true);
  Sc_Gameplay* g = t.Play();
  t.NoTimedSpawns();
  for (const Row& r : rows) {
    SCOPED_TRACE("from " + std::to_string(r.from) + " touch " + kButtons[r.button]);
    g->colorActivo = r.from;
    for (int k = 0; k < 3; ++k) g->indi[static_cast<size_t>(k)]->SetActive(lit[r.from][k]);
    t.Tap(t.world->Find(kButtons[r.button]));
    EXPECT_EQ(g->colorActivo, r.to);
    for (int k = 0; k < 3; ++k) {
      const bool want = k == r.mark ? r.shown : lit[r.from][k];
      EXPECT_EQ(g->indi[static_cast<size_t>(k)]->activeSelf(), want) << "mark " << k;
    }
    EXPECT_EQ(t.Obj("Pie/Cuadrado")->Get<SpriteRenderer>()->color, g->colores[static_cast<size_t>(r.to)]);
    EXPECT_EQ(t.Obj("Encabezado/Cuadrado")->Get<SpriteRenderer>()->color, g->colores[static_cast<size_t>(r.to)]);
  }
}

TEST(GamePlay, TutorialTouchesFollowTheStepAndNeverPunish) {
  Game t;
  Sc_GameManager* m = t.Boot();
  m->tut = false;
  Sc_Gameplay* g = t.Play();
  g->tutorial = true;  // as the tutorial's start leaves it
  ObjRef purple = t.Sphere(4, {0, 0});

  g->step = 2;
  t.Tap(t.world->Find("Naranja2"));
  EXPECT_EQ(g->colorActivo, 0);  // the bar does not work yet
  g->step = 3;
  t.Tap(t.world->Find("Naranja2"));
  EXPECT_EQ(g->colorActivo, 2);
  t.Tap(purple);  // the wrong colour: feedback only
  EXPECT_EQ(g->vineta->Get<Animator>()->state(), "Destello");
  EXPECT_TRUE(purple);
  EXPECT_EQ(g->contadorT, 1);
  t.Tap(t.world->Find("Morado4"));
  EXPECT_EQ(g->colorActivo, 4);
  ExpectNear(g->indi[0]->Position(), t.world->Find("Morado4")->Position());
  EXPECT_EQ(g->step, 4);  // the demonstration's colour moves the tutorial on
  g->step = 3;
  t.Tap(purple);  // right colour, but not yet the step for it
  EXPECT_TRUE(purple);
  g->step = 4;
  t.Tap(purple);
  EXPECT_FALSE(purple);
  EXPECT_FLOAT_EQ(g->puntos, 1);
  EXPECT_FLOAT_EQ(g->multiplier, 1);
  EXPECT_EQ(g->textMultiplier->text, "+1");
  t.run->Seconds(4);
  EXPECT_EQ(g->contadorT, 0);  // nothing spawns in the tutorial
}

// ---------------------------------------------------------------- spawning and counts

TEST(Spheres, SpawnRhythmBreathesAndSlowMotionHoldsIt) {
  Game t;
  t.Boot();
  Sc_Gameplay* g = t.Play();
  t.run->Seconds(2.4f);
  EXPECT_EQ(g->contadorT, 0);
  t.run->Seconds(0.2f);
  EXPECT_EQ(g->contadorT, 1);
  GameObject* s = t.world->roots().back().get();
  EXPECT_EQ(s->tag, "Circle");
  EXPECT_EQ(s->layer, "Circle");
  EXPECT_GE(s->Position().x, g->limiteIzq);
  EXPECT_LE(s->Position().x, g->limiteDer);
  EXPECT_NEAR(g->timerV, 2.5f - 0.02f * 2.6f, 1e-3);

  g->i2Activo = true;
  g->i2Timer = 1e6f;  // a use that outlasts the check
  const float before = g->timerV;
  t.run->Seconds(5);
  EXPECT_EQ(g->contadorT, 1);
  EXPECT_NEAR(g->timerV, before - 0.02f * 5, 1e-3);
  g->i2Activo = false;

  // The interval turns at its bottom and climbs back faster than it fell.
  g->timerV = g->maxvel + 0.001f;
  g->timer = -100;
  t.run->Seconds(0.2f);
  EXPECT_TRUE(g->tReached);
  const float low = g->timerV;
  t.run->Seconds(1);
  EXPECT_NEAR(g->timerV, low + 0.03f, 1e-3);

  // The 181st sphere since the last hazard starts the next one and speeds the game up.
  g->chaz = 181;
  t.run->Frame();
  EXPECT_EQ(g->chaz, 0);
  EXPECT_FLOAT_EQ(g->maxvel, 0.7f - 0.05f);
}

TEST(Spheres, CounterMarksAndMusicLayersFollowTheCount) {
  Game t;
  t.Boot();
  Sc_Gameplay* g = t.Play();
  t.NoTimedSpawns();
  const float width[11] = {0.8f, 0.8f, 0.84f, 0.87f, 0.9f, 0.91f, 0.94f, 0.97f, 1, 1, 1};
  GameObject* mark = t.world->Find("I5");
  AudioSource* layer = g->sonidos[5].get();
  EXPECT_FLOAT_EQ(layer->volume, 0);
  for (int n = 1; n <= 9; ++n) {
    g->DuplicateCircle({0, 0, 2}, 5);
    EXPECT_EQ(mark->localScale, Vec3(width[n], static_cast<float>(n) / 10, 0)) << n;
    EXPECT_FLOAT_EQ(layer->volume, 1);
  }
  EXPECT_FALSE(g->terminado);
  for (int n = 8; n >= 0; --n) {
    g->QuitarContador(5);
    EXPECT_EQ(mark->localScale, Vec3(width[n], static_cast<float>(n) / 10, 0)) << n;
    EXPECT_FLOAT_EQ(layer->volume, n >= 1 ? 0.5f + 0.05f * static_cast<float>(n) : 0.0f) << n;
  }
  EXPECT_EQ(mark->localScale, Vec3(0.8f, 0, 0));
  EXPECT_FLOAT_EQ(g->sonidos[4]->volume, 0);  // other colours untouched

  g->SpawnCircle();
  const int c = std::stoi(t.world->roots().back()->name);
  EXPECT_EQ(g->contadorI[static_cast<size_t>(c)], 1);
  EXPECT_EQ(t.world->Find("I" + std::to_string(c))->localScale, Vec3(0.8f, 0.1f, 0));
  EXPECT_FLOAT_EQ(g->sonidos[static_cast<size_t>(c)]->volume, 1);
  EXPECT_EQ(t.world->roots().back()->Child("CirculoSprite/Esfera")->Get<SpriteRenderer>()->color,
            g->colores[static_cast<size_t>(c)]);
}

TEST(Spheres, ExpertSpawnsAllSevenColoursAndScalesNoMarks) {
  Game t;
  t.Boot(true);
  Sc_Gameplay* g = t.Play();
  t.run->Frame();
  std::array<bool, 7> seen{};
  for (int i = 0; i < 60; ++i) {
    g->SpawnCircle();
    seen[static_cast<size_t>(std::stoi(t.world->roots().back()->name))] = true;
    g->contadorI.fill(0);  // keep the game running
    g->terminado = false;
  }
  for (int c = 0; c < 7; ++c) EXPECT_TRUE(seen[static_cast<size_t>(c)]) << c;
  g->QuitarContador(2);
  EXPECT_EQ(g->contadorI[2], -1);
  EXPECT_FLOAT_EQ(g->sonidos[2]->volume, 0);
}

TEST(Spheres, TheFiveHundredthSphereStartsTheDepthCycleAgain) {
  Game t;
  t.Boot(true);
  Sc_Gameplay* g = t.Play();
  t.NoTimedSpawns();
  std::vector<float> z;
  for (int i = 0; i < 501; ++i) {
    if (i % 2) {
      g->SpawnCircle();
    } else {
      g->DuplicateCircle({0, 0, 5}, i % 7);  // both kinds share the counter; the z asked for is not used
    }
    z.push_back(t.world->roots().back()->Position().z);
    g->contadorI.fill(0);
  }
  EXPECT_FLOAT_EQ(z[0], 1.999f);
  EXPECT_FLOAT_EQ(z[1], 1.998f);
  EXPECT_GT(z[498], 1.5f);  // the 499th
  EXPECT_EQ(z[499], 2.0f);  // the 500th: single precision falls just below 1.5
  EXPECT_FLOAT_EQ(z[500], 1.999f);
}

TEST(Spheres, WrapRoundTheInnerFieldKeepsVelocityAndDepth) {
  Game t;
  t.Boot();
  Sc_Gameplay* g = t.Play();
  t.NoTimedSpawns();
  const Vec4 f = g->limitesC;
  ObjRef s = t.Sphere(2, {0, 0});
  EXPECT_EQ(s->Get<Sc_Circle>()->limites, f);
  const float z = s->Position().z;

  s->SetPosition({f.x - 0.5f, 0, z});  // exactly at the margin: stays
  t.run->Frame();
  EXPECT_FLOAT_EQ(s->Position().x, f.x - 0.5f);

  auto* rb = s->Get<Rigidbody2D>();
  rb->SetVelocity({-0.6f, 0.2f});
  t.run->Frame();
  s->SetPosition({f.x - 0.6f, 0, z});
  t.run->Frame();
  EXPECT_FLOAT_EQ(s->Position().x, f.y);
  EXPECT_NEAR(rb->velocity().x, -0.6f, 1e-5);
  EXPECT_NEAR(rb->velocity().y, 0.2f, 1e-5);
  EXPECT_FLOAT_EQ(s->Position().z, z);

  rb->SetVelocity({0.3f, 0.3f});
  t.run->Frame();
  s->SetPosition({f.y + 0.7f, f.w + 0.7f, z});  // out through the top-right corner
  t.run->Frame();
  EXPECT_FLOAT_EQ(s->Position().x, f.x);
  EXPECT_FLOAT_EQ(s->Position().y, f.z);

  // Born deep in the footer: on its first frame it moves to the top of the inner field.
  g->DuplicateCircle({1, f.z - 0.8f, 2}, 1);
  GameObject* born = t.world->roots().back().get();
  t.run->Frame();
  EXPECT_FLOAT_EQ(born->Position().y, f.w);
}

// ---------------------------------------------------------------- end of the game

TEST(GameEnd, TheTenthSphereOfAColourEndsTheGameOnceAndPaysOnce) {
  Game t;
  Sc_GameManager* m = t.Boot();
  Sc_Gameplay* g = t.Play();
  t.NoTimedSpawns();
  for (int c = 0; c < 7; ++c)
    for (int i = 0; i < 9; ++i) g->DuplicateCircle({0, 0, 2}, c);
  EXPECT_FALSE(g->terminado);  // nine of every colour still play
  EXPECT_EQ(g->contadorT, 63);
  ASSERT_TRUE(g->howTo->activeSelf());  // still in its first seconds
  g->timer = 0.2f;
  g->timerV = 0.1f;
  t.run->Frame();  // a timed spawn makes the tenth of some colour
  EXPECT_TRUE(g->terminado);
  EXPECT_EQ(g->contadorT, 64);
  EXPECT_TRUE(g->PerdisteObj->activeSelf());
  EXPECT_TRUE(t.world->Find("scratch")->Get<AudioSource>()->isPlaying());
  EXPECT_EQ(t.world->mixer.target(), g->snap2);
  EXPECT_TRUE(g->GoodGame->activeSelf());  // 0 is no record over 0
  EXPECT_FALSE(g->NewRecord->activeSelf());
  EXPECT_FALSE(g->howTo->activeSelf());  // a game that is over has no tutorial to offer

  ASSERT_TRUE(t.RunToEndScreen());
  EXPECT_FALSE(g->PerdisteObj);  // the lost animation removed itself
  t.run->Seconds(5);
  EXPECT_EQ(g->contadorT, 64);  // nothing spawns after the end
  EXPECT_EQ(m->joyas, 500 + 50);
  EXPECT_EQ(t.TextAt("Overlay/RetryMenu/Premio"), "+50");
}

TEST(GameEnd, AMissThatMakesTheTenthEndsAtOnceAndLaterTouchesAreIgnored) {
  Game t;
  t.Boot();
  Sc_Gameplay* g = t.Play();
  t.NoTimedSpawns();
  for (int i = 0; i < 9; ++i) g->DuplicateCircle({-1.5f, -2, 2}, 0);
  ObjRef a = t.Sphere(3, {1, 1});
  ObjRef b = t.Sphere(3, {1, 3});
  t.run->TapWorld({a->Position().xy(), b->Position().xy()});
  EXPECT_TRUE(g->terminado);
  EXPECT_EQ(g->contadorI[0], 10);  // one penalty sphere, not two
  EXPECT_EQ(g->contadorT, 12);
}

struct EndCase {
  bool expert;
  bool spanish;
  float record;
  float score;
  bool newRecord;
  const char* best;
  int reward;
};

TEST(GameEnd, EndScreenShowsScoreAndBestAndSettlesRecordReportGemsAndSave) {
  const EndCase cases[] = {
      {false, false, 100, 120, true, "Record: 120", 250},
      {false, true, 100, 120, true, "Récord: 120", 250},
      {true, false, 75, 75, false, "Record: 75", 75},
      {false, false, 0, 0, false, "Record: 0", 50},
      {true, true, 0, 0, false, "Récord: 0", 75},
      {true, false, 12.5f, 1234, true, "Record: 1234", 275},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(std::string(c.expert ? "expert" : "classic") + " record " + std::to_string(c.record) +
                 " score " + std::to_string(c.score));
    Game t;
    t.WithServices();
    if (c.spanish) t.world->systemLanguage = "Spanish";
    Sc_GameManager* m = t.Boot(c.expert);
    t.AnswerServices(true);
    (c.expert ? m->recordE : m->recordC) = c.record;
    Sc_Gameplay* g = t.Play();
    t.NoTimedSpawns();
    g->puntos = c.score;
    t.Lose();
    EXPECT_EQ(g->NewRecord->activeSelf(), c.newRecord);
    EXPECT_EQ(g->Estela->activeSelf(), c.newRecord);
    EXPECT_EQ(g->GoodGame->activeSelf(), !c.newRecord);
    EXPECT_FALSE(t.services->ads.Card().has_value());
    ASSERT_TRUE(t.RunToEndScreen());

    EXPECT_EQ(t.world->Find("Score")->Get<Text>()->text, std::to_string(static_cast<int>(c.score)));
    EXPECT_EQ(t.world->Find("Best")->Get<Text>()->text, c.best);
    EXPECT_EQ(t.TextAt("Overlay/RetryMenu/Premio"), "+" + std::to_string(c.reward));
    EXPECT_EQ(m->joyas, 500 + c.reward);
    EXPECT_EQ(g->joyasLabel->text, std::to_string(500 + c.reward));  // the header above the card agrees
    const float want = c.newRecord ? c.score : c.record;
    EXPECT_FLOAT_EQ(c.expert ? m->recordE : m->recordC, want);
    EXPECT_FLOAT_EQ(c.expert ? m->recordC : m->recordE, 0);
    EXPECT_TRUE(t.services->ads.Card().has_value());  // the ready interstitial was shown

    const nlohmann::json boards = t.services->State()["leaderboard"]["boards"];
    const nlohmann::json reported = boards[c.expert ? "CrazyRank" : "NormalRank"];
    EXPECT_EQ(reported, c.newRecord ? nlohmann::json::array({static_cast<int>(c.score)}) : nlohmann::json::array());
    EXPECT_EQ(boards[c.expert ? "NormalRank" : "CrazyRank"], nlohmann::json::array());

    auto bytes = pio::ReadAll(t.dir.path() / "playerInfo.dat", nullptr);
    ASSERT_TRUE(bytes.has_value());
    PlayerData saved;
    ASSERT_TRUE(DecodePlayerData(*bytes, saved, nullptr));
    EXPECT_EQ(saved.joyas, 500 + c.reward);
    EXPECT_FLOAT_EQ(c.expert ? saved.recordE : saved.recordC, want);
  }
}

// A phone buzzes briefly on a touch of the wrong colour and at the game's end, never on a
// hit; the settings' switch keeps it still.
TEST(GameEnd, WrongTouchesAndTheEndBuzzThePhoneUnlessTurnedOff) {
  for (bool wanted : {true, false}) {
    SCOPED_TRACE(wanted ? "vibration on" : "vibration off");
    Game t;
    t.WithServices();
    std::vector<int> felt;
    t.services->haptics.SetMotor([&felt](int ms) { felt.push_back(ms); });
    t.Boot();
    Settings s = SettingsModel::Of(*t.world).values();
    EXPECT_TRUE(s.haptics) << "on by default";
    s.haptics = wanted;
    ASSERT_TRUE(SettingsModel::Of(*t.world).Change(s));
    Sc_Gameplay* g = t.Play();
    t.NoTimedSpawns();
    t.Tap(t.Sphere(g->colorActivo, {-1, 1}));
    EXPECT_TRUE(felt.empty()) << "a hit";
    t.Tap(t.Sphere((g->colorActivo + 3) % 7, {1, -1}));
    const size_t afterMiss = felt.size();
    t.Lose();
    ASSERT_TRUE(t.RunToEndScreen());
    EXPECT_EQ(afterMiss, wanted ? 1u : 0u);
    EXPECT_EQ(felt, wanted ? std::vector<int>({40, 180}) : std::vector<int>());
  }
}

TEST(GameEnd, AdvertNotReadyIsSkippedAndTheEndScreenStillComes) {
  Game t;
  t.WithServices();
  Sc_GameManager* m = t.Boot();
  t.AnswerServices(false);
  Sc_Gameplay* g = t.Play();
  t.NoTimedSpawns();
  t.Lose();
  ASSERT_TRUE(t.RunToEndScreen());
  EXPECT_FALSE(t.services->ads.Card().has_value());
  EXPECT_EQ(m->joyas, 550);
  EXPECT_TRUE(g->terminado);
}

TEST(GameEnd, AGameWithoutManagerPlaysToItsEndScreenOnItsOwn) {
  Game t;
  Sc_Gameplay* g = t.Play();
  ASSERT_NE(g, nullptr);
  EXPECT_FALSE(g->expert);
  EXPECT_TRUE(g->empezado);
  EXPECT_FALSE(g->itemsPanel->activeSelf());
  // Nobody touches anything: spheres pile up until one colour has ten.
  for (int i = 0; i < 60 * 300 && !g->terminado; ++i) t.run->Frame();
  ASSERT_TRUE(g->terminado);
  EXPECT_GE(g->contadorT, 10);
  EXPECT_FALSE(g->GoodGame->activeSelf());
  EXPECT_FALSE(g->NewRecord->activeSelf());
  ASSERT_TRUE(t.RunToEndScreen());
  EXPECT_EQ(t.world->Find("Score")->Get<Text>()->text, "0");
  EXPECT_EQ(t.world->Find("Best")->Get<Text>()->text, "Record: 0");  // the layout's, untouched
  EXPECT_EQ(t.TextAt("Overlay/RetryMenu/Premio"), "+0");
  EXPECT_FALSE(pio::Exists(t.dir.path() / "playerInfo.dat"));
}

TEST(GameEnd, RetryStartsTheSameModeAfresh) {
  Game t;
  Sc_GameManager* m = t.Boot(true);
  t.Play();
  t.NoTimedSpawns();
  t.Lose();
  ASSERT_TRUE(t.RunToEndScreen());
  t.TapUi("Overlay/RetryMenu/Retry");  // the scene reloads at the end of that frame
  Sc_Gameplay* again = t.game();
  ASSERT_NE(again, nullptr);
  t.run->Frame();
  EXPECT_TRUE(m->expert);
  EXPECT_TRUE(again->expert);
  EXPECT_TRUE(again->empezado);
  EXPECT_FALSE(again->terminado);
  EXPECT_EQ(again->colorActivo, 1);
  EXPECT_EQ(again->contadorT, 0);
  EXPECT_FLOAT_EQ(again->puntos, 0);
  EXPECT_EQ(t.world->activeScene(), "ClassicGame");
}

}  // namespace
