#include "screens/Sc_FEspeciales.h"

#include "manager/Sc_GameManager.h"
#include "manager/Texts.h"

using namespace pe;

void Sc_FEspeciales::Reflect(Reflector<Sc_FEspeciales>& r) {
  r.Field("JoyasText", &Sc_FEspeciales::JoyasText)
      .Field("JoyasGain", &Sc_FEspeciales::JoyasGain)
      .Field("display", &Sc_FEspeciales::display)
      .Field("androidGameID", &Sc_FEspeciales::androidGameID)
      .Field("iosGameID", &Sc_FEspeciales::iosGameID)
      .Field("testMode", &Sc_FEspeciales::testMode)
      .Field("spanish", &Sc_FEspeciales::spanish)
      .Field("costoUCrazy", &Sc_FEspeciales::costoUCrazy)
      .Field("costoUCustoms", &Sc_FEspeciales::costoUCustoms)
      .Field("customLabel", &Sc_FEspeciales::customLabel)
      .Field("desbloqueablesLabel", &Sc_FEspeciales::desbloqueablesLabel)
      .Field("ranksLabel", &Sc_FEspeciales::ranksLabel);
  r.Op("ActualizarJoyas", &Sc_FEspeciales::ActualizarJoyas)
      .Op("ShowInter", &Sc_FEspeciales::ShowInter)
      .Op("ShowAd", &Sc_FEspeciales::ShowAd)
      .Op("RewardedAdCompletedHandler", &Sc_FEspeciales::RewardedAdCompletedHandler)
      .Op("RewardedAdSkippedHandler", &Sc_FEspeciales::RewardedAdSkippedHandler)
      .Op("InterstitialAdCompletedHandler", &Sc_FEspeciales::InterstitialAdCompletedHandler);
}

void Sc_FEspeciales::Awake() {
  if (ps::Services* s = world().services) {
    androidGameID = s->settings.ads.androidGameId;
    iosGameID = s->settings.ads.iosGameId;
  }
}

void Sc_FEspeciales::OnEnable() {
  ads_.Subscribe(*this);
  ps::Services* s = world().services;
  if (!s || inter_.on) return;
  Ref<Sc_FEspeciales> self(this);
  inter_.token = s->ads.interstitialCompleted.Subscribe([self](std::string network, std::string location) {
    if (self) self->InterstitialAdCompletedHandler(std::move(network), std::move(location));
  });
  inter_.on = true;
}

void Sc_FEspeciales::OnDisable() {
  ads_.Unsubscribe(world());
  if (!inter_.on) return;
  inter_.on = false;
  if (ps::Services* s = world().services) s->ads.interstitialCompleted.Unsubscribe(inter_.token);
}

void Sc_FEspeciales::Start() {
  world().time.timeScale = 1;
  if (screens::IsSpanish(world())) spanish = true;
  if (spanish) {
    screens::SetLabel(customLabel.get(), texts::Es(texts::Key::MySoundsButton));
    screens::SetLabel(desbloqueablesLabel.get(), texts::Es(texts::Key::SpheresButton));
    screens::SetLabel(ranksLabel.get(), texts::Es(texts::Key::RankingsButton));
  }
  if (Sc_GameManager* m = Sc_GameManager::Of(world())) ActualizarJoyas(m->joyas);
  ShowInter();
}

void Sc_FEspeciales::ActualizarJoyas(int joyas) { screens::SetLabel(JoyasText.get(), std::to_string(joyas)); }

void Sc_FEspeciales::ShowInter() {
  ps::Services* s = world().services;
  if (s && s->ads.IsReady(ps::AdKind::interstitial)) s->ads.Show(ps::AdKind::interstitial);
}

void Sc_FEspeciales::ShowAd() { screens::OfferRewardedAd(world(), display.get(), spanish); }

void Sc_FEspeciales::RewardedAdCompletedHandler(std::string, std::string) {
  Sc_GameManager* m = Sc_GameManager::Of(world());
  if (!m) return;
  const int premio = 100 * world().random.Range(1, 4);
  m->joyas += premio;
  screens::ShowGain(JoyasGain.get(), premio);
  ActualizarJoyas(m->joyas);
  m->SaveLocal();
}

void Sc_FEspeciales::RewardedAdSkippedHandler(std::string, std::string) {}
void Sc_FEspeciales::InterstitialAdCompletedHandler(std::string, std::string) {}
