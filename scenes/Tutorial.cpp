// The layout of "Tutorial": the rules of the game on one card, in English and in Spanish
// (Sc_Tutorial shows one), the button that plays the step-by-step tutorial in a classic
// game, and the way back.

#include "manager/Texts.h"
#include "scenes/MenuParts.h"
#include "scenes/Scenes.h"
#include "scenes/UiKit.h"
#include "screens/Sc_MainBotones.h"
#include "screens/Sc_Tutorial.h"

namespace scenes {

using namespace pe;
using namespace scenes::ui;
using texts::Key;
using namespace scenes::menu;

namespace {

constexpr int kReglas = 6;
static_assert(static_cast<int>(Key::Rule6) - static_cast<int>(Key::Rule1) + 1 == kReglas);

// The rules in one language, a coloured dot before each.
GameObject& Reglas(World& w, GameObject& card, const char* name, bool spanish) {
  auto& reglas = MakeFill(w, card, name);
  for (int i = 0; i < kReglas; ++i) {
    const float y = -100 - 165.0f * static_cast<float>(i);
    Picture(w, reglas, "Punto" + std::to_string(i), "ui/circle", 0, 1, 70, y, 40, 40, colours::kTable[1 + i]);
    LeftLabel(MakeLabel(w, reglas, "Regla" + std::to_string(i), texts::Get(texts::Nth(Key::Rule1, i), spanish), 0, 1, 0, y, 0, 160, 34, palette::kInk), 120,
              45);
  }
  return reglas;
}

}  // namespace

void BuildTutorial(World& w) {
  w.Create("Botones").Add<Sc_MainBotones>();
  auto& tutorial = w.Create("Tutorial").Add<Sc_Tutorial>();
  auto& canvas = Screen(w);
  BackButton(w, canvas, Call(w, "Botones", &Sc_MainBotones::Menu));

  auto& titulo = Heading(w, canvas, "Titulo", texts::En(Key::HowToPlayTitle), -250, 120, 64, palette::kInk, true);
  StretchX(titulo, 180);  // the back button's width clear on both sides, still centred
  auto& card = MakePanel(w, canvas, "Reglas", 0.5f, 0.5f, 0, 20, 0, 1080, palette::kPanel, 48, true);
  StretchX(card, 40);
  auto& ingles = Reglas(w, card, "Ingles", false);
  auto& espanol = Reglas(w, card, "Espanol", true);
  espanol.SetActive(false);

  auto& jugar = WideButton(w, canvas, "JugarBtn", "icon/tutorial", texts::En(Key::PlayTheTutorial), 0.5f, 0, 0, 260, 720, 140,
                           Call(w, "Tutorial", &Sc_Tutorial::JugarTutorial), palette::kAccent, palette::kPanel);

  tutorial.titulo = Ref<Text>(titulo.Get<Text>());
  tutorial.ingles = ObjRef(&ingles);
  tutorial.espanol = ObjRef(&espanol);
  tutorial.jugarLabel = Ref<Text>(jugar.Child("Text")->Get<Text>());
}

}  // namespace scenes
