#include "manager/Sc_GameManager.h"
#include "scenes/CommonAnimations.h"
#include "scenes/Scenes.h"
#include "scenes/UiKit.h"

namespace scenes {

using namespace pe;
using namespace scenes::ui;

namespace {

void BuildPrivacyScreen(World& w, GameObject& canvas) {
  auto& screen = MakeFill(w, canvas, "PrivacyScreen");
  screen.Add<UiImage>().color = palette::kScrim;
  // The buttons and texts are the screen's own children; the card is drawn behind them.
  MakePanel(w, screen, "Card", 0.5f, 0.5f, 0, 0, 900, 1000);
  MakeLabel(w, screen, "Title", "Privacy", 0.5f, 0.5f, 0, 410, 800, 100, 64, palette::kInk, true);
  auto& en = MakeLabel(w, screen, "TextoIngles",
                       "Pulsora shows adverts to pay for itself. May our advert partners use data about this device "
                       "to show you adverts that suit you? You can change your answer at any time with the privacy "
                       "button on the main screen.",
                       0.5f, 0.5f, 0, 60, 780, 560, 44, palette::kInkSoft);
  (void)en;
  auto& es = MakeLabel(w, screen, "TextoEspanol",
                       "Pulsora muestra anuncios para financiarse. ¿Pueden nuestros socios publicitarios usar datos "
                       "de este dispositivo para mostrarte anuncios adecuados para ti? Puedes cambiar tu respuesta "
                       "cuando quieras con el botón de privacidad de la pantalla principal.",
                       0.5f, 0.5f, 0, 60, 780, 560, 44, palette::kInkSoft);
  es.SetActive(false);
  MakeButton(w, screen, "AceptarBTN", "Accept", 0.5f, 0.5f, -200, -370, 340, 130, BindManager(w, "GDPRAcceptance", {true}),
             palette::kGood);
  MakeButton(w, screen, "DeclinarBTN", "Decline", 0.5f, 0.5f, 200, -370, 340, 130,
             BindManager(w, "GDPRAcceptance", {false}), palette::kInkSoft);
  screen.SetActive(false);
}

}  // namespace

void BuildMainScreen(World& w) {
  auto& gm = w.Create("GameManager");
  gm.Add<Sc_GameManager>();

  auto& canvas = MakeCanvas(w, "Canvas");
  auto& bg = MakeFill(w, canvas, "Background");
  bg.Add<UiImage>().color = palette::kField;
  bg.Get<UiImage>()->raycastTarget = false;
  MakeLabel(w, canvas, "Title", "Pulsora", 0.5f, 0.78f, 0, 0, 1000, 220, 170, palette::kInk, true);
  MakeLabel(w, canvas, "Slogan", "Don't let the colours overload", 0.5f, 0.78f, 0, -150, 1000, 80, 48,
            palette::kInkSoft);
  auto& menu = MakeRect(w, canvas, "Menu", 0.5f, 0.45f, 0, 0, 900, 700);
  MakeButton(w, menu, "PlayBtn", "Play", 0.5f, 0.75f, 0, 0, 560, 180, BindManager(w, "PlayGame", {false}));
  MakeButton(w, menu, "RecordsBtn", "Records", 0.5f, 0.4f, -150, 0, 270, 130, BindManager(w, "Records"),
             palette::kPanel, palette::kInk);
  MakeButton(w, menu, "TutorialBtn", "How to play", 0.5f, 0.4f, 150, 0, 270, 130, BindManager(w, "Tutorial"),
             palette::kPanel, palette::kInk);
  MakeButton(w, menu, "RankingsBtn", "Rankings", 0.5f, 0.15f, 0, 0, 560, 130, BindManager(w, "ShowLeaderboard"),
             palette::kPanel, palette::kInk);
  auto& privacyButton = MakeButton(w, canvas, "PrivacyButton", "Privacy", 0, 0, 170, 90, 260, 100,
                                   BindManager(w, "GDPRAcceptanceShow"), palette::kPanel, palette::kInkSoft);
  privacyButton.SetActive(false);
  BuildPrivacyScreen(w, canvas);

  auto& display = MakePanel(w, canvas, "Display", 0.5f, 0.2f, 0, 0, 900, 160, palette::kInk, 60, true);
  display.Get<UiImage>()->raycastTarget = false;
  MakeLabel(w, display, "Text", "", 0.5f, 0.5f, 0, 0, 860, 140, 44, palette::kPanel, true);
  display.Add<Animator>().controller = anim::MessagePanel();

  auto& fade = MakeFill(w, canvas, "FadePanel");
  auto& veil = fade.Add<UiImage>();
  veil.color = palette::kField;
  veil.raycastTarget = false;
  fade.Add<Animator>().controller = anim::FadePanel();
}

}  // namespace scenes
