#include "sounds/Sc_Grabar.h"

#include <cstdio>

#include "manager/ColourTable.h"
#include "manager/Sc_GameManager.h"
#include "manager/Texts.h"
#include "platform/engine/AudioRequest.h"
#include "platform/io/Files.h"
#include "sounds/Sc_Guardar.h"

using namespace pe;

namespace {
constexpr int kFrequency = 44100;
constexpr float kSaveDelay = 4;
bool IsSlot(int n) { return n >= 1 && n <= 9; }
}  // namespace

void Sc_Grabar::Reflect(Reflector<Sc_Grabar>& r) {
  r.Field("myAudioClip", &Sc_Grabar::myAudioClip)
      .Field("grabando", &Sc_Grabar::grabando)
      .Field("current", &Sc_Grabar::current)
      .Field("auSource", &Sc_Grabar::auSource)
      .Field("clip", &Sc_Grabar::clip)
      .Field("botones", &Sc_Grabar::botones)
      .Field("defaultLabel", &Sc_Grabar::defaultLabel)
      .Field("customLabel", &Sc_Grabar::customLabel)
      .Field("customOBJ", &Sc_Grabar::customOBJ)
      .Field("colores", &Sc_Grabar::colores)
      .Field("grisOscuro", &Sc_Grabar::grisOscuro)
      .Field("grisClaro", &Sc_Grabar::grisClaro)
      .Field("recScreen", &Sc_Grabar::recScreen)
      .Field("spanish", &Sc_Grabar::spanish)
      .Field("titulo", &Sc_Grabar::titulo)
      .Field("subtitulo", &Sc_Grabar::subtitulo)
      .Field("display", &Sc_Grabar::display);
  r.Op("Reproducir", &Sc_Grabar::Reproducir)
      .Op("Grabar", &Sc_Grabar::Grabar)
      .Op("PararGrabacion", &Sc_Grabar::PararGrabacion)
      .Op("Play", &Sc_Grabar::Play)
      .Op("TurnCustom", &Sc_Grabar::TurnCustom)
      .Op("TurnDefault", &Sc_Grabar::TurnDefault)
      .Op("ToggleCusDef", &Sc_Grabar::ToggleCusDef)
      .Op("CambiarColor", &Sc_Grabar::CambiarColor)
      .Op("GoToMenu", &Sc_Grabar::GoToMenu)
      .Op("RecAnimTerminada", &Sc_Grabar::RecAnimTerminada);
  r.MayUse("GameManager").Needs("SlotPanel/Fondo").Needs("Display/Text").Needs("RecScreen/Beat");
  for (int slot = 1; slot <= 9; ++slot) r.Needs("Slot" + std::to_string(slot) + "/Text");
}

Sc_GameManager* Sc_Grabar::Manager() const {
  GameObject* o = Bind("GameManager");
  return o ? o->Get<Sc_GameManager>() : nullptr;
}

// ---------------------------------------------------------------- lifecycle

void Sc_Grabar::Awake() {
  if (Sc_GameManager* m = Manager()) ShowChoice(m->customFX);
  if (botones[9]) botones[9]->SetActive(false);
}

void Sc_Grabar::Start() {
  auSource = Ref<AudioSource>(owner()->Get<AudioSource>());
  for (size_t i = 0; i < 7; ++i) colores[i] = colours::kTable[i];
  colores[7] = colores[8] = Color(1, 1, 1, 1);
  if (world().systemLanguage == "Spanish") {
    spanish = true;
    using texts::Es, texts::Key;
    if (titulo) titulo->text = Es(Key::MySoundsTitle);
    if (subtitulo) subtitulo->text = Es(Key::MySoundsSubtitle);
    if (customLabel) customLabel->text = Es(Key::UseMySounds);
    if (defaultLabel) defaultLabel->text = Es(Key::UseDefault);
  }
}

void Sc_Grabar::OnDestroy() {
  // Leaving mid-recording by a way other than Back: keep the take all the same.
  if (grabando) SaveTake();
}

// ---------------------------------------------------------------- slots

void Sc_Grabar::SetLabel(int slot, const std::string& text) {
  if (!IsSlot(slot)) return;
  if (GameObject* t = Bind(botones[static_cast<size_t>(slot - 1)].get(), "Text"))
    if (auto* label = t->Get<Text>()) label->text = text;
}

void Sc_Grabar::SetAnimar(int slot, bool on) {
  if (!IsSlot(slot) || !botones[static_cast<size_t>(slot - 1)]) return;
  if (auto* a = botones[static_cast<size_t>(slot - 1)]->Get<Animator>()) a->SetBool("Animar", on);
}

std::string Sc_Grabar::NoSoundText() const { return texts::Get(texts::Key::NoSoundRecorded, spanish); }

void Sc_Grabar::Reproducir(int num) {
  if (grabando) return;  // the take belongs to the selected slot until it is written
  if (!IsSlot(num) && num != current) return;  // no such slot
  if (auSource) auSource->Stop();
  if (num != current) {
    if (current > 0) {
      SetAnimar(current, false);
      SetLabel(current, "");
    }
    current = num;
    SetAnimar(num, true);
    if (GameObject* panel = botones[9].get()) {
      panel->SetActive(true);
      if (GameObject* fondo = Bind(panel, "Fondo"))
        if (auto* img = fondo->Get<UiImage>()) img->color = colores[static_cast<size_t>(num - 1)];
    }
    StartCoroutine(LoadClip());
  } else {
    SetAnimar(current, false);
    SetLabel(current, "");
    if (botones[9]) botones[9]->SetActive(false);
    current = 0;
  }
}

Routine Sc_Grabar::LoadClip() {
  const int n = current;
  sinToma_ = false;
  const std::string path = world().dataPath + "/sonido" + std::to_string(n) + ".wav";
  if (!pio::Exists(path)) {
    SetLabel(n, NoSoundText());
    sinToma_ = true;
    co_return;
  }
  auto request = AudioRequest::Get(world(), "file://" + path);
  // Named, not a temporary of the co_await: GCC 12 destroys a lambda made inside the
  // co_await expression twice.
  WaitUntil loaded{[request] { return request->isDone(); }};
  co_await loaded;
  clip = request->clip();
  if (!clip || clip->lengthSamples() < 1) {
    // Only the slot still selected says so; another one has its own load on the way.
    if (n == current) {
      SetLabel(n, NoSoundText());
      sinToma_ = true;
    }
    co_return;
  }
  if (auSource) {
    auSource->clip = clip;
    auSource->Play();
  }
}

void Sc_Grabar::Play() {
  // The source may still hold another slot's sound: an empty slot has nothing to play.
  if (IsSlot(current) && sinToma_) {
    SetShown(texts::Get(texts::Key::NothingToPlay, spanish));
    return;
  }
  if (auSource) auSource->Play();
}

void Sc_Grabar::CambiarColor(int num) {
  if (!grabando) current = num;
}

// ---------------------------------------------------------------- recording

void Sc_Grabar::SetShown(const std::string& text) {
  GameObject* panel = display.get();
  if (!panel) return;
  if (GameObject* t = Bind(panel, "Text"))
    if (auto* label = t->Get<Text>()) label->text = text;
  if (auto* a = panel->Get<Animator>()) a->SetTrigger("Mostrar");
}

void Sc_Grabar::Grabar() {
  if (grabando || !IsSlot(current)) return;
  const bool corto = current > 7;
  if (world().recorder.devices().empty()) {
    SetShown(texts::Get(texts::Key::NoMicrophone, spanish));
    return;
  }
  // The playback would otherwise be recorded with the voice.
  if (auSource) auSource->Stop();
  ClipPtr heard = world().recorder.Start("", false, corto ? 1 : 3, kFrequency);
  if (!heard) {
    SetShown(texts::Get(texts::Key::MicrophoneFailed, spanish));
    return;
  }
  grabando = true;
  slotGrabado_ = current;
  if (recScreen) recScreen->SetActive(true);
  myAudioClip = heard;
  if (GameObject* beat = Bind(recScreen.get(), "Beat"))
    if (auto* a = beat->Get<Animator>()) a->SetTrigger(corto ? "1seg" : "3seg");
  Invoke("PararGrabacion", kSaveDelay);
}

void Sc_Grabar::SaveTake() {
  // Ended early: what was heard so far is the recording.
  world().recorder.End("");
  grabando = false;
  if (!myAudioClip || !IsSlot(slotGrabado_)) return;
  std::string error;
  if (!Sc_Guardar::Save(world().dataPath, "sonido" + std::to_string(slotGrabado_), *myAudioClip, &error)) {
    std::fprintf(stderr, "pulsora: the recording could not be saved: %s\n", error.c_str());
    SetShown(texts::Get(texts::Key::SoundNotSaved, spanish));
  }
}

void Sc_Grabar::PararGrabacion() {
  CancelInvoke();
  if (!grabando) return;  // written already: one save per recording
  SaveTake();
  if (auSource && myAudioClip) {
    auSource->clip = myAudioClip;
    auSource->Play();
    if (current == slotGrabado_) sinToma_ = false;
  }
}

void Sc_Grabar::RecAnimTerminada() {
  if (recScreen) recScreen->SetActive(false);
  SetLabel(current, "");
}

// ---------------------------------------------------------------- sound set

void Sc_Grabar::ShowChoice(bool custom) {
  if (defaultLabel) defaultLabel->color = custom ? grisClaro : grisOscuro;
  if (customLabel) customLabel->color = custom ? grisOscuro : grisClaro;
  if (customOBJ) customOBJ->SetActive(custom);
}

void Sc_Grabar::TurnCustom() {
  if (Sc_GameManager* m = Manager()) m->customFX = true;
  ShowChoice(true);
  TellIfNoTakes();
}

bool Sc_Grabar::HasTakes() const {
  for (int slot = 1; slot <= 9; ++slot)
    if (pio::Exists(world().dataPath + "/sonido" + std::to_string(slot) + ".wav")) return true;
  return false;
}

// The recorded sounds may be chosen before there are any; the player hears why a game
// would sound as ever.
void Sc_Grabar::TellIfNoTakes() {
  if (!HasTakes()) SetShown(texts::Get(texts::Key::SlotsEmpty, spanish));
}

void Sc_Grabar::TurnDefault() {
  if (Sc_GameManager* m = Manager()) m->customFX = false;
  ShowChoice(false);
}

void Sc_Grabar::ToggleCusDef() {
  Sc_GameManager* m = Manager();
  if (!m) return;
  m->customFX = !m->customFX;
  ShowChoice(m->customFX);
  if (m->customFX) TellIfNoTakes();
}

void Sc_Grabar::GoToMenu() {
  if (grabando) {
    CancelInvoke();
    SaveTake();  // before the sound set is loaded again, so that it has the new take
  }
  if (Sc_GameManager* m = Manager()) {
    m->SaveLocal();
    m->LoadLocal();
    m->CargarSonidos();
  }
  world().LoadScene("MainScreen");
}
