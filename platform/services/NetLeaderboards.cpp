#include "platform/services/NetLeaderboards.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <span>
#include <utility>

#include <nlohmann/json.hpp>

#include "platform/io/Files.h"

namespace ps {

namespace {

using Json = nlohmann::json;

// The largest file this provider reads back: an outbox or an account file never nears it.
constexpr std::uintmax_t kMaxFileBytes = 1 << 20;

std::optional<std::string> RandomHex(std::size_t bytes) {
  std::vector<unsigned char> raw(bytes);
  std::size_t got = 0;
  // getentropy (the system's random source, up to 256 bytes a call) is there on Linux and
  // in the browser build alike; getrandom is not.
  while (got < bytes) {
    const std::size_t n = std::min<std::size_t>(bytes - got, 256);
    if (::getentropy(raw.data() + got, n) != 0) return std::nullopt;
    got += n;
  }
  static const char* digits = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : raw) {
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  return hex;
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

// The server's error code of an answer, or a word for no answer at all.
std::string ErrorCode(const HttpResponse& r) {
  if (r.status == 0) return "unreachable";
  if (auto j = ParseObject(r.body); j && (*j)["error"].is_string()) return (*j)["error"].get<std::string>();
  return "http_" + std::to_string(r.status);
}

std::string ErrorMessage(const HttpResponse& r) {
  if (r.status == 0) return r.error;
  if (auto j = ParseObject(r.body); j && (*j)["message"].is_string()) return (*j)["message"].get<std::string>();
  return {};
}

std::vector<LeaderboardEntry> Entries(const Json& body) {
  std::vector<LeaderboardEntry> out;
  if (!body.contains("entries") || !body["entries"].is_array()) return out;
  for (const Json& e : body["entries"]) {
    if (!e.is_object() || !e["rank"].is_number_integer() || !e["score"].is_number_integer() ||
        !e["name"].is_string())
      continue;
    out.push_back({e["rank"].get<int>(), e["name"].get<std::string>(), e["score"].get<std::int64_t>()});
  }
  return out;
}

}  // namespace

NetLeaderboards::NetLeaderboards(std::filesystem::path dataDir, NetLeaderboardSettings settings,
                                 std::unique_ptr<HttpTransport> transport)
    : dataDir_(std::move(dataDir)), settings_(std::move(settings)), transport_(std::move(transport)) {
  LoadAccount();
  LoadOutbox();
}

NetLeaderboards::~NetLeaderboards() = default;

void NetLeaderboards::Warn(const std::string& what) const {
  std::fprintf(stderr, "pulsora: leaderboards %s: %s\n", settings_.url.c_str(), what.c_str());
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
  const Json& servers = (*j)["servers"];
  if (!servers.is_object() || !servers.contains(settings_.url)) return false;
  const Json& a = servers[settings_.url];
  if (!a.is_object() || !a["player"].is_number_integer() || !a["secret"].is_string()) return false;
  account_ = Account{a["player"].get<std::int64_t>(), a["secret"].get<std::string>(),
                     a.value("name", std::string())};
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
  if (!std::filesystem::exists(path, ec)) return;
  auto j = ReadJsonFile(path, nullptr);
  if (!j || !(*j)["reports"].is_array()) {
    Warn("the outbox " + path.filename().string() + " cannot be read; it is left as it is");
    return;
  }
  for (const Json& r : (*j)["reports"]) {
    if (!r.is_object() || !r["board"].is_string() || !r["ticket"].is_string() || !r["score"].is_number_integer() ||
        !r["seconds"].is_number() || !r["hits"].is_number_integer())
      continue;
    Queued q{r["board"].get<std::string>(), r["ticket"].get<std::string>(), r["score"].get<std::int64_t>(),
             r["seconds"].get<double>(), r["hits"].get<int>()};
    if (!KnownBoard(q.board)) continue;
    auto same = [&](const Queued& o) { return o.ticket == q.ticket; };
    if (std::none_of(outbox_.begin(), outbox_.end(), same)) outbox_.push_back(std::move(q));
  }
  while (outbox_.size() > settings_.maxOutbox) outbox_.erase(outbox_.begin());
}

void NetLeaderboards::SaveOutbox() {
  const auto path = dataDir_ / settings_.outboxFileName;
  std::error_code ec;
  if (outbox_.empty()) {
    std::filesystem::remove(path, ec);
    return;
  }
  Json reports = Json::array();
  for (const Queued& q : outbox_) {
    reports.push_back({{"board", q.board}, {"ticket", q.ticket}, {"score", q.score}, {"seconds", q.seconds},
                       {"hits", q.hits}});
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
  if (initialised_ || signingIn_) return;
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
  Json body = {{"secret", *secret}};
  transport_->Send({"POST", "/v1/players", body.dump(), {}}, [this, secret = *secret](HttpResponse r) {
    auto j = r.status == 201 ? ParseObject(r.body) : std::nullopt;
    if (!j || !(*j)["player"].is_number_integer()) {
      if (r.status != 0) Warn("no account was made (" + ErrorCode(r) + ")");
      SignInDone(false);
      return;
    }
    account_ = Account{(*j)["player"].get<std::int64_t>(), secret, j->value("name", std::string())};
    SaveAccount();
    ++revision_;
    OpenSession(false);
  });
}

void NetLeaderboards::OpenSession(bool mayRegister) {
  Json body = {{"player", account_->player}, {"secret", account_->secret}};
  transport_->Send({"POST", "/v1/sessions", body.dump(), {}}, [this, mayRegister](HttpResponse r) {
    if (r.status == 401 && mayRegister) {
      // The server no longer knows this account (a new database): start afresh.
      Register(true);
      return;
    }
    auto j = r.status == 200 ? ParseObject(r.body) : std::nullopt;
    if (!j || !(*j)["token"].is_string()) {
      if (r.status != 0) Warn("the sign-in was refused (" + ErrorCode(r) + ")");
      SignInDone(false);
      return;
    }
    token_ = (*j)["token"].get<std::string>();
    SignInDone(true);
    SendQueued();
  });
}

void NetLeaderboards::SignInDone(bool ok) {
  signingIn_ = false;
  initialised_ = ok;
  // The events fire from Tick, after the answer that settled the sign-in was handled.
  outcomes_.push_back(ok);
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

void NetLeaderboards::BeginRun(const std::string& board) {
  if (!KnownBoard(board)) return;
  Run& run = runs_[board];
  run = Run{nextRun_++};
  if (!initialised_) return;  // a game without a ticket stays a local record
  run.askingTicket = true;
  Json body = {{"board", board}};
  SendAuthed("POST", "/v1/runs", body.dump(), [this, board, id = run.id](const HttpResponse& r) {
    Run& now = runs_[board];
    if (now.id != id) return;  // another game started since
    now.askingTicket = false;
    auto j = r.status == 201 ? ParseObject(r.body) : std::nullopt;
    if (j && (*j)["ticket"].is_string()) now.ticket = (*j)["ticket"].get<std::string>();
    if (now.waitingScore && now.ticket) {
      Queue({board, *now.ticket, *now.waitingScore, now.seconds, now.hits});
      runs_.erase(board);
    } else if (now.waitingScore) {
      runs_.erase(board);
    }
  });
}

void NetLeaderboards::EndRun(const std::string& board, double seconds, int hits) {
  auto it = runs_.find(board);
  if (it == runs_.end() || it->second.ended) return;
  it->second.ended = true;
  it->second.seconds = seconds;
  it->second.hits = hits;
}

void NetLeaderboards::ReportScore(const std::string& board, std::int64_t score) {
  if (!KnownBoard(board)) return;
  reported_[board].push_back(score);
  // Only the game that just ended has a ticket for its score; a record from before (the
  // reconciliation's report) went with its own ticket, or stays on this device.
  auto it = runs_.find(board);
  if (it == runs_.end() || !it->second.ended) return;
  Run& run = it->second;
  if (run.askingTicket) {
    run.waitingScore = score;
    return;
  }
  if (run.ticket) Queue({board, *run.ticket, score, run.seconds, run.hits});
  runs_.erase(it);
}

void NetLeaderboards::Queue(Queued report) {
  auto same = [&](const Queued& q) { return q.ticket == report.ticket; };
  outbox_.erase(std::remove_if(outbox_.begin(), outbox_.end(), same), outbox_.end());
  outbox_.push_back(std::move(report));
  while (outbox_.size() > settings_.maxOutbox) outbox_.erase(outbox_.begin());
  SaveOutbox();  // on disk before it is sent: a crash on the way loses nothing
  if (initialised_) SendQueued();
}

void NetLeaderboards::SendQueued() {
  for (const Queued& q : outbox_) {
    if (!sending_.insert(q.ticket).second) continue;
    Json body = {{"ticket", q.ticket}, {"score", q.score}, {"seconds", q.seconds}, {"hits", q.hits}};
    SendAuthed("POST", "/v1/scores", body.dump(), [this, ticket = q.ticket, board = q.board](const HttpResponse& r) {
      sending_.erase(ticket);
      // No answer, a lost session, a busy or failing server: the report waits for the next
      // sign-in. Any other answer settles it: taken, or refused for good.
      if (r.status == 0 || r.status == 401 || r.status == 429 || r.status >= 500) return;
      if (r.status != 200) Warn("the server refused a score on " + board + " (" + ErrorCode(r) + ")");
      auto same = [&](const Queued& o) { return o.ticket == ticket; };
      outbox_.erase(std::remove_if(outbox_.begin(), outbox_.end(), same), outbox_.end());
      SaveOutbox();
      ++revision_;
    });
  }
}

// ---------------------------------------------------------------- reading the boards

void NetLeaderboards::RequestOwnScore(const std::string& board, OwnScoreCallback callback) {
  if (!initialised_ || !KnownBoard(board)) {
    later_.push_back([board, callback = std::move(callback)] { callback(board, std::nullopt); });
    return;
  }
  SendAuthed("GET", "/v1/boards/" + board + "/me", {}, [this, board, callback](const HttpResponse& r) {
    auto j = r.status == 200 ? ParseObject(r.body) : std::nullopt;
    if (j && (*j)["score"].is_number_integer()) {
      if ((*j)["rank"].is_number_integer()) views_[board].rank = (*j)["rank"].get<int>();
      ++revision_;
      callback(board, (*j)["score"].get<std::int64_t>());
    } else {
      callback(board, std::nullopt);
    }
  });
}

void NetLeaderboards::RefreshBoard(const std::string& board) {
  if (!initialised_ || !KnownBoard(board)) return;
  const std::string base = "/v1/boards/" + board;
  SendAuthed("GET", base + "/top?n=" + std::to_string(settings_.topRows), {}, [this, board](const HttpResponse& r) {
    if (auto j = r.status == 200 ? ParseObject(r.body) : std::nullopt) {
      views_[board].top = Entries(*j);
      ++revision_;
    }
  });
  SendAuthed("GET", base + "/me", {}, [this, board](const HttpResponse& r) {
    if (r.status != 200 && r.status != 404) return;
    auto j = ParseObject(r.body);
    views_[board].rank = j && (*j)["rank"].is_number_integer() ? std::optional((*j)["rank"].get<int>()) : std::nullopt;
    ++revision_;
  });
  SendAuthed("GET", base + "/around-me?n=" + std::to_string(settings_.aroundRows), {},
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
  Json body = {{"name", name}};
  SendAuthed("PUT", "/v1/players/me/name", body.dump(), [this, done](const HttpResponse& r) {
    auto j = r.status == 200 ? ParseObject(r.body) : std::nullopt;
    if (j && (*j)["name"].is_string()) {
      account_->name = (*j)["name"].get<std::string>();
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
  // Whatever these answers ask for is sent now and answered on a later frame.
  std::vector<std::function<void()>> due = std::exchange(later_, {});
  for (auto& answer : due) answer();
  transport_->Poll();
  std::vector<bool> settled = std::exchange(outcomes_, {});
  for (bool ok : settled) (ok ? signInSucceeded : signInFailed).Emit();
}

}  // namespace ps
