// The layout of "ClassicGame": one game, classic or expert. The world holds the field, the
// spheres, the footer with the colour bar and the header; two canvases hold the score and
// controls (HUD) and the end of a game with its screens (Overlay).
//
// Depth: lower z is in front. Background z 10, the faint score on the field z 8, spheres
// between 1.5 and 2, the dark hazard veil 1.2, footer and header at 1 (they cover spheres
// that drift under them), the colour buttons and their selection marks at 0 in front of
// the footer. Everything on a canvas is drawn over the world.

#include <algorithm>
#include <string>
#include <tuple>

#include "gameplay/Sc_Circle.h"
#include "gameplay/Sc_ColourAid.h"
#include "gameplay/Layers.h"
#include "gameplay/Sc_Gameplay.h"
#include "manager/ColourTable.h"
#include "manager/Sc_GameManager.h"
#include "manager/Texts.h"
#include "modifiers/Sc_Paleta.h"
#include "scenes/Animations.h"
#include "scenes/CommonAnimations.h"
#include "scenes/GameAssets.h"
#include "scenes/MenuParts.h"
#include "screens/Sc_Carrera.h"
#include "screens/Sc_Compartir.h"
#include "screens/Sc_EstadoPartida.h"
#include "screens/Sc_VerRepeticion.h"
#include "scenes/PausePanel.h"
#include "scenes/Scenes.h"
#include "scenes/UiKit.h"
#include "scenes/content/Sprites.h"
#include "sounds/Sc_FXPlayer.h"

namespace scenes {

using namespace pe;
using namespace scenes::ui;
using texts::Key;

namespace {

// World units from the centre of the screen to its top edge: the field is ten units high
// on every screen, and as wide as the screen's shape allows.
constexpr float kOrthoSize = 5;

// A sphere's one push is up to 300 per axis for one physics step of 1/60 s, so it drifts
// at up to 300 / 60 / mass units per second on each axis. With a mass of 5 that is 1 unit
// a second at most (a tenth of the screen's height), about 0.5 on average: on a phone-sized
// field (10 units high, 5.6 wide in portrait) a sphere takes five seconds or more to cross
// the screen, slow enough to follow and pick out, fast enough to keep the field moving.
constexpr float kMasaEsfera = 5;
// The ball's touch radius, in the sphere's own units: a little larger than the drawn ball
// (0.45 of the sphere) so a fingertip at its edge still counts.
constexpr float kRadioToque = 0.26f;

// The banner of the game's first words and taunts, in canvas units: narrower than the
// pause panel's card (720) so that the card hides it whole.
constexpr float kAnchoBanner = 680;
constexpr float kAltoBanner = 230;

// A new record shines in the colour table's yellow.
Color Oro() { return colours::kTable[1]; }

// A world sprite: drawn centred on its object, `size` (width, height) in the object's units
// whatever the shape of the picture.
GameObject& WorldSprite(World& w, GameObject* parent, const std::string& name, const std::string& sprite, Vec3 at,
                        Vec2 size, Color color = Color::White(), int order = 0) {
  auto& o = w.Create(name, parent);
  o.localPosition = at;
  auto& sr = o.Add<SpriteRenderer>();
  sr.sprite = w.resources.LoadSprite(sprite);
  // A renderer draws a picture one unit wide and 1 / aspect high.
  const float aspect = sr.sprite && sr.sprite->aspect > 0 ? sr.sprite->aspect : 1;
  sr.size = {size.x, size.y * aspect};
  sr.color = color;
  sr.order = order;
  return o;
}

using menu::IconButton;
using menu::Picture;

GameObject& Veil(World& w, GameObject& parent, const std::string& name, const std::string& sprite, Color color) {
  auto& o = MakeFill(w, parent, name);
  auto& img = o.Add<UiImage>();
  if (!sprite.empty()) img.sprite = w.resources.LoadSprite(sprite);
  img.color = color;
  img.raycastTarget = false;
  return o;
}

Text& TextOf(GameObject& o) { return *o.Get<Text>(); }

// The tutorial's arrow: the "back" pictogram turned a quarter to the left, so that it
// points down at the colour bar.
const char* const kFlechaAbajo = "icon/down";

void RegisterArrowDown(World& w) {
  if (w.resources.sprites.count(kFlechaAbajo)) return;
  auto s = std::make_shared<Sprite>();
  s->name = kFlechaAbajo;
  s->aspect = 1;
  s->generate = [](int wd, int ht) {
    const int n = std::max(4, std::max(wd, ht));
    const Image left = content::Icon("back", n);
    Image down(n, n);
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) std::copy_n(left.at(x, y), 4, down.at(y, n - 1 - x));
    return down;
  };
  w.resources.sprites[s->name] = s;
}

// ---------------------------------------------------------------- world

GameObject& BuildSphereTemplate(World& w, Sc_Gameplay& g) {
  auto& tpl = w.CreateTemplate("Circulo");
  tpl.layer = layers::kSpheres;
  tpl.tag = layers::kSphereTag;
  tpl.Add<Rigidbody2D>().mass = kMasaEsfera;
  tpl.Add<Collider2D>().radius = kRadioToque;
  auto& circle = tpl.Add<Sc_Circle>();
  WorldSprite(w, &tpl, "Sombra", "Esferas/Shadow", {0, 0, 0}, {anim::kTamanoBola, anim::kTamanoBola},
              Color(1, 1, 1, 0.8f), 0);
  auto& cuerpo = w.Create("CirculoSprite", &tpl);
  cuerpo.localScale = {anim::kTamanoBola, anim::kTamanoBola, 1};
  cuerpo.Add<Animator>().controller = g.beatNormal;
  auto& bola = WorldSprite(w, &cuerpo, "Esfera", "Esferas/CirculoN0", {0, 0, 0}, {1, 1}, Color::White(), 1);
  WorldSprite(w, &cuerpo, "New Sprite", "", {0, 0, 0}, {1, 1}, Color::White(), 2).SetActive(false);
  WorldSprite(w, &cuerpo, "Ojos", "Esferas/Ojos", {0, 0, 0}, {1, 1}, Color::White(), 3).SetActive(false);
  circle.sR = Ref<SpriteRenderer>(bola.Get<SpriteRenderer>());
  // The colour-vision aid: a dark badge at the ball's lower right, clear of every skin's
  // face, with the glyph of the sphere's colour (Sc_ColourAid shows it).
  auto& glifo = WorldSprite(w, &tpl, "Glifo", "ui/circle", {0.15f, -0.15f, 0}, {0.24f, 0.24f}, palette::kInk, 5);
  WorldSprite(w, &glifo, "Marca", colours::GlyphSprite(0, false), {0, 0, 0}, {0.2f, 0.2f}, Color::White(), 6);
  glifo.SetActive(false);
  tpl.Add<Sc_ColourAid>();
  return tpl;
}

// A white bar across the screen with a strip of the active colour ("Cuadrado") along its
// inner edge and a soft shadow falling onto the field. `lado` is +1 for the footer (inner
// edge on top), -1 for the header.
GameObject& BuildBar(World& w, const std::string& name, float y, float height, float lado, float strip) {
  auto& bar = WorldSprite(w, nullptr, name, "ui/bar", {0, y, 1}, {1, 1}, palette::kPanel, 0);
  bar.localScale = {2 * kOrthoSize * 0.5625f, height, 1};
  WorldSprite(w, &bar, "Sombra", "fx/sombraBarra", {0, lado * 0.18f, 0}, {1.04f, 1.4f}, Color(1, 1, 1, 0.35f), -1);
  WorldSprite(w, &bar, "Cuadrado", "ui/bar", {0, lado * (0.5f - strip / 2), 0}, {1, strip}, colours::kTable[0], 1);
  return bar;
}

void BuildPalette(World& w, Sc_Gameplay& g, Vec3 at) {
  // The bar's buttons stand at local z 1, in front of the footer: the holder turns the
  // depth axis round so that local z 1 lands at world z 0.
  auto& holder = w.Create("Barra");
  holder.localScale = {1, 1, -1};
  auto& paleta = w.Create("Paleta", &holder);
  paleta.SetPosition(at);
  paleta.localScale = {0.675f, 0.675f, 1};
  paleta.Add<Sc_Paleta>();  // the shuffle hazard rearranges the bar through it
  for (int k = 0; k < 7; ++k) {
    const float x = -3.3f + 1.1f * static_cast<float>(k);
    auto& b = WorldSprite(w, &paleta, colours::ButtonName(k), "ui/colourButton", {x, 0, 1}, {0.84f, 0.84f}, colours::kTable[k], 1);
    b.layer = layers::kColourBar;
    b.tag = layers::kColourButtonTag;
    b.Add<Collider2D>().radius = 0.5f;
    WorldSprite(w, &b, "Glifo", colours::GlyphSprite(k, false), {0, 0, 0}, {0.3f, 0.3f}, Color(1, 1, 1, 0.9f), 2);
    b.Add<Sc_ColourAid>();
    // The button's key, shown once the player has used the keyboard (Sc_PlayKeys).
    auto& tecla = w.Create("Tecla", &b);
    tecla.localPosition = {0.42f, 0.4f, 0};
    auto& t = tecla.Add<Text>();
    t.size = 0.3f;
    t.bold = true;
    t.color = palette::kInkSoft;
    tecla.SetActive(false);
  }
  for (int k = 0; k < 7; ++k) {
    const float x = -3.3f + 1.1f * static_cast<float>(k);
    auto& mark = WorldSprite(w, &paleta, "I" + std::to_string(k), "ui/counter", {x, -0.5f, 0}, {0.6f, 0.5f},
                             colours::kTable[k], 2);
    mark.localScale = {0.8f, 0, 0};  // no spheres yet
    g.indicadores[static_cast<size_t>(k)] = ObjRef(&mark);
  }
  const float marcas[3] = {-3.3f, 0, 2.2f};  // classic home of the one mark; red and blue
  for (int k = 0; k < 3; ++k) {
    auto& mark = WorldSprite(w, &paleta, "Indicador" + std::to_string(k + 1), "ui/selection", {marcas[k], 0, 1},
                             {1.18f, 1.18f}, palette::kInk, 3);
    g.indi[static_cast<size_t>(k)] = ObjRef(&mark);
  }
}

void BuildWorld(World& w, Sc_Gameplay& g) {
  const float W = 2 * kOrthoSize * 0.5625f, H = 2 * kOrthoSize;
  WorldSprite(w, nullptr, "Fondo", "bg/field", {0, 0, 10}, {1, 1}).localScale = {W, H, 1};
  auto& marcador = w.Create("PuntosFondo");
  marcador.localPosition = {0, 0.6f, 8};
  auto& mt = marcador.Add<Text>();
  mt.text = "0";
  mt.size = 2.4f;
  mt.bold = true;
  mt.color = palette::kInk.WithAlpha(0.06f);
  g.textMeshPuntos = Ref<Text>(&mt);

  // Edges of the screen; they only mark where the field ends and stop nothing.
  auto& izq = w.Create("BordeIz");
  izq.localPosition = {-W / 2, 0, 0};
  izq.localScale = {0.1f, -H, 1};
  auto& der = w.Create("BordeDe");
  der.localPosition = {W / 2, 0, 0};
  der.localScale = {0.1f, -H, 1};
  auto& aba = w.Create("BordeAb");
  aba.localPosition = {0, -kOrthoSize, 0};
  aba.localScale = {W, 0.1f, 1};
  auto& arr = w.Create("BordeAr");
  arr.localPosition = {0, kOrthoSize, 0};
  arr.localScale = {W, 0.1f, 1};

  auto& veil = WorldSprite(w, nullptr, "Peligro1", "fx/hazard0", {0, 0, 1.2f}, {1, 1});
  veil.localScale = {W, H, 1};
  veil.SetActive(false);
  g.hazards[0] = ObjRef(&veil);

  const float pieY = -kOrthoSize + 0.055f * H;
  BuildBar(w, "Pie", pieY, 0.11f * H, 1, 0.06f);
  BuildBar(w, "Encabezado", kOrthoSize - 0.025f * H, 0.05f * H, -1, 0.12f);
  BuildPalette(w, g, {0, pieY, 1});

  auto& fx = WorldSprite(w, nullptr, "Estallido", "fx/hitBurst", {0, 0, 1.5f}, {1, 1}, palette::kInkSoft, 5);
  fx.Add<Animator>().controller = anim::HitBurst();
  fx.SetActive(false);
  g.prt = ObjRef(&fx);

  auto& audio = w.Create("Audio");
  for (int k = 0; k < 9; ++k) {
    auto& o = w.Create("s" + std::to_string(k + 1), &audio);
    auto& src = o.Add<AudioSource>();
    if (k < 7) {
      // A colour's layer loops all game long and is silent while it has no spheres.
      src.clip = w.resources.LoadClip("music/layer" + std::to_string(k));
      src.loop = true;
      src.volume = 0;
      src.group = MixGroup::Music;
    } else {
      src.clip = w.resources.LoadClip(k == 7 ? "fx/hit" : "fx/error");
    }
    g.sonidos[static_cast<size_t>(k)] = Ref<AudioSource>(&src);
  }
  w.Create("scratch", &audio).Add<AudioSource>().clip = w.resources.LoadClip("fx/end");
  auto& item = w.Create("ItemSound", &audio).Add<AudioSource>();
  item.clip = w.resources.LoadClip("fx/booster");
  g.itemsound = Ref<AudioSource>(&item);
}

// ---------------------------------------------------------------- HUD

// The booster cards: pills in the footer's band above the colour bar (the footer grows to
// hold them in games that offer boosters), clear of every sphere of the field.
void BuildBoosterPanel(World& w, GameObject& hud, Sc_Gameplay& g) {
  constexpr float kAncho = 250, kAlto = 104, kHueco = 24;
  auto& panel = MakeRect(w, hud, "Items", 0.5f, Sc_Gameplay::kFooterShare + Sc_Gameplay::kBoosterBandShare / 2, 0, 0,
                         3 * kAncho + 2 * kHueco, kAlto);
  for (int k = 0; k < 3; ++k) {
    const std::string n = std::to_string(k);
    auto press = Call(w, "Gameplay", &Sc_Gameplay::ActivarItem, k);
    auto& entry = MakePanel(w, panel, n, 0.5f, 0.5f, (kAncho + kHueco) * static_cast<float>(k - 1), 0, kAncho, kAlto,
                            palette::kField, kAlto / 2, true);
    entry.Add<Button>().onClick = press;
    auto& icono = MakeRect(w, entry, n, 0, 0.5f, 56, 0, 84, 84);
    auto& img = icono.Add<UiImage>();
    img.sprite = w.resources.LoadSprite("ui/booster" + n);
    img.preserveAspect = true;
    icono.Add<Button>().onClick = press;
    // The uses left on a dark badge at the icon's shoulder.
    auto& usos = MakeLabel(w, entry, "Contador", "0", 0, 0.5f, 96, 30, 44, 44, 30, palette::kPanel, true);
    auto& insignia = usos.Add<UiImage>();
    insignia.color = palette::kInk;
    insignia.cornerRadius = 22;
    insignia.raycastTarget = false;
    Picture(w, entry, "Gema", "ui/gem", 0.5f, 0.5f, 22, 0, 34, 34);
    auto& costo = MakeLabel(w, entry, "Costo", "0", 0.5f, 0.5f, 82, 0, 76, 50, 40, palette::kInk, true);
    TextOf(costo).align = TextAlign::Left;
    auto& tapa = MakePanel(w, entry, "Tapa", 0.5f, 0.5f, 0, 0, kAncho, kAlto, palette::kPanel.WithAlpha(0.72f), kAlto / 2,
                           false);
    tapa.SetActive(false);
  }
  g.itemsPanel = ObjRef(&panel);
}

// Returns the race against the day's best, whose summary the end card holds.
Sc_Carrera& BuildHud(World& w, Sc_Gameplay& g) {
  auto& hud = MakeCanvas(w, "HUD", 0);

  // On the header: pause at the left, the score in the middle, the gems at the right.
  auto& puntos = MakeLabel(w, hud, "Puntos", "0", 0.5f, 1, 0, -48, 520, 90, 62, palette::kInk, true);
  g.textPuntos = Ref<Text>(&TextOf(puntos));
  // Under the score, in the daily game: how it stands against the day's best game.
  auto& carrera = MakeLabel(w, hud, "Carrera", "", 0.5f, 1, 0, -112, 640, 48, 34, palette::kInkSoft, true);
  auto& race = carrera.Add<Sc_Carrera>();
  race.linea = Ref<Text>(&TextOf(carrera));
  // The count a little right of the gem, with room for five digits before the edge.
  Picture(w, hud, "Gema", "ui/gem", 1, 1, -215, -48, 52, 52);
  auto& joyas = MakeLabel(w, hud, "Joyas", "0", 1, 1, -92, -48, 166, 80, 46, palette::kInk, true);
  TextOf(joyas).align = TextAlign::Left;
  g.joyasLabel = Ref<Text>(&TextOf(joyas));

  for (int k = 0; k < 2; ++k) {
    const bool x10 = k == 1;
    auto& pop = MakeLabel(w, hud, x10 ? "MultiplicadorX" : "Multiplicador", "+1", 0.5f, 1, 0, -175, 440, 120,
                          x10 ? 96 : 72, x10 ? palette::kGem : palette::kInk, true);
    auto& a = pop.Add<Animator>();
    a.controller = anim::PointsPopup();
    (x10 ? g.textMultiplierX : g.textMultiplier) = Ref<Text>(&TextOf(pop));
    (x10 ? g.animMultiplierX : g.animMultiplier) = Ref<Animator>(&a);
  }

  // Running boosters: their badge and seconds left, down the left side.
  ObjRef* iconos[3] = {&g.icon0, &g.icon1, &g.icon2};
  for (int k = 0; k < 3; ++k) {
    const float y = -200 - 120.0f * static_cast<float>(k);
    auto& icon = Picture(w, hud, "Icono" + std::to_string(k), "ui/booster" + std::to_string(k), 0, 1, 76, y, 96, 96);
    icon.SetActive(false);
    *iconos[k] = ObjRef(&icon);
    auto& t = MakeLabel(w, hud, "Tiempo" + std::to_string(k), "0", 0, 1, 176, y, 100, 80, 48, palette::kInk, true);
    t.SetActive(false);
    g.itemTimers[static_cast<size_t>(k)] = Ref<Text>(&TextOf(t));
  }
  BuildBoosterPanel(w, hud, g);

  // A dark pill behind the words keeps them readable over the field and over a hazard. It
  // is narrower than the pause panel's card and the booster hint's, which hide it.
  auto& banner = MakeLabel(w, hud, "Instrucciones", texts::En(Key::DontOverload), 0.5f, 0.62f, 0, 0, kAnchoBanner,
                           kAltoBanner, 54, palette::kPanel, true);
  auto& pill = banner.Add<UiImage>();
  pill.color = palette::kInk;
  pill.cornerRadius = 60;
  pill.shadow = true;
  pill.raycastTarget = false;
  banner.Add<Animator>().controller = anim::Banner();
  banner.SetActive(false);
  g.instrucciones = ObjRef(&banner);

  // How to play, asked for during a game: a new classic game that starts with the tutorial,
  // once the player says so. It stands over the field, so it gives way to the spheres: a
  // touch that also lands on one is the sphere's.
  auto& howTo = MakeButton(w, hud, "HowTo", texts::En(Key::HowToPlayButton), 0.5f, Sc_Gameplay::kFooterShare + Sc_Gameplay::kBoosterBandShare, 0,
                           90, 420, 110, Call(w, "Gameplay", &Sc_Gameplay::PreguntarTutorial), palette::kPanel,
                           palette::kInk);
  howTo.Get<Button>()->giveWayTo = layers::kSpheres;
  howTo.Add<Animator>().controller = anim::ShowForAWhile();
  howTo.SetActive(false);
  g.howTo = ObjRef(&howTo);

  // Hazards two and three: the shuffle warning over the colour bar, and the swirl.
  // The band fills the footer's own height and no more: the booster pills above it stay
  // uncovered, prices and all, while the bar is shuffled.
  auto& shuffle = MakeRect(w, hud, "Peligro2", 0.5f, 0, 0, 0, 0, 0);
  shuffle.rect()->anchorMin = {0, 0};
  shuffle.rect()->anchorMax = {1, Sc_Gameplay::kFooterShare};
  auto& si = shuffle.Add<UiImage>();
  si.sprite = w.resources.LoadSprite("fx/hazard1");
  si.raycastTarget = false;
  shuffle.Add<Animator>().controller = anim::HazardShuffle();
  shuffle.SetActive(false);
  g.hazards[1] = ObjRef(&shuffle);
  auto& swirl = Veil(w, hud, "Peligro3", "fx/hazard2", Color::White());
  swirl.SetActive(false);
  g.hazards[2] = ObjRef(&swirl);

  auto& rainbow = Veil(w, hud, "Arcoiris", "fx/rainbow", Color::White());
  rainbow.SetActive(false);
  g.arcoiris = ObjRef(&rainbow);

  auto& flash = Veil(w, hud, "Vineta", "fx/edgeFlash", Color::White());
  flash.Add<Animator>().controller = anim::ErrorFlash();
  g.vineta = ObjRef(&flash);

  // What hangs from the top edge moves down with the header under a notch; so do the
  // booster pills, and the shuffle band under them with them, so that it never covers them.
  for (const char* arriba : {"Puntos", "Carrera", "Gema", "Joyas", "Multiplicador", "MultiplicadorX", "Icono0", "Tiempo0", "Icono1",
                             "Tiempo1", "Icono2", "Tiempo2", "Items", "Peligro2"})
    if (GameObject* o = hud.Child(arriba)) BelowNotch(*o);
  return race;
}

// ---------------------------------------------------------------- overlay

// A round button's caption, under it on the scrim.
GameObject& Caption(World& w, GameObject& button, const std::string& text) {
  return MakeLabel(w, button, "Text", text, 0.5f, 0, 0, -34, 300, 52, 36, palette::kPanel, true);
}

// On the end card's row: "Share", and after a daily game that fell behind the day's
// best, where it slipped with the two games to watch from there.
void BuildShareAndRace(World& w, GameObject& menu, Sc_Carrera& carrera) {
  auto& share = IconButton(w, menu, "Share", "icon/share", 0.5f, 0.5f, 105, -470, 150,
                           Call(w, "RetryMenu/Share", &Sc_Compartir::Compartir), palette::kPanel, palette::kInk);
  Caption(w, share, texts::En(Key::Share));
  auto& compartir = share.Add<Sc_Compartir>();
  GameObject* fondo = menu.Child("Scores/FondoScore");
  compartir.modo = Ref<Text>(fondo->Child("Mode")->Get<Text>());
  compartir.puntos = Ref<Text>(fondo->Child("Score")->Get<Text>());
  compartir.texto = Ref<Text>(share.Child("Text")->Get<Text>());

  // A sheet over the dimmed footer, which takes no touches while the card is up.
  auto& slipped = MakePanel(w, menu, "Slipped", 0.5f, 0.5f, 0, -720, 860, 190, palette::kPanel, 36, false);
  menu::StretchX(slipped, 70);
  MakeLabel(w, slipped, "Text", texts::En(Key::RaceSlipped), 0.5f, 1, 0, -40, 800, 56, 38, palette::kInk, true);
  // Side by side, each a little under half the sheet, however narrow the phone.
  for (const auto& [name, key, at, op] : {std::tuple{"Best", Key::RaceWatchBest, 0.27f, &Sc_Carrera::VerMejor},
                                          std::tuple{"Mine", Key::RaceWatchMine, 0.73f, &Sc_Carrera::VerPropia}}) {
    auto& b = MakeButton(w, slipped, name, texts::En(key), at, 0, 0, 60, 330, 84, Call(w, "HUD/Carrera", op),
                         name == std::string("Best") ? palette::kAccent : palette::kField, palette::kInk);
    b.Child("Text")->Get<Text>()->size = 30;
  }
  slipped.SetActive(false);
  carrera.resumen = ObjRef(&slipped);
}

void BuildEndScreen(World& w, GameObject& overlay, Sc_Gameplay& g, Sc_Carrera& carrera) {
  auto& menu = MakeFill(w, overlay, "RetryMenu");
  menu.Add<UiImage>().color = palette::kScrim;
  menu.Add<Animator>().controller = anim::EndScreen();
  auto& card = MakePanel(w, menu, "Scores", 0.5f, 0.5f, 0, 40, 860, 760, palette::kPanel, 48, true);
  auto& fondo = MakePanel(w, card, "FondoScore", 0.5f, 0.5f, 0, 40, 760, 560, palette::kField, 36, false);
  // Narrow phones: the card keeps a margin instead of running off the sides.
  menu::StretchX(card, 70);
  menu::StretchX(fondo, 50);
  MakeLabel(w, fondo, "Mode", texts::En(Key::NormalMode), 0.5f, 1, 0, -64, 700, 80, 44, palette::kInkSoft, true);
  MakeLabel(w, fondo, "Score", "0", 0.5f, 0.5f, 0, 10, 700, 220, 150, palette::kInk, true);
  MakeLabel(w, fondo, "Best", std::string(texts::En(Key::RecordPrefix)) + "0", 0.5f, 0, 0, 110, 700, 64, 48, palette::kInkSoft);
  // Where the score stands with shared boards, in up to two lines under the best.
  auto& estado = MakeLabel(w, fondo, "Estado", "", 0.5f, 0, 0, 48, 680, 72, 28, palette::kInkSoft);
  menu::StretchX(estado, 36);  // as narrow as its card on narrow phones
  estado.Add<Sc_EstadoPartida>().texto = Ref<Text>(estado.Get<Text>());
  Picture(w, card, "Gema", "ui/gem", 0.5f, 0, -70, 80, 64, 64);  // beside "Premio"
  // Starts clear of the gem at its left, however many digits it has.
  auto& premio = MakeLabel(w, menu, "Premio", "+0", 0.5f, 0.5f, 90, -260, 220, 90, 60, palette::kGem, true);
  premio.Get<Text>()->align = TextAlign::Left;
  // Retry, watch the game just played, share it, and home, in one row above the footer;
  // the two that are no common sign say what they do under them.
  IconButton(w, menu, "Retry", "icon/retry", 0.5f, 0.5f, -315, -470, 150, Call(w, "Gameplay", &Sc_Gameplay::Retry),
             palette::kAccent, palette::kPanel);
  IconButton(w, menu, "Menu", "icon/home", 0.5f, 0.5f, 315, -470, 150, CallManager(w, &Sc_GameManager::Menu),
             palette::kPanel, palette::kInk);
  auto& ver = IconButton(w, menu, "Ver", "icon/play", 0.5f, 0.5f, -105, -470, 150,
                         Call(w, "RetryMenu/Ver", &Sc_VerRepeticion::Ver), palette::kPanel, palette::kInk);
  auto& verCaption = Caption(w, ver, texts::En(Key::WatchLastGame));
  auto& repeticion = ver.Add<Sc_VerRepeticion>();
  repeticion.archivo = "last.rpl";
  repeticion.texto = Ref<Text>(verCaption.Get<Text>());
  repeticion.textoEs = texts::Es(Key::WatchLastGame);
  BuildShareAndRace(w, menu, carrera);
  menu.SetActive(false);
  g.RetryMenu = ObjRef(&menu);
}

// Whether to leave the running game for the tutorial: it stands still behind the question.
void BuildTutorialQuestion(World& w, GameObject& overlay, Sc_Gameplay& g) {
  auto& pregunta = menu::Scrim(w, overlay, "PreguntaTutorial");
  // Tall enough to hide the banner of the game's first words behind it.
  auto& card = MakePanel(w, pregunta, "Card", 0.5f, 0.5f, 0, 60, 760, 600, palette::kPanel, 48, true);
  menu::StretchX(card, 70);
  menu::StretchX(MakeLabel(w, card, "Text", texts::En(Key::TutorialQuestion), 0.5f, 1, 0, -140, 680, 220, 50,
                           palette::kInk, true),
                 40);
  MakeButton(w, card, "Si", texts::En(Key::TutorialQuestionYes), 0.5f, 0, -150, 100, 240, 120, Call(w, "Gameplay", &Sc_Gameplay::ReTutorialInit));
  MakeButton(w, card, "No", texts::En(Key::No), 0.5f, 0, 150, 100, 240, 120, Call(w, "Gameplay", &Sc_Gameplay::SeguirJugando),
             palette::kField, palette::kInk);
  // Game time stands still behind it, so its animation runs on real time.
  auto& anim = pregunta.Add<Animator>();
  anim.controller = menu::DialogIn({"Card"}, palette::kScrim.a);
  anim.unscaledTime = true;
  pregunta.SetActive(false);
  g.tutorialQuestion = ObjRef(&pregunta);
}

void BuildTutorialScreens(World& w, GameObject& overlay, Sc_Gameplay& g) {
  // The tutorial lies over the field, which stays playable: only its buttons take touches
  // (the text box lets them through to the demonstration sphere under it), and the text
  // box stays clear of the field's centre.
  auto& tut = MakeFill(w, overlay, "TutScreen");
  auto& box = MakePanel(w, tut, "DisplayScreen", 0.5f, 0.74f, 0, 0, 920, 400, palette::kPanel, 40, true);
  menu::StretchX(box, 60);  // narrow phones: the box keeps a margin instead of running off
  menu::StretchX(MakeLabel(w, box, "Text", "", 0.5f, 0.5f, 0, 0, 840, 340, 46, palette::kInk), 40);
  box.Add<Animator>().controller = anim::Nudge();
  MakeButton(w, tut, "Button", texts::En(Key::TutorialOk), 0.5f, 0.74f, 0, -270, 320, 110, Call(w, "Gameplay", &Sc_Gameplay::TutorialSteps));
  // The arrow stands over the purple button, the demonstration sphere's colour: the bar
  // spans the screen's width, so that button's centre is at 0.5 + 0.5 * 0.24 * 1.1 of it.
  auto& flecha = Picture(w, tut, "Flecha", kFlechaAbajo, 0.632f, 0.11f, 0, 90, 110, 110, colours::kTable[4]);
  flecha.Add<Animator>().controller = anim::Beckon();
  flecha.SetActive(false);
  MakeButton(w, tut, "Repetir", texts::En(Key::TutorialRepeat), 0.5f, 0.74f, 0, -400, 420, 100,
             Call(w, "Gameplay", &Sc_Gameplay::RepetirTutorial), palette::kPanel, palette::kInk)
      .SetActive(false);
  tut.SetActive(false);
  g.tutScreen = ObjRef(&tut);

  auto& hint = MakeFill(w, overlay, "Tut2Screen");
  hint.Add<UiImage>().color = palette::kScrim;
  // The card reaches over the banner above it (the game's first words stand there).
  auto& card = MakePanel(w, hint, "DisplayScreen", 0.5f, 0.5f, 0, 80, 900, 600, palette::kPanel, 44, true);
  menu::StretchX(card, 70);
  menu::StretchX(MakeLabel(w, card, "Text", "", 0.5f, 0.5f, 0, 0, 820, 400, 46, palette::kInk), 40);
  ObjRef hintRef(&hint);
  MakeButton(w, hint, "Ok", texts::En(Key::HintOk), 0.5f, 0.5f, 0, -310, 300, 120, [hintRef] {
    if (hintRef) hintRef->SetActive(false);
  });
  hint.SetActive(false);
  g.tut2Screen = ObjRef(&hint);
}

void BuildOverlay(World& w, Sc_Gameplay& g, Sc_Carrera& carrera) {
  auto& overlay = MakeCanvas(w, "Overlay", 10);

  auto& lost = MakeFill(w, overlay, "Perdiste");
  lost.Add<UiImage>().color = Color(0.12f, 0.12f, 0.16f, 0);
  lost.Add<Animator>().controller = anim::Lost();
  lost.SetActive(false);
  g.PerdisteObj = ObjRef(&lost);

  BuildEndScreen(w, overlay, g, carrera);

  // Between the end card's top (0.72 of the height) and the header's lower edge (0.915 on
  // a tall phone with a notch). The sunburst turns and swells, so its rays reach about 0.64
  // of its size from its centre: small enough to touch neither.
  constexpr float kRecordAt = 0.82f;
  auto& glow = Picture(w, overlay, "Estela", "fx/hitBurst", 0.5f, kRecordAt, 0, 0, 280, 280, Oro().WithAlpha(0.55f));
  glow.Add<Animator>().controller = anim::Glow();
  glow.SetActive(false);
  g.Estela = ObjRef(&glow);
  auto& record = MakeLabel(w, overlay, "NewRecord", texts::En(Key::NewRecord), 0.5f, kRecordAt, 0, 0, 900, 230, 96, Oro(), true);
  record.Add<Animator>().controller = anim::PopIn();
  record.SetActive(false);
  g.NewRecord = ObjRef(&record);
  auto& good = MakeLabel(w, overlay, "GoodGame", texts::En(Key::GoodGame), 0.5f, 0.84f, 0, 0, 900, 280, 112, palette::kPanel, true);
  good.Add<Animator>().controller = anim::PopIn();
  good.SetActive(false);
  g.GoodGame = ObjRef(&good);

  BuildTutorialScreens(w, overlay, g);
  scenes::BuildPausePanel(w, overlay);  // the pause button and its panel
  BuildTutorialQuestion(w, overlay, g);  // over the pause button, which it keeps from being pressed

  auto& display = MakePanel(w, overlay, "Display", 0.5f, 0.2f, 0, 0, 900, 160, palette::kInk, 60, true);
  display.Get<UiImage>()->raycastTarget = false;
  MakeLabel(w, display, "Text", "", 0.5f, 0.5f, 0, 0, 860, 140, 44, palette::kPanel, true);
  display.Add<Animator>().controller = anim::MessagePanel();
}

}  // namespace

void BuildClassicGame(World& w) {
  RegisterGameAssets(w);
  RegisterArrowDown(w);
  w.camera.orthographicSize = kOrthoSize;

  auto& camara = w.Create("Gameplay");
  camara.localPosition = {0, 0, -10};
  auto& g = camara.Add<Sc_Gameplay>();
  g.snap = w.resources.LoadSnapshot("Mezcla/Normal");
  g.snap2 = w.resources.LoadSnapshot("Mezcla/Apagada");
  g.beatNormal = anim::BeatNormal();
  g.beatVaca = anim::BeatVaca();
  g.circulo = ObjRef(&BuildSphereTemplate(w, g));

  BuildWorld(w, g);
  BuildOverlay(w, g, BuildHud(w, g));

  // Hands the player's recorded sounds to "s1".."s9" when they are chosen.
  w.Create("FXPlayer").Add<Sc_FXPlayer>();
}

}  // namespace scenes
