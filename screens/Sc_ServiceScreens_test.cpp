// The name field of shared leaderboards: while it is being typed in, its keys are its own,
// whatever lies under the board; typed text of any script goes in, the backend is asked for
// text exactly as long as the editing lasts, and the name saved is the one typed.

#include "screens/Sc_ServiceScreens.h"

#include <fstream>
#include <iterator>

#include "manager/Texts.h"
#include "platform/services/NetLeaderboards.h"
#include "scenes/Scenes.h"
#include "tests/support/TestBoards.h"
#include "tests/support/TestGame.h"

namespace {

using testsupport::FakeServer;
using testsupport::FakeTransport;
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

// An empty board asks for a game only where one can still be played (a mode's board,
// today's daily); a past day's board says it had none. A day's board is named by its date
// as the language writes it.
TEST_F(ScreenTest, AnEmptyPastDaysBoardAsksForNoGame) {
  using texts::Key;
  struct Case {
    const char* board;
    Key says;
    const char* caption;
    const char* captionEs;
  };
  const Case cases[] = {{"NormalRank", Key::NoScoresYet, "Normal Mode", "Modo Normal"},
                        {"Daily-2027-01-03", Key::NoScoresYet, "Daily 3 Jan 2027", "Diario 3 ene 2027"},
                        {"Daily-2027-01-02", Key::NoScoresThatDay, "Daily 2 Jan 2027", "Diario 2 ene 2027"}};
  for (bool es : {false, true}) {
    Boot(es ? "Spanish" : "English");
    world->fixedDate = "2027-01-03";
    scenes::BuildServiceOverlay(*world);
    run->Frame();
    auto& screens = *world->Find("ServiceOverlay")->Get<Sc_ServiceScreens>();
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.board) + (es ? " es" : " en"));
      screens.ShowBoard(c.board);
      run->Frame();
      EXPECT_EQ(TextAt("ServiceOverlay/Leaderboard/PlayerRank"), texts::Get(c.says, es));
      EXPECT_EQ(TextAt("ServiceOverlay/Leaderboard/Board/Text"), es ? c.captionEs : c.caption);
    }
    TearDown();
  }
}

// The field over a shared board in memory, as the network provider reaches it.
class SharedNameFieldTest : public ::testing::Test, public testsupport::TestGame {
 protected:
  SharedNameFieldTest() : TestGame(pe::Vec2{540, 960}) {}

  void SetUp() override {
    // Two other players already on the board, with names in other scripts.
    server.players[1] = {"", "Ñandú"};
    server.players[2] = {"", "Ζωή-7"};
    server.best["NormalRank"] = {{1, 900}, {2, 700}};
    ps::NetLeaderboardSettings s;
    s.url = "http://boards.test";
    services = std::make_unique<ps::Services>(dir.path(), true, ps::ServicesSettings{},
                                              std::make_unique<ps::NetLeaderboards>(dir.path(), s, std::make_unique<FakeTransport>(server)));
    world->services = services.get();
    world->frameHooks.push_back([this](pe::World& w) { services->Tick(w.time.unscaledDeltaTime); });
    scenes::RegisterAll(*world);
    ASSERT_TRUE(world->LoadSceneNow("MainScreen"));
    scenes::BuildServiceOverlay(*world);
    for (int i = 0; i < 20 && !services->leaderboards.IsInitialised(); ++i) run->Frame();
    ASSERT_TRUE(services->leaderboards.IsInitialised());
    me = services->leaderboards.PlayerName();
    screens().ShowBoard("NormalRank");
    run->Frames(5);
  }

  // Found while the overlay is active, kept while it is not.
  Sc_ServiceScreens& screens() { return *Obj("ServiceOverlay")->Get<Sc_ServiceScreens>(); }
  const std::optional<pe::Input::TextField>& asked() const { return world->input.textField(); }
  std::string FieldText() const { return TextAt(kField + "/Text"); }
  // One frame in which `text` arrives as typed, after `erased` backspaces.
  void Type(const std::string& text, int erased = 0) {
    for (int i = 0; i < erased; ++i) {
      world->input.PressKey("backspace");
      world->input.ReleaseKey("backspace");
    }
    world->input.TypeText(text);
    run->Frame();
  }
  void Key(const std::string& key) {
    world->input.PressKey(key);
    run->Frame();
    world->input.ReleaseKey(key);
    run->Frame();
  }
  void StartEditing() {
    TapUi(kField);
    run->Frame();
    ASSERT_TRUE(screens().editingName);
  }

  const std::string kField = "ServiceOverlay/Leaderboard/NameRow/Field";
  const std::string kPrefix = texts::Get(texts::Key::NamePrefix, false);
  FakeServer server;
  std::string me;
};

TEST_F(SharedNameFieldTest, TypedTextOfAnyScriptIsSavedAsTheName) {
  EXPECT_EQ(TextAt("ServiceOverlay/Leaderboard/Row0/Name"), "Ñandú");
  EXPECT_EQ(TextAt("ServiceOverlay/Leaderboard/Row1/Name"), "Ζωή-7");
  EXPECT_FALSE(asked()) << "no text asked for before the field is touched";

  StartEditing();
  ASSERT_TRUE(asked());
  const pe::Rect field = pe::ScreenRect(*Obj(kField));
  EXPECT_EQ(asked()->area, field) << "the backend is told where the field is";
  EXPECT_EQ(asked()->current, me);

  // A page's field erases its whole text at once; an input method sends words.
  Type("Zoë ", static_cast<int>(me.size()));
  EXPECT_EQ(screens().nameDraft, "Zoë ");
  Type("名前\t");  // a pasted tab is no part of a name
  Type("-ß");
  EXPECT_EQ(screens().nameDraft, "Zoë 名前-ß");
  EXPECT_EQ(FieldText(), kPrefix + "Zoë 名前-ß|");
  EXPECT_EQ(asked()->current, "Zoë 名前-ß") << "the backend's copy follows";
  Type("", 1);
  EXPECT_EQ(screens().nameDraft, "Zoë 名前-") << "backspace takes a whole character";
  world->input.SetTypedByBackend(true);  // as a window's text input does
  Key("k");  // the text it types comes as text: the key alone types nothing
  EXPECT_EQ(screens().nameDraft, "Zoë 名前-");
  world->input.SetTypedByBackend(false);

  Key("return");
  EXPECT_FALSE(screens().editingName);
  EXPECT_FALSE(asked()) << "text input ends with the editing";
  run->Frames(6);
  EXPECT_EQ(services->leaderboards.PlayerName(), "Zoë 名前-");
  EXPECT_EQ(server.players[3].second, "Zoë 名前-") << "the server keeps the typed name";
  EXPECT_EQ(TextAt("ServiceOverlay/Leaderboard/PlayerRank"), texts::Get(texts::Key::NameSaved, false));
  EXPECT_EQ(FieldText(), kPrefix + "Zoë 名前-");
}

// The server judges a name (look-alikes, invisible characters, its operator's words): its
// reason is what the player reads, and the name stays as it was.
TEST_F(SharedNameFieldTest, ARefusedNameShowsTheServersReason) {
  StartEditing();
  Type("Al", static_cast<int>(me.size()));
  Key("return");
  run->Frames(6);
  EXPECT_EQ(TextAt("ServiceOverlay/Leaderboard/PlayerRank"),
            texts::Get(texts::Key::NameRefusedBecause, false) + std::string("a name has 3 to 16 letters, digits, spaces, _ or -"));
  EXPECT_EQ(services->leaderboards.PlayerName(), me);
  EXPECT_EQ(FieldText(), kPrefix + me);
}

// A score the server played back carries the check mark, and the shared board says what
// it means; the gap row between the best and the player's own lines has none.
TEST_F(SharedNameFieldTest, VerifiedScoresCarryTheCheckMark) {
  for (std::int64_t id = 10; id < 22; ++id) {
    server.players[id] = {"", "P" + std::to_string(id)};
    server.best["NormalRank"][id] = 2000 - id;
    server.verified.insert({"NormalRank", id});
  }
  server.verified.insert({"NormalRank", 2});  // Ζωή-7, below the best ten
  server.best["NormalRank"][3] = 10;          // the player, last
  screens().ShowBoard("NormalRank");
  run->Frames(6);
  const std::string rows = "ServiceOverlay/Leaderboard/Row";
  auto marked = [&](int i) { return Obj(rows + std::to_string(i) + "/Verified")->activeInHierarchy(); };
  EXPECT_TRUE(Shown("ServiceOverlay/Leaderboard/Legend"));
  EXPECT_EQ(TextAt(rows + "0/Name"), "P10");
  EXPECT_TRUE(marked(0));
  // The best seven, the gap, then the lines around the player: Ζωή-7 and the player, last.
  ASSERT_EQ(TextAt(rows + "7/Rank"), "⋮");
  EXPECT_FALSE(marked(7)) << "the gap row";
  ASSERT_EQ(TextAt(rows + "8/Name"), "Ζωή-7");
  EXPECT_TRUE(marked(8));
  ASSERT_EQ(TextAt(rows + "9/Name"), me);
  EXPECT_FALSE(marked(9)) << "the player's own score was never played back";
}

// A phone's page lays its own input over a field a tap would start editing: the shown
// field is offered until it is edited, and again once the editing ends.
TEST_F(SharedNameFieldTest, TheShownFieldIsOfferedForATapUntilItIsEdited) {
  const std::optional<pe::Rect> field = pe::ScreenRect(*Obj(kField));
  EXPECT_EQ(world->input.offeredTextField(), field);
  StartEditing();
  EXPECT_FALSE(world->input.offeredTextField()) << "an edited field asks for typed text instead";
  Key("escape");
  EXPECT_EQ(world->input.offeredTextField(), field);
  screens().CloseLeaderboard();
  run->Frames(2);
  EXPECT_FALSE(world->input.offeredTextField()) << "a closed board offers nothing";
}

TEST_F(SharedNameFieldTest, TheDraftIsCappedAndBrokenTextDropped) {
  StartEditing();
  Type("", static_cast<int>(me.size()));
  Type(std::string("ab\xff\xc3") + "ü");  // a stray byte and a cut character
  EXPECT_EQ(screens().nameDraft, "abü");
  Type(std::string(Sc_ServiceScreens::kMaxDraft + 8, 'x'));
  EXPECT_EQ(screens().nameDraft, "abü" + std::string(Sc_ServiceScreens::kMaxDraft - 3, 'x'));
}

// Every way the editing ends stops the text input, and only saving changes the name.
TEST_F(SharedNameFieldTest, EveryEndOfTheEditingStopsTheTextInput) {
  struct Case {
    const char* what;
    std::function<void()> end;
  };
  const Case cases[] = {
      {"escape", [&] { Key("escape"); }},
      {"the close button", [&] { TapUi("ServiceOverlay/Leaderboard/Close"); run->Frame(); }},
      {"the screen hidden", [&] { Obj("ServiceOverlay/Leaderboard")->SetActive(false); run->Frame(); }},
      {"the overlay hidden", [&] { Obj("ServiceOverlay")->SetActive(false); run->Frame(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Obj("ServiceOverlay")->SetActive(true);
    screens().ShowBoard("NormalRank");
    run->Frame();
    StartEditing();
    Type("abc");
    ASSERT_TRUE(asked());
    c.end();
    EXPECT_FALSE(asked());
    EXPECT_FALSE(screens().editingName);
    run->Frames(4);
    EXPECT_EQ(services->leaderboards.PlayerName(), me);
    EXPECT_TRUE(server.Requests("/v1/players/me/name").empty());
  }
}

// A verified entry's game is watched from the board: the screen says it is coming, the
// file the playback gets is the server's, and a game the server no longer keeps says so
// instead of leaving the player waiting.
TEST_F(SharedNameFieldTest, AVerifiedEntrysGameIsDownloadedAndPlayed) {
  server.verified.insert({"NormalRank", 1});
  server.files["run-1"] = std::string("PRPL\0bytes\xff", 11);
  std::vector<std::string> played;
  world->watchReplay = [&played](const std::string& path, float from) {
    EXPECT_EQ(from, 0.0f);
    played.push_back(path);
  };
  screens().ShowBoard("NormalRank");
  run->Frames(6);
  const std::string rows = "ServiceOverlay/Leaderboard/Row";
  ASSERT_TRUE(Shown(rows + "0/Watch")) << "a verified entry's game can be watched";
  EXPECT_FALSE(Shown(rows + "1/Watch")) << "an unverified one has none";
  server.held.insert("/v1/replays/run-1/file");  // a slow download
  TapUi(rows + "0/Watch");
  run->Frames(3);
  EXPECT_EQ(TextAt("ServiceOverlay/Leaderboard/PlayerRank"), texts::Get(texts::Key::WatchLoading, false));
  EXPECT_TRUE(played.empty());
  server.held.clear();
  run->Frames(6);
  ASSERT_EQ(played.size(), 1u);
  std::ifstream in(played[0], std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), server.files["run-1"]);
  EXPECT_NE(TextAt("ServiceOverlay/Leaderboard/PlayerRank"), texts::Get(texts::Key::WatchLoading, false));

  // Taken off the board since the lines were read.
  server.files.clear();
  TapUi(rows + "0/Watch");
  run->Frames(6);
  EXPECT_EQ(played.size(), 1u);
  EXPECT_EQ(TextAt("ServiceOverlay/Leaderboard/PlayerRank"), texts::Get(texts::Key::WatchMissing, false));
  // And the next tap tries again: nothing is stuck waiting.
  server.files["run-1"] = "again";
  TapUi(rows + "0/Watch");
  run->Frames(6);
  EXPECT_EQ(played.size(), 2u);
}

TEST_F(SharedNameFieldTest, TheModeButtonGoesThroughThisWeeksBoard) {
  world->fixedDate = "2027-01-04";
  const std::string caption = "ServiceOverlay/Leaderboard/Board/Text";
  screens().NextBoard();
  EXPECT_EQ(screens().board, "CrazyRank");
  screens().NextBoard();
  EXPECT_EQ(screens().board, "Week-2027-W01");
  EXPECT_EQ(TextAt(caption), texts::Get(texts::Key::WeeklyBoard, false));
  run->Frames(6);
  EXPECT_FALSE(server.Requests("/v1/boards/Week-2027-W01/top?n=10").empty()) << "its lines are asked for";
  screens().NextBoard();
  EXPECT_EQ(screens().board, "NormalRank");
}

}  // namespace
