#include "gameplay/Sc_Gameplay.h"

#include <charconv>
#include <limits>

#include "gameplay/FormatNumber.h"
#include "manager/ColourTable.h"
#include "manager/Daily.h"
#include "manager/Sc_GameManager.h"
#include "manager/Settings.h"
#include "manager/Texts.h"
#include "platform/services/Services.h"

using namespace pe;
using texts::Key;

namespace {

// Force range of a sphere's one push, per axis.
constexpr float kEmpuje = 300;
// The phone's vibrations: a tap on a sphere of the wrong colour, and the game's end.
constexpr int kVibracionFallo = 40;
constexpr int kVibracionFin = 180;

// The digit a colour button's name ends with, or -1.
int DigitoFinal(const std::string& name) {
  if (name.empty() || name.back() < '0' || name.back() > '9') return -1;
  return name.back() - '0';
}

// A sphere's name read as its colour index, or -1.
int ColorDeEsfera(const std::string& name) {
  int v = -1;
  auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), v);
  if (ec != std::errc() || end != name.data() + name.size()) return -1;
  return v;
}

using colours::Valid;

// A footer about to grow by 1 / `k`: its strip and its shadow along the inner (top) edge
// keep their thickness and their place at that edge.
void CantoFijo(GameObject& pie, float k) {
  for (const char* n : {"Cuadrado", "Sombra"})
    if (GameObject* c = pie.Child(n)) {
      c->localScale.y *= k;
      c->localPosition.y = 0.5f - (0.5f - c->localPosition.y) * k;
    }
}

}  // namespace

void Sc_Gameplay::Reflect(Reflector<Sc_Gameplay>& r) {
  using G = Sc_Gameplay;
  // Screens tests and the menus run without a manager.
  r.MayUse("GameManager");
  for (const char* n : {"BordeIz", "BordeDe", "BordeAb", "BordeAr", "Pie", "Encabezado", "Paleta", "Fondo", "Score",
                        "Best", "scratch", "Pie/Cuadrado", "Encabezado/Cuadrado", "CirculoSprite",
                        "CirculoSprite/Esfera", "CirculoSprite/Ojos", "CirculoSprite/New Sprite",
                        "RetryMenu/Scores/FondoScore/Mode", "RetryMenu/Premio", "Tut2Screen/DisplayScreen/Text",
                        "HowTo/Text", "PreguntaTutorial/Card/Text", "PreguntaTutorial/Card/Si/Text", "TutScreen/Button",
                        "TutScreen/Button/Text", "TutScreen/Flecha", "TutScreen/Repetir", "TutScreen/Repetir/Text",
                        "TutScreen/DisplayScreen", "TutScreen/DisplayScreen/Text"})
    r.Needs(n);
  for (const char* n : colours::kButtons) r.Needs(n);
  for (int c = 0; c < 7; ++c) r.Needs("I" + std::to_string(c));
  for (int k = 0; k < 3; ++k)
    for (const std::string& n : {std::to_string(k), std::to_string(k) + "/" + std::to_string(k),
                                 std::to_string(k) + "/Tapa", std::to_string(k) + "/Costo", std::to_string(k) + "/Contador"})
      r.Needs("Items/" + n);
  r.Field("circulo", &G::circulo)
      .Field("snap", &G::snap)
      .Field("snap2", &G::snap2)
      .Field("timer", &G::timer)
      .Field("timerV", &G::timerV)
      .Field("tReached", &G::tReached)
      .Field("empezado", &G::empezado)
      .Field("terminado", &G::terminado)
      .Field("pausa", &G::pausa)
      .Field("sonidos", &G::sonidos)
      .Field("itemsound", &G::itemsound)
      .Field("PerdisteObj", &G::PerdisteObj)
      .Field("RetryMenu", &G::RetryMenu)
      .Field("NewRecord", &G::NewRecord)
      .Field("GoodGame", &G::GoodGame)
      .Field("Estela", &G::Estela)
      .Field("itemsPanel", &G::itemsPanel)
      .Field("instrucciones", &G::instrucciones)
      .Field("howTo", &G::howTo)
      .Field("preguntaTutorial", &G::preguntaTutorial)
      .Field("tutScreen", &G::tutScreen)
      .Field("tut2Screen", &G::tut2Screen)
      .Field("arcoiris", &G::arcoiris)
      .Field("hazards", &G::hazards)
      .Field("icon0", &G::icon0)
      .Field("icon1", &G::icon1)
      .Field("icon2", &G::icon2)
      .Field("maxvel", &G::maxvel)
      .Field("step", &G::step)
      .Field("h", &G::h)
      .Field("w", &G::w)
      .Field("limiteIzq", &G::limiteIzq)
      .Field("limiteDer", &G::limiteDer)
      .Field("limiteArr", &G::limiteArr)
      .Field("limiteAba", &G::limiteAba)
      .Field("aireBordes", &G::aireBordes)
      .Field("limites", &G::limites)
      .Field("limitesC", &G::limitesC)
      .Field("ratio", &G::ratio)
      .Field("colores", &G::colores)
      .Field("colorActivo", &G::colorActivo)
      .Field("contadorI", &G::contadorI)
      .Field("contadorT", &G::contadorT)
      .Field("indicadores", &G::indicadores)
      .Field("puntos", &G::puntos)
      .Field("segundosJugados", &G::segundosJugados)
      .Field("aciertos", &G::aciertos)
      .Field("multiplier", &G::multiplier)
      .Field("textMultiplier", &G::textMultiplier)
      .Field("textMultiplierX", &G::textMultiplierX)
      .Field("animMultiplier", &G::animMultiplier)
      .Field("animMultiplierX", &G::animMultiplierX)
      .Field("textPuntos", &G::textPuntos)
      .Field("textMeshPuntos", &G::textMeshPuntos)
      .Field("expert", &G::expert)
      .Field("tutorial", &G::tutorial)
      .Field("indi", &G::indi)
      .Field("prt", &G::prt)
      .Field("vineta", &G::vineta)
      .Field("ptsSprite", &G::ptsSprite)
      .Field("spanish", &G::spanish)
      .Field("items", &G::items)
      .Field("i1Duration", &G::i1Duration)
      .Field("i2Duration", &G::i2Duration)
      .Field("i3Duration", &G::i3Duration)
      .Field("i1Timer", &G::i1Timer)
      .Field("i2Timer", &G::i2Timer)
      .Field("i3Timer", &G::i3Timer)
      .Field("i1Activo", &G::i1Activo)
      .Field("i2Activo", &G::i2Activo)
      .Field("i3Activo", &G::i3Activo)
      .Field("chaz", &G::chaz)
      .Field("activeHaz", &G::activeHaz)
      .Field("itemTimers", &G::itemTimers)
      .Field("joyasLabel", &G::joyasLabel)
      .Field("recordLabString", &G::recordLabString)
      .Field("vaca", &G::vaca)
      .Field("posZ", &G::posZ)
      .Field("beatNormal", &G::beatNormal)
      .Field("beatVaca", &G::beatVaca)
      .Field("boosterSprites", &G::boosterSprites)
      .Field("costoItems", &G::costoItems);
  r.Op("Empezar", &G::Empezar)
      .Op("InterstitialAdCompletedHandler", &G::InterstitialAdCompletedHandler)
      .Op("SpawnCircle", &G::SpawnCircle)
      .Op("DuplicateCircle", &G::DuplicateCircle)
      .Op("QuitarContador", &G::QuitarContador)
      .Op("AgregarContadorEx", &G::AgregarContadorEx)
      .Op("MoverIndicador", &G::MoverIndicador)
      .Op("PreTerminar", &G::PreTerminar)
      .Op("Terminar", &G::Terminar)
      .Op("Retry", &G::Retry)
      .Op("TutorialInit", &G::TutorialInit)
      .Op("TutorialSteps", &G::TutorialSteps)
      .Op("InicializarItems", &G::InicializarItems)
      .Op("Hazard", &G::Hazard)
      .Op("UnHazard", &G::UnHazard)
      .Op("AvanzarItems", &G::AvanzarItems)
      .Op("ActivarItem", &G::ActivarItem)
      .Op("RepetirTutorial", &G::RepetirTutorial)
      .Op("ReTutorialInit", &G::ReTutorialInit)
      .Op("PreguntarTutorial", &G::PreguntarTutorial)
      .Op("SeguirJugando", &G::SeguirJugando)
      .Op("Duration", &G::Duration)
      .Op("H2Manager", &G::H2Manager);
}

// ---------------------------------------------------------------- helpers

int Sc_Gameplay::MezclaDe(bool amarillo, bool rojo, bool azul) {
  const int bits = (amarillo ? colours::kYellowBit : 0) | (rojo ? colours::kRedBit : 0) | (azul ? colours::kBlueBit : 0);
  for (int c = 0; c < 7; ++c)
    if (colours::PrimaryBits(c) == bits) return c;
  return -1;  // nothing lit
}

float Sc_Gameplay::AnchoIndicador(int n) {
  static constexpr float kAnchos[11] = {0.8f, 0.8f, 0.84f, 0.87f, 0.9f, 0.91f, 0.94f, 0.97f, 1, 1, 1};
  return n >= 0 && n <= 10 ? kAnchos[n] : 0.0f;
}

const char* Sc_Gameplay::NombreBoton(int c) { return colours::ButtonName(c); }

Sc_GameManager* Sc_Gameplay::Manager() const {
  return Bind("GameManager") ? Sc_GameManager::control.get() : nullptr;
}

void Sc_Gameplay::SetText(GameObject* o, const std::string& text) const {
  if (!o) return;
  if (auto* t = o->Get<Text>()) t->text = text;
}

void Sc_Gameplay::Mostrar(const ObjRef& o, bool on) {
  if (o) o->SetActive(on);
}

void Sc_Gameplay::ColorearCuadrados(int c) {
  if (!Valid(c)) return;
  for (const char* bar : {"Pie", "Encabezado"})
    if (GameObject* sq = Bind(Bind(bar), "Cuadrado"))
        if (auto* sr = sq->Get<SpriteRenderer>()) sr->color = colores[static_cast<size_t>(c)];
}

// ---------------------------------------------------------------- creation

void Sc_Gameplay::Awake() {
  world().time.timeScale = 1;

  if (Sc_GameManager* m = Manager()) {
    // The skin goes on the template itself, so every sphere copied from it wears it.
    const int skin = m->currentSprite;
    if (GameObject* tpl = circulo.get()) {
      GameObject* cuerpo = Bind(tpl, "CirculoSprite");
      GameObject* bola = Bind(tpl, "CirculoSprite/Esfera");
      GameObject* ojos = Bind(tpl, "CirculoSprite/Ojos");
      GameObject* extra = Bind(tpl, "CirculoSprite/New Sprite");
      if (bola)
        if (auto* sr = bola->Get<SpriteRenderer>()) sr->sprite = world().resources.LoadSprite("Esferas/CirculoN" + std::to_string(skin));
      // Skins with an overlay have a picture of their own for it.
      if (extra)
        if (auto* sr = extra->Get<SpriteRenderer>())
          if (auto adorno = world().resources.LoadSprite("Esferas/Overlay" + std::to_string(skin))) sr->sprite = adorno;
      Animator* pulso = cuerpo ? cuerpo->Get<Animator>() : nullptr;
      if (skin == 6) {
        vaca = true;
        if (extra) extra->SetActive(true);
        if (ojos) ojos->SetActive(true);
        if (pulso) pulso->SetController(beatVaca);
      } else {
        const bool conAdorno = skin == 7 || skin == 9;
        if (ojos) ojos->SetActive(false);
        if (extra) extra->SetActive(conAdorno);
        if (pulso) pulso->SetController(conAdorno ? beatVaca : beatNormal);
      }
    }
    expert = m->expert;
  }

  GameObject* modo = Bind(RetryMenu.get(), "Scores/FondoScore/Mode");
  const bool es = world().systemLanguage == "Spanish";
  if (es) {
    spanish = true;
    SetText(instrucciones.get(), texts::Es(Key::DontOverload));
    SetText(Bind(howTo.get(), "Text"), texts::Es(Key::HowToPlayButton));
    if (GameObject* p = preguntaTutorial.get()) {
      SetText(Bind(p, "Card/Text"), texts::Es(Key::TutorialQuestion));
      SetText(Bind(p, "Card/Si/Text"), texts::Es(Key::TutorialQuestionYes));
    }
    SetText(NewRecord.get(), texts::Es(Key::NewRecord));
    SetText(GoodGame.get(), texts::Es(Key::GoodGame));
    recordLabString = texts::Es(Key::RecordPrefix);
  }
  SetText(modo, texts::Get(expert ? Key::CrazyMode : Key::NormalMode, es));
  if (Sc_GameManager* m = Manager(); m && !m->diario.empty())
    SetText(modo, texts::Get(Key::DailyPrefix, es) + m->diario);

  activeHaz.fill(false);
}

void Sc_Gameplay::OnEnable() {
  ps::Services* s = world().services;
  if (!s || adSubscribed_) return;
  Ref<Sc_Gameplay> self(this);
  adToken_ = s->ads.interstitialCompleted.Subscribe([self](std::string network, std::string location) {
    if (self) self->InterstitialAdCompletedHandler(std::move(network), std::move(location));
  });
  adSubscribed_ = true;
}

void Sc_Gameplay::OnDisable() {
  if (!adSubscribed_) return;
  if (ps::Services* s = world().services) s->ads.interstitialCompleted.Unsubscribe(adToken_);
  adSubscribed_ = false;
}

void Sc_Gameplay::InterstitialAdCompletedHandler(std::string, std::string) {}

// ---------------------------------------------------------------- first frame

void Sc_Gameplay::Start() {
  World& wd = world();
  auto find = [&](const char* n) { return Bind(n); };

  h = wd.screenSize().y;
  w = wd.screenSize().x;
  const Vec3 abajoIzq = wd.camera.ScreenToWorldPoint({0, 0});
  const float xL = abajoIzq.x;
  const float xR = wd.camera.ScreenToWorldPoint({w, 0}).x;
  const float yB = abajoIzq.y;
  const float yT = wd.camera.ScreenToWorldPoint({0, h}).y;
  const float W = 2 * xR;

  GameObject* izq = find("BordeIz");
  GameObject* der = find("BordeDe");
  GameObject* aba = find("BordeAb");
  GameObject* arr = find("BordeAr");
  GameObject* pie = find("Pie");
  GameObject* cab = find("Encabezado");
  GameObject* paleta = find("Paleta");
  GameObject* fondo = find("Fondo");

  MoveX(izq, xL);
  MoveX(der, xR);
  ScaleTo(aba, {W, 0.1f, 1});
  ScaleTo(arr, {W, 0.1f, 1});
  ScaleTo(pie, {W, 0.1f, 1});
  ScaleTo(cab, {W, 0.15f, 1});
  ScaleTo(paleta, {0.24f * xR, 0.24f * xR, 1});
  MoveY(aba, yB);
  // The side borders are mirrored: their height comes out negative.
  ScaleTo(izq, {0.1f, 2 * yB, 1});
  ScaleTo(der, {0.1f, 2 * yB, 1});
  MoveY(arr, yT);
  ScaleTo(fondo, {W, 2 * yT, 1});
  if (hazards[0]) hazards[0]->localScale = {W, 2 * yT, 1};

  if (izq) limiteIzq = izq->Position().x + aireBordes;
  if (der) limiteDer = der->Position().x - aireBordes;
  if (arr) limiteArr = arr->Position().y - aireBordes;
  if (aba) limiteAba = aba->Position().y + aireBordes;
  limites = {limiteIzq, limiteDer, limiteAba, limiteArr};

  ratio = 2 * yT;
  // The booster panel stays up in every game of a player who has done the tutorial (below):
  // its band makes the footer taller, and the colour bar keeps the bottom of it.
  Sc_GameManager* m = Manager();
  const float altoPie = (kAltoPie + (m && m->tut ? kAltoItems : 0)) * ratio;
  if (pie) {
    CantoFijo(*pie, kAltoPie * ratio / altoPie);
    pie->localScale.y = altoPie;
  }
  if (cab) cab->localScale.y = 0.05f * ratio;
  const float bordeAba = limiteAba - aireBordes;
  const float bordeArr = limiteArr + aireBordes;
  if (pie) pie->SetPosition({0, bordeAba + altoPie / 2, 1});
  if (cab) cab->SetPosition({0, bordeArr - 0.025f * ratio, 1});
  if (paleta) paleta->SetPosition({0, bordeAba + kAltoPie / 2 * ratio, 1});

  colores = colours::kTable;
  ColorearCuadrados(0);
  limitesC = {limiteIzq, limiteDer, limiteAba + (pie ? pie->localScale.y : 0),
              limiteArr - (cab ? cab->localScale.y : 0)};
  // Under a notch the header hangs from the safe top, and the field ends below it.
  if (const float muesca = wd.SafeAreaTopInWorld(); muesca > 0) {
    if (cab) MoveY(cab, cab->Position().y - muesca);
    limitesC.w -= muesca;
  }

  wd.mixer.TransitionTo(snap, 0);
  for (int c = 0; c < 7; ++c)
    if (auto& s = sonidos[static_cast<size_t>(c)]) s->Play();

  if (expert) {
    colores[0] = colours::kExpertZero;
    MoverIndicador(1, 1);
    MoverIndicador(3, 2);
    MoverIndicador(5, 3);
    Mostrar(indi[1], false);
    Mostrar(indi[2], false);
    colorActivo = 1;
    for (int c = 0; c < 7; ++c) wd.Destroy(find(("I" + std::to_string(c)).c_str()));
    for (int c : {0, 2, 4, 6}) wd.Destroy(find(colours::ButtonName(c)));
    ColorearCuadrados(colorActivo);
  } else {
    wd.Destroy(indi[1].get());
    wd.Destroy(indi[2].get());
    if (m && (!m->tut || m->repetirTut)) TutorialInit();
  }
  if (m) m->repetirTut = false;  // one game answers the request, whatever its mode

  if (!m) {
    // A game scene opened on its own: no gems, no boosters, no tutorial; it plays at once
    // so that it still reaches its end screen.
    Mostrar(instrucciones, true);
    Mostrar(itemsPanel, false);
    Empezar(0, 0, 0);
    return;
  }
  if (tutorial) {
    Mostrar(itemsPanel, false);
    return;
  }
  // An expert game never teaches; with `tut` still clear it plays at once all the same.
  Mostrar(instrucciones, true);
  if (m->tut2) {
    Mostrar(howTo, true);
    Empezar(m->multiC, m->slowC, m->rainC);
  } else {
    Mostrar(tut2Screen, true);
    m->tut2 = true;
    Empezar(m->multiC, m->slowC, m->rainC);
    SetText(Bind(tut2Screen.get(), "DisplayScreen/Text"), texts::Get(Key::BoosterHint, spanish));
  }
  if (joyasLabel) joyasLabel->text = std::to_string(m->joyas);
  for (int k = 0; k < 3; ++k) {
    const std::string nombre = std::to_string(k);
    GameObject* item = Bind(itemsPanel.get(), nombre);
    if (!item) continue;
    const int precio = costoItems[static_cast<size_t>(k)];
    if (m->joyas < precio) {
      if (auto* b = item->Get<Button>()) b->interactable = false;
      if (GameObject* dentro = Bind(item, nombre))
        if (auto* b = dentro->Get<Button>()) b->interactable = false;
      if (GameObject* tapa = Bind(item, "Tapa")) tapa->SetActive(true);
    }
    SetText(Bind(item, "Costo"), std::to_string(precio));
  }
}

void Sc_Gameplay::Empezar(int m, int s, int r) {
  items = {m, s, r};
  empezado = true;
  terminado = false;
  segundosJugados = 0;
  aciertos = 0;
  AbrirPartida();
  InicializarItems();
  if (Sc_GameManager* gm = Manager()) gm->tut2 = true;
  if (tutScreen) world().Destroy(tutScreen.get());
}

// ---------------------------------------------------------------- every frame

void Sc_Gameplay::Update() {
  if (empezado && !terminado && !pausa) {
    PlayStep();
  } else if (tutorial) {
    TutorialStep();
  }
}

void Sc_Gameplay::PlayStep() {
  const float dt = world().time.deltaTime;
  segundosJugados += dt;
  // Slow motion holds the spawn timer still.
  if (!i2Activo) {
    timer += dt;
    if (timer > timerV) {
      timer = 0;
      SpawnCircle();
    }
  }
  // The interval breathes between `maxvel` and its starting value, shrinking slower than
  // it grows back.
  if (tReached) {
    timerV += 0.03f * dt;
    if (timerV > kIntervaloMax) tReached = false;
  } else {
    timerV -= 0.02f * dt;
    if (timerV < maxvel) tReached = true;
  }
  AvanzarItems();
  if (activeHaz[0]) {
    if (chaz >= kEsferasFinHazard) UnHazard();
  } else if (chaz >= kEsferasHazard) {
    chaz = 0;
    if (maxvel > 0.4f) maxvel -= 0.05f;
    Hazard();
  }
  Toques(false);
}

void Sc_Gameplay::TutorialStep() { Toques(true); }

void Sc_Gameplay::Toques(bool enTutorial) {
  World& wd = world();
  for (int i = 0; i < wd.input.touchCount(); ++i) {
    const Touch t = wd.input.GetTouch(i);
    if (t.phase != TouchPhase::Began) continue;
    // A press on a control of the screen (a booster, the pause button) is not a touch of
    // the field below it.
    if (wd.input.TakenByUi(t.fingerId)) continue;
    const Vec3 p = wd.camera.ScreenToWorldPoint(t.position);
    const char* capa = p.y > limitesC.z ? "Circle" : "Paleta";
    GameObject* hit = wd.physics.OverlapPoint(wd, p.xy(), capa);
    if (!hit || (!enTutorial && terminado)) continue;

    if (hit->tag == "Colores") {
      const int c = DigitoFinal(hit->name);
      if (enTutorial) {
        if (step != 3 || !Valid(c)) continue;
        SeleccionClasica(c);
        if (c == 4) TutorialSteps();  // the demonstration sphere's colour
      } else if (expert) {
        MezclarPrimario(c);
      } else if (Valid(c)) {
        SeleccionClasica(c);
      }
    } else if (hit->tag == "Circle") {
      const int c = ColorDeEsfera(hit->name);
      if (!Valid(c)) continue;
      const bool acierto = c == colorActivo || i3Activo;
      if (enTutorial) {
        if (!acierto) {
          if (vineta)
            if (auto* a = vineta->Get<Animator>()) a->SetTrigger("Error");
          if (sonidos[8]) sonidos[8]->Play();
          Vibrar(kVibracionFallo);
        } else if (step == 4) {
          Acierto(*hit, c, true);
          TutorialSteps();
        }
      } else if (acierto) {
        Acierto(*hit, c, false);
      } else {
        if (vineta)
          if (auto* a = vineta->Get<Animator>()) a->SetTrigger("Error");
        const Vec3 at = hit->Position();
        DuplicateCircle({at.x, at.y, 2}, colorActivo);
        multiplier = 1;
        if (sonidos[8]) sonidos[8]->Play();
        Vibrar(kVibracionFallo);
      }
    }
  }
}

void Sc_Gameplay::Vibrar(int milliseconds) {
  ps::Services* s = world().services;
  if (s && SettingsModel::Of(world()).values().haptics) s->haptics.Buzz(milliseconds);
}

void Sc_Gameplay::SeleccionClasica(int c) {
  ColorearCuadrados(c);
  colorActivo = c;
  MoverIndicador(c, 1);
}

// Each primary switches on or off, except the last one lit; its mark shows whether it is
// lit, and the lit ones together make the active colour.
void Sc_Gameplay::MezclarPrimario(int primario) {
  int bit = 0, marca = -1;
  switch (primario) {
    case 1:
      bit = colours::kYellowBit;
      marca = 0;
      break;
    case 3:
      bit = colours::kRedBit;
      marca = 1;
      break;
    case 5:
      bit = colours::kBlueBit;
      marca = 2;
      break;
    default:
      break;
  }
  const int bits = colours::PrimaryBits(colorActivo);
  if (bit && bits && bits != bit) {
    const int nuevos = bits ^ bit;
    colorActivo = MezclaDe(nuevos & colours::kYellowBit, nuevos & colours::kRedBit, nuevos & colours::kBlueBit);
    Mostrar(indi[static_cast<size_t>(marca)], (nuevos & bit) != 0);
  }
  ColorearCuadrados(colorActivo);
}

void Sc_Gameplay::Acierto(GameObject& esfera, int c, bool enTutorial) {
  const Vec3 at = esfera.Position();
  world().Destroy(&esfera);
  QuitarContador(c);
  const bool x10 = !enTutorial && i1Activo;
  const float gana = x10 ? multiplier * 10 : multiplier;
  puntos += gana;
  if (auto& label = x10 ? textMultiplierX : textMultiplier) label->text = "+" + FormatNumber(gana);
  if (auto& anim = x10 ? animMultiplierX : animMultiplier) anim->SetTrigger("Animar");
  if (!enTutorial && multiplier < 10) multiplier += 1;
  if (!enTutorial) ++aciertos;
  const std::string total = FormatNumber(puntos);
  if (textPuntos) textPuntos->text = total;
  if (textMeshPuntos) textMeshPuntos->text = total;
  if (sonidos[7]) sonidos[7]->Play();
  if (GameObject* fx = prt.get()) {
    fx->SetPosition(at);
    fx->SetActive(false);
    fx->SetActive(true);
  }
}

// ---------------------------------------------------------------- spheres and counts

void Sc_Gameplay::BajarPosZ() {
  posZ -= 0.001f;
  if (posZ < 1.5f) posZ = 2;
}

GameObject* Sc_Gameplay::NuevaEsfera(Vec3 at) {
  GameObject* tpl = circulo.get();
  return tpl ? &world().Instantiate(*tpl, at) : nullptr;
}

void Sc_Gameplay::Empujar(GameObject& esfera, float fx, float fy) {
  if (auto* rb = esfera.Get<Rigidbody2D>()) rb->AddForce({fx, fy});
}

void Sc_Gameplay::EscalarIndicador(int c, int n) {
  if (GameObject* marca = indicadores[static_cast<size_t>(c)].get())
    marca->localScale = {AnchoIndicador(n), static_cast<float>(n) / 10.0f, 0};
}

void Sc_Gameplay::SpawnCircle() {
  Random& rnd = world().random;
  BajarPosZ();
  const float x = rnd.Range(limiteIzq, limiteDer);
  const float y = rnd.Range(limiteAba, limiteArr);
  GameObject* esfera = NuevaEsfera({x, y, posZ});
  const float fx = rnd.Range(-kEmpuje, kEmpuje);
  const float s = 0.15f * ratio;
  if (esfera) esfera->localScale = {vaca && fx < 0 ? -s : s, s, s};
  const float fy = rnd.Range(-kEmpuje, kEmpuje);
  if (esfera) Empujar(*esfera, fx, fy);
  ++contadorT;
  ++chaz;
  const int o = rnd.Range(0, 7);
  const size_t k = static_cast<size_t>(o);
  if (!expert) EscalarIndicador(o, contadorI[k] + 1);
  ++contadorI[k];
  if (sonidos[k]) sonidos[k]->volume = 1;
  if (esfera) {
    if (GameObject* bola = Bind(esfera, "CirculoSprite/Esfera"))
      if (auto* sr = bola->Get<SpriteRenderer>()) sr->color = colores[k];
    esfera->name = std::to_string(o);
  }
  if (contadorI[k] >= kMaxPorColor) PreTerminar();
}

void Sc_Gameplay::DuplicateCircle(Vec3 pos, int color) {
  if (!Valid(color)) return;
  Random& rnd = world().random;
  const size_t k = static_cast<size_t>(color);
  BajarPosZ();
  GameObject* esfera = NuevaEsfera({pos.x, pos.y, posZ});
  const float s = 0.15f * ratio;
  if (esfera) esfera->localScale = {s, s, s};
  const float fx = rnd.Range(-kEmpuje, kEmpuje);
  const float fy = rnd.Range(-kEmpuje, kEmpuje);
  if (esfera) Empujar(*esfera, fx, fy);
  ++contadorT;
  ++chaz;
  if (esfera) {
    if (GameObject* bola = Bind(esfera, "CirculoSprite/Esfera"))
      if (auto* sr = bola->Get<SpriteRenderer>()) sr->color = colores[k];
    esfera->name = std::to_string(color);
  }
  ++contadorI[k];
  if (sonidos[k]) sonidos[k]->volume = 1;
  if (!expert) EscalarIndicador(color, contadorI[k]);
  if (contadorI[k] >= kMaxPorColor) PreTerminar();
}

void Sc_Gameplay::QuitarContador(int c) {
  if (!Valid(c)) return;
  const size_t k = static_cast<size_t>(c);
  --contadorI[k];
  --contadorT;
  const int n = contadorI[k];
  if (!expert) EscalarIndicador(c, n);
  // The layer of a colour stays loud while it has spheres and goes quiet with the last.
  if (sonidos[k]) sonidos[k]->volume = n >= 1 ? 0.5f + 0.05f * static_cast<float>(n) : 0.0f;
}

void Sc_Gameplay::AgregarContadorEx(int c) {
  if (!Valid(c)) return;
  const size_t k = static_cast<size_t>(c);
  ++contadorI[k];
  if (sonidos[k]) sonidos[k]->volume = 1;
  if (contadorI[k] >= kMaxPorColor) PreTerminar();
}

void Sc_Gameplay::MoverIndicador(int color, int indicador) {
  if (!Valid(color) || indicador < 1 || indicador > 3) return;
  GameObject* boton = Bind(colours::ButtonName(color));
  GameObject* marca = indi[static_cast<size_t>(indicador - 1)].get();
  if (boton && marca) marca->SetPosition(boton->Position());
}

// ---------------------------------------------------------------- end of the game

void Sc_Gameplay::PreTerminar() {
  terminado = true;
  Vibrar(kVibracionFin);
  Mostrar(howTo, false);  // over the end card it would only offer to throw the game away
  if (GameObject* s = Bind("scratch"))
    if (auto* a = s->Get<AudioSource>()) a->Play();
  world().mixer.TransitionTo(snap2, 2);
  Mostrar(PerdisteObj, true);
  if (Sc_GameManager* m = Manager()) {
    const float record = expert ? m->recordE : m->recordC;
    if (m->diario.empty() && puntos > record) {
      Mostrar(Estela, true);
      Mostrar(NewRecord, true);
    } else {
      Mostrar(GoodGame, true);
    }
  }
}

void Sc_Gameplay::Terminar() {
  Mostrar(RetryMenu, true);
  SetText(Bind("Score"), FormatNumber(puntos));
  Sc_GameManager* m = Manager();
  if (!m) return;
  if (ps::Services* s = world().services)
    if (s->ads.IsReady(ps::AdKind::interstitial)) s->ads.Show(ps::AdKind::interstitial);

  m->CerrarPartida(expert, segundosJugados, aciertos);
  float& record = expert ? m->recordE : m->recordC;
  // Leaderboards take whole points; a score beyond their range reports their top.
  const int pu = puntos < 2147483520.0f ? static_cast<int>(puntos) : std::numeric_limits<int>::max();
  int premio;
  if (!m->diario.empty()) {
    // The day's game goes to the day's board (its ranked attempt only), never to the
    // mode's record: everyone plays the same spheres that day.
    if (m->diarioRanked) m->ReportarScore(pu, false);
    // A past day's game says which day it practised.
    const bool pasado = m->diario != daily::Today(world());
    SetText(Bind("Best"), m->diarioRanked ? texts::Get(Key::DailyRankedGame, spanish)
                          : pasado ? texts::Fill(Key::DailyPastPractice, spanish, texts::Date(m->diario, spanish, true))
                                   : texts::Get(Key::DailyPracticeGame, spanish));
    premio = 50;
  } else if (puntos > record) {
    SetText(Bind("Best"), recordLabString + FormatNumber(puntos));
    record = puntos;
    m->ReportarScore(pu, expert);
    premio = expert ? 275 : 250;
  } else {
    SetText(Bind("Best"), recordLabString + FormatNumber(record));
    premio = expert ? 75 : 50;
  }
  m->joyas += premio;
  m->SaveLocal();
  if (joyasLabel) joyasLabel->text = std::to_string(m->joyas);  // the header shows the reward paid
  SetText(Bind(RetryMenu.get(), "Premio"), "+" + std::to_string(premio));
}

void Sc_Gameplay::AbrirPartida() {
  if (Sc_GameManager* gm = Manager()) {
    gm->EmpezarDiario();  // the day's seed, from the play's first frame on
    gm->AbrirPartida(expert);
  }
}

// A new game of the same kind, started as every game is (the manager asks shared boards
// for its run first).
void Sc_Gameplay::Retry() {
  if (Sc_GameManager* m = Manager()) {
    m->Retry();
  } else {
    world().LoadScene(world().activeScene());
  }
}
