#include "screens/Sc_ServiceScreens.h"

#include <algorithm>
#include <cmath>

#include "manager/ColourTable.h"
#include "manager/Daily.h"
#include "manager/Texts.h"
#include "manager/Sc_GameManager.h"
#include "platform/io/Daily.h"
#include "platform/services/Services.h"
#include "screens/ScreenKit.h"
#include "screens/WatchDownload.h"

using namespace pe;

void Sc_ServiceScreens::Reflect(Reflector<Sc_ServiceScreens>& r) {
  r.Field("leaderboard", &Sc_ServiceScreens::leaderboard)
      .Field("adCard", &Sc_ServiceScreens::adCard)
      .Field("board", &Sc_ServiceScreens::board)
      .Field("rows", &Sc_ServiceScreens::rows)
      .Field("nameDraft", &Sc_ServiceScreens::nameDraft)
      .Field("editingName", &Sc_ServiceScreens::editingName)
      .Field("nameMessage", &Sc_ServiceScreens::nameMessage)
      .Field("watching", &Sc_ServiceScreens::watching);
  r.Op("ShowBoard", &Sc_ServiceScreens::ShowBoard)
      .Op("EditName", &Sc_ServiceScreens::EditName)
      .Op("SaveName", &Sc_ServiceScreens::SaveName)
      .Op("NextBoard", &Sc_ServiceScreens::NextBoard)
      .Op("WatchRow", &Sc_ServiceScreens::WatchRow)
      .Op("Watch", &Sc_ServiceScreens::Watch)
      .Op("CloseLeaderboard", &Sc_ServiceScreens::CloseLeaderboard)
      .Op("CloseAd", &Sc_ServiceScreens::CloseAd);
  for (const char* n : {"Board/Text", "PlayerRank", "Legend", "NameRow", "NameRow/Field", "NameRow/Field/Text"})
    r.Needs(std::string("Leaderboard/") + n);
  // The rows the layout has by default.
  for (int i = 0; i < kRows; ++i)
    for (const char* n : {"", "/Rank", "/Name", "/Score", "/Verified", "/Watch"}) r.Needs("Leaderboard/Row" + std::to_string(i) + n);
  for (const char* n : {"Countdown", "Kind"}) r.Needs(std::string("AdCard/") + n);
}

void Sc_ServiceScreens::SetText(GameObject* parent, const std::string& child, const std::string& text) const {
  if (GameObject* o = Bind(parent, child))
    if (auto* t = o->Get<Text>()) t->text = text;
}

void Sc_ServiceScreens::Update() {
  ps::Services* s = world().services;
  if (!s) return;
  if (auto request = s->leaderboards.TakeScreenRequest()) ShowBoard(request->empty() ? board : *request);
  GameObject* l = leaderboard.get();
  if (l && l->activeSelf() && s->leaderboards.Shared()) {
    if (editingName) TakeTypedText();
    if (s->leaderboards.Revision() != seenRevision_) Refresh();
  } else {
    editingName = false;  // the screen went away under the field
  }
  SyncTextField();
  const auto& card = s->ads.Card();
  if (GameObject* ad = adCard.get()) {
    if (card && !ad->activeSelf()) {
      ad->SetActive(true);
      adClosedByPress_ = false;
    }
    if (!card && ad->activeSelf()) {
      // An advert that ended by itself leaves a finger on its way to Close: it must not
      // press the button under the card (Extras' own advert button lies right there).
      if (!adClosedByPress_) world().GuardUi(ScreenRect(*ad), kAdEndGuardSeconds);
      ad->SetActive(false);
    }
    if (card) {
      int left = static_cast<int>(std::ceil(card->secondsRemaining));
      bool es = world().systemLanguage == "Spanish";
      SetText(ad, "Countdown", left > 0 ? std::to_string(left) : texts::Get(texts::Key::AdvertDone, es));
      SetText(ad, "Kind",
              texts::Get(card->kind == ps::AdKind::rewarded ? texts::Key::AdvertWatchToTheEnd : texts::Key::Advert, es));
    }
  }
}

void Sc_ServiceScreens::OnDisable() {
  editingName = false;
  SyncTextField();
}

void Sc_ServiceScreens::SyncTextField() {
  Input& in = world().input;
  GameObject* l = leaderboard.get();
  GameObject* field = l && l->activeInHierarchy() ? l->Child("NameRow/Field") : nullptr;
  const bool shown = field && field->activeInHierarchy();
  if (shown && editingName) {
    const Input::TextField want{ScreenRect(*field), nameDraft};
    if (!askedText_ || !(in.textField() == std::optional<Input::TextField>(want))) in.StartText(want.area, nameDraft);
    askedText_ = true;
  } else if (askedText_) {
    in.StopText();
    askedText_ = false;
  }
  // Not being edited, the shown field is offered: a tap on it starts the editing.
  if (shown && !editingName) {
    in.OfferTextField(ScreenRect(*field));
    offered_ = true;
  } else if (offered_) {
    in.OfferTextField(std::nullopt);
    offered_ = false;
  }
}

void Sc_ServiceScreens::ShowBoard(const std::string& name) {
  board = name;
  if (world().services) world().services->leaderboards.RefreshBoard(board);
  Refresh();
  if (GameObject* l = leaderboard.get()) l->SetActive(true);
}

void Sc_ServiceScreens::NextBoard() {
  const bool shared = world().services && world().services->leaderboards.Shared();
  if (board == "NormalRank")
    board = "CrazyRank";
  else if (board == "CrazyRank" && shared)
    board = pio::IsoWeekBoard(pio::DaysFromCivil(*pio::ParseDailyBoard("Daily-" + daily::Today(world()))) * 86400);
  else
    board = "NormalRank";
  nameMessage.clear();
  if (world().services) world().services->leaderboards.RefreshBoard(board);
  Refresh();
}

void Sc_ServiceScreens::CloseLeaderboard() {
  editingName = false;
  nameMessage.clear();
  if (GameObject* l = leaderboard.get()) l->SetActive(false);
  SyncTextField();
}

void Sc_ServiceScreens::EditName() {
  ps::Services* s = world().services;
  if (!s || !s->leaderboards.Shared()) return;
  if (!editingName) nameDraft = s->leaderboards.PlayerName();
  editingName = true;
  nameMessage.clear();
  Refresh();
  SyncTextField();
}

// While the name field is being typed in, it takes every key it types, and return and
// escape, before anything under the board hears them: an "m" in a name mutes nothing.
void Sc_ServiceScreens::Start() {
  if (GameObject* l = leaderboard.get()) ListenForKeys(*l, [this](const std::string& key) { return TypeIntoName(key); });
  if (!sceneToken_) sceneToken_ = world().SubscribeSceneLoaded([this](const std::string&) { CloseLeaderboard(); });
}

void Sc_ServiceScreens::OnDestroy() {
  if (sceneToken_) world().UnsubscribeSceneLoaded(sceneToken_);
  sceneToken_ = 0;
}

namespace {
// The length in bytes of the UTF-8 character starting at `s[i]`; 0 for a byte that starts
// none (a stray continuation, a cut sequence).
size_t CharLength(const std::string& s, size_t i) {
  const auto b = static_cast<unsigned char>(s[i]);
  const size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
  if (n == 0 || i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
  return n;
}

int CharCount(const std::string& s) {
  int n = 0;
  for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}
}  // namespace

void Sc_ServiceScreens::Append(const std::string& utf8) {
  if (CharCount(nameDraft) >= kMaxDraft) return;
  nameDraft += utf8;
  Refresh();
}

void Sc_ServiceScreens::TakeTypedText() {
  const Input& in = world().input;
  if (textTakenIn_ == world().time.frameCount) return;
  textTakenIn_ = world().time.frameCount;
  // Whole characters only; control characters (a pasted tab or line) are no part of a
  // name. The server judges the rest when the name is saved.
  const std::string& typed = in.text();
  for (size_t i = 0; i < typed.size();) {
    const size_t n = CharLength(typed, i);
    if (n == 0) {
      ++i;
      continue;
    }
    const auto b = static_cast<unsigned char>(typed[i]);
    const bool control = b < 0x20 || b == 0x7F || (b == 0xC2 && static_cast<unsigned char>(typed[i + 1]) < 0xA0);
    if (!control) Append(typed.substr(i, n));
    i += n;
  }
}

bool Sc_ServiceScreens::TypeIntoName(const std::string& key) {
  ps::Services* s = world().services;
  if (!editingName || !s || !s->leaderboards.Shared()) return false;
  if (key == "escape") {
    editingName = false;
    Refresh();
    SyncTextField();
    return true;
  }
  if (key == "return") {
    TakeTypedText();  // what came with it in this frame is part of the name
    SaveName();
    return true;
  }
  if (key == "backspace") {
    // A key is heard once a frame; a page's field may erase several characters in one.
    const auto& down = world().input.keysDown();
    for (auto n = std::count(down.begin(), down.end(), key); n > 0 && !nameDraft.empty(); --n) {
      // Drops the last character, not just its last byte.
      size_t end = nameDraft.size() - 1;
      while (end > 0 && (static_cast<unsigned char>(nameDraft[end]) & 0xC0) == 0x80) --end;
      nameDraft.erase(end);
    }
    Refresh();
    return true;
  }
  const Input& in = world().input;
  // Typed text is the field's letters where the backend gives it (an input method turns
  // several keys into one word): the keys then only edit.
  const bool letterKey = key.size() == 1 || key == "space";
  if (in.typedByBackend()) return letterKey;
  const bool upper = in.KeyHeld("left shift") || in.KeyHeld("right shift");
  char c = 0;
  if (key.size() == 1 && key[0] >= 'a' && key[0] <= 'z')
    c = upper ? static_cast<char>(key[0] - 'a' + 'A') : key[0];
  else if (key.size() == 1 && key[0] >= '0' && key[0] <= '9')
    c = key[0];
  else if (key == "space")
    c = ' ';
  else if (key == "-")
    c = upper ? '_' : '-';
  if (!c) return false;
  Append(std::string(1, c));
  return true;
}

void Sc_ServiceScreens::SaveName() {
  ps::Services* s = world().services;
  if (!s || !s->leaderboards.Shared()) return;
  if (!editingName) nameDraft = s->leaderboards.PlayerName();
  editingName = false;
  SyncTextField();
  const bool es = world().systemLanguage == "Spanish";
  nameMessage = texts::Get(texts::Key::NameSaving, es);
  Refresh();
  pe::Ref<Sc_ServiceScreens> self(this);
  s->leaderboards.ChangeName(nameDraft, [self, es](ps::LeaderboardService::NameChange answer) {
    if (!self) return;
    if (answer.ok) {
      self->nameMessage = texts::Get(texts::Key::NameSaved, es);
    } else if (answer.code == "bad_request") {
      // The server judges names (look-alikes, invisible characters, its blocked words), so
      // its reason is the one worth reading; the game's own only stands in for a silent one.
      self->nameMessage = answer.message.empty()
                              ? std::string(texts::Get(texts::Key::NameRefused, es))
                              : texts::Get(texts::Key::NameRefusedBecause, es) + answer.message;
    } else if (answer.code == "rate_limited") {
      self->nameMessage = texts::Get(texts::Key::NameTooManyChanges, es);
    } else {
      self->nameMessage = texts::Get(texts::Key::ConnectionErrorRetry, es);
    }
    self->Refresh();
  });
}

void Sc_ServiceScreens::WatchRow(int row) {
  if (row >= 0 && row < static_cast<int>(lines_.size())) Watch(lines_[static_cast<size_t>(row)].replay);
}

void Sc_ServiceScreens::Tell(const std::string& text) {
  GameObject* l = leaderboard.get();
  if (l && l->activeSelf()) {
    nameMessage = text;
    Refresh();
  } else if (Sc_GameManager* manager = Sc_GameManager::Of(world()); manager && !text.empty()) {
    manager->ShowMessage(text);
  }
}

void Sc_ServiceScreens::Watch(const std::string& id) {
  if (id.empty() || !watching.empty()) return;
  watching = id;
  Ref<Sc_ServiceScreens> self(this);
  screens::DownloadAndWatch(world(), id, 0, [self](std::string text, bool settled) {
    if (!self) return;
    if (settled) self->watching.clear();
    self->Tell(text);
  });
}

void Sc_ServiceScreens::CloseAd() {
  adClosedByPress_ = true;
  if (world().services) world().services->ads.Close();
}

void Sc_ServiceScreens::Refresh() {
  GameObject* l = leaderboard.get();
  ps::Services* s = world().services;
  if (!l || !s) return;
  bool es = world().systemLanguage == "Spanish";
  bool crazy = board == "CrazyRank";
  const auto day = daily::BoardDate(board);
  const bool week = pio::ParseIsoWeekBoard(board).has_value();
  SetText(l, "Board/Text",
          day    ? texts::Get(texts::Key::DailyPrefix, es) + texts::Date(*day, es, true)
          : week ? std::string(texts::Get(texts::Key::WeeklyBoard, es))
                 : std::string(texts::Get(crazy ? texts::Key::CrazyMode : texts::Key::NormalMode, es)));
  const bool shared = s->leaderboards.Shared();
  seenRevision_ = s->leaderboards.Revision();
  auto top = s->leaderboards.TopScores(board, rows);
  auto rank = s->leaderboards.PlayerRank(board);
  std::vector<ps::LeaderboardEntry> lines = top;
  if (shared && rank && *rank > rows) {
    // Outside the best: the best few, a gap, then the lines around the player's own.
    auto around = s->leaderboards.AroundPlayer(board);
    const size_t keep = static_cast<size_t>(std::max(0, rows - static_cast<int>(around.size()) - 1));
    if (lines.size() > keep) lines.resize(keep);
    if (!around.empty() && !lines.empty() && around.front().rank > lines.back().rank + 1) lines.push_back({0, {}, 0});
    lines.insert(lines.end(), around.begin(), around.end());
  }
  lines_ = lines;
  for (int i = 0; i < rows; ++i) {
    GameObject* row = Bind(l, "Row" + std::to_string(i));
    if (!row) continue;
    bool has = i < static_cast<int>(lines.size());
    row->SetActive(has);
    if (!has) continue;
    const ps::LeaderboardEntry& e = lines[static_cast<size_t>(i)];
    const bool gap = e.rank == 0;  // the ranks skipped between the best and the player's
    SetText(row, "Rank", gap ? "⋮" : std::to_string(e.rank));
    SetText(row, "Name", e.player);
    SetText(row, "Score", gap ? "" : std::to_string(e.score));
    const bool watchable = !gap && !e.replay.empty() && world().watchReplay;
    if (GameObject* mark = Bind(row, "Verified")) mark->SetActive(e.verified && !gap && !watchable);
    if (GameObject* watch = Bind(row, "Watch")) watch->SetActive(watchable);
    if (GameObject* n = Bind(row, "Name"))
      if (auto* t = n->Get<Text>()) {
        // The player's own line in the accent blue; the layout's ink is kept for the others.
        if (!rowInk_) rowInk_ = t->color;
        t->color = e.own ? colours::kTable[5] : *rowInk_;
      }
  }
  // Only a shared board's scores can have been checked.
  if (GameObject* legend = Bind(l, "Legend")) legend->SetActive(shared);
  if (GameObject* nameRow = Bind(l, "NameRow")) {
    nameRow->SetActive(shared);
    if (shared) {
      const std::string name = editingName ? nameDraft + "|" : s->leaderboards.PlayerName();
      SetText(Bind(nameRow, "Field"), "Text", texts::Get(texts::Key::NamePrefix, es) + name);
    }
  }
  // A message about the name is longer than a rank: smaller, it stays on one line.
  if (GameObject* line = Bind(l, "PlayerRank"))
    if (auto* t = line->Get<Text>()) {
      if (!rankSize_) rankSize_ = t->size;
      t->size = shared && !nameMessage.empty() ? *rankSize_ * 0.8f : *rankSize_;
    }
  if (shared && !nameMessage.empty()) {
    SetText(l, "PlayerRank", nameMessage);
    return;
  }
  if (top.empty()) {
    // Only today's daily game can still be played; an empty past day asks for nothing.
    const bool past = day && *day != daily::Today(world());
    SetText(l, "PlayerRank", texts::Get(past ? texts::Key::NoScoresThatDay : texts::Key::NoScoresYet, es));
  } else if (rank) {
    SetText(l, "PlayerRank", texts::Get(texts::Key::YourRankPrefix, es) + std::to_string(*rank));
  } else {
    SetText(l, "PlayerRank", texts::Get(texts::Key::NoRankYet, es));
  }
}
