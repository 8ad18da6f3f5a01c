#include "screens/Sc_ShopManager.h"

#include "manager/Sc_GameManager.h"
#include "manager/Texts.h"

using namespace pe;

namespace {

// One upgrade track: the manager's level, the price field, the booster panel and group
// that draw it, and the price of the next level at levels 1 to 3 (level 4 is the top).
struct Pista {
  int Sc_GameManager::*nivel;
  int Sc_ShopManager::*precio;
  ObjRef Sc_ShopManager::*panel;
  const char* grupo;
  int precios[3];
};

// In the order of the buy buttons 1 to 6.
const Pista kPistas[6] = {
    {&Sc_GameManager::multiC, &Sc_ShopManager::precioMC, &Sc_ShopManager::multiplier, "Capacity", {500, 2000, 3000}},
    {&Sc_GameManager::multiD, &Sc_ShopManager::precioMD, &Sc_ShopManager::multiplier, "Duration", {350, 1000, 2000}},
    {&Sc_GameManager::slowC, &Sc_ShopManager::precioSC, &Sc_ShopManager::slowmotion, "Capacity", {750, 1500, 3500}},
    {&Sc_GameManager::slowD, &Sc_ShopManager::precioSD, &Sc_ShopManager::slowmotion, "Duration", {500, 1250, 2500}},
    {&Sc_GameManager::rainC, &Sc_ShopManager::precioRC, &Sc_ShopManager::rainbow, "Capacity", {750, 1500, 3500}},
    {&Sc_GameManager::rainD, &Sc_ShopManager::precioRD, &Sc_ShopManager::rainbow, "Duration", {750, 1500, 2750}},
};

constexpr int kMaxNivel = Sc_GameManager::kNivelMaximo;
// Seconds a booster lasts at each duration level, as the game applies them.
constexpr int kSegundos[kMaxNivel] = {5, 8, 11, 15};

struct TextosPanel {
  ObjRef Sc_ShopManager::*panel;
  texts::Key nombre;
  texts::Key explicacion;
};

const TextosPanel kTextos[3] = {
    {&Sc_ShopManager::multiplier, texts::Key::MultiplierName, texts::Key::MultiplierExplanation},
    {&Sc_ShopManager::slowmotion, texts::Key::SlowMotionName, texts::Key::SlowMotionExplanation},
    {&Sc_ShopManager::rainbow, texts::Key::RainbowName, texts::Key::RainbowExplanation},
};

std::string EtiquetaNivel(bool capacidad, int nivel, bool spanish) {
  if (capacidad) return std::to_string(nivel) + texts::Get(texts::Key::PerGameSuffix, spanish);
  return std::to_string(kSegundos[nivel - 1]) + texts::Get(texts::Key::SecondsSuffix, spanish);
}

void Mostrar(const ObjRef& o, bool on) {
  if (o) o->SetActive(on);
}

}  // namespace

void Sc_ShopManager::Reflect(Reflector<Sc_ShopManager>& r) {
  r.Field("joyasLabel", &Sc_ShopManager::joyasLabel)
      .Field("multiplier", &Sc_ShopManager::multiplier)
      .Field("slowmotion", &Sc_ShopManager::slowmotion)
      .Field("rainbow", &Sc_ShopManager::rainbow)
      .Field("joyasGain", &Sc_ShopManager::joyasGain)
      .Field("botones", &Sc_ShopManager::botones)
      .Field("maxed", &Sc_ShopManager::maxed)
      .Field("btnGetGems", &Sc_ShopManager::btnGetGems)
      .Field("precioMC", &Sc_ShopManager::precioMC)
      .Field("precioMD", &Sc_ShopManager::precioMD)
      .Field("precioSC", &Sc_ShopManager::precioSC)
      .Field("precioSD", &Sc_ShopManager::precioSD)
      .Field("precioRC", &Sc_ShopManager::precioRC)
      .Field("precioRD", &Sc_ShopManager::precioRD)
      .Field("azul", &Sc_ShopManager::azul)
      .Field("spanish", &Sc_ShopManager::spanish)
      .Field("display", &Sc_ShopManager::display);
  r.Op("Traducir", &Sc_ShopManager::Traducir)
      .Op("Actualizar", &Sc_ShopManager::Actualizar)
      .Op("Desbloquear", &Sc_ShopManager::Desbloquear)
      .Op("ShowAd", &Sc_ShopManager::ShowAd)
      .Op("Regresar", &Sc_ShopManager::Regresar)
      .Op("RewardedAdCompletedHandler", &Sc_ShopManager::RewardedAdCompletedHandler)
      .Op("RewardedAdSkippedHandler", &Sc_ShopManager::RewardedAdSkippedHandler);
  r.Needs("UpgradesTitulo").Needs("UpgradesSub");
  for (const char* panel : {"Multiplier", "SlowMotion", "Rainbow"}) {
    const std::string p = panel;
    for (const char* n : {"/Nombre", "/Explicacion"}) r.Needs(p + n);
    for (const char* g : {"/Capacity", "/Duration"}) {
      for (const char* n : {"", "/Titulo", "/Label", "/Comprar/Text"}) r.Needs(p + g + n);
      for (int k = 1; k <= kMaxNivel; ++k) r.Needs(p + g + "/" + std::to_string(k));
    }
  }
}

void Sc_ShopManager::OnEnable() { ads_.Subscribe(*this); }
void Sc_ShopManager::OnDisable() { ads_.Unsubscribe(world()); }

void Sc_ShopManager::Start() {
  if (screens::IsSpanish(world())) spanish = true;
  Traducir();
  Actualizar();
}

void Sc_ShopManager::Traducir() {
  using texts::Get, texts::Key;
  screens::SetLabel(Bind("UpgradesTitulo"), Get(Key::ShopTitle, spanish));
  screens::SetLabel(Bind("UpgradesSub"), Get(Key::ShopSubtitle, spanish));
  for (const TextosPanel& t : kTextos) {
    GameObject* panel = (this->*t.panel).get();
    if (!panel) continue;
    screens::SetLabel(Bind(panel, "Nombre"), Get(t.nombre, spanish));
    screens::SetLabel(Bind(panel, "Explicacion"), Get(t.explicacion, spanish));
    screens::SetLabel(Bind(panel, "Capacity/Titulo"), Get(Key::Capacity, spanish));
    screens::SetLabel(Bind(panel, "Duration/Titulo"), Get(Key::Duration, spanish));
  }
  // The Spanish caption is the layout's own.
  if (!spanish) screens::SetLabel(btnGetGems.get(), texts::En(Key::FreeGems));
}

void Sc_ShopManager::Actualizar() {
  Sc_GameManager* m = Sc_GameManager::Of(world());
  if (!m) return;
  screens::SetLabel(joyasLabel.get(), std::to_string(m->joyas));
  for (size_t i = 0; i < 6; ++i) {
    const Pista& p = kPistas[i];
    const int nivel = m->*p.nivel;
    if (nivel < 1 || nivel > kMaxNivel) continue;  // a level the shop does not know: left as it is
    if (nivel < kMaxNivel) {
      this->*p.precio = p.precios[nivel - 1];
      Mostrar(botones[i], true);
      screens::SetLabel(Bind(botones[i].get(), "Text"), std::to_string(this->*p.precio));
      Mostrar(maxed[i], false);
    } else {
      this->*p.precio = 0;
      Mostrar(botones[i], false);
      Mostrar(maxed[i], true);
    }
    GameObject* panel = (this->*p.panel).get();
    GameObject* grupo = Bind(panel, p.grupo);
    if (!grupo) continue;
    for (int k = 1; k <= nivel; ++k) {
      GameObject* pip = Bind(grupo, std::to_string(k));
      if (auto* img = pip ? pip->Get<UiImage>() : nullptr) img->color = azul;
    }
    screens::SetLabel(Bind(grupo, "Label"), EtiquetaNivel(std::string(p.grupo) == "Capacity", nivel, spanish));
  }
  GreyUnaffordable();
}

void Sc_ShopManager::GreyUnaffordable() {
  Sc_GameManager* m = Sc_GameManager::Of(world());
  if (!m) return;
  for (size_t i = 0; i < 6; ++i) {
    auto* cara = botones[i] ? botones[i]->Get<UiImage>() : nullptr;
    if (cara) cara->color = m->joyas >= this->*kPistas[i].precio ? colorCompra : colorSinGemas;
  }
}

void Sc_ShopManager::Desbloquear(int num) {
  Sc_GameManager* m = Sc_GameManager::Of(world());
  if (m && num >= 1 && num <= 6) {
    const Pista& p = kPistas[num - 1];
    const int joyas = m->joyas;
    const int precio = this->*p.precio;
    const int nivel = m->*p.nivel;
    if (joyas >= precio && nivel < kMaxNivel) {
      m->*p.nivel = nivel + 1;
      m->joyas = joyas - precio;
      Actualizar();
      m->SaveLocal();
      Tell(texts::Key::UpgradeAchieved);
      // One tap spends: the player sees at once what went and what it bought.
      screens::ShowGain(joyasGain.get(), -precio);
      if (GameObject* label = Bind(Bind((this->*p.panel).get(), p.grupo), "Label"))
        if (auto* a = label->Get<Animator>()) a->SetTrigger("Subir");
      return;
    }
  }
  Tell(texts::Key::NotEnoughGems);
}

void Sc_ShopManager::ShowAd() { screens::OfferRewardedAd(world(), display.get(), spanish); }

void Sc_ShopManager::Regresar() {
  if (Sc_GameManager* m = Sc_GameManager::Of(world())) m->SaveLocal();
  world().LoadScene("MainScreen");
}

void Sc_ShopManager::RewardedAdCompletedHandler(std::string, std::string) {
  Sc_GameManager* m = Sc_GameManager::Of(world());
  if (!m) return;
  const int premio = 50 * world().random.Range(1, 4);
  m->joyas += premio;
  screens::SetLabel(joyasLabel.get(), std::to_string(m->joyas));
  screens::ShowGain(joyasGain.get(), premio);
  GreyUnaffordable();
  m->SaveLocal();
}

void Sc_ShopManager::RewardedAdSkippedHandler(std::string, std::string) {}

void Sc_ShopManager::Tell(texts::Key texto) {
  screens::ShowMessage(display.get(), texts::Get(texto, spanish));
}
