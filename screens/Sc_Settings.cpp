#include "screens/Sc_Settings.h"

#include <algorithm>
#include <cmath>

#include "manager/Texts.h"
#include "screens/ScreenKit.h"

using namespace pe;

namespace {

// Volumes move in tenths and stay on them, so the file and the panel never show 0.30000001.
float Paso(float v, int tenths) {
  const float t = std::round(v * 10) + static_cast<float>(tenths);
  return std::clamp(t, 0.0f, 10.0f) / 10;
}

std::string Porcentaje(float v) { return std::to_string(static_cast<int>(std::lround(v * 100))) + "%"; }

}  // namespace

void Sc_Settings::Reflect(Reflector<Sc_Settings>& r) {
  using S = Sc_Settings;
  r.Field("panel", &S::panel)
      .Field("musicVolume", &S::musicVolume)
      .Field("effectsVolume", &S::effectsVolume)
      .Field("muted", &S::muted)
      .Field("fullscreen", &S::fullscreen)
      .Field("colourAid", &S::colourAid)
      .Field("reducedMotion", &S::reducedMotion)
      .Field("spanish", &S::spanish);
  r.Op("Abrir", &S::Abrir)
      .Op("Cerrar", &S::Cerrar)
      .Op("SubirMusica", &S::SubirMusica)
      .Op("BajarMusica", &S::BajarMusica)
      .Op("SubirEfectos", &S::SubirEfectos)
      .Op("BajarEfectos", &S::BajarEfectos)
      .Op("AlternarSilencio", &S::AlternarSilencio)
      .Op("AlternarPantalla", &S::AlternarPantalla)
      .Op("AlternarAyuda", &S::AlternarAyuda)
      .Op("AlternarMovimiento", &S::AlternarMovimiento)
      .Op("Guardar", &S::Guardar);
}

Settings Sc_Settings::Valores() const {
  Settings s;
  s.musicVolume = musicVolume;
  s.effectsVolume = effectsVolume;
  s.muted = muted;
  s.fullscreen = fullscreen;
  s.colourAid = colourAid;
  s.reducedMotion = reducedMotion;
  s.safeAreaTop = safeAreaTop_;
  return s;
}

void Sc_Settings::Tomar(const Settings& s) {
  musicVolume = s.musicVolume;
  effectsVolume = s.effectsVolume;
  muted = s.muted;
  fullscreen = s.fullscreen;
  colourAid = s.colourAid;
  reducedMotion = s.reducedMotion;
  safeAreaTop_ = s.safeAreaTop;
  ApplyToMixer(world().mixer, s);
  Actualizar();
}

void Sc_Settings::Awake() { Tomar(LoadSettings(world())); }

void Sc_Settings::Start() {
  spanish = screens::IsSpanish(world());
  if (spanish) Traducir();
  Actualizar();
}

// The English texts are the layout's.
void Sc_Settings::Traducir() {
  if (!panel) return;
  using texts::Es, texts::Key;
  screens::SetLabel(panel->Child("Titulo"), Es(Key::SettingsTitle));
  screens::SetLabel(panel->Child("Musica/Text"), Es(Key::SettingsMusic));
  screens::SetLabel(panel->Child("Efectos/Text"), Es(Key::SettingsEffects));
  screens::SetLabel(panel->Child("Silencio/Text"), Es(Key::SettingsMute));
  screens::SetLabel(panel->Child("Pantalla/Text"), Es(Key::SettingsFullScreen));
  screens::SetLabel(panel->Child("Ayuda/Text"), Es(Key::SettingsColourSymbols));
  screens::SetLabel(panel->Child("Movimiento/Text"), Es(Key::SettingsReduceMotion));
  screens::SetLabel(panel->Child("Teclas"), Es(Key::SettingsKeys));
}

void Sc_Settings::Update() {
  const Input& in = world().input;
  if (in.GetKeyDown("m")) AlternarSilencio();
  if (panel && panel->activeInHierarchy()) {
    if (in.GetKeyDown("escape")) {
      Cerrar();
      cerradoEn_ = world().time.frameCount;
    } else {
      Actualizar();  // full screen can also change from the keyboard
    }
  }
}

bool Sc_Settings::TomaTeclas() const {
  return (panel && panel->activeInHierarchy()) || cerradoEn_ == world().time.frameCount;
}

void Sc_Settings::Abrir() {
  if (!panel) return;
  Actualizar();
  panel->SetActive(true);
}

void Sc_Settings::Cerrar() {
  if (panel) panel->SetActive(false);
}

void Sc_Settings::SubirMusica() {
  musicVolume = Paso(musicVolume, 1);
  Cambiado();
}
void Sc_Settings::BajarMusica() {
  musicVolume = Paso(musicVolume, -1);
  Cambiado();
}
void Sc_Settings::SubirEfectos() {
  effectsVolume = Paso(effectsVolume, 1);
  Cambiado();
}
void Sc_Settings::BajarEfectos() {
  effectsVolume = Paso(effectsVolume, -1);
  Cambiado();
}
void Sc_Settings::AlternarSilencio() {
  muted = !muted;
  Cambiado();
}
void Sc_Settings::AlternarPantalla() {
  fullscreen = !fullscreen;
  Cambiado();
}
void Sc_Settings::AlternarAyuda() {
  colourAid = !colourAid;
  Cambiado();
}
void Sc_Settings::AlternarMovimiento() {
  reducedMotion = !reducedMotion;
  Cambiado();
}

void Sc_Settings::Cambiado() {
  ApplyToMixer(world().mixer, Valores());
  Actualizar();
  Guardar();
}

bool Sc_Settings::Guardar() {
  std::string err;
  if (SaveSettings(world(), Valores(), &err)) return true;
  world().ReportOnce("save settings", "the settings cannot be saved (" + err + ")");
  return false;
}

void Sc_Settings::Actualizar() {
  if (!panel) return;
  screens::SetLabel(panel->Child("Musica/Valor"), Porcentaje(musicVolume));
  screens::SetLabel(panel->Child("Efectos/Valor"), Porcentaje(effectsVolume));
  const struct {
    const char* fila;
    bool on;
  } interruptores[] = {
      {"Silencio", muted}, {"Pantalla", fullscreen}, {"Ayuda", colourAid}, {"Movimiento", reducedMotion}};
  for (const auto& i : interruptores) {
    GameObject* fila = panel->Child(i.fila);
    if (GameObject* on = fila ? fila->Child("Interruptor/Si") : nullptr) on->SetActive(i.on);
    if (GameObject* off = fila ? fila->Child("Interruptor/No") : nullptr) off->SetActive(!i.on);
  }
}
