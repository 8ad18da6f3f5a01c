#include "screens/Sc_PlayKeys.h"

#include <algorithm>
#include <cmath>

#include "gameplay/Sc_Gameplay.h"
#include "screens/ScreenKit.h"
#include "screens/Sc_MainBotones.h"

using namespace pe;

namespace {

// The primaries of an expert game in the order of their keys.
constexpr int kPrimaries[3] = {1, 3, 5};

// Touches made from keys use ids no backend hands out (those count up from 0).
constexpr int kKeyTouchIds = 64;

// "1".."9" from "1".."9" or "keypad 1".."keypad 9"; 0 otherwise.
int DigitOf(const std::string& key) {
  std::string d = key.rfind("keypad ", 0) == 0 ? key.substr(7) : key;
  return d.size() == 1 && d[0] >= '1' && d[0] <= '9' ? d[0] - '0' : 0;
}

bool IsPauseKey(const std::string& key) { return key == "escape" || key == "p" || key == "space"; }

// The colour that `key` selects in that mode, or -1.
int ColourOfKey(const std::string& key, bool expert) {
  const int d = DigitOf(key);
  if (d < 1 || d > (expert ? 3 : 7)) return -1;
  return expert ? kPrimaries[d - 1] : d - 1;
}

const char* const kColourKeys[] = {"1", "2", "3", "4", "5", "6", "7",
                                    "keypad 1", "keypad 2", "keypad 3", "keypad 4", "keypad 5", "keypad 6", "keypad 7"};

}  // namespace

void Sc_PlayKeys::Reflect(Reflector<Sc_PlayKeys>& r) {
  using K = Sc_PlayKeys;
  r.Field("cuentaAtras", &K::cuentaAtras)
      .Field("botonPausa", &K::botonPausa)
      .Field("teclaPausa", &K::teclaPausa)
      .Field("restante", &K::restante)
      .Field("teclasUsadas", &K::teclasUsadas);
  r.Op("Reanudar", &K::Reanudar);
  r.Needs("Gameplay").Needs("CuentaAtras/Text");
  for (int c = 0; c < 7; ++c) r.Needs(std::string(Sc_Gameplay::ButtonName(c))).Needs(std::string(Sc_Gameplay::ButtonName(c)) + "/Tecla");
}

std::string Sc_PlayKeys::ButtonForKey(const std::string& key, bool expert) {
  return Sc_Gameplay::ButtonName(ColourOfKey(key, expert));
}

std::string Sc_PlayKeys::KeyForColour(int c, bool expert) {
  if (c < 0 || c > 6) return "";
  if (!expert) return std::to_string(c + 1);
  for (int k = 0; k < 3; ++k)
    if (kPrimaries[k] == c) return std::to_string(k + 1);
  return "";
}

Sc_Gameplay* Sc_PlayKeys::Game() const { return game_.get(); }

void Sc_PlayKeys::Awake() {
  if (GameObject* g = Bind("Gameplay")) game_ = Ref<Sc_Gameplay>(g->Get<Sc_Gameplay>());
  for (int c = 0; c < 7; ++c) {
    GameObject* b = Bind(Sc_Gameplay::ButtonName(c));
    buttons_[static_cast<size_t>(c)] = ObjRef(b);
    keyHints_[static_cast<size_t>(c)] = ObjRef(Bind(b, "Tecla"));
  }
  countText_ = ObjRef(Bind(cuentaAtras.get(), "Text"));
}

Sc_MainBotones* Sc_PlayKeys::Buttons() const { return gameObject().Get<Sc_MainBotones>(); }

// Play or the tutorial, neither paused nor over: what a touch of the field counts in.
bool Sc_PlayKeys::Running(const Sc_Gameplay& g) const {
  return (g.empezado || g.tutorial) && !g.terminado && !g.pausa && !CountingDown();
}

void Sc_PlayKeys::Start() {
  const Sc_Gameplay* g = Game();
  const bool expert = g && g->expert;
  for (int c = 0; c < 7; ++c) screens::SetLabel(keyHints_[static_cast<size_t>(c)].get(), KeyForColour(c, expert));

  // The question and the pause panel lie over the field: the pause keys are theirs, and a
  // colour key plays nothing under them.
  auto overField = [this](const std::string& key) { return IsPauseKey(key) ? PauseKey() : DigitOf(key) != 0; };
  if (g && g->tutorialQuestion) ListenForKeys(*g->tutorialQuestion, overField);
  if (Sc_MainBotones* b = Buttons(); b && b->pP) ListenForKeys(*b->pP, overField);
  ListenForKeys([this](const std::string& key) { return IsPauseKey(key) ? PauseKey() : ColourKey(key); });
}

void Sc_PlayKeys::ShowKeyHints() {
  teclasUsadas = true;
  for (const ObjRef& t : keyHints_)
    if (t) t->SetActive(true);
  if (teclaPausa) teclaPausa->SetActive(true);
}

void Sc_PlayKeys::Pause() {
  restante = 0;
  if (cuentaAtras) cuentaAtras->SetActive(false);
  if (Sc_MainBotones* b = Buttons()) b->Pausar();
}

void Sc_PlayKeys::Reanudar() {
  const Sc_Gameplay* g = Game();
  if (!g || !g->pausa || CountingDown() || g->AskingAboutTutorial()) return;
  if (Sc_MainBotones* b = Buttons())
    if (b->pP) b->pP->SetActive(false);
  restante = kCountdownSeconds;
  resumedAt_ = world().time.frameCount;
  if (cuentaAtras) {
    cuentaAtras->SetActive(true);
    screens::SetLabel(countText_.get(), "3");
  }
}

void Sc_PlayKeys::Update() {
  World& w = world();
  Sc_Gameplay* g = Game();
  if (!g) return;

  if (CountingDown()) {
    if (!w.focused) {
      Pause();  // interrupted again: back to the pause panel
      return;
    }
    if (resumedAt_ == w.time.frameCount) return;  // the count starts with the next frame
    restante -= w.time.unscaledDeltaTime;
    if (restante > 0) {
      const int seconds = static_cast<int>(std::ceil(restante));
      screens::SetLabel(countText_.get(), std::to_string(seconds));
      return;
    }
    restante = 0;
    if (cuentaAtras) cuentaAtras->SetActive(false);
    if (Sc_MainBotones* b = Buttons()) b->Despausar();
    return;
  }

  if (g->terminado && botonPausa && botonPausa->activeSelf()) botonPausa->SetActive(false);
  if (!w.focused) {
    if (Running(*g)) Pause();
  }
}

// Esc, P or Space: "no" to the how-to-play question, the continue control on a paused game,
// the pause button on a running one. False when such a key does nothing now.
bool Sc_PlayKeys::PauseKey() {
  Sc_Gameplay* g = Game();
  if (!g || CountingDown() || !world().focused || g->terminado) return false;
  if (g->AskingAboutTutorial()) {
    g->SeguirJugando();
    return true;
  }
  ShowKeyHints();
  if (g->pausa)
    Reanudar();
  else if (Running(*g))
    Pause();
  return true;
}

// A colour key selects its button in LateUpdate, if the game is running by then.
bool Sc_PlayKeys::ColourKey(const std::string& key) {
  const Sc_Gameplay* g = Game();
  if (!g || ButtonForKey(key, g->expert).empty()) return false;
  colourKeys_.push_back(key);
  return true;
}

void Sc_PlayKeys::LateUpdate() {
  World& w = world();
  const std::vector<std::string> keys = std::move(colourKeys_);
  colourKeys_.clear();
  Sc_Gameplay* g = Game();
  if (!g || !Running(*g) || keys.empty()) return;
  bool used = false;
  for (const char* key : kColourKeys) {
    if (std::find(keys.begin(), keys.end(), key) == keys.end()) continue;
    const int c = ColourOfKey(key, g->expert);
    GameObject* button = c >= 0 ? buttons_[static_cast<size_t>(c)].get() : nullptr;
    if (!button) continue;
    // The touch begins with the next frame and ends in the one after, like a quick tap.
    // A replay keeps the key alone: played back, the key taps again.
    const int id = -1 - (nextTouch_++ % kKeyTouchIds);
    w.input.GameTap(id, w.camera.WorldToScreenPoint(button->Position()));
    used = true;
  }
  if (used) ShowKeyHints();
}
