#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/services/Carry.h"
#include "platform/services/Event.h"
#include "platform/services/PendingReports.h"

namespace ps {

// Answer to a request for the player's own score: the board name as the game asked for it,
// and the player's entry, or none when the player has no entry (or is not signed in).
using OwnScoreCallback = std::function<void(std::string board, std::optional<std::int64_t> score)>;

// One line of a leaderboard screen.
struct LeaderboardEntry {
  int rank = 0;  // 1 for the best; equal scores share a rank
  std::string player;
  std::int64_t score = 0;
  bool own = false;  // the player's own entry
  bool verified = false;  // the server played this score's game back and it held
  std::string replay{};   // the id of the verified game that holds the score (empty: none to watch)
};

// The online leaderboards as the game sees them. The game addresses a board by its own name
// ("NormalRank", "CrazyRank"); the provider maps it to the board's identifier.
class LeaderboardService {
 public:
  virtual ~LeaderboardService() = default;

  // Starts signing in under the service's own rules; ends later with signInSucceeded or
  // signInFailed. Does nothing when already signed in; joins a sign-in already under way.
  virtual void ManagedInitialise() = 0;
  // Starts the service without the managed sign-in flow; ends like ManagedInitialise.
  virtual void Initialise() = 0;
  // Whether the player is signed in, so that scores can be read and reported.
  virtual bool IsInitialised() const = 0;

  // Asks for the signed-in player's own score on a board; the answer comes on a later frame,
  // never from inside this call.
  virtual void RequestOwnScore(const std::string& board, OwnScoreCallback callback) = 0;
  // Reports a score of the player to a board; ignored for a board name that is not
  // configured.
  virtual void ReportScore(const std::string& board, std::int64_t score) = 0;

  // Asks for the leaderboard screen to open on that board (empty: all boards). Ignored when
  // not signed in. The game's own leaderboard screen picks the request up.
  virtual void ShowLeaderboardScreen(const std::string& board = {}) = 0;
  // The board of an open request to show the leaderboard screen ("" for all boards), if any.
  virtual std::optional<std::string> PendingScreenRequest() const = 0;
  // Returns the open request, like PendingScreenRequest, and clears it.
  virtual std::optional<std::string> TakeScreenRequest() = 0;
  // The n best entries of a board, best first; empty when the board is unknown or the
  // scores cannot be read.
  virtual std::vector<LeaderboardEntry> TopScores(const std::string& board, int n) const = 0;
  // The rank of the player's best entry on a board, or none without an entry.
  virtual std::optional<int> PlayerRank(const std::string& board) const = 0;
  // The game's board names, in a stable order, for a screen that lists all boards.
  virtual std::vector<std::string> BoardNames() const = 0;

  // Every score the game reported to a configured board, oldest first (signed in or not,
  // so that a script can see what the game tried); empty for other names.
  virtual const std::vector<std::int64_t>& Reported(const std::string& board) const = 0;

  // Advances the service by one frame; answers and sign-in outcomes are delivered here.
  virtual void Tick() = 0;

  // A run ticket as the game holds it: the ticket's id, which the game's replay names, and
  // the seed the server chose for that game.
  struct RunTicket {
    std::string id;
    std::uint64_t seed = 0;
  };
  // A game on `board` is about to start: a service that checks its scores asks for the run
  // ticket now, so that the game plays the ticket's seed from its first frame.
  virtual void PrepareRun(const std::string& board) { (void)board; }
  // True while the ticket PrepareRun asked for is on its way; the game waits for it a few
  // seconds at most, then plays without one (offline).
  virtual bool RunPreparing() const { return false; }
  // The ticket of the game about to start or under way, once it came; none offline and for
  // boards kept on this device.
  virtual std::optional<RunTicket> PreparedRun() const { return std::nullopt; }

  // Where the last game's score stands with the server, for the end card.
  struct RunStanding {
    enum class State {
      None,        // nothing to say: boards kept on this device, or no game yet
      Offline,     // the game had no ticket: its score stays on this device
      Sending,     // the report is on its way (or waits for the server)
      Checking,    // the server took it and plays its replay back
      Ranked,      // verified and ranked (rank below)
      NotCounted,  // the server refused it (reason below)
    };
    State state = State::None;
    std::optional<int> rank;
    std::string reason;  // the server's verdict or error code when not counted
    std::optional<int> size;  // once ranked: the entries on the board
    std::string replay;       // once ranked: the verified game that holds the player's entry
    std::string board;        // the board the game was played for
  };
  virtual RunStanding LastRunStanding() const { return {}; }

  // A game on a board starts. A service that checks its scores ties it to the ticket
  // PrepareRun brought for that board (a ticket not there by now is not used); the score of
  // a game that started without one is never sent.
  virtual void BeginRun(const std::string& board) { (void)board; }
  // The game that BeginRun announced ended after `seconds` of game time with `hits` hits.
  // A ReportScore that follows, with that game's score, is that game's report.
  virtual void EndRun(const std::string& board, double seconds, int hits) {
    (void)board, (void)seconds, (void)hits;
  }

  // The replay (the file's bytes) of the game that BeginRun announced last, once it is
  // over. A service that checks its scores sends it after that game's report, with the
  // same ticket; a game that is not reported drops it.
  virtual void AttachReplay(std::string replay) { (void)replay; }

  // Whether the boards are shared with other players through a server (names, ranks around
  // the player and a display name of one's own); false for boards kept on this device.
  virtual bool Shared() const { return false; }
  // Asks for fresh lines of a board for the leaderboard screen; they arrive on a later frame
  // and Revision() changes. Boards kept on this device are always fresh.
  virtual void RefreshBoard(const std::string& board) { (void)board; }
  // Changes whenever what TopScores, PlayerRank, AroundPlayer or PlayerName give changes.
  virtual int Revision() const { return 0; }
  // The entries around the player's own on a board, best first; empty without an entry.
  virtual std::vector<LeaderboardEntry> AroundPlayer(const std::string& board) const {
    (void)board;
    return {};
  }
  // The player's display name on shared boards; empty when there is none yet.
  virtual std::string PlayerName() const { return {}; }
  // Answer to ChangeName: the name the server keeps, or a refusal.
  struct NameChange {
    bool ok = false;
    std::string name;     // when ok
    std::string code;     // when refused: "bad_request", "rate_limited", "unreachable", ...
    std::string message;  // the server's own text, if any
  };
  // Asks for a new display name; answered on a later frame. Boards that are not Shared()
  // have no names and ignore it.
  virtual void ChangeName(const std::string& name, std::function<void(NameChange)> done) {
    (void)name, (void)done;
  }

  // ---------------------------------------------------------------- watch, race and share
  // Boards kept on this device have no verified games: they answer nothing and fetch none.

  // How many entries the board has, once its lines or the player's own were read.
  virtual std::optional<int> BoardSize(const std::string& board) const {
    (void)board;
    return std::nullopt;
  }
  // The verified game that holds the player's own entry on a board (empty: none yet).
  virtual std::string PlayerReplay(const std::string& board) const {
    (void)board;
    return {};
  }
  // A verified game's replay file, as the server keeps it (`bytes`), or why not (`code`:
  // "not_found", "unreachable", ...). Answered on a later frame.
  struct ReplayFile {
    bool ok = false;
    std::string bytes;
    std::string code;
  };
  virtual void FetchReplay(const std::string& id, std::function<void(ReplayFile)> done) {
    (void)id;
    done({false, {}, "unavailable"});
  }
  // The best game of a board: whose, its score, its replay and its score after each second
  // of played time. None when the board has no entry or cannot be read; a later frame.
  struct BestGame {
    std::string name;
    std::int64_t score = 0;
    std::string replay;
    std::vector<std::int64_t> curve;
  };
  virtual void FetchBest(const std::string& board, std::function<void(std::optional<BestGame>)> done) {
    (void)board;
    done(std::nullopt);
  }
  // The address of the page that plays a verified game ("https://HOST/?watch=ID", HOST the
  // server's); empty without a server.
  virtual std::string WatchLink(const std::string& id) const {
    (void)id;
    return {};
  }

  // Carrying the progress to another device (only shared boards can; the others keep
  // everything on this device and ignore these). The game tells every save it writes; the
  // cloud copy follows after each change and at each sign-in, the newer winning.
  // `bytes` is the save file as written, `updated` its UNIX time; `changed` is false for
  // the save as found at the start.
  virtual void LocalSave(std::vector<std::uint8_t> bytes, std::int64_t updated, bool changed) {
    (void)bytes, (void)updated, (void)changed;
  }
  // A cloud save this device must load now (the cloud's was newer, or the player chose it,
  // or a redeemed account brought it); once taken it is this device's synced save.
  virtual std::optional<std::vector<std::uint8_t>> TakeCloudSave() { return std::nullopt; }
  // Both sides changed: the player must choose; Choose(true) keeps the cloud's.
  virtual std::optional<SaveConflict> PendingConflict() const { return std::nullopt; }
  virtual void Choose(bool cloud) { (void)cloud; }
  // A transfer code for this account (signing in first, making the account if needed).
  virtual void RequestTransferCode(std::function<void(TransferCode)> done) {
    done({false, {}, 0, "unsupported", {}});
  }
  // Takes over the account of a code from another device, then its cloud save.
  virtual void RedeemTransferCode(const std::string& code, std::function<void(Redeemed)> done) {
    (void)code;
    done({false, {}, "unsupported", {}});
  }
  // The server said this device's account moved to another device; the device plays on
  // its own boards until the player makes a new account (NewAccount).
  virtual bool Moved() const { return false; }
  virtual void NewAccount() {}

  // Fired when a sign-in (managed or plain) succeeds.
  Event<> signInSucceeded;
  // Fired when a sign-in (managed or plain) fails.
  Event<> signInFailed;
};

// The date of a dated board's name (`prefix` then "YYYY-MM-DD", digits in place), or none.
std::optional<std::string> DatedBoardDate(const std::string& board, const std::string& prefix);

// What the local leaderboards need to know; every identifier has a default so that the
// game never spells one out.
struct LeaderboardSettings {
  // The database's file name inside the data folder.
  std::string fileName = "leaderboards.db";
  // The game's board names and the identifiers of the boards they stand for.
  std::map<std::string, std::string> boards = {
      {"NormalRank", "pulsora.leaderboard.classic"},
      {"CrazyRank", "pulsora.leaderboard.expert"},
  };
  // Boards of one day each, beside the configured ones: `datedPrefix` and a "YYYY-MM-DD"
  // date ("Daily-2025-06-01") is the board `datedIdPrefix` and that date.
  std::string datedPrefix = "Daily-";
  std::string datedIdPrefix = "pulsora.leaderboard.daily.";
  // Whose scores this device reports.
  std::string localPlayer = "Player";
  // Frames a sign-in takes when the service answers by itself.
  int signInFrames = 3;
  // How long a statement waits for another program that holds the database, in ms.
  int busyTimeoutMs = 250;
  // Kept in memory only, gone with the program: nothing in the data folder is opened.
  bool inMemory = false;
  // Reports that the database did not take, kept for the next try (inside the data folder).
  std::string pendingFileName = "leaderboards.pending";
};

// Leaderboards kept in an SQLite database in the data folder. A database that cannot be
// opened or written, or turns out damaged, is left as it is on disk; the sign-in then fails.
// A report that the database does not take (locked by another program, full disk) waits in
// a pending file and is stored at the next sign-in that can write, also after a restart.
//
// Scripted: a sign-in stays pending until ScriptSignIn, and own scores are what the script
// set. Otherwise a sign-in finishes by itself after a few frames (succeeding when the
// database is usable) and the own score is the player's best stored score.
class SqliteLeaderboards final : public LeaderboardService {
 public:
  SqliteLeaderboards(std::filesystem::path dataDir, LeaderboardSettings settings, bool scripted);
  ~SqliteLeaderboards() override;
  SqliteLeaderboards(const SqliteLeaderboards&) = delete;
  SqliteLeaderboards& operator=(const SqliteLeaderboards&) = delete;

  void ManagedInitialise() override;
  void Initialise() override;
  bool IsInitialised() const override;
  void RequestOwnScore(const std::string& board, OwnScoreCallback callback) override;
  void ReportScore(const std::string& board, std::int64_t score) override;
  void ShowLeaderboardScreen(const std::string& board = {}) override;
  std::optional<std::string> PendingScreenRequest() const override;
  std::optional<std::string> TakeScreenRequest() override;
  std::vector<LeaderboardEntry> TopScores(const std::string& board, int n) const override;
  std::optional<int> PlayerRank(const std::string& board) const override;
  std::vector<std::string> BoardNames() const override;
  void Tick() override;

  // Whether the database is open and usable.
  bool DatabaseOpen() const;
  // Whether a sign-in waits for its outcome.
  bool SignInPending() const;
  // Reports that wait for a database that takes them, oldest first.
  const std::vector<PendingReports::Report>& PendingReportsList() const;
  const std::vector<std::int64_t>& Reported(const std::string& board) const override;

  // Scripted: ends the pending sign-in so; the event fires on the next Tick. False when no
  // sign-in is pending.
  bool ScriptSignIn(bool success);
  // Scripted: the player's own score on a board from now on (none: no entry); requests are
  // answered with it on the next Tick. False for a board name that is not configured.
  bool ScriptSetOwnScore(const std::string& board, std::optional<std::int64_t> score);

 private:
  struct Database;
  struct Request {
    std::string board;
    OwnScoreCallback callback;
  };

  void StartSignIn();
  bool OpenDatabase();
  // Stores the waiting reports; false when one of them was refused (it keeps waiting).
  bool StorePending();
  bool Insert(const std::string& id, std::int64_t score);
  void Warn(const std::string& what) const;
  std::optional<std::int64_t> OwnScore(const std::string& board) const;
  // The stored identifier of a configured or dated board.
  std::optional<std::string> BoardId(const std::string& board) const;

  std::filesystem::path path_;
  LeaderboardSettings settings_;
  bool scripted_;
  std::unique_ptr<Database> db_;
  PendingReports pending_;

  bool initialised_ = false;
  bool signInPending_ = false;
  int signInFramesLeft_ = 0;
  std::vector<bool> signInOutcomes_;  // settled, their events not yet fired
  std::vector<Request> requests_;
  std::map<std::string, std::vector<std::int64_t>> reported_;
  std::map<std::string, std::optional<std::int64_t>> scriptedScores_;
  std::optional<std::string> screenRequest_;
};

}  // namespace ps
