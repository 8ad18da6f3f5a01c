#include "scenes/PausePanel.h"

#include "manager/Texts.h"
#include "scenes/MenuParts.h"
#include "scenes/SettingsPanel.h"
#include "scenes/UiKit.h"
#include "screens/Sc_MainBotones.h"
#include "screens/Sc_PlayKeys.h"
#include "screens/Sc_Settings.h"

namespace scenes {

using namespace pe;
using namespace scenes::ui;
using texts::Key;
using namespace scenes::menu;

void BuildPausePanel(World& w, GameObject& canvas) {
  auto& objeto = w.Create("Botones");
  auto& botones = objeto.Add<Sc_MainBotones>();
  auto& teclas = objeto.Add<Sc_PlayKeys>();
  auto bind = [&w](void (Sc_MainBotones::*op)()) { return Call(w, "Botones", op); };

  auto& pausa = BelowNotch(IconButton(w, canvas, "Pausa", "icon/pause", 0, 1, 64, -56, 96, bind(&Sc_MainBotones::Pausar)));
  auto& tecla = MakeLabel(w, pausa, "Tecla", texts::En(Key::PauseKey), 0.5f, 0, 0, -26, 120, 40, 28, palette::kInkSoft, true);
  tecla.SetActive(false);
  teclas.teclaPausa = ObjRef(&tecla);
  teclas.botonPausa = ObjRef(&pausa);

  // The buttons are the panel's own children; the card is drawn behind them.
  auto& panel = Scrim(w, canvas, "PausePanel");
  MakePanel(w, panel, "Card", 0.5f, 0.5f, 0, 0, 720, 760, palette::kPanel, 48, true);
  Picture(w, panel, "Icono", "icon/pause", 0.5f, 0.5f, 0, 250, 110, 110, palette::kInkSoft);
  // Continue counts the game back in (Sc_PlayKeys), then resumes it with Despausar.
  WideButton(w, panel, "Continue", "icon/play", texts::En(Key::PauseContinue), 0.5f, 0.5f, 0, 70, 520, 130,
             Call(w, "Botones", &Sc_PlayKeys::Reanudar), palette::kAccent, palette::kPanel);
  WideButton(w, panel, "Retry", "icon/retry", texts::En(Key::PauseRetry), 0.5f, 0.5f, 0, -90, 520, 130, bind(&Sc_MainBotones::Retry), palette::kField,
             palette::kInk);
  WideButton(w, panel, "Menu", "icon/home", texts::En(Key::PauseExit), 0.5f, 0.5f, 0, -250, 520, 130, bind(&Sc_MainBotones::Menu), palette::kField,
             palette::kInk);
  IconButton(w, panel, "BotonAjustes", "icon/settings", 0.5f, 0.5f, 270, 290, 100,
             Call(w, "Ajustes", &Sc_Settings::Abrir), palette::kField, palette::kInkSoft);
  // Game time stands still while the panel is open, so its animation runs on real time.
  auto& anim = panel.Add<Animator>();
  anim.controller = DialogIn({"Card", "Icono", "Continue", "Retry", "Menu", "BotonAjustes"}, palette::kScrim.a);
  anim.unscaledTime = true;
  panel.SetActive(false);
  botones.pP = ObjRef(&panel);

  // The count before a resumed game runs again (the game stays paused until it ends).
  auto& cuenta = MakeFill(w, canvas, "CuentaAtras");
  cuenta.Add<UiImage>().color = palette::kScrim.WithAlpha(0.25f);
  auto& disco = MakePanel(w, cuenta, "Disco", 0.5f, 0.5f, 0, 0, 280, 280, palette::kInk.WithAlpha(0.85f), 140, true);
  disco.Get<UiImage>()->raycastTarget = false;
  MakeLabel(w, cuenta, "Text", "3", 0.5f, 0.5f, 0, 0, 280, 280, 170, palette::kPanel, true);
  cuenta.SetActive(false);
  teclas.cuentaAtras = ObjRef(&cuenta);

  BuildSettingsPanel(w, canvas);
}

}  // namespace scenes
