#include "screens/Sc_Records.h"

#include "manager/Texts.h"
#include "tests/support/TestGame.h"

namespace {

using namespace pe;
using testsupport::ScreenTest;

class RecordsTest : public ScreenTest {};

TEST_F(RecordsTest, ShowsBothRecordsInTheirShortestFormAndOpensTheLeaderboards) {
  struct Case {
    const char* language;
    const char* titulo;
    const char* normal;
  };
  for (const Case& c : {Case{"English", texts::En(texts::Key::RecordsTitle), texts::En(texts::Key::NormalMode)}, Case{"Spanish", texts::Es(texts::Key::RecordsTitle), texts::Es(texts::Key::NormalMode)}}) {
    SCOPED_TRACE(c.language);
    Boot(c.language);
    gm().recordC = 12.5f;
    gm().recordE = 3000;
    Tap("Canvas/Menu/RecordsBtn");
    EXPECT_EQ(TextAt("Canvas/Titulo"), c.titulo);
    EXPECT_EQ(TextAt("Canvas/Normal/Modo"), c.normal);
    EXPECT_EQ(TextAt("Canvas/Normal/Best"), "12.5");
    EXPECT_EQ(TextAt("Canvas/Crazy/Best"), "3000");
    TearDown();
  }
  Boot();
  Load("Records");
  Tap("Canvas/RankingsBtn");  // not signed in yet: the manager says so on this screen
  EXPECT_EQ(Message(), texts::En(texts::Key::ConnectionErrorRetry));
  ASSERT_TRUE(services->localBoards->ScriptSignIn(true));
  run->Frames(2);
  Tap("Canvas/RankingsBtn");
  EXPECT_TRUE(services->leaderboards.PendingScreenRequest().has_value());
}

}  // namespace
