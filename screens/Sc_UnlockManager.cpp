#include "screens/Sc_UnlockManager.h"

#include "manager/Sc_GameManager.h"
#include "manager/Texts.h"

using namespace pe;

namespace {
const int kPrecios[Sc_UnlockManager::kEsferas] = {0, 200, 200, 500, 500, 750, 100, 750, 1250, 750, 1500, 750};

bool EnRango(int k) { return k >= 0 && k < Sc_UnlockManager::kEsferas; }
}  // namespace

void Sc_UnlockManager::Reflect(Reflector<Sc_UnlockManager>& r) {
  r.Field("titulo", &Sc_UnlockManager::titulo)
      .Field("subtitulo", &Sc_UnlockManager::subtitulo)
      .Field("rosa", &Sc_UnlockManager::rosa)
      .Field("negro", &Sc_UnlockManager::negro)
      .Field("EsferasHolder", &Sc_UnlockManager::EsferasHolder)
      .Field("DesbloqueoPanel", &Sc_UnlockManager::DesbloqueoPanel)
      .Field("DesbloqueoPrecio", &Sc_UnlockManager::DesbloqueoPrecio)
      .Field("DesbloqueoImage", &Sc_UnlockManager::DesbloqueoImage)
      .Field("tempCurrent", &Sc_UnlockManager::tempCurrent)
      .Field("display", &Sc_UnlockManager::display)
      .Field("spanish", &Sc_UnlockManager::spanish)
      .Field("joyasLabel", &Sc_UnlockManager::joyasLabel)
      .Field("joyasGain", &Sc_UnlockManager::joyasGain);
  r.Op("GetCosto", &Sc_UnlockManager::GetCosto)
      .Op("Traducir", &Sc_UnlockManager::Traducir)
      .Op("Actualizar", &Sc_UnlockManager::Actualizar)
      .Op("Clicked", &Sc_UnlockManager::Clicked)
      .Op("Seleccionar", &Sc_UnlockManager::Seleccionar)
      .Op("PreDesbloquear", &Sc_UnlockManager::PreDesbloquear)
      .Op("IntentarDesbloqueo", &Sc_UnlockManager::IntentarDesbloqueo)
      .Op("Desbloquear", &Sc_UnlockManager::Desbloquear)
      .Op("CancelarDesbloqueo", &Sc_UnlockManager::CancelarDesbloqueo)
      .Op("Regresar", &Sc_UnlockManager::Regresar)
      .Op("ShowAd", &Sc_UnlockManager::ShowAd)
      .Op("RewardedAdCompletedHandler", &Sc_UnlockManager::RewardedAdCompletedHandler)
      .Op("RewardedAdSkippedHandler", &Sc_UnlockManager::RewardedAdSkippedHandler);
  for (const char* n : {"Fondo", "Fondo/Text", "Fondo/Yes/Text", "Fondo/PrecioTab/Precio", "Fondo/Imagen/Adorno",
                        "Fondo/Imagen/Ojos"})
    r.Needs(std::string("DesbloqueoPanel/") + n);
  for (int k = 0; k < kEsferas; ++k) {
    const std::string tile = "EsferasHolder/e" + std::to_string(k);
    r.Needs(tile);
    for (const char* n : {"/Esfera", "/Back2", "/Back2/Outline", "/PrecioTab", "/PrecioTab/Precio"}) r.Needs(tile + n);
    // Only some skins wear these.
    for (const char* n : {"/Esfera/Adorno", "/Esfera/Ojos"}) r.MayUse(tile + n);
  }
}

void Sc_UnlockManager::OnEnable() { ads_.Subscribe(*this); }
void Sc_UnlockManager::OnDisable() { ads_.Unsubscribe(world()); }

void Sc_UnlockManager::Start() {
  if (DesbloqueoPanel) DesbloqueoPanel->SetActive(false);
  if (screens::IsSpanish(world())) {
    spanish = true;
    Traducir();
  }
  Actualizar();
}

int Sc_UnlockManager::GetCosto(int e) { return e >= 1 && e < kEsferas ? kPrecios[e] : 0; }

void Sc_UnlockManager::Traducir() {
  using texts::Es, texts::Key;
  screens::SetLabel(subtitulo.get(), Es(Key::SpheresSubtitle));
  if (GameObject* fondo = Bind(DesbloqueoPanel.get(), "Fondo")) {
    screens::SetLabel(Bind(fondo, "Text"), Es(Key::UnlockQuestion));
    screens::SetLabel(Bind(fondo, "Yes/Text"), Es(Key::Yes));
  }
}

GameObject* Sc_UnlockManager::Tile(int k) const {
  return Bind(EsferasHolder.get(), "e" + std::to_string(k));
}

void Sc_UnlockManager::MarkSelected(int k, bool seleccionada) {
  GameObject* ficha = Tile(k);
  if (!ficha) return;
  if (GameObject* esfera = Bind(ficha, "Esfera")) {
    if (auto* a = esfera->Get<Animator>()) a->SetBool("Animar", seleccionada);
  }
  if (GameObject* contorno = Bind(ficha, "Back2/Outline")) contorno->SetActive(seleccionada);
}

void Sc_UnlockManager::Paint(int k, const Color& c) {
  GameObject* ficha = Tile(k);
  GameObject* fondo = Bind(ficha, "Back2");
  if (auto* img = fondo ? fondo->Get<UiImage>() : nullptr) img->color = c;
}

void Sc_UnlockManager::Actualizar() {
  Sc_GameManager* m = Sc_GameManager::Of(world());
  if (!m) return;
  screens::SetLabel(joyasLabel.get(), std::to_string(m->joyas));
  for (int k = 0; k < kEsferas; ++k) {
    GameObject* ficha = Tile(k);
    if (!ficha) continue;
    if (GameObject* contorno = Bind(ficha, "Back2/Outline")) contorno->SetActive(false);
    GameObject* tab = Bind(ficha, "PrecioTab");
    if (m->esferas[static_cast<size_t>(k)]) {
      if (tab) tab->SetActive(false);
      Paint(k, Color::White());
    } else {
      if (tab) {
        tab->SetActive(true);
        screens::SetLabel(Bind(tab, "Precio"), std::to_string(GetCosto(k)));
      }
      Paint(k, negro);
    }
  }
  MarkSelected(m->currentSprite, true);
}

void Sc_UnlockManager::Clicked(int nume) {
  Sc_GameManager* m = Sc_GameManager::Of(world());
  if (!m || !EnRango(nume)) return;
  tempCurrent = nume;
  if (m->esferas[static_cast<size_t>(nume)]) {
    Seleccionar(nume);
  } else if (m->joyas >= GetCosto(nume)) {
    PreDesbloquear(nume);
  } else {
    TellNotEnoughGems();
  }
}

void Sc_UnlockManager::Seleccionar(int) {
  Sc_GameManager* m = Sc_GameManager::Of(world());
  if (!m || !EnRango(tempCurrent)) return;
  MarkSelected(m->currentSprite, false);
  m->currentSprite = tempCurrent;
  MarkSelected(tempCurrent, true);
  Paint(tempCurrent, Color::White());
  m->SaveLocal();
}

void Sc_UnlockManager::PreDesbloquear(int nume) {
  if (!DesbloqueoPanel) return;
  DesbloqueoPanel->SetActive(true);
  screens::SetLabel(Bind(DesbloqueoPanel.get(), "Fondo/PrecioTab/Precio"), std::to_string(GetCosto(nume)));
  UiImage* img = DesbloqueoImage.get();
  if (!img) return;
  img->sprite = world().resources.LoadSprite("Esferas/CirculoN" + std::to_string(nume));
  // The preview wears what the skin's tile wears: its colour, and the overlay and eyes of
  // the skins that have them.
  GameObject* ficha = Tile(nume);
  GameObject* esfera = Bind(ficha, "Esfera");
  if (const UiImage* tile = esfera ? esfera->Get<UiImage>() : nullptr) img->color = tile->color;
  for (const char* parte : {"Adorno", "Ojos"}) {
    GameObject* enVista = Bind(img->owner(), parte);
    if (!enVista) continue;
    GameObject* enFicha = Bind(esfera, parte);
    enVista->SetActive(enFicha != nullptr);
    const UiImage* desde = enFicha ? enFicha->Get<UiImage>() : nullptr;
    if (UiImage* hacia = enVista->Get<UiImage>(); hacia && desde) hacia->sprite = desde->sprite;
  }
}

void Sc_UnlockManager::IntentarDesbloqueo() {
  Sc_GameManager* m = Sc_GameManager::Of(world());
  if (!m) return;
  if (m->joyas >= GetCosto(tempCurrent)) {
    Desbloquear();
  } else {
    TellNotEnoughGems();
  }
}

void Sc_UnlockManager::Desbloquear() {
  Sc_GameManager* m = Sc_GameManager::Of(world());
  if (!m || !EnRango(tempCurrent)) return;
  const int costo = GetCosto(tempCurrent);
  m->joyas -= costo;
  MarkSelected(m->currentSprite, false);
  m->esferas[static_cast<size_t>(tempCurrent)] = true;
  m->currentSprite = tempCurrent;
  MarkSelected(tempCurrent, true);
  if (GameObject* ficha = Tile(tempCurrent)) {
    if (GameObject* tab = Bind(ficha, "PrecioTab")) tab->SetActive(false);
  }
  Paint(tempCurrent, Color::White());
  screens::ShowMessage(display.get(), texts::Get(texts::Key::SphereUnlocked, spanish));
  if (DesbloqueoPanel) DesbloqueoPanel->SetActive(false);
  screens::SetLabel(joyasLabel.get(), std::to_string(m->joyas));
  if (costo > 0) screens::ShowGain(joyasGain.get(), -costo);  // what the skin took, by the counter
  m->SaveLocal();
}

void Sc_UnlockManager::CancelarDesbloqueo() {
  if (DesbloqueoPanel) DesbloqueoPanel->SetActive(false);
}

void Sc_UnlockManager::Regresar() {
  if (Sc_GameManager* m = Sc_GameManager::Of(world())) m->SaveLocal();
  world().LoadScene("MainScreen");
}

void Sc_UnlockManager::ShowAd() { screens::OfferRewardedAd(world(), display.get(), spanish); }

void Sc_UnlockManager::RewardedAdCompletedHandler(std::string, std::string) {
  Sc_GameManager* m = Sc_GameManager::Of(world());
  if (!m) return;
  const int premio = 50 * world().random.Range(1, 4);
  m->joyas += premio;
  screens::SetLabel(joyasLabel.get(), std::to_string(m->joyas));
  screens::ShowGain(joyasGain.get(), premio);
  m->SaveLocal();
}

void Sc_UnlockManager::RewardedAdSkippedHandler(std::string, std::string) {}

void Sc_UnlockManager::TellNotEnoughGems() {
  screens::ShowMessage(display.get(), texts::Get(texts::Key::NotEnoughGems, spanish));
}
