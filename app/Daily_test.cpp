// The daily challenge played through the whole game: every player gets the day's spheres
// whatever their own seed, the first game of the day goes to the day's board and the
// later ones are practice, the game replays to its end, and yesterday's board stays
// readable the next day.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "app/Game.h"
#include "app/ReplayRecorder.h"
#include "app/ReplayRun.h"
#include "gameplay/Sc_Circle.h"
#include "gameplay/Sc_Gameplay.h"
#include "manager/Daily.h"
#include "manager/Sc_GameManager.h"
#include "platform/headless/Headless.h"
#include "platform/services/Services.h"
#include "screens/Sc_Diario.h"
#include "tests/support/TempDir.h"

namespace {

constexpr const char* kDay = "2025-06-01";

// One player's session: a game with its own data folder, seed and date.
struct Session {
  app::Game game;
  pe::HeadlessBackend backend;
  std::optional<app::Replay> lastReplay;

  Session(const std::string& dataDir, unsigned long long seed, const std::string& date)
      : game(Opts(dataDir, seed, date), false), backend(game.world()) {
    std::string error;
    EXPECT_TRUE(game.Boot(&error)) << error;
    game.recorder()->onReplay = [this](const app::Replay& r) { lastReplay = r; };
    backend.Frames(10);  // signed in to the boards kept here
    Sc_GameManager* m = Sc_GameManager::Of(game.world());
    m->tut = m->tut2 = true;  // games start at once
  }
  static app::Options Opts(const std::string& dataDir, unsigned long long seed, const std::string& date) {
    app::Options o;
    o.headless = true;
    o.dataDir = dataDir;
    o.seed = seed;
    o.seeded = true;
    o.date = date;
    return o;
  }
  Sc_GameManager& manager() { return *Sc_GameManager::Of(game.world()); }
  ps::LeaderboardService& boards() { return game.services().leaderboards; }
  // Starts a game (daily or classic) and gives the state after `frames` untouched frames.
  std::uint64_t Start(bool daily, int frames) {
    if (daily)
      manager().PlayDaily();
    else
      manager().PlayGame(false);
    backend.Frames(frames + 1);
    return app::GameStateHash(game.world(), frames);
  }
  // Plays on until the game is lost, now and then tapping a sphere of the colour chosen
  // in the middle of the field;
  // its score once the end card is up.
  float PlayToEnd() {
    pe::World& w = game.world();
    for (int i = 0; i < 60 * 600 && !app::GameOver(app::GameController(w)); ++i) {
      if (i % 20 == 0) {
        Sc_Gameplay* g = w.FindBehaviour<Sc_Gameplay>();
        w.ForEachLive([&](pe::GameObject& o) {
          if (Sc_Circle* c = o.Get<Sc_Circle>(); c && g && c->colour == g->colorActivo && !o.destroyPending()) {
            // Clear of the buttons along the top and the colour bar at the bottom.
            const pe::Vec3 p = o.Position();
            if (std::abs(p.y) < 2.5f) tap = pe::Vec2{p.x, p.y};
          }
        });
      }
      if (tap) {
        backend.TapWorld({*tap});
        tap.reset();
      } else {
        backend.Frame();
      }
    }
    EXPECT_TRUE(app::GameOver(app::GameController(w))) << "the game never ended";
    backend.Frames(600);
    return app::GameScore(app::GameController(w));
  }
  std::optional<pe::Vec2> tap;
};

TEST(DailyChallenge, EveryPlayerGetsTheDaysSpheresAndOneRankedGame) {
  testsupport::TempDir first, second;
  const std::string board = daily::Board(kDay);
  std::uint64_t firstState = 0, firstClassic = 0;
  {
    Session s(first.str(), 1, kDay);
    firstClassic = s.Start(false, 400);
    EXPECT_TRUE(s.manager().DailyAttemptLeft());
    firstState = s.Start(true, 400);
    EXPECT_TRUE(s.manager().diarioRanked);
    const float score = s.PlayToEnd();
    EXPECT_GT(score, 0);
    EXPECT_EQ(s.boards().Reported(board), (std::vector<std::int64_t>{static_cast<std::int64_t>(score)}));
    EXPECT_TRUE(s.boards().Reported("NormalRank").empty()) << "a daily game is no classic record";
    EXPECT_FALSE(s.manager().DailyAttemptLeft());
    // The day's game replays to its end, on the day's seed.
    ASSERT_TRUE(s.lastReplay);
    EXPECT_TRUE(s.lastReplay->finished);
    EXPECT_EQ(s.lastReplay->header.seed, daily::Seed(kDay)) << "the seed a server checks the day's replays against";
    const app::ReplayOutcome played = app::ReplayHeadless(app::Options{}, *s.lastReplay);
    EXPECT_TRUE(played.ok && played.matches) << played.error;
    // Its header cannot name another seed than the one its spheres came from.
    app::Replay forged = *s.lastReplay;
    forged.header.seed ^= 1;
    EXPECT_FALSE(app::ReplayHeadless(app::Options{}, forged).ok);

    // A second daily game is practice: the same spheres, nothing reported.
    EXPECT_EQ(s.Start(true, 400), firstState);
    EXPECT_FALSE(s.manager().diarioRanked);
    s.PlayToEnd();
    EXPECT_EQ(s.boards().Reported(board).size(), 1u);
  }
  {
    // After a restart the day's attempt is still spent.
    Session s(first.str(), 9, kDay);
    EXPECT_FALSE(s.manager().DailyAttemptLeft());
    s.Start(true, 10);
    EXPECT_FALSE(s.manager().diarioRanked);
  }
  {
    // Another player, another seed: the same daily game, another classic one.
    Session s(second.str(), 2, kDay);
    EXPECT_NE(s.Start(false, 400), firstClassic);
    EXPECT_EQ(s.Start(true, 400), firstState);
    EXPECT_TRUE(s.manager().diarioRanked);
  }
}

TEST(DailyChallenge, YesterdaysBoardStaysReadableTheNextDay) {
  testsupport::TempDir dir;
  std::int64_t score = 0;
  {
    Session s(dir.str(), 1, kDay);
    s.Start(true, 10);
    score = static_cast<std::int64_t>(s.PlayToEnd());
    ASSERT_EQ(s.boards().Reported(daily::Board(kDay)), (std::vector<std::int64_t>{score}));
  }
  Session s(dir.str(), 1, "2025-06-02");
  EXPECT_TRUE(s.manager().DailyAttemptLeft()) << "a new day, a new ranked game";
  const auto top = s.boards().TopScores(daily::Board(kDay), 10);
  ASSERT_EQ(top.size(), 1u);
  EXPECT_EQ(top[0].score, score);
  EXPECT_TRUE(s.boards().TopScores(daily::Board("2025-06-02"), 10).empty());
  // The card's yesterday button opens that board.
  pe::GameObject* card = s.game.world().FindPath("Canvas/Diario");
  ASSERT_TRUE(card);
  card->SetActive(true);
  s.backend.Frame();
  card->Get<Sc_Diario>()->TablaAyer();
  EXPECT_EQ(s.boards().PendingScreenRequest(), daily::Board(kDay));
}

TEST(DailyChallenge, TheStreakGrowsDayByDayAndAPastDayOfTheCalendarIsPractice) {
  testsupport::TempDir dir;
  std::uint64_t firstDay = 0;
  {
    Session s(dir.str(), 1, kDay);
    firstDay = s.Start(true, 200);
    EXPECT_TRUE(s.manager().diarioRanked);
  }
  Session s(dir.str(), 5, "2025-06-02");
  s.Start(true, 10);
  ASSERT_TRUE(s.manager().diarioRanked);
  s.manager().Menu();
  s.backend.Frames(30);
  pe::GameObject* card = s.game.world().FindPath("Canvas/Diario");
  ASSERT_TRUE(card);
  card->SetActive(true);
  s.backend.Frame();
  const Sc_Diario& d = *card->Get<Sc_Diario>();
  EXPECT_EQ(d.rachaActual, 2);
  EXPECT_EQ(d.rachaMejor, 2);
  EXPECT_EQ(d.jugadas, 2);
  EXPECT_EQ(d.racha->text, "2");
  // The calendar's last cell is yesterday, which had its ranked game.
  pe::GameObject* yesterday = s.game.world().FindPath("Canvas/Diario/Calendario/Dia13/Text");
  ASSERT_TRUE(yesterday);
  EXPECT_EQ(yesterday->Get<pe::Text>()->text, "1");

  // Played again from the calendar: the day's own spheres, as practice that reports nowhere.
  card->Get<Sc_Diario>()->PracticarDia(Sc_Diario::kDias - 1);
  s.backend.Frames(201);
  EXPECT_EQ(app::GameStateHash(s.game.world(), 200), firstDay);
  EXPECT_EQ(s.manager().diario, kDay);
  EXPECT_FALSE(s.manager().diarioRanked);
  s.PlayToEnd();
  EXPECT_TRUE(s.boards().Reported(daily::Board(kDay)).empty());
  pe::GameObject* best = s.game.world().FindPath("RetryMenu/Scores/FondoScore/Best");
  ASSERT_TRUE(best && best->Get<pe::Text>());
  EXPECT_EQ(best->Get<pe::Text>()->text, "Practice of 1 Jun 2025");
  const daily::Record record = daily::LoadRecord(dir.str());
  EXPECT_EQ(record.spent, "2025-06-02") << "practice of a past day spends nothing";
  EXPECT_EQ(record.games, 3);
  EXPECT_EQ(daily::Streak(record, *daily::DayNumber("2025-06-02")), 2);
}

}  // namespace
