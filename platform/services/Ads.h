#pragma once
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/services/Event.h"

namespace ps {

// The platform runtime that brings up the mobile services; adverts are available only once
// it has started.
class MobileServicesRuntime {
 public:
  // Starts the runtime; later calls do nothing.
  void Start() {
    if (initialised_) return;
    initialised_ = true;
    started.Emit();
  }
  // Whether Start has run.
  bool IsInitialised() const { return initialised_; }

  // Fires once, as the runtime starts: the ad service takes the consent settings as they
  // stand at that moment.
  Event<> started;

 private:
  bool initialised_ = false;
};

// The two kinds of advert the game shows.
enum class AdKind { interstitial, rewarded };

// The player's answer on data-privacy consent as the ad service last heard it.
enum class AdConsent { none, granted, revoked };

// What the second ad network may use the player's data for.
enum class DataUse { behavioural, nonBehavioural };

// The consent settings of the three ad networks behind the ad service. Each stays unset
// until the game passes an answer on.
class AdNetworks {
 public:
  // First network: whether the player consents.
  void SetFirstConsent(bool consent) { firstConsent_ = consent; }
  // Second network: what the player's data may be used for.
  void SetSecondDataUse(DataUse use) { secondDataUse_ = use; }
  // Third network: whether consent applies to this player.
  void SetThirdConsentRequired(bool required) { thirdConsentRequired_ = required; }
  // Third network: the consent string ("1" consents, "0" declines).
  void SetThirdConsentString(std::string consent) { thirdConsentString_ = std::move(consent); }

  // The settings as last set; none while unset.
  std::optional<bool> FirstConsent() const { return firstConsent_; }
  std::optional<DataUse> SecondDataUse() const { return secondDataUse_; }
  std::optional<bool> ThirdConsentRequired() const { return thirdConsentRequired_; }
  std::optional<std::string> ThirdConsentString() const { return thirdConsentString_; }

  // Whether any network has been given a setting.
  bool AnySet() const;
  // {"first": {"consent"}, "second": {"dataUse"}, "third": {"consentRequired",
  // "consentString"}} with null for what is unset; null as a whole before any setting.
  nlohmann::json State() const;

 private:
  std::optional<bool> firstConsent_;
  std::optional<DataUse> secondDataUse_;
  std::optional<bool> thirdConsentRequired_;
  std::optional<std::string> thirdConsentString_;
};

// The advert on screen, for the game to draw.
struct AdCard {
  AdKind kind = AdKind::interstitial;
  float duration = 0;          // seconds the countdown started from
  float secondsRemaining = 0;  // counts down to 0
};

// Interstitial and rewarded adverts. Events carry the ad network's name and the
// placement ("location") the advert was shown at.
class AdService {
 public:
  virtual ~AdService() = default;

  // Whether an advert of that kind can be shown now.
  virtual bool IsReady(AdKind kind) const = 0;
  // Shows an advert of that kind; false (and nothing shown) when none is ready.
  virtual bool Show(AdKind kind) = 0;

  // Tells the service the player consents to personalised adverts.
  virtual void GrantConsent() = 0;
  // Tells the service the player declines personalised adverts.
  virtual void RevokeConsent() = 0;
  // The last answer passed on, or none.
  virtual AdConsent Consent() const = 0;

  // The consent settings of the ad networks, read by the service when it serves adverts.
  virtual AdNetworks& Networks() = 0;
  virtual const AdNetworks& Networks() const = 0;

  // Advances the service; unscaledDt is real seconds since the last frame.
  virtual void Tick(float unscaledDt) = 0;

  // An interstitial advert ran to its end.
  Event<std::string, std::string> interstitialCompleted;
  // A rewarded advert was watched to the end: pay the reward.
  Event<std::string, std::string> rewardedCompleted;
  // A rewarded advert was closed before its end: no reward.
  Event<std::string, std::string> rewardedSkipped;
};

// Identifiers of the advert provider; defaults so that the game never spells one out.
struct AdSettings {
  std::string androidGameId = "pulsora-android";
  std::string iosGameId = "pulsora-ios";
  // The network name the events carry.
  std::string network = "pulsora";
  // The placements the events carry.
  std::string interstitialPlacement = "video";
  std::string rewardedPlacement = "rewardedVideo";
  // How long the advert card counts down, in seconds.
  float cardSeconds = 5;
};

// The default advert provider: the game's own full-screen advert card with a countdown. The
// provider keeps the card's state; the game draws it while Card() has a value and calls
// Close() when the player closes it.
//
// Scripted: adverts are ready only as ScriptSetReady says, and a card ends only by
// ScriptFinish. Otherwise adverts are ready once the runtime has started and a card
// completes when its countdown runs out.
class CardAds final : public AdService {
 public:
  CardAds(const MobileServicesRuntime& runtime, AdSettings settings, bool scripted);

  bool IsReady(AdKind kind) const override;
  bool Show(AdKind kind) override;
  void GrantConsent() override { consent_ = AdConsent::granted; }
  void RevokeConsent() override { consent_ = AdConsent::revoked; }
  AdConsent Consent() const override { return consent_; }
  AdNetworks& Networks() override { return networks_; }
  const AdNetworks& Networks() const override { return networks_; }
  void Tick(float unscaledDt) override;

  // The card on screen, if any.
  const std::optional<AdCard>& Card() const { return card_; }
  // The player closes the card: a rewarded advert closed before its countdown ran out is
  // skipped, an interstitial just ends. The event fires on the next Tick. Ignored when
  // scripted or when no card is showing.
  void Close();

  // Scripted: adverts of both kinds are ready (once the runtime has started) or not.
  void ScriptSetReady(bool ready) { scriptReady_ = ready; }
  // Scripted: the card on screen ends, completed or skipped; its event fires on the next
  // Tick. False when no card is showing.
  bool ScriptFinish(bool completed);

 private:
  void End(bool completed);

  const MobileServicesRuntime& runtime_;
  AdSettings settings_;
  bool scripted_;
  bool scriptReady_ = false;
  AdConsent consent_ = AdConsent::none;
  AdNetworks networks_;
  std::optional<AdCard> card_;
  // Ended cards whose events have not fired yet: kind and whether it completed.
  std::vector<std::pair<AdKind, bool>> ended_;
};

// "granted", "revoked" or null.
nlohmann::json ToJson(AdConsent consent);
// "behavioural" or "non-behavioural".
const char* ToString(DataUse use);

}  // namespace ps
