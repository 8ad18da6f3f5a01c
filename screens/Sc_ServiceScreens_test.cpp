// The name field of shared leaderboards: while it is being typed in, its keys are its own,
// whatever lies under the board.

#include "screens/Sc_ServiceScreens.h"

#include "scenes/Scenes.h"
#include "tests/support/TestGame.h"

namespace {

using testsupport::ScreenTest;

// Shared boards with a name and no scores, that remember the names asked for.
class SharedBoards final : public ps::LeaderboardService {
 public:
  void ManagedInitialise() override {}
  void Initialise() override {}
  bool IsInitialised() const override { return true; }
  void RequestOwnScore(const std::string&, ps::OwnScoreCallback) override {}
  void ReportScore(const std::string&, std::int64_t) override {}
  void ShowLeaderboardScreen(const std::string&) override {}
  std::optional<std::string> PendingScreenRequest() const override { return std::nullopt; }
  std::optional<std::string> TakeScreenRequest() override { return std::nullopt; }
  std::vector<ps::LeaderboardEntry> TopScores(const std::string&, int) const override { return {}; }
  std::optional<int> PlayerRank(const std::string&) const override { return std::nullopt; }
  std::vector<std::string> BoardNames() const override { return {"NormalRank", "CrazyRank"}; }
  const std::vector<std::int64_t>& Reported(const std::string&) const override { return none_; }
  void Tick() override {}
  bool Shared() const override { return true; }
  std::string PlayerName() const override { return "Ana"; }
  void ChangeName(const std::string& name, std::function<void(NameChange)>) override { asked.push_back(name); }

  std::vector<std::string> asked;

 private:
  std::vector<std::int64_t> none_;
};

class NameFieldTest : public ScreenTest {
 protected:
  // The main screen with the settings open and the shared leaderboard over them.
  void SetUp() override {
    Boot();
    auto owned = std::make_unique<SharedBoards>();
    boards = owned.get();
    services = std::make_unique<ps::Services>(dir.path(), true, ps::ServicesSettings{}, std::move(owned));
    world->services = services.get();
    scenes::BuildServiceOverlay(*world);
    run->Frame();
    Tap("Canvas/AjustesBtn");
    screen().ShowBoard("NormalRank");
    run->Frame();
  }
  Sc_ServiceScreens& screen() { return *world->Find("ServiceOverlay")->Get<Sc_ServiceScreens>(); }
  void Key(const std::string& key) {
    world->input.PressKey(key);
    run->Frame();
    world->input.ReleaseKey(key);
  }
  SharedBoards* boards = nullptr;
};

TEST_F(NameFieldTest, TypedKeysAreTheFieldsAndEscLeavesOnlyTheField) {
  ASSERT_TRUE(Shown("PanelAjustes"));
  ASSERT_TRUE(Shown("ServiceOverlay/Leaderboard"));
  Key("m");
  ASSERT_TRUE(world->mixer.muted) << "a board that is not being typed in leaves M to the scene";
  Key("m");

  Tap("ServiceOverlay/Leaderboard/NameRow/Field");
  ASSERT_TRUE(screen().editingName);
  for (const char* key : {"backspace", "m", "k", "2", "space", "p", "escape"}) Key(key);
  EXPECT_FALSE(screen().editingName);
  EXPECT_EQ(screen().nameDraft, "Anmk2 p") << "each key typed in the order pressed";
  EXPECT_FALSE(world->mixer.muted) << "an m in a name mutes nothing";
  EXPECT_TRUE(Shown("PanelAjustes")) << "the Esc that left the field went no further";

  Tap("ServiceOverlay/Leaderboard/NameRow/Field");
  for (const char* key : {"backspace", "backspace", "x", "return"}) Key(key);
  EXPECT_EQ(boards->asked, std::vector<std::string>{"Ax"});
  EXPECT_FALSE(screen().editingName);

  Key("escape");
  EXPECT_FALSE(Shown("PanelAjustes")) << "with the field left, Esc closes the settings under the board";
}

}  // namespace
