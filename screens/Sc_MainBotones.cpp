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

// The manager of the scene object "GameManager": the first one, the one that lives on.
Sc_GameManager* ManagerObject(World& w) {
  GameObject* o = w.Find("GameManager");
  return o ? o->Get<Sc_GameManager>() : nullptr;
}
}  // namespace

void Sc_MainBotones::Reflect(Reflector<Sc_MainBotones>& r) {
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
  // The pause panel reads the same in every language.
  screens::SetLabel(pP->Child("Continue/Text"), texts::Es(texts::Key::PauseContinue));
  screens::SetLabel(pP->Child("Retry/Text"), texts::Es(texts::Key::PauseRetry));
  screens::SetLabel(pP->Child("Menu/Text"), texts::Es(texts::Key::PauseExit));
}

Sc_Gameplay* Sc_MainBotones::Juego() const {
  GameObject* o = world().Find("Gameplay");
  return o ? o->Get<Sc_Gameplay>() : nullptr;
}

void Sc_MainBotones::Pausar() {
  Sc_Gameplay* juego = Juego();
  if (juego && juego->terminado) return;  // a game that is over has nothing to pause or resume
  if (juego) {
    world().mixer.TransitionTo(juego->snap2, 0);
    juego->pausa = true;
  }
  world().time.timeScale = 0;
  if (pP) pP->SetActive(true);
}

void Sc_MainBotones::Despausar() {
  world().time.timeScale = 1;
  if (pP) pP->SetActive(false);
  if (Sc_Gameplay* juego = Juego()) {
    world().mixer.TransitionTo(juego->snap, kVueltaMezcla);
    juego->pausa = false;
  }
}

void Sc_MainBotones::Retry() { world().LoadScene(world().activeScene()); }
void Sc_MainBotones::Menu() { world().LoadScene("MainScreen"); }
void Sc_MainBotones::Records() { world().LoadScene("Records"); }
void Sc_MainBotones::Tutorial() { world().LoadScene("Tutorial"); }
void Sc_MainBotones::Customize() { world().LoadScene("Customs"); }
void Sc_MainBotones::GoToShop() { world().LoadScene("Shop"); }
void Sc_MainBotones::GoToUnlockables() { world().LoadScene("Unlockables"); }

void Sc_MainBotones::GoToGame(bool dificil) {
  if (Sc_GameManager* m = ManagerObject(world())) m->PlayGame(dificil);
}

void Sc_MainBotones::MostrarBotonesPlay() {
  Sc_GameManager* m = Sc_GameManager::control.get();
  if (!m) return;
  if (!m->tut2) {
    if (Sc_GameManager* found = ManagerObject(world())) found->PlayGame(false);
    return;
  }
  GameObject* canvas = world().Find("Canvas");
  GameObject* menu = canvas ? canvas->Child("Menu") : nullptr;
  GameObject* modos = canvas ? canvas->Child("ModesScreen") : nullptr;
  const std::string prefijo = texts::Get(texts::Key::BestPrefix, screens::IsSpanish(world()));
  if (modos) {
    screens::SetLabel(modos->Child("Classic/BestC"), prefijo + FormatNumber(m->recordC));
    screens::SetLabel(modos->Child("Expert/BestE"), prefijo + FormatNumber(m->recordE));
  }
  if (GameObject* play = menu ? menu->Child("PlayBtn") : nullptr) {
    if (auto* a = play->Get<Animator>()) a->SetTrigger("Animar");
  }
  if (modos) modos->SetActive(true);
}

void Sc_MainBotones::ShowLeaderboard() {
  if (Sc_GameManager* m = Sc_GameManager::control.get()) m->ShowLeaderboard();
}

void Sc_MainBotones::GDPRAcceptance(bool acc) {
  if (Sc_GameManager* m = Sc_GameManager::control.get()) m->GDPRAcceptance(acc);
}

void Sc_MainBotones::GDPRAcceptanceShow() {
  if (Sc_GameManager* m = Sc_GameManager::control.get()) m->GDPRAcceptanceShow();
}
