#include "screens/Sc_Tutorial.h"

#include "manager/Texts.h"
#include "tests/support/TestGame.h"

namespace {

using namespace pe;
using testsupport::ScreenTest;

class TutorialTest : public ScreenTest {};

TEST_F(TutorialTest, ShowsTheRulesInThePlayersLanguage) {
  for (const char* language : {"English", "Spanish"}) {
    SCOPED_TRACE(language);
    Boot(language);
    Load("Tutorial");
    const bool es = std::string(language) == "Spanish";
    EXPECT_EQ(Shown("Canvas/Reglas/Espanol"), es);
    EXPECT_EQ(Shown("Canvas/Reglas/Ingles"), !es);
    EXPECT_EQ(TextAt("Canvas/Titulo"), texts::Get(texts::Key::HowToPlayTitle, es));
    TearDown();
  }
}

TEST_F(TutorialTest, PlayingTheTutorialStartsAClassicGameWithTheTutorialDue) {
  Boot();
  gm().tut = true;
  gm().tut2 = true;
  gm().expert = true;
  Load("Tutorial");
  Tap("Canvas/JugarBtn");
  EXPECT_EQ(world->activeScene(), "ClassicGame");
  EXPECT_TRUE(gm().repetirTut);
  EXPECT_FALSE(gm().expert);
  // The flags stay: leaving the replay halfway leaves a player who has done the tutorial.
  EXPECT_TRUE(gm().tut);
  ASSERT_TRUE(HasSave());
  const PlayerData saved = Saved();
  EXPECT_TRUE(saved.tut);
  EXPECT_TRUE(saved.tut2);
}

}  // namespace
