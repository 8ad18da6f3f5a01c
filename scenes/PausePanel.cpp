#include "scenes/PausePanel.h"

#include "scenes/MenuParts.h"
#include "scenes/UiKit.h"
#include "screens/Sc_MainBotones.h"

namespace scenes {

using namespace pe;
using namespace scenes::ui;
using namespace scenes::menu;

void BuildPausePanel(World& w, GameObject& canvas) {
  auto& botones = w.Create("Botones").Add<Sc_MainBotones>();
  auto bind = [&w](const char* op) { return Bind(w, "Botones", "Sc_MainBotones", op); };

  IconButton(w, canvas, "Pausa", "icon/pause", 0, 1, 64, -48, 80, bind("Pausar"));

  // The buttons are the panel's own children; the card is drawn behind them.
  auto& panel = Scrim(w, canvas, "PausePanel");
  MakePanel(w, panel, "Card", 0.5f, 0.5f, 0, 0, 720, 760, palette::kPanel, 48, true);
  Picture(w, panel, "Icono", "icon/pause", 0.5f, 0.5f, 0, 250, 110, 110, palette::kInkSoft);
  WideButton(w, panel, "Continue", "icon/play", "Continue", 0.5f, 0.5f, 0, 70, 520, 130, bind("Despausar"),
             palette::kAccent, palette::kPanel);
  WideButton(w, panel, "Retry", "icon/retry", "Retry", 0.5f, 0.5f, 0, -90, 520, 130, bind("Retry"), palette::kField,
             palette::kInk);
  WideButton(w, panel, "Menu", "icon/home", "Menu", 0.5f, 0.5f, 0, -250, 520, 130, bind("Menu"), palette::kField,
             palette::kInk);
  // Game time stands still while the panel is open, so its animation runs on real time.
  auto& anim = panel.Add<Animator>();
  anim.controller = DialogIn({"Card", "Icono", "Continue", "Retry", "Menu"}, palette::kScrim.a);
  anim.unscaledTime = true;
  panel.SetActive(false);
  botones.pP = ObjRef(&panel);
}

}  // namespace scenes
