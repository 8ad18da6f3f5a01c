#pragma once
#include <string>

#include "manager/Sc_GameManager.h"
#include "platform/engine/World.h"
#include "screens/ScreenKit.h"

// The sphere skins of the scene "Unlockables": twelve tiles, one per skin. Touching an
// owned skin selects it; touching a locked one the player can pay for asks for
// confirmation and buys it, which also selects it. Free gems come for a rewarded advert.
// Gems, owned skins and the selected skin live on the game manager and are saved at once.
class Sc_UnlockManager : public pe::BehaviourOf<Sc_UnlockManager> {
 public:
  static constexpr const char* kTypeName = "Sc_UnlockManager";
  static void Reflect(pe::Reflector<Sc_UnlockManager>& r);

  // Number of skins, and of tiles.
  static constexpr int kEsferas = Sc_GameManager::kEsferas;

  // The title (the layout's in every language) and the subtitle.
  pe::Ref<pe::Text> titulo;
  pe::Ref<pe::Text> subtitulo;
  // A light pink the layout may use.
  pe::Color rosa{1, 0.82f, 0.86f, 1};
  // Tint of a locked skin's tile.
  pe::Color negro{0.211f, 0.211f, 0.211f, 1};
  // Parent of the tiles "e0".."e11", each with "Esfera", "Back2" (its outline in a child
  // "Outline") and "PrecioTab" / "Precio".
  pe::ObjRef EsferasHolder;
  // The confirmation panel: "Fondo" with "Text", "Yes" / "Text" and "PrecioTab" / "Precio".
  pe::ObjRef DesbloqueoPanel;
  // The price on the confirmation panel (written through the panel's own path).
  pe::Ref<pe::Text> DesbloqueoPrecio;
  // The skin's picture on the confirmation panel.
  pe::Ref<pe::UiImage> DesbloqueoImage;
  // The skin of the last touched tile.
  int tempCurrent = 0;
  // The message panel: a child "Text" and the trigger "Mostrar".
  pe::ObjRef display;
  // Set on the first frame on a Spanish system.
  bool spanish = false;
  // Shows the player's gems.
  pe::Ref<pe::Text> joyasLabel;
  // The "+N" shown when gems are won.
  pe::ObjRef joyasGain;

  // Listens to the rewarded advert's events while the screen is enabled.
  void OnEnable() override;
  void OnDisable() override;
  // Opening: the language's texts, then the first redraw.
  void Start() override;

  // The price of skin `e` in gems (0 outside 1..11).
  int GetCosto(int e);
  // Writes the Spanish texts; the English ones are the layout's.
  void Traducir();
  // Redraws the gem count and the twelve tiles.
  void Actualizar();
  // Tile `nume` was touched: selects an owned skin, asks to buy a locked one the player
  // can pay for, or says there are not enough gems.
  void Clicked(int nume);
  // Selects the skin of the last touched tile and saves (the argument is not used).
  void Seleccionar(int nume);
  // Opens the confirmation panel for skin `nume`, with the skin pictured as its tile shows it.
  void PreDesbloquear(int nume);
  // The panel's "Yes": buys the skin if the gems still suffice.
  void IntentarDesbloqueo();
  // Buys and selects the skin of the last touched tile, and saves.
  void Desbloquear();
  // Closes the confirmation panel without buying.
  void CancelarDesbloqueo();
  // Saves and goes back to the main screen.
  void Regresar();
  // Shows a rewarded advert, or says to try again later.
  void ShowAd();
  // A rewarded advert was watched to the end: pays 50, 100 or 150 gems and saves.
  void RewardedAdCompletedHandler(std::string network, std::string location);
  // A rewarded advert was skipped: pays nothing.
  void RewardedAdSkippedHandler(std::string network, std::string location);

 private:
  pe::GameObject* Tile(int k) const;
  void MarkSelected(int k, bool seleccionada);
  void Paint(int k, const pe::Color& c);
  void TellNotEnoughGems();
  screens::RewardedAdHooks ads_;
};
