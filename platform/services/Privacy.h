#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ps {

// Whether the device is in the European Economic Area.
enum class EeaAnswer { eea, notEea, undetermined };

// Receives the answer to RequestIsEEA.
using EeaCallback = std::function<void(EeaAnswer)>;

// Tells the game whether the player is in the EEA, so that it knows whether to ask for
// consent to personalised adverts.
class PrivacyService {
 public:
  virtual ~PrivacyService() = default;

  // Asks whether the device is in the EEA; the answer comes on a later frame, never from
  // inside this call. Every request gets its own answer.
  virtual void RequestIsEEA(EeaCallback callback) = 0;
  // Advances the service by one frame; answers are delivered here.
  virtual void Tick() = 0;
};

struct PrivacySettings {
  // The country to answer for, as given on the command line; unset: the system's region.
  std::optional<std::string> region;
  // Frames an answer takes when the service answers by itself.
  int answerFrames = 3;
};

// Answers from a country code. Scripted: every question waits until ScriptAnswer.
// Otherwise a question is answered a few frames after it was asked.
class RegionPrivacy final : public PrivacyService {
 public:
  // region: the ISO 3166 country code to answer for, or none when it is not known.
  RegionPrivacy(std::optional<std::string> region, PrivacySettings settings, bool scripted);

  void RequestIsEEA(EeaCallback callback) override;
  void Tick() override;

  // The country answered for, if known.
  const std::optional<std::string>& Region() const { return region_; }
  // Whether the game has asked at least once.
  bool Asked() const { return asked_; }
  // Whether the game has asked and no question is waiting for an answer.
  bool Answered() const { return asked_ && pending_.empty(); }

  // Scripted: answers every waiting question so; the callbacks run on the next Tick. False
  // when no question is waiting.
  bool ScriptAnswer(EeaAnswer answer);

 private:
  struct Question {
    EeaCallback callback;
    int framesLeft;
  };
  struct Answer {
    EeaCallback callback;
    EeaAnswer answer;
  };

  std::optional<std::string> region_;
  PrivacySettings settings_;
  bool scripted_;
  bool asked_ = false;
  std::vector<Question> pending_;
  std::vector<Answer> answered_;  // settled, not yet delivered
};

// Whether the country (ISO 3166 alpha-2, upper case) belongs to the EEA: the EU states and
// Iceland, Liechtenstein and Norway. The United Kingdom does not.
bool IsEeaCountry(std::string_view country);
// The answer for a country code; undetermined without one.
EeaAnswer AnswerForRegion(const std::optional<std::string>& country);
// A two-letter country code in upper case, or none when the text is not one ("es" -> "ES").
std::optional<std::string> ParseRegionCode(std::string_view text);
// The country of a locale name ("es_ES.UTF-8" -> "ES", "en-GB" -> "GB"); none for "C",
// "POSIX", a bare language or a numeric region.
std::optional<std::string> RegionFromLocale(std::string_view locale);
// The first of the locale variables (LC_ALL, LC_MESSAGES, LANG, in that order) that names
// a country; empty strings are unset variables.
std::optional<std::string> RegionFromLocaleVariables(std::string_view lcAll, std::string_view lcMessages,
                                                     std::string_view lang);
// The country of the process's locale variables.
std::optional<std::string> RegionFromEnvironment();

// "eea", "not_eea" or "undetermined".
const char* ToString(EeaAnswer answer);
// The answer named by one of those texts, or none.
std::optional<EeaAnswer> ParseEeaAnswer(std::string_view text);

}  // namespace ps
