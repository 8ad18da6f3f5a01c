#include "screens/Sc_FEspeciales.h"

#include <set>

#include "manager/Texts.h"
#include "scenes/Scenes.h"
#include "screens/Sc_ServiceScreens.h"
#include "tests/support/TestGame.h"

namespace {

using namespace pe;
using testsupport::ScreenTest;

class EspecialesTest : public ScreenTest {
 protected:
  void Open() { Tap("Canvas/Menu/ExtrasBtn"); }
};

TEST_F(EspecialesTest, OpeningCaptionsTheButtonsShowsTheGemsAndRestoresSpeed) {
  struct Case {
    const char* language;
    const char* sonidos;
    const char* esferas;
  };
  for (const Case& c : {Case{"English", texts::En(texts::Key::MySoundsButton), texts::En(texts::Key::SpheresButton)}, Case{"Spanish", texts::Es(texts::Key::MySoundsButton), texts::Es(texts::Key::SpheresButton)}}) {
    SCOPED_TRACE(c.language);
    Boot(c.language);
    gm().joyas = 1234;
    world->time.timeScale = 0;
    Open();
    EXPECT_EQ(world->time.timeScale, 1);
    EXPECT_EQ(TextAt("Canvas/Especiales/Joyas/Joyas"), "1234");
    EXPECT_EQ(TextAt("Canvas/Especiales/Sonidos/Text"), c.sonidos);
    EXPECT_EQ(TextAt("Canvas/Especiales/Esferas/Text"), c.esferas);
    EXPECT_EQ(TextAt("Canvas/Especiales/Rankings/Text"), "Rankings");
    EXPECT_FALSE(services->ads.Card().has_value());  // no advert ready, none shown
    TearDown();
  }
}

TEST_F(EspecialesTest, OpeningOffersAnInterstitialWhenOneIsReady) {
  Boot();
  AdsReady();
  Open();
  ASSERT_TRUE(services->ads.Card().has_value());
  EXPECT_EQ(services->ads.Card()->kind, ps::AdKind::interstitial);
}

TEST_F(EspecialesTest, CompletedAdvertsPayOneToThreeHundredAndSaveAtOnce) {
  Boot("Spanish");
  Open();
  Tap("Canvas/Especiales/GemasGratis");
  EXPECT_EQ(Message(), texts::Es(texts::Key::TryAgainLater));

  AdsReady();
  std::set<int> premios;
  for (int i = 0; i < 12; ++i) {
    const int antes = gm().joyas;
    Tap("Canvas/Especiales/GemasGratis");
    FinishAd(true);
    const int premio = gm().joyas - antes;
    premios.insert(premio);
    EXPECT_EQ(TextAt("Canvas/Especiales/JoyasGain"), "+" + std::to_string(premio));
    EXPECT_EQ(TextAt("Canvas/Especiales/Joyas/Joyas"), std::to_string(gm().joyas));
    EXPECT_EQ(Saved().joyas, gm().joyas);
  }
  EXPECT_EQ(premios, (std::set<int>{100, 200, 300}));

  const int antes = gm().joyas;
  Tap("Canvas/Especiales/GemasGratis");
  FinishAd(false);
  EXPECT_EQ(gm().joyas, antes);
}

TEST_F(EspecialesTest, OnlyAnOpenPanelIsPaid) {
  Boot();
  Open();
  Tap("Canvas/Especiales/Cerrar");
  AdsReady();
  ASSERT_TRUE(services->ads.Show(ps::AdKind::rewarded));
  FinishAd(true);
  EXPECT_EQ(gm().joyas, 500);
  EXPECT_FALSE(HasSave());

  Open();  // an advert asked for elsewhere pays this screen's reward while it is open
  ASSERT_TRUE(services->ads.Show(ps::AdKind::rewarded));
  FinishAd(true);
  EXPECT_GE(gm().joyas, 600);
}

// The advert's card lies over the whole screen, its Close right over this panel's own
// advert button. A finger on its way to Close as the advert ends by itself presses nothing
// under it; a tap a moment later is the player's again.
TEST_F(EspecialesTest, ATapOnCloseAsTheAdvertEndsStartsNoOtherAdvert) {
  Boot();
  scenes::BuildServiceOverlay(*world);
  AdsReady();
  Open();
  run->Frame();
  ASSERT_TRUE(Shown("ServiceOverlay/AdCard"));
  const Vec2 close = ScreenRect(Obj("ServiceOverlay/AdCard/Close")).Center();
  ASSERT_TRUE(ScreenRect(Obj("Canvas/Especiales/GemasGratis")).Contains(close)) << "Close lies over the button";
  const int joyas = gm().joyas;

  FinishAd(true);
  ASSERT_FALSE(Shown("ServiceOverlay/AdCard"));
  run->TapScreen({close});
  run->Frame();
  EXPECT_FALSE(services->ads.Card().has_value()) << "no rewarded advert started";
  EXPECT_FALSE(Message().has_value());
  EXPECT_EQ(gm().joyas, joyas);

  run->Seconds(Sc_ServiceScreens::kAdEndGuardSeconds);
  run->TapScreen({close});
  run->Frame();
  ASSERT_TRUE(services->ads.Card().has_value());
  EXPECT_EQ(services->ads.Card()->kind, ps::AdKind::rewarded);

  // Closed by its own button, the card leaves no guard: the button under it answers the
  // next tap. (Scripted adverts end when the script says; here just after the press.)
  FinishAd(true);
  run->Seconds(Sc_ServiceScreens::kAdEndGuardSeconds);
  ASSERT_TRUE(services->ads.Show(ps::AdKind::interstitial));
  run->Frame();
  run->TapScreen({close});
  FinishAd(true);
  ASSERT_FALSE(Shown("ServiceOverlay/AdCard"));
  run->TapScreen({close});
  run->Frame();
  ASSERT_TRUE(services->ads.Card().has_value());
  EXPECT_EQ(services->ads.Card()->kind, ps::AdKind::rewarded);
}

}  // namespace
