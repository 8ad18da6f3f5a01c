// The layout of "MainScreen": the game's frame in the world (header, footer with the colour
// bar, fitted to the screen by Sc_MainMenu) and, on the canvas "Canvas", the title, the
// play button with the mode chooser "ModesScreen", the round buttons of the other screens,
// the daily challenge's button and card "Diario", the special-features panel "Especiales",
// the privacy screen with its button, the settings button "AjustesBtn" with the settings panel, the message panel "Display" and the veil
// "FadePanel" that the manager lifts when the scene opens.
//
// Texts that no behaviour translates are kept to words both languages share ("Normal",
// "Crazy", "Extras"); the round buttons speak through their icons.

#include "manager/Sc_GameManager.h"
#include "manager/Texts.h"
#include "scenes/CommonAnimations.h"
#include "scenes/MenuParts.h"
#include "scenes/Scenes.h"
#include "scenes/SettingsPanel.h"
#include "scenes/UiKit.h"
#include "screens/Sc_Diario.h"
#include "screens/Sc_Traspaso.h"
#include "screens/Sc_FEspeciales.h"
#include "screens/Sc_MainBotones.h"
#include "screens/Sc_MainMenu.h"
#include "screens/Sc_Settings.h"
#include "screens/Sc_Traduccion.h"

namespace scenes {

using namespace pe;
using namespace scenes::ui;
using texts::Key;
using namespace scenes::menu;

namespace {

constexpr float kOrthoSize = 5;
// The footer and header cover the same share of the screen's height as in a game.
constexpr float kAltoPie = 0.11f * 2 * kOrthoSize;
constexpr float kAltoEncabezado = 0.05f * 2 * kOrthoSize;
// Sc_MainMenu gives the bars a height scale of 0.1; their sprites make up the rest.
constexpr float kEscalaBarra = 0.1f;

template <class Op, class... A>
std::function<void()> Boton(World& w, Op op, A... args) {
  return Call(w, "Botones", op, args...);
}

GameObject& WorldSprite(World& w, GameObject* parent, const std::string& name, const std::string& sprite, Vec3 at,
                        float wide, float high, Color color = Color::White(), int order = 0) {
  auto& o = w.Create(name, parent);
  o.localPosition = at;
  auto& sr = o.Add<SpriteRenderer>();
  sr.sprite = w.resources.LoadSprite(sprite);
  const float aspect = sr.sprite && sr.sprite->aspect > 0 ? sr.sprite->aspect : 1;
  sr.size = {wide, high * aspect};  // the renderer divides the height by the aspect
  sr.color = color;
  sr.order = order;
  return o;
}

// A white bar across the screen with a band of the seven colours along its inner edge.
// `lado` is +1 for the footer (band on top), -1 for the header.
void Barra(World& w, const std::string& name, float y, float alto, float lado) {
  auto& bar = WorldSprite(w, nullptr, name, "ui/bar", {0, y, 1}, 1, alto / kEscalaBarra, palette::kPanel);
  bar.localScale = {2 * kOrthoSize * 0.5625f, kEscalaBarra, 1};
  const float banda = 0.05f;  // world units
  for (int k = 0; k < 7; ++k) {
    const float x = (static_cast<float>(k) - 3) / 7;
    WorldSprite(w, &bar, "Banda" + std::to_string(k), "ui/bar",
                {x, lado * (alto - banda) * 0.5f / kEscalaBarra, 0}, 1.0f / 7, banda / kEscalaBarra, colours::kTable[k], 1);
  }
}

void BuildFrame(World& w) {
  w.camera.orthographicSize = kOrthoSize;
  w.Create("Main Camera").Add<Sc_MainMenu>();
  // The field fills the screen exactly, as in a game: a picture no larger than the screen.
  const Vec2 screen = w.screenSize();
  const float halfWide = screen.y > 0 ? kOrthoSize * screen.x / screen.y : kOrthoSize;
  WorldSprite(w, nullptr, "Fondo", "bg/field", {0, 0, 10}, 1, 1).localScale = {2 * halfWide, 2 * kOrthoSize, 1};

  // The screen's edges: they only mark where the field ends. Sc_MainMenu puts them there.
  for (const char* borde : {"BordeIz", "BordeDe", "BordeAb", "BordeAr"}) w.Create(borde);
  const float pieY = -kOrthoSize + kAltoPie * 0.5f;
  Barra(w, "Pie", pieY, kAltoPie, 1);
  Barra(w, "Encabezado", kOrthoSize - kAltoEncabezado * 0.5f, kAltoEncabezado, -1);

  // The colour bar, as in a game but only to look at. Sc_MainMenu scales it with the
  // screen's half-width, so its buttons are spaced in its own units.
  auto& paleta = w.Create("Paleta");
  paleta.localPosition = {0, pieY, 0};
  for (int k = 0; k < 7; ++k) {
    const float x = 1.76f * static_cast<float>(k - 3);
    auto& b = WorldSprite(w, &paleta, "Color" + std::to_string(k), "ui/colourButton", {x, 0.05f, 0}, 1.35f, 1.35f,
                          colours::kTable[k], 1);
    WorldSprite(w, &b, "Glifo", colours::GlyphSprite(k, false), {0, 0, 0}, 0.48f, 0.48f, Color(1, 1, 1, 0.9f), 2);
  }
}

void BuildTitle(World& w, GameObject& canvas) {
  MakeLabel(w, canvas, "Title", texts::En(Key::GameName), 0.5f, 0.76f, 0, 0, 1000, 240, 184, palette::kInk, true);
  auto& puntos = MakeRect(w, canvas, "Puntos", 0.5f, 0.76f, 0, -165, 500, 60);
  for (int k = 0; k < 7; ++k)
    Picture(w, puntos, "Punto" + std::to_string(k), "ui/circle", 0.5f, 0.5f, 66.0f * static_cast<float>(k - 3), 0, 40,
            40, colours::kTable[k]);
}

void BuildMenu(World& w, GameObject& canvas) {
  auto& menu = MakeRect(w, canvas, "Menu", 0.5f, 0.42f, 0, 0, 900, 760);
  auto& play = IconButton(w, menu, "PlayBtn", "icon/play", 0.5f, 0.5f, 0, 150, 320, Boton(w, &Sc_MainBotones::MostrarBotonesPlay),
                          palette::kAccent, palette::kPanel);
  play.Child("Icono")->rect()->anchoredPosition.x = 12;  // the triangle's weight sits left of its box
  play.Add<Animator>().controller = PlayPulse();

  struct Redondo {
    const char* name;
    const char* icon;
    std::function<void()> click;
    Key caption;
  };
  const Redondo botones[4] = {
      {"ShopBtn", "icon/shop", Boton(w, &Sc_MainBotones::GoToShop), Key::ShopButton},
      {"ExtrasBtn", "icon/skins", BindActive(w, "Canvas/Especiales", true), Key::ExtrasTitle},
      {"RecordsBtn", "icon/records", Boton(w, &Sc_MainBotones::Records), Key::RecordsButton},
      {"TutorialBtn", "icon/tutorial", Boton(w, &Sc_MainBotones::Tutorial), Key::HowToPlayButton},
  };
  // Each round button says what it opens in a caption below it.
  auto& traduccion = menu.Add<Sc_Traduccion>();
  constexpr float kPaso = 210;
  for (int i = 0; i < 4; ++i) {
    auto& b = IconButton(w, menu, botones[i].name, botones[i].icon, 0.5f, 0.5f, kPaso * (static_cast<float>(i) - 1.5f),
                         -170, 150, botones[i].click);
    // One line each, in both languages: the longest caption, "How to Play", fits the step.
    auto& etiqueta = MakeLabel(w, b, "Etiqueta", texts::En(botones[i].caption), 0.5f, 0, 0, -40, kPaso, 50, 30,
                               palette::kInk.WithAlpha(0.8f), false);
    traduccion.textos.emplace_back(Ref<Text>(etiqueta.Get<Text>()), texts::Es(botones[i].caption));
  }
  // The daily challenge, below the round buttons.
  auto& diario = WideButton(w, menu, "DiarioBtn", "icon/daily", texts::En(Key::DailyButton), 0.5f, 0.5f, 0, -395,
                            520, 120, BindActive(w, "Canvas/Diario", true), palette::kPanel, palette::kInk);
  traduccion.textos.emplace_back(Ref<Text>(diario.Child("Text")->Get<Text>()), texts::Es(Key::DailyButton));
}

// The daily challenge's card: the day, its attempt, the habit, play, the boards of today
// and yesterday, and the calendar of past days to practise. Sc_Diario fills the texts each
// time it opens.
void BuildDiario(World& w, GameObject& canvas) {
  auto& panel = Scrim(w, canvas, "Diario");
  auto& d = panel.Add<Sc_Diario>();
  MakePanel(w, panel, "Card", 0.5f, 0.5f, 0, 0, 860, 1400, palette::kPanel, 56, true);
  Picture(w, panel, "Icono", "icon/daily", 0.5f, 0.5f, 0, 610, 90, 90, palette::kInkSoft);
  auto& titulo = MakeLabel(w, panel, "Titulo", texts::En(Key::DailyTitle), 0.5f, 0.5f, 0, 520, 700, 90, 64, palette::kInk, true);
  auto& fecha = MakeLabel(w, panel, "Fecha", "", 0.5f, 0.5f, 0, 450, 700, 56, 40, palette::kInkSoft, true);
  auto& estado = MakeLabel(w, panel, "Estado", "", 0.5f, 0.5f, 0, 355, 740, 130, 34, palette::kInkSoft);
  // The habit: three numbers over their captions.
  auto& habito = MakeRect(w, panel, "Habito", 0.5f, 0.5f, 0, 215, 780, 140);
  struct Cifra {
    const char* name;
    Key caption;
    float x;
  };
  const Cifra cifras[3] = {{"Racha", Key::DailyStreak, -260}, {"Mejor", Key::DailyBestStreak, 0},
                           {"Partidas", Key::DailyGames, 260}};
  Text* numeros[3];
  Text* captions[3];
  for (int i = 0; i < 3; ++i) {
    numeros[i] = MakeLabel(w, habito, cifras[i].name, "0", 0.5f, 0.5f, cifras[i].x, 22, 250, 84, 72,
                           i == 0 ? palette::kAccent : palette::kInk, true)
                     .Get<Text>();
    captions[i] = MakeLabel(w, habito, std::string(cifras[i].name) + "Texto", texts::En(cifras[i].caption), 0.5f, 0.5f,
                            cifras[i].x, -46, 250, 44, 30, palette::kInkSoft)
                      .Get<Text>();
  }
  auto& cuenta = MakeLabel(w, panel, "CuentaAtras", "", 0.5f, 0.5f, 0, 112, 740, 50, 34, palette::kInkSoft);
  auto& jugar = WideButton(w, panel, "Jugar", "icon/play", texts::En(Key::DailyPlay), 0.5f, 0.5f, 0, -5, 700, 130,
                           Call(w, "Canvas/Diario", &Sc_Diario::Jugar), palette::kAccent, palette::kPanel);
  auto& hoy = WideButton(w, panel, "Hoy", "icon/rankings", texts::En(Key::DailyTodaysBoard), 0.5f, 0.5f, 0, -148, 700,
                         110, Call(w, "Canvas/Diario", &Sc_Diario::TablaHoy), palette::kField);
  auto& ayer = WideButton(w, panel, "Ayer", "icon/rankings", texts::En(Key::DailyYesterdaysBoard), 0.5f, 0.5f, 0, -272,
                          700, 110, Call(w, "Canvas/Diario", &Sc_Diario::TablaAyer), palette::kField);
  auto& pasados = MakeLabel(w, panel, "Pasados", texts::En(Key::DailyPastDays), 0.5f, 0.5f, 0, -378, 740, 56, 36,
                            palette::kInk, true);
  // Two weeks of past days, oldest first; each plays its day's seed as practice.
  auto& calendario = MakeRect(w, panel, "Calendario", 0.5f, 0.5f, 0, -530, 770, 230);
  for (int k = 0; k < Sc_Diario::kDias; ++k) {
    const float x = 108.0f * static_cast<float>(k % 7 - 3), y = k < 7 ? 58.0f : -58.0f;
    auto& celda = MakePanel(w, calendario, "Dia" + std::to_string(k), 0.5f, 0.5f, x, y, 96, 104, palette::kField, 24, false);
    celda.Add<Button>().onClick = Call(w, "Canvas/Diario", &Sc_Diario::PracticarDia, k);
    MakeLabel(w, celda, "Text", "", 0.5f, 0.5f, 0, 14, 96, 56, 42, palette::kInk, true);
    MakeLabel(w, celda, "Mes", "", 0.5f, 0.5f, 0, -28, 96, 34, 24, palette::kInkSoft);
  }
  IconButton(w, panel, "Cerrar", "icon/close", 0.5f, 0.5f, 340, 610, 100, BindActive(w, "Canvas/Diario", false),
             palette::kField, palette::kInkSoft);
  panel.Add<Animator>().controller = DialogIn({"Card", "Icono", "Titulo", "Fecha", "Estado", "Habito", "CuentaAtras",
                                               "Jugar", "Hoy", "Ayer", "Pasados", "Calendario", "Cerrar"},
                                              palette::kScrim.a);
  d.titulo = Ref<Text>(titulo.Get<Text>());
  d.fecha = Ref<Text>(fecha.Get<Text>());
  d.estado = Ref<Text>(estado.Get<Text>());
  d.jugarTexto = Ref<Text>(jugar.Child("Text")->Get<Text>());
  d.hoyTexto = Ref<Text>(hoy.Child("Text")->Get<Text>());
  d.ayerTexto = Ref<Text>(ayer.Child("Text")->Get<Text>());
  d.racha = Ref<Text>(numeros[0]);
  d.mejor = Ref<Text>(numeros[1]);
  d.partidas = Ref<Text>(numeros[2]);
  d.rachaTexto = Ref<Text>(captions[0]);
  d.mejorTexto = Ref<Text>(captions[1]);
  d.partidasTexto = Ref<Text>(captions[2]);
  d.cuentaAtras = Ref<Text>(cuenta.Get<Text>());
  d.pasadosTexto = Ref<Text>(pasados.Get<Text>());
  panel.SetActive(false);
}

// Carrying the progress: the code's panel, the redeeming panel, the choice between two
// saves and the moved account's message. Sc_Traspaso fills them. They open from settings,
// over everything.
void BuildTraspaso(World& w, GameObject& canvas) {
  auto& raiz = MakeRect(w, canvas, "Traspaso", 0.5f, 0.5f, 0, 0, 0, 0);
  auto& t = raiz.Add<Sc_Traspaso>();
  auto op = [&w](void (Sc_Traspaso::*operation)()) { return Call(w, "Canvas/Traspaso", operation); };
  auto cerrar = op(&Sc_Traspaso::Cerrar);

  auto& codigo = Scrim(w, canvas, "Codigo");
  MakePanel(w, codigo, "Card", 0.5f, 0.5f, 0, 0, 860, 1300, palette::kPanel, 56, true);
  MakeLabel(w, codigo, "Titulo", texts::En(Key::TransferTitle), 0.5f, 0.5f, 0, 550, 600, 80, 52, palette::kInk, true);
  IconButton(w, codigo, "Cerrar", "icon/close", 0.5f, 0.5f, 340, 560, 100, cerrar, palette::kField, palette::kInkSoft);
  MakeLabel(w, codigo, "Codigo", "", 0.5f, 0.5f, 0, 420, 760, 120, 96, palette::kInk, true);
  auto& qr = MakeRect(w, codigo, "Qr", 0.5f, 0.5f, 0, 20, 560, 560);
  auto& imagen = qr.Add<UiImage>();
  imagen.color = Color{1, 1, 1, 0};
  imagen.raycastTarget = false;
  MakeLabel(w, codigo, "Caduca", "", 0.5f, 0.5f, 0, -325, 760, 100, 34, palette::kInkSoft);
  MakeLabel(w, codigo, "Explica", texts::En(Key::TransferExplain), 0.5f, 0.5f, 0, -480, 760, 170, 34, palette::kInkSoft);
  codigo.SetActive(false);

  auto& canje = Scrim(w, canvas, "Canje");
  MakePanel(w, canje, "Card", 0.5f, 0.5f, 0, 0, 860, 900, palette::kPanel, 56, true);
  MakeLabel(w, canje, "Titulo", texts::En(Key::RedeemTitle), 0.5f, 0.5f, 0, 350, 600, 80, 52, palette::kInk, true);
  IconButton(w, canje, "Cerrar", "icon/close", 0.5f, 0.5f, 340, 360, 100, cerrar, palette::kField, palette::kInkSoft);
  MakeLabel(w, canje, "Explica", texts::En(Key::RedeemExplain), 0.5f, 0.5f, 0, 200, 760, 170, 36, palette::kInkSoft);
  auto& campo = MakePanel(w, canje, "Campo", 0.5f, 0.5f, 0, 30, 620, 130, palette::kField, 30, false);
  MakeLabel(w, campo, "Text", "XXXX-XXXX", 0.5f, 0.5f, 0, 0, 600, 120, 80, palette::kInk, true);
  MakeButton(w, canje, "Traer", texts::En(Key::RedeemGo), 0.5f, 0.5f, 0, -140, 620, 130, op(&Sc_Traspaso::Canjear));
  MakeLabel(w, canje, "Mensaje", "", 0.5f, 0.5f, 0, -300, 760, 130, 36, palette::kInk);
  canje.SetActive(false);

  auto& nube = Scrim(w, canvas, "Nube");
  MakePanel(w, nube, "Card", 0.5f, 0.5f, 0, 0, 860, 860, palette::kPanel, 56, true);
  MakeLabel(w, nube, "Titulo", texts::En(Key::CloudChooseTitle), 0.5f, 0.5f, 0, 330, 760, 80, 52, palette::kInk, true);
  MakeLabel(w, nube, "Explica", texts::En(Key::CloudChooseText), 0.5f, 0.5f, 0, 200, 760, 130, 36, palette::kInkSoft);
  MakeButton(w, nube, "Primero", "", 0.5f, 0.5f, 0, 10, 760, 160, op(&Sc_Traspaso::ElegirPrimero));
  MakeButton(w, nube, "Segundo", "", 0.5f, 0.5f, 0, -190, 760, 160, op(&Sc_Traspaso::ElegirSegundo), palette::kField, palette::kInk);
  for (const char* b : {"Primero", "Segundo"}) nube.Child(b)->Child("Text")->Get<Text>()->size = 36;
  nube.SetActive(false);

  auto& movida = Scrim(w, canvas, "Movida");
  MakePanel(w, movida, "Card", 0.5f, 0.5f, 0, 0, 860, 760, palette::kPanel, 56, true);
  Picture(w, movida, "Icono", "icon/lock", 0.5f, 0.5f, 0, 280, 90, 90, palette::kInkSoft);
  MakeLabel(w, movida, "Texto", texts::En(Key::AccountMoved), 0.5f, 0.5f, 0, 110, 740, 220, 42, palette::kInk);
  MakeButton(w, movida, "Nueva", texts::En(Key::AccountNew), 0.5f, 0.5f, 0, -130, 620, 120, op(&Sc_Traspaso::CuentaNueva),
             palette::kField, palette::kInk);
  movida.Child("Nueva")->Child("Text")->Get<Text>()->size = 38;
  MakeButton(w, movida, "Vale", "OK", 0.5f, 0.5f, 0, -270, 620, 120, cerrar);
  movida.SetActive(false);

  // The layout is written in English; the behaviour's panels say it in Spanish too.
  auto& traduccion = raiz.Add<Sc_Traduccion>();
  for (auto [o, key] : {std::pair{codigo.Child("Titulo"), Key::TransferTitle}, {codigo.Child("Explica"), Key::TransferExplain},
                        {canje.Child("Titulo"), Key::RedeemTitle}, {canje.Child("Explica"), Key::RedeemExplain},
                        {canje.Child("Traer")->Child("Text"), Key::RedeemGo}, {nube.Child("Titulo"), Key::CloudChooseTitle},
                        {nube.Child("Explica"), Key::CloudChooseText}, {movida.Child("Texto"), Key::AccountMoved},
                        {movida.Child("Nueva")->Child("Text"), Key::AccountNew}})
    traduccion.textos.emplace_back(Ref<Text>(o->Get<Text>()), texts::Es(key));
  t.codigo = ObjRef(&codigo);
  t.canje = ObjRef(&canje);
  t.nube = ObjRef(&nube);
  t.movida = ObjRef(&movida);
}

// A mode of the chooser: a big button with the mode's name and its best score below it.
void Modo(World& w, GameObject& parent, const char* name, const char* caption, const char* best, float y, bool dificil,
          Color face) {
  auto& b = MakePanel(w, parent, name, 0.5f, 0.5f, 0, y, 720, 250, face, 60, true);
  b.Add<Button>().onClick = Boton(w, &Sc_MainBotones::GoToGame, dificil);
  const Color ink = ReadableOn(face, palette::kPanel);
  MakeLabel(w, b, "Text", caption, 0.5f, 0.5f, 0, 38, 640, 110, 80, ink, true);
  MakeLabel(w, b, best, std::string(texts::En(Key::BestPrefix)) + "0", 0.5f, 0.5f, 0, -62, 640, 60, 40, ink);
}

void BuildModes(World& w, GameObject& canvas) {
  auto& modos = Scrim(w, canvas, "ModesScreen");
  MakePanel(w, modos, "Card", 0.5f, 0.5f, 0, 0, 820, 820, palette::kPanel, 56, true);
  Picture(w, modos, "Icono", "icon/play", 0.5f, 0.5f, 0, 325, 90, 90, palette::kInkSoft);
  Modo(w, modos, "Classic", texts::En(Key::ModeNormal), "BestC", 120, false, palette::kAccent);
  Modo(w, modos, "Expert", texts::En(Key::ModeCrazy), "BestE", -185, true, palette::kInk);
  IconButton(w, modos, "Cerrar", "icon/close", 0.5f, 0.5f, 320, 320, 100, BindActive(w, "Canvas/ModesScreen", false),
             palette::kField, palette::kInkSoft);
  modos.Add<Animator>().controller = DialogIn({"Card", "Icono", "Classic", "Expert", "Cerrar"}, palette::kScrim.a);
  modos.SetActive(false);
}

// The special features: gems, free gems, the custom sounds, the sphere skins, the rankings.
Sc_FEspeciales& BuildEspeciales(World& w, GameObject& canvas) {
  auto& panel = Scrim(w, canvas, "Especiales");
  auto& fe = panel.Add<Sc_FEspeciales>();
  MakePanel(w, panel, "Card", 0.5f, 0.5f, 0, 0, 820, 1000, palette::kPanel, 56, true);
  MakeLabel(w, panel, "Titulo", texts::En(Key::ExtrasTitle), 0.5f, 0.5f, 0, 400, 600, 110, 80, palette::kInk, true);
  auto& joyas = GemCounter(w, panel, "Joyas", 0.5f, 0.5f, 0, 280);
  auto& gain = GainIndicator(w, panel, "JoyasGain", 0.5f, 0.5f, 260, 280);
  auto& sonidos = WideButton(w, panel, "Sonidos", "icon/sounds", texts::En(Key::MySoundsButton), 0.5f, 0.5f, 0, 130, 680, 130,
                             Boton(w, &Sc_MainBotones::Customize), palette::kField);
  auto& esferas = WideButton(w, panel, "Esferas", "icon/spheres", texts::En(Key::SpheresButton), 0.5f, 0.5f, 0, -20, 680, 130,
                             Boton(w, &Sc_MainBotones::GoToUnlockables), palette::kField);
  auto& ranks = WideButton(w, panel, "Rankings", "icon/rankings", texts::En(Key::RankingsButton), 0.5f, 0.5f, 0, -170, 680, 130,
                           Boton(w, &Sc_MainBotones::ShowLeaderboard), palette::kField);
  auto& gratis = WideButton(w, panel, "GemasGratis", "icon/ad", texts::En(Key::FreeGemsRange), 0.5f, 0.5f, 0, -345, 680, 130,
                            Call(w, "Canvas/Especiales", &Sc_FEspeciales::ShowAd), palette::kGem, palette::kPanel);
  TrailingPicture(w, gratis, "Gema", "ui/gem");
  IconButton(w, panel, "Cerrar", "icon/close", 0.5f, 0.5f, 320, 410, 100, BindActive(w, "Canvas/Especiales", false),
             palette::kField, palette::kInkSoft);
  panel.Add<Animator>().controller = DialogIn(
      {"Card", "Titulo", "Joyas", "Sonidos", "Esferas", "Rankings", "GemasGratis", "Cerrar"}, palette::kScrim.a);

  fe.JoyasText = Ref<Text>(joyas.Child("Joyas")->Get<Text>());
  fe.JoyasGain = ObjRef(&gain);
  fe.customLabel = Ref<Text>(sonidos.Child("Text")->Get<Text>());
  fe.desbloqueablesLabel = Ref<Text>(esferas.Child("Text")->Get<Text>());
  fe.ranksLabel = Ref<Text>(ranks.Child("Text")->Get<Text>());
  panel.SetActive(false);
  return fe;
}

void BuildPrivacyScreen(World& w, GameObject& canvas) {
  auto& screen = Scrim(w, canvas, "PrivacyScreen");
  // The buttons and texts are the screen's own children; the card is drawn behind them.
  MakePanel(w, screen, "Card", 0.5f, 0.5f, 0, 0, 840, 1000);
  Picture(w, screen, "Icono", "icon/lock", 0.5f, 0.5f, 0, 400, 90, 90, palette::kInkSoft);
  MakeLabel(w, screen, "TextoIngles",
            texts::En(Key::PrivacyQuestion),
            0.5f, 0.5f, 0, 60, 780, 560, 44, palette::kInkSoft);
  MakeLabel(w, screen, "TextoEspanol",
            texts::Es(Key::PrivacyQuestion),
            0.5f, 0.5f, 0, 60, 780, 560, 44, palette::kInkSoft)
      .SetActive(false);
  MakeButton(w, screen, "AceptarBTN", texts::En(Key::PrivacyAccept), 0.5f, 0.5f, -200, -370, 340, 130, Boton(w, &Sc_MainBotones::GDPRAcceptance, true),
             palette::kGood);
  MakeButton(w, screen, "DeclinarBTN", texts::En(Key::PrivacyDecline), 0.5f, 0.5f, 200, -370, 340, 130,
             Boton(w, &Sc_MainBotones::GDPRAcceptance, false), palette::kInkSoft);
  screen.SetActive(false);
}

}  // namespace

void BuildMainScreen(World& w) {
  auto& gm = w.Create("GameManager");
  gm.Add<Sc_GameManager>();
  w.Create("Botones").Add<Sc_MainBotones>();
  BuildFrame(w);

  auto& canvas = MakeCanvas(w, "Canvas");
  BuildTitle(w, canvas);
  BuildMenu(w, canvas);
  IconButton(w, canvas, "PrivacyButton", "icon/lock", 0, 0, 100, 320, 110, Boton(w, &Sc_MainBotones::GDPRAcceptanceShow),
             palette::kPanel, palette::kInkSoft)
      .SetActive(false);
  // The gear lies under the dialogs: while one is open its veil covers the gear and takes
  // its touches. The settings panel itself opens over everything.
  BelowNotch(IconButton(w, canvas, "AjustesBtn", "icon/settings", 1, 1, -100, -190, 120,
                        Call(w, "Ajustes", &Sc_Settings::Abrir), palette::kPanel, palette::kInkSoft));
  BuildModes(w, canvas);
  BuildDiario(w, canvas);
  Sc_FEspeciales& especiales = BuildEspeciales(w, canvas);
  BuildPrivacyScreen(w, canvas);
  BuildSettingsPanel(w, canvas, true);
  BuildTraspaso(w, canvas);

  // Between the colour bar and the daily button, covering neither.
  auto& display = MessagePanel(w, canvas, 0.146f, 124);
  especiales.display = ObjRef(&display);

  auto& fade = MakeFill(w, canvas, "FadePanel");
  auto& veil = fade.Add<UiImage>();
  veil.color = palette::kField;
  veil.raycastTarget = false;
  fade.Add<Animator>().controller = anim::FadePanel();
}

}  // namespace scenes
