#include "gameplay/Sc_Gameplay.h"

#include <limits>

#include "gameplay/FormatNumber.h"
#include "gameplay/Layers.h"
#include "gameplay/Sc_Circle.h"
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
constexpr float kMostPush = 300;
// The phone's vibrations: a tap on a sphere of the wrong colour, and the game's end.
constexpr int kWrongTouchBuzz = 40;
constexpr int kEndBuzz = 180;

// The digit a colour button's name ends with, or -1.
int TrailingDigit(const std::string& name) {
  if (name.empty() || name.back() < '0' || name.back() > '9') return -1;
  return name.back() - '0';
}

using colours::Valid;

// A footer about to grow by 1 / `k`: its strip and its shadow along the inner (top) edge
// keep their thickness and their place at that edge.
void KeepEdgeStrip(GameObject& pie, float k) {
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
      .Field("preguntaTutorial", &G::tutorialQuestion)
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
      .Field("segundosJugados", &G::secondsPlayed)
      .Field("aciertos", &G::hits)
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

int Sc_Gameplay::MixOf(bool yellow, bool red, bool blue) {
  const int bits = (yellow ? colours::kYellowBit : 0) | (red ? colours::kRedBit : 0) | (blue ? colours::kBlueBit : 0);
  for (int c = 0; c < 7; ++c)
    if (colours::PrimaryBits(c) == bits) return c;
  return -1;  // nothing lit
}

float Sc_Gameplay::CounterMarkWidth(int n) {
  static constexpr float kAnchos[11] = {0.8f, 0.8f, 0.84f, 0.87f, 0.9f, 0.91f, 0.94f, 0.97f, 1, 1, 1};
  return n >= 0 && n <= 10 ? kAnchos[n] : 0.0f;
}

const char* Sc_Gameplay::ButtonName(int c) { return colours::ButtonName(c); }

Sc_GameManager* Sc_Gameplay::Manager() const {
  return Bind("GameManager") ? Sc_GameManager::Of(world()) : nullptr;
}

void Sc_Gameplay::SetText(GameObject* o, const std::string& text) const {
  if (!o) return;
  if (auto* t = o->Get<Text>()) t->text = text;
}

void Sc_Gameplay::SetShown(const ObjRef& o, bool on) {
  if (o) o->SetActive(on);
}

void Sc_Gameplay::PaintColourStrips(int c) {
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
    if (GameObject* p = tutorialQuestion.get()) {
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
  const float altoPie = (kFooterShare + (m && m->tut ? kBoosterBandShare : 0)) * ratio;
  if (pie) {
    KeepEdgeStrip(*pie, kFooterShare * ratio / altoPie);
    pie->localScale.y = altoPie;
  }
  if (cab) cab->localScale.y = 0.05f * ratio;
  const float bordeAba = limiteAba - aireBordes;
  const float bordeArr = limiteArr + aireBordes;
  if (pie) pie->SetPosition({0, bordeAba + altoPie / 2, 1});
  if (cab) cab->SetPosition({0, bordeArr - 0.025f * ratio, 1});
  if (paleta) paleta->SetPosition({0, bordeAba + kFooterShare / 2 * ratio, 1});

  colores = colours::kTable;
  PaintColourStrips(0);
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
    SetShown(indi[1], false);
    SetShown(indi[2], false);
    colorActivo = 1;
    for (int c = 0; c < 7; ++c) wd.Destroy(find(("I" + std::to_string(c)).c_str()));
    for (int c : {0, 2, 4, 6}) wd.Destroy(find(colours::ButtonName(c)));
    PaintColourStrips(colorActivo);
  } else {
    wd.Destroy(indi[1].get());
    wd.Destroy(indi[2].get());
    if (m && (!m->tut || m->repetirTut)) TutorialInit();
  }
  if (m) m->repetirTut = false;  // one game answers the request, whatever its mode

  if (!m) {
    // A game scene opened on its own: no gems, no boosters, no tutorial; it plays at once
    // so that it still reaches its end screen.
    SetShown(instrucciones, true);
    SetShown(itemsPanel, false);
    Empezar(0, 0, 0);
    return;
  }
  if (tutorial) {
    SetShown(itemsPanel, false);
    return;
  }
  // An expert game never teaches; with `tut` still clear it plays at once all the same.
  SetShown(instrucciones, true);
  if (m->tut2) {
    SetShown(howTo, true);
    Empezar(m->multiC, m->slowC, m->rainC);
  } else {
    SetShown(tut2Screen, true);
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
  BeginPlay(m, s, r);
  OpenRun();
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
  if (StepSpawnClock(world().time.deltaTime)) SpawnCircle();
  AvanzarItems();
  switch (StepHazardClock()) {
    case HazardStep::begin:
      Hazard();
      break;
    case HazardStep::end:
      UnHazard();
      break;
    case HazardStep::none:
      break;
  }
  HandleTouches(false);
}

void Sc_Gameplay::TutorialStep() { HandleTouches(true); }

void Sc_Gameplay::HandleTouches(bool inTutorial) {
  World& wd = world();
  for (int i = 0; i < wd.input.touchCount(); ++i) {
    const Touch t = wd.input.GetTouch(i);
    if (t.phase != TouchPhase::Began) continue;
    // A press on a control of the screen (a booster, the pause button) is not a touch of
    // the field below it.
    if (wd.input.TakenByUi(t.fingerId)) continue;
    const Vec3 p = wd.camera.ScreenToWorldPoint(t.position);
    const char* layer = p.y > limitesC.z ? layers::kSpheres : layers::kColourBar;
    GameObject* hit = wd.physics.OverlapPoint(wd, p.xy(), layer);
    if (!hit || (!inTutorial && terminado)) continue;

    if (hit->tag == layers::kColourButtonTag) {
      const int c = TrailingDigit(hit->name);
      if (inTutorial) {
        if (step != 3 || !Valid(c)) continue;
        SelectColour(c);
        if (c == 4) TutorialSteps();  // the demonstration sphere's colour
      } else if (expert) {
        TogglePrimary(c);
      } else if (Valid(c)) {
        SelectColour(c);
      }
    } else if (const Sc_Circle* sphere = hit->tag == layers::kSphereTag ? hit->Get<Sc_Circle>() : nullptr) {
      const int c = sphere->colour;
      if (!Valid(c)) continue;
      const bool right = Hits(c);
      if (inTutorial) {
        if (!right) {
          SignalWrongTouch();
        } else if (step == 4) {
          HitSphere(*hit, c, true);
          TutorialSteps();
        }
      } else if (right) {
        HitSphere(*hit, c, false);
      } else {
        // A wrong touch costs a sphere of the colour chosen where it landed, and the multiplier.
        const Vec3 at = hit->Position();
        DuplicateCircle({at.x, at.y, 2}, colorActivo);
        Miss();
        SignalWrongTouch();
      }
    }
  }
}

void Sc_Gameplay::SelectColour(int c) {
  PaintColourStrips(c);
  colorActivo = c;
  MoverIndicador(c, 1);
}

// Each primary switches on or off, except the last one lit; its mark shows whether it is
// lit, and the lit ones together make the active colour.
void Sc_Gameplay::TogglePrimary(int primario) {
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
    colorActivo = MixOf(nuevos & colours::kYellowBit, nuevos & colours::kRedBit, nuevos & colours::kBlueBit);
    SetShown(indi[static_cast<size_t>(marca)], (nuevos & bit) != 0);
  }
  PaintColourStrips(colorActivo);
}

void Sc_Gameplay::SignalWrongTouch() {
  if (vineta)
    if (auto* a = vineta->Get<Animator>()) a->SetTrigger("Error");
  if (sonidos[8]) sonidos[8]->Play();
  Vibrate(kWrongTouchBuzz);
}

void Sc_Gameplay::Vibrate(int milliseconds) {
  ps::Services* s = world().services;
  if (s && SettingsModel::Of(world()).values().haptics) s->haptics.Buzz(milliseconds);
}

void Sc_Gameplay::HitSphere(GameObject& sphere, int c, bool inTutorial) {
  const Vec3 at = sphere.Position();
  world().Destroy(&sphere);
  QuitarContador(c);
  const bool x10 = TenfoldHit(inTutorial);
  const float gained = ScoreHit(inTutorial);
  if (auto& label = x10 ? textMultiplierX : textMultiplier) label->text = "+" + FormatNumber(gained);
  if (auto& anim = x10 ? animMultiplierX : animMultiplier) anim->SetTrigger("Animar");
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

void Sc_Gameplay::NextDepth() {
  posZ -= 0.001f;
  if (posZ < 1.5f) posZ = 2;
}

GameObject* Sc_Gameplay::NewSphere(Vec3 at) {
  GameObject* tpl = circulo.get();
  return tpl ? &world().Instantiate(*tpl, at) : nullptr;
}

void Sc_Gameplay::Push(GameObject& sphere, float fx, float fy) {
  if (auto* rb = sphere.Get<Rigidbody2D>()) rb->AddForce({fx, fy});
}

void Sc_Gameplay::ResizeCounterMark(int c, int n) {
  if (GameObject* marca = indicadores[static_cast<size_t>(c)].get())
    marca->localScale = {CounterMarkWidth(n), static_cast<float>(n) / 10.0f, 0};
}

void Sc_Gameplay::SpawnCircle() {
  Random& rnd = world().random;
  NextDepth();
  const float x = rnd.Range(limiteIzq, limiteDer);
  const float y = rnd.Range(limiteAba, limiteArr);
  const float fx = rnd.Range(-kMostPush, kMostPush);
  const float fy = rnd.Range(-kMostPush, kMostPush);
  const int colour = rnd.Range(0, 7);
  // Skin 6 looks the way it was pushed.
  PlaceSphere({x, y, posZ}, colour, {fx, fy}, vaca && fx < 0);
}

void Sc_Gameplay::DuplicateCircle(Vec3 pos, int color) {
  if (!Valid(color)) return;
  Random& rnd = world().random;
  NextDepth();
  const float fx = rnd.Range(-kMostPush, kMostPush);
  const float fy = rnd.Range(-kMostPush, kMostPush);
  PlaceSphere({pos.x, pos.y, posZ}, color, {fx, fy}, false);
}

void Sc_Gameplay::PlaceSphere(Vec3 at, int colour, Vec2 push, bool mirrored) {
  const size_t k = static_cast<size_t>(colour);
  if (GameObject* sphere = NewSphere(at)) {
    const float s = 0.15f * ratio;
    sphere->localScale = {mirrored ? -s : s, s, s};
    Push(*sphere, push.x, push.y);
    if (GameObject* ball = Bind(sphere, "CirculoSprite/Esfera"))
      if (auto* sr = ball->Get<SpriteRenderer>()) sr->color = colores[k];
    sphere->name = std::to_string(colour);
    if (auto* circle = sphere->Get<Sc_Circle>()) circle->Place(colour, limitesC);
  }
  const bool lost = CountOn(colour);
  if (sonidos[k]) sonidos[k]->volume = 1;
  if (!expert) ResizeCounterMark(colour, contadorI[k]);
  if (lost) PreTerminar();
}

void Sc_Gameplay::QuitarContador(int c) {
  if (!Valid(c)) return;
  const size_t k = static_cast<size_t>(c);
  const int n = CountOff(c);
  if (!expert) ResizeCounterMark(c, n);
  // The layer of a colour stays loud while it has spheres and goes quiet with the last.
  if (sonidos[k]) sonidos[k]->volume = n >= 1 ? 0.5f + 0.05f * static_cast<float>(n) : 0.0f;
}

void Sc_Gameplay::AgregarContadorEx(int c) {
  if (!Valid(c)) return;
  const size_t k = static_cast<size_t>(c);
  ++contadorI[k];
  if (sonidos[k]) sonidos[k]->volume = 1;
  if (Lost(c)) PreTerminar();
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
  Vibrate(kEndBuzz);
  SetShown(howTo, false);  // over the end card it would only offer to throw the game away
  if (GameObject* s = Bind("scratch"))
    if (auto* a = s->Get<AudioSource>()) a->Play();
  world().mixer.TransitionTo(snap2, 2);
  SetShown(PerdisteObj, true);
  if (Sc_GameManager* m = Manager()) {
    const float record = expert ? m->recordE : m->recordC;
    if (m->diario.empty() && puntos > record) {
      SetShown(Estela, true);
      SetShown(NewRecord, true);
    } else {
      SetShown(GoodGame, true);
    }
  }
}

void Sc_Gameplay::Terminar() {
  SetShown(RetryMenu, true);
  SetText(Bind("Score"), FormatNumber(puntos));
  Sc_GameManager* m = Manager();
  if (!m) return;
  if (ps::Services* s = world().services)
    if (s->ads.IsReady(ps::AdKind::interstitial)) s->ads.Show(ps::AdKind::interstitial);

  m->CloseRun(expert, secondsPlayed, hits);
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

void Sc_Gameplay::OpenRun() {
  if (Sc_GameManager* gm = Manager()) {
    gm->BeginDaily();  // the day's seed, from the play's first frame on
    gm->OpenRun(expert);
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
