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

#include "tests/support/TempDir.h"

namespace {

using Json = nlohmann::json;
constexpr const char* kUrl = "http://boards.test:8080";

// A leaderboard server in memory, behind the transport seam: it keeps accounts, sessions,
// tickets and the best score of each player per board, and answers as the real one does.
// Requests are answered in the order they were sent, on the Poll after the one that saw
// them sent (as a worker thread would), and never from inside Send.
struct FakeServer {
  struct Seen {
    std::string method, path, token;
    Json body;
  };

  bool up = true;
  // When set, every score report gets this answer instead of being taken.
  std::optional<std::pair<int, std::string>> scoreRefusal;
  // When set, every replay upload gets this answer instead of being taken.
  std::optional<std::pair<int, std::string>> replayRefusal;
  std::map<std::string, std::string> replays;  // ticket -> the replay as base64
  std::vector<Seen> seen;
  std::map<std::string, ps::HttpResponse> canned;  // path (with its query) -> a fixed answer
  std::map<std::int64_t, std::pair<std::string, std::string>> players;  // id -> secret, name
  std::map<std::string, std::pair<std::int64_t, std::string>> tickets;  // ticket -> player, board
  std::set<std::string> usedTickets;
  std::map<std::string, std::map<std::int64_t, std::int64_t>> best;  // board -> player -> score
  int sessions = 0;

  std::vector<Seen> Requests(const std::string& path) const {
    std::vector<Seen> out;
    for (const Seen& s : seen)
      if (s.path == path) out.push_back(s);
    return out;
  }

  static ps::HttpResponse Error(int status, const std::string& code, const std::string& message = "refused") {
    return {status, Json{{"error", code}, {"message", message}}.dump(), {}};
  }

  ps::HttpResponse Answer(const ps::HttpRequest& r) {
    if (!up) return {0, {}, "Could not establish connection"};
    Json body = r.body.empty() ? Json() : Json::parse(r.body, nullptr, false);
    seen.push_back({r.method, r.path, r.token, body});
    if (auto c = canned.find(r.path); c != canned.end()) return c->second;
    std::optional<std::int64_t> who;
    if (r.token.rfind("token-", 0) == 0) who = std::stoll(r.token.substr(6));
    if (r.method == "POST" && r.path == "/v1/players") {
      const std::int64_t id = static_cast<std::int64_t>(players.size()) + 1;
      players[id] = {body["secret"].get<std::string>(), "Player-" + std::to_string(1000 + id)};
      return {201, Json{{"player", id}, {"name", players[id].second}}.dump(), {}};
    }
    if (r.method == "POST" && r.path == "/v1/sessions") {
      auto it = players.find(body["player"].get<std::int64_t>());
      if (it == players.end() || it->second.first != body["secret"].get<std::string>()) return Error(401, "unauthorized");
      ++sessions;
      return {200, Json{{"token", "token-" + std::to_string(it->first)}, {"expires", 1 << 30}}.dump(), {}};
    }
    if (!who || !players.count(*who)) return Error(401, "unauthorized");
    if (r.method == "POST" && r.path == "/v1/runs") {
      const std::string ticket = "ticket-" + std::to_string(tickets.size() + 1);
      tickets[ticket] = {*who, body["board"].get<std::string>()};
      return {201, Json{{"ticket", ticket}, {"issued", 1000}}.dump(), {}};
    }
    if (r.method == "POST" && r.path == "/v1/scores") {
      if (scoreRefusal) return Error(scoreRefusal->first, scoreRefusal->second);
      const std::string ticket = body["ticket"].get<std::string>();
      auto t = tickets.find(ticket);
      if (t == tickets.end() || t->second.first != *who) return Error(422, "bad_ticket");
      if (!usedTickets.insert(ticket).second) return Error(422, "used_ticket");
      std::int64_t& b = best[t->second.second][*who];
      b = std::max(b, body["score"].get<std::int64_t>());
      return {200, Json{{"rank", 1}, {"best", b}}.dump(), {}};
    }
    if (r.method == "POST" && r.path == "/v1/replays") {
      if (replayRefusal) return Error(replayRefusal->first, replayRefusal->second);
      const std::string ticket = body["ticket"].get<std::string>();
      auto t = tickets.find(ticket);
      if (t == tickets.end() || t->second.first != *who) return Error(422, "bad_ticket");
      if (!usedTickets.count(ticket)) return Error(422, "unreported_ticket");
      if (!replays.emplace(ticket, body["replay"].get<std::string>()).second)
        return {200, Json{{"status", "pending"}}.dump(), {}};
      return {202, Json{{"status", "pending"}}.dump(), {}};
    }
    if (r.method == "GET" && r.path.rfind("/v1/replays/", 0) == 0) {
      if (!replays.count(r.path.substr(12))) return Error(404, "not_found");
      return {200, Json{{"status", "pending"}}.dump(), {}};
    }
    if (r.method == "PUT" && r.path == "/v1/players/me/name") {
      const std::string name = body["name"].get<std::string>();
      if (name.size() < 3 || name.size() > 16)
        return Error(400, "bad_request", "a name has 3 to 16 letters, digits, spaces, _ or -");
      players[*who].second = name;
      return {200, Json{{"name", name}}.dump(), {}};
    }
    return Error(404, "not_found");
  }
};

class FakeTransport final : public ps::HttpTransport {
 public:
  explicit FakeTransport(FakeServer& server) : server_(server) {}
  void Send(ps::HttpRequest request, std::function<void(ps::HttpResponse)> done) override {
    sent_.push_back({std::move(request), std::move(done)});
  }
  void Poll() override {
    // What was sent before this frame is answered now; what the answers send, later.
    std::deque<Pending> due = std::exchange(sent_, {});
    for (Pending& p : due) p.done(server_.Answer(p.request));
  }
  bool Idle() const { return sent_.empty(); }

 private:
  struct Pending {
    ps::HttpRequest request;
    std::function<void(ps::HttpResponse)> done;
  };
  FakeServer& server_;
  std::deque<Pending> sent_;
};

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class NetLeaderboards : public ::testing::Test {
 protected:
  // A provider on the test's data folder, as the game makes one at start.
  std::unique_ptr<ps::NetLeaderboards> Open() {
    auto t = std::make_unique<FakeTransport>(server);
    transport = t.get();
    auto lb = std::make_unique<ps::NetLeaderboards>(temp.path(), settings, std::move(t));
    lb->signInSucceeded.Subscribe([this] { events.push_back("succeeded"); });
    lb->signInFailed.Subscribe([this] { events.push_back("failed"); });
    return lb;
  }

  // Frames until every request is answered (and every answer's own requests too).
  void Settle(ps::NetLeaderboards& lb) {
    for (int i = 0; i < 20; ++i) lb.Tick();
    ASSERT_TRUE(transport->Idle()) << "requests still going after 20 frames";
  }

  std::unique_ptr<ps::NetLeaderboards> SignedIn() {
    auto lb = Open();
    lb->ManagedInitialise();
    Settle(*lb);
    EXPECT_TRUE(lb->IsInitialised());
    return lb;
  }

  // One game on `board` with the given result; its report goes as the game ends.
  void Play(ps::NetLeaderboards& lb, std::int64_t score, double seconds = 30, int hits = 12,
            const std::string& board = "NormalRank") {
    lb.BeginRun(board);
    Settle(lb);
    lb.EndRun(board, seconds, hits);
    lb.ReportScore(board, score);
    Settle(lb);
  }

  // One game whose replay is over before its report, as the game's recorder hands it on.
  void PlayWithReplay(ps::NetLeaderboards& lb, std::int64_t score, const std::string& replay) {
    lb.BeginRun("NormalRank");
    Settle(lb);
    lb.AttachReplay(replay);
    lb.EndRun("NormalRank", 30, 12);
    lb.ReportScore("NormalRank", score);
    Settle(lb);
  }

  // The files waiting in the replay folder.
  std::vector<std::string> ReplayFiles() const {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(temp.path() / settings.replayFolderName, ec))
      out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

  Json OutboxFile() const {
    const auto path = temp.path() / settings.outboxFileName;
    if (!std::filesystem::exists(path)) return Json::array();
    return Json::parse(ReadText(path))["reports"];
  }

  std::vector<std::int64_t> ScoresSent() const {
    std::vector<std::int64_t> out;
    for (const auto& s : server.Requests("/v1/scores")) out.push_back(s.body["score"].get<std::int64_t>());
    return out;
  }

  testsupport::TempDir temp;
  ps::NetLeaderboardSettings settings{.url = kUrl};
  FakeServer server;
  FakeTransport* transport = nullptr;
  std::vector<std::string> events;
};

TEST_F(NetLeaderboards, FirstSignInMakesAnAccountKeptOwnerOnlyAndReusedAfterwards) {
  auto lb = Open();
  lb->ManagedInitialise();
  EXPECT_FALSE(lb->IsInitialised());
  lb->Tick();
  EXPECT_TRUE(events.empty()) << "settled before the server answered the sign-up's session";
  Settle(*lb);
  EXPECT_EQ(events, std::vector<std::string>{"succeeded"});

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
  ASSERT_EQ(server.seen.size(), 3u);
  EXPECT_EQ(server.seen[2].path, "/v1/sessions");
  EXPECT_EQ(server.seen[2].body["secret"], secret);
  EXPECT_EQ(again->PlayerName(), "Player-1001");
}

TEST_F(NetLeaderboards, AccountFileKeepsOtherServersAndIsNarrowedToItsOwner) {
  const auto file = temp.path() / settings.credentialsFileName;
  const Json other = {{"player", 9}, {"secret", std::string(64, 'a')}, {"name", "Elsewhere"}};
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
  EXPECT_EQ(server.Requests("/v1/players").size(), 2u);
  const Json kept = Json::parse(ReadText(temp.path() / settings.credentialsFileName))["servers"][kUrl];
  EXPECT_EQ(kept["secret"], server.players.at(1).first);
}

TEST_F(NetLeaderboards, EachGameGetsItsOwnTicketAndIsReportedWithIt) {
  auto lb = SignedIn();
  Play(*lb, 120, 31.5, 14);
  Play(*lb, 80, 20, 9, "CrazyRank");

  const auto runs = server.Requests("/v1/runs");
  ASSERT_EQ(runs.size(), 2u);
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

TEST_F(NetLeaderboards, AScoreReportedBeforeItsTicketCameGoesWithTheTicket) {
  auto lb = SignedIn();
  lb->BeginRun("NormalRank");
  lb->EndRun("NormalRank", 2, 1);  // a very short game: over before the ticket's answer
  lb->ReportScore("NormalRank", 7);
  EXPECT_TRUE(server.Requests("/v1/scores").empty());
  Settle(*lb);
  const auto scores = server.Requests("/v1/scores");
  ASSERT_EQ(scores.size(), 1u);
  EXPECT_EQ(scores[0].body["ticket"], "ticket-1");
  EXPECT_EQ(scores[0].body["score"], 7);
}

TEST_F(NetLeaderboards, OnlyTheGameJustEndedIsReported) {
  auto lb = SignedIn();
  // A record from before (the reconciliation's report at sign-in) has no ticket here.
  lb->ReportScore("NormalRank", 500);
  Play(*lb, 40);
  lb->ReportScore("NormalRank", 40);  // the same game reported twice
  Settle(*lb);
  EXPECT_EQ(ScoresSent(), std::vector<std::int64_t>{40});
  EXPECT_EQ(lb->Reported("NormalRank"), (std::vector<std::int64_t>{500, 40, 40}));
}

// Each answer to a report, and whether the report waits for another try.
struct ReportAnswer {
  int status;
  std::string code;
  bool staysQueued;
};

TEST_F(NetLeaderboards, RefusedReportsAreDroppedAndFailedOnesWaitForTheNextSignIn) {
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
      auto lb = SignedIn();
      Play(*lb, 300);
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
  EXPECT_FALSE(lb->PendingScreenRequest().has_value());

  // Answers that need the server come on a later frame, and say it is not there.
  std::optional<std::optional<std::int64_t>> own;
  lb->RequestOwnScore("NormalRank", [&](std::string, std::optional<std::int64_t> s) { own = s; });
  std::optional<ps::LeaderboardService::NameChange> change;
  lb->ChangeName("Somebody", [&](ps::LeaderboardService::NameChange c) { change = c; });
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
    lb->BeginRun("NormalRank");
    Settle(*lb);
    server.up = false;  // gone while the game is played
    lb->EndRun("NormalRank", 40, 20);
    lb->ReportScore("NormalRank", 250);
    Settle(*lb);
    ASSERT_EQ(lb->Outbox().size(), 1u);
    // On disk already: a crash now loses nothing.
    const Json file = OutboxFile();
    ASSERT_EQ(file.size(), 1u);
    EXPECT_EQ(file[0], Json({{"board", "NormalRank"}, {"ticket", "ticket-1"}, {"score", 250}, {"seconds", 40.0},
                             {"hits", 20}}));
  }
  server.up = true;
  auto lb = SignedIn();
  EXPECT_EQ(ScoresSent(), std::vector<std::int64_t>{250});
  EXPECT_EQ(server.best["NormalRank"][1], 250);
  EXPECT_FALSE(std::filesystem::exists(temp.path() / settings.outboxFileName));
  lb.reset();
  SignedIn();
  EXPECT_EQ(ScoresSent(), std::vector<std::int64_t>{250}) << "sent again after it landed";
}

TEST_F(NetLeaderboards, TheOutboxIsBoundedAndHoldsOneReportPerTicket) {
  settings.maxOutbox = 3;
  {
    auto lb = SignedIn();
    for (std::int64_t score = 1; score <= 5; ++score) {
      server.up = true;
      lb->BeginRun("NormalRank");
      Settle(*lb);
      server.up = false;
      lb->EndRun("NormalRank", 10, 3);
      lb->ReportScore("NormalRank", score * 100);
      Settle(*lb);
    }
    std::vector<std::int64_t> kept;
    for (const auto& q : lb->Outbox()) kept.push_back(q.score);
    EXPECT_EQ(kept, (std::vector<std::int64_t>{300, 400, 500})) << "the oldest go first";
    EXPECT_EQ(OutboxFile().size(), 3u);
  }
  // A file with the same ticket twice, and lines that are not reports, from an older run.
  Json reports = OutboxFile();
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
  lb->BeginRun("NormalRank");
  Settle(*lb);
  // The server forgets the session (its key changed): the report's answer is 401.
  server.scoreRefusal = {401, "unauthorized"};
  lb->EndRun("NormalRank", 12, 4);
  lb->ReportScore("NormalRank", 60);
  lb->Tick();
  server.scoreRefusal.reset();
  Settle(*lb);
  EXPECT_EQ(ScoresSent(), (std::vector<std::int64_t>{60, 60}));
  EXPECT_EQ(server.sessions, 2);
  EXPECT_EQ(server.best["NormalRank"][1], 60);
  EXPECT_TRUE(lb->Outbox().empty());
  EXPECT_TRUE(lb->IsInitialised());
}

TEST_F(NetLeaderboards, DamagedFilesAndOddAnswersAreSkippedNotTrusted) {
  // An account entry without its id and with a name that is no text: a new account is made.
  const auto file = temp.path() / settings.credentialsFileName;
  std::ofstream(file) << Json{{"servers", {{kUrl, {{"secret", std::string(64, 'b')}, {"name", 5}}}}}}.dump();
  auto lb = SignedIn();
  EXPECT_EQ(server.Requests("/v1/players").size(), 1u);
  EXPECT_EQ(lb->PlayerName(), "Player-1001");
  EXPECT_EQ(Json::parse(ReadText(file))["servers"][kUrl]["player"], 1);

  // Board lines the answer does not describe whole are left out.
  server.canned["/v1/boards/NormalRank/top?n=10"] = {
      200, R"({"board": "NormalRank", "entries": [{"rank": 1, "name": "Ana", "score": 90, "verified": true}, {"rank": 2},
               {"rank": "3", "name": "Bea", "score": 80}, 7, {"rank": 4, "name": "Cris", "score": 70, "verified": "yes"}]})", {}};
  server.canned["/v1/boards/NormalRank/me"] = {200, R"({"score": 12})", {}};
  server.canned["/v1/boards/NormalRank/around-me?n=2"] = {200, R"({"entries": {"rank": 1}})", {}};
  lb->RefreshBoard("NormalRank");
  Settle(*lb);
  std::vector<std::string> names;
  for (const auto& e : lb->TopScores("NormalRank", 10)) names.push_back(e.player);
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

// ---------------------------------------------------------------- replays

TEST_F(NetLeaderboards, AReportedGamesReplayFollowsOnceTheServerTookTheReport) {
  auto lb = SignedIn();
  // Over before its report (the usual order: the recorder hands it on as the game is lost).
  lb->BeginRun("NormalRank");
  Settle(*lb);
  lb->AttachReplay(std::string("RPL\0\x01\xfe\xff", 7));
  lb->EndRun("NormalRank", 30, 12);
  lb->ReportScore("NormalRank", 120);
  lb->Tick();
  EXPECT_EQ(ScoresSent(), std::vector<std::int64_t>{120});
  EXPECT_TRUE(server.Requests("/v1/replays").empty()) << "sent before the server took the report";
  Settle(*lb);
  auto uploads = server.Requests("/v1/replays");
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(uploads[0].body, Json({{"ticket", "ticket-1"}, {"replay", "UlBMAAH+/w=="}}));
  EXPECT_EQ(uploads[0].token, "token-1");

  // Over after its report (a report made on the game's last frame): it follows all the same.
  lb->BeginRun("NormalRank");
  Settle(*lb);
  lb->EndRun("NormalRank", 30, 12);
  lb->ReportScore("NormalRank", 130);
  Settle(*lb);
  lb->AttachReplay(std::string("RPL\0\x01\xfe\xffxy", 9));
  Settle(*lb);
  // A game that is no record is not reported, and neither is its replay.
  lb->BeginRun("NormalRank");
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
  lb.reset();
  lb = SignedIn();
  PlayWithReplay(*lb, 140, "nine bytes");

  uploads = server.Requests("/v1/replays");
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
        lb->BeginRun("NormalRank");
        Settle(*lb);
        lb->AttachReplay("replay of " + c.code);
        lb->EndRun("NormalRank", 30, 12);
        lb->ReportScore("NormalRank", 300);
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
        EXPECT_EQ(file[0]["replay"], ReplayFiles()[0]);
      }
    }
    server.up = true;
    server.replayRefusal.reset();
    server.seen.clear();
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
    lb->BeginRun("NormalRank");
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
    EXPECT_FALSE(file[0].contains("landed"));
  }
  server.up = true;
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
      lb->BeginRun("NormalRank");
      Settle(*lb);
      server.up = false;
      lb->AttachReplay("game " + std::to_string(game));
      lb->EndRun("NormalRank", 10, 3);
      lb->ReportScore("NormalRank", game * 100);
      Settle(*lb);
    }
    EXPECT_EQ(lb->Outbox().size(), 2u);
    EXPECT_EQ(ReplayFiles().size(), 2u) << "the oldest report's replay stayed behind";
  }
  // A file left by a game that stopped between writing a replay and the outbox, and an
  // entry that names a file outside the replay folder.
  const auto folder = temp.path() / settings.replayFolderName;
  std::ofstream(folder / "00000000000000aa.rpl") << "loose";
  Json reports = OutboxFile();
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

}  // namespace
