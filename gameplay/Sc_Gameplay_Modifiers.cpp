#include <cmath>
#include <string>

#include "gameplay/Sc_Gameplay.h"
#include "manager/Sc_GameManager.h"
#include "manager/Texts.h"
#include "modifiers/Sc_Paleta.h"

// What changes a running game: the hazards that taunt the player and shuffle the colour
// bar, the boosters bought for gems during play, and the tutorial of a first classic game.

using namespace pe;

namespace {

// How many taunts a hazard draws from.
constexpr int kTaunts = 9;
static_assert(static_cast<int>(texts::Key::Taunt9) - static_cast<int>(texts::Key::Taunt1) + 1 == kTaunts);

// The step after the last text: it ends the tutorial.
constexpr int kTutorialEnd = 7;
static_assert(static_cast<int>(texts::Key::TutorialStep7) - static_cast<int>(texts::Key::TutorialStep1) + 1 ==
              kTutorialEnd);
// The colour of the tutorial's demonstration sphere (purple).
constexpr int kDemoColour = 4;

// Seconds left as the timer labels show them: rounded to whole seconds.
std::string WholeSeconds(float s) { return std::to_string(std::lround(s)); }

}  // namespace

// ---------------------------------------------------------------- hazards

void Sc_Gameplay::Hazard() {
  Random& rnd = world().random;
  const texts::Key taunt = texts::Nth(texts::Key::Taunt1, rnd.Range(1, kTaunts + 1) - 1);
  const bool overlay = DoubleHazard();
  const int k = overlay ? rnd.Range(2, 4) : rnd.Range(1, 4);
  BeginHazard(k, overlay);
  SetText(instrucciones.get(), texts::Get(taunt, spanish));
  // Off and on again, so that a message still showing starts its animation over.
  SetShown(instrucciones, false);
  SetShown(instrucciones, true);
  SetShown(hazards[static_cast<size_t>(k - 1)], true);
  if (overlay) SetShown(hazards[0], true);
}

// The banner is left alone: it hides itself when its animation ends.
void Sc_Gameplay::UnHazard() {
  const std::array<bool, 4> was = EndHazard();
  if (!was[0]) return;
  if (was[1]) SetShown(hazards[0], false);
  // The shuffle's object switched itself off after shuffling; shown again, it plays once
  // more and its end puts the bar back.
  if (was[2]) SetShown(hazards[1], true);
  if (was[3]) SetShown(hazards[2], false);
}

void Sc_Gameplay::H2Manager() {
  GameObject* p = Bind("Paleta");
  auto* paleta = p ? p->Get<Sc_Paleta>() : nullptr;
  if (!paleta) return;
  if (activeHaz[2]) {
    paleta->RandomC(expert, colorActivo);
  } else {
    paleta->Reset(expert, colorActivo);
  }
}

// ---------------------------------------------------------------- boosters

int Sc_Gameplay::Duration(int level) { return BoosterSeconds(level); }

const ObjRef& Sc_Gameplay::BoosterIcon(int k) const { return k == 0 ? icon0 : k == 1 ? icon1 : icon2; }

GameObject* Sc_Gameplay::BoosterCard(int k) const { return Bind(itemsPanel.get(), std::to_string(k)); }

// A booster that cannot be used is covered, and neither of its two buttons takes a press.
void Sc_Gameplay::EnableBoosterCard(int k, bool on) {
  GameObject* item = BoosterCard(k);
  if (!item) return;
  if (auto* b = item->Get<Button>()) b->interactable = on;
  if (GameObject* dentro = Bind(item, std::to_string(k)))
    if (auto* b = dentro->Get<Button>()) b->interactable = on;
  if (GameObject* tapa = Bind(item, "Tapa")) tapa->SetActive(!on);
}

void Sc_Gameplay::InicializarItems() {
  if (Sc_GameManager* m = Manager()) {
    i1Duration = Duration(m->multiD);
    i2Duration = Duration(m->slowD);
    i3Duration = Duration(m->rainD);
  }
  for (int k = 0; k < 3; ++k) {
    const int quedan = items[static_cast<size_t>(k)];
    if (GameObject* item = BoosterCard(k)) SetText(Bind(item, "Contador"), std::to_string(quedan));
    if (quedan == 0) EnableBoosterCard(k, false);
  }
}

void Sc_Gameplay::ActivarItem(int item) {
  Sc_GameManager* m = Manager();
  if (item < 0 || item > 2 || !m) return;
  const size_t k = static_cast<size_t>(item);
  if (m->joyas < costoItems[k]) {
    EnableBoosterCard(item, false);
    return;
  }
  // The gems spent reach the save file with the save at the end of the game.
  m->joyas -= costoItems[k];
  if (joyasLabel) joyasLabel->text = std::to_string(m->joyas);
  for (int i = 0; i < 3; ++i)
    if (m->joyas < costoItems[static_cast<size_t>(i)]) EnableBoosterCard(i, false);
  --items[k];
  if (GameObject* entrada = BoosterCard(item)) SetText(Bind(entrada, "Contador"), std::to_string(items[k]));
  if (items[k] == 0) EnableBoosterCard(item, false);
  if (itemsound) itemsound->Play();

  // A running booster stays covered, so that it cannot be started twice at once.
  SetShown(BoosterIcon(item), true);
  StartBooster(item);
  EnableBoosterCard(item, false);
  if (auto& label = itemTimers[k]) label->owner()->SetActive(true);
  if (item == 2) SetShown(arcoiris, true);
}

void Sc_Gameplay::AvanzarItems() {
  const std::array<bool, 3> ran = StepBoosters(world().time.deltaTime);
  for (int k = 0; k < 3; ++k) {
    if (!ran[static_cast<size_t>(k)]) continue;
    if (auto& label = itemTimers[static_cast<size_t>(k)]) label->text = WholeSeconds(BoosterLeft(k));
    if (BoosterLeft(k) <= 0) FinishBoosterUse(k);
  }
}

// The end of one use: the booster comes back if it has uses left and the player can pay
// for it, stays covered if not, and leaves the panel once its last use is over.
void Sc_Gameplay::FinishBoosterUse(int k) {
  const size_t i = static_cast<size_t>(k);
  if (auto& label = itemTimers[i]) label->owner()->SetActive(false);
  EndBooster(k);
  SetShown(BoosterIcon(k), false);
  if (k == 2) SetShown(arcoiris, false);
  if (items[i] < 1) {
    if (GameObject* item = BoosterCard(k)) item->SetActive(false);
  } else if (Sc_GameManager* m = Manager(); m && m->joyas >= costoItems[i]) {
    EnableBoosterCard(k, true);
  }
}

// ---------------------------------------------------------------- tutorial

GameObject* Sc_Gameplay::TutorialPart(const char* path) const { return Bind(tutScreen.get(), path); }

void Sc_Gameplay::TutorialInit() {
  tutorial = true;
  SetShown(itemsPanel, false);  // a tutorial game offers no boosters
  SetShown(tutScreen, true);
  // The gem count stays on the header through the tutorial and the game after it; nothing
  // else writes it in a tutorial game.
  if (Sc_GameManager* m = Manager(); m && joyasLabel) joyasLabel->text = std::to_string(m->joyas);
  TutorialSteps();
}

void Sc_Gameplay::TutorialSteps() {
  if (step < 0 || step > kTutorialEnd) return;
  auto mostrar = [this](const char* path, bool on) {
    if (GameObject* o = TutorialPart(path)) o->SetActive(on);
  };
  switch (step) {
    case 0:
      SetText(TutorialPart("Button/Text"), texts::Get(texts::Key::TutorialOk, spanish));
      mostrar("Repetir", false);
      break;
    case 1:
      DuplicateCircle({0, 0, 0}, kDemoColour);
      break;
    case 2:
      // The player goes on by choosing the sphere's colour on the bar, not by the button.
      mostrar("Flecha", true);
      mostrar("Button", false);
      break;
    case 3:
      mostrar("Flecha", false);
      break;
    case 4:
      mostrar("Button", true);
      break;
    case 6:
      mostrar("Repetir", true);
      SetText(TutorialPart("Button/Text"), texts::Get(texts::Key::TutorialPlay, spanish));
      SetText(TutorialPart("Repetir/Text"), texts::Get(texts::Key::TutorialRepeat, spanish));
      break;
    case kTutorialEnd:
      EndTutorial();
      return;
    default:
      break;
  }
  SetText(TutorialPart("DisplayScreen/Text"), texts::Get(texts::Nth(texts::Key::TutorialStep1, step), spanish));
  if (GameObject* caja = TutorialPart("DisplayScreen"))
    if (auto* a = caja->Get<Animator>()) a->SetTrigger("Animar");
  ++step;
}

// The same game plays on as a classic game: it keeps the demonstration's point and its
// purple, and offers no boosters, since `Empezar` is not called. Its run opens here, as
// every game's does where its play begins, so that its score can reach shared boards.
void Sc_Gameplay::EndTutorial() {
  if (tutScreen) world().Destroy(tutScreen.get());
  tutorial = false;
  empezado = true;
  terminado = false;
  if (Sc_GameManager* m = Manager()) m->tut = true;
  OpenRun();
}

void Sc_Gameplay::RepetirTutorial() {
  step = 0;
  TutorialSteps();
  colorActivo = 0;
  puntos = 0;
  MoverIndicador(0, 1);
  // Only the footer turns back to beige; the header keeps the colour it had.
  if (GameObject* sq = Bind(Bind("Pie"), "Cuadrado"))
      if (auto* sr = sq->Get<SpriteRenderer>()) sr->color = colores[0];
}

void Sc_Gameplay::ReTutorialInit() {
  if (Sc_GameManager* m = Manager()) {
    m->tut = false;
    m->tut2 = false;
    // The tutorial exists only in classic games: asked for from an expert game, it would
    // otherwise reload a game that neither teaches nor starts.
    m->expert = false;
  }
  Retry();
}

// Leaving a game for the tutorial throws it away, with no end screen and no reward: the
// control asks first, and the game stands still as under the pause while it asks.
void Sc_Gameplay::PreguntarTutorial() {
  if (!tutorialQuestion || !empezado || terminado || pausa) return;
  pausa = true;
  world().time.timeScale = 0;
  tutorialQuestion->SetActive(true);
}

void Sc_Gameplay::SeguirJugando() {
  if (!AskingAboutTutorial()) return;
  tutorialQuestion->SetActive(false);
  pausa = false;
  world().time.timeScale = 1;
}

bool Sc_Gameplay::AskingAboutTutorial() const { return tutorialQuestion && tutorialQuestion->activeSelf(); }
