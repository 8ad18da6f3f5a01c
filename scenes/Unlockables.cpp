// The layout of "Unlockables", the sphere skins: the back button and the gem counter at the
// top, the title, twelve tiles in four rows of three (a plate "Back2" with the selection
// ring "Outline", the skin "Esfera", the price tab "PrecioTab"), the free-gems button, the
// confirmation panel and the message panel.

#include "manager/Texts.h"
#include "scenes/MenuParts.h"
#include "scenes/Scenes.h"
#include "scenes/UiKit.h"
#include "screens/Sc_UnlockManager.h"

namespace scenes {

using namespace pe;
using namespace scenes::ui;
using texts::Key;
using namespace scenes::menu;

namespace {

template <class Op, class... A>
std::function<void()> Esferas(World& w, Op op, A... args) {
  return Call(w, "UnlockManager", op, args...);
}

// A pill with the gem and a price in its child "Precio".
GameObject& PriceTab(World& w, GameObject& parent, float ax, float ay, float x, float y, float wd, float ht) {
  auto& tab = MakePanel(w, parent, "PrecioTab", ax, ay, x, y, wd, ht, palette::kPanel, ht * 0.5f, true);
  Picture(w, tab, "Gema", "ui/gem", 0, 0.5f, ht * 0.6f, 0, ht * 0.62f, ht * 0.62f);
  MakeLabel(w, tab, "Precio", "0", 0.5f, 0.5f, ht * 0.3f, 0, wd - ht, ht, ht * 0.56f, palette::kInk, true);
  return tab;
}

void Ficha(World& w, GameObject& holder, int k) {
  const int fila = k / 3, columna = k % 3;
  auto& ficha = MakeRect(w, holder, "e" + std::to_string(k), 0.5f, 0.5f, 270.0f * static_cast<float>(columna - 1),
                         280.0f * (1.5f - static_cast<float>(fila)), 260, 270);
  ficha.Add<Button>().onClick = Esferas(w, &Sc_UnlockManager::Clicked, k);
  Picture(w, ficha, "Sombra", "Esferas/Shadow", 0.5f, 0.5f, 0, 8, 236, 236, Color(1, 1, 1, 0.7f));
  auto& plato = Picture(w, ficha, "Back2", "ui/circle", 0.5f, 0.5f, 0, 18, 210, 210);
  Picture(w, plato, "Outline", "ui/ring", 0.5f, 0.5f, 0, 0, 246, 246, palette::kAccent).SetActive(false);
  // Each skin wears one of the colour table's strong colours, in turn.
  auto& esfera = Picture(w, ficha, "Esfera", "Esferas/CirculoN" + std::to_string(k), 0.5f, 0.5f, 0, 18, 160, 160,
                         colours::kTable[1 + k % 6]);
  esfera.Add<Animator>().controller = Breathe();
  if (k == 6 || k == 7 || k == 9)
    Picture(w, esfera, "Adorno", "Esferas/Overlay" + std::to_string(k), 0.5f, 0.5f, 0, 0, 160, 160);
  if (k == 6) Picture(w, esfera, "Ojos", "Esferas/Ojos", 0.5f, 0.5f, 0, 0, 160, 160);
  PriceTab(w, ficha, 0.5f, 0, 0, 30, 190, 58);
}

}  // namespace

void BuildUnlockables(World& w) {
  auto& um = w.Create("UnlockManager").Add<Sc_UnlockManager>();
  auto& canvas = Screen(w);
  BackButton(w, canvas, Esferas(w, &Sc_UnlockManager::Regresar));
  auto& joyas = BelowNotch(GemCounter(w, canvas, "Joyas", 1, 1, -190, -100));
  // "+N" rises just left of the counter it adds to.
  auto& gain = BelowNotch(GainIndicator(w, canvas, "JoyasGain", 1, 1, -440, -100));
  gain.rect()->sizeDelta.x = 180;

  // No behaviour writes the title: the layout holds it in the game's language.
  // Under a notch the headings and the tiles move down with the top row, clear of the gem
  // counter; the subtitle is small enough for one line on a narrow phone.
  auto& titulo = BelowNotch(Heading(w, canvas, "Titulo", texts::Get(Key::SpheresTitle, w.systemLanguage == "Spanish"),
                                    -250, 120, 96, palette::kInk, true));
  auto& subtitulo = BelowNotch(Heading(w, canvas, "Subtitulo", texts::En(Key::SpheresSubtitle), -335, 60, 34,
                                       palette::kInkSoft, false));

  auto& holder = BelowNotch(MakeRect(w, canvas, "EsferasHolder", 0.5f, 0.5f, 0, -20, 810, 1120));
  for (int k = 0; k < Sc_UnlockManager::kEsferas; ++k) Ficha(w, holder, k);

  auto& gratis = WideButton(w, canvas, "GetGems", "icon/ad", texts::En(Key::SpheresFreeGemsRange), 0.5f, 0, 0, 150, 600, 130,
                            Esferas(w, &Sc_UnlockManager::ShowAd), palette::kGem, palette::kPanel);
  Picture(w, gratis, "Gema", "ui/gem", 1, 0.5f, -80, 0, 64, 64);

  // The confirmation: the question, the skin, its price, and "Yes" or "No".
  auto& panel = Scrim(w, canvas, "DesbloqueoPanel");
  auto& fondo = MakePanel(w, panel, "Fondo", 0.5f, 0.5f, 0, 0, 760, 860, palette::kPanel, 56, true);
  MakeLabel(w, fondo, "Text", texts::En(Key::UnlockQuestion), 0.5f, 1, 0, -95, 680, 100, 68, palette::kInk, true);
  auto& imagen = Picture(w, fondo, "Imagen", "Esferas/CirculoN0", 0.5f, 0.5f, 0, 60, 280, 280, palette::kAccent);
  // The parts some skins add, shown for the skin being bought.
  Picture(w, imagen, "Adorno", "", 0.5f, 0.5f, 0, 0, 280, 280).SetActive(false);
  Picture(w, imagen, "Ojos", "Esferas/Ojos", 0.5f, 0.5f, 0, 0, 280, 280).SetActive(false);
  auto& precio = PriceTab(w, fondo, 0.5f, 0.5f, 0, -150, 240, 84);
  // Yes first, as in the game's other questions (the tutorial's, the privacy question).
  MakeButton(w, fondo, "Yes", texts::En(Key::Yes), 0.5f, 0, -160, 110, 280, 120, Esferas(w, &Sc_UnlockManager::IntentarDesbloqueo));
  MakeButton(w, fondo, "No", texts::En(Key::No), 0.5f, 0, 160, 110, 280, 120, Esferas(w, &Sc_UnlockManager::CancelarDesbloqueo), palette::kField,
             palette::kInk);
  panel.Add<Animator>().controller = DialogIn({"Fondo"}, palette::kScrim.a);

  auto& display = MessagePanel(w, canvas, 0.075f);

  um.titulo = Ref<Text>(titulo.Get<Text>());
  um.subtitulo = Ref<Text>(subtitulo.Get<Text>());
  um.EsferasHolder = ObjRef(&holder);
  um.DesbloqueoPanel = ObjRef(&panel);
  um.DesbloqueoPrecio = Ref<Text>(precio.Child("Precio")->Get<Text>());
  um.DesbloqueoImage = Ref<UiImage>(imagen.Get<UiImage>());
  um.display = ObjRef(&display);
  um.joyasLabel = Ref<Text>(joyas.Child("Joyas")->Get<Text>());
  um.joyasGain = ObjRef(&gain);
}

}  // namespace scenes
