#pragma once
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/services/Ads.h"
#include "platform/services/Haptics.h"
#include "platform/services/Leaderboards.h"
#include "platform/services/Privacy.h"
#include "platform/services/Share.h"

namespace ps {

// Every identifier and timing the services use; the defaults are the game's.
struct ServicesSettings {
  LeaderboardSettings leaderboards;
  AdSettings ads;
  PrivacySettings privacy;
};

// Handles a key of a "service" automation command that the services do not know
// ("microphone"): returns false and sets *error for a value it cannot use.
using ExtraServiceKey =
    std::function<bool(const std::string& key, const nlohmann::json& value, std::string* error)>;

// The platform services of one run of the game, owned by the app and handed to the game.
// Scripted services answer only when Apply tells them to; otherwise they answer by
// themselves. Outcomes the script decides reach the game on the next Tick.
struct Services {
  // dataDir: the persistent data folder, home of the leaderboard database. Without a region
  // in the settings, the privacy service answers for the system's locale; a region that is
  // not a two-letter code leaves it undetermined. `boards` is the leaderboard provider the
  // app chose; without one the boards are kept on this device (SqliteLeaderboards).
  Services(const std::filesystem::path& dataDir, bool scripted, ServicesSettings settings = {},
           std::unique_ptr<LeaderboardService> boards = nullptr);

  // Whether the services wait for the automation script's outcomes.
  const bool scripted;
  // The settings the services were made with.
  const ServicesSettings settings;
  // Brings up the adverts once started.
  MobileServicesRuntime runtime;
  // Interstitial and rewarded adverts, with the ad networks' consent settings.
  CardAds ads;
 private:
  std::unique_ptr<LeaderboardService> boards_;

 public:
  // The "NormalRank" and "CrazyRank" boards.
  LeaderboardService& leaderboards;
  // The same boards when they are kept on this device (what the script drives), else null.
  SqliteLeaderboards* const localBoards;
  // Whether the player is in the EEA.
  RegionPrivacy privacy;
  // What the player shares after a game, handed on as the build can.
  ShareService share;
  // Set by the app for the keys it handles itself.
  ExtraServiceKey extraKeys;
  // The vibration motor, where the app has one.
  Haptics haptics;

  // Advances every service by one frame; call once per frame with real seconds.
  void Tick(float unscaledDt);

  // {"runtimeInitialised", "ads": {"ready", "showing", "consent"}, "adNetworks",
  //  "leaderboard": {"initialised", "shared", "boards": {name: [reported scores, oldest first]}},
  //  "privacy": {"asked", "answered"}, "haptics": {"present", "buzzes", "last"},
  //  "share": {"text", "picture", "outcome"} once shared}
  nlohmann::json State() const;

  // Carries out a "service" automation command: "ads" {"ready": bool} / {"finish":
  // "completed"|"skipped"}, "leaderboard" {"signin": "success"|"failure"} / {"score":
  // {"board", "value": integer|null}}, "privacy" "eea"|"not_eea"|"undetermined"; "cmd" is
  // ignored and other keys go to extraKeys. The services' keys are all checked before any
  // takes effect; the app's keys run after them (one that fails leaves the others applied).
  // Returns false with *error set (if given) on bad input.
  bool Apply(const nlohmann::json& cmd, std::string* error);
};

}  // namespace ps
