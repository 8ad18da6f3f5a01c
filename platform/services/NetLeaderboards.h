#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/io/Protocol.h"
#include "platform/services/HttpTransport.h"
#include "platform/services/Leaderboards.h"

namespace ps {

// Where the shared boards keep what the device must remember, inside the data folder.
struct NetLeaderboardSettings {
  // The server's address, as the player gave it ("http://127.0.0.1:8080").
  std::string url;
  // The account on each server this device has used: player id, secret, display name.
  std::string credentialsFileName = "leaderboard-account.json";
  // Reports not yet taken by the server, one per run ticket, kept across crashes.
  std::string outboxFileName = "leaderboard-outbox.json";
  // The most reports the outbox keeps; past it the oldest goes.
  std::size_t maxOutbox = 50;
  // The folder, beside the outbox, where the replays of its reports wait (one a report).
  std::string replayFolderName = "leaderboard-replays";
  // The cloud save's version this device last synced, per server.
  std::string syncFileName = "cloud-save.json";
  // The largest replay the server takes; a larger one is not sent.
  std::size_t maxReplayBytes = 256 * 1024;
  // Lines of a board the leaderboard screen shows: the best, and around the player's own.
  int topRows = 10;
  int aroundRows = 2;
  // Boards of one day each beside the two ("Daily-2025-06-01"): their runs and reports go
  // to the server like the others' (a server without them refuses the run ticket).
  std::string datedPrefix = "Daily-";
  // The largest replay file a download takes.
  std::size_t maxDownloadBytes = 1024 * 1024;
  // Seconds between the checks of a reported game's verdict while the server plays its
  // replay back, one a check; past the last the end card stays at "checking".
  std::vector<double> checkDelays = {1, 2, 3, 5, 8, 13, 20, 30};
  // Wall-clock seconds, for those checks (null: the system's steady clock).
  std::function<double()> clock = nullptr;
};

// Leaderboards shared with every player through pulsora-server. The first sign-in makes
// an account (a random secret that only this device keeps, in a file only its owner can
// read); each sign-in trades it for a session. A game's run ticket is asked for before its
// scene loads (PrepareRun), so that the game plays the ticket's seed from its first frame;
// BeginRun ties the game to it, and its record is reported with that ticket, its game
// seconds and its hits. A report that cannot reach the server waits in the outbox and goes
// at the next sign-in; one the server refuses is dropped (the local record stays as it is).
// A game that began without a ticket (the server could not be reached, or its ticket came
// too late) is played offline: its score stays on this device and is never sent, since
// nothing the server could check ties its seed and pace to the server. An unreachable
// server is a failed sign-in.
//
// Once the server has taken a report, the game's replay follows with the same ticket, so
// that the server can play the game back. The replay waits beside its outbox entry (the
// entry then says the score has landed) until the server takes it or refuses it; no
// answer, a lost session, a busy or failing server keep it for the next sign-in. The last
// game's verdict is then asked for now and then, a few times, for the end card.
//
// Every request goes through the transport; its answers are handled in Tick, on the
// game's thread.
class NetLeaderboards final : public LeaderboardService {
 public:
  NetLeaderboards(std::filesystem::path dataDir, NetLeaderboardSettings settings,
                  std::unique_ptr<HttpTransport> transport);
  ~NetLeaderboards() override;
  NetLeaderboards(const NetLeaderboards&) = delete;
  NetLeaderboards& operator=(const NetLeaderboards&) = delete;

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
  const std::vector<std::int64_t>& Reported(const std::string& board) const override;
  void Tick() override;

  void PrepareRun(const std::string& board) override;
  bool RunPreparing() const override;
  std::optional<RunTicket> PreparedRun() const override;
  RunStanding LastRunStanding() const override { return standing_.shown; }
  void BeginRun(const std::string& board) override;
  void EndRun(const std::string& board, double seconds, int hits) override;
  void AttachReplay(std::string replay) override;
  bool Shared() const override { return true; }
  void RefreshBoard(const std::string& board) override;
  int Revision() const override { return revision_; }
  std::vector<LeaderboardEntry> AroundPlayer(const std::string& board) const override;
  std::string PlayerName() const override;
  void ChangeName(const std::string& name, std::function<void(NameChange)> done) override;
  std::optional<int> BoardSize(const std::string& board) const override;
  std::string PlayerReplay(const std::string& board) const override;
  void FetchReplay(const std::string& id, std::function<void(ReplayFile)> done) override;
  void FetchBest(const std::string& board, std::function<void(std::optional<BestGame>)> done) override;
  std::string WatchLink(const std::string& id) const override;

  // Carrying the progress: the cloud copy of the save (kept in sync at each sign-in and
  // after each change) and the transfer code.
  void LocalSave(std::vector<std::uint8_t> bytes, std::int64_t updated, bool changed) override;
  std::optional<std::vector<std::uint8_t>> TakeCloudSave() override;
  std::optional<SaveConflict> PendingConflict() const override { return carry_.conflict; }
  void Choose(bool cloud) override;
  void RequestTransferCode(std::function<void(TransferCode)> done) override;
  void RedeemTransferCode(const std::string& code, std::function<void(Redeemed)> done) override;
  bool Moved() const override { return moved_; }
  void NewAccount() override;
  // Whether a sync of the cloud save is on its way (a command-line redeem waits for it).
  bool Syncing() const { return carry_.busy; }

  // A report waiting for the server.
  struct Queued {
    std::string board;
    std::string ticket;
    std::int64_t score = 0;
    double seconds = 0;
    int hits = 0;
    std::string replay{};   // the file of its replay in the replay folder, or empty
    bool landed = false;    // the score is on the server; only the replay is left to send
  };
  const std::vector<Queued>& Outbox() const { return outbox_; }

 private:
  struct Account {
    std::int64_t player = 0;
    std::string secret;  // 64 hex digits
    std::string name;
  };
  struct Run {
    std::optional<std::string> ticket;  // none: played offline
    bool ended = false;
    double seconds = 0;
    int hits = 0;
    std::optional<std::string> replay{};  // the game's replay, once it is over
  };
  // The ticket asked for the game about to start.
  struct Preparation {
    // Written out: clang cannot use the members' initialisers for an optional of this type
    // declared inside the class that holds it.
    Preparation() {}
    std::uint64_t id = 0;
    std::string board;
    bool asking = false;
    bool afterSignIn = false;  // asked once the sign-in under way is done
    bool taken = false;        // its game has begun
    std::optional<std::string> ticket;  // what the report carries
    RunTicket run;
  };
  // Where the last game's score stands, and the checks of its verdict.
  struct Standing {
    RunStanding shown;
    std::string ticket;  // the last game's, once it is reported
    std::string board;
    bool polling = false;
    bool asking = false;
    std::size_t polls = 0;
    double nextPoll = 0;
  };
  struct BoardView {
    std::vector<LeaderboardEntry> top;
    std::vector<LeaderboardEntry> around;
    std::optional<int> rank;
    std::optional<int> size;  // entries on the board, from the player's own line
    std::string replay;       // the verified game of the player's own entry
  };
  // Takes what a `me` answer says of the player's entry and the board's size.
  void TakeOwnLine(const std::string& board, const HttpResponse& r);

  // The cloud copy of the save as this device knows it; the first three are kept in the
  // sync file, per server.
  struct Carry {
    std::int64_t synced = 0;   // the cloud's version this device last matched (0: none)
    bool changed = false;      // this device's save changed since
    std::int64_t updated = 0;  // UNIX time of that change
    std::optional<std::vector<std::uint8_t>> local;  // the save as last written
    bool busy = false;         // a request about it is on its way
    bool again = false;        // a change came meanwhile: sync once more after it
    bool takeCloud = false;    // a redeemed account: its cloud save wins whatever
    bool checked = false;      // looked at the cloud since the sign-in
    std::optional<std::vector<std::uint8_t>> take;   // for the game to load
    std::optional<SaveConflict> conflict;
    std::vector<std::uint8_t> cloudSave;  // the cloud's side of the conflict
    std::int64_t cloudVersion = 0;
  };
  void LoadCarry();
  void SaveCarry();
  void Sync();
  void Push(std::int64_t base);
  void Synced(bool ok);
  // Runs `then` once signed in (true) or once the sign-in failed (false).
  void WhenSignedIn(std::function<void(bool)> then);

  // Boards the game plays and reports to.
  bool KnownBoard(const std::string& board) const;
  // Those and the weekly boards, which are only read.
  bool ReadableBoard(const std::string& board) const;
  void StartSignIn();
  void Register(bool afterRefusal);
  void OpenSession(bool mayRegister);
  void SignInDone(bool ok);
  void SessionLost();
  void Queue(Queued report, std::optional<std::string> replay);
  bool KeepReplay(Queued& report, const std::string& replay);
  void Drop(const std::string& ticket);
  void SendQueued();
  void SendReport(const Queued& report);
  void SendReplay(const Queued& report);
  void AskTicket();
  void SetStanding(const std::string& ticket, RunStanding::State state, std::string reason = {});
  void StartChecks(const std::string& ticket);
  void NextCheck();
  void Check();
  double Now() const;
  void SendAuthed(std::string method, std::string path, std::string body,
                  std::function<void(const HttpResponse&)> done);
  bool LoadAccount();
  bool SaveAccount();
  void LoadOutbox();
  void SaveOutbox();
  std::filesystem::path ReplayFolder() const;
  void RemoveLooseReplays();
  void Warn(const std::string& what) const;

  std::filesystem::path dataDir_;
  NetLeaderboardSettings settings_;
  std::vector<std::string> boards_ = {pio::wire::board::kClassic, pio::wire::board::kExpert};

  std::optional<Account> account_;
  std::string token_;
  bool initialised_ = false;
  bool signingIn_ = false;
  std::vector<std::function<void()>> later_;  // answers due on the next Tick
  std::vector<bool> outcomes_;                // sign-ins settled, events not yet fired
  std::vector<Queued> outbox_;
  std::set<std::string> sending_;  // tickets of reports on their way
  std::map<std::string, Run> runs_;
  std::optional<Preparation> prepared_;
  Standing standing_;
  std::uint64_t nextRun_ = 1;
  std::string lastRunBoard_;  // the board of the game BeginRun announced last
  // The report of that game once it went without its replay (the replay came later), and
  // whether the server has taken it already.
  std::optional<Queued> justReported_;
  std::map<std::string, BoardView> views_;
  std::map<std::string, std::vector<std::int64_t>> reported_;
  std::optional<std::string> screenRequest_;
  int revision_ = 0;
  Carry carry_;
  bool moved_ = false;
  std::vector<std::function<void(bool)>> afterSignIn_;

  std::unique_ptr<HttpTransport> transport_;  // last: dropped first, with its pending answers
};

}  // namespace ps
