#include "platform/services/Ads.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ps::AdKind;

class Ads : public ::testing::Test {
 protected:
  void Listen(ps::CardAds& ads) {
    ads.interstitialCompleted.Subscribe([this](std::string n, std::string l) { Log("interstitial", n, l); });
    ads.rewardedCompleted.Subscribe([this](std::string n, std::string l) { Log("completed", n, l); });
    ads.rewardedSkipped.Subscribe([this](std::string n, std::string l) { Log("skipped", n, l); });
  }
  void Log(const std::string& what, const std::string& network, const std::string& location) {
    events.push_back(what + " " + network + " " + location);
  }

  ps::MobileServicesRuntime runtime;
  ps::AdSettings settings;
  std::vector<std::string> events;
};

TEST_F(Ads, NothingIsReadyBeforeTheRuntimeStarts) {
  for (bool scripted : {false, true}) {
    ps::MobileServicesRuntime rt;
    ps::CardAds ads(rt, settings, scripted);
    ads.ScriptSetReady(true);
    EXPECT_FALSE(ads.IsReady(AdKind::rewarded)) << scripted;
    EXPECT_FALSE(ads.Show(AdKind::interstitial)) << scripted;
    EXPECT_FALSE(ads.Card().has_value());
    rt.Start();
    EXPECT_TRUE(ads.IsReady(AdKind::rewarded)) << scripted;
    EXPECT_TRUE(ads.IsReady(AdKind::interstitial)) << scripted;
  }
}

TEST_F(Ads, CardCountsDownAndCompletes) {
  ps::CardAds ads(runtime, settings, false);
  Listen(ads);
  runtime.Start();
  ASSERT_TRUE(ads.Show(AdKind::rewarded));
  EXPECT_FALSE(ads.IsReady(AdKind::interstitial));  // one advert at a time
  EXPECT_FALSE(ads.Show(AdKind::interstitial));
  ASSERT_TRUE(ads.Card().has_value());
  EXPECT_EQ(ads.Card()->kind, AdKind::rewarded);
  EXPECT_FLOAT_EQ(ads.Card()->secondsRemaining, 5.0f);

  ads.Tick(2.0f);
  EXPECT_FLOAT_EQ(ads.Card()->secondsRemaining, 3.0f);
  ads.Tick(-1.0f);  // a bad frame time does not run the clock backwards
  EXPECT_FLOAT_EQ(ads.Card()->secondsRemaining, 3.0f);
  EXPECT_TRUE(events.empty());
  ads.Tick(3.5f);
  EXPECT_FALSE(ads.Card().has_value());
  EXPECT_EQ(events, std::vector<std::string>{"completed pulsora rewardedVideo"});
  EXPECT_TRUE(ads.IsReady(AdKind::rewarded));

  ASSERT_TRUE(ads.Show(AdKind::interstitial));
  ads.Tick(5.0f);
  EXPECT_EQ(events.back(), "interstitial pulsora video");
}

TEST_F(Ads, ClosingARewardedAdvertEarlySkipsIt) {
  ps::CardAds ads(runtime, settings, false);
  Listen(ads);
  runtime.Start();
  ASSERT_TRUE(ads.Show(AdKind::rewarded));
  ads.Tick(1.0f);
  ads.Close();
  EXPECT_FALSE(ads.Card().has_value());
  EXPECT_TRUE(events.empty());  // reported with the next frame
  ads.Tick(1.0f);
  EXPECT_EQ(events, std::vector<std::string>{"skipped pulsora rewardedVideo"});

  ASSERT_TRUE(ads.Show(AdKind::interstitial));
  ads.Close();
  ads.Tick(1.0f);
  EXPECT_EQ(events.size(), 1u);  // an interstitial has no skipped event
}

TEST_F(Ads, ScriptedAdvertsFollowTheScript) {
  ps::CardAds ads(runtime, settings, true);
  Listen(ads);
  runtime.Start();
  EXPECT_FALSE(ads.IsReady(AdKind::rewarded));
  EXPECT_FALSE(ads.ScriptFinish(true));  // nothing on screen
  ads.ScriptSetReady(true);
  ASSERT_TRUE(ads.Show(AdKind::rewarded));
  ads.Close();  // only the script ends it
  for (int i = 0; i < 10; ++i) ads.Tick(1.0f);
  ASSERT_TRUE(ads.Card().has_value());
  EXPECT_FLOAT_EQ(ads.Card()->secondsRemaining, 0.0f);
  EXPECT_TRUE(events.empty());

  ASSERT_TRUE(ads.ScriptFinish(false));
  EXPECT_FALSE(ads.Card().has_value());
  ads.Tick(0.0f);
  EXPECT_EQ(events, std::vector<std::string>{"skipped pulsora rewardedVideo"});

  ASSERT_TRUE(ads.Show(AdKind::rewarded));
  ASSERT_TRUE(ads.ScriptFinish(true));
  ads.Tick(0.0f);
  EXPECT_EQ(events.back(), "completed pulsora rewardedVideo");

  ads.ScriptSetReady(false);
  EXPECT_FALSE(ads.Show(AdKind::rewarded));
}

TEST_F(Ads, ConsentAndNetworkSettingsKeepTheLastAnswer) {
  ps::CardAds ads(runtime, settings, false);
  EXPECT_EQ(ads.Consent(), ps::AdConsent::none);
  EXPECT_TRUE(ads.Networks().State().is_null());

  ads.GrantConsent();
  ads.Networks().SetFirstConsent(true);
  EXPECT_EQ(ads.Consent(), ps::AdConsent::granted);
  EXPECT_EQ(ads.Networks().State(), nlohmann::json::parse(R"({
      "first": {"consent": true}, "second": {"dataUse": null},
      "third": {"consentRequired": null, "consentString": null}})"));

  ads.RevokeConsent();
  ads.Networks().SetFirstConsent(false);
  ads.Networks().SetSecondDataUse(ps::DataUse::nonBehavioural);
  ads.Networks().SetThirdConsentRequired(true);
  ads.Networks().SetThirdConsentString("0");
  EXPECT_EQ(ads.Consent(), ps::AdConsent::revoked);
  EXPECT_EQ(ps::ToJson(ads.Consent()), "revoked");
  EXPECT_EQ(ads.Networks().State(), nlohmann::json::parse(R"({
      "first": {"consent": false}, "second": {"dataUse": "non-behavioural"},
      "third": {"consentRequired": true, "consentString": "0"}})"));
  // Consent settles what is served, not whether an advert is available.
  runtime.Start();
  EXPECT_TRUE(ads.IsReady(AdKind::rewarded));
}

}  // namespace
