// The sound recorder screen: nine slot buttons in the colours of the game's colour table
// (two white ones for the hit and miss sounds), the panel of the selected slot with play
// and record, the choice between the player's sounds and the default ones, and the
// overlay that beats while the microphone records.
#include "manager/ColourTable.h"
#include "manager/Texts.h"
#include "scenes/CommonAnimations.h"
#include "scenes/MenuParts.h"
#include "scenes/Scenes.h"
#include "scenes/UiKit.h"
#include "sounds/Sc_Grabar.h"
#include "sounds/Sc_RecAnimBehave.h"

namespace scenes {

using namespace pe;
using namespace scenes::ui;
using texts::Key;

namespace {

const Color kWhite{1, 1, 1, 1};
constexpr float kHaloAlpha = 0.16f;
// Read when a layout is built, never while statics are being made: the table lives in
// another file.
Color Record() { return colours::kTable[3]; }  // the red of the table
Color Listen() { return colours::kTable[5]; }  // its blue

// A slot button: slightly larger, with a ring, while "Animar" is on.
ControllerPtr SlotButton() {
  static ControllerPtr c = [] {
    auto ctl = std::make_shared<AnimatorController>();
    ctl->name = "SlotButton";
    ctl->defaultState = "Normal";
    ctl->states.push_back({"Normal", 1, true, {{"", AnimProp::Scale, {{0, 1}}}, {"Anillo", AnimProp::Alpha, {{0, 0}}}}, {}});
    ctl->states.push_back({"Elegido", 0.22f, false,
                           {{"", AnimProp::Scale, {{0, 1}, {0.22f, 1.06f}}},
                            {"Anillo", AnimProp::Alpha, {{0, 0}, {0.22f, kHaloAlpha}}}},
                           {}});
    ctl->states.push_back({"Soltado", 0.18f, false,
                           {{"", AnimProp::Scale, {{0, 1.06f}, {0.18f, 1}}},
                            {"Anillo", AnimProp::Alpha, {{0, kHaloAlpha}, {0.18f, 0}}}},
                           {}});
    ctl->transitions.push_back({"Normal", "Elegido", "", "Animar", true});
    ctl->transitions.push_back({"Soltado", "Elegido", "", "Animar", true});
    ctl->transitions.push_back({"Elegido", "Soltado", "", "Animar", false});
    ctl->transitions.push_back({"Soltado", "Normal", "", "", true, true});
    return ctl;
  }();
  return c;
}

// The recording beat: the dot breathes once a second while the bar fills over the
// recording's length; leaving either state tells the recorder that it has ended.
AnimState Recording(const std::string& name, float seconds) {
  AnimState s{name, seconds, false, {}, {std::make_shared<Sc_RecAnimBehave>()}};
  std::vector<Keyframe> pulse;
  for (int beat = 0; beat < static_cast<int>(seconds); ++beat) {
    pulse.push_back({static_cast<float>(beat), 1});
    pulse.push_back({beat + 0.3f, 1.14f});
  }
  pulse.push_back({seconds, 1});
  s.tracks.push_back({"Punto", AnimProp::Scale, pulse});
  s.tracks.push_back({"Halo", AnimProp::Scale, {{0, 1}, {seconds, 1.25f}}});
  s.tracks.push_back({"Barra/Relleno", AnimProp::ScaleX, {{0, 0, false}, {seconds, 1, false}}});
  return s;
}

ControllerPtr RecBeat() {
  static ControllerPtr c = [] {
    auto ctl = std::make_shared<AnimatorController>();
    ctl->name = "RecBeat";
    ctl->defaultState = "Espera";
    ctl->states.push_back({"Espera", 1, true, {{"Barra/Relleno", AnimProp::ScaleX, {{0, 0}}}}, {}});
    ctl->states.push_back(Recording("Graba3", 3));
    ctl->states.push_back(Recording("Graba1", 1));
    ctl->transitions.push_back({"", "Graba3", "3seg", "", true, false});
    ctl->transitions.push_back({"", "Graba1", "1seg", "", true, false});
    ctl->transitions.push_back({"Graba3", "Espera", "", "", true, true});
    ctl->transitions.push_back({"Graba1", "Espera", "", "", true, true});
    return ctl;
  }();
  return c;
}

// A round button that shows only an icon.
GameObject& RoundButton(World& w, GameObject& parent, const std::string& name, const std::string& icon, float ax,
                        float ay, float x, float y, float size, Color color, Color iconColor,
                        std::function<void()> onClick) {
  auto& b = MakePanel(w, parent, name, ax, ay, x, y, size, size, color, size * 0.5f, true);
  b.Add<Button>().onClick = std::move(onClick);
  menu::Icon(w, b, "Icono", icon, size * 0.5f, iconColor);
  return b;
}

// A slot button: a soft halo (shown while selected) behind the coloured face, the slot's
// number, and the label "Text" that says when the slot has no recording.
GameObject& BuildSlot(World& w, GameObject& grid, Sc_Grabar& g, int slot) {
  const int k = slot - 1;
  // Columns at a sixth, the middle and five sixths of the grid, which takes the screen's
  // width: a tall phone's narrow canvas still holds all three.
  const float column = (1.0f + 2.0f * static_cast<float>(k % 3)) / 6.0f;
  const float y = 310.0f - 310.0f * static_cast<float>(k / 3);
  const Color color = k < 7 ? colours::kTable[static_cast<size_t>(k)] : kWhite;
  auto& b = MakeRect(w, grid, "Slot" + std::to_string(slot), column, 0.5f, 0, y, 260, 260);
  b.Add<Button>().onClick = Call(w, "RecManager", &Sc_Grabar::Reproducir, slot);
  b.Add<Animator>().controller = SlotButton();
  auto& halo = MakePanel(w, b, "Anillo", 0.5f, 0.5f, 0, 0, 300, 300, palette::kInk.WithAlpha(0), 84, false);
  halo.Get<UiImage>()->raycastTarget = false;
  auto& face = MakePanel(w, b, "Cara", 0.5f, 0.5f, 0, 0, 260, 260, color, 64, true);
  face.Get<UiImage>()->raycastTarget = false;
  MakeLabel(w, b, "Numero", std::to_string(slot), 0.5f, 0.5f, 0, 36, 200, 140, 112, palette::kInk.WithAlpha(0.75f),
            true);
  // Slots 8 and 9 are the hit and the miss sounds: the mark in the corner and, under the
  // tile, what each one sounds for (the layout writes it in the game's language).
  if (slot >= 8) {
    auto& tipo = menu::Icon(w, b, "Tipo", slot == 8 ? "icon/check" : "icon/close", 40, palette::kInk.WithAlpha(0.6f));
    tipo.rect()->anchoredPosition = {88, 88};
    const bool es = w.systemLanguage == "Spanish";
    MakeLabel(w, b, "Uso", texts::Get(slot == 8 ? Key::HitSound : Key::MissSound, es), 0.5f, 0.5f, 0, -158, 260, 44,
              32, palette::kInkSoft, true);
  }
  // Big enough to read at a glance; a long message wraps onto a second line.
  MakeLabel(w, b, "Text", "", 0.5f, 0.5f, 0, -80, 236, 80, 30, palette::kInk.WithAlpha(0.8f), true);
  g.botones[static_cast<size_t>(k)] = ObjRef(&b);
  return b;
}

void BuildSlotPanel(World& w, GameObject& canvas, Sc_Grabar& g) {
  auto& panel = MakePanel(w, canvas, "SlotPanel", 0.5f, 1, 0, -1435, 940, 240, palette::kPanel, 56, true);
  menu::StretchX(panel, 30);
  // Held at the panel's ends, so that a narrower panel keeps them inside.
  auto& fondo = MakePanel(w, panel, "Fondo", 0, 0.5f, 135, 0, 180, 180, kWhite, 48, true);
  menu::Icon(w, fondo, "Icono", "icon/speaker", 84, palette::kInk.WithAlpha(0.55f));
  RoundButton(w, panel, "PlayBtn", "icon/play", 1, 0.5f, -300, 0, 156, Listen(), kWhite,
              Call(w, "RecManager", &Sc_Grabar::Play));
  RoundButton(w, panel, "GrabarBtn", "icon/mic", 1, 0.5f, -115, 0, 156, Record(), kWhite,
              Call(w, "RecManager", &Sc_Grabar::Grabar));
  g.botones[9] = ObjRef(&panel);
}

void BuildChoice(World& w, GameObject& canvas, Sc_Grabar& g) {
  auto& row = MakeRect(w, canvas, "Eleccion", 0.5f, 0, 0, 190, 1000, 140);
  menu::StretchX(row, 20);
  // Each caption takes the half of the row beside the switch, and wraps there.
  auto half = [](GameObject& label, bool left) {
    RectTransform* rt = label.rect();
    rt->anchorMin.x = left ? 0.0f : 0.5f;
    rt->anchorMax.x = left ? 0.5f : 1.0f;
    rt->sizeDelta.x = -110;
    rt->anchoredPosition.x = left ? -55.0f : 55.0f;
  };
  auto& def = MakeLabel(w, row, "DefaultLabel", texts::En(Key::UseDefault), 0.5f, 0.5f, -320, 0, 420, 120, 40, g.grisOscuro, true);
  def.Add<Button>().onClick = Call(w, "RecManager", &Sc_Grabar::TurnDefault);
  def.Get<Text>()->align = TextAlign::Right;
  half(def, true);
  auto& cus = MakeLabel(w, row, "CustomLabel", texts::En(Key::UseMySounds), 0.5f, 0.5f, 320, 0, 420, 120, 40, g.grisClaro, true);
  cus.Add<Button>().onClick = Call(w, "RecManager", &Sc_Grabar::TurnCustom);
  cus.Get<Text>()->align = TextAlign::Left;
  half(cus, false);
  // The captions' colours are the recorder's see-through blacks; the inactive one read
  // 2.1:1 on the ground, so both are drawn over a grey copy of themselves.
  def.Get<Text>()->under = cus.Get<Text>()->under = palette::kUnderSeeThrough;

  // A switch: grey with its knob on the left for the default sounds; the "on" face, blue
  // with the knob on the right, is the object shown only while the recorded sounds are
  // chosen.
  auto& track = MakePanel(w, row, "Switch", 0.5f, 0.5f, 0, 0, 180, 96, palette::kInk.WithAlpha(0.16f), 48, false);
  track.Add<Button>().onClick = Call(w, "RecManager", &Sc_Grabar::ToggleCusDef);
  MakePanel(w, track, "Knob", 0.5f, 0.5f, -42, 0, 76, 76, kWhite, 38, true).Get<UiImage>()->raycastTarget = false;
  auto& on = MakePanel(w, track, "CustomOn", 0.5f, 0.5f, 0, 0, 180, 96, Listen(), 48, false);
  on.Get<UiImage>()->raycastTarget = false;
  MakePanel(w, on, "Knob", 0.5f, 0.5f, 42, 0, 76, 76, kWhite, 38, true).Get<UiImage>()->raycastTarget = false;
  on.SetActive(false);

  g.defaultLabel = Ref<Text>(def.Get<Text>());
  g.customLabel = Ref<Text>(cus.Get<Text>());
  g.customOBJ = ObjRef(&on);
}

void BuildRecScreen(World& w, GameObject& canvas, Sc_Grabar& g) {
  auto& screen = MakeFill(w, canvas, "RecScreen");
  screen.Add<UiImage>().color = palette::kScrim;  // takes every touch while recording
  MakePanel(w, screen, "Card", 0.5f, 0.5f, 0, 0, 640, 620, palette::kPanel, 64, true);
  auto& beat = MakeRect(w, screen, "Beat", 0.5f, 0.5f, 0, 0, 640, 620);
  auto& halo = MakePanel(w, beat, "Halo", 0.5f, 0.5f, 0, 60, 300, 300, Record().WithAlpha(0.14f), 150, false);
  halo.Get<UiImage>()->raycastTarget = false;
  auto& dot = MakePanel(w, beat, "Punto", 0.5f, 0.5f, 0, 60, 230, 230, Record(), 115, true);
  dot.Get<UiImage>()->raycastTarget = false;
  menu::Icon(w, dot, "Icono", "icon/mic", 112);
  auto& bar = MakePanel(w, beat, "Barra", 0.5f, 0.5f, 0, -190, 440, 26, palette::kInk.WithAlpha(0.1f), 13, false);
  bar.Get<UiImage>()->raycastTarget = false;
  auto& fill = MakePanel(w, bar, "Relleno", 0, 0.5f, 0, 0, 440, 26, Record(), 13, false);
  fill.rect()->pivot = {0, 0.5f};
  fill.Get<UiImage>()->raycastTarget = false;
  beat.Add<Animator>().controller = RecBeat();
  screen.SetActive(false);
  g.recScreen = ObjRef(&screen);
}

void BuildDisplay(World& w, GameObject& canvas, Sc_Grabar& g) {
  // Over the slot panel: what it says is about recording.
  auto& display = MakePanel(w, canvas, "Display", 0.5f, 1, 0, -1435, 900, 160, palette::kInk, 60, true);
  menu::StretchX(display, 50);
  display.Get<UiImage>()->raycastTarget = false;
  menu::StretchX(MakeLabel(w, display, "Text", "", 0.5f, 0.5f, 0, 0, 860, 140, 44, palette::kPanel, true), 30);
  display.Add<Animator>().controller = anim::MessagePanel();
  g.display = ObjRef(&display);
}

}  // namespace

void BuildCustoms(World& w) {
  auto& manager = w.Create("RecManager");
  auto& g = manager.Add<Sc_Grabar>();
  manager.Add<AudioSource>();

  auto& canvas = MakeCanvas(w, "Canvas");
  auto& bg = MakeFill(w, canvas, "Background");
  bg.Add<UiImage>().color = palette::kField;
  bg.Get<UiImage>()->raycastTarget = false;

  auto& back = RoundButton(w, canvas, "Back", "icon/back", 0, 1, 110, -120, 120, palette::kPanel, palette::kInk,
              Call(w, "RecManager", &Sc_Grabar::GoToMenu));
  BelowNotch(back);
  // The title keeps the back button's width clear on both sides, so it stays centred.
  auto& title = MakeLabel(w, canvas, "Titulo", texts::En(Key::MySoundsTitle), 0.5f, 1, 0, -200, 900, 120, 64, palette::kInk, true);
  menu::StretchX(title, 180);
  auto& subtitle = MakeLabel(w, canvas, "Subtitulo", texts::En(Key::MySoundsSubtitle), 0.5f, 1, 0,
                             -290, 1000, 70, 34, palette::kInkSoft);
  menu::StretchX(subtitle, 40);
  g.titulo = Ref<Text>(title.Get<Text>());
  g.subtitulo = Ref<Text>(subtitle.Get<Text>());

  auto& grid = MakeRect(w, canvas, "Slots", 0.5f, 1, 0, -810, 960, 900);
  menu::StretchX(grid, 20);
  for (int slot = 1; slot <= 9; ++slot) BuildSlot(w, grid, g, slot);
  BuildSlotPanel(w, canvas, g);
  BuildChoice(w, canvas, g);
  BuildRecScreen(w, canvas, g);
  BuildDisplay(w, canvas, g);
}

}  // namespace scenes
