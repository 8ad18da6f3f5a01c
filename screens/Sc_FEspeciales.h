#pragma once
#include <string>

#include "platform/engine/World.h"
#include "screens/ScreenKit.h"

// The special-features panel of the main screen: the player's gems, the buttons of the
// custom sounds, the sphere skins and the rankings, and free gems for a rewarded advert.
// Opening it offers an interstitial advert. Gems live on the game manager and are saved at
// once after each reward.
class Sc_FEspeciales : public pe::BehaviourOf<Sc_FEspeciales> {
 public:
  static constexpr const char* kTypeName = "Sc_FEspeciales";
  static void Reflect(pe::Reflector<Sc_FEspeciales>& r);

  // Shows the player's gems.
  pe::Ref<pe::Text> JoyasText;
  // The "+N" shown when gems are won.
  pe::ObjRef JoyasGain;
  // The message panel: a child "Text" and the trigger "Mostrar".
  pe::ObjRef display;
  // The ad service's game identifiers, from the service settings.
  std::string androidGameID;
  std::string iosGameID;
  // Whether the ad service would run in test mode; nothing reads it.
  bool testMode = false;
  // Set on the first frame on a Spanish system.
  bool spanish = false;
  // What expert mode and the custom sounds would cost; both are unlocked for everyone.
  int costoUCrazy = 2000;
  int costoUCustoms = 500;
  // Captions of the custom sounds, sphere skins and rankings buttons.
  pe::Ref<pe::Text> customLabel;
  pe::Ref<pe::Text> desbloqueablesLabel;
  pe::Ref<pe::Text> ranksLabel;

  // Takes the ad service's game identifiers from its settings.
  void Awake() override;
  // Listens to the rewarded and interstitial adverts' events while the panel is open.
  void OnEnable() override;
  void OnDisable() override;
  // Opening: normal game speed, the captions, the gem count and an interstitial advert.
  void Start() override;

  // Shows `joyas` on the gem counter.
  void ActualizarJoyas(int joyas);
  // Shows an interstitial advert if one is ready.
  void ShowInter();
  // Shows a rewarded advert, or says to try again later.
  void ShowAd();
  // A rewarded advert was watched to the end: pays 100, 200 or 300 gems and saves.
  void RewardedAdCompletedHandler(std::string network, std::string location);
  // A rewarded advert was skipped: pays nothing.
  void RewardedAdSkippedHandler(std::string network, std::string location);
  // An interstitial advert has finished: nothing to do.
  void InterstitialAdCompletedHandler(std::string network, std::string location);

 private:
  screens::RewardedAdHooks ads_;
  struct InterHook {
    InterHook() = default;
    InterHook(const InterHook&) {}
    InterHook& operator=(const InterHook&) = delete;
    int token = 0;
    bool on = false;
  } inter_;
};
