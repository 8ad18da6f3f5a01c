#include "platform/services/Privacy.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using ps::EeaAnswer;
using Region = std::optional<std::string>;

TEST(PrivacyRegion, LocaleNamesGiveTheirCountry) {
  struct Case {
    const char* locale;
    Region region;
  };
  const Case cases[] = {
      {"es_ES.UTF-8", "ES"}, {"de_DE@euro", "DE"}, {"sr_RS.UTF-8@latin", "RS"}, {"en-GB", "GB"},
      {"zh_Hant_TW", "TW"},  {"en_us", "US"},      {"C", std::nullopt},       {"C.UTF-8", std::nullopt},
      {"POSIX", std::nullopt}, {"es", std::nullopt}, {"es_419", std::nullopt}, {"es_ESP", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ps::RegionFromLocale(c.locale), c.region) << c.locale;
}

TEST(PrivacyRegion, FirstVariableNamingACountryWins) {
  struct Case {
    const char *lcAll, *lcMessages, *lang;
    Region region;
  };
  const Case cases[] = {
      {"fr_FR.UTF-8", "de_DE", "es_ES", "FR"},
      {"", "de_DE", "es_ES", "DE"},
      {"C.UTF-8", "", "es_ES.UTF-8", "ES"},
      {"", "", "", std::nullopt},
      {"C", "POSIX", "en", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ps::RegionFromLocaleVariables(c.lcAll, c.lcMessages, c.lang), c.region)
        << c.lcAll << "|" << c.lcMessages << "|" << c.lang;
  }
}

TEST(PrivacyRegion, CountriesAnswerByEeaMembership) {
  struct Case {
    Region region;
    EeaAnswer answer;
  };
  const Case cases[] = {
      // The 27 EU states.
      {"AT", EeaAnswer::eea}, {"BE", EeaAnswer::eea}, {"BG", EeaAnswer::eea}, {"CY", EeaAnswer::eea},
      {"CZ", EeaAnswer::eea}, {"DE", EeaAnswer::eea}, {"DK", EeaAnswer::eea}, {"EE", EeaAnswer::eea},
      {"ES", EeaAnswer::eea}, {"FI", EeaAnswer::eea}, {"FR", EeaAnswer::eea}, {"GR", EeaAnswer::eea},
      {"HR", EeaAnswer::eea}, {"HU", EeaAnswer::eea}, {"IE", EeaAnswer::eea}, {"IT", EeaAnswer::eea},
      {"LT", EeaAnswer::eea}, {"LU", EeaAnswer::eea}, {"LV", EeaAnswer::eea}, {"MT", EeaAnswer::eea},
      {"NL", EeaAnswer::eea}, {"PL", EeaAnswer::eea}, {"PT", EeaAnswer::eea}, {"RO", EeaAnswer::eea},
      {"SE", EeaAnswer::eea}, {"SI", EeaAnswer::eea}, {"SK", EeaAnswer::eea},
      // The EEA beyond the EU.
      {"IS", EeaAnswer::eea}, {"LI", EeaAnswer::eea}, {"NO", EeaAnswer::eea},
      // Outside it, and the EU's own code for Greece, which is not a country code.
      {"GB", EeaAnswer::notEea}, {"CH", EeaAnswer::notEea}, {"US", EeaAnswer::notEea},
      {"MX", EeaAnswer::notEea}, {"EL", EeaAnswer::notEea},
      {std::nullopt, EeaAnswer::undetermined},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ps::AnswerForRegion(c.region), c.answer) << c.region.value_or("none");
  }
  EXPECT_EQ(ps::ParseRegionCode("es"), Region("ES"));
  EXPECT_EQ(ps::ParseRegionCode("ESP"), std::nullopt);
  EXPECT_EQ(ps::ParseRegionCode("E1"), std::nullopt);
}

TEST(PrivacyService, AnswersByItselfAFewFramesAfterEachQuestion) {
  ps::RegionPrivacy privacy("NO", {.region = std::nullopt, .answerFrames = 3}, false);
  std::vector<EeaAnswer> answers;
  privacy.RequestIsEEA([&](EeaAnswer a) {
    answers.push_back(a);
    // A question asked from the answer gets its own answer later.
    if (answers.size() == 1) privacy.RequestIsEEA([&](EeaAnswer b) { answers.push_back(b); });
  });
  EXPECT_TRUE(privacy.Asked());
  EXPECT_FALSE(privacy.Answered());

  privacy.Tick();
  privacy.Tick();
  EXPECT_TRUE(answers.empty());
  privacy.Tick();
  ASSERT_EQ(answers, std::vector<EeaAnswer>{EeaAnswer::eea});
  EXPECT_FALSE(privacy.Answered());
  for (int i = 0; i < 3; ++i) privacy.Tick();
  EXPECT_EQ(answers, (std::vector<EeaAnswer>{EeaAnswer::eea, EeaAnswer::eea}));
  EXPECT_TRUE(privacy.Answered());
}

TEST(PrivacyService, UnknownRegionIsUndetermined) {
  ps::RegionPrivacy privacy(std::nullopt, {.region = std::nullopt, .answerFrames = 1}, false);
  std::optional<EeaAnswer> answer;
  privacy.RequestIsEEA([&](EeaAnswer a) { answer = a; });
  privacy.Tick();
  EXPECT_EQ(answer, EeaAnswer::undetermined);
}

TEST(PrivacyService, ScriptedQuestionWaitsForTheScript) {
  ps::RegionPrivacy privacy("ES", {}, true);
  EXPECT_FALSE(privacy.ScriptAnswer(EeaAnswer::eea));  // nothing asked yet

  std::vector<EeaAnswer> answers;
  privacy.RequestIsEEA([&](EeaAnswer a) { answers.push_back(a); });
  privacy.RequestIsEEA([&](EeaAnswer a) { answers.push_back(a); });
  for (int i = 0; i < 20; ++i) privacy.Tick();
  EXPECT_TRUE(answers.empty());

  ASSERT_TRUE(privacy.ScriptAnswer(EeaAnswer::notEea));
  EXPECT_TRUE(privacy.Answered());
  EXPECT_TRUE(answers.empty());  // delivered by the next frame, not by the script
  privacy.Tick();
  EXPECT_EQ(answers, (std::vector<EeaAnswer>{EeaAnswer::notEea, EeaAnswer::notEea}));
  EXPECT_FALSE(privacy.ScriptAnswer(EeaAnswer::eea));
}

}  // namespace
