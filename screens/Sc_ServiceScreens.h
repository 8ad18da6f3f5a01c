#pragma once
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/World.h"
#include "platform/services/Leaderboards.h"

// The screens the platform services show over every scene: the leaderboard screen (its
// boards, their best scores and the player's rank) and the advert card with its countdown.
// Lives on the persistent overlay canvas.
class Sc_ServiceScreens : public pe::BehaviourOf<Sc_ServiceScreens> {
 public:
  static constexpr const char* kTypeName = "Sc_ServiceScreens";
  static void Reflect(pe::Reflector<Sc_ServiceScreens>& r);

  // The leaderboard screen; children "Title", "Board" (the mode button, its caption on
  // "Board/Text"), "Row0".."Row9" (each "Rank", "Name", "Score" and the check mark
  // "Verified" of a score the server played back, or in its place "Watch" where the server
  // keeps that game), "PlayerRank", and for shared boards
  // "Legend" (what the check mark means) and "NameRow" with the name field "Field" and its
  // "Save" button. On shared boards a player outside the best ten sees the best seven and
  // the lines around their own.
  pe::ObjRef leaderboard;
  pe::ObjRef adCard;       // the advert card; children "Countdown", "Close"
  std::string board = "NormalRank";
  static constexpr int kRows = 10;
  int rows = kRows;

  // Listens for the name field's keys, and closes the leaderboard screen whenever another
  // scene loads: it belongs to the screen it was opened from, and left open it would lie
  // over a game that a replay of that game knows nothing of.
  void Start() override;
  void Update() override;
  void OnDisable() override;
  void OnDestroy() override;
  // Fills the leaderboard screen with `name`'s scores and shows it.
  void ShowBoard(const std::string& name);
  // Switches to the next board (classic, expert, and on shared boards this week's); the
  // mode button's caption follows.
  void NextBoard();
  // Plays the verified game of the row's entry: downloads it (the screen says so on its
  // message line, and why not when it fails) and hands it to the window's playback.
  void WatchRow(int row);
  // Downloads the verified game `id` and plays it back; while it comes, and when it
  // cannot, the leaderboard's message line or the game's message panel says so.
  void Watch(const std::string& id);
  // The replay being downloaded (empty: none).
  std::string watching;
  void CloseLeaderboard();
  // Closes the advert card (before its end: a skip).
  void CloseAd();
  // The name field takes typed text (any script, accents, an input method's words) while
  // it is being edited; backspace drops the last character, return saves, escape leaves
  // the name as it was. Where the backend gives no typed text (headless), letter keys type
  // letters, digits, space, "-" and with shift capitals and "_". The screen closing or
  // hiding ends the editing too.
  void EditName();
  // Asks the boards for the typed name; the answer shows under the board.
  void SaveName();

  // How long after an advert's card went away by itself a touch where it lay presses
  // nothing: about a tap's reaction time.
  static constexpr float kAdEndGuardSeconds = 0.5f;
  // The longest draft the field takes, in code points. A name has at most 16 characters as
  // a reader counts them, and one of an Indic or decomposed name may take three or four
  // code points: the server counts and judges, the draft only has to hold such a name.
  static constexpr int kMaxDraft = 64;
  // The name being typed, while the field takes text.
  std::string nameDraft;
  bool editingName = false;
  // What the last name change said (empty: nothing to say).
  std::string nameMessage;

 private:
  // The text of `child` below `parent`, a name the leaderboard or the advert card has.
  void SetText(pe::GameObject* parent, const std::string& child, const std::string& text) const;
  void Refresh();
  bool TypeIntoName(const std::string& key);
  // Adds what was typed this frame, once.
  void TakeTypedText();
  // Appends one character, while the draft has room.
  void Append(const std::string& utf8);
  // Asks the backend for typed text while the name is being edited, and stops asking once
  // it is not; while the field is shown and not edited, offers it for a tap.
  void SyncTextField();
  bool askedText_ = false;
  bool offered_ = false;   // the field is offered to the backend for a tap
  long textTakenIn_ = -1;  // the frame whose typed text is in the draft
  int seenRevision_ = -1;
  int sceneToken_ = 0;
  std::optional<pe::Color> rowInk_;
  std::optional<float> rankSize_;  // the layout's size of the rank line
  bool adClosedByPress_ = false;   // the shown advert was closed by its Close button
  std::vector<ps::LeaderboardEntry> lines_;  // what the rows show
  // Tells the player on the leaderboard's message line, or the game's panel when the
  // leaderboard is closed.
  void Tell(const std::string& text);
};
