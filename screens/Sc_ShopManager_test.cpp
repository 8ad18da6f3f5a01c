#include "screens/Sc_ShopManager.h"

#include <filesystem>
#include <set>

#include "manager/Texts.h"
#include "tests/support/TestGame.h"

namespace {

using namespace pe;
using testsupport::ScreenTest;

const char* const kGrupos[6] = {"Multiplier/Capacity", "Multiplier/Duration", "SlowMotion/Capacity",
                                "SlowMotion/Duration", "Rainbow/Capacity",    "Rainbow/Duration"};

class ShopTest : public ScreenTest {
 protected:
  void Open(const std::string& language = "English") {
    Boot(language);
    Load("Shop");
  }
  Sc_ShopManager& shop() { return *Obj("ShopManager").Get<Sc_ShopManager>(); }
  std::string Grupo(int i) { return std::string("Canvas/Items/") + kGrupos[i]; }
  Color Pip(int i, int k) { return Obj(Grupo(i) + "/" + std::to_string(k)).Get<UiImage>()->color; }
};

struct FirstLook {
  const char* language;
  const char* titulo;
  const char* capacidad;
  const char* duracion;
  const char* gratis;
};

TEST_F(ShopTest, NewPlayerSeesLevelOneOnEveryTrackInTheirLanguage) {
  const FirstLook looks[] = {{"English", texts::En(texts::Key::ShopTitle), "1 per game", "5 seconds", texts::En(texts::Key::FreeGems)},
                             {"Spanish", texts::Es(texts::Key::ShopTitle), "1 por juego", "5 segundos", texts::Es(texts::Key::FreeGems)}};
  const char* const precios[6] = {"500", "350", "750", "500", "750", "750"};
  for (const FirstLook& l : looks) {
    SCOPED_TRACE(l.language);
    Open(l.language);
    EXPECT_EQ(TextAt("Canvas/UpgradesTitulo"), l.titulo);
    EXPECT_EQ(TextAt("Canvas/GetGems/Text"), l.gratis);
    EXPECT_EQ(TextAt("Canvas/Joyas/Joyas"), "500");
    for (int i = 0; i < 6; ++i) {
      SCOPED_TRACE(kGrupos[i]);
      EXPECT_EQ(TextAt(Grupo(i) + "/Comprar/Text"), precios[i]);
      EXPECT_TRUE(Shown(Grupo(i) + "/Comprar"));
      EXPECT_FALSE(Shown(Grupo(i) + "/Maximo"));
      EXPECT_EQ(Pip(i, 1), shop().azul);
      EXPECT_NE(Pip(i, 2), shop().azul);
      EXPECT_EQ(TextAt(Grupo(i) + "/Label"), i % 2 == 0 ? l.capacidad : l.duracion);
    }
    EXPECT_EQ((std::array<int, 6>{shop().precioMC, shop().precioMD, shop().precioSC, shop().precioSD,
                                  shop().precioRC, shop().precioRD}),
              (std::array<int, 6>{500, 350, 750, 500, 750, 750}));
    TearDown();
  }
  Open("Spanish");
  EXPECT_EQ(TextAt("Canvas/Items/SlowMotion/Nombre"), texts::Es(texts::Key::SlowMotionName));
  EXPECT_EQ(TextAt("Canvas/Items/Rainbow/Duration/Titulo"), texts::Es(texts::Key::Duration));
}

TEST_F(ShopTest, BuyingTheMultiplierToTheTopCostsEachLevelsPriceAndSavesEachTime) {
  Boot();
  gm().joyas = 500 + 2000 + 3000;  // exactly enough
  Load("Shop");
  const int left[3] = {5000, 3000, 0};
  const char* spent[3] = {"\u2212" "500", "\u2212" "2000", "\u2212" "3000"};
  const char* level[3] = {"2 per game", "3 per game", "4 per game"};
  for (int step = 0; step < 3; ++step) {
    Tap(Grupo(0) + "/Comprar");
    EXPECT_EQ(gm().multiC, step + 2);
    EXPECT_EQ(gm().joyas, left[step]);
    EXPECT_EQ(Message(), texts::En(texts::Key::UpgradeAchieved));
    // At once: what was spent beside the counter, and the new level swelling in its track.
    EXPECT_TRUE(Shown("Canvas/JoyasGain"));
    EXPECT_EQ(TextAt("Canvas/JoyasGain"), spent[step]);
    EXPECT_EQ(TextAt(Grupo(0) + "/Label"), level[step]);
    EXPECT_EQ(Obj(Grupo(0) + "/Label").Get<Animator>()->state(), "Sube");
    EXPECT_EQ(Obj(Grupo(1) + "/Label").Get<Animator>()->state(), "Quieto") << "only the track bought";
    ASSERT_TRUE(HasSave());
    const PlayerData saved = Saved();
    EXPECT_EQ(saved.multiC, step + 2);
    EXPECT_EQ(saved.joyas, left[step]);
  }
  EXPECT_EQ(TextAt("Canvas/Joyas/Joyas"), "0");
  EXPECT_FALSE(Shown(Grupo(0) + "/Comprar"));
  EXPECT_TRUE(Shown(Grupo(0) + "/Maximo"));
  for (int k = 1; k <= 4; ++k) EXPECT_EQ(Pip(0, k), shop().azul) << k;
  EXPECT_EQ(TextAt(Grupo(0) + "/Label"), "4 per game");
  EXPECT_EQ(shop().precioMC, 0);
  EXPECT_EQ(gm().multiD, 1);  // the other track of the panel is its own
}

TEST_F(ShopTest, FailedPurchasesChangeNothingAndSaveNothing) {
  Boot();
  gm().joyas = 349;
  gm().rainD = 4;
  Load("Shop");
  for (int num : {2, 6, 0, 7}) {  // too few gems, a full track, no such track
    SCOPED_TRACE(num);
    shop().Desbloquear(num);
    run->Frame();
    EXPECT_EQ(Message(), texts::En(texts::Key::NotEnoughGems));
    EXPECT_EQ(gm().joyas, 349);
    EXPECT_EQ(gm().multiD, 1);
    EXPECT_EQ(gm().rainD, 4);
    EXPECT_EQ(shop().precioMD, 350);
  }
  EXPECT_FALSE(HasSave());
}

TEST_F(ShopTest, ALevelTheShopDoesNotKnowLeavesItsRowAsTheLayoutHasIt) {
  Boot();
  gm().slowD = 0;
  gm().rainC = 9;
  Load("Shop");
  EXPECT_EQ(shop().precioSD, Sc_ShopManager::kSinPrecio);
  EXPECT_EQ(shop().precioRC, Sc_ShopManager::kSinPrecio);
  EXPECT_EQ(TextAt(Grupo(3) + "/Comprar/Text"), "0");
  EXPECT_EQ(TextAt(Grupo(3) + "/Label"), "");
  EXPECT_NE(Pip(3, 1), shop().azul);
  EXPECT_EQ(TextAt(Grupo(2) + "/Comprar/Text"), "750");  // its neighbours are drawn
}

TEST_F(ShopTest, FreeGemsPayFiftyToOneHundredFiftyForEveryCompletedAdvert) {
  Open();
  Tap("Canvas/GetGems");
  EXPECT_EQ(Message(), texts::En(texts::Key::TryAgainLater));
  EXPECT_FALSE(services->ads.Card().has_value());

  AdsReady();
  std::set<int> premios;
  for (int i = 0; i < 12; ++i) {
    const int antes = gm().joyas;
    Tap("Canvas/GetGems");
    ASSERT_TRUE(services->ads.Card().has_value());
    FinishAd(true);
    const int premio = gm().joyas - antes;
    premios.insert(premio);
    EXPECT_EQ(TextAt("Canvas/Joyas/Joyas"), std::to_string(gm().joyas));
    EXPECT_EQ(TextAt("Canvas/JoyasGain"), "+" + std::to_string(premio));
    EXPECT_TRUE(Shown("Canvas/JoyasGain"));
    EXPECT_EQ(Saved().joyas, gm().joyas);
  }
  EXPECT_EQ(premios, (std::set<int>{50, 100, 150}));

  const int antes = gm().joyas;
  Tap("Canvas/GetGems");
  FinishAd(false);
  EXPECT_EQ(gm().joyas, antes);
  EXPECT_EQ(shop().precioMC, 500);  // the reward does not touch the tracks
}

TEST_F(ShopTest, BackSavesAndReturnsToTheMainScreen) {
  Open();
  Tap("Canvas/Back");
  EXPECT_EQ(world->activeScene(), "MainScreen");
  EXPECT_TRUE(HasSave());
}

TEST_F(ShopTest, ButtonsThePlayerCannotPayForLookGreyedUntilAnAdvertsGemsArrive) {
  Open();
  gm().joyas = 400;
  shop().Actualizar();
  auto cara = [&](int i) { return Obj(Grupo(i) + "/Comprar").Get<UiImage>()->color; };
  EXPECT_EQ(cara(1), shop().colorCompra) << "350 gems: affordable";
  for (int i : {0, 2, 3, 4, 5}) EXPECT_EQ(cara(i), shop().colorSinGemas) << kGrupos[i];
  EXPECT_NE(shop().colorSinGemas, shop().colorCompra);
  Tap(Grupo(0) + "/Comprar");  // still a button: it says what is missing
  EXPECT_EQ(Message(), "Not enough gems");
  EXPECT_EQ(gm().multiC, 1);

  AdsReady();
  Tap("Canvas/GetGems");
  FinishAd(true);
  const int ganadas = gm().joyas - 400;
  ASSERT_GE(ganadas, 50);
  EXPECT_TRUE(Shown("Canvas/JoyasGain")) << "the gems' arrival shows";
  EXPECT_EQ(TextAt("Canvas/JoyasGain"), "+" + std::to_string(ganadas));
  EXPECT_EQ(cara(3), gm().joyas >= 500 ? shop().colorCompra : shop().colorSinGemas) << "the look follows the gems";
  EXPECT_EQ(cara(0), gm().joyas >= 500 ? shop().colorCompra : shop().colorSinGemas);
  // "+N" stands clear of the counter and the title, on a narrow phone too.
  for (pe::Vec2 screen : {pe::Vec2(540, 960), pe::Vec2(1080, 2400)}) {
    Boot("English", screen);
    Load("Shop");
    const Rect gain = ScreenRect(Obj("Canvas/JoyasGain"));
    for (const char* otro : {"Canvas/Joyas", "Canvas/UpgradesTitulo", "Canvas/Back"}) {
      const Rect r = ScreenRect(Obj(otro));
      EXPECT_FALSE(gain.x < r.x + r.w && r.x < gain.x + gain.w && gain.y < r.y + r.h && r.y < gain.y + gain.h)
          << otro << " at " << screen.x << "x" << screen.y;
    }
    EXPECT_GE(gain.w, 0.06f * screen.y) << "room for +150";
  }
}

}  // namespace
