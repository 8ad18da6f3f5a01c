#include "platform/services/Services.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

namespace ps {

namespace {

using Json = nlohmann::json;
using Action = std::function<void()>;

std::optional<std::string> RegionFor(const PrivacySettings& settings) {
  if (settings.region) return ParseRegionCode(*settings.region);
  return RegionFromEnvironment();
}

bool Fail(std::string* error, std::string message) {
  if (error) *error = std::move(message);
  return false;
}

bool OnlyKeys(const Json& object, std::initializer_list<const char*> allowed, const char* what,
              std::string* error) {
  for (const auto& [key, value] : object.items()) {
    bool known = false;
    for (const char* name : allowed) known = known || key == name;
    if (!known) return Fail(error, std::string(what) + ": unknown key \"" + key + "\"");
  }
  return true;
}

}  // namespace

namespace {

std::unique_ptr<LeaderboardService> LocalUnlessGiven(std::unique_ptr<LeaderboardService> given,
                                                     const std::filesystem::path& dataDir,
                                                     const LeaderboardSettings& settings, bool scripted) {
  if (given) return given;
  return std::make_unique<SqliteLeaderboards>(dataDir, settings, scripted);
}

}  // namespace

Services::Services(const std::filesystem::path& dataDir, bool scripted, ServicesSettings s,
                   std::unique_ptr<LeaderboardService> boards)
    : scripted(scripted),
      settings(std::move(s)),
      ads(runtime, settings.ads, scripted),
      boards_(LocalUnlessGiven(std::move(boards), dataDir, settings.leaderboards, scripted)),
      leaderboards(*boards_),
      localBoards(dynamic_cast<SqliteLeaderboards*>(boards_.get())),
      privacy(RegionFor(settings.privacy), settings.privacy, scripted) {}

void Services::Tick(float unscaledDt) {
  privacy.Tick();
  leaderboards.Tick();
  ads.Tick(unscaledDt);
}

Json Services::State() const {
  Json boards = Json::object();
  for (const std::string& name : leaderboards.BoardNames()) boards[name] = leaderboards.Reported(name);
  Json state = {
      {"runtimeInitialised", runtime.IsInitialised()},
      {"ads",
       {{"ready", ads.IsReady(AdKind::interstitial)},
        {"showing", ads.Card().has_value()},
        {"consent", ToJson(ads.Consent())}}},
      {"adNetworks", ads.Networks().State()},
      {"leaderboard",
       {{"initialised", leaderboards.IsInitialised()}, {"shared", leaderboards.Shared()}, {"boards", boards}}},
      {"privacy", {{"asked", privacy.Asked()}, {"answered", privacy.Answered()}}},
      {"haptics", {{"present", haptics.present()}, {"buzzes", haptics.buzzes()}, {"last", haptics.last()}}},
  };
  if (const auto& card = share.Last())
    state["share"] = {{"text", card->text}, {"picture", card->picture}, {"outcome", share.LastOutcome()}};
  return state;
}

namespace {

// Each parser checks one key's value against the services as they are now and, when it is
// usable, adds what it asks for to the actions.

bool ParseAds(Services& s, const Json& v, std::vector<Action>& actions, std::string* error) {
  if (!v.is_object() || v.empty()) return Fail(error, "ads: expected {\"ready\": bool} or {\"finish\": ...}");
  if (!OnlyKeys(v, {"ready", "finish"}, "ads", error)) return false;
  if (v.contains("finish")) {
    const Json& finish = v["finish"];
    if (finish != "completed" && finish != "skipped") {
      return Fail(error, "ads: \"finish\" must be \"completed\" or \"skipped\"");
    }
    if (!s.ads.Card()) return Fail(error, "ads: no advert is on screen");
    const bool completed = finish == "completed";
    actions.push_back([&s, completed] { s.ads.ScriptFinish(completed); });
  }
  if (v.contains("ready")) {
    if (!v["ready"].is_boolean()) return Fail(error, "ads: \"ready\" must be true or false");
    const bool ready = v["ready"].get<bool>();
    actions.push_back([&s, ready] { s.ads.ScriptSetReady(ready); });
  }
  return true;
}

bool ParseScore(Services& s, const Json& v, std::vector<Action>& actions, std::string* error) {
  if (!v.is_object() || !v.contains("board") || !v.contains("value")) {
    return Fail(error, "leaderboard: \"score\" needs \"board\" and \"value\"");
  }
  if (!OnlyKeys(v, {"board", "value"}, "leaderboard score", error)) return false;
  const Json& board = v["board"];
  const std::vector<std::string> names = s.leaderboards.BoardNames();
  if (!board.is_string() || std::find(names.begin(), names.end(), board.get<std::string>()) == names.end()) {
    return Fail(error, "leaderboard: unknown board " + board.dump());
  }
  const Json& value = v["value"];
  std::optional<std::int64_t> score;
  if (value.is_number_unsigned()) {
    if (value.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return Fail(error, "leaderboard: score value out of range");
    }
    score = static_cast<std::int64_t>(value.get<std::uint64_t>());
  } else if (value.is_number_integer()) {
    score = value.get<std::int64_t>();
  } else if (!value.is_null()) {
    return Fail(error, "leaderboard: score value must be an integer or null");
  }
  actions.push_back([&s, name = board.get<std::string>(), score] { s.localBoards->ScriptSetOwnScore(name, score); });
  return true;
}

bool ParseLeaderboard(Services& s, const Json& v, std::vector<Action>& actions, std::string* error) {
  if (!v.is_object() || v.empty()) {
    return Fail(error, "leaderboard: expected {\"signin\": ...} or {\"score\": ...}");
  }
  if (!OnlyKeys(v, {"signin", "score"}, "leaderboard", error)) return false;
  if (!s.localBoards) return Fail(error, "leaderboard: the shared boards answer by themselves");
  if (v.contains("signin")) {
    const Json& signin = v["signin"];
    if (signin != "success" && signin != "failure") {
      return Fail(error, "leaderboard: \"signin\" must be \"success\" or \"failure\"");
    }
    if (!s.localBoards->SignInPending()) return Fail(error, "leaderboard: no sign-in is pending");
    const bool success = signin == "success";
    actions.push_back([&s, success] { s.localBoards->ScriptSignIn(success); });
  }
  if (v.contains("score") && !ParseScore(s, v["score"], actions, error)) return false;
  return true;
}

bool ParsePrivacy(Services& s, const Json& v, std::vector<Action>& actions, std::string* error) {
  std::optional<EeaAnswer> answer = v.is_string() ? ParseEeaAnswer(v.get<std::string>()) : std::nullopt;
  if (!answer) return Fail(error, "privacy: expected \"eea\", \"not_eea\" or \"undetermined\"");
  if (!s.privacy.Asked() || s.privacy.Answered()) return Fail(error, "privacy: no question is pending");
  actions.push_back([&s, a = *answer] { s.privacy.ScriptAnswer(a); });
  return true;
}

}  // namespace

bool Services::Apply(const Json& cmd, std::string* error) {
  if (!cmd.is_object()) return Fail(error, "service: expected a JSON object");
  std::vector<Action> actions;
  std::vector<std::pair<std::string, const Json*>> extra;
  for (const auto& [key, value] : cmd.items()) {
    if (key == "cmd") continue;
    const bool own = key == "ads" || key == "leaderboard" || key == "privacy";
    if (own && !scripted) return Fail(error, key + ": the services answer by themselves outside a script");
    if (key == "ads" && !ParseAds(*this, value, actions, error)) return false;
    if (key == "leaderboard" && !ParseLeaderboard(*this, value, actions, error)) return false;
    if (key == "privacy" && !ParsePrivacy(*this, value, actions, error)) return false;
    if (own) continue;
    if (!extraKeys) return Fail(error, "service: unknown key \"" + key + "\"");
    extra.emplace_back(key, &value);
  }
  for (Action& action : actions) action();
  for (const auto& [key, value] : extra) {
    std::string message;
    if (!extraKeys(key, *value, &message)) {
      return Fail(error, message.empty() ? key + ": rejected" : message);
    }
  }
  return true;
}

}  // namespace ps
