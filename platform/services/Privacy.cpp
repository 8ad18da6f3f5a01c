#include "platform/services/Privacy.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <utility>

namespace ps {

namespace {

// The 27 EU states and the three EEA states outside it. Countries keep their ISO codes
// (Greece is GR, not the EU's own EL).
constexpr std::array<std::string_view, 30> kEeaCountries = {
    "AT", "BE", "BG", "CY", "CZ", "DE", "DK", "EE", "ES", "FI", "FR", "GR", "HR", "HU", "IE",
    "IT", "LT", "LU", "LV", "MT", "NL", "PL", "PT", "RO", "SE", "SI", "SK", "IS", "LI", "NO",
};

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

char ToUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string_view Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string_view(value) : std::string_view();
}

}  // namespace

bool IsEeaCountry(std::string_view country) {
  return std::find(kEeaCountries.begin(), kEeaCountries.end(), country) != kEeaCountries.end();
}

EeaAnswer AnswerForRegion(const std::optional<std::string>& country) {
  if (!country) return EeaAnswer::undetermined;
  return IsEeaCountry(*country) ? EeaAnswer::eea : EeaAnswer::notEea;
}

std::optional<std::string> ParseRegionCode(std::string_view text) {
  if (text.size() != 2 || !IsAsciiLetter(text[0]) || !IsAsciiLetter(text[1])) return std::nullopt;
  return std::string{ToUpper(text[0]), ToUpper(text[1])};
}

std::optional<std::string> RegionFromLocale(std::string_view locale) {
  // Codeset and modifier follow the territory: "sr_RS.UTF-8@latin".
  locale = locale.substr(0, locale.find_first_of(".@"));
  const std::size_t first = locale.find_first_of("_-");
  if (first == std::string_view::npos) return std::nullopt;
  std::string_view rest = locale.substr(first + 1);
  while (!rest.empty()) {
    const std::size_t end = rest.find_first_of("_-");
    const std::string_view part = rest.substr(0, end);
    if (part.size() == 2) return ParseRegionCode(part);
    // Only a script ("zh-Hant-TW") may come between language and country.
    if (part.size() != 4) return std::nullopt;
    if (end == std::string_view::npos) break;
    rest = rest.substr(end + 1);
  }
  return std::nullopt;
}

std::optional<std::string> RegionFromLocaleVariables(std::string_view lcAll, std::string_view lcMessages,
                                                     std::string_view lang) {
  // LC_ALL=C.UTF-8 is common on machines whose LANG still names the player's country, so a
  // variable without a country does not hide the next one.
  for (std::string_view value : {lcAll, lcMessages, lang}) {
    if (auto region = RegionFromLocale(value)) return region;
  }
  return std::nullopt;
}

std::optional<std::string> RegionFromEnvironment() {
  return RegionFromLocaleVariables(Env("LC_ALL"), Env("LC_MESSAGES"), Env("LANG"));
}

const char* ToString(EeaAnswer answer) {
  switch (answer) {
    case EeaAnswer::eea: return "eea";
    case EeaAnswer::notEea: return "not_eea";
    case EeaAnswer::undetermined: break;
  }
  return "undetermined";
}

std::optional<EeaAnswer> ParseEeaAnswer(std::string_view text) {
  for (EeaAnswer answer : {EeaAnswer::eea, EeaAnswer::notEea, EeaAnswer::undetermined}) {
    if (text == ToString(answer)) return answer;
  }
  return std::nullopt;
}

RegionPrivacy::RegionPrivacy(std::optional<std::string> region, PrivacySettings settings, bool scripted)
    : region_(std::move(region)), settings_(std::move(settings)), scripted_(scripted) {}

void RegionPrivacy::RequestIsEEA(EeaCallback callback) {
  asked_ = true;
  pending_.push_back({std::move(callback), settings_.answerFrames});
}

bool RegionPrivacy::ScriptAnswer(EeaAnswer answer) {
  if (pending_.empty()) return false;
  for (Question& question : pending_) answered_.push_back({std::move(question.callback), answer});
  pending_.clear();
  return true;
}

void RegionPrivacy::Tick() {
  // Answers settled before this frame; questions asked by the callbacks wait for later.
  std::vector<Answer> delivering = std::exchange(answered_, {});
  if (!scripted_) {
    const EeaAnswer answer = AnswerForRegion(region_);
    std::vector<Question> waiting;
    for (Question& question : pending_) {
      if (--question.framesLeft > 0) {
        waiting.push_back(std::move(question));
      } else {
        delivering.push_back({std::move(question.callback), answer});
      }
    }
    pending_ = std::move(waiting);
  }
  for (Answer& a : delivering) {
    if (a.callback) a.callback(a.answer);
  }
}

}  // namespace ps
