// The layout of "Tutorial": the rules of the game on one card, in English and in Spanish
// (Sc_Tutorial shows one), the button that plays the step-by-step tutorial in a classic
// game, and the way back.

#include "scenes/MenuParts.h"
#include "scenes/Scenes.h"
#include "scenes/UiKit.h"
#include "screens/Sc_MainBotones.h"
#include "screens/Sc_Tutorial.h"

namespace scenes {

using namespace pe;
using namespace scenes::ui;
using namespace scenes::menu;

namespace {

constexpr int kReglas = 6;

const char* const kIngles[kReglas] = {
    "Coloured spheres appear to a slow breathing rhythm and drift across the field.",
    "Pick a colour on the bar at the bottom, then tap the spheres of that colour.",
    "Every hit in a row raises your multiplier up to x10; a wrong touch resets it and adds a sphere.",
    "If 10 spheres of one colour gather on the field, the game is over.",
    "Crazy Mode has only yellow, red and blue: light several at once to mix the other colours.",
    "Spend gems on boosters during a game; upgrade them and buy new spheres with your gems.",
};

const char* const kEspanol[kReglas] = {
    "Esferas de colores aparecen a un ritmo lento, como una respiración, y se mueven por el campo.",
    "Elige un color en la barra de abajo y toca las esferas de ese color.",
    "Cada acierto seguido sube tu multiplicador hasta x10; un toque equivocado lo reinicia y añade una esfera.",
    "Si se juntan 10 esferas del mismo color en el campo, pierdes.",
    "El Modo Crazy solo tiene amarillo, rojo y azul: enciende varios a la vez para mezclar los demás colores.",
    "Usa gemas en items durante el juego; mejóralos y compra nuevas esferas con tus gemas.",
};

GameObject& Reglas(World& w, GameObject& card, const char* name, const char* const (&textos)[kReglas]) {
  auto& reglas = MakeFill(w, card, name);
  for (int i = 0; i < kReglas; ++i) {
    const float y = -100 - 165.0f * static_cast<float>(i);
    Picture(w, reglas, "Punto" + std::to_string(i), "ui/circle", 0, 1, 70, y, 40, 40, colours::kTable[1 + i]);
    LeftLabel(MakeLabel(w, reglas, "Regla" + std::to_string(i), textos[i], 0, 1, 0, y, 0, 160, 34, palette::kInk), 120,
              45);
  }
  return reglas;
}

}  // namespace

void BuildTutorial(World& w) {
  w.Create("Botones").Add<Sc_MainBotones>();
  auto& tutorial = w.Create("Tutorial").Add<Sc_Tutorial>();
  auto& canvas = Screen(w);
  BackButton(w, canvas, Bind(w, "Botones", "Sc_MainBotones", "Menu"));

  auto& titulo = Heading(w, canvas, "Titulo", "HOW TO PLAY", -250, 120, 96, palette::kInk, true);
  auto& card = MakePanel(w, canvas, "Reglas", 0.5f, 0.5f, 0, 20, 0, 1080, palette::kPanel, 48, true);
  StretchX(card, 40);
  auto& ingles = Reglas(w, card, "Ingles", kIngles);
  auto& espanol = Reglas(w, card, "Espanol", kEspanol);
  espanol.SetActive(false);

  auto& jugar = WideButton(w, canvas, "JugarBtn", "icon/tutorial", "Play the tutorial", 0.5f, 0, 0, 260, 720, 140,
                           Bind(w, "Tutorial", "Sc_Tutorial", "JugarTutorial"), palette::kAccent, palette::kPanel);

  tutorial.titulo = Ref<Text>(titulo.Get<Text>());
  tutorial.ingles = ObjRef(&ingles);
  tutorial.espanol = ObjRef(&espanol);
  tutorial.jugarLabel = Ref<Text>(jugar.Child("Text")->Get<Text>());
}

}  // namespace scenes
