#include "manager/Texts.h"
#include "scenes/MenuParts.h"
#include "scenes/Scenes.h"
#include "scenes/UiKit.h"
#include "screens/Sc_ServiceScreens.h"
#include "tools/HiResScreenShots.h"

namespace scenes {

using namespace pe;
using namespace scenes::ui;
using texts::Key;

// A row's name column: from the rank's right edge to the score's left edge, in canvas units.
constexpr float kNameLeft = 115, kNameRight = 285;

void BuildServiceOverlay(World& w) {
  BuildMenuSounds(w);
  auto& canvas = MakeCanvas(w, "ServiceOverlay", 100);
  w.DontDestroyOnLoad(&canvas);
  auto& screens = canvas.Add<Sc_ServiceScreens>();
  canvas.Add<HiResScreenShots>();  // K saves the screen, in every scene

  const bool es = w.systemLanguage == "Spanish";
  auto& lb = MakeFill(w, canvas, "Leaderboard");
  lb.Add<UiImage>().color = palette::kScrim;
  // Stretched with margins so narrow phones keep the whole card on screen.
  menu::StretchX(MakePanel(w, lb, "Card", 0.5f, 0.5f, 0, 0, 960, 1540), 50);
  MakeLabel(w, lb, "Title", texts::Get(Key::RankingsTitle, es), 0.5f, 0.5f, 0, 645, 900, 110, 80, palette::kInk, true);
  MakeButton(w, lb, "Board", texts::En(Key::NormalMode), 0.5f, 0.5f, 0, 535, 480, 94,
             Call(w, "ServiceOverlay", &Sc_ServiceScreens::NextBoard), palette::kAccent);
  // Shared boards only: what the check mark beside a score means.
  auto& legend = MakeRect(w, lb, "Legend", 0.5f, 0.5f, 0, 458, 860, 44);
  menu::StretchX(legend, 100);  // on the rows' grid: the mark under the ranks
  menu::Picture(w, legend, "Mark", "icon/check", 0, 0.5f, 60, 0, 36, 36, palette::kGood);
  auto& meaning = MakeLabel(w, legend, "Text", texts::Get(Key::VerifiedLegend, es), 0, 0.5f, 480, 0, 760, 44, 32,
                            palette::kInkSoft);
  meaning.Get<Text>()->align = TextAlign::Left;
  legend.SetActive(false);
  for (int i = 0; i < 10; ++i) {
    auto& row = MakeRect(w, lb, "Row" + std::to_string(i), 0.5f, 0.5f, 0, 392 - i * 89.0f, 860, 82);
    menu::StretchX(row, 100);
    MakeLabel(w, row, "Rank", "", 0, 0.5f, 60, 0, 100, 80, 46, palette::kInkSoft, true);
    // The name takes what the rank and the score leave of the row, and a longer one is cut
    // with "…" rather than running under the score.
    auto& name = MakeLabel(w, row, "Name", "", 0, 0.5f, 0, 0, 0, 80, 46, palette::kInk);
    menu::StretchX(name, 0);
    name.rect()->anchoredPosition.x = (kNameLeft - kNameRight) * 0.5f;
    name.rect()->sizeDelta.x = -(kNameLeft + kNameRight);
    name.Get<Text>()->align = TextAlign::Left;
    name.Get<Text>()->ellipsis = true;
    auto& score = MakeLabel(w, row, "Score", "", 1, 0.5f, -170, 0, 220, 80, 46, palette::kInk, true);
    score.Get<Text>()->align = TextAlign::Right;
    // At the row's right end: the server played this score's game back and it held.
    menu::Picture(w, row, "Verified", "icon/check", 1, 0.5f, -36, 0, 40, 40, palette::kGood).SetActive(false);
    // In the check mark's place when the server keeps the entry's verified game: the mark's
    // green, and a tap plays that game.
    menu::IconButton(w, row, "Watch", "icon/play", 1, 0.5f, -32, 0, 56, [&screens, i] { screens.WatchRow(i); },
                     palette::kGood, palette::kPanel)
        .SetActive(false);
    row.SetActive(false);
  }
  // Room for two lines (a refusal from the server, or "no scores yet" in Spanish) between the
  // rows and the name row.
  menu::StretchX(MakeLabel(w, lb, "PlayerRank", "", 0.5f, 0.5f, 0, -497, 880, 94, 38, palette::kInkSoft), 90);
  // Shared boards only: the player's display name, which a tap lets them type anew.
  auto& nameRow = MakeRect(w, lb, "NameRow", 0.5f, 0.5f, 0, -590, 860, 88);
  menu::StretchX(nameRow, 100);
  // The field takes the row's width but for the Save button at its right end.
  auto& field = MakeButton(w, nameRow, "Field", "", 0.5f, 0.5f, 0, 0, 560, 88,
                           Call(w, "ServiceOverlay", &Sc_ServiceScreens::EditName), palette::kInkSoft);
  menu::StretchX(field, 0);
  field.rect()->sizeDelta.x = -260;
  field.rect()->anchoredPosition.x = -130;
  field.Child("Text")->Get<Text>()->ellipsis = true;  // the name being typed stays on one line
  MakeButton(w, nameRow, "Save", texts::Get(Key::SaveName, es), 1, 0.5f, -120, 0, 240, 88,
             Call(w, "ServiceOverlay", &Sc_ServiceScreens::SaveName), palette::kAccent);
  nameRow.SetActive(false);
  MakeButton(w, lb, "Close", texts::Get(Key::Close, es), 0.5f, 0.5f, 0, -695, 400, 100,
             Call(w, "ServiceOverlay", &Sc_ServiceScreens::CloseLeaderboard), palette::kInk);
  lb.SetActive(false);

  auto& ad = MakeFill(w, canvas, "AdCard");
  ad.Add<UiImage>().color = {0.10f, 0.11f, 0.14f, 1};  // opaque: nothing of the screen under it shows
  MakeLabel(w, ad, "Brand", texts::En(Key::GameName), 0.5f, 0.5f, 0, 300, 900, 160, 120, palette::kPanel, true);
  MakeLabel(w, ad, "Kind", "", 0.5f, 0.5f, 0, 140, 900, 90, 50, {0.8f, 0.82f, 0.86f, 1});
  MakeLabel(w, ad, "Countdown", "", 0.5f, 0.5f, 0, -60, 400, 200, 150, palette::kGood, true);
  MakeButton(w, ad, "Close", texts::Get(Key::Close, es), 0.5f, 0.5f, 0, -360, 400, 120,
             Call(w, "ServiceOverlay", &Sc_ServiceScreens::CloseAd), palette::kInkSoft);
  ad.SetActive(false);

  screens.leaderboard = ObjRef(&lb);
  screens.adCard = ObjRef(&ad);
}

}  // namespace scenes
