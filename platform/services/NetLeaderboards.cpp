#include "platform/services/NetLeaderboards.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <span>
#include <utility>

#include <nlohmann/json.hpp>

#include "platform/io/Daily.h"
#include "platform/io/Files.h"
#include "platform/io/Protocol.h"
#include "platform/services/Carry.h"

namespace ps {

namespace {

using Json = nlohmann::json;
namespace wire = pio::wire;
namespace code = wire::code;
namespace key = wire::key;
namespace path = wire::path;
namespace status = wire::status;

// The largest file this provider reads back: an outbox or an account file never nears it.
constexpr std::uintmax_t kMaxFileBytes = 1 << 20;

// From the system's random source: getentropy is the call both Linux and the browser
// (crypto.getRandomValues) answer; it gives at most 256 bytes at a time.
std::optional<std::string> RandomHex(std::size_t bytes) {
  std::vector<unsigned char> raw(bytes);
  for (std::size_t got = 0; got < bytes; got += 256) {
    if (::getentropy(raw.data() + got, std::min<std::size_t>(256, bytes - got)) != 0) return std::nullopt;
  }
  static const char* digits = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : raw) {
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  return hex;
}

// A replay's file name as this provider makes them: 16 hexadecimal digits and ".rpl". A
// name from the outbox file is used only when it is one, so that the file cannot point
// anywhere else.
bool ReplayName(const std::string& name) {
  return name.size() == 20 && name.compare(16, 4, ".rpl") == 0 &&
         name.find_first_not_of("0123456789abcdef") == 16;
}

std::optional<Json> ParseObject(const std::string& text) {
  Json j = Json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  return j;
}

std::optional<Json> ReadJsonFile(const std::filesystem::path& path, std::string* error) {
  pio::ReadFailure why{};
  auto bytes = pio::ReadAll(path, error, &why, kMaxFileBytes);
  if (!bytes) return std::nullopt;
  return ParseObject(std::string(bytes->begin(), bytes->end()));
}

bool WriteJsonFile(const std::filesystem::path& path, const Json& j, unsigned mode, std::string* error) {
  const std::string text = j.dump(2) + "\n";
  return pio::WriteAtomic(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
                          error, mode);
}

// A member of an object read from a file or an answer, null when it is missing (reading an
// absent key of a const object is not allowed) or when `j` is no object at all.
const Json& Member(const Json& j, const char* key) {
  static const Json none;
  if (!j.is_object()) return none;
  auto it = j.find(key);
  return it == j.end() ? none : *it;
}

std::string StringOr(const Json& j, const char* key, std::string fallback = {}) {
  const Json& v = Member(j, key);
  return v.is_string() ? v.get<std::string>() : fallback;
}

// The server's error code of an answer, or a word for no answer at all.
std::string ErrorCode(const HttpResponse& r) {
  if (r.status == 0) return "unreachable";
  if (auto j = ParseObject(r.body); j && (*j)[key::kError].is_string()) return (*j)[key::kError].get<std::string>();
  return "http_" + std::to_string(r.status);
}

std::string ErrorMessage(const HttpResponse& r) {
  if (r.status == 0) return r.error;
  if (auto j = ParseObject(r.body); j && (*j)[key::kMessage].is_string()) return (*j)[key::kMessage].get<std::string>();
  return {};
}

// `text` as one segment of a request's path: a ticket holds "/", "+" and "=".
std::string PathPart(const std::string& text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::vector<LeaderboardEntry> Entries(const Json& body) {
  std::vector<LeaderboardEntry> out;
  const Json& entries = Member(body, key::kEntries);
  if (!entries.is_array()) return out;
  for (const Json& e : entries) {
    const Json &rank = Member(e, key::kRank), &score = Member(e, key::kScore), &name = Member(e, key::kName);
    if (!rank.is_number_integer() || !score.is_number_integer() || !name.is_string()) continue;
    const Json& verified = Member(e, key::kVerified);
    const Json& replay = Member(e, key::kReplay);
    out.push_back({rank.get<int>(), name.get<std::string>(), score.get<std::int64_t>(), false,
                   verified.is_boolean() && verified.get<bool>(), replay.is_string() ? replay.get<std::string>() : ""});
  }
  return out;
}

}  // namespace

NetLeaderboards::NetLeaderboards(std::filesystem::path dataDir, NetLeaderboardSettings settings,
                                 std::unique_ptr<HttpTransport> transport)
    : dataDir_(std::move(dataDir)), settings_(std::move(settings)), transport_(std::move(transport)) {
  LoadAccount();
  LoadOutbox();
  LoadCarry();
}

NetLeaderboards::~NetLeaderboards() = default;

void NetLeaderboards::Warn(const std::string& what) const {
  std::fprintf(stderr, "pulsora: leaderboards %s: %s\n", settings_.url.c_str(), what.c_str());
}

bool NetLeaderboards::ReadableBoard(const std::string& board) const {
  return KnownBoard(board) || pio::ParseIsoWeekBoard(board).has_value();
}

bool NetLeaderboards::KnownBoard(const std::string& board) const {
  return std::find(boards_.begin(), boards_.end(), board) != boards_.end() ||
         DatedBoardDate(board, settings_.datedPrefix).has_value();
}

// ---------------------------------------------------------------- files

bool NetLeaderboards::LoadAccount() {
  const auto path = dataDir_ / settings_.credentialsFileName;
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return false;
  std::string error;
  auto j = ReadJsonFile(path, &error);
  if (!j) {
    Warn("the account file " + path.filename().string() + " cannot be read" +
         (error.empty() ? "" : " (" + error + ")") + "; it is left as it is");
    return false;
  }
  const Json& a = Member(Member(*j, "servers"), settings_.url.c_str());
  const Json &player = Member(a, "player"), &secret = Member(a, "secret");
  if (!player.is_number_integer() || !secret.is_string()) return false;
  account_ = Account{player.get<std::int64_t>(), secret.get<std::string>(), StringOr(a, "name")};
  return true;
}

bool NetLeaderboards::SaveAccount() {
  const auto path = dataDir_ / settings_.credentialsFileName;
  // Accounts on other servers stay as they are.
  Json j = Json::object();
  std::error_code ec;
  if (std::filesystem::exists(path, ec)) {
    auto old = ReadJsonFile(path, nullptr);
    if (!old) {
      Warn("the account file " + path.filename().string() + " is damaged; the new account is not kept");
      return false;
    }
    j = *old;
  }
  if (!j["servers"].is_object()) j["servers"] = Json::object();
  if (account_) {
    j["servers"][settings_.url] = {{"player", account_->player}, {"secret", account_->secret}, {"name", account_->name}};
  } else {
    j["servers"].erase(settings_.url);
  }
  std::string error;
  if (!WriteJsonFile(path, j, 0600, &error)) {
    Warn("the account cannot be kept (" + error + ")");
    return false;
  }
  // An older file made with wider rights is narrowed too.
  std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::replace, ec);
  return true;
}

void NetLeaderboards::LoadOutbox() {
  const auto path = dataDir_ / settings_.outboxFileName;
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) {
    RemoveLooseReplays();
    return;
  }
  auto j = ReadJsonFile(path, nullptr);
  if (!j || !(*j)["reports"].is_array()) {
    Warn("the outbox " + path.filename().string() + " cannot be read; it is left as it is");
    return;
  }
  for (const Json& r : (*j)["reports"]) {
    const Json &board = Member(r, "board"), &ticket = Member(r, "ticket"), &score = Member(r, "score"),
               &seconds = Member(r, "seconds"), &hits = Member(r, "hits");
    if (!board.is_string() || !ticket.is_string() || !score.is_number_integer() || !seconds.is_number() ||
        !hits.is_number_integer())
      continue;
    Queued q{board.get<std::string>(), ticket.get<std::string>(), score.get<std::int64_t>(), seconds.get<double>(),
             hits.get<int>()};
    if (!KnownBoard(q.board)) continue;
    const Json &replay = Member(r, "replay"), &landed = Member(r, "landed");
    if (replay.is_string() && ReplayName(replay.get<std::string>()) &&
        std::filesystem::is_regular_file(ReplayFolder() / replay.get<std::string>(), ec))
      q.replay = replay.get<std::string>();
    q.landed = landed.is_boolean() && landed.get<bool>();
    if (q.landed && q.replay.empty()) continue;  // nothing left to send
    auto same = [&](const Queued& o) { return o.ticket == q.ticket || (!q.replay.empty() && o.replay == q.replay); };
    if (std::none_of(outbox_.begin(), outbox_.end(), same)) outbox_.push_back(std::move(q));
  }
  while (outbox_.size() > settings_.maxOutbox) outbox_.erase(outbox_.begin());
  RemoveLooseReplays();
}

// A replay no entry names is one whose entry went (or never reached the file, when the game
// stopped between the two writes).
void NetLeaderboards::RemoveLooseReplays() {
  if (settings_.replayFolderName.empty()) return;  // never the data folder itself
  std::set<std::string> named;
  for (const Queued& q : outbox_) named.insert(q.replay);
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(ReplayFolder(), ec)) {
    std::error_code ignored;
    if (!named.count(e.path().filename().string())) std::filesystem::remove(e.path(), ignored);
  }
}

std::filesystem::path NetLeaderboards::ReplayFolder() const { return dataDir_ / settings_.replayFolderName; }

void NetLeaderboards::SaveOutbox() {
  const auto path = dataDir_ / settings_.outboxFileName;
  std::error_code ec;
  if (outbox_.empty()) {
    std::filesystem::remove(path, ec);
    return;
  }
  Json reports = Json::array();
  for (const Queued& q : outbox_) {
    Json r = {{"board", q.board}, {"ticket", q.ticket}, {"score", q.score}, {"seconds", q.seconds}, {"hits", q.hits}};
    if (!q.replay.empty()) r["replay"] = q.replay;
    if (q.landed) r["landed"] = true;
    reports.push_back(std::move(r));
  }
  std::string error;
  if (!WriteJsonFile(path, {{"reports", reports}}, 0600, &error)) {
    Warn("reports waiting for the server are kept for this run only (" + error + ")");
  }
}

// ---------------------------------------------------------------- sign-in

void NetLeaderboards::ManagedInitialise() { StartSignIn(); }
void NetLeaderboards::Initialise() { StartSignIn(); }
bool NetLeaderboards::IsInitialised() const { return initialised_; }

void NetLeaderboards::StartSignIn() {
  // A moved account no longer signs in; the player may make a new one.
  if (initialised_ || signingIn_ || moved_) return;
  signingIn_ = true;
  if (account_) {
    OpenSession(true);
  } else {
    Register(false);
  }
}

void NetLeaderboards::Register(bool afterRefusal) {
  auto secret = RandomHex(32);
  if (!secret) {
    Warn("no random secret can be made for a new account");
    SignInDone(false);
    return;
  }
  if (afterRefusal) Warn("the server does not know this device's account; a new one is made");
  Json body = {{key::kSecret, *secret}};
  transport_->Send({"POST", path::kPlayers, body.dump(), {}}, [this, secret = *secret](HttpResponse r) {
    auto j = r.status == 201 ? ParseObject(r.body) : std::nullopt;
    if (!j || !(*j)[key::kPlayer].is_number_integer()) {
      if (r.status != 0) Warn("no account was made (" + ErrorCode(r) + ")");
      SignInDone(false);
      return;
    }
    account_ = Account{(*j)[key::kPlayer].get<std::int64_t>(), secret, StringOr(*j, key::kName)};
    SaveAccount();
    ++revision_;
    OpenSession(false);
  });
}

void NetLeaderboards::OpenSession(bool mayRegister) {
  Json body = {{key::kPlayer, account_->player}, {key::kSecret, account_->secret}};
  transport_->Send({"POST", path::kSessions, body.dump(), {}}, [this, mayRegister](HttpResponse r) {
    if (r.status == 401 && ErrorCode(r) == code::kMoved) {
      // Redeemed on another device: this one keeps its own boards and is not given a new
      // account behind the player's back. The game tells the player.
      moved_ = true;
      ++revision_;
      SignInDone(false);
      return;
    }
    if (r.status == 401 && mayRegister) {
      // The server no longer knows this account (a new database): start afresh.
      Register(true);
      return;
    }
    auto j = r.status == 200 ? ParseObject(r.body) : std::nullopt;
    if (!j || !(*j)[key::kToken].is_string()) {
      if (r.status != 0) Warn("the sign-in was refused (" + ErrorCode(r) + ")");
      SignInDone(false);
      return;
    }
    token_ = (*j)[key::kToken].get<std::string>();
    SignInDone(true);
    SendQueued();
  });
}

void NetLeaderboards::SignInDone(bool ok) {
  signingIn_ = false;
  initialised_ = ok;
  if (prepared_ && prepared_->afterSignIn) {
    if (ok) {
      AskTicket();
    } else {
      prepared_->afterSignIn = false;
      prepared_->asking = false;
    }
  }
  // The events fire from Tick, after the answer that settled the sign-in was handled.
  outcomes_.push_back(ok);
  auto waiting = std::move(afterSignIn_);
  afterSignIn_.clear();
  for (auto& then : waiting) then(ok);
  // The cloud is looked at once the game told its save (or a redeemed account waits for it).
  if (ok && (carry_.local || carry_.takeCloud)) Sync();
}

void NetLeaderboards::SessionLost() {
  // The session expired or the server's key changed: sign in again quietly.
  token_.clear();
  initialised_ = false;
  StartSignIn();
}

void NetLeaderboards::SendAuthed(std::string method, std::string path, std::string body,
                                 std::function<void(const HttpResponse&)> done) {
  transport_->Send({std::move(method), std::move(path), std::move(body), token_},
                   [this, done = std::move(done), sent = token_](HttpResponse r) {
                     if (r.status == 401 && sent == token_ && initialised_) SessionLost();
                     done(r);
                   });
}

// ---------------------------------------------------------------- runs and reports

void NetLeaderboards::PrepareRun(const std::string& board) {
  // Whatever was prepared before is given up: its ticket carries no other game.
  prepared_.reset();
  standing_ = Standing{};
  if (!KnownBoard(board)) return;
  Preparation& p = prepared_.emplace();
  p.id = nextRun_++;
  p.board = board;
  p.asking = true;
  if (initialised_) {
    AskTicket();
    return;
  }
  // Signed out (the server was away at the start, or the session lapsed): a game is a good
  // moment to try again, and the ticket follows a sign-in that works.
  StartSignIn();
  if (signingIn_) {
    p.afterSignIn = true;
  } else {
    p.asking = false;
  }
}

void NetLeaderboards::AskTicket() {
  Preparation& p = *prepared_;
  p.afterSignIn = false;
  Json body = {{key::kBoard, p.board}};
  SendAuthed("POST", path::kRuns, body.dump(), [this, id = p.id](const HttpResponse& r) {
    if (!prepared_ || prepared_->id != id || !prepared_->asking) return;  // given up, or another game
    Preparation& now = *prepared_;
    if (r.status == 401 && signingIn_) {
      now.afterSignIn = true;  // the session lapsed: asked again with the new one
      return;
    }
    now.asking = false;
    auto j = r.status == 201 ? ParseObject(r.body) : std::nullopt;
    if (!j || !(*j)[key::kTicket].is_string()) {
      if (r.status != 0) Warn("no run ticket for " + now.board + " (" + ErrorCode(r) + "); the game is played offline");
      return;
    }
    now.ticket = (*j)[key::kTicket].get<std::string>();
    // A server from before tickets named their run and seed leaves them empty.
    now.run.id = StringOr(*j, key::kRun);
    const Json& seed = Member(*j, key::kSeed);
    if (seed.is_number_unsigned()) now.run.seed = seed.get<std::uint64_t>();
  });
}

bool NetLeaderboards::RunPreparing() const { return prepared_ && prepared_->asking; }

std::optional<LeaderboardService::RunTicket> NetLeaderboards::PreparedRun() const {
  if (!prepared_ || !prepared_->ticket) return std::nullopt;
  return prepared_->run;
}

void NetLeaderboards::BeginRun(const std::string& board) {
  if (!KnownBoard(board)) return;
  Run& run = runs_[board];
  run = Run{};
  lastRunBoard_ = board;
  justReported_.reset();
  standing_ = Standing{};
  if (prepared_ && prepared_->board == board && prepared_->ticket && !prepared_->taken) {
    run.ticket = prepared_->ticket;
    prepared_->taken = true;
    return;
  }
  // No ticket in hand: one still on its way would name a seed this game does not play.
  prepared_.reset();
  standing_.shown.state = RunStanding::State::Offline;
}

void NetLeaderboards::EndRun(const std::string& board, double seconds, int hits) {
  auto it = runs_.find(board);
  if (it == runs_.end() || it->second.ended) return;
  it->second.ended = true;
  it->second.seconds = seconds;
  it->second.hits = hits;
  if (prepared_ && prepared_->taken && prepared_->board == board) prepared_.reset();
}

void NetLeaderboards::ReportScore(const std::string& board, std::int64_t score) {
  if (!KnownBoard(board)) return;
  reported_[board].push_back(score);
  // Only the game that just ended has a ticket for its score; a record from before (the
  // reconciliation's report) went with its own ticket, or stays on this device.
  auto it = runs_.find(board);
  if (it == runs_.end() || !it->second.ended) return;
  Run& run = it->second;
  if (run.ticket) {
    SetStanding({}, RunStanding::State::Sending);
    standing_.ticket = *run.ticket;
    standing_.board = board;
    Queue({board, *run.ticket, score, run.seconds, run.hits}, std::move(run.replay));
  }
  runs_.erase(it);
}

void NetLeaderboards::AttachReplay(std::string replay) {
  if (replay.empty()) return;
  if (replay.size() > settings_.maxReplayBytes) {
    Warn("a replay of " + std::to_string(replay.size()) + " bytes is more than the server takes; it is not sent");
    justReported_.reset();
    return;
  }
  // Mostly the game is not reported yet: its replay waits with the run.
  auto run = runs_.find(lastRunBoard_);
  if (run != runs_.end() && !run->second.replay && !run->second.ended) {
    run->second.replay = std::move(replay);
    return;
  }
  // Its report went already, and the replay follows it.
  if (!justReported_) return;
  Queued report = *std::exchange(justReported_, std::nullopt);
  auto same = [&](const Queued& o) { return o.ticket == report.ticket; };
  if (auto q = std::find_if(outbox_.begin(), outbox_.end(), same); q != outbox_.end()) {
    if (!q->replay.empty()) return;
    report = *q;
  } else if (!report.landed) {
    return;  // refused: there is no score to prove
  }
  Queue(std::move(report), std::move(replay));
}

bool NetLeaderboards::KeepReplay(Queued& report, const std::string& replay) {
  auto name = RandomHex(8);
  std::string error = "no random name";
  const auto data = std::span(reinterpret_cast<const std::uint8_t*>(replay.data()), replay.size());
  if (!name || !pio::CreateFolders(ReplayFolder()) || !pio::WriteAtomic(ReplayFolder() / (*name + ".rpl"), data, &error)) {
    Warn("the game's replay cannot be kept for the server (" + error + "); its score goes without it");
    return false;
  }
  report.replay = *name + ".rpl";
  return true;
}

void NetLeaderboards::Drop(const std::string& ticket) {
  auto same = [&](const Queued& o) { return o.ticket == ticket; };
  auto it = std::find_if(outbox_.begin(), outbox_.end(), same);
  if (it == outbox_.end()) return;
  std::error_code ec;
  if (!it->replay.empty()) std::filesystem::remove(ReplayFolder() / it->replay, ec);
  outbox_.erase(it);
}

void NetLeaderboards::Queue(Queued report, std::optional<std::string> replay) {
  // The replay's file is on disk before the entry that names it.
  if (replay && !KeepReplay(report, *replay) && report.landed) return;
  if (!replay && !report.landed) justReported_ = report;
  auto same = [&](const Queued& q) { return q.ticket == report.ticket; };
  if (auto old = std::find_if(outbox_.begin(), outbox_.end(), same); old != outbox_.end()) {
    if (old->replay != report.replay) Drop(report.ticket);
    else outbox_.erase(old);
  }
  const std::string ticket = report.ticket;
  const bool landed = report.landed;
  outbox_.push_back(std::move(report));
  while (outbox_.size() > settings_.maxOutbox) Drop(outbox_.front().ticket);
  SaveOutbox();  // on disk before it is sent: a crash on the way loses nothing
  if (initialised_) {
    SendQueued();
  } else if (!landed) {
    SetStanding(ticket, RunStanding::State::Sending, "unreachable");
  }
}

void NetLeaderboards::SendQueued() {
  // Answers that come at once change the outbox; this goes through what it held.
  const std::vector<Queued> due = outbox_;
  for (const Queued& q : due) {
    if (!sending_.insert(q.ticket).second) continue;
    if (q.landed) {
      SendReplay(q);
    } else {
      SendReport(q);
    }
  }
}

// No answer, a lost session, a busy or failing server: what was sent waits for the next
// sign-in. Any other answer settles it: taken, or refused for good.
static bool TryAgainLater(const HttpResponse& r) {
  return r.status == 0 || r.status == 401 || r.status == 429 || r.status >= 500;
}

void NetLeaderboards::SendReport(const Queued& q) {
  Json body = {{key::kTicket, q.ticket}, {key::kScore, q.score}, {key::kSeconds, q.seconds}, {key::kHits, q.hits}};
  SendAuthed("POST", path::kScores, body.dump(), [this, ticket = q.ticket, board = q.board](const HttpResponse& r) {
    sending_.erase(ticket);
    if (TryAgainLater(r)) {
      SetStanding(ticket, RunStanding::State::Sending, ErrorCode(r));
      return;
    }
    // A used ticket is this very report, taken on a try whose answer was lost.
    const bool landed = r.status == 200 || (r.status == 422 && ErrorCode(r) == code::kUsedTicket);
    if (landed) {
      // {"status": "pending"} while the server checks the replay; a server that ranks at
      // once answers {"rank": R}, and its replay's verdict may still take the score off.
      auto j = ParseObject(r.body);
      const Json rank = j ? Member(*j, key::kRank) : Json();
      if (rank.is_number_integer()) {
        SetStanding(ticket, RunStanding::State::Ranked);
        if (standing_.ticket == ticket) standing_.shown.rank = rank.get<int>();
      } else {
        SetStanding(ticket, RunStanding::State::Checking);
      }
      StartChecks(ticket);
    } else {
      Warn("the server refused a score on " + board + " (" + ErrorCode(r) + ")");
      SetStanding(ticket, RunStanding::State::NotCounted, ErrorCode(r));
    }
    if (justReported_ && justReported_->ticket == ticket) {
      if (landed) {
        justReported_->landed = true;
      } else {
        justReported_.reset();
      }
    }
    auto same = [&](const Queued& o) { return o.ticket == ticket; };
    auto it = std::find_if(outbox_.begin(), outbox_.end(), same);
    if (landed && it != outbox_.end() && !it->replay.empty()) {
      it->landed = true;
      SaveOutbox();
      SendQueued();
    } else {
      Drop(ticket);
      SaveOutbox();
    }
    ++revision_;
  });
}

void NetLeaderboards::SendReplay(const Queued& q) {
  std::string error;
  pio::ReadFailure why{};
  auto bytes = pio::ReadAll(ReplayFolder() / q.replay, &error, &why, settings_.maxReplayBytes);
  if (!bytes) {
    Warn("the replay of a score on " + q.board + " cannot be read (" + error + "); it is not sent");
    sending_.erase(q.ticket);
    Drop(q.ticket);
    SaveOutbox();
    return;
  }
  Json body = {{key::kTicket, q.ticket}, {key::kReplay, Base64(*bytes)}};
  SendAuthed("POST", path::kReplays, body.dump(), [this, ticket = q.ticket, board = q.board](const HttpResponse& r) {
    sending_.erase(ticket);
    if (TryAgainLater(r)) return;
    // 202 taken for checking; 200 when the server has this ticket's replay already.
    if (r.status != 202 && r.status != 200) {
      Warn("the server refused the replay of a score on " + board + " (" + ErrorCode(r) + ")");
      // Unplayed, the score is never verified.
      SetStanding(ticket, RunStanding::State::NotCounted, "unchecked");
    } else {
      StartChecks(ticket);
    }
    Drop(ticket);
    SaveOutbox();
  });
}

// ---------------------------------------------------------------- the last game's standing

double NetLeaderboards::Now() const {
  if (settings_.clock) return settings_.clock();
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The standing of the last game, when `ticket` is its ticket (empty: whatever it is).
void NetLeaderboards::SetStanding(const std::string& ticket, RunStanding::State state, std::string reason) {
  if (!ticket.empty() && ticket != standing_.ticket) return;  // a game from before
  standing_.shown = RunStanding{state, std::nullopt, std::move(reason), std::nullopt, {}, standing_.board};
  if (state == RunStanding::State::NotCounted) standing_.polling = false;
  ++revision_;
}

void NetLeaderboards::StartChecks(const std::string& ticket) {
  if (ticket != standing_.ticket || standing_.shown.state == RunStanding::State::NotCounted) return;
  standing_.polling = true;
  standing_.polls = 0;
  NextCheck();
}

void NetLeaderboards::NextCheck() {
  if (standing_.polls >= settings_.checkDelays.size()) {
    standing_.polling = false;  // still checking when the checks ran out: it says so
    return;
  }
  standing_.nextPoll = Now() + settings_.checkDelays[standing_.polls++];
}

void NetLeaderboards::Check() {
  standing_.asking = true;
  const std::string ticket = standing_.ticket;
  SendAuthed("GET", path::kReplayPrefix + PathPart(ticket), {}, [this, ticket](const HttpResponse& r) {
    if (ticket != standing_.ticket) return;
    standing_.asking = false;
    auto j = r.status == 200 ? ParseObject(r.body) : std::nullopt;
    const std::string status = j ? StringOr(*j, key::kStatus) : std::string();
    if (status == status::kVerified) {
      standing_.polling = false;
      // Ranked now: the board's place of the player's best, which this game is.
      SendAuthed("GET", path::Board(standing_.board, path::kMe), {}, [this, ticket](const HttpResponse& me) {
        if (ticket != standing_.ticket) return;
        auto m = me.status == 200 ? ParseObject(me.body) : std::nullopt;
        const Json rank = m ? Member(*m, key::kRank) : Json();
        TakeOwnLine(standing_.board, me);
        SetStanding(ticket, RunStanding::State::Ranked);
        if (rank.is_number_integer()) standing_.shown.rank = rank.get<int>();
        const BoardView& view = views_[standing_.board];
        standing_.shown.size = view.size;
        standing_.shown.replay = view.replay;
      });
    } else if (!status.empty() && status != status::kPending) {
      SetStanding(ticket, RunStanding::State::NotCounted, status);
    } else {
      // Pending, its replay not there yet (404), or no answer: asked again later.
      NextCheck();
    }
  });
}

// ---------------------------------------------------------------- reading the boards

void NetLeaderboards::RequestOwnScore(const std::string& board, OwnScoreCallback callback) {
  if (!initialised_ || !ReadableBoard(board)) {
    later_.push_back([board, callback = std::move(callback)] { callback(board, std::nullopt); });
    return;
  }
  SendAuthed("GET", path::Board(board, path::kMe), {}, [this, board, callback](const HttpResponse& r) {
    TakeOwnLine(board, r);
    auto j = r.status == 200 ? ParseObject(r.body) : std::nullopt;
    if (j && (*j)[key::kScore].is_number_integer()) {
      callback(board, (*j)[key::kScore].get<std::int64_t>());
    } else {
      callback(board, std::nullopt);
    }
  });
}

void NetLeaderboards::RefreshBoard(const std::string& board) {
  if (!initialised_ || !ReadableBoard(board)) return;
  SendAuthed("GET", path::Board(board, path::kTop, settings_.topRows), {}, [this, board](const HttpResponse& r) {
    if (auto j = r.status == 200 ? ParseObject(r.body) : std::nullopt) {
      views_[board].top = Entries(*j);
      ++revision_;
    }
  });
  SendAuthed("GET", path::Board(board, path::kMe), {}, [this, board](const HttpResponse& r) { TakeOwnLine(board, r); });
  SendAuthed("GET", path::Board(board, path::kAroundMe, settings_.aroundRows), {},
             [this, board](const HttpResponse& r) {
               if (auto j = r.status == 200 ? ParseObject(r.body) : std::nullopt) {
                 views_[board].around = Entries(*j);
                 ++revision_;
               }
             });
}

std::vector<LeaderboardEntry> NetLeaderboards::TopScores(const std::string& board, int n) const {
  auto it = views_.find(board);
  if (it == views_.end() || n <= 0) return {};
  std::vector<LeaderboardEntry> out(it->second.top.begin(),
                                    it->second.top.begin() + std::min<std::size_t>(it->second.top.size(), n));
  for (LeaderboardEntry& e : out) e.own = it->second.rank && e.rank == *it->second.rank && e.player == PlayerName();
  return out;
}

std::optional<int> NetLeaderboards::PlayerRank(const std::string& board) const {
  auto it = views_.find(board);
  return it == views_.end() ? std::nullopt : it->second.rank;
}

std::vector<LeaderboardEntry> NetLeaderboards::AroundPlayer(const std::string& board) const {
  auto it = views_.find(board);
  if (it == views_.end() || !it->second.rank) return {};
  std::vector<LeaderboardEntry> out = it->second.around;
  for (LeaderboardEntry& e : out) e.own = e.rank == *it->second.rank && e.player == PlayerName();
  return out;
}

std::vector<std::string> NetLeaderboards::BoardNames() const { return boards_; }

void NetLeaderboards::TakeOwnLine(const std::string& board, const HttpResponse& r) {
  // A 404 is an answer too: no entry of the player's (yet), on a board of that size.
  if (r.status != 200 && r.status != 404) return;
  auto j = ParseObject(r.body);
  BoardView& view = views_[board];
  const Json none;
  const Json &rank = j ? Member(*j, key::kRank) : none, &size = j ? Member(*j, key::kSize) : none,
             &replay = j ? Member(*j, key::kReplay) : none;
  view.rank = r.status == 200 && rank.is_number_integer() ? std::optional(rank.get<int>()) : std::nullopt;
  if (size.is_number_integer()) view.size = size.get<int>();
  view.replay = r.status == 200 && replay.is_string() ? replay.get<std::string>() : std::string();
  ++revision_;
}

// ---------------------------------------------------------------- watch, race and share

std::optional<int> NetLeaderboards::BoardSize(const std::string& board) const {
  auto it = views_.find(board);
  return it == views_.end() ? std::nullopt : it->second.size;
}

std::string NetLeaderboards::PlayerReplay(const std::string& board) const {
  auto it = views_.find(board);
  return it == views_.end() ? std::string() : it->second.replay;
}

void NetLeaderboards::FetchReplay(const std::string& id, std::function<void(ReplayFile)> done) {
  // Anyone may watch a verified game: no session is needed, so a shared link plays at once.
  transport_->Send({"GET", path::kReplayPrefix + PathPart(id) + path::kReplayFile, {}, {}},
                   [this, done = std::move(done)](const HttpResponse& r) {
                     if (r.status == 200 && !r.body.empty() && r.body.size() <= settings_.maxDownloadBytes)
                       done({true, r.body, {}});
                     else
                       done({false, {}, r.status == 200 ? "too_large" : ErrorCode(r)});
                   });
}

void NetLeaderboards::FetchBest(const std::string& board, std::function<void(std::optional<BestGame>)> done) {
  if (!ReadableBoard(board)) {
    later_.push_back([done = std::move(done)] { done(std::nullopt); });
    return;
  }
  transport_->Send({"GET", path::Board(board, path::kBest), {}, {}}, [done = std::move(done)](const HttpResponse& r) {
    auto j = r.status == 200 ? ParseObject(r.body) : std::nullopt;
    const Json none;
    const Json &score = j ? Member(*j, key::kScore) : none, &curve = j ? Member(*j, key::kCurve) : none;
    if (!score.is_number_integer() || !curve.is_array()) return done(std::nullopt);
    BestGame best{StringOr(*j, key::kName), score.get<std::int64_t>(), StringOr(*j, key::kReplay), {}};
    for (const Json& v : curve) {
      if (!v.is_number_integer()) return done(std::nullopt);
      best.curve.push_back(v.get<std::int64_t>());
    }
    done(std::move(best));
  });
}

std::string NetLeaderboards::WatchLink(const std::string& id) const {
  if (id.empty()) return {};
  std::string base = settings_.url;
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base + "/?watch=" + PathPart(id);
}

const std::vector<std::int64_t>& NetLeaderboards::Reported(const std::string& board) const {
  static const std::vector<std::int64_t> none;
  auto it = reported_.find(board);
  return it == reported_.end() ? none : it->second;
}

std::string NetLeaderboards::PlayerName() const { return account_ ? account_->name : std::string(); }

void NetLeaderboards::ChangeName(const std::string& name, std::function<void(NameChange)> done) {
  if (!initialised_) {
    later_.push_back([done = std::move(done)] { done({false, {}, "unreachable", {}}); });
    return;
  }
  Json body = {{key::kName, name}};
  SendAuthed("PUT", path::kOwnName, body.dump(), [this, done](const HttpResponse& r) {
    auto j = r.status == 200 ? ParseObject(r.body) : std::nullopt;
    if (j && (*j)[key::kName].is_string()) {
      account_->name = (*j)[key::kName].get<std::string>();
      SaveAccount();
      // The board's lines carry the old name until they are read again.
      for (auto& [board, view] : views_) RefreshBoard(board);
      ++revision_;
      done({true, account_->name, {}, {}});
    } else {
      done({false, {}, ErrorCode(r), ErrorMessage(r)});
    }
  });
}

// ---------------------------------------------------------------- screen and frames

void NetLeaderboards::ShowLeaderboardScreen(const std::string& board) {
  if (initialised_) screenRequest_ = board;
}

std::optional<std::string> NetLeaderboards::PendingScreenRequest() const { return screenRequest_; }

std::optional<std::string> NetLeaderboards::TakeScreenRequest() { return std::exchange(screenRequest_, std::nullopt); }

void NetLeaderboards::Tick() {
  // A game reports its score as it ends, in the same frame. One that ended without a report
  // set no record; its ticket must not carry a later report of another game's score.
  std::erase_if(runs_, [](const auto& kv) { return kv.second.ended; });
  if (standing_.polling && !standing_.asking && Now() >= standing_.nextPoll) Check();
  // Whatever these answers ask for is sent now and answered on a later frame.
  std::vector<std::function<void()>> due = std::exchange(later_, {});
  for (auto& answer : due) answer();
  transport_->Poll();
  std::vector<bool> settled = std::exchange(outcomes_, {});
  for (bool ok : settled) (ok ? signInSucceeded : signInFailed).Emit();
}

// ---------------------------------------------------------------- carrying the progress

void NetLeaderboards::LoadCarry() {
  const auto path = dataDir_ / settings_.syncFileName;
  std::error_code ec;
  // Never synced: the save found is this device's change, which the cloud has not seen.
  carry_.changed = true;
  if (!std::filesystem::exists(path, ec)) return;
  auto j = ReadJsonFile(path, nullptr);
  const Json& s = j ? Member(Member(*j, "servers"), settings_.url.c_str()) : Json();
  const Json &version = Member(s, "version"), &changed = Member(s, "changed"), &updated = Member(s, "updated");
  if (!version.is_number_integer() || !changed.is_boolean() || !updated.is_number_integer()) {
    // Unknown: nothing is believed synced, so both sides count as changed and the player
    // chooses rather than losing either.
    Warn("the cloud save's sync file cannot be read; the next sync asks which save to keep");
    carry_.synced = -1;
    carry_.changed = true;
    return;
  }
  carry_.synced = version.get<std::int64_t>();
  carry_.changed = changed.get<bool>();
  carry_.updated = updated.get<std::int64_t>();
}

void NetLeaderboards::SaveCarry() {
  const auto path = dataDir_ / settings_.syncFileName;
  Json j = Json::object();
  if (auto old = ReadJsonFile(path, nullptr)) j = *old;
  if (!j["servers"].is_object()) j["servers"] = Json::object();
  j["servers"][settings_.url] = {{"version", carry_.synced}, {"changed", carry_.changed}, {"updated", carry_.updated}};
  std::string error;
  if (!WriteJsonFile(path, j, 0600, &error)) Warn("the cloud save's sync state cannot be kept (" + error + ")");
}

void NetLeaderboards::LocalSave(std::vector<std::uint8_t> bytes, std::int64_t updated, bool changed) {
  // A save written again with the same values is no change (the game saves at every scene).
  const bool same = carry_.local && *carry_.local == bytes;
  carry_.local = std::move(bytes);
  if (!changed) {
    if (carry_.updated == 0) carry_.updated = updated;
    if (initialised_ && !carry_.checked) Sync();
    return;
  }
  if (same) return;
  carry_.changed = true;
  carry_.updated = updated;
  SaveCarry();
  if (!initialised_ || carry_.conflict) return;
  if (carry_.busy) {
    carry_.again = true;
    return;
  }
  Push(carry_.synced);
}

std::optional<std::vector<std::uint8_t>> NetLeaderboards::TakeCloudSave() {
  auto take = std::move(carry_.take);
  carry_.take.reset();
  if (take) carry_.local = *take;
  return take;
}

void NetLeaderboards::Sync() {
  if (!initialised_ || carry_.conflict) return;
  if (carry_.busy) {
    carry_.again = true;
    return;
  }
  carry_.busy = true;
  carry_.checked = true;
  SendAuthed("GET", path::kOwnSave, {}, [this](const HttpResponse& r) {
    std::int64_t version = 0, updated = 0;
    std::vector<std::uint8_t> save;
    auto j = r.status == 200 ? ParseObject(r.body) : std::nullopt;
    if (j) {
      const Json &v = Member(*j, key::kVersion), &b = Member(*j, key::kSave), &u = Member(*j, key::kUpdated);
      auto bytes = b.is_string() ? FromBase64(b.get<std::string>()) : std::nullopt;
      if (!v.is_number_integer() || !bytes) {
        Warn("the cloud save came back unreadable; it is left as it is");
        Synced(false);
        return;
      }
      version = v.get<std::int64_t>();
      updated = u.is_number_integer() ? u.get<std::int64_t>() : 0;
      save = std::move(*bytes);
    } else if (r.status != 404) {
      if (r.status != 0 && r.status != 401) Warn("the cloud save cannot be read (" + ErrorCode(r) + ")");
      Synced(false);
      return;
    }
    SyncStep step = DecideSync(carry_.synced, carry_.changed, version);
    // The same save on both sides (a change whose answer was lost on the way) is synced.
    if (version && carry_.local && *carry_.local == save) step = SyncStep::nothing;
    if (carry_.takeCloud) step = version ? SyncStep::take : SyncStep::push;
    carry_.takeCloud = false;
    switch (step) {
      case SyncStep::nothing:
        if (carry_.synced != version || carry_.changed) {
          carry_.synced = version;
          carry_.changed = false;
          SaveCarry();
        }
        Synced(true);
        break;
      case SyncStep::push:
        if (!carry_.local) {
          Synced(true);
          break;
        }
        Push(version);
        break;
      case SyncStep::take:
        carry_.take = std::move(save);
        carry_.synced = version;
        carry_.changed = false;
        carry_.updated = updated;
        SaveCarry();
        ++revision_;
        Synced(true);
        break;
      case SyncStep::choose:
        carry_.conflict = SaveConflict{carry_.updated, updated};
        carry_.cloudSave = std::move(save);
        carry_.cloudVersion = version;
        ++revision_;
        Synced(true);
        break;
    }
  });
}

void NetLeaderboards::Push(std::int64_t base) {
  if (!carry_.local) return;
  carry_.busy = true;
  Json body = {{key::kBase, base}, {key::kSave, Base64(*carry_.local)}};
  const auto sent = *carry_.local;
  SendAuthed("PUT", path::kOwnSave, body.dump(), [this, sent](const HttpResponse& r) {
    auto j = ParseObject(r.body);
    if (r.status == 200 && j && Member(*j, key::kVersion).is_number_integer()) {
      carry_.synced = Member(*j, key::kVersion).get<std::int64_t>();
      // A change written while this one was on its way is still to go.
      carry_.changed = carry_.local && *carry_.local != sent;
      SaveCarry();
      Synced(true);
      return;
    }
    if (r.status == 409 && j) {
      // The cloud moved on meanwhile (another device): the player chooses.
      const Json &v = Member(*j, key::kVersion), &b = Member(*j, key::kSave), &u = Member(*j, key::kUpdated);
      auto bytes = b.is_string() ? FromBase64(b.get<std::string>()) : std::nullopt;
      if (v.is_number_integer() && bytes) {
        carry_.conflict = SaveConflict{carry_.updated, u.is_number_integer() ? u.get<std::int64_t>() : 0};
        carry_.cloudSave = std::move(*bytes);
        carry_.cloudVersion = v.get<std::int64_t>();
        ++revision_;
        Synced(true);
        return;
      }
    }
    if (r.status != 0 && r.status != 401) Warn("the cloud save was not taken (" + ErrorCode(r) + ")");
    Synced(false);
  });
}

void NetLeaderboards::Synced(bool ok) {
  carry_.busy = false;
  if (!carry_.again || !ok) {
    carry_.again = false;
    return;
  }
  carry_.again = false;
  if (carry_.changed && !carry_.conflict) Push(carry_.synced);
}

void NetLeaderboards::Choose(bool cloud) {
  if (!carry_.conflict) return;
  carry_.conflict.reset();
  ++revision_;
  if (cloud) {
    carry_.take = std::move(carry_.cloudSave);
    carry_.synced = carry_.cloudVersion;
    carry_.changed = false;
    SaveCarry();
    return;
  }
  // This device's save replaces the cloud's, whose version it now builds on.
  carry_.synced = carry_.cloudVersion;
  carry_.changed = true;
  SaveCarry();
  if (initialised_ && !carry_.busy) Push(carry_.synced);
}

void NetLeaderboards::WhenSignedIn(std::function<void(bool)> then) {
  if (initialised_) {
    then(true);
    return;
  }
  StartSignIn();
  if (!signingIn_) {
    then(false);
    return;
  }
  afterSignIn_.push_back(std::move(then));
}

void NetLeaderboards::RequestTransferCode(std::function<void(TransferCode)> done) {
  WhenSignedIn([this, done = std::move(done)](bool ok) {
    if (!ok) {
      done({false, {}, 0, moved_ ? code::kMoved : "unreachable", {}});
      return;
    }
    SendAuthed("POST", path::kOwnTransfer, "{}", [done](const HttpResponse& r) {
      auto j = r.status == 201 ? ParseObject(r.body) : std::nullopt;
      const std::string code = j ? StringOr(*j, key::kCode) : std::string();
      if (!NormaliseTransferCode(code)) {
        done({false, {}, 0, ErrorCode(r), ErrorMessage(r)});
        return;
      }
      const Json& expires = Member(*j, key::kExpires);
      done({true, ShowTransferCode(*NormaliseTransferCode(code)),
            expires.is_number_integer() ? expires.get<std::int64_t>() : 0, {}, {}});
    });
  });
}

void NetLeaderboards::RedeemTransferCode(const std::string& typed, std::function<void(Redeemed)> done) {
  const auto code = NormaliseTransferCode(typed);
  if (!code) {
    done({false, {}, "bad_code", "a code is 8 letters and digits, as XXXX-XXXX"});
    return;
  }
  auto secret = RandomHex(32);
  if (!secret) {
    done({false, {}, "no_random", "no random secret can be made"});
    return;
  }
  Json body = {{key::kCode, *code}, {key::kSecret, *secret}};
  transport_->Send({"POST", path::kTransfer, body.dump(), {}}, [this, secret = *secret, done](HttpResponse r) {
    auto j = r.status == 200 ? ParseObject(r.body) : std::nullopt;
    if (!j || !Member(*j, key::kPlayer).is_number_integer()) {
      done({false, {}, ErrorCode(r), ErrorMessage(r)});
      return;
    }
    // The account is this device's now, and its cloud save with it, whatever was here.
    account_ = Account{Member(*j, key::kPlayer).get<std::int64_t>(), secret, StringOr(*j, key::kName)};
    SaveAccount();
    token_.clear();
    initialised_ = false;
    moved_ = false;
    carry_.conflict.reset();
    carry_.synced = 0;
    carry_.changed = false;
    carry_.takeCloud = true;
    SaveCarry();
    ++revision_;
    done({true, account_->name, {}, {}});
    StartSignIn();
  });
}

void NetLeaderboards::NewAccount() {
  if (!moved_) return;
  moved_ = false;
  account_.reset();
  SaveAccount();
  // The new account starts with this device's save.
  carry_.synced = 0;
  carry_.changed = true;
  SaveCarry();
  ++revision_;
  StartSignIn();
}

}  // namespace ps
