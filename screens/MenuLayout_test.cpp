// How the menus are laid out on a phone's screen: what a player reads and touches must not
// collide, be too small to read or lie under a dialog's veil. Checked on a plain 16:9
// screen and on a tall 20:9 phone.

#include <array>
#include <tuple>

#include "manager/Texts.h"
#include "scenes/Scenes.h"
#include "tests/support/TestGame.h"

namespace {

using pe::Rect;
using pe::ScreenRect;
using testsupport::ScreenTest;

const pe::Vec2 kPantallas[] = {{540, 960}, {1080, 2400}};

std::string Nombre(pe::Vec2 s) { return std::to_string(int(s.x)) + "x" + std::to_string(int(s.y)); }

// The room between two rectangles side by side (negative when they overlap).
float Hueco(const Rect& izquierda, const Rect& derecha) { return derecha.x - (izquierda.x + izquierda.w); }

// Whether `a` lies wholly inside `b`.
bool Dentro(const Rect& a, const Rect& b) {
  return a.x >= b.x && a.x + a.w <= b.x + b.w && a.y >= b.y && a.y + a.h <= b.y + b.h;
}

bool Cruzan(const Rect& a, const Rect& b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

class MenuLayoutTest : public ScreenTest {
 protected:
  Rect At(const std::string& path) { return ScreenRect(Obj(path)); }
};

TEST_F(MenuLayoutTest, VolumeRowsKeepTheValueClearOfItsButtonsAndUseAMinusSign) {
  for (pe::Vec2 screen : kPantallas) {
    Boot("English", screen);
    for (const char* row : {"Musica", "Efectos"}) {
      const std::string fila = std::string("Canvas/PanelAjustes/") + row;
      SCOPED_TRACE(Nombre(screen) + " " + row);
      // "100%" is about 4% of the screen's height wide; its box must leave room for it.
      const float aire = 0.01f * screen.y;
      EXPECT_GE(Hueco(At(fila + "/Menos"), At(fila + "/Valor")), aire);
      EXPECT_GE(Hueco(At(fila + "/Valor"), At(fila + "/Mas")), aire);
      EXPECT_GE(At(fila + "/Valor").w, 0.07f * screen.y) << "room for 100%";
      EXPECT_EQ(TextAt(fila + "/Menos/Text"), "\u2212") << "a minus sign, not a hyphen";
      EXPECT_GE(Hueco(At(fila + "/Text"), At(fila + "/Menos")), 0) << "the row's name stays left of its controls";
    }
  }
}

TEST_F(MenuLayoutTest, FreeGemsCaptionsKeepClearOfTheirIcons) {
  const std::pair<const char*, const char*> botones[] = {{"Shop", "Canvas/GetGems"},
                                                         {"MainScreen", "Canvas/Especiales/GemasGratis"}};
  for (pe::Vec2 screen : kPantallas)
    for (const char* language : {"English", "Spanish"})
      for (auto [scene, path] : botones) {
        SCOPED_TRACE(Nombre(screen) + " " + language + " " + path);
        Boot(language, screen);
        if (std::string(scene) != "MainScreen") Load(scene);
        const std::string b = path;
        const Rect texto = At(b + "/Text");
        EXPECT_FALSE(Cruzan(texto, At(b + "/Gema")));
        EXPECT_FALSE(Cruzan(texto, At(b + "/Icono")));
        EXPECT_GE(texto.w, 0.15f * screen.y) << "still room for \"Gemas Gratis\"";
      }
}

TEST_F(MenuLayoutTest, TheRecordersNoSoundLabelIsReadableInsideItsSlot) {
  for (pe::Vec2 screen : kPantallas) {
    SCOPED_TRACE(Nombre(screen));
    Boot("English", screen);
    Load("Customs");
    for (int slot = 1; slot <= 9; ++slot) {
      const std::string s = "Canvas/Slots/Slot" + std::to_string(slot);
      Tap(s);  // an empty slot says so when chosen
      ASSERT_EQ(TextAt(s + "/Text"), "No sound recorded");
      const pe::Text& t = *Obj(s + "/Text").Get<pe::Text>();
      // Drawn `size` canvas units high on a canvas as high as the screen.
      EXPECT_GE(t.size / pe::Canvas::kReferenceHeight, 0.015f) << "at least 14 px at 540x960";
      const Rect label = At(s + "/Text"), cara = At(s + "/Cara");
      EXPECT_GE(label.x, cara.x);
      EXPECT_LE(label.x + label.w, cara.x + cara.w);
      EXPECT_GE(label.y, cara.y) << "inside the slot's face";
      EXPECT_FALSE(Cruzan(label, At(s + "/Numero")));
    }
  }
}

// The two white slots say what they record, in the game's language, just under the tile
// and clear of the slot panel below.
TEST_F(MenuLayoutTest, TheHitAndMissSlotsSayWhatTheyRecord) {
  for (pe::Vec2 screen : kPantallas)
    for (bool es : {false, true}) {
      SCOPED_TRACE(Nombre(screen) + (es ? " es" : " en"));
      Boot(es ? "Spanish" : "English", screen);
      Load("Customs");
      for (auto [slot, key] : {std::pair{8, texts::Key::HitSound}, std::pair{9, texts::Key::MissSound}}) {
        const std::string s = "Canvas/Slots/Slot" + std::to_string(slot);
        EXPECT_EQ(TextAt(s + "/Uso"), texts::Get(key, es));
        const Rect uso = At(s + "/Uso"), cara = At(s + "/Cara");
        EXPECT_LE(uso.y + uso.h, cara.y + 1) << "under the tile";
        EXPECT_GE(uso.y + uso.h, cara.y - 0.02f * screen.y) << "and close to it";
        EXPECT_FALSE(Cruzan(uso, At(s + "/Text")));
        Tap(s);  // the slot panel shows under the grid
        EXPECT_FALSE(Cruzan(uso, At("Canvas/SlotPanel")));
        Tap(s);
      }
    }
}

// The game's dialogs (the pause panel, the booster hint, the tutorial question) hide the
// banner of the game's first words whole: none of it shows above or beside their cards.
TEST(GameDialogsLayout, HideTheBannerWhole) {
  for (pe::Vec2 screen : kPantallas) {
    testsupport::TestGame t(screen);
    t.Boot();
    t.Play();
    const Rect banner = ScreenRect(*t.Obj("HUD/Instrucciones"));
    for (const char* card : {"Overlay/PausePanel/Card", "Overlay/Tut2Screen/DisplayScreen", "Overlay/PreguntaTutorial/Card"}) {
      SCOPED_TRACE(Nombre(screen) + " " + card);
      EXPECT_TRUE(Dentro(banner, ScreenRect(*t.Obj(card))));
    }
  }
}

// The line under the board has room for two lines ("Aún no hay puntuaciones. ¡Juega una
// partida!" wraps), inside the card and clear of the rows above and the name row below.
TEST_F(MenuLayoutTest, TheRankLineHasRoomForTwoLinesBetweenTheRowsAndTheNameRow) {
  for (pe::Vec2 screen : kPantallas) {
    SCOPED_TRACE(Nombre(screen));
    Boot("Spanish", screen);
    scenes::BuildServiceOverlay(*world);
    run->Frame();
    const std::string lb = "ServiceOverlay/Leaderboard/";
    const Rect linea = At(lb + "PlayerRank"), card = At(lb + "Card");
    const pe::Text& t = *Obj(lb + "PlayerRank").Get<pe::Text>();
    const float unidad = screen.y / pe::Canvas::kReferenceHeight;
    EXPECT_GE(linea.h, 2 * 1.15f * t.size * unidad) << "two lines of its size";
    EXPECT_LE(linea.y + linea.h, At(lb + "Row9").y) << "below the last row";
    const Rect nombre = At(lb + "NameRow");
    EXPECT_GE(linea.y, nombre.y + nombre.h) << "above the name row";
    EXPECT_GE(linea.x, card.x);
    EXPECT_LE(linea.x + linea.w, card.x + card.w);
  }
}

// The main screen's message (a damaged save, a connection error) lies between the daily
// button and the colour bar, covering neither, with a margin at the screen's sides.
TEST_F(MenuLayoutTest, TheMainScreensMessageCoversNoButton) {
  for (pe::Vec2 screen : kPantallas) {
    SCOPED_TRACE(Nombre(screen));
    Boot("English", screen);
    const Rect mensaje = At("Canvas/Display");
    EXPECT_FALSE(Cruzan(mensaje, At("Canvas/Menu/DiarioBtn")));
    EXPECT_GE(mensaje.y, 0.11f * screen.y) << "above the colour bar";
    EXPECT_GE(mensaje.x, 0.03f * screen.x);
    EXPECT_LE(mensaje.x + mensaje.w, 0.97f * screen.x);
  }
}

// A gem count starts clear of its gem, however many digits it has: the label begins right of
// the gem and grows away from it.
TEST_F(MenuLayoutTest, GemCountsStartClearOfTheirGem) {
  const std::tuple<const char*, const char*, const char*> cuentas[] = {
      {"MainScreen", "Canvas/Especiales/Joyas/Gema", "Canvas/Especiales/Joyas/Joyas"},
      {"Shop", "Canvas/Joyas/Gema", "Canvas/Joyas/Joyas"},
      {"Unlockables", "Canvas/Joyas/Gema", "Canvas/Joyas/Joyas"}};
  for (pe::Vec2 screen : kPantallas)
    for (auto [scene, gema, cuenta] : cuentas) {
      SCOPED_TRACE(Nombre(screen) + " " + cuenta);
      Boot("English", screen);
      if (std::string(scene) != "MainScreen") Load(scene);
      EXPECT_GE(At(cuenta).x, At(gema).x + At(gema).w + 0.004f * screen.y);
      EXPECT_EQ(Obj(cuenta).Get<pe::Text>()->align, pe::TextAlign::Left);
    }
  // In a game: the header's count and the end card's prize.
  for (pe::Vec2 screen : kPantallas) {
    SCOPED_TRACE(Nombre(screen));
    testsupport::TestGame t(screen);
    t.Boot();
    t.Play();
    for (auto [gema, cuenta] : {std::pair{"HUD/Gema", "HUD/Joyas"}, std::pair{"Overlay/RetryMenu/Scores/Gema", "Overlay/RetryMenu/Premio"}}) {
      SCOPED_TRACE(cuenta);
      const Rect g = ScreenRect(*t.Obj(gema)), c = ScreenRect(*t.Obj(cuenta));
      EXPECT_GE(c.x, g.x + g.w + 0.004f * screen.y);
      EXPECT_EQ(t.Obj(cuenta)->Get<pe::Text>()->align, pe::TextAlign::Left);
    }
  }
}

TEST_F(MenuLayoutTest, ThePrivacyQuestionCoversTheSettingsGear) {
  Boot();
  ASSERT_TRUE(services->privacy.ScriptAnswer(ps::EeaAnswer::eea));
  run->Frames(30);
  ASSERT_TRUE(Shown("Canvas/PrivacyScreen"));
  pe::GameObject& gear = Obj("Canvas/AjustesBtn");
  pe::GameObject* top = world->UiTargetAt(ScreenRect(gear).Center());
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(top, world->FindPath("Canvas/PrivacyScreen")) << "the question's veil lies over the gear";
  run->TapWorld({pe::TapPoint(gear)});
  run->Frames(2);
  EXPECT_FALSE(Shown("Canvas/PanelAjustes")) << "the gear does not open the settings under the question";
  EXPECT_TRUE(Shown("Canvas/PrivacyScreen"));

  Tap("Canvas/PrivacyScreen/AceptarBTN");
  run->Frames(2);
  ASSERT_FALSE(Shown("Canvas/PrivacyScreen"));
  Tap("Canvas/AjustesBtn");
  run->Frames(2);
  EXPECT_TRUE(Shown("Canvas/PanelAjustes")) << "once answered, the gear works again";
}

TEST_F(MenuLayoutTest, TheMainScreensRoundButtonsSayWhatTheyOpenInBothLanguages) {
  const char* const botones[] = {"ShopBtn", "ExtrasBtn", "RecordsBtn", "TutorialBtn"};
  using texts::Key;
  const Key claves[4] = {Key::ShopButton, Key::ExtrasTitle, Key::RecordsButton, Key::HowToPlayButton};
  const std::pair<const char*, bool> idiomas[] = {{"English", false}, {"Spanish", true}};
  for (pe::Vec2 screen : kPantallas)
    for (const auto& [language, es] : idiomas) {
      SCOPED_TRACE(Nombre(screen) + " " + language);
      Boot(language, screen);
      for (int i = 0; i < 4; ++i) {
        const std::string b = std::string("Canvas/Menu/") + botones[i];
        EXPECT_EQ(TextAt(b + "/Etiqueta"), texts::Get(claves[i], es));
        const Rect label = At(b + "/Etiqueta"), boton = At(b);
        EXPECT_LE(label.y + label.h, boton.y + 1) << botones[i] << ": the caption sits under its button";
        EXPECT_GE(label.y + label.h, boton.y - 0.02f * screen.y) << botones[i] << ": and close to it";
        EXPECT_GE(label.x, 0);
        EXPECT_LE(label.x + label.w, screen.x);
        if (i > 0) {
          EXPECT_GE(Hueco(At(std::string("Canvas/Menu/") + botones[i - 1] + "/Etiqueta"), label), 0);
        }
        EXPECT_GE(Obj(b + "/Etiqueta").Get<pe::Text>()->size / pe::Canvas::kReferenceHeight, 0.015f);
      }
    }
}

TEST_F(MenuLayoutTest, TheSpheresEntryHasAPictureOfItsOwn) {
  Boot();
  const pe::UiImage* esferas = Obj("Canvas/Especiales/Esferas/Icono").Get<pe::UiImage>();
  ASSERT_TRUE(esferas->sprite);
  for (const char* otro : {"Canvas/Menu/ExtrasBtn/Icono", "Canvas/Especiales/Sonidos/Icono",
                           "Canvas/Especiales/Rankings/Icono", "Canvas/Especiales/GemasGratis/Icono"})
    EXPECT_NE(Obj(otro).Get<pe::UiImage>()->sprite, esferas->sprite) << otro;
}

}  // namespace

// At 540x960 a canvas unit is half a pixel: a finger needs 44 pixels (88 units) of every
// control it is to hit, and the grown controls must still keep clear of their neighbours.
TEST_F(MenuLayoutTest, SmallControlsAreAFingerHighWithoutTouchingTheirNeighbours) {
  Boot("Spanish", {540, 960});
  scenes::BuildServiceOverlay(*world);
  run->Frame();
  const float finger = 44;
  const std::string lb = "ServiceOverlay/Leaderboard/";
  for (const char* path : {"NameRow/Field", "NameRow/Save"})
    EXPECT_GE(At(lb + path).h, finger) << path;
  EXPECT_FALSE(Cruzan(At(lb + "NameRow/Field"), At(lb + "NameRow/Save")));
  EXPECT_FALSE(Cruzan(At(lb + "NameRow"), At(lb + "Close")));
  EXPECT_FALSE(Cruzan(At(lb + "NameRow"), At(lb + "Row9")));

  Load("Shop");
  for (const char* grupo : {"Multiplier/Capacity", "SlowMotion/Duration", "Rainbow/Capacity"}) {
    const std::string g = std::string("Canvas/Items/") + grupo + "/";
    for (const char* pill : {"Comprar", "Maximo"}) {
      const Rect r = At(g + pill);
      EXPECT_GE(r.h, finger) << grupo << " " << pill;
      EXPECT_FALSE(Cruzan(r, At(g + "Label"))) << grupo << " " << pill;
    }
  }

  Load("ClassicGame");
  EXPECT_GE(At("Overlay/Pausa").h, finger);
  EXPECT_GE(At("Overlay/Pausa").w, finger);
}

// A row's name lies between its rank and its score at every size, however long the name:
// the renderer cuts what is wider than that column.
TEST_F(MenuLayoutTest, RankingNamesHaveAColumnClearOfRankAndScore) {
  for (pe::Vec2 screen : kPantallas) {
    SCOPED_TRACE(Nombre(screen));
    Boot("English", screen);
    scenes::BuildServiceOverlay(*world);
    run->Frame();
    const std::string row = "ServiceOverlay/Leaderboard/Row0/";
    const Rect name = At(row + "Name"), rank = At(row + "Rank"), score = At(row + "Score");
    EXPECT_GE(Hueco(rank, name), 0);
    EXPECT_GE(Hueco(name, score), 0);
    EXPECT_GT(name.w, 0.25f * At("ServiceOverlay/Leaderboard/Card").w) << "room for a name";
    EXPECT_TRUE(Obj(row + "Name").Get<pe::Text>()->ellipsis);
    EXPECT_TRUE(Obj("ServiceOverlay/Leaderboard/NameRow/Field/Text").Get<pe::Text>()->ellipsis);
  }
}
