#include "screens/Sc_ServiceScreens.h"

#include <cmath>

#include "manager/Texts.h"
#include "platform/services/Services.h"

using namespace pe;

void Sc_ServiceScreens::Reflect(Reflector<Sc_ServiceScreens>& r) {
  r.Field("leaderboard", &Sc_ServiceScreens::leaderboard)
      .Field("adCard", &Sc_ServiceScreens::adCard)
      .Field("board", &Sc_ServiceScreens::board)
      .Field("rows", &Sc_ServiceScreens::rows);
  r.Op("ShowBoard", &Sc_ServiceScreens::ShowBoard)
      .Op("NextBoard", &Sc_ServiceScreens::NextBoard)
      .Op("CloseLeaderboard", &Sc_ServiceScreens::CloseLeaderboard)
      .Op("CloseAd", &Sc_ServiceScreens::CloseAd);
}

static void SetText(GameObject* parent, const std::string& child, const std::string& text) {
  if (!parent) return;
  if (GameObject* o = parent->Child(child)) {
    if (auto* t = o->Get<Text>()) t->text = text;
  }
}

void Sc_ServiceScreens::Update() {
  ps::Services* s = world().services;
  if (!s) return;
  if (auto request = s->leaderboards.TakeScreenRequest()) ShowBoard(request->empty() ? board : *request);
  const auto& card = s->ads.Card();
  if (GameObject* ad = adCard.get()) {
    if (card && !ad->activeSelf()) ad->SetActive(true);
    if (!card && ad->activeSelf()) ad->SetActive(false);
    if (card) {
      int left = static_cast<int>(std::ceil(card->secondsRemaining));
      bool es = world().systemLanguage == "Spanish";
      SetText(ad, "Countdown", left > 0 ? std::to_string(left) : texts::Get(texts::Key::AdvertDone, es));
      SetText(ad, "Kind",
              texts::Get(card->kind == ps::AdKind::rewarded ? texts::Key::AdvertWatchToTheEnd : texts::Key::Advert, es));
    }
  }
}

void Sc_ServiceScreens::ShowBoard(const std::string& name) {
  board = name;
  Refresh();
  if (GameObject* l = leaderboard.get()) l->SetActive(true);
}

void Sc_ServiceScreens::NextBoard() {
  board = board == "NormalRank" ? "CrazyRank" : "NormalRank";
  Refresh();
}

void Sc_ServiceScreens::CloseLeaderboard() {
  if (GameObject* l = leaderboard.get()) l->SetActive(false);
}

void Sc_ServiceScreens::CloseAd() {
  if (world().services) world().services->ads.Close();
}

void Sc_ServiceScreens::Refresh() {
  GameObject* l = leaderboard.get();
  ps::Services* s = world().services;
  if (!l || !s) return;
  bool es = world().systemLanguage == "Spanish";
  bool crazy = board == "CrazyRank";
  SetText(l, "Board/Text", texts::Get(crazy ? texts::Key::CrazyMode : texts::Key::NormalMode, es));
  auto top = s->leaderboards.TopScores(board, rows);
  for (int i = 0; i < rows; ++i) {
    GameObject* row = l->Child("Row" + std::to_string(i));
    if (!row) continue;
    bool has = i < static_cast<int>(top.size());
    row->SetActive(has);
    if (!has) continue;
    SetText(row, "Rank", std::to_string(top[static_cast<size_t>(i)].rank));
    SetText(row, "Name", top[static_cast<size_t>(i)].player);
    SetText(row, "Score", std::to_string(top[static_cast<size_t>(i)].score));
  }
  auto rank = s->leaderboards.PlayerRank(board);
  if (top.empty()) {
    SetText(l, "PlayerRank", texts::Get(texts::Key::NoScoresYet, es));
  } else if (rank) {
    SetText(l, "PlayerRank", texts::Get(texts::Key::YourRankPrefix, es) + std::to_string(*rank));
  } else {
    SetText(l, "PlayerRank", texts::Get(texts::Key::NoRankYet, es));
  }
}
