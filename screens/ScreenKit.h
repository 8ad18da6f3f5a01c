#pragma once
#include <string>

#include "platform/engine/World.h"
#include "platform/services/Services.h"

// What the menu screens share: writing labels, the message panel, the "+N" gain indicator
// and the rewarded advert's events, which a screen listens to only while it is enabled.
namespace screens {

// Whether the system language is Spanish.
bool IsSpanish(const pe::World& world);

// Writes `text` on the label; does nothing without one.
void SetLabel(pe::Text* label, const std::string& text);
// Writes `text` on the object's own label; does nothing without object or label.
void SetLabel(pe::GameObject* o, const std::string& text);

// Writes `text` on the panel's child "Text" and fires its trigger "Mostrar", which shows
// the panel for a moment. Does nothing without a panel.
void ShowMessage(pe::GameObject* display, const std::string& text);

// Shows "+amount" (or "−amount" for gems spent) on the gain indicator and restarts its
// appearance by switching it off and on again.
void ShowGain(pe::GameObject* gain, int amount);

// Shows a rewarded advert if the ad service has one ready; otherwise tells the player to
// try again later on `display`. The reward itself comes with the service's events.
void OfferRewardedAd(pe::World& world, pe::GameObject* display, bool spanish);

// The rewarded advert's completed and skipped events, routed to a screen's
// RewardedAdCompletedHandler and RewardedAdSkippedHandler while subscribed.
class RewardedAdHooks {
 public:
  RewardedAdHooks() = default;
  // A copied screen (an instantiated object) starts unsubscribed.
  RewardedAdHooks(const RewardedAdHooks&) {}
  RewardedAdHooks& operator=(const RewardedAdHooks&) = delete;

  // Subscribes `screen` (once; a second call while subscribed does nothing).
  template <class T>
  void Subscribe(T& screen) {
    ps::Services* s = screen.world().services;
    if (!s || on_) return;
    pe::Ref<T> self(&screen);
    completed_ = s->ads.rewardedCompleted.Subscribe([self](std::string network, std::string location) {
      if (self) self->RewardedAdCompletedHandler(std::move(network), std::move(location));
    });
    skipped_ = s->ads.rewardedSkipped.Subscribe([self](std::string network, std::string location) {
      if (self) self->RewardedAdSkippedHandler(std::move(network), std::move(location));
    });
    on_ = true;
  }
  // Removes both subscriptions, if any.
  void Unsubscribe(pe::World& world);

 private:
  int completed_ = 0;
  int skipped_ = 0;
  bool on_ = false;
};

}  // namespace screens
