// The text table: every key has its text in both languages, and the texts the players and
// the translators know by heart stand word for word (accents, punctuation and slips of the
// pen included). Screens' tests check their wiring by key; this is where wording is checked.
#include "manager/Texts.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

using texts::Key;

TEST(Texts, EveryKeyHasATextInBothLanguages) {
  for (int k = 0; k < static_cast<int>(Key::Count); ++k) {
    EXPECT_STRNE(texts::Es(static_cast<Key>(k)), "") << k;
    EXPECT_STRNE(texts::En(static_cast<Key>(k)), "") << k;
  }
  EXPECT_STREQ(texts::Es(Key::Count), "");
  EXPECT_STREQ(texts::En(static_cast<Key>(-1)), "");
}

// The wording the game's texts are known by. A null stands for a language whose text is
// the layout's own and is checked by key only.
TEST(Texts, KnownTextsStandWordForWord) {
  struct Case {
    Key key;
    const char* es;
    const char* en;
  };
  const Case cases[] = {
      {Key::PrivacyAccept, "Aceptar", nullptr},
      {Key::PrivacyDecline, "Declinar", nullptr},
      {Key::DontOverload, "NO DEJES QUE LOS COLORES SE SOBRECARGUEN", nullptr},
      {Key::HowToPlayButton, "Cómo Jugar", nullptr},
      {Key::RecordPrefix, "Récord: ", "Record: "},
      {Key::NormalMode, "Modo Normal", "Normal Mode"},
      {Key::CrazyMode, "Modo Crazy", "Crazy Mode"},
      {Key::BoosterHint,
       "Si tienes suficientes gemas pues <b>activar items</b>. Mejora su cantidad y duración en la sección de Items.",
       "If you have enough gems you can <b>activate boosters</b>. Upgrade its quantity and duration on the Boosters "
       "module."},
      {Key::BestPrefix, "RÉCORD: ", "BEST: "},
      {Key::MySoundsButton, "Mis Sonidos", nullptr},
      {Key::SpheresButton, "Items", nullptr},
      {Key::RankingsButton, "Rankings", "Rankings"},
      {Key::ShopTitle, "ITEMS", "UPGRADES"},
      {Key::ShopSubtitle, "cambia tus Gemas por mejoras a tus ítems", "trade your Gems for item upgrades"},
      {Key::SlowMotionName, "Momento de Piedad", "Mercy Time"},
      {Key::Capacity, "Capacidad", "Capacity"},
      {Key::Duration, "Duración", "Duration"},
      {Key::FreeGems, nullptr, "Free Gems"},
      {Key::UpgradeAchieved, "¡Mejora alcanzada!", "Upgrade achieved!"},
      {Key::NotEnoughGems, "No tienes suficientes gemas", "Not enough gems"},
      {Key::TryAgainLater, "Intenta más tarde", "Try again later"},
      {Key::SpheresSubtitle, "desbloquea y juega con diferentes esferas", nullptr},
      {Key::UnlockQuestion, "¿Desbloquear?", nullptr},
      {Key::Yes, "Si", "Yes"},
      {Key::SphereUnlocked, "¡Esfera Desbloqueada!", "Shphere Unlocked!"},
      {Key::MySoundsTitle, "MIS SONIDOS", nullptr},
      {Key::MySoundsSubtitle, "graba y usa tus propios sonidos en el juego", nullptr},
      {Key::UseMySounds, "Usar Mis Sonidos", nullptr},
      {Key::UseDefault, "Usar Default", nullptr},
      {Key::NoSoundRecorded, "Sin sonido", "No sound recorded"},
      {Key::TutorialQuestion, "¿Ver el tutorial?\nEsta partida terminará.", "Play the tutorial?\nThis game will end."},
      {Key::TutorialQuestionYes, "Si", "Yes"},
      {Key::No, "No", "No"},
      {Key::PauseContinue, "continuar", "Continue"},
      {Key::PauseRetry, "reiniciar", "Retry"},
      {Key::PauseExit, "salir", "Menu"},
  };
  for (const Case& c : cases) {
    if (c.es) {
      EXPECT_STREQ(texts::Es(c.key), c.es) << static_cast<int>(c.key);
    }
    if (c.en) {
      EXPECT_STREQ(texts::En(c.key), c.en) << static_cast<int>(c.key);
    }
  }
}

// Words of our own that stand beside a text the game keeps say it the same way: the two
// dialogs' yes, the two dismissing buttons, the rankings button and the screen it opens.
TEST(Texts, OurWordsAgreeWithTheKeptOnes) {
  const std::pair<Key, Key> pairs[] = {{Key::TutorialQuestionYes, Key::Yes},
                                       {Key::HintOk, Key::TutorialOk},
                                       {Key::RankingsTitle, Key::RankingsButton}};
  for (auto [ours, kept] : pairs)
    for (bool es : {true, false})
      EXPECT_STREQ(texts::Get(ours, es), texts::Get(kept, es)) << static_cast<int>(ours) << (es ? " es" : " en");
}

// A date as each language writes it; what is no date comes back as it was.
TEST(Texts, DatesAreWrittenAsEachLanguageWritesThem) {
  struct Case {
    const char* ymd;
    const char* es;
    const char* en;
    const char* esBrief;
    const char* enBrief;
  };
  const Case cases[] = {
      {"2027-01-03", "3 de enero de 2027", "3 January 2027", "3 ene 2027", "3 Jan 2027"},
      {"2026-12-31", "31 de diciembre de 2026", "31 December 2026", "31 dic 2026", "31 Dec 2026"},
      {"2027-09-10", "10 de septiembre de 2027", "10 September 2027", "10 sep 2027", "10 Sep 2027"},
      {"2027-13-01", "2027-13-01", "2027-13-01", "2027-13-01", "2027-13-01"},
      {"today", "today", "today", "today", "today"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ymd);
    EXPECT_EQ(texts::Date(c.ymd, true), c.es);
    EXPECT_EQ(texts::Date(c.ymd, false), c.en);
    EXPECT_EQ(texts::Date(c.ymd, true, true), c.esBrief);
    EXPECT_EQ(texts::Date(c.ymd, false, true), c.enBrief);
  }
}

TEST(Texts, NumberedRunsFollowEachOther) {
  EXPECT_EQ(texts::Nth(Key::Taunt1, 8), Key::Taunt9);
  EXPECT_EQ(texts::Nth(Key::TutorialStep1, 6), Key::TutorialStep7);
  EXPECT_EQ(texts::Nth(Key::Rule1, 5), Key::Rule6);
}
