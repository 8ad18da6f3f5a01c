#include "screens/Sc_UnlockManager.h"

#include <filesystem>
#include <set>

#include "manager/Texts.h"
#include "tests/support/TestGame.h"

namespace {

using namespace pe;
using testsupport::ScreenTest;

class UnlockTest : public ScreenTest {
 protected:
  void Open(int joyas, const std::string& language = "English") {
    Boot(language);
    gm().joyas = joyas;
    Load("Unlockables");
  }
  Sc_UnlockManager& um() { return *Obj("UnlockManager").Get<Sc_UnlockManager>(); }
  std::string Ficha(int k) { return "Canvas/EsferasHolder/e" + std::to_string(k); }
  Color Plato(int k) { return Obj(Ficha(k) + "/Back2").Get<UiImage>()->color; }
  // Selected: the ring round the plate and the breathing sphere.
  bool Marcada(int k) {
    return Shown(Ficha(k) + "/Back2/Outline") && Obj(Ficha(k) + "/Esfera").Get<Animator>()->GetBool("Animar");
  }
  bool Bloqueada(int k) { return Shown(Ficha(k) + "/PrecioTab") && Plato(k) == um().negro; }
};

TEST_F(UnlockTest, NewPlayerOwnsAndWearsOnlyTheFirstSkin) {
  Open(500);
  const char* const precios[12] = {"0", "200", "200", "500", "500", "750", "100", "750", "1250", "750", "1500", "750"};
  EXPECT_FALSE(Bloqueada(0));
  EXPECT_EQ(Plato(0), Color::White());
  EXPECT_TRUE(Marcada(0));
  for (int k = 1; k < 12; ++k) {
    SCOPED_TRACE(k);
    EXPECT_TRUE(Bloqueada(k));
    EXPECT_FALSE(Marcada(k));
    EXPECT_EQ(TextAt(Ficha(k) + "/PrecioTab/Precio"), precios[k]);
    EXPECT_EQ(um().GetCosto(k), std::stoi(precios[k]));
  }
  EXPECT_EQ(um().GetCosto(12), 0);
  EXPECT_EQ(um().GetCosto(-1), 0);
  EXPECT_FALSE(Shown("Canvas/DesbloqueoPanel"));
  EXPECT_EQ(TextAt("Canvas/Subtitulo"), texts::En(texts::Key::SpheresSubtitle));
}

TEST_F(UnlockTest, SpanishTextsAreWrittenOnASpanishSystem) {
  Open(500, "Spanish");
  EXPECT_EQ(TextAt("Canvas/Subtitulo"), texts::Es(texts::Key::SpheresSubtitle));
  EXPECT_EQ(TextAt("Canvas/DesbloqueoPanel/Fondo/Text"), texts::Es(texts::Key::UnlockQuestion));
  EXPECT_EQ(TextAt("Canvas/DesbloqueoPanel/Fondo/Yes/Text"), "Si");
  Tap(Ficha(10));
  EXPECT_EQ(Message(), texts::Es(texts::Key::NotEnoughGems));
}

struct Compra {
  int joyas;
  int esfera;
  int quedan;
};

TEST_F(UnlockTest, ConfirmedPurchaseSpendsThePriceSelectsTheSkinAndSaves) {
  for (const Compra& c : {Compra{200, 1, 0}, Compra{1300, 8, 50}, Compra{100, 6, 0}}) {
    SCOPED_TRACE(c.esfera);
    std::filesystem::remove(savePath());  // each case is a new player
    Open(c.joyas);
    Tap(Ficha(c.esfera));
    ASSERT_TRUE(Shown("Canvas/DesbloqueoPanel"));
    EXPECT_EQ(TextAt("Canvas/DesbloqueoPanel/Fondo/PrecioTab/Precio"), std::to_string(um().GetCosto(c.esfera)));
    EXPECT_EQ(um().DesbloqueoImage->sprite->name, "Esferas/CirculoN" + std::to_string(c.esfera));
    EXPECT_EQ(gm().joyas, c.joyas);  // nothing is spent before "Yes"

    Tap("Canvas/DesbloqueoPanel/Fondo/Yes");
    EXPECT_FALSE(Shown("Canvas/DesbloqueoPanel"));
    EXPECT_EQ(gm().joyas, c.quedan);
    EXPECT_TRUE(gm().esferas[static_cast<size_t>(c.esfera)]);
    EXPECT_EQ(gm().currentSprite, c.esfera);
    EXPECT_FALSE(Bloqueada(c.esfera));
    EXPECT_EQ(Plato(c.esfera), Color::White());
    EXPECT_TRUE(Marcada(c.esfera));
    EXPECT_FALSE(Marcada(0));
    EXPECT_EQ(TextAt("Canvas/Joyas/Joyas"), std::to_string(c.quedan));
    EXPECT_TRUE(Shown("Canvas/JoyasGain"));
    EXPECT_EQ(TextAt("Canvas/JoyasGain"), "\u2212" + std::to_string(c.joyas - c.quedan)) << "what it took";
    EXPECT_EQ(Message(), "Shphere Unlocked!");
    ASSERT_TRUE(HasSave());
    const PlayerData saved = Saved();
    EXPECT_EQ(saved.joyas, c.quedan);
    EXPECT_EQ(saved.currentSprite, c.esfera);
    const bool owned[12] = {saved.e0, saved.e1, saved.e2, saved.e3, saved.e4,  saved.e5,
                            saved.e6, saved.e7, saved.e8, saved.e9, saved.e10, saved.e11};
    for (int k = 0; k < 12; ++k) EXPECT_EQ(owned[k], k == 0 || k == c.esfera) << k;
    TearDown();
  }
}

TEST_F(UnlockTest, TouchingAnOwnedSkinSelectsItAtOnce) {
  Boot();
  gm().esferas[3] = true;
  Load("Unlockables");
  EXPECT_FALSE(Bloqueada(3));
  Tap(Ficha(3));
  EXPECT_FALSE(Shown("Canvas/DesbloqueoPanel"));
  EXPECT_EQ(gm().currentSprite, 3);
  EXPECT_EQ(gm().joyas, 500);
  EXPECT_TRUE(Marcada(3));
  EXPECT_FALSE(Marcada(0));
  EXPECT_EQ(Saved().currentSprite, 3);
  Tap(Ficha(0));
  EXPECT_EQ(Saved().currentSprite, 0);
}

TEST_F(UnlockTest, TooFewGemsNeverOpenThePanelNorBuy) {
  Open(199);
  Tap(Ficha(1));
  EXPECT_FALSE(Shown("Canvas/DesbloqueoPanel"));
  EXPECT_EQ(Message(), texts::En(texts::Key::NotEnoughGems));

  // Gems spent elsewhere while the panel was open: "Yes" refuses and the panel stays.
  gm().joyas = 500;
  Tap(Ficha(4));
  gm().joyas = 499;
  Tap("Canvas/DesbloqueoPanel/Fondo/Yes");
  EXPECT_TRUE(Shown("Canvas/DesbloqueoPanel"));
  EXPECT_EQ(Message(), texts::En(texts::Key::NotEnoughGems));
  EXPECT_FALSE(gm().esferas[4]);
  EXPECT_FALSE(HasSave());
}

TEST_F(UnlockTest, CancellingChangesNothingButRemembersTheTouchedSkin) {
  Open(800);
  Tap(Ficha(5));
  Tap("Canvas/DesbloqueoPanel/Fondo/No");
  EXPECT_FALSE(Shown("Canvas/DesbloqueoPanel"));
  EXPECT_EQ(gm().joyas, 800);
  EXPECT_FALSE(gm().esferas[5]);
  EXPECT_EQ(gm().currentSprite, 0);
  EXPECT_EQ(um().tempCurrent, 5);
  EXPECT_FALSE(HasSave());
}

// The confirmation pictures the skin as its tile does: colour, overlay and eyes. One
// after the other, so that no part of a skin looked at before stays on.
TEST_F(UnlockTest, ThePanelPicturesTheSkinBeingBought) {
  struct Vista {
    int esfera;
    const char* adorno;  // nullptr: none
    bool ojos;
  };
  Open(2000);
  const std::string imagen = "Canvas/DesbloqueoPanel/Fondo/Imagen";
  for (const Vista v : {Vista{6, "Esferas/Overlay6", true}, Vista{3, nullptr, false}, Vista{9, "Esferas/Overlay9", false},
                        Vista{7, "Esferas/Overlay7", false}, Vista{1, nullptr, false}}) {
    SCOPED_TRACE(v.esfera);
    Tap(Ficha(v.esfera));
    ASSERT_TRUE(Shown("Canvas/DesbloqueoPanel"));
    const UiImage& vista = *Obj(imagen).Get<UiImage>();
    EXPECT_EQ(vista.sprite->name, "Esferas/CirculoN" + std::to_string(v.esfera));
    EXPECT_EQ(vista.color, Obj(Ficha(v.esfera) + "/Esfera").Get<UiImage>()->color);
    EXPECT_EQ(Shown(imagen + "/Adorno"), v.adorno != nullptr);
    if (v.adorno) {
      EXPECT_EQ(Obj(imagen + "/Adorno").Get<UiImage>()->sprite->name, v.adorno);
    }
    EXPECT_EQ(Shown(imagen + "/Ojos"), v.ojos);
    Tap("Canvas/DesbloqueoPanel/Fondo/No");
  }
}

TEST_F(UnlockTest, CompletedAdvertsPayFiftyToOneHundredFiftyAndSkippedOnesNothing) {
  Open(0);
  AdsReady();
  std::set<int> premios;
  for (int i = 0; i < 12; ++i) {
    const int antes = gm().joyas;
    Tap("Canvas/GetGems");
    FinishAd(true);
    premios.insert(gm().joyas - antes);
    EXPECT_EQ(TextAt("Canvas/JoyasGain"), "+" + std::to_string(gm().joyas - antes));
    EXPECT_EQ(Saved().joyas, gm().joyas);
  }
  EXPECT_EQ(premios, (std::set<int>{50, 100, 150}));
  EXPECT_EQ(TextAt("Canvas/Joyas/Joyas"), std::to_string(gm().joyas));

  const int antes = gm().joyas;
  Tap("Canvas/GetGems");
  FinishAd(false);
  EXPECT_EQ(gm().joyas, antes);
}

}  // namespace
