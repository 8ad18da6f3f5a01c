#pragma once
#include <array>
#include <string>

#include "manager/ColourTable.h"
#include "manager/Texts.h"
#include "platform/engine/World.h"
#include "screens/ScreenKit.h"

// The booster shop of the scene "Shop": sells the next level of each booster's capacity
// (uses per game) and duration for gems, and pays free gems for a rewarded advert. Levels
// and gems live on the game manager and are saved at once after each change.
class Sc_ShopManager : public pe::BehaviourOf<Sc_ShopManager> {
 public:
  static constexpr const char* kTypeName = "Sc_ShopManager";
  static void Reflect(pe::Reflector<Sc_ShopManager>& r);

  // Price of every track before the first redraw.
  static constexpr int kSinPrecio = 20000;

  // Shows the player's gems.
  pe::Ref<pe::Text> joyasLabel;
  // The booster panels: "Nombre", "Explicacion", and the groups "Capacity" and "Duration"
  // with "Titulo", "Label" and the level pips "1".."4".
  pe::ObjRef multiplier;
  pe::ObjRef slowmotion;
  pe::ObjRef rainbow;
  // The "+N" shown when gems are won.
  pe::ObjRef joyasGain;
  // The buy buttons and the markers of a full track, in track order: multiplier capacity,
  // multiplier duration, slow-motion capacity, slow-motion duration, rainbow capacity,
  // rainbow duration.
  std::array<pe::ObjRef, 6> botones{};
  std::array<pe::ObjRef, 6> maxed{};
  // Caption of the free-gems button.
  pe::Ref<pe::Text> btnGetGems;
  // Price of the next level of each track, as the last redraw found it.
  int precioMC = kSinPrecio;
  int precioMD = kSinPrecio;
  int precioSC = kSinPrecio;
  int precioSD = kSinPrecio;
  int precioRC = kSinPrecio;
  int precioRD = kSinPrecio;
  // Colour of a reached level pip.
  pe::Color azul{0, 0.71f, 1, 1};
  // The face of a buy button the player can pay for, and of one they cannot yet: greyed,
  // but still there to say how many gems are missing.
  pe::Color colorCompra = colours::kTable[5];  // blue
  pe::Color colorSinGemas{0.72f, 0.74f, 0.77f, 1};
  // Set on the first frame on a Spanish system.
  bool spanish = false;
  // The message panel: a child "Text" and the trigger "Mostrar".
  pe::ObjRef display;

  // Listens to the rewarded advert's events while the screen is enabled.
  void OnEnable() override;
  void OnDisable() override;
  // Opening: the language's texts, then the first redraw.
  void Start() override;

  // Writes the screen's fixed texts in the chosen language.
  void Traducir();
  // Redraws the gem count and the six tracks from the manager and sets the six prices.
  void Actualizar();
  // Buys one level of track `num` (1..6, in track order) if the player can pay for it.
  void Desbloquear(int num);
  // Shows a rewarded advert, or says to try again later.
  void ShowAd();
  // Saves and goes back to the main screen.
  void Regresar();
  // A rewarded advert was watched to the end: pays 50, 100 or 150 gems and saves.
  void RewardedAdCompletedHandler(std::string network, std::string location);
  // A rewarded advert was skipped: pays nothing.
  void RewardedAdSkippedHandler(std::string network, std::string location);

 private:
  // Greys the buy buttons whose price is above the gems the player has.
  void GreyUnaffordable();
  void Tell(texts::Key texto);
  screens::RewardedAdHooks ads_;
};
