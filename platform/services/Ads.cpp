#include "platform/services/Ads.h"

#include <algorithm>
#include <cmath>

namespace ps {

nlohmann::json ToJson(AdConsent consent) {
  switch (consent) {
    case AdConsent::granted: return "granted";
    case AdConsent::revoked: return "revoked";
    case AdConsent::none: break;
  }
  return nullptr;
}

const char* ToString(DataUse use) {
  return use == DataUse::behavioural ? "behavioural" : "non-behavioural";
}

namespace {

template <class T>
nlohmann::json OrNull(const std::optional<T>& value) {
  return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

}  // namespace

bool AdNetworks::AnySet() const {
  return firstConsent_ || secondDataUse_ || thirdConsentRequired_ || thirdConsentString_;
}

nlohmann::json AdNetworks::State() const {
  if (!AnySet()) return nullptr;
  return {
      {"first", {{"consent", OrNull(firstConsent_)}}},
      {"second",
       {{"dataUse", secondDataUse_ ? nlohmann::json(ToString(*secondDataUse_)) : nlohmann::json(nullptr)}}},
      {"third",
       {{"consentRequired", OrNull(thirdConsentRequired_)}, {"consentString", OrNull(thirdConsentString_)}}},
  };
}

CardAds::CardAds(const MobileServicesRuntime& runtime, AdSettings settings, bool scripted)
    : runtime_(runtime), settings_(std::move(settings)), scripted_(scripted) {}

bool CardAds::IsReady(AdKind) const {
  if (!runtime_.IsInitialised() || card_) return false;
  return scripted_ ? scriptReady_ : true;
}

bool CardAds::Show(AdKind kind) {
  if (!IsReady(kind)) return false;
  const float seconds = std::max(0.0f, settings_.cardSeconds);
  card_ = AdCard{kind, seconds, seconds};
  return true;
}

void CardAds::Close() {
  if (scripted_ || !card_) return;
  End(card_->secondsRemaining <= 0);
}

bool CardAds::ScriptFinish(bool completed) {
  if (!card_) return false;
  End(completed);
  return true;
}

void CardAds::End(bool completed) {
  ended_.emplace_back(card_->kind, completed);
  card_.reset();
}

void CardAds::Tick(float unscaledDt) {
  if (card_) {
    if (std::isfinite(unscaledDt) && unscaledDt > 0) {
      card_->secondsRemaining = std::max(0.0f, card_->secondsRemaining - unscaledDt);
    }
    // A scripted card waits at zero for the script's outcome.
    if (!scripted_ && card_->secondsRemaining <= 0) End(true);
  }
  // Handlers may show the next advert at once; its end is reported by a later Tick.
  for (const auto& [kind, completed] : std::exchange(ended_, {})) {
    if (kind == AdKind::rewarded) {
      (completed ? rewardedCompleted : rewardedSkipped).Emit(settings_.network, settings_.rewardedPlacement);
    } else if (completed) {
      // An interstitial has no skipped event; closing one early ends it silently.
      interstitialCompleted.Emit(settings_.network, settings_.interstitialPlacement);
    }
  }
}

}  // namespace ps
