/*
 * Plays the life of the shared leaderboards against a fake server: sign-in, tickets, reports,
 * replays, verdicts, downloads and the cloud save. A test opens a provider over a fake transport,
 * drives it by ticking frames, then checks the requests the server saw, the files left in a
 * temporary folder and what the provider itself answers. The server and the folder outlive the
 * provider, so destroying it and opening another stands for a restart of the game. A reported game
 * goes PrepareRun, frames until the ticket lands, BeginRun, EndRun, then ReportScore with no frame
 * in between. Settings are handed over at construction, so a test changes them before it opens the
 * provider.
 */
#include "platform/services/NetLeaderboards.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <deque>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/TestBoards.h"
#include "tests/support/TempDir.h"

namespace {

using Json = nlohmann::json;
using testsupport::FakeServer;
using testsupport::FakeTransport;
// This text is also the key of the server's entry under "servers" in the account file, so the
// tests that read or plant that file index it with exactly this address.
constexpr const char* kUrl = "http://boards.test:8080";

// Binary mode keeps replay bytes as they were written. A file that cannot be opened gives an empty
// string rather than an error, so callers that need the file to exist check that on their own or
// fail while parsing.
std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The fixture has the same name as the class it tests. Inside the tests a bare NetLeaderboards
// means this fixture, so the provider has to be written ps::NetLeaderboards.
class NetLeaderboards : public ::testing::Test {
 protected:
  // A provider on the test's data folder, as the game makes one at start.
  std::unique_ptr<ps::NetLeaderboards> Open() {
    // The raw pointer is taken before the move because the provider owns the transport from then
    // on. It is valid while that provider lives, and the next Open points it at the new one, so
    // Settle must be given the provider opened last.
    auto t = std::make_unique<FakeTransport>(server);
    transport = t.get();
    auto lb = std::make_unique<ps::NetLeaderboards>(temp.path(), settings, std::move(t));
    // Subscribed before the caller starts the sign-in, so that the first outcome is seen too. The
    // list belongs to the fixture and grows across providers; tests that look at a second start
    // clear it first.
    lb->signInSucceeded.Subscribe([this] { events.push_back("succeeded"); });
    lb->signInFailed.Subscribe([this] { events.push_back("failed"); });
    return lb;
  }

  // Frames until every request is answered (and every answer's own requests too).
  void Settle(ps::NetLeaderboards& lb) {
    // Answers arrive during Tick and may send further requests, as a sign-up leads to a session
    // and a report to its replay. The count is fixed instead of stopping at the first idle frame,
    // because callbacks can also be due on a later Tick with no request open. A failed assertion
    // below leaves this helper only; the test that called it goes on.
    for (int i = 0; i < 20; ++i) lb.Tick();
    ASSERT_TRUE(transport->Idle()) << "requests still going after 20 frames";
  }

  std::unique_ptr<ps::NetLeaderboards> SignedIn() {
    auto lb = Open();
    lb->ManagedInitialise();
    Settle(*lb);
    // An EXPECT, since the ASSERT macros return without a value and cannot be used in a function
    // that returns the provider.
    EXPECT_TRUE(lb->IsInitialised());
    return lb;
  }

  // A game on `board` starts as the game starts one: its ticket first, then its scene.
  void Begin(ps::NetLeaderboards& lb, const std::string& board = "NormalRank") {
    // The frames between the two calls let the ticket arrive. BeginRun with the ticket still on
    // its way would make the game an offline one, and nothing of it would be sent. With the server
    // down the same steps simply give an offline game.
    lb.PrepareRun(board);
    Settle(lb);
    lb.BeginRun(board);
  }

  // One game on `board` with the given result; its report goes as the game ends.
  void Play(ps::NetLeaderboards& lb, std::int64_t score, double seconds = 30, int hits = 12,
            const std::string& board = "NormalRank") {
    Begin(lb, board);
    Settle(lb);
    // EndRun goes first, since the report made by ReportScore carries the seconds and hits given
    // here. No frame runs between the two: a report that comes frames later no longer gets the
    // game's ticket.
    lb.EndRun(board, seconds, hits);
    lb.ReportScore(board, score);
    Settle(lb);
  }

  // One game whose replay is over before its report, as the game's recorder hands it on.
  void PlayWithReplay(ps::NetLeaderboards& lb, std::int64_t score, const std::string& replay) {
    Begin(lb);
    Settle(lb);
    // Attached before the report, so the replay is already at hand when the report is queued and
    // both are kept together if the server is away. The other order, a replay after its report,
    // has its own steps in the replay tests.
    lb.AttachReplay(replay);
    lb.EndRun("NormalRank", 30, 12);
    lb.ReportScore("NormalRank", score);
    Settle(lb);
  }

  // The files waiting in the replay folder.
  std::vector<std::string> ReplayFiles() const {
    // With an error code the iterator does not throw when the folder is missing; it yields
    // nothing, so "no folder yet" and "empty folder" both read as an empty list. The names are
    // sorted because a directory has no promised order.
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(temp.path() / settings.replayFolderName, ec))
      out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

  // The provider removes the file once nothing waits, so a missing file counts as an empty list
  // and size() is 0 in both cases.
  Json OutboxFile() const {
    const auto path = temp.path() / settings.outboxFileName;
    if (!std::filesystem::exists(path)) return Json::array();
    return Json::parse(ReadText(path))["reports"];
  }

  // Lists the reports that reached the server, refused ones included, since `seen` was last
  // cleared. A report tried while the server is down is not in it: one that fails offline and
  // lands at the next start shows up once, not twice.
  std::vector<std::int64_t> ScoresSent() const {
    std::vector<std::int64_t> out;
    for (const auto& s : server.Requests("/v1/scores")) out.push_back(s.body["score"].get<std::int64_t>());
    return out;
  }

  // gtest makes a new fixture for each test, so the folder, the server and the events start empty.
  // Loops inside one test share them, which is why such tests clear or remove things by hand
  // between their cases.
  testsupport::TempDir temp;
  // The other settings keep their defaults, and some expectations rest on them: topRows 10 and
  // aroundRows 2 are the "n=10" and "n=2" in the board paths, and checkDelays sets how many
  // verdict checks are made.
  ps::NetLeaderboardSettings settings{.url = kUrl};
  FakeServer server;
  FakeTransport* transport = nullptr;
  std::vector<std::string> events;
};

TEST_F(NetLeaderboards, FirstSignInMakesAnAccountKeptOwnerOnlyAndReusedAfterwards) {
  auto lb = Open();
  lb->ManagedInitialise();
  EXPECT_FALSE(lb->IsInitialised());
  // A first sign-in is two requests in a row, the account and then its session. One frame is not
  // enough for both, so neither event may have fired yet.
  lb->Tick();
  EXPECT_TRUE(events.empty()) << "settled before the server answered the sign-up's session";
  Settle(*lb);
  EXPECT_EQ(events, std::vector<std::string>{"succeeded"});

  // Asserted rather than expected, because the lines below index both requests and would read past
  // the end if one were absent.
  ASSERT_EQ(server.seen.size(), 2u);
  EXPECT_EQ(server.seen[0].path, "/v1/players");
  EXPECT_EQ(server.seen[1].path, "/v1/sessions");
  const std::string secret = server.seen[0].body["secret"].get<std::string>();
  EXPECT_EQ(secret.size(), 64u);
  EXPECT_EQ(secret.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(server.seen[1].body["secret"], secret);
  EXPECT_EQ(server.seen[1].body["player"], 1);
  EXPECT_EQ(lb->PlayerName(), "Player-1001");

  const auto file = temp.path() / settings.credentialsFileName;
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // The mask drops the file type bits and leaves the permissions: read and write for the owner,
  // nothing for the group or others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const Json kept = Json::parse(ReadText(file))["servers"][kUrl];
  EXPECT_EQ(kept["player"], 1);
  EXPECT_EQ(kept["secret"], secret);
  // Written whole and renamed into place: nothing but the account is left in the folder.
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(temp.path())) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{settings.credentialsFileName});

  // The next start signs in with the same account, and makes no other.
  lb.reset();
  events.clear();
  auto again = SignedIn();
  EXPECT_EQ(events, std::vector<std::string>{"succeeded"});
  EXPECT_EQ(server.players.size(), 1u);
  // `seen` was not cleared, so it still holds the two requests of the first start. A total of
  // three means the second start sent a session request alone, with no new sign-up.
  ASSERT_EQ(server.seen.size(), 3u);
  EXPECT_EQ(server.seen[2].path, "/v1/sessions");
  EXPECT_EQ(server.seen[2].body["secret"], secret);
  EXPECT_EQ(again->PlayerName(), "Player-1001");
}

TEST_F(NetLeaderboards, AccountFileKeepsOtherServersAndIsNarrowedToItsOwner) {
  const auto file = temp.path() / settings.credentialsFileName;
  const Json other = {{"player", 9}, {"secret", std::string(64, 'a')}, {"name", "Elsewhere"}};
  // The temporary stream closes at the end of this statement, so the file is whole on disk before
  // the next line opens its permissions to everybody. The sign-in then has to add its own account
  // beside the planted one and narrow the mode again.
  std::ofstream(file) << Json{{"servers", {{"http://other.test", other}}}}.dump();
  std::filesystem::permissions(file, std::filesystem::perms::all);
  SignedIn();
  const Json servers = Json::parse(ReadText(file))["servers"];
  EXPECT_EQ(servers["http://other.test"], other);
  EXPECT_TRUE(servers.contains(kUrl));
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(NetLeaderboards, AForgottenAccountIsMadeAfreshOnceTheServerRefusesIt) {
  SignedIn();
  server.players.clear();  // a new database behind the same address
  events.clear();
  auto lb = SignedIn();
  EXPECT_EQ(events, std::vector<std::string>{"succeeded"});
  // One sign-up from each start. The second start first tries the kept account, is refused, and
  // only then registers. An account that was moved to another device is also turned away, but
  // there no new one may be made; the transfer test covers that difference.
  EXPECT_EQ(server.Requests("/v1/players").size(), 2u);
  const Json kept = Json::parse(ReadText(temp.path() / settings.credentialsFileName))["servers"][kUrl];
  // The emptied server gives out id 1 again, so the id cannot tell the old account from the new.
  // The secret can: the file must hold the one the server knows now.
  EXPECT_EQ(kept["secret"], server.players.at(1).first);
}

TEST_F(NetLeaderboards, EachGameGetsItsOwnTicketAndIsReportedWithIt) {
  auto lb = SignedIn();
  Play(*lb, 120, 31.5, 14);
  Play(*lb, 80, 20, 9, "CrazyRank");

  const auto runs = server.Requests("/v1/runs");
  ASSERT_EQ(runs.size(), 2u);
  // The whole body is compared, so a field added to the ticket request would fail here. The
  // report's body below is held to the same rule.
  EXPECT_EQ(runs[0].body, Json({{"board", "NormalRank"}}));
  EXPECT_EQ(runs[1].body, Json({{"board", "CrazyRank"}}));
  EXPECT_EQ(runs[0].token, "token-1");
  const auto scores = server.Requests("/v1/scores");
  ASSERT_EQ(scores.size(), 2u);
  EXPECT_EQ(scores[0].body, Json({{"ticket", "ticket-1"}, {"score", 120}, {"seconds", 31.5}, {"hits", 14}}));
  EXPECT_EQ(scores[1].body["ticket"], "ticket-2");
  EXPECT_EQ(scores[0].token, "token-1");
  EXPECT_EQ(server.best["NormalRank"][1], 120);
  EXPECT_EQ(server.best["CrazyRank"][1], 80);
  EXPECT_TRUE(lb->Outbox().empty());
  EXPECT_FALSE(std::filesystem::exists(temp.path() / settings.outboxFileName));
}

TEST_F(NetLeaderboards, TheTicketAskedBeforeTheGameIsTheOneItsGameIsReportedWith) {
  auto lb = SignedIn();
  lb->PrepareRun("NormalRank");
  EXPECT_TRUE(lb->RunPreparing());
  // True at once, before any frame has run, so a caller can start waiting right after PrepareRun.
  // The ticket itself is still absent until an answer has been handled in Tick.
  EXPECT_FALSE(lb->PreparedRun()) << "a ticket before the server answered";
  Settle(*lb);
  EXPECT_FALSE(lb->RunPreparing());
  const auto prepared = lb->PreparedRun();
  ASSERT_TRUE(prepared);
  EXPECT_EQ(prepared->id, FakeServer::RunId(1));
  EXPECT_EQ(prepared->seed, FakeServer::Seed(1));

  lb->BeginRun("NormalRank");
  EXPECT_EQ(lb->PreparedRun()->id, FakeServer::RunId(1)) << "the game under way keeps its ticket";
  lb->EndRun("NormalRank", 20, 5);
  lb->ReportScore("NormalRank", 70);
  Settle(*lb);
  // PrepareRun made the one request. BeginRun only ties the game to the ticket it finds and asks
  // for nothing.
  EXPECT_EQ(server.Requests("/v1/runs").size(), 1u) << "the game asked for a ticket of its own";
  const auto scores = server.Requests("/v1/scores");
  ASSERT_EQ(scores.size(), 1u);
  EXPECT_EQ(scores[0].body["ticket"], "ticket-1");
  EXPECT_FALSE(lb->PreparedRun()) << "an ended game's ticket offered to the next";

  // A ticket carries one game: a second game begun on it, or on another board, is offline.
  lb->PrepareRun("NormalRank");
  Settle(*lb);
  // The prepared ticket is for NormalRank, so a CrazyRank game cannot use it. The game becomes
  // offline and the ticket is no longer offered, and the count of sent scores below stays at the 1
  // of the first game.
  lb->BeginRun("CrazyRank");
  EXPECT_FALSE(lb->PreparedRun());
  EXPECT_EQ(lb->LastRunStanding().state, ps::LeaderboardService::RunStanding::State::Offline);
  lb->EndRun("CrazyRank", 20, 5);
  lb->ReportScore("CrazyRank", 90);
  Settle(*lb);
  EXPECT_EQ(server.Requests("/v1/scores").size(), 1u);
}

// Every way a game comes to start without its ticket: it is played offline, its score is
// never sent and a ticket that comes late is not used.
TEST_F(NetLeaderboards, AGameWithoutItsTicketIsPlayedOfflineAndNothingOfItIsSent) {
  using State = ps::LeaderboardService::RunStanding::State;
  struct Case {
    const char* what;
    bool giveUp;  // the game gave up waiting (PrepareRun of no board) rather than just began
  };
  for (const Case c : {Case{"gave up waiting", true}, Case{"began while it was on its way", false}}) {
    SCOPED_TRACE(c.what);
    // Each case starts with a new server, and the account file goes with the old one. Otherwise
    // the second case would sign in with an account this server does not know and go through a
    // refusal first.
    server = FakeServer{};
    std::filesystem::remove(temp.path() / settings.credentialsFileName);
    auto lb = SignedIn();
    // While a path is held its request stays unanswered, which keeps the ticket on its way for as
    // long as the test needs.
    server.held = {"/v1/runs"};
    lb->PrepareRun("NormalRank");
    // Plain frames instead of Settle, because Settle insists on an idle transport and the held
    // request is still open.
    for (int i = 0; i < 5; ++i) lb->Tick();
    EXPECT_TRUE(lb->RunPreparing());
    if (c.giveUp) {
      lb->PrepareRun("");
      EXPECT_FALSE(lb->RunPreparing());
    }
    // The game must begin before the hold is lifted. From here its seed is settled, so the ticket
    // that arrives in the next frames may be neither offered nor used.
    lb->BeginRun("NormalRank");
    server.held.clear();
    Settle(*lb);  // the ticket comes now, for a game that has its seed already
    EXPECT_FALSE(lb->PreparedRun());
    EXPECT_EQ(lb->LastRunStanding().state, State::Offline);
    lb->AttachReplay("the offline game");
    lb->EndRun("NormalRank", 30, 12);
    lb->ReportScore("NormalRank", 400);
    Settle(*lb);
    EXPECT_EQ(lb->LastRunStanding().state, State::Offline);
    EXPECT_TRUE(server.Requests("/v1/scores").empty());
    EXPECT_TRUE(server.Requests("/v1/replays").empty());
    EXPECT_TRUE(lb->Outbox().empty());
    EXPECT_TRUE(ReplayFiles().empty());
    EXPECT_EQ(lb->Reported("NormalRank"), std::vector<std::int64_t>{400}) << "the local record is the game's";
  }
}

TEST_F(NetLeaderboards, AGameStartTriesTheSignInAgainAndItsTicketFollows) {
  server.up = false;
  auto lb = Open();
  lb->ManagedInitialise();
  Settle(*lb);
  ASSERT_FALSE(lb->IsInitialised());
  // Still away: nothing to wait for once the sign-in failed.
  lb->PrepareRun("NormalRank");
  // The provider counts as preparing although no ticket request can go out yet: PrepareRun first
  // tries the sign-in again. When that fails the waiting ends too, so a game start is not held up
  // by a server that is away.
  EXPECT_TRUE(lb->RunPreparing());
  Settle(*lb);
  EXPECT_FALSE(lb->RunPreparing());
  EXPECT_FALSE(lb->PreparedRun());
  // Back: the next game signs in and gets its ticket before it starts.
  server.up = true;
  lb->PrepareRun("NormalRank");
  Settle(*lb);
  EXPECT_TRUE(lb->IsInitialised());
  ASSERT_TRUE(lb->PreparedRun());
  EXPECT_EQ(lb->PreparedRun()->id, FakeServer::RunId(1));
  // One event for each try: "failed" from ManagedInitialise, "failed" from the first PrepareRun
  // and "succeeded" from the second.
  EXPECT_EQ(events, (std::vector<std::string>{"failed", "failed", "succeeded"}));
  // Boards the server does not have are never asked for.
  lb->PrepareRun("NoSuchRank");
  EXPECT_FALSE(lb->RunPreparing());
  EXPECT_FALSE(lb->PreparedRun());
  EXPECT_EQ(server.Requests("/v1/runs").size(), 1u);
}

TEST_F(NetLeaderboards, OnlyTheGameJustEndedIsReported) {
  auto lb = SignedIn();
  // A record from before (the reconciliation's report at sign-in) has no ticket here.
  lb->ReportScore("NormalRank", 500);
  Play(*lb, 40);
  lb->ReportScore("NormalRank", 40);  // the same game reported twice
  Settle(*lb);
  // Three reports were made, 500, 40 and 40 again. The first has no ticket and the last finds the
  // ticket already used, so one reaches the server while Reported keeps all three.
  EXPECT_EQ(ScoresSent(), std::vector<std::int64_t>{40});
  EXPECT_EQ(lb->Reported("NormalRank"), (std::vector<std::int64_t>{500, 40, 40}));
}

TEST_F(NetLeaderboards, AGameThatEndedWithoutARecordLendsNoLaterReportItsTicket) {
  auto lb = SignedIn();
  Begin(*lb);
  Settle(*lb);
  lb->EndRun("NormalRank", 30, 12);  // no record: the game reports nothing
  // These frames make the difference from Play, where the report follows EndRun at once. Once they
  // have passed, the ended game's ticket must be gone, or the older record below would be sent
  // with the wrong game's seconds and hits.
  Settle(*lb);
  // The records check after a later sign-in finds an older record higher than the board's.
  lb->ReportScore("NormalRank", 900);
  Settle(*lb);
  EXPECT_TRUE(server.Requests("/v1/scores").empty());
  EXPECT_TRUE(lb->Outbox().empty());
}

// Each answer to a report, and whether the report waits for another try.
struct ReportAnswer {
  // The HTTP status of the answer. The replay test also uses 0, for a server that cannot be
  // reached at all.
  int status;
  std::string code;
  bool staysQueued;
};

TEST_F(NetLeaderboards, RefusedReportsAreDroppedAndFailedOnesWaitForTheNextSignIn) {
  // The line runs between a verdict and a failure. The 400 and the 422 codes would be the same on
  // a second try, so the report goes; 429 and the 5xx codes may pass, so it stays. A 401 belongs
  // to neither group and is tested with the expired session.
  const std::vector<ReportAnswer> cases = {
      {422, "implausible", false}, {422, "used_ticket", false}, {422, "expired_ticket", false},
      {422, "bad_ticket", false},  {400, "bad_request", false}, {429, "rate_limited", true},
      {503, "http_503", true},     {500, "http_500", true},
  };
  for (const ReportAnswer& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + " " + c.code);
    std::filesystem::remove(temp.path() / settings.outboxFileName);
    server.seen.clear();
    server.scoreRefusal = {c.status, c.code};
    {
      // The inner scope ends the first provider before the second start opens the same folder.
      // Only reports are refused here, so signing in and getting the ticket still work.
      auto lb = SignedIn();
      Play(*lb, 300);
      // One attempt, even for a report that stays queued: the frames that follow do not send it
      // again while the session lasts.
      EXPECT_EQ(ScoresSent(), std::vector<std::int64_t>{300});
      EXPECT_EQ(lb->Outbox().size(), c.staysQueued ? 1u : 0u);
      EXPECT_EQ(OutboxFile().size(), c.staysQueued ? 1u : 0u);
      // The provider still lists the score as reported: the game's local record is its own.
      EXPECT_EQ(lb->Reported("NormalRank"), std::vector<std::int64_t>{300});
    }
    // The next start tries again only what was not settled.
    server.seen.clear();
    server.scoreRefusal.reset();
    auto lb = SignedIn();
    // For 503 the kept 300 goes out at this sign-in; for 422 nothing is left to send. Either way
    // the outbox ends empty.
    EXPECT_EQ(ScoresSent(), c.staysQueued ? std::vector<std::int64_t>{300} : std::vector<std::int64_t>{});
    EXPECT_TRUE(lb->Outbox().empty());
  }
}

TEST_F(NetLeaderboards, AnUnreachableServerFailsTheSignInAndLeavesTheGameLocal) {
  server.up = false;
  auto lb = Open();
  lb->ManagedInitialise();
  Settle(*lb);
  EXPECT_EQ(events, std::vector<std::string>{"failed"});
  EXPECT_FALSE(lb->IsInitialised());
  EXPECT_FALSE(std::filesystem::exists(temp.path() / settings.credentialsFileName));
  // No ticket without a server: the game stays a record of this device only.
  Play(*lb, 90);
  EXPECT_TRUE(lb->Outbox().empty());
  lb->ShowLeaderboardScreen("NormalRank");
  // The screen request is not even recorded without a sign-in, so the game is not left with a
  // screen to open later.
  EXPECT_FALSE(lb->PendingScreenRequest().has_value());

  // Answers that need the server come on a later frame, and say it is not there.
  std::optional<std::optional<std::int64_t>> own;
  // Two optionals in one: the outer says whether the callback ran at all, the inner is the score
  // it brought. An answer of "no score" is thus told apart from no answer yet.
  lb->RequestOwnScore("NormalRank", [&](std::string, std::optional<std::int64_t> s) { own = s; });
  std::optional<ps::LeaderboardService::NameChange> change;
  lb->ChangeName("Somebody", [&](ps::LeaderboardService::NameChange c) { change = c; });
  // Even a failure known at once waits for the next Tick, so a caller never has its callback run
  // from inside its own call.
  EXPECT_FALSE(own || change);
  lb->Tick();
  ASSERT_TRUE(own && change);
  EXPECT_FALSE(own->has_value());
  EXPECT_FALSE(change->ok);
  EXPECT_EQ(change->code, "unreachable");
}

TEST_F(NetLeaderboards, AReportTheServerCannotTakeIsKeptAndLandsOnceAtTheNextSignIn) {
  {
    auto lb = SignedIn();
    Begin(*lb);
    Settle(*lb);
    // The ticket is already held when the server goes, so this game is not an offline one: its
    // report is worth keeping and can still be taken later.
    server.up = false;  // gone while the game is played
    lb->EndRun("NormalRank", 40, 20);
    lb->ReportScore("NormalRank", 250);
    Settle(*lb);
    ASSERT_EQ(lb->Outbox().size(), 1u);
    // On disk already: a crash now loses nothing.
    const Json file = OutboxFile();
    ASSERT_EQ(file.size(), 1u);
    // The whole entry is compared. One without a replay and not yet taken by the server has
    // neither a "replay" nor a "landed" key.
    EXPECT_EQ(file[0], Json({{"board", "NormalRank"}, {"ticket", "ticket-1"}, {"score", 250}, {"seconds", 40.0},
                             {"hits", 20}}));
  }
  server.up = true;
  auto lb = SignedIn();
  EXPECT_EQ(ScoresSent(), std::vector<std::int64_t>{250});
  EXPECT_EQ(server.best["NormalRank"][1], 250);
  EXPECT_FALSE(std::filesystem::exists(temp.path() / settings.outboxFileName));
  // The list of sent scores goes on over all the starts, so after this third one it must still
  // hold the single 250 of the second.
  lb.reset();
  SignedIn();
  EXPECT_EQ(ScoresSent(), std::vector<std::int64_t>{250}) << "sent again after it landed";
}

TEST_F(NetLeaderboards, TheOutboxIsBoundedAndHoldsOneReportPerTicket) {
  settings.maxOutbox = 3;
  {
    auto lb = SignedIn();
    for (std::int64_t score = 1; score <= 5; ++score) {
      // The server is up just long enough to give each game its ticket, then down so that its
      // report has to wait. The session survives this, and getting a new ticket does not send the
      // reports already waiting.
      server.up = true;
      Begin(*lb);
      Settle(*lb);
      server.up = false;
      lb->EndRun("NormalRank", 10, 3);
      lb->ReportScore("NormalRank", score * 100);
      Settle(*lb);
    }
    std::vector<std::int64_t> kept;
    for (const auto& q : lb->Outbox()) kept.push_back(q.score);
    // With room for 3, the outbox holds 100, 200 and 300 after the third game; 400 then pushes out
    // 100, and 500 pushes out 200.
    EXPECT_EQ(kept, (std::vector<std::int64_t>{300, 400, 500})) << "the oldest go first";
    EXPECT_EQ(OutboxFile().size(), 3u);
  }
  // A file with the same ticket twice, and lines that are not reports, from an older run.
  Json reports = OutboxFile();
  // Three lines that must not be sent: a ticket that is already listed, a score that is text and
  // has no ticket, and a board the game does not play. Loading skips them and keeps the three good
  // reports in their order.
  reports.push_back(reports[0]);
  reports.push_back({{"board", "NormalRank"}, {"score", "many"}});
  reports.push_back({{"board", "NoSuchRank"}, {"ticket", "ticket-9"}, {"score", 1}, {"seconds", 1}, {"hits", 1}});
  std::ofstream(temp.path() / settings.outboxFileName) << Json{{"reports", reports}}.dump();

  server.up = true;
  server.seen.clear();
  SignedIn();
  EXPECT_EQ(ScoresSent(), (std::vector<std::int64_t>{300, 400, 500}));
  EXPECT_FALSE(std::filesystem::exists(temp.path() / settings.outboxFileName));
}

TEST_F(NetLeaderboards, AnExpiredSessionSignsInAgainAndTheReportStillLands) {
  auto lb = SignedIn();
  Begin(*lb);
  Settle(*lb);
  // The server forgets the session (its key changed): the report's answer is 401.
  server.scoreRefusal = {401, "unauthorized"};
  lb->EndRun("NormalRank", 12, 4);
  lb->ReportScore("NormalRank", 60);
  // One frame brings the report its 401. The refusal is lifted before the report is tried again,
  // so that the second try, made after a new session, can land.
  lb->Tick();
  server.scoreRefusal.reset();
  Settle(*lb);
  // The same 60 twice: once refused for the lost session, once taken. Two sessions below confirm
  // that the provider signed in again by itself and did not drop the report or wait for the next
  // start.
  EXPECT_EQ(ScoresSent(), (std::vector<std::int64_t>{60, 60}));
  EXPECT_EQ(server.sessions, 2);
  EXPECT_EQ(server.best["NormalRank"][1], 60);
  EXPECT_TRUE(lb->Outbox().empty());
  EXPECT_TRUE(lb->IsInitialised());
}

TEST_F(NetLeaderboards, DamagedFilesAndOddAnswersAreSkippedNotTrusted) {
  // An account entry without its id and with a name that is no text: a new account is made.
  const auto file = temp.path() / settings.credentialsFileName;
  // The planted secret has the right length, but without a player id the entry cannot open a
  // session. It counts as no account at all, so exactly one sign-up follows and overwrites it.
  std::ofstream(file) << Json{{"servers", {{kUrl, {{"secret", std::string(64, 'b')}, {"name", 5}}}}}}.dump();
  auto lb = SignedIn();
  EXPECT_EQ(server.Requests("/v1/players").size(), 1u);
  EXPECT_EQ(lb->PlayerName(), "Player-1001");
  EXPECT_EQ(Json::parse(ReadText(file))["servers"][kUrl]["player"], 1);

  // Board lines the answer does not describe whole are left out.
  server.canned["/v1/boards/NormalRank/top?n=10"] = {
      200, R"({"board": "NormalRank", "entries": [{"rank": 1, "name": "Ana", "score": 90, "verified": true}, {"rank": 2},
               {"rank": "3", "name": "Bea", "score": 80}, 7, {"rank": 4, "name": "Cris", "score": 70, "verified": "yes"}]})", {}};
  // An answer without a rank gives no rank, even with a score in it. The around-me answer below
  // has an object where a list belongs and must come out as an empty list.
  server.canned["/v1/boards/NormalRank/me"] = {200, R"({"score": 12})", {}};
  server.canned["/v1/boards/NormalRank/around-me?n=2"] = {200, R"({"entries": {"rank": 1}})", {}};
  lb->RefreshBoard("NormalRank");
  Settle(*lb);
  std::vector<std::string> names;
  for (const auto& e : lb->TopScores("NormalRank", 10)) names.push_back(e.player);
  // Of the five lines, {"rank": 2} lacks a name and a score, "3" is a rank in text and 7 is no
  // object, so those three go. Cris stays: a bad "verified" value costs the mark, not the line.
  EXPECT_EQ(names, (std::vector<std::string>{"Ana", "Cris"}));
  const auto top = lb->TopScores("NormalRank", 10);
  EXPECT_TRUE(top[0].verified);
  EXPECT_FALSE(top[1].verified) << "a verified mark that is no true or false is no mark";
  EXPECT_FALSE(lb->PlayerRank("NormalRank").has_value());
  EXPECT_TRUE(lb->AroundPlayer("NormalRank").empty());
}

TEST_F(NetLeaderboards, ANameChangeIsKeptOrRefusedWithTheServersReason) {
  auto lb = SignedIn();
  std::vector<ps::LeaderboardService::NameChange> answers;
  auto keep = [&](ps::LeaderboardService::NameChange c) { answers.push_back(c); };

  // Two letters, below the three the server asks for. The refusal must bring both its code and its
  // message to the caller and leave the present name alone.
  lb->ChangeName("Al", keep);
  Settle(*lb);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_FALSE(answers[0].ok);
  EXPECT_EQ(answers[0].code, "bad_request");
  EXPECT_EQ(answers[0].message, "a name has 3 to 16 letters, digits, spaces, _ or -");
  EXPECT_EQ(lb->PlayerName(), "Player-1001");

  lb->ChangeName("Ñandú Veloz", keep);
  Settle(*lb);
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_TRUE(answers[1].ok);
  EXPECT_EQ(answers[1].name, "Ñandú Veloz");
  EXPECT_EQ(lb->PlayerName(), "Ñandú Veloz");
  EXPECT_EQ(server.Requests("/v1/players/me/name").back().token, "token-1");
  lb.reset();
  EXPECT_EQ(SignedIn()->PlayerName(), "Ñandú Veloz") << "the new name is not kept on the device";
}

// ---------------------------------------------------------------- the end card's standing

// A reported game's standing through the server's answers: the report's, then its replay's
// verdict, asked for a few times as the wall clock goes on.
TEST_F(NetLeaderboards, TheLastGamesStandingFollowsTheReportAndItsReplaysVerdict) {
  using State = ps::LeaderboardService::RunStanding::State;
  // The tests turn this clock by hand, so no real time passes between checks. It is declared
  // before any provider because the lambda in the settings keeps a reference to it.
  double now = 0;
  settings.clock = [&] { return now; };
  struct Case {
    const char* what;
    std::string verdict;  // what GET /v1/replays/T answers once the replay is checked
    State state;
    std::optional<int> rank;
    std::string reason;
    // Set when the server ranks the game as it takes the report, before the replay is checked. The
    // checks must go on all the same, since a later verdict can take the rank away again.
    bool ranksAtOnce = false;
  };
  const Case cases[] = {
      {"verified", "verified", State::Ranked, 2, ""},
      {"mismatch", "mismatch", State::NotCounted, std::nullopt, "mismatch"},
      {"copied", "copied", State::NotCounted, std::nullopt, "copied"},
      {"outdated", "outdated", State::NotCounted, std::nullopt, "outdated"},
      {"expired", "expired", State::NotCounted, std::nullopt, "expired"},
      {"unchecked", "unchecked", State::NotCounted, std::nullopt, "unchecked"},
      {"never checked", "pending", State::Checking, std::nullopt, ""},
      {"ranked at once, then taken off", "mismatch", State::NotCounted, std::nullopt, "mismatch", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    server = FakeServer{};
    server.ranksAtOnce = c.ranksAtOnce;
    std::filesystem::remove(temp.path() / settings.credentialsFileName);
    auto lb = SignedIn();
    server.players[99] = {std::string(64, 'c'), "Rival"};
    // 1000 against this player's 100, so a verified game ends at rank 2. The rival is added after
    // the sign-in, under an id far from the player's own.
    server.best["NormalRank"][99] = 1000;  // ahead of this player's game
    EXPECT_EQ(lb->LastRunStanding().state, State::None);
    PlayWithReplay(*lb, 100, "the game");
    ASSERT_EQ(server.replays.count("ticket-1"), 1u);
    const auto checks = [&] { return server.Requests("/v1/replays/ticket-1").size(); };
    EXPECT_EQ(lb->LastRunStanding().state, c.ranksAtOnce ? State::Ranked : State::Checking);
    EXPECT_EQ(lb->LastRunStanding().rank, c.ranksAtOnce ? std::optional(1) : std::nullopt);
    // The clock still stands at 0 and the first delay is 1 second. The next line reaches it, and
    // that first check finds no verdict yet, because the verdict is set afterwards.
    EXPECT_EQ(checks(), 0u) << "asked before the server had time to play it";
    now += 1;
    Settle(*lb);
    EXPECT_EQ(checks(), 1u);
    server.verdicts["ticket-1"] = c.verdict;
    // Each round moves on by 30 seconds, the longest delay in the list, so a check is due in every
    // round until they run out. There is one check a round, however much time has passed.
    for (int i = 0; i < 20; ++i) {
      now += 30;
      Settle(*lb);
    }
    const auto standing = lb->LastRunStanding();
    EXPECT_EQ(standing.state, c.state);
    EXPECT_EQ(standing.rank, c.rank);
    EXPECT_EQ(standing.reason, c.reason);
    // With a verdict there are 2 checks: the one at 1 second and the one that learns it. A game
    // that stays "pending" uses up the 8 default delays, 1 check before the loop and 7 in it, and
    // the remaining rounds ask nothing more.
    EXPECT_EQ(checks(), c.verdict == "pending" ? settings.checkDelays.size() : 2u) << "checks after the verdict";
    if (c.state == State::Ranked) {
      EXPECT_EQ(lb->PlayerRank("NormalRank"), c.rank) << "the board's screen knows the new rank";
    }
    // The next game starts afresh.
    lb->PrepareRun("NormalRank");
    EXPECT_EQ(lb->LastRunStanding().state, State::None);
  }
}

TEST_F(NetLeaderboards, AReportThatWaitsOrIsRefusedSaysSo) {
  using State = ps::LeaderboardService::RunStanding::State;
  auto lb = SignedIn();
  Begin(*lb);
  Settle(*lb);
  server.up = false;
  lb->EndRun("NormalRank", 40, 20);
  lb->ReportScore("NormalRank", 250);
  // Read before any frame: the report is on its way and nothing has gone wrong, so the reason is
  // empty. After the failed try the state is the same, and only the reason tells the player that
  // it waits.
  EXPECT_EQ(lb->LastRunStanding().state, State::Sending);
  EXPECT_EQ(lb->LastRunStanding().reason, "");
  Settle(*lb);
  EXPECT_EQ(lb->LastRunStanding().state, State::Sending) << "it waits in the outbox";
  EXPECT_EQ(lb->LastRunStanding().reason, "unreachable");
  EXPECT_EQ(lb->Outbox().size(), 1u);

  server.up = true;
  server.scoreRefusal = {422, "implausible"};
  // The standing follows the last game alone, so the earlier 250 that had to wait has no say in
  // it.
  Play(*lb, 300);
  EXPECT_EQ(lb->LastRunStanding().state, State::NotCounted);
  EXPECT_EQ(lb->LastRunStanding().reason, "implausible");
}

// ---------------------------------------------------------------- replays

TEST_F(NetLeaderboards, AReportedGamesReplayFollowsOnceTheServerTookTheReport) {
  auto lb = SignedIn();
  // Over before its report (the usual order: the recorder hands it on as the game is lost).
  Begin(*lb);
  Settle(*lb);
  // The length is given because the bytes hold a zero, at which a plain literal would be cut to
  // "RPL". It checks that a replay is handled as bytes, not as text.
  lb->AttachReplay(std::string("RPL\0\x01\xfe\xff", 7));
  lb->EndRun("NormalRank", 30, 12);
  lb->ReportScore("NormalRank", 120);
  // A single frame: the report has gone out, but its replay must hold back until the server has
  // taken it.
  lb->Tick();
  EXPECT_EQ(ScoresSent(), std::vector<std::int64_t>{120});
  EXPECT_TRUE(server.Requests("/v1/replays").empty()) << "sent before the server took the report";
  Settle(*lb);
  auto uploads = server.Requests("/v1/replays");
  ASSERT_EQ(uploads.size(), 1u);
  // Base64 takes three bytes at a time: 52 50 4C gives "UlBM", 00 01 FE gives "AAH+", and the
  // single FF left over gives "/w==" with its padding.
  EXPECT_EQ(uploads[0].body, Json({{"ticket", "ticket-1"}, {"replay", "UlBMAAH+/w=="}}));
  EXPECT_EQ(uploads[0].token, "token-1");

  // Over after its report (a report made on the game's last frame): it follows all the same.
  Begin(*lb);
  Settle(*lb);
  lb->EndRun("NormalRank", 30, 12);
  lb->ReportScore("NormalRank", 130);
  Settle(*lb);
  // The report has gone and was accepted by now, so the provider must remember the last game's
  // ticket and whether its score was taken to send this replay after it. The 9 bytes encode
  // without padding.
  lb->AttachReplay(std::string("RPL\0\x01\xfe\xffxy", 9));
  Settle(*lb);
  // A game that is no record is not reported, and neither is its replay.
  Begin(*lb);
  Settle(*lb);
  lb->AttachReplay("not a record");
  lb->EndRun("NormalRank", 30, 12);
  Settle(*lb);
  // A refused report takes its replay with it.
  server.scoreRefusal = {422, "implausible"};
  PlayWithReplay(*lb, 500, "fast-forwarded");
  server.scoreRefusal.reset();
  // A replay larger than the server takes stays on the device; the report still goes.
  settings.maxReplayBytes = 8;
  // The old provider goes first: assigning the new one straight away would open it while the old
  // one still used the same folder. The new one is needed because the smaller limit is read from
  // the settings given at construction.
  lb.reset();
  lb = SignedIn();
  // This text has 10 characters, over the limit of 8 just set, so its report goes and its replay
  // does not.
  PlayWithReplay(*lb, 140, "nine bytes");

  uploads = server.Requests("/v1/replays");
  // Five games, four scores, two uploads. The third game was never reported, the fourth was
  // refused and the fifth was too large, which leaves the replays of ticket-1 and ticket-2.
  ASSERT_EQ(uploads.size(), 2u);
  EXPECT_EQ(uploads[1].body["ticket"], "ticket-2");
  EXPECT_EQ(uploads[1].body["replay"], "UlBMAAH+/3h5");
  EXPECT_EQ(ScoresSent(), (std::vector<std::int64_t>{120, 130, 500, 140}));
  EXPECT_TRUE(lb->Outbox().empty());
  EXPECT_FALSE(std::filesystem::exists(temp.path() / settings.outboxFileName));
  EXPECT_TRUE(ReplayFiles().empty());
}

// Each answer to an upload, and whether the replay waits for another try.
TEST_F(NetLeaderboards, ARefusedReplayIsDroppedAndAFailedOneIsSentAloneAtTheNextSignIn) {
  const std::vector<ReportAnswer> cases = {
      {413, "too_large", false}, {422, "unreported_ticket", false}, {422, "bad_ticket", false},
      {400, "bad_request", false}, {429, "rate_limited", true},    {503, "unavailable", true},
      {500, "http_500", true},     {0, "unreachable", true},
  };
  for (const ReportAnswer& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + " " + c.code);
    server.seen.clear();
    {
      auto lb = SignedIn();
      if (c.status == 0) {
        // The server goes away between the report's answer and the upload.
        Begin(*lb);
        Settle(*lb);
        lb->AttachReplay("replay of " + c.code);
        lb->EndRun("NormalRank", 30, 12);
        lb->ReportScore("NormalRank", 300);
        // One frame carries the report to the server, which is then taken down before the replay
        // can follow. The score has landed and the replay has not, the state that the "landed"
        // mark is there for.
        lb->Tick();
        server.up = false;
        Settle(*lb);
      } else {
        server.replayRefusal = {c.status, c.code};
        PlayWithReplay(*lb, 300, "replay of " + c.code);
      }
      EXPECT_EQ(server.Requests("/v1/replays").size(), c.status == 0 ? 0u : 1u);
      ASSERT_EQ(lb->Outbox().size(), c.staysQueued ? 1u : 0u);
      EXPECT_EQ(ReplayFiles().size(), c.staysQueued ? 1u : 0u);
      if (c.staysQueued) {
        // Kept as a score that landed, with its replay on disk beside the outbox.
        const Json file = OutboxFile();
        ASSERT_EQ(file.size(), 1u);
        EXPECT_EQ(file[0]["landed"], true);
        // The entry names its replay by file name alone. The folder comes from the settings, so
        // the name in the outbox must match the file found there.
        EXPECT_EQ(file[0]["replay"], ReplayFiles()[0]);
      }
    }
    server.up = true;
    server.replayRefusal.reset();
    server.seen.clear();
    // The first start sends the waiting replay; the second must find nothing left to do. `seen` is
    // not cleared between them, so the count stays at 1 for both.
    for (int start = 0; start < 2; ++start) {
      auto lb = SignedIn();
      EXPECT_TRUE(ScoresSent().empty()) << "the score that landed went again";
      const auto uploads = server.Requests("/v1/replays");
      ASSERT_EQ(uploads.size(), c.staysQueued ? 1u : 0u) << "start " << start;
      if (c.staysQueued) {
        EXPECT_EQ(server.replays.at(uploads[0].body["ticket"].get<std::string>()), uploads[0].body["replay"]);
      }
      EXPECT_TRUE(lb->Outbox().empty());
      EXPECT_TRUE(ReplayFiles().empty());
    }
    server.replays.clear();
  }
}

TEST_F(NetLeaderboards, AReplayWaitsWithItsReportWhileTheServerIsDownAndBothLandOnce) {
  {
    auto lb = SignedIn();
    Begin(*lb);
    Settle(*lb);
    server.up = false;
    lb->AttachReplay("the whole game");
    lb->EndRun("NormalRank", 40, 20);
    lb->ReportScore("NormalRank", 250);
    Settle(*lb);
    // Both on disk already, the replay before the entry that names it.
    ASSERT_EQ(ReplayFiles().size(), 1u);
    EXPECT_EQ(ReadText(temp.path() / settings.replayFolderName / ReplayFiles()[0]), "the whole game");
    const Json file = OutboxFile();
    ASSERT_EQ(file.size(), 1u);
    EXPECT_EQ(file[0]["replay"], ReplayFiles()[0]);
    // The mark is written only once the score is taken. Set too early it would make the next start
    // skip the report and send a replay for a game the server never heard of.
    EXPECT_FALSE(file[0].contains("landed"));
  }
  server.up = true;
  // Both starts share the server's record, so the score and the upload each counted once after the
  // second start shows that nothing went twice.
  for (int start = 0; start < 2; ++start) {
    auto lb = SignedIn();
    EXPECT_EQ(ScoresSent(), std::vector<std::int64_t>{250});
    ASSERT_EQ(server.Requests("/v1/replays").size(), 1u) << "start " << start;
    EXPECT_EQ(server.replays.at("ticket-1"), "dGhlIHdob2xlIGdhbWU=");
    EXPECT_TRUE(ReplayFiles().empty());
    EXPECT_FALSE(std::filesystem::exists(temp.path() / settings.outboxFileName));
  }
}

TEST_F(NetLeaderboards, TheWaitingReplaysAreBoundedWithTheOutboxAndOnlyTheirOwnFilesAreRead) {
  settings.maxOutbox = 2;
  {
    auto lb = SignedIn();
    for (int game = 1; game <= 3; ++game) {
      server.up = true;
      Begin(*lb);
      Settle(*lb);
      server.up = false;
      lb->AttachReplay("game " + std::to_string(game));
      lb->EndRun("NormalRank", 10, 3);
      lb->ReportScore("NormalRank", game * 100);
      Settle(*lb);
    }
    EXPECT_EQ(lb->Outbox().size(), 2u);
    // Room for 2 and three games played: when the third report pushed out the first, the first
    // one's replay file had to go with it, or the folder would grow past the bound.
    EXPECT_EQ(ReplayFiles().size(), 2u) << "the oldest report's replay stayed behind";
  }
  // A file left by a game that stopped between writing a replay and the outbox, and an
  // entry that names a file outside the replay folder.
  const auto folder = temp.path() / settings.replayFolderName;
  std::ofstream(folder / "00000000000000aa.rpl") << "loose";
  Json reports = OutboxFile();
  // The changed entry is game 2's, worth 200. Its report is still good, but the name leads out of
  // the replay folder, so that file may be neither uploaded nor deleted. Game 2's real replay is
  // now named by no entry, which makes it a loose file like the one planted above.
  reports[0]["replay"] = "../" + settings.credentialsFileName;
  std::ofstream(temp.path() / settings.outboxFileName) << Json{{"reports", reports}}.dump();

  server.up = true;
  server.seen.clear();
  auto lb = SignedIn();
  EXPECT_EQ(ScoresSent(), (std::vector<std::int64_t>{200, 300}));
  const auto uploads = server.Requests("/v1/replays");
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(server.replays.at(uploads[0].body["ticket"].get<std::string>()), "Z2FtZSAz");  // "game 3"
  EXPECT_TRUE(ReplayFiles().empty());
  EXPECT_TRUE(std::filesystem::exists(temp.path() / settings.credentialsFileName));
}

// ---------------------------------------------------------------- watch, race and share

TEST_F(NetLeaderboards, BoardLinesCarryTheirVerifiedGamesAndTheBoardItsSize) {
  auto lb = SignedIn();
  server.canned["/v1/boards/NormalRank/top?n=10"] = {
      200,
      R"({"entries": [{"rank": 1, "name": "Ana", "score": 90, "verified": true, "replay": "r-ana"},
                      {"rank": 2, "name": "Bo", "score": 80, "verified": false}]})",
      {}};
  server.canned["/v1/boards/NormalRank/me"] = {200, R"({"rank": 2, "score": 80, "replay": "r-bo", "size": 25})", {}};
  lb->RefreshBoard("NormalRank");
  Settle(*lb);
  const auto top = lb->TopScores("NormalRank", 10);
  ASSERT_EQ(top.size(), 2u);
  EXPECT_EQ(top[0].replay, "r-ana");
  EXPECT_EQ(top[1].replay, "") << "an entry without a kept game has nothing to watch";
  EXPECT_EQ(lb->BoardSize("NormalRank"), 25);
  EXPECT_EQ(lb->PlayerReplay("NormalRank"), "r-bo");

  // No entry of the player's: the board's size still comes, and no game of theirs.
  server.canned["/v1/boards/NormalRank/me"] = {404, R"({"error": "not_found", "size": 26})", {}};
  lb->RefreshBoard("NormalRank");
  Settle(*lb);
  // A 404 says the player has no entry, yet its body still tells the board's size. So 26 replaces
  // 25, while the rank and the replay of the earlier answer are cleared rather than kept.
  EXPECT_EQ(lb->BoardSize("NormalRank"), 26);
  EXPECT_EQ(lb->PlayerReplay("NormalRank"), "");
  EXPECT_EQ(lb->PlayerRank("NormalRank"), std::nullopt);
}

TEST_F(NetLeaderboards, ARankedGameTellsTheBoardsSizeAndTheGameToWatch) {
  using State = ps::LeaderboardService::RunStanding::State;
  double now = 0;
  settings.clock = [&] { return now; };
  auto lb = SignedIn();
  PlayWithReplay(*lb, 100, "the game");
  ASSERT_EQ(server.replays.count("ticket-1"), 1u);
  server.verdicts["ticket-1"] = "verified";
  // The rank 3, the size 40 and the replay "run-3" come from this answer about the player's own
  // line, so the standing has to be filled from it once the verdict is known.
  server.canned["/v1/boards/NormalRank/me"] = {200, R"({"rank": 3, "score": 100, "replay": "run-3", "size": 40})", {}};
  // Past the first delay of 1 second, so the check is due. The verdict is already set, and this
  // one check is enough.
  now += 60;
  Settle(*lb);
  const auto standing = lb->LastRunStanding();
  ASSERT_EQ(standing.state, State::Ranked);
  EXPECT_EQ(standing.rank, 3);
  EXPECT_EQ(standing.size, 40);
  EXPECT_EQ(standing.replay, "run-3");
  EXPECT_EQ(standing.board, "NormalRank");
}

TEST_F(NetLeaderboards, AVerifiedGameDownloadsWithoutASessionAndAFailureSaysWhy) {
  auto lb = Open();  // watching a shared link needs no account
  // 8 bytes, with the length given because of the zero among them. The FF is not valid UTF-8 on
  // its own, so a download passed through text handling would not come back equal.
  const std::string bytes("PRPL\0\x01\xff\n", 8);  // a replay's bytes are not text
  server.canned["/v1/replays/abc/file"] = {200, bytes, {}};
  server.canned["/v1/replays/gone/file"] = {404, R"({"error": "not_found"})", {}};
  std::map<std::string, ps::LeaderboardService::ReplayFile> got;
  for (const char* id : {"abc", "gone"})
    lb->FetchReplay(id, [&got, id](ps::LeaderboardService::ReplayFile f) { got[id] = f; });
  EXPECT_TRUE(got.empty()) << "answered from inside the call";
  Settle(*lb);
  ASSERT_TRUE(got["abc"].ok);
  EXPECT_EQ(got["abc"].bytes, bytes);
  // The empty token shows that the request went out without a session; the provider was opened but
  // never signed in.
  EXPECT_EQ(server.Requests("/v1/replays/abc/file").at(0).token, "");
  EXPECT_FALSE(got["gone"].ok);
  EXPECT_EQ(got["gone"].code, "not_found");

  server.up = false;
  std::optional<ps::LeaderboardService::ReplayFile> offline;
  lb->FetchReplay("abc", [&offline](ps::LeaderboardService::ReplayFile f) { offline = f; });
  Settle(*lb);
  ASSERT_TRUE(offline);
  EXPECT_FALSE(offline->ok);
  EXPECT_EQ(offline->code, "unreachable");
}

TEST_F(NetLeaderboards, TheBestGameComesWithItsCurveOrNotAtAll) {
  auto lb = Open();
  const struct {
    const char* name;
    ps::HttpResponse answer;
    // Holds the expected curve, or nothing where the whole answer must be turned down. One text
    // value among the numbers is enough for that, as is a missing curve.
    std::optional<std::vector<std::int64_t>> curve;
  } cases[] = {
      {"a best game", {200, R"({"board": "B", "name": "Ana", "score": 30, "replay": "r1", "curve": [0, 10, 30]})", {}},
       std::vector<std::int64_t>{0, 10, 30}},
      {"an empty board", {404, R"({"error": "not_found"})", {}}, std::nullopt},
      {"a curve of other things", {200, R"({"score": 30, "curve": [0, "10"]})", {}}, std::nullopt},
      {"no curve", {200, R"({"score": 30})", {}}, std::nullopt},
      {"no server", {0, {}, "refused"}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.canned["/v1/boards/Daily-2027-01-03/best"] = c.answer;
    // Kept apart from `best`, since an empty `best` is also what a correct answer of "no best
    // game" looks like.
    bool answered = false;
    std::optional<ps::LeaderboardService::BestGame> best;
    lb->FetchBest("Daily-2027-01-03", [&](std::optional<ps::LeaderboardService::BestGame> b) {
      answered = true;
      best = std::move(b);
    });
    Settle(*lb);
    ASSERT_TRUE(answered);
    ASSERT_EQ(best.has_value(), c.curve.has_value());
    if (best) {
      EXPECT_EQ(best->curve, *c.curve);
      EXPECT_EQ(best->name, "Ana");
      EXPECT_EQ(best->replay, "r1");
      EXPECT_EQ(best->score, 30);
    }
  }
}

// ---------------------------------------------------------------- carrying the progress

std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

TEST_F(NetLeaderboards, TheCloudSaveFollowsChangesAndANewDeviceTakesIt) {
  auto lb = SignedIn();
  EXPECT_TRUE(server.Requests("/v1/players/me/save").empty()) << "looked at before the game told its save";
  // The last argument says whether the save changed in this run. It is false here, but this device
  // has never synced and the cloud is empty, so the save goes up as version 1.
  lb->LocalSave(Bytes("v1"), 100, false);  // as found at the start, never synced: it goes up
  Settle(*lb);
  ASSERT_EQ(server.saves[1].version, 1);
  lb->LocalSave(Bytes("v2"), 200, true);
  Settle(*lb);
  ASSERT_EQ(server.saves[1].version, 2);
  EXPECT_EQ(server.saves[1].save, ps::Base64(Bytes("v2")));
  lb->LocalSave(Bytes("v2"), 300, true);  // written again unchanged: not sent again
  Settle(*lb);
  EXPECT_EQ(server.saves[1].version, 2);

  // The next start on this device finds everything synced.
  lb.reset();
  lb = SignedIn();
  lb->LocalSave(Bytes("v2"), 200, false);
  Settle(*lb);
  EXPECT_FALSE(lb->TakeCloudSave());
  EXPECT_FALSE(lb->PendingConflict());

  // Another device moves the cloud on: this one takes it at its next sign-in.
  server.saves[1] = {3, ps::Base64(Bytes("v3")), 400};
  lb.reset();
  lb = SignedIn();
  // This device last matched version 2 and has not changed since, while the cloud is at 3. With a
  // change on one side only there is nothing to ask, so the cloud's save is taken.
  lb->LocalSave(Bytes("v2"), 200, false);
  Settle(*lb);
  EXPECT_EQ(lb->TakeCloudSave(), Bytes("v3"));
  // The save is handed over once. A second call finds nothing, so the game does not load it again
  // over later progress.
  EXPECT_FALSE(lb->TakeCloudSave());
  lb->LocalSave(Bytes("v4"), 500, true);
  Settle(*lb);
  // Taking version 3 also moved this device's synced version to 3, so its next change goes up as
  // 4. Had it stayed at 2, the change would have looked like a conflict.
  EXPECT_EQ(server.saves[1].version, 4) << "the change builds on the version taken";

  // A change the cloud took while its answer was lost (the server went down on the way)
  // is the same save on both sides: synced, nothing to choose.
  server.up = false;
  lb->LocalSave(Bytes("v5"), 600, true);
  Settle(*lb);
  server.up = true;
  // Sets the cloud as if it had taken v5. The device still believes it is at version 4 with an
  // unsent change, so both sides seem changed; comparing the bytes shows that they are the same.
  server.saves[1] = {5, ps::Base64(Bytes("v5")), 601};
  lb.reset();
  lb = SignedIn();
  lb->LocalSave(Bytes("v5"), 600, false);
  Settle(*lb);
  EXPECT_FALSE(lb->PendingConflict());
  EXPECT_FALSE(lb->TakeCloudSave());
  lb->LocalSave(Bytes("v6"), 700, true);
  Settle(*lb);
  EXPECT_EQ(server.saves[1].version, 6) << "and the next change builds on it";
}

TEST_F(NetLeaderboards, WhenBothSidesChangedThePlayerChoosesAndEitherAnswerSettlesIt) {
  for (bool cloud : {true, false}) {
    SCOPED_TRACE(cloud ? "the cloud" : "this device");
    server = FakeServer{};
    std::filesystem::remove_all(temp.path() / settings.credentialsFileName);
    // The synced version is kept per server address. Left from the first round it would claim a
    // version that the new server, which counts from 1 again, never gave out.
    std::filesystem::remove_all(temp.path() / settings.syncFileName);
    auto lb = SignedIn();
    lb->LocalSave(Bytes("mine-0"), 100, true);
    Settle(*lb);
    ASSERT_EQ(server.saves[1].version, 1);
    // Offline on this device while another changed the cloud.
    server.up = false;
    // Both sides now start from version 1: this device has an unsent "mine-1", the cloud has
    // "theirs" as version 2. Neither may overwrite the other without the player's word.
    lb->LocalSave(Bytes("mine-1"), 200, true);
    Settle(*lb);
    server.up = true;
    server.saves[1] = {2, ps::Base64(Bytes("theirs")), 300};
    lb.reset();
    lb = SignedIn();
    lb->LocalSave(Bytes("mine-1"), 200, false);
    Settle(*lb);
    auto conflict = lb->PendingConflict();
    ASSERT_TRUE(conflict);
    EXPECT_EQ(conflict->localUpdated, 200);
    EXPECT_EQ(conflict->cloudUpdated, 300);
    EXPECT_FALSE(lb->TakeCloudSave()) << "nothing is taken before the player chose";
    lb->Choose(cloud);
    Settle(*lb);
    EXPECT_FALSE(lb->PendingConflict());
    if (cloud) {
      EXPECT_EQ(lb->TakeCloudSave(), Bytes("theirs"));
      // Taking the cloud's side sends nothing, so the version stays at 2. Keeping this device's
      // side is a new upload on top of version 2, which makes it 3.
      EXPECT_EQ(server.saves[1].version, 2);
    } else {
      EXPECT_FALSE(lb->TakeCloudSave());
      EXPECT_EQ(server.saves[1].version, 3);
      EXPECT_EQ(server.saves[1].save, ps::Base64(Bytes("mine-1")));
    }
  }
}

TEST_F(NetLeaderboards, WeeklyBoardsAreReadButNeverPlayedFor) {
  auto lb = SignedIn();
  lb->RefreshBoard("Week-2027-W01");
  lb->PrepareRun("Week-2027-W01");
  Settle(*lb);
  EXPECT_EQ(server.Requests("/v1/boards/Week-2027-W01/top?n=10").size(), 1u);
  EXPECT_EQ(server.Requests("/v1/boards/Week-2027-W01/me").size(), 1u);
  // Weekly boards pass the check for reading but not the one for playing, so PrepareRun drops the
  // request before it reaches the server.
  EXPECT_TRUE(server.Requests("/v1/runs").empty()) << "nobody plays for a weekly board";
  // Names that come close: no W before the week, a letter where a digit belongs, and another
  // prefix. None may turn into a request path.
  for (const char* bad : {"Week-2027-1", "Week-2027-W1a", "Weeks-2027-W01"}) {
    lb->RefreshBoard(bad);
    Settle(*lb);
    EXPECT_TRUE(server.Requests(std::string("/v1/boards/") + bad + "/top?n=10").empty()) << bad;
  }
}

TEST_F(NetLeaderboards, AWatchLinkIsThePageOfTheServerPlayedFrom) {
  auto lb = Open();
  EXPECT_EQ(lb->WatchLink("0123abcd"), std::string(kUrl) + "/?watch=0123abcd");
  // Without an id there is no link at all, rather than an address that ends in an empty "watch=".
  EXPECT_EQ(lb->WatchLink(""), "");
  settings.url = "https://boards.test/";
  // The slash that ends the address is not doubled, and the space in the id is escaped as %20. The
  // provider is opened again because the address is taken from the settings at construction.
  EXPECT_EQ(Open()->WatchLink("a b"), "https://boards.test/?watch=a%20b");
}

TEST_F(NetLeaderboards, ARedeemedCodeMovesTheAccountAndItsSaveAndTheOldDeviceIsToldMoved) {
  auto old = SignedIn();
  old->LocalSave(Bytes("progress"), 100, true);
  Settle(*old);
  std::optional<ps::TransferCode> code;
  old->RequestTransferCode([&](ps::TransferCode c) { code = c; });
  Settle(*old);
  ASSERT_TRUE(code && code->ok) << (code ? code->error : "no answer");
  // Two groups of four with a dash between them: 4 + 1 + 4 is 9 characters, the dash at index 4.
  EXPECT_EQ(code->code.size(), 9u);
  EXPECT_EQ(code->code[4], '-');
  old.reset();

  // The new device has a data folder of its own (and an account of its own, played a bit).
  testsupport::TempDir otherDir;
  // Built by hand because Open always uses the fixture's own folder, which here belongs to the old
  // device. Both devices talk to the same server.
  auto other = std::make_unique<FakeTransport>(server);
  FakeTransport* otherTransport = other.get();
  ps::NetLeaderboards fresh(otherDir.path(), settings, std::move(other));
  auto settle = [&] {
    for (int i = 0; i < 20; ++i) fresh.Tick();
    ASSERT_TRUE(otherTransport->Idle());
  };
  fresh.Initialise();
  settle();
  // Gives the new device a save of its own, so that the redeemed account's save has something to
  // win over.
  fresh.LocalSave(Bytes("elsewhere"), 50, true);
  settle();
  std::optional<ps::Redeemed> wrong, redeemed;
  fresh.RedeemTransferCode("TEST-KEY0", [&](ps::Redeemed r) { wrong = r; });
  settle();
  ASSERT_TRUE(wrong);
  EXPECT_FALSE(wrong->ok);
  EXPECT_EQ(wrong->error, "bad_code");
  std::string typed = code->code;
  // A player may type the code in small letters and it must still work. The cast to unsigned char
  // is needed because tolower is undefined for a negative char.
  for (char& c : typed) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  fresh.RedeemTransferCode(typed, [&](ps::Redeemed r) { redeemed = r; });
  settle();
  ASSERT_TRUE(redeemed && redeemed->ok) << (redeemed ? redeemed->error : "no answer");
  EXPECT_EQ(redeemed->name, "Player-1001");
  EXPECT_TRUE(fresh.IsInitialised());
  EXPECT_EQ(fresh.PlayerName(), "Player-1001");
  // Both devices hold progress, which would otherwise ask the player to choose. Redeeming is that
  // choice already, so the account's save is taken directly.
  EXPECT_EQ(fresh.TakeCloudSave(), Bytes("progress")) << "the account's save wins over the device's";
  // The code worked once.
  std::optional<ps::Redeemed> again;
  fresh.RedeemTransferCode(code->code, [&](ps::Redeemed r) { again = r; });
  settle();
  ASSERT_TRUE(again);
  EXPECT_EQ(again->error, "bad_code");

  // The old device is told, makes no account behind the player's back, and may make one.
  const auto accounts = server.players.size();
  old = Open();
  old->ManagedInitialise();
  Settle(*old);
  // The old device still has its account file, but its sign-in is turned away because the account
  // now lives elsewhere. It must stop there: the equal number of players below shows that it
  // registered nothing, unlike a device whose account the server has forgotten.
  EXPECT_TRUE(old->Moved());
  EXPECT_FALSE(old->IsInitialised());
  EXPECT_EQ(server.players.size(), accounts);
  // Asking for a sign-in again does not get round the move either. Only NewAccount, called on the
  // player's wish, leaves this state.
  old->Initialise();
  Settle(*old);
  EXPECT_FALSE(old->IsInitialised());
  // The game tells its save before the new account exists, so that the first sync after the
  // sign-up has something to send.
  old->LocalSave(Bytes("progress"), 100, false);
  old->NewAccount();
  Settle(*old);
  EXPECT_FALSE(old->Moved());
  EXPECT_TRUE(old->IsInitialised());
  EXPECT_EQ(server.players.size(), accounts + 1);
  // Ids run on from 1 without gaps here, so the new account's id is the earlier count plus one.
  // Its cloud save is the old device's progress: a new account does not start the player over.
  EXPECT_EQ(server.saves[static_cast<std::int64_t>(accounts + 1)].save, ps::Base64(Bytes("progress")));
}

}  // namespace
