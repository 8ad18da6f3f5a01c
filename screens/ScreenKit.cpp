#include "screens/ScreenKit.h"

#include "manager/Texts.h"

namespace screens {

using namespace pe;

bool IsSpanish(const World& world) { return world.systemLanguage == "Spanish"; }

void SetLabel(Text* label, const std::string& text) {
  if (label) label->text = text;
}

void SetLabel(GameObject* o, const std::string& text) {
  if (o) SetLabel(o->Get<Text>(), text);
}

void ShowMessage(GameObject* display, const std::string& text) {
  if (!display) return;
  SetLabel(display->Child("Text"), text);
  if (auto* a = display->Get<Animator>()) a->SetTrigger("Mostrar");
}

void ShowGain(GameObject* gain, int amount) {
  if (!gain) return;
  // A true minus sign for gems spent: a hyphen reads as a dash.
  SetLabel(gain, amount < 0 ? "\u2212" + std::to_string(-amount) : "+" + std::to_string(amount));
  gain->SetActive(false);
  gain->SetActive(true);
}

void OfferRewardedAd(World& world, GameObject* display, bool spanish) {
  ps::Services* s = world.services;
  if (s && s->ads.IsReady(ps::AdKind::rewarded)) {
    s->ads.Show(ps::AdKind::rewarded);
    return;
  }
  ShowMessage(display, texts::Get(texts::Key::TryAgainLater, spanish));
}

void RewardedAdHooks::Unsubscribe(World& world) {
  if (!on_) return;
  on_ = false;
  if (ps::Services* s = world.services) {
    s->ads.rewardedCompleted.Unsubscribe(completed_);
    s->ads.rewardedSkipped.Unsubscribe(skipped_);
  }
}

}  // namespace screens
