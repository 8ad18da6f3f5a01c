#include "platform/services/Services.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/TempDir.h"

namespace {

using nlohmann::json;

ps::ServicesSettings InSpain() {
  ps::ServicesSettings settings;
  settings.privacy.region = "es";
  return settings;
}

class ScriptedServices : public ::testing::Test {
 protected:
  testsupport::TempDir temp;
  ps::Services services{temp.path(), true, InSpain()};
};

TEST_F(ScriptedServices, StateStartsEmpty) {
  EXPECT_EQ(services.State(), json::parse(R"({
      "runtimeInitialised": false,
      "ads": {"ready": false, "showing": false, "consent": null},
      "adNetworks": null,
      "leaderboard": {"initialised": false, "shared": false, "boards": {"NormalRank": [], "CrazyRank": []}},
      "privacy": {"asked": false, "answered": false},
      "haptics": {"present": false, "buzzes": 0, "last": 0}})"));
  EXPECT_EQ(services.privacy.Region(), std::optional<std::string>("ES"));
}

TEST_F(ScriptedServices, OneCommandDrivesEveryService) {
  std::vector<std::string> seen;
  services.runtime.Start();
  services.leaderboards.ManagedInitialise();
  std::optional<ps::EeaAnswer> answer;
  services.privacy.RequestIsEEA([&](ps::EeaAnswer a) { answer = a; });
  std::optional<std::int64_t> own;
  services.leaderboards.RequestOwnScore("NormalRank", [&](std::string, std::optional<std::int64_t> s) { own = s; });
  services.extraKeys = [&](const std::string& key, const json& value, std::string*) {
    seen.push_back(key + value.dump());
    return true;
  };

  std::string error;
  ASSERT_TRUE(services.Apply(json::parse(R"({"cmd": "service",
      "ads": {"ready": true},
      "leaderboard": {"signin": "success", "score": {"board": "NormalRank", "value": 350}},
      "privacy": "eea",
      "microphone": {"sine": 440}})"),
                             &error))
      << error;
  EXPECT_EQ(seen, std::vector<std::string>{R"(microphone{"sine":440})"});
  json state = services.State();
  EXPECT_EQ(state["ads"]["ready"], true);
  EXPECT_EQ(state["leaderboard"]["initialised"], true);
  EXPECT_EQ(state["privacy"], json::parse(R"({"asked": true, "answered": true})"));
  EXPECT_FALSE(answer.has_value());

  services.Tick(1.0f / 60);
  EXPECT_EQ(answer, ps::EeaAnswer::eea);
  EXPECT_EQ(own, 350);

  ASSERT_TRUE(services.ads.Show(ps::AdKind::rewarded));
  services.leaderboards.ReportScore("CrazyRank", 12);
  services.leaderboards.ReportScore("CrazyRank", 7);
  state = services.State();
  EXPECT_EQ(state["ads"]["showing"], true);
  EXPECT_EQ(state["leaderboard"]["boards"]["CrazyRank"], json::parse("[12, 7]"));
  ASSERT_TRUE(services.Apply({{"ads", {{"finish", "completed"}}}}, &error)) << error;
  EXPECT_EQ(services.State()["ads"]["showing"], false);
}

TEST_F(ScriptedServices, BadCommandsFailWithoutTakingEffect) {
  services.runtime.Start();
  ASSERT_FALSE(services.ads.Card().has_value());
  const char* bad[] = {
      R"([1, 2])",
      R"({"ads": true})",
      R"({"ads": {}})",
      R"({"ads": {"ready": "yes"}})",
      R"({"ads": {"finish": "completed"}})",
      R"({"ads": {"ready": true, "colour": 1}})",
      R"({"leaderboard": {"signin": "success"}})",
      R"({"leaderboard": {"signin": "maybe"}})",
      R"({"leaderboard": {"score": {"board": "NoSuchRank", "value": 1}}})",
      R"({"leaderboard": {"score": {"board": "NormalRank", "value": 1.5}}})",
      R"({"leaderboard": {"score": {"board": "NormalRank", "value": 18446744073709551615}}})",
      R"({"leaderboard": {"score": {"board": "NormalRank"}}})",
      R"({"privacy": "eea"})",
      R"({"microphone": {"sine": 440}})",
      // A good key beside a bad one does not take effect either.
      R"({"ads": {"ready": true}, "privacy": "maybe"})",
  };
  const json before = services.State();
  for (const char* text : bad) {
    std::string error;
    EXPECT_FALSE(services.Apply(json::parse(text), &error)) << text;
    EXPECT_FALSE(error.empty()) << text;
    EXPECT_EQ(services.State(), before) << text;
  }
  services.privacy.RequestIsEEA([](ps::EeaAnswer) {});
  std::string error;
  EXPECT_FALSE(services.Apply(json::parse(R"({"privacy": "Eea"})"), &error));
  EXPECT_NE(error.find("privacy"), std::string::npos) << error;
  EXPECT_FALSE(services.Apply(json::parse(R"({"privacy": 1})"), nullptr));
}

TEST(Services, ScriptKeysAreRefusedWhenTheServicesAnswerByThemselves) {
  testsupport::TempDir temp;
  ps::Services services(temp.path(), false, InSpain());
  services.runtime.Start();
  std::string error;
  EXPECT_FALSE(services.Apply(json::parse(R"({"ads": {"ready": false}})"), &error));
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(services.ads.IsReady(ps::AdKind::rewarded));
  EXPECT_TRUE(services.Apply(json::parse(R"({"cmd": "service"})"), &error)) << error;
}

}  // namespace
