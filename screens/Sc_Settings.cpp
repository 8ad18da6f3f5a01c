#include "screens/Sc_Settings.h"

#include <algorithm>
#include <cmath>

#include "manager/Texts.h"
#include "screens/ScreenKit.h"

using namespace pe;

namespace {

// Volumes move in tenths and stay on them, so the file and the panel never show 0.30000001.
float VolumeStep(float v, int tenths) {
  const float t = std::round(v * 10) + static_cast<float>(tenths);
  return std::clamp(t, 0.0f, 10.0f) / 10;
}

std::string Percent(float v) { return std::to_string(static_cast<int>(std::lround(v * 100))) + "%"; }

// The panel's switch rows, in the order of Sc_Settings::switches_.
constexpr const char* kSwitchRows[5] = {"Silencio", "Pantalla", "Ayuda", "Movimiento", "Vibracion"};

// Labels the Spanish game rewrites, below the panel, and their texts.
constexpr struct {
  const char* path;
  texts::Key key;
} kSpanishLabels[] = {
    {"Titulo", texts::Key::SettingsTitle},
    {"Musica/Text", texts::Key::SettingsMusic},
    {"Efectos/Text", texts::Key::SettingsEffects},
    {"Silencio/Text", texts::Key::SettingsMute},
    {"Pantalla/Text", texts::Key::SettingsFullScreen},
    {"Ayuda/Text", texts::Key::SettingsColourSymbols},
    {"Movimiento/Text", texts::Key::SettingsReduceMotion},
    {"Vibracion/Text", texts::Key::SettingsVibration},
    {"Teclas", texts::Key::SettingsKeys},
};

std::string InPanel(const char* path) { return std::string("PanelAjustes/") + path; }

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
      .Field("haptics", &S::haptics)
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
      .Op("AlternarVibracion", &S::AlternarVibracion)
      .Op("Guardar", &S::Guardar);
  for (const auto& l : kSpanishLabels) r.Needs(InPanel(l.path));
  for (const char* v : {"Musica/Valor", "Efectos/Valor"}) r.Needs(InPanel(v));
  for (const char* row : kSwitchRows)
    for (const char* side : {"/Interruptor/Si", "/Interruptor/No"}) r.Needs(InPanel(row) + side);
}

// What the panel has no row for (the safe-area inset) stays as the model has it.
Settings Sc_Settings::Values() const {
  Settings s = followed_;
  s.musicVolume = musicVolume;
  s.effectsVolume = effectsVolume;
  s.muted = muted;
  s.fullscreen = fullscreen;
  s.colourAid = colourAid;
  s.reducedMotion = reducedMotion;
  s.haptics = haptics;
  return s;
}

void Sc_Settings::Follow(const Settings& s) {
  followed_ = s;
  musicVolume = s.musicVolume;
  effectsVolume = s.effectsVolume;
  muted = s.muted;
  fullscreen = s.fullscreen;
  colourAid = s.colourAid;
  reducedMotion = s.reducedMotion;
  haptics = s.haptics;
  Actualizar();
}

void Sc_Settings::Awake() {
  GameObject* p = panel.get();
  for (size_t i = 0; i < std::size(kSpanishLabels); ++i) labels_[i] = ObjRef(Bind(p, kSpanishLabels[i].path));
  musicValue_ = ObjRef(Bind(p, "Musica/Valor"));
  effectsValue_ = ObjRef(Bind(p, "Efectos/Valor"));
  for (size_t i = 0; i < std::size(kSwitchRows); ++i) {
    const std::string row = kSwitchRows[i];
    switches_[i] = {ObjRef(Bind(p, row + "/Interruptor/Si")), ObjRef(Bind(p, row + "/Interruptor/No"))};
  }
  model_ = &SettingsModel::Of(world());
  model_->ApplyToMixer();
  Follow(model_->values());
  token_ = model_->Observe([this](const Settings& s) { Follow(s); });
  BindKeys();
}

void Sc_Settings::OnDestroy() {
  if (model_) model_->Unobserve(token_);
  model_ = nullptr;
}

void Sc_Settings::Start() {
  spanish = screens::IsSpanish(world());
  if (spanish) Traducir();
  Actualizar();
}

// The English texts are the layout's.
void Sc_Settings::Traducir() {
  for (size_t i = 0; i < std::size(kSpanishLabels); ++i) screens::SetLabel(labels_[i].get(), texts::Es(kSpanishLabels[i].key));
}

void Sc_Settings::Update() {
  if (model_ && Values() != followed_) model_->ChangeUnsaved(Values());
  if (panel && panel->activeInHierarchy()) Actualizar();  // full screen can also change from the keyboard
}

// Esc closes the open panel, which keeps the game's pause keys from what lies under it; M
// mutes or unmutes anywhere in the scene.
void Sc_Settings::BindKeys() {
  if (panel) ListenForKeys(*panel, [this](const std::string& key) {
      if (key == "escape") Cerrar();
      return key == "escape" || key == "p" || key == "space";
    });
  ListenForKeys([this](const std::string& key) {
    if (key != "m") return false;
    AlternarSilencio();
    return true;
  });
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
  Change([](Settings& s) { s.musicVolume = VolumeStep(s.musicVolume, 1); });
}
void Sc_Settings::BajarMusica() {
  Change([](Settings& s) { s.musicVolume = VolumeStep(s.musicVolume, -1); });
}
void Sc_Settings::SubirEfectos() {
  Change([](Settings& s) { s.effectsVolume = VolumeStep(s.effectsVolume, 1); });
}
void Sc_Settings::BajarEfectos() {
  Change([](Settings& s) { s.effectsVolume = VolumeStep(s.effectsVolume, -1); });
}
void Sc_Settings::AlternarSilencio() {
  Change([](Settings& s) { s.muted = !s.muted; });
}
void Sc_Settings::AlternarPantalla() {
  Change([](Settings& s) { s.fullscreen = !s.fullscreen; });
}
void Sc_Settings::AlternarAyuda() {
  Change([](Settings& s) { s.colourAid = !s.colourAid; });
}
void Sc_Settings::AlternarMovimiento() {
  Change([](Settings& s) { s.reducedMotion = !s.reducedMotion; });
}

void Sc_Settings::AlternarVibracion() {
  Change([](Settings& s) { s.haptics = !s.haptics; });
}

// What the panel shows is the starting point, so a value the script set is kept too.
void Sc_Settings::Change(const std::function<void(Settings&)>& edit) {
  Settings s = Values();
  edit(s);
  if (model_) model_->Change(s);
}

bool Sc_Settings::Guardar() { return model_ && model_->Change(Values()); }

void Sc_Settings::Actualizar() {
  if (!panel) return;
  screens::SetLabel(musicValue_.get(), Percent(musicVolume));
  screens::SetLabel(effectsValue_.get(), Percent(effectsVolume));
  const bool on[std::size(kSwitchRows)] = {muted, fullscreen, colourAid, reducedMotion, haptics};
  for (size_t i = 0; i < std::size(kSwitchRows); ++i) {
    if (GameObject* o = switches_[i].on.get()) o->SetActive(on[i]);
    if (GameObject* o = switches_[i].off.get()) o->SetActive(!on[i]);
  }
}
