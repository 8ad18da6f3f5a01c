// The layout of "Records": both records, each on its own card, the button that opens the
// leaderboards, the way back and the message panel (the manager's connection error).

#include "manager/Texts.h"
#include "scenes/MenuParts.h"
#include "scenes/Scenes.h"
#include "scenes/UiKit.h"
#include "screens/Sc_MainBotones.h"
#include "screens/Sc_Records.h"
#include "screens/Sc_VerRepeticion.h"

namespace scenes {

using namespace pe;
using namespace scenes::ui;
using texts::Key;
using namespace scenes::menu;

namespace {

// A mode's card: its colour, its name and its best score.
Text& Tarjeta(World& w, GameObject& canvas, const char* name, const char* modo, float y, Color color, Text** caption,
              const char* archivo) {
  auto& card = MakePanel(w, canvas, name, 0.5f, 0.5f, 0, y, 800, 400, palette::kPanel, 48, true);
  Picture(w, card, "Punto", "ui/circle", 0.5f, 1, -220, -80, 40, 40, color);
  auto& titulo = MakeLabel(w, card, "Modo", modo, 0.5f, 1, 20, -80, 400, 70, 46, palette::kInkSoft, true);
  *caption = titulo.Get<Text>();
  auto& best = MakeLabel(w, card, "Best", "0", 0.5f, 0.5f, 0, 10, 800, 180, 140, palette::kInk, true);
  // The best game of the mode, played back.
  auto& ver = WideButton(w, card, "Ver", "icon/play", texts::En(Key::WatchBestGame), 0.5f, 0, 0, 62, 560, 88,
                         Call(w, std::string(name) + "/Ver", &Sc_VerRepeticion::Ver), palette::kField, palette::kInk);
  auto& repeticion = ver.Add<Sc_VerRepeticion>();
  repeticion.archivo = archivo;
  repeticion.texto = Ref<Text>(ver.Child("Text")->Get<Text>());
  repeticion.textoEs = texts::Es(Key::WatchBestGame);
  return *best.Get<Text>();
}

}  // namespace

void BuildRecords(World& w) {
  w.Create("Botones").Add<Sc_MainBotones>();
  auto& records = w.Create("Records").Add<Sc_Records>();
  auto& canvas = Screen(w);
  BackButton(w, canvas, Call(w, "Botones", &Sc_MainBotones::Menu));

  auto& titulo = Heading(w, canvas, "Titulo", texts::En(Key::RecordsTitle), -250, 120, 96, palette::kInk, true);
  auto& subtitulo = Heading(w, canvas, "Subtitulo", texts::En(Key::RecordsSubtitle), -335, 60, 40, palette::kInkSoft, false);

  Text* normal = nullptr;
  Text* crazy = nullptr;
  Text& bestC = Tarjeta(w, canvas, "Normal", texts::En(Key::NormalMode), 260, colours::kTable[5], &normal,
                        "best-classic.rpl");
  Text& bestE = Tarjeta(w, canvas, "Crazy", texts::En(Key::CrazyMode), -180, palette::kInk, &crazy,
                        "best-expert.rpl");

  WideButton(w, canvas, "RankingsBtn", "icon/rankings", texts::En(Key::RankingsButton), 0.5f, 0.5f, 0, -520, 600, 140,
             Call(w, "Botones", &Sc_MainBotones::ShowLeaderboard), palette::kAccent, palette::kPanel);
  MessagePanel(w, canvas, 0.12f);

  records.titulo = Ref<Text>(titulo.Get<Text>());
  records.subtitulo = Ref<Text>(subtitulo.Get<Text>());
  records.normalLabel = Ref<Text>(normal);
  records.crazyLabel = Ref<Text>(crazy);
  records.bestC = Ref<Text>(&bestC);
  records.bestE = Ref<Text>(&bestE);
}

}  // namespace scenes
