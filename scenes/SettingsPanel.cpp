#include "scenes/SettingsPanel.h"

#include <string>

#include "manager/Texts.h"
#include "scenes/MenuParts.h"
#include "scenes/UiKit.h"
#include "screens/Sc_ReducedMotion.h"
#include "screens/Sc_Settings.h"
#include "screens/Sc_Traduccion.h"
#include "screens/Sc_Traspaso.h"

namespace scenes {

using namespace pe;
using namespace scenes::ui;
using texts::Key;
using namespace scenes::menu;

namespace {

constexpr float kAltoFila = 130;
// Room between the screen's sides and the card.
constexpr float kMargen = 40;

using SettingsOp = void (Sc_Settings::*)();
std::function<void()> Op(World& w, SettingsOp op) { return Call(w, "Ajustes", op); }

// A row of the card: a soft band across it with its name at the left, clear of the
// `controles` at its right. The rows are the panel's own children, drawn over the card, so
// they stretch with the screen as it does.
GameObject& Fila(World& w, GameObject& panel, const std::string& name, const std::string& caption, float y,
               float controles) {
  auto& fila = MakePanel(w, panel, name, 0.5f, 0.5f, 0, y, 0, kAltoFila, palette::kField, kAltoFila * 0.5f, false);
  // Close to the card's edge, so that "Reducir movimiento" keeps to one line on a tall phone.
  StretchX(fila, kMargen + 24);
  LeftLabel(MakeLabel(w, fila, "Text", caption, 0.5f, 0.5f, 0, 0, 0, kAltoFila, 42, palette::kInk, true), 36,
            controles);
  return fila;
}

// A volume row: quieter (a true minus sign, as wide as the plus), the value with room on
// both sides, louder.
void Volumen(World& w, GameObject& panel, const std::string& name, const std::string& caption, float y,
             SettingsOp bajar, SettingsOp subir) {
  auto& fila = Fila(w, panel, name, caption, y, 410);
  MakeButton(w, fila, "Menos", "\u2212", 1, 0.5f, -350, 0, 100, 100, Op(w, bajar), palette::kPanel, palette::kInk);
  MakeLabel(w, fila, "Valor", "100%", 1, 0.5f, -205, 0, 150, 100, 40, palette::kInk, true);
  MakeButton(w, fila, "Mas", "+", 1, 0.5f, -60, 0, 100, 100, Op(w, subir), palette::kPanel, palette::kInk);
}

// A switch row: the whole row is the control; its switch shows "Si" or "No".
void Interruptor(World& w, GameObject& panel, const std::string& name, const std::string& caption, float y,
                 SettingsOp op) {
  auto& fila = Fila(w, panel, name, caption, y, 200);
  fila.Add<Button>().onClick = Op(w, op);
  auto& sw = MakeRect(w, fila, "Interruptor", 1, 0.5f, -110, 0, 150, 84);
  auto& si = MakePanel(w, sw, "Si", 0.5f, 0.5f, 0, 0, 150, 84, palette::kAccent, 42, false);
  MakePanel(w, si, "Bola", 0.5f, 0.5f, 33, 0, 68, 68, palette::kPanel, 34, true);
  Picture(w, si, "Marca", "icon/check", 0.5f, 0.5f, -36, 0, 40, 40, palette::kPanel);
  auto& no = MakePanel(w, sw, "No", 0.5f, 0.5f, 0, 0, 150, 84, palette::kInkSoft.WithAlpha(0.35f), 42, false);
  MakePanel(w, no, "Bola", 0.5f, 0.5f, -33, 0, 68, 68, palette::kPanel, 34, true);
  no.SetActive(false);
}

}  // namespace

Sc_Settings& BuildSettingsPanel(World& w, GameObject& canvas, bool traspaso) {
  auto& ajustes = w.Create("Ajustes");
  auto& s = ajustes.Add<Sc_Settings>();
  ajustes.Add<Sc_ReducedMotion>();

  auto& panel = Scrim(w, canvas, "PanelAjustes");
  StretchX(MakePanel(w, panel, "Card", 0.5f, 0.5f, 0, 0, 0, 1450, palette::kPanel, 48, true), kMargen);
  MakeLabel(w, panel, "Titulo", texts::En(Key::SettingsTitle), 0.5f, 0.5f, 0, 630, 600, 110, 72, palette::kInk, true);
  IconButton(w, panel, "Cerrar", "icon/close", 1, 0.5f, -(kMargen + 90), 635, 100, Op(w, &Sc_Settings::Cerrar),
             palette::kField, palette::kInkSoft);
  Volumen(w, panel, "Musica", texts::En(Key::SettingsMusic), 475, &Sc_Settings::BajarMusica, &Sc_Settings::SubirMusica);
  Volumen(w, panel, "Efectos", texts::En(Key::SettingsEffects), 330, &Sc_Settings::BajarEfectos,
          &Sc_Settings::SubirEfectos);
  Interruptor(w, panel, "Silencio", texts::En(Key::SettingsMute), 185, &Sc_Settings::AlternarSilencio);
  Interruptor(w, panel, "Pantalla", texts::En(Key::SettingsFullScreen), 40, &Sc_Settings::AlternarPantalla);
  Interruptor(w, panel, "Ayuda", texts::En(Key::SettingsColourSymbols), -105, &Sc_Settings::AlternarAyuda);
  Interruptor(w, panel, "Movimiento", texts::En(Key::SettingsReduceMotion), -250, &Sc_Settings::AlternarMovimiento);
  Interruptor(w, panel, "Vibracion", texts::En(Key::SettingsVibration), -395, &Sc_Settings::AlternarVibracion);
  auto& teclas = MakeLabel(w, panel, "Teclas", texts::En(Key::SettingsKeys),
                           0.5f, 0.5f, 0, -585, 0, 130, 34, palette::kInkSoft);
  StretchX(teclas, kMargen + 40);
  std::vector<std::string> partes = {"Card", "Titulo", "Cerrar", "Musica", "Efectos", "Silencio", "Pantalla", "Ayuda",
                                     "Movimiento", "Vibracion", "Teclas"};
  if (traspaso) {
    // The card grows at its foot for the row; the rows above stay where they were.
    GameObject* card = panel.Child("Card");
    card->rect()->sizeDelta.y = 1515;
    card->rect()->anchoredPosition.y = -32.5f;
    teclas.rect()->anchoredPosition.y = -540;
    auto abrir = [&w](void (Sc_Traspaso::*op)()) {
      return [cerrar = Op(w, &Sc_Settings::Cerrar), abrir = Call(w, "Canvas/Traspaso", op)] {
        cerrar();
        abrir();
      };
    };
    auto& fila = MakeRect(w, panel, "Traspaso", 0.5f, 0.5f, 0, -700, 0, 120);
    StretchX(fila, kMargen + 24);
    auto& llevar = MakeButton(w, fila, "Llevar", texts::En(Key::TransferButton), 0, 0.5f, 0, 0, 0, 120,
                              abrir(&Sc_Traspaso::MostrarCodigo), palette::kAccent);
    auto& usar = MakeButton(w, fila, "Usar", texts::En(Key::RedeemButton), 1, 0.5f, 0, 0, 0, 120, abrir(&Sc_Traspaso::MostrarCanje),
                            palette::kField, palette::kInk);
    for (GameObject* b : {&llevar, &usar}) {
      // Half the row each, a gap between.
      RectTransform* r = b->rect();
      r->anchorMin = {b == &llevar ? 0.0f : 0.5f, 0.5f};
      r->anchorMax = {b == &llevar ? 0.5f : 1.0f, 0.5f};
      r->pivot = {0.5f, 0.5f};
      r->anchoredPosition = {b == &llevar ? -10.0f : 10.0f, 0};
      r->sizeDelta = {-20, 120};
      b->Child("Text")->Get<Text>()->size = 32;
    }
    auto& traduccion = fila.Add<Sc_Traduccion>();
    traduccion.textos.emplace_back(Ref<Text>(llevar.Child("Text")->Get<Text>()), texts::Es(Key::TransferButton));
    traduccion.textos.emplace_back(Ref<Text>(usar.Child("Text")->Get<Text>()), texts::Es(Key::RedeemButton));
    partes.push_back("Traspaso");
  }

  // Game time may stand still under the panel (a paused game), so it settles in real time.
  auto& anim = panel.Add<Animator>();
  anim.controller = DialogIn(partes, palette::kScrim.a);
  anim.unscaledTime = true;
  panel.SetActive(false);
  s.panel = ObjRef(&panel);
  return s;
}

}  // namespace scenes
