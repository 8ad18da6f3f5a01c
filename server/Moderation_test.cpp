/*
 * Checks what operators and automatic checks do to scores, players and replays, on SQLite and,
 * where one is set up, PostgreSQL. The fixture opens a fresh database for each test; the tests
 * write reports and verdicts straight into storage, act through the admin commands or the API over
 * that same storage, and then read back the board, the log of actions or the bytes kept. Times are
 * mostly small invented numbers, so what matters is their order. The tests of replay screening and
 * packing need no database and call the functions directly.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "server/Admin.h"
#include "server/Api.h"
#include "server/Crypto.h"
#include "server/ReplayStore.h"
#include "server/Review.h"
#include "server/TestDatabase.h"
#include "server/Verifier.h"

namespace {

using nlohmann::json;

// A call as the HTTP layer hands it over, from one address.
srv::ApiResponse Ask(srv::Api& api, const std::string& method, const std::string& path, const json& body,
                     const std::string& token) {
  srv::ApiRequest r;
  r.method = method;
  r.path = path;
  r.body = body.dump();
  r.remote = "10.0.0.1";
  if (!token.empty()) r.authorization = "Bearer " + token;
  return api.Handle(r);
}

// Operators' commands on a fresh database of each backend, through the same entry point as
// `pulsora-server admin`.
class ModerationTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    // The skip returns from SetUp, and GoogleTest then leaves out the test's body, which would
    // otherwise use a null storage_.
    if (GetParam() == "postgres" && !srvtest::PostgresAdmin()) GTEST_SKIP() << "PULSORA_TEST_PG is not set";
    db_ = std::make_unique<srvtest::TestDatabase>(GetParam());
    storage_ = db_->Open();
  }

  // A run with a verified replay, so its score stands on the board whatever the board's rules.
  void Verified(const std::string& ticket, std::int64_t player, std::int64_t score, std::int64_t at) {
    // The report comes first, then its replay, then the verdict, all on one ticket. Nothing plays
    // the replay here, so its content does not matter: the verdict is simply written down.
    storage_->SubmitReport({ticket, player, "NormalRank", score, 60, 50, at});
    storage_->AddReplay(ticket, "AAAA", at);
    storage_->FinishReplay(ticket, "verified", "as recorded", at, "");
  }

  int Admin(const std::vector<std::string>& args, std::string* out = nullptr) {
    std::ostringstream o, e;
    // In these tests 0 means done, 1 that the run named does not exist, and 2 that the command was
    // refused for what it was given. The name "ops" is the one the action log must show.
    int code = srv::RunAdmin(*storage_, args, "ops", o, e);
    if (out) *out = o.str() + e.str();
    return code;
  }

  std::vector<std::pair<std::string, std::int64_t>> Board() {
    std::vector<std::pair<std::string, std::int64_t>> out;
    for (const auto& e : storage_->Top("NormalRank", 10)) out.push_back({e.name, e.score});
    return out;
  }

  // Declared before storage_ and so destroyed after it: the storage closes before its database
  // goes.
  std::unique_ptr<srvtest::TestDatabase> db_;
  std::unique_ptr<srv::Storage> storage_;
};

TEST_P(ModerationTest, HideBanAndRenameChangeTheBoardsAndEveryActionIsKeptWithItsReason) {
  const auto ana = storage_->CreatePlayer("h1", "Ana"), ben = storage_->CreatePlayer("h2", "Ben");
  // Ana has two runs so that hiding the 500 shows her 400 in its place, not an empty spot. The
  // board holds one entry a player, her best.
  Verified("t-ana-1", ana, 500, 100);
  Verified("t-ana-2", ana, 400, 200);
  Verified("t-ben-1", ben, 300, 300);
  std::string out;
  ASSERT_EQ(Admin({"entries", "NormalRank"}, &out), 0);
  EXPECT_NE(out.find("player " + std::to_string(ana) + "  Ana  500  verified  run t-ana-1  verified"), std::string::npos)
      << out;

  // An action without a reason does nothing.
  EXPECT_EQ(Admin({"hide", "t-ana-1"}, &out), 2);
  EXPECT_EQ(Board(), (decltype(Board()){{"Ana", 500}, {"Ben", 300}}));

  EXPECT_EQ(Admin({"hide", "t-ana-1", "--reason", "replay shared on a forum"}), 0);
  EXPECT_EQ(Board(), (decltype(Board()){{"Ana", 400}, {"Ben", 300}}));
  EXPECT_EQ(Admin({"hide", "no-such-run", "--reason", "x"}), 1);

  EXPECT_EQ(Admin({"ban", std::to_string(ana), "--reason", "bot"}), 0);
  EXPECT_EQ(Board(), (decltype(Board()){{"Ben", 300}}));
  EXPECT_TRUE(storage_->FindPlayer(ana)->banned);
  EXPECT_EQ(Admin({"unban", std::to_string(ana), "--reason", "appeal upheld"}), 0);
  EXPECT_EQ(Board(), (decltype(Board()){{"Ana", 400}, {"Ben", 300}})) << "the hidden run stays hidden";

  // A name an operator gives passes the same rules as a player's own.
  EXPECT_EQ(Admin({"rename", std::to_string(ben), "x", "--reason", "offensive"}), 2);
  EXPECT_EQ(Admin({"rename", std::to_string(ben), "Player-Ben", "--reason", "offensive"}), 0);
  EXPECT_EQ(Board(), (decltype(Board()){{"Ana", 400}, {"Player-Ben", 300}}));

  auto log = storage_->Actions(10);
  // Newest first, and just the four commands that took effect: the hide without a reason, the hide
  // of an unknown run and the refused name left nothing in the log.
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0].action, "rename");
  EXPECT_EQ(log[0].detail, "Ben -> Player-Ben");
  EXPECT_EQ(log[1].action, "unban");
  EXPECT_EQ(log[1].reason, "appeal upheld");
  EXPECT_EQ(log[2].action, "ban");
  EXPECT_EQ(log[3].action, "hide");
  EXPECT_EQ(log[3].ticketId, "t-ana-1");
  EXPECT_EQ(log[3].operatorName, "ops");

  ASSERT_EQ(Admin({"player", std::to_string(ana)}, &out), 0);
  // Off the board, the hidden run is still listed for operators, with its mark.
  EXPECT_NE(out.find("run t-ana-1  score 500"), std::string::npos) << out;
  EXPECT_NE(out.find("HIDDEN"), std::string::npos) << out;
}

TEST_P(ModerationTest, ABannedPlayerCanNeitherSignInNorUseASessionSignedBefore) {
  srv::ApiConfig config;
  srv::Api api(*storage_, srv::Signer(std::vector<std::uint8_t>(32, 7)), config);
  auto call = [&](const std::string& method, const std::string& path, const json& body, const std::string& token = "") {
    return Ask(api, method, path, body, token);
  };
  const std::string secret = srv::Hex(srv::RandomBytes(32));
  auto made = call("POST", "/v1/players", {{"secret", secret}});
  ASSERT_EQ(made.status, 201);
  const std::int64_t id = made.body["player"];
  const std::string token = call("POST", "/v1/sessions", {{"player", id}, {"secret", secret}}).body["token"];
  // Shows that the token works before the ban, so the 403 below can only come from the ban.
  ASSERT_EQ(call("POST", "/v1/runs", {{"board", "NormalRank"}}, token).status, 201);

  ASSERT_EQ(Admin({"ban", std::to_string(id), "--reason", "cheating"}), 0);
  auto run = call("POST", "/v1/runs", {{"board", "NormalRank"}}, token);
  EXPECT_EQ(run.status, 403);
  EXPECT_EQ(run.body["error"], "banned");
  EXPECT_EQ(call("POST", "/v1/sessions", {{"player", id}, {"secret", secret}}).status, 403);
  // A wrong secret still says only that it is wrong.
  EXPECT_EQ(call("POST", "/v1/sessions", {{"player", id}, {"secret", std::string(64, 'a')}}).status, 401);
}

TEST_P(ModerationTest, TheReviewListsWhatTheChecksFlaggedAndRefused) {
  const auto ana = storage_->CreatePlayer("h1", "Ana");
  Verified("t-flagged", ana, 500, 100);
  storage_->Flag("t-flagged", "regular_timing", "40 touches 12.0 frames apart", 110);
  storage_->SubmitReport({"t-refused", ana, "NormalRank", 900, 60, 50, 200});
  storage_->AddReplay("t-refused", "AAAA", 200);
  storage_->FinishReplay("t-refused", "mismatch", "the replay scores 450, the report said 900", 210, "");
  auto review = storage_->Review(10);
  ASSERT_EQ(review.size(), 2u);
  // Newest first: the refusal at 210 comes before the flag at 110. A refused replay is listed
  // under its verdict, a flagged one under the flag's kind.
  EXPECT_EQ(review[0].ticketId, "t-refused");
  EXPECT_EQ(review[0].kind, "mismatch");
  EXPECT_EQ(review[0].name, "Ana");
  EXPECT_EQ(review[1].kind, "regular_timing");
  std::string out;
  ASSERT_EQ(Admin({"review"}, &out), 0);
  EXPECT_NE(out.find("regular_timing  NormalRank  run t-flagged"), std::string::npos) << out;
}

// Runs each test above once per backend, with the backend's name at the end of the test's name.
INSTANTIATE_TEST_SUITE_P(Backends, ModerationTest, ::testing::Values("sqlite", "postgres"),
                         [](const auto& info) { return info.param; });

// A replay's events as the game prints them: touches begun at the given frames.
json Touches(const std::vector<long>& frames) {
  json out = json::array();
  for (long f : frames) {
    json begin = {{"kind", "begin"}, {"finger", 0}, {"point", {100, 200}}};
    // Touches of one frame share an entry, and only the last entry is compared, so frames must
    // come in ascending order. For 5, 5, 9 this gives two entries, the first with two touches, and
    // a length of 10.
    if (!out.empty() && out.back()["frame"] == f) {
      out.back()["events"].push_back(begin);
    } else {
      out.push_back({{"frame", f}, {"events", json::array({begin})}});
    }
  }
  return {{"dt", 1.0 / 60}, {"length", frames.empty() ? 0 : frames.back() + 1}, {"frames", out}};
}

TEST(ReplayScreening, WhatHandsCannotMakeIsRefusedAndMachineTimingIsFlagged) {
  std::vector<long> burst(13000, 5), second, human, machine;
  // Two touches a frame, from frame 100 to 130, at 60 frames a second.
  for (int i = 0; i < 61; ++i) second.push_back(100 + i / 2);  // 61 touches in half a second
  for (int i = 0; i < 40; ++i) machine.push_back(60 + 12 * i);  // every 12 frames exactly
  // The offsets run 0, 2, 4, 1, 3 and repeat, giving frames 60, 74, 88, 97, 111: the same average
  // pace as the machine's, with gaps of 14 and 9.
  for (int i = 0; i < 40; ++i) human.push_back(60 + 12 * i + (i * 7) % 5);
  struct Case {
    const char* what;
    std::vector<long> frames;
    bool refused;
    // Compared only in rows that are not refused.
    bool flagged;
  } cases[] = {
      {"thirteen thousand touches in one frame", burst, true, false},
      {"sixty-one touches within a second", second, true, false},
      {"touches exactly twelve frames apart", machine, false, true},
      {"touches a person's hand spaces", human, false, false},
  };
  for (const Case& c : cases) {
    const json replay = Touches(c.frames);
    EXPECT_EQ(srv::BeyondHands(replay).has_value(), c.refused) << c.what;
    // Only what passes is played and reviewed.
    if (!c.refused) {
      EXPECT_EQ(!srv::ReviewFlags(replay).empty(), c.flagged) << c.what;
    }
  }
}

// The same fixture under a name of its own, so these tests form a separate suite, need their own
// instantiation below and do not run the moderation tests again.
class RetentionTest : public ModerationTest {};

TEST_P(RetentionTest, RefusedReplaysGoAtOnceAndVerifiedOnesOnceNobodysEntry) {
  const auto ana = storage_->CreatePlayer("h1", "Ana");
  const std::string big(3000, 'A');
  for (const char* t : {"t-refused", "t-old-best", "t-new-best"}) {
    storage_->SubmitReport({t, ana, "NormalRank", std::string(t) == "t-new-best" ? 800 : 500, 60, 50, 100});
    storage_->AddReplay(t, big, 100);
  }
  // Three replays of 3000 characters each, counted as they are stored, before any verdict.
  EXPECT_EQ(storage_->KeptReplayBytes(), 9000);
  storage_->FinishReplay("t-refused", "mismatch", "the replay scores 450, the report said 500", 110, "");
  EXPECT_EQ(storage_->KeptReplayBytes(), 6000);
  EXPECT_EQ(storage_->ReplayStatus("t-refused")->status, "mismatch") << "the verdict stays";
  storage_->FinishReplay("t-old-best", "verified", "as recorded", 120, "");
  storage_->FinishReplay("t-new-best", "verified", "as recorded", 130, "");

  // The entry is the 800 now; the 500's replay is let go once it is old enough.
  EXPECT_EQ(storage_->ForgetReplays(115), 0);
  // Returns the bytes let go, here the one replay of the beaten 500.
  EXPECT_EQ(storage_->ForgetReplays(200), 3000);
  EXPECT_EQ(storage_->KeptReplayBytes(), 3000);
  EXPECT_EQ(storage_->ReplayStatus("t-old-best")->status, "verified");
  EXPECT_EQ(storage_->ForgetReplays(10'000), 0) << "the entry's own replay stays";
}

TEST_P(RetentionTest, AnUploadPastTheQuotaIsRefusedAndStoresNothing) {
  srv::ApiConfig config;
  config.replayQuotaBytes = 100;
  config.now = [] { return 1'800'000'000.0; };
  srv::Api api(*storage_, srv::Signer(std::vector<std::uint8_t>(32, 7)), config);
  auto call = [&](const std::string& path, const json& body, const std::string& token = "") {
    return Ask(api, "POST", path, body, token);
  };
  const std::string secret = srv::Hex(srv::RandomBytes(32));
  const std::int64_t id = call("/v1/players", {{"secret", secret}}).body["player"];
  const std::string token = call("/v1/sessions", {{"player", id}, {"secret", secret}}).body["token"];
  const std::string ticket = call("/v1/runs", {{"board", "NormalRank"}}, token).body["ticket"];
  // The upload below needs a ticket with a report on it; asserting this step keeps a failure here
  // from passing for the quota's refusal.
  ASSERT_EQ(call("/v1/scores", {{"ticket", ticket}, {"score", 1}, {"seconds", 1}, {"hits", 1}}, token).status, 200);
  const auto noise = srv::RandomBytes(600);  // random bytes do not deflate below the quota
  const std::string b64 = srv::Base64Url(std::string_view(reinterpret_cast<const char*>(noise.data()), noise.size()));
  auto r = call("/v1/replays", {{"ticket", ticket}, {"replay", b64}}, token);
  EXPECT_EQ(r.status, 503);
  EXPECT_EQ(r.body["error"], "storage_full");
  // The refusal comes before anything is written, so no part of the upload counts against the
  // quota.
  EXPECT_EQ(storage_->KeptReplayBytes(), 0);
}

INSTANTIATE_TEST_SUITE_P(Backends, RetentionTest, ::testing::Values("sqlite", "postgres"),
                         [](const auto& info) { return info.param; });

TEST(ReplayStore, KeepsReplaysDeflatedAndStillReadsPlainOnes) {
  std::string replay(20000, '\0');
  // Every seventh byte is the low byte of its index, so 259 gives 3, and the rest are zero: enough
  // repetition to shrink well below half, with content that shows any byte out of place.
  for (std::size_t i = 0; i < replay.size(); ++i) replay[i] = static_cast<char>(i % 7 == 0 ? i : 0);
  const std::string kept = srv::PackReplay(replay);
  EXPECT_LT(kept.size(), replay.size() / 2);
  EXPECT_EQ(srv::UnpackReplay(kept, 1 << 20), replay);
  EXPECT_EQ(srv::UnpackReplay("aGVsbG8=", 1 << 20), "hello") << "kept before compression";
  // The replay is 20000 bytes long, so a limit of 1000 must give no value, not a shortened replay.
  EXPECT_FALSE(srv::UnpackReplay(kept, 1000)) << "inflating past the limit";
  // An exclamation mark is in no base64 alphabet, so damaged data gives no value either.
  EXPECT_FALSE(srv::UnpackReplay("z:!!", 1 << 20));
}

}  // namespace
