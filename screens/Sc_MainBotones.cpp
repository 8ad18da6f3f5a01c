#include "screens/Sc_MainBotones.h"

#include "gameplay/FormatNumber.h"
#include "gameplay/Sc_Gameplay.h"
#include "manager/Sc_GameManager.h"
#include "manager/Texts.h"
#include "screens/ScreenKit.h"

using namespace pe;

namespace {
// The paused mix comes at once; the normal one returns gently so the music does not jump.
constexpr float kVueltaMezcla = 1.5f;
}  // namespace

// The manager of the scene object "GameManager": the first one, the one that lives on.
Sc_GameManager* Sc_MainBotones::ManagerObject() const {
  GameObject* o = Bind("GameManager");
  return o ? o->Get<Sc_GameManager>() : nullptr;
}

void Sc_MainBotones::Reflect(Reflector<Sc_MainBotones>& r) {
  // The same buttons serve the menus, where the game is not, and the game's pause panel.
  r.Needs("Gameplay", "ClassicGame").MayUse("GameManager");
  for (const char* n : {"PausePanel/Continue/Text", "PausePanel/Retry/Text", "PausePanel/Menu/Text"}) r.Needs(n, "ClassicGame");
  for (const char* n : {"Canvas/Menu", "Canvas/ModesScreen", "ModesScreen/Classic/BestC", "ModesScreen/Expert/BestE",
                        "Menu/PlayBtn"})
    r.Needs(n, "MainScreen");
  r.Field("pP", &Sc_MainBotones::pP);
  r.Op("Pausar", &Sc_MainBotones::Pausar)
      .Op("Despausar", &Sc_MainBotones::Despausar)
      .Op("SonidoToggle", &Sc_MainBotones::SonidoToggle)
      .Op("Retry", &Sc_MainBotones::Retry)
      .Op("Menu", &Sc_MainBotones::Menu)
      .Op("Connect", &Sc_MainBotones::Connect)
      .Op("GoToGame", &Sc_MainBotones::GoToGame)
      .Op("MostrarBotonesPlay", &Sc_MainBotones::MostrarBotonesPlay)
      .Op("Records", &Sc_MainBotones::Records)
      .Op("Tutorial", &Sc_MainBotones::Tutorial)
      .Op("Customize", &Sc_MainBotones::Customize)
      .Op("GoToShop", &Sc_MainBotones::GoToShop)
      .Op("GoToUnlockables", &Sc_MainBotones::GoToUnlockables)
      .Op("ShowLeaderboard", &Sc_MainBotones::ShowLeaderboard)
      .Op("GDPRAcceptance", &Sc_MainBotones::GDPRAcceptance)
      .Op("GDPRAcceptanceShow", &Sc_MainBotones::GDPRAcceptanceShow);
}

void Sc_MainBotones::Start() {
  if (world().activeScene() != "ClassicGame" || !pP) return;
  // In the game's language: an English player reads English words on the panel.
  const bool es = screens::IsSpanish(world());
  screens::SetLabel(Bind(pP.get(), "Continue/Text"), texts::Get(texts::Key::PauseContinue, es));
  screens::SetLabel(Bind(pP.get(), "Retry/Text"), texts::Get(texts::Key::PauseRetry, es));
  screens::SetLabel(Bind(pP.get(), "Menu/Text"), texts::Get(texts::Key::PauseExit, es));
}

Sc_Gameplay* Sc_MainBotones::Game() const {
  GameObject* o = Bind("Gameplay");
  return o ? o->Get<Sc_Gameplay>() : nullptr;
}

void Sc_MainBotones::Pausar() {
  Sc_Gameplay* juego = Game();
  if (juego && juego->terminado) return;  // a game that is over has nothing to pause or resume
  if (juego) {
    world().mixer.TransitionTo(juego->snap2, 0);
    juego->pausa = true;
  }
  world().time.timeScale = 0;
  if (pP) pP->SetActive(true);
  if (juego && juego->howTo && juego->howTo->activeSelf()) {
    howToHidden_ = juego->howTo;
    howToHidden_->SetActive(false);
  }
}

void Sc_MainBotones::Despausar() {
  world().time.timeScale = 1;
  if (pP) pP->SetActive(false);
  if (howToHidden_) howToHidden_->SetActive(true);
  howToHidden_ = {};
  if (Sc_Gameplay* juego = Game()) {
    world().mixer.TransitionTo(juego->snap, kVueltaMezcla);
    juego->pausa = false;
  }
}

void Sc_MainBotones::Retry() {
  // A new game starts as every game does, through the manager (its run first).
  if (Sc_GameManager* m = Sc_GameManager::Of(world())) {
    m->Retry();
  } else {
    world().LoadScene(world().activeScene());
  }
}
void Sc_MainBotones::Menu() { world().LoadScene("MainScreen"); }
void Sc_MainBotones::Records() { world().LoadScene("Records"); }
void Sc_MainBotones::Tutorial() { world().LoadScene("Tutorial"); }
void Sc_MainBotones::Customize() { world().LoadScene("Customs"); }
void Sc_MainBotones::GoToShop() { world().LoadScene("Shop"); }
void Sc_MainBotones::GoToUnlockables() { world().LoadScene("Unlockables"); }

void Sc_MainBotones::GoToGame(bool dificil) {
  if (Sc_GameManager* m = ManagerObject()) m->PlayGame(dificil);
}

void Sc_MainBotones::MostrarBotonesPlay() {
  Sc_GameManager* m = Sc_GameManager::Of(world());
  if (!m) return;
  if (!m->tut2) {
    if (Sc_GameManager* found = ManagerObject()) found->PlayGame(false);
    return;
  }
  GameObject* menu = Bind("Canvas/Menu");
  GameObject* modos = Bind("Canvas/ModesScreen");
  const std::string prefijo = texts::Get(texts::Key::BestPrefix, screens::IsSpanish(world()));
  if (modos) {
    screens::SetLabel(Bind(modos, "Classic/BestC"), prefijo + FormatNumber(m->recordC));
    screens::SetLabel(Bind(modos, "Expert/BestE"), prefijo + FormatNumber(m->recordE));
  }
  if (GameObject* play = Bind(menu, "PlayBtn")) {
    if (auto* a = play->Get<Animator>()) a->SetTrigger("Animar");
  }
  if (modos) modos->SetActive(true);
}

void Sc_MainBotones::ShowLeaderboard() {
  if (Sc_GameManager* m = Sc_GameManager::Of(world())) m->ShowLeaderboard();
}

void Sc_MainBotones::GDPRAcceptance(bool acc) {
  if (Sc_GameManager* m = Sc_GameManager::Of(world())) m->GDPRAcceptance(acc);
}

void Sc_MainBotones::GDPRAcceptanceShow() {
  if (Sc_GameManager* m = Sc_GameManager::Of(world())) m->GDPRAcceptanceShow();
}
