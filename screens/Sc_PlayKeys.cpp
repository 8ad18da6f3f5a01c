#include "screens/Sc_PlayKeys.h"

#include <cmath>

#include "gameplay/Sc_Gameplay.h"
#include "screens/ScreenKit.h"
#include "screens/Sc_MainBotones.h"
#include "screens/Sc_Settings.h"

using namespace pe;

namespace {

// The primaries of an expert game in the order of their keys.
constexpr int kPrimarios[3] = {1, 3, 5};

// Touches made from keys use ids no backend hands out (those count up from 0).
constexpr int kToquesDeTecla = 64;

// "1".."9" from "1".."9" or "keypad 1".."keypad 9"; 0 otherwise.
int Digito(const std::string& key) {
  std::string d = key.rfind("keypad ", 0) == 0 ? key.substr(7) : key;
  return d.size() == 1 && d[0] >= '1' && d[0] <= '9' ? d[0] - '0' : 0;
}

// The colour that `key` selects in that mode, or -1.
int ColourOfKey(const std::string& key, bool expert) {
  const int d = Digito(key);
  if (d < 1 || d > (expert ? 3 : 7)) return -1;
  return expert ? kPrimarios[d - 1] : d - 1;
}

const char* const kTeclasColor[] = {"1", "2", "3", "4", "5", "6", "7",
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
  for (int c = 0; c < 7; ++c) r.Needs(std::string(Sc_Gameplay::NombreBoton(c))).Needs(std::string(Sc_Gameplay::NombreBoton(c)) + "/Tecla");
}

std::string Sc_PlayKeys::BotonDeTecla(const std::string& key, bool expert) {
  return Sc_Gameplay::NombreBoton(ColourOfKey(key, expert));
}

std::string Sc_PlayKeys::TeclaDeColor(int c, bool expert) {
  if (c < 0 || c > 6) return "";
  if (!expert) return std::to_string(c + 1);
  for (int k = 0; k < 3; ++k)
    if (kPrimarios[k] == c) return std::to_string(k + 1);
  return "";
}

Sc_Gameplay* Sc_PlayKeys::Juego() const { return game_.get(); }

void Sc_PlayKeys::Awake() {
  if (GameObject* g = Bind("Gameplay")) game_ = Ref<Sc_Gameplay>(g->Get<Sc_Gameplay>());
  for (int c = 0; c < 7; ++c) {
    GameObject* b = Bind(Sc_Gameplay::NombreBoton(c));
    buttons_[static_cast<size_t>(c)] = ObjRef(b);
    keyHints_[static_cast<size_t>(c)] = ObjRef(Bind(b, "Tecla"));
  }
  countText_ = ObjRef(Bind(cuentaAtras.get(), "Text"));
}

Sc_MainBotones* Sc_PlayKeys::Botones() const { return gameObject().Get<Sc_MainBotones>(); }

// Play or the tutorial, neither paused nor over: what a touch of the field counts in.
bool Sc_PlayKeys::Corriendo(const Sc_Gameplay& g) const {
  return (g.empezado || g.tutorial) && !g.terminado && !g.pausa && !Contando();
}

void Sc_PlayKeys::Start() {
  const Sc_Gameplay* g = Juego();
  const bool expert = g && g->expert;
  for (int c = 0; c < 7; ++c) screens::SetLabel(keyHints_[static_cast<size_t>(c)].get(), TeclaDeColor(c, expert));
}

void Sc_PlayKeys::MostrarTeclas() {
  teclasUsadas = true;
  for (const ObjRef& t : keyHints_)
    if (t) t->SetActive(true);
  if (teclaPausa) teclaPausa->SetActive(true);
}

void Sc_PlayKeys::Parar() {
  restante = 0;
  if (cuentaAtras) cuentaAtras->SetActive(false);
  if (Sc_MainBotones* b = Botones()) b->Pausar();
}

void Sc_PlayKeys::Reanudar() {
  const Sc_Gameplay* g = Juego();
  if (!g || !g->pausa || Contando() || g->Preguntando()) return;
  if (Sc_MainBotones* b = Botones())
    if (b->pP) b->pP->SetActive(false);
  restante = kCuenta;
  reanudadoEn_ = world().time.frameCount;
  if (cuentaAtras) {
    cuentaAtras->SetActive(true);
    screens::SetLabel(countText_.get(), "3");
  }
}

void Sc_PlayKeys::Update() {
  World& w = world();
  Sc_Gameplay* g = Juego();
  if (!g) return;

  if (Contando()) {
    if (!w.focused) {
      Parar();  // interrupted again: back to the pause panel
      return;
    }
    if (reanudadoEn_ == w.time.frameCount) return;  // the count starts with the next frame
    restante -= w.time.unscaledDeltaTime;
    if (restante > 0) {
      const int segundos = static_cast<int>(std::ceil(restante));
      screens::SetLabel(countText_.get(), std::to_string(segundos));
      return;
    }
    restante = 0;
    if (cuentaAtras) cuentaAtras->SetActive(false);
    if (Sc_MainBotones* b = Botones()) b->Despausar();
    return;
  }

  if (g->terminado && botonPausa && botonPausa->activeSelf()) botonPausa->SetActive(false);
  if (!w.focused) {
    if (Corriendo(*g)) Parar();
    return;
  }

  const Input& in = w.input;
  const bool tecla = in.GetKeyDown("escape") || in.GetKeyDown("p") || in.GetKeyDown("space");
  if (!tecla || g->terminado) return;
  if (g->Preguntando()) {
    g->SeguirJugando();
    return;
  }
  const Sc_Settings* ajustes = w.FindBehaviour<Sc_Settings>();
  if (ajustes && ajustes->TomaTeclas()) return;  // Esc closes the settings first
  MostrarTeclas();
  if (g->pausa)
    Reanudar();
  else if (Corriendo(*g))
    Parar();
}

void Sc_PlayKeys::LateUpdate() {
  World& w = world();
  Sc_Gameplay* g = Juego();
  if (!g || !Corriendo(*g)) return;
  bool usada = false;
  for (const char* key : kTeclasColor) {
    if (!w.input.GetKeyDown(key)) continue;
    const int c = ColourOfKey(key, g->expert);
    GameObject* boton = c >= 0 ? buttons_[static_cast<size_t>(c)].get() : nullptr;
    if (!boton) continue;
    // The touch begins with the next frame and ends in the one after, like a quick tap.
    const int id = -1 - (siguienteToque_++ % kToquesDeTecla);
    w.input.BeginTouch(id, w.camera.WorldToScreenPoint(boton->Position()));
    w.input.EndTouch(id);
    usada = true;
  }
  if (usada) MostrarTeclas();
}
