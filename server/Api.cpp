#include "server/Api.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cctype>
#include <cstdlib>
#include <string_view>
#include <limits>
#include <mutex>
#include <utility>

#include "platform/io/Daily.h"
#include "platform/io/Protocol.h"
#include "server/Crypto.h"
#include "server/Names.h"
#include "server/ReplayStore.h"

namespace srv {

using nlohmann::json;
namespace wire = pio::wire;
namespace code = wire::code;
namespace key = wire::key;
namespace path = wire::path;
namespace status = wire::status;

namespace {

const char* const kBoards[] = {wire::board::kClassic, wire::board::kExpert};

ApiResponse Ok(int status, json body) {
  ApiResponse r;
  r.status = status;
  r.body = std::move(body);
  return r;
}

ApiResponse BadRequest(const std::string& message) { return Error(400, code::kBadRequest, message); }
ApiResponse Unauthorized() { return Error(401, code::kUnauthorized, "sign in first (Authorization: Bearer TOKEN)"); }
ApiResponse Limited() { return Error(429, code::kRateLimited, "too many requests, try again later"); }
ApiResponse Banned() { return Error(403, code::kBanned, "this account has been banned from the boards"); }
ApiResponse UnknownBoard() {
  return Error(404, code::kUnknownBoard,
               "boards are NormalRank, CrazyRank, Daily-YYYY-MM-DD (today's or yesterday's, UTC) and Week-YYYY-Www"
               " (this ISO week's or last week's, read only)");
}
ApiResponse NotFound(const std::string& message) { return Error(404, code::kNotFound, message); }
ApiResponse Moved() { return Error(401, code::kMoved, "this account moved to another device"); }
ApiResponse BadCode() { return Error(404, code::kBadCode, "this transfer code is wrong, used or lapsed"); }

// What a transfer code is made of: no 0/O, 1/I/L or U, so that it reads and types back.
constexpr std::string_view kCodeLetters = "23456789ABCDEFGHJKMNPQRSTUVWXYZ";
constexpr std::size_t kCodeLength = 8;

std::string NewCode() {
  std::string code;
  while (code.size() < kCodeLength)
    for (std::uint8_t b : RandomBytes(16))
      // 248 = 8 * 31: below it every letter is equally likely.
      if (b < 248 && code.size() < kCodeLength) code += kCodeLetters[b % kCodeLetters.size()];
  return code;
}

// A code as typed: the dash, spaces and case do not matter. None when it cannot be one.
std::optional<std::string> TypedCode(const std::string& typed) {
  std::string code;
  for (char c : typed) {
    if (c == '-' || c == ' ') continue;
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (kCodeLetters.find(c) == std::string_view::npos || code.size() == kCodeLength) return std::nullopt;
    code += c;
  }
  if (code.size() != kCodeLength) return std::nullopt;
  return code;
}

std::string SecretHash(const std::string& hexSecret) {
  auto bytes = FromHex(hexSecret);
  return Sha256Hex(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}

// A week's board that can be read at `now`: this week's or last week's.
bool ReadableWeek(const std::string& board, double now) {
  const auto at = static_cast<std::int64_t>(std::floor(now));
  return board == pio::IsoWeekBoard(at) || board == pio::IsoWeekBoard(at - 7 * 86400);
}

ApiResponse LateReplay() {
  return Error(422, code::kLateReplay, "this game's replay came more than 24 hours after its score, which is not counted");
}

bool FixedBoard(const std::string& board) {
  for (const char* b : kBoards)
    if (board == b) return true;
  return false;
}

// Days since 1970 of a daily board, or none for other boards.
std::optional<std::int64_t> DailyDay(const std::string& board) {
  auto d = pio::ParseDailyBoard(board);
  if (!d) return std::nullopt;
  return pio::DaysFromCivil(*d);
}

std::int64_t Today(double now) { return pio::DaysFromCivil(pio::UtcDate(static_cast<std::int64_t>(std::floor(now)))); }

// The body as a JSON object, or none (bad JSON, or not an object).
std::optional<json> ParseObject(const std::string& body) {
  json j = json::parse(body, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  return j;
}

std::optional<std::string> StringField(const json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// A whole number that fits in 64 bits (a JSON 3.0 counts, 3.5 does not).
std::optional<std::int64_t> IntField(const json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end()) return std::nullopt;
  if (it->is_number_integer() && !it->is_number_unsigned()) return it->get<std::int64_t>();
  if (it->is_number_unsigned()) {
    auto u = it->get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (it->is_number_float()) {
    double d = it->get<double>();
    if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9e15) return static_cast<std::int64_t>(d);
  }
  return std::nullopt;
}

std::optional<double> NumberField(const json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_number()) return std::nullopt;
  double d = it->get<double>();
  if (!std::isfinite(d)) return std::nullopt;
  return d;
}

bool IsSecret(const std::string& s) { return s.size() == 64 && FromHex(s).has_value(); }

// n from the query: `fallback` when absent, none when not a whole number in [lo, hi].
std::optional<int> CountParam(const ApiRequest& req, int fallback, int lo, int hi) {
  auto it = req.query.find(path::kCount);
  if (it == req.query.end()) return fallback;
  const std::string& s = it->second;
  if (s.empty() || s.size() > 4) return std::nullopt;
  int v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  if (v < lo || v > hi) return std::nullopt;
  return v;
}

json ReplayId(const Entry& e) { return e.replay.empty() ? json(nullptr) : json(e.replay); }

json Entries(const std::vector<Entry>& entries) {
  json out = json::array();
  for (const auto& e : entries)
    out.push_back(
        {{key::kRank, e.rank}, {key::kName, e.name}, {key::kScore, e.score}, {key::kVerified, e.verified}, {key::kReplay, ReplayId(e)}});
  return out;
}

json SaveBody(const CloudSave& s) { return {{key::kVersion, s.version}, {key::kSave, s.save}, {key::kUpdated, s.updated}}; }

}  // namespace

ApiResponse Error(int status, const std::string& code, const std::string& message) {
  return Ok(status, {{key::kError, code}, {key::kMessage, message}});
}

RateLimits RateLimits::Scaled(double f) const {
  RateLimits r = *this;
  for (Rate* rate : {&r.signUpsPerAddress, &r.signInsPerAddress, &r.signInFailuresPerAddress, &r.ticketsPerAddress,
                     &r.ticketsPerAccount, &r.reportsPerAddress, &r.reportsPerAccount, &r.renamesPerAccount,
                     &r.replaysPerAddress, &r.replaysPerAccount, &r.savesPerAccount, &r.transferCodesPerAccount,
                     &r.redeemsPerAddress})
    rate->burst *= f;
  return r;
}

// Each limit's buckets: in this process, or where ApiConfig::makeLimiter keeps them (Redis,
// shared by every instance).
struct Api::Limiters {
  using Factory = std::function<std::unique_ptr<Limiter>(const std::string&, const Rate&)>;
  Limiters(const RateLimits& l, const Factory& make)
      : signUpsPerAddress(Make(make, "signUpsPerAddress", l.signUpsPerAddress)),
        signInsPerAddress(Make(make, "signInsPerAddress", l.signInsPerAddress)),
        signInFailuresPerAddress(Make(make, "signInFailuresPerAddress", l.signInFailuresPerAddress)),
        ticketsPerAddress(Make(make, "ticketsPerAddress", l.ticketsPerAddress)),
        ticketsPerAccount(Make(make, "ticketsPerAccount", l.ticketsPerAccount)),
        reportsPerAddress(Make(make, "reportsPerAddress", l.reportsPerAddress)),
        reportsPerAccount(Make(make, "reportsPerAccount", l.reportsPerAccount)),
        renamesPerAccount(Make(make, "renamesPerAccount", l.renamesPerAccount)),
        replaysPerAddress(Make(make, "replaysPerAddress", l.replaysPerAddress)),
        replaysPerAccount(Make(make, "replaysPerAccount", l.replaysPerAccount)),
        savesPerAccount(Make(make, "savesPerAccount", l.savesPerAccount)),
        transferCodesPerAccount(Make(make, "transferCodesPerAccount", l.transferCodesPerAccount)),
        redeemsPerAddress(Make(make, "redeemsPerAddress", l.redeemsPerAddress)) {}
  static std::unique_ptr<Limiter> Make(const Factory& make, const std::string& name, const Rate& r) {
    if (make) return make(name, r);
    return std::make_unique<RateLimiter>(r.burst, r.window);
  }
  std::unique_ptr<Limiter> signUpsPerAddress, signInsPerAddress, signInFailuresPerAddress, ticketsPerAddress,
      ticketsPerAccount, reportsPerAddress, reportsPerAccount, renamesPerAccount, replaysPerAddress, replaysPerAccount,
      savesPerAccount, transferCodesPerAccount, redeemsPerAddress;
};

// The answers of /top, per board and n, for a short while. A write of this instance bumps
// the generation, which drops every answer read before it; a read that was under way
// during the write keeps the older generation, so it cannot store an answer from before.
struct Api::TopCache {
  using Clock = std::chrono::steady_clock;
  struct Answer {
    nlohmann::json entries;
    Clock::time_point at;
    std::uint64_t generation;
  };
  std::atomic<std::uint64_t> generation{0};
  std::mutex mutex;
  std::map<std::pair<std::string, int>, Answer> answers;  // at most 4 boards x 100 sizes

  // Drops what was read before; called when a write has ended, whatever its outcome.
  struct Invalidate {
    TopCache& cache;
    ~Invalidate() { ++cache.generation; }
  };
};

Api::Api(Storage& storage, Signer signer, ApiConfig config)
    : storage_(storage), signer_(std::move(signer)), config_(std::move(config)), names_(config_.blockedNames),
      limiters_(std::make_unique<Limiters>(config_.limits, config_.makeLimiter)), top_(std::make_unique<TopCache>()) {
  if (config_.verify) {
    verifier_ = std::make_unique<VerifierPool>(storage_, *config_.verify, signer_, [this] { ++top_->generation; });
  }
}

void Api::Sweep(double now) {
  double due = nextSweep_.load();
  if (now < due || !nextSweep_.compare_exchange_strong(due, now + config_.sweepSeconds)) return;
  try {
    // Pending scores never rank, so the boards do not change.
    storage_.ExpireRuns(static_cast<std::int64_t>(now) - config_.replaySeconds);
    // Replays that are nobody's entry any more go once their time is up.
    storage_.ForgetReplays(static_cast<std::int64_t>(now - config_.replayKeepSeconds));
  } catch (const std::exception&) {
    nextSweep_ = now;  // the database is away: the next request tries again
  }
}

Api::~Api() = default;

bool Api::OpenBoard(const std::string& board, double now) {
  if (FixedBoard(board)) return true;
  auto day = DailyDay(board);
  return day && *day == Today(now);
}

bool Api::ReadableBoard(const std::string& board, double now) {
  if (FixedBoard(board)) return true;
  if (pio::ParseIsoWeekBoard(board)) return ReadableWeek(board, now);
  auto day = DailyDay(board);
  return day && (*day == Today(now) || *day == Today(now) - 1);
}

double Api::Now() const {
  if (config_.now) return config_.now();
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

ApiResponse Api::Handle(const ApiRequest& req) {
  std::int64_t player = 0;
  ApiResponse r;
  try {
    r = Route(req, player);
  } catch (const OutcomeUnknown&) {
    // The database took the commit and the connection broke before it said how it ended.
    // Sending it again is safe: a ticket carries one report, and the same report sent
    // again answers as the first.
    r = Error(503, code::kUnavailable, "the answer was lost; the report may have been stored, send it again");
  } catch (const std::exception&) {
    // The database is down, or refused the write and rolled it back.
    r = Error(503, code::kUnavailable, "the leaderboards are unavailable, try again later");
  }
  if (!r.player) r.player = player;
  return r;
}

std::optional<Session> Api::SessionOf(const ApiRequest& req) {
  const std::string prefix = "Bearer ";
  if (req.authorization.size() < prefix.size() || !std::equal(prefix.begin(), prefix.end(), req.authorization.begin(), [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b)); })) return std::nullopt;  // the scheme in any case
  auto session = signer_.CheckSession(req.authorization.substr(prefix.size()));
  if (!session || session->expires <= Now()) return std::nullopt;
  return session;
}

std::optional<std::int64_t> Api::Authenticate(const ApiRequest& req) {
  auto session = SessionOf(req);
  if (!session) return std::nullopt;
  return session->player;
}

ApiResponse Api::Route(const ApiRequest& req, std::int64_t& who) {
  Sweep(Now());
  const std::string& m = req.method;
  const std::string& p = req.path;
  if (p == path::kHealth && (m == "GET" || m == "HEAD")) return Ok(200, {{key::kStatus, status::kOk}});
  if (p == path::kPlayers && m == "POST") return CreatePlayer(req);
  if (p == path::kSessions && m == "POST") return SignIn(req);

  const std::string boards = path::kBoardPrefix;
  if (p.compare(0, boards.size(), boards) == 0 && m == "GET") {
    auto slash = p.find('/', boards.size());
    if (slash == std::string::npos) return Error(404, code::kNotFound, "no such endpoint");
    std::string board = p.substr(boards.size(), slash - boards.size());
    std::string view = p.substr(slash + 1);
    if (view != path::kTop && view != path::kMe && view != path::kAroundMe && view != path::kBest)
      return Error(404, code::kNotFound, "no such endpoint");
    if (!ReadableBoard(board, Now())) return UnknownBoard();
    if (view == path::kBest) return Best(board);
    if (view != path::kTop)
      if (auto player = Authenticate(req)) who = *player;
    return Board(req, board, view);
  }
  const std::string replays = path::kReplayPrefix;
  if (p.compare(0, replays.size(), replays) == 0 && m == "GET") {
    const std::string rest = p.substr(replays.size()), file = path::kReplayFile;
    if (rest.size() > file.size() && rest.compare(rest.size() - file.size(), file.size(), file) == 0)
      return ReplayFile(rest.substr(0, rest.size() - file.size()));
    return ReplayStatus(rest);
  }
  if (p == path::kTransfer && m == "POST") return Redeem(req);

  const std::string save = path::kOwnSave;
  bool authed = (p == path::kOwnName && m == "PUT") || (p == path::kRuns && m == "POST") ||
                (p == path::kScores && m == "POST") || (p == path::kReplays && m == "POST") ||
                (p == save && (m == "GET" || m == "PUT")) || (p == path::kOwnTransfer && m == "POST");
  if (!authed) return Error(404, code::kNotFound, "no such endpoint");
  auto session = SessionOf(req);
  if (!session) return Unauthorized();
  const std::int64_t player = session->player;
  who = player;
  // A ban holds at once, for sessions signed before it too; so does a move to another
  // device for the sessions of the device it left. A database that cannot be read here
  // answers for itself in the call that follows.
  std::optional<Player> account;
  try {
    account = storage_.FindPlayer(player);
  } catch (const std::exception&) {
  }
  if (account && account->banned) return Banned();
  if (account && account->moved > 0 && session->expires - config_.sessionSeconds < account->moved) return Moved();
  ApiResponse r = p == path::kRuns              ? NewRun(req, player)
                  : p == path::kScores          ? ReportScore(req, player)
                  : p == path::kReplays         ? UploadReplay(req, player)
                  : p == save && m == "GET"     ? LoadSave(player)
                  : p == save                   ? StoreSave(req, player)
                  : p == path::kOwnTransfer     ? NewTransferCode(player)
                                                : Rename(req, player);
  r.player = player;
  return r;
}

ApiResponse Api::CreatePlayer(const ApiRequest& req) {
  if (!limiters_->signUpsPerAddress->Allow(req.remote, Now())) return Limited();
  auto body = ParseObject(req.body);
  if (!body) return BadRequest("the body must be a JSON object");
  auto secret = StringField(*body, key::kSecret);
  if (!secret || !IsSecret(*secret)) return BadRequest("secret must be 64 hexadecimal digits");
  std::string name;
  if (body->contains(key::kName) && !(*body)[key::kName].is_null()) {
    auto raw = StringField(*body, key::kName);
    if (!raw) return BadRequest("name must be a string");
    std::string why;
    auto clean = names_.Clean(*raw, &why);
    if (!clean) return BadRequest(why);
    name = *clean;
  } else {
    name = DefaultName();
  }
  auto id = storage_.CreatePlayer(SecretHash(*secret), name);
  ApiResponse r = Ok(201, {{key::kPlayer, id}, {key::kName, name}});
  r.player = id;
  return r;
}

ApiResponse Api::SignIn(const ApiRequest& req) {
  // Only the address pays: what an account's id is sent with says nothing about its owner.
  double now = Now();
  if (!limiters_->signInsPerAddress->Allow(req.remote, now) || !limiters_->signInFailuresPerAddress->Has(req.remote, now))
    return Limited();
  auto body = ParseObject(req.body);
  if (!body) return BadRequest("the body must be a JSON object");
  auto id = IntField(*body, key::kPlayer);
  auto secret = StringField(*body, key::kSecret);
  if (!id || !secret) return BadRequest("player (a number) and secret (a string) are needed");
  auto player = IsSecret(*secret) ? storage_.FindPlayer(*id) : std::nullopt;
  const std::string hash = player ? SecretHash(*secret) : std::string();
  if (!player || !EqualConstantTime(player->secretHash, hash)) {
    // The device the account left: it knew the secret, so it is told, and nothing is charged.
    if (player && player->moved > 0 && storage_.MovedSecret(player->id, hash)) return Moved();
    limiters_->signInFailuresPerAddress->Allow(req.remote, now);
    return Unauthorized();
  }
  if (player->banned) return Banned();
  auto expires = static_cast<std::int64_t>(Now()) + config_.sessionSeconds;
  ApiResponse r = Ok(200, {{key::kToken, signer_.SignSession({player->id, expires})}, {key::kExpires, expires}});
  r.player = player->id;
  return r;
}

ApiResponse Api::Rename(const ApiRequest& req, std::int64_t player) {
  if (!limiters_->renamesPerAccount->Allow(std::to_string(player), Now())) return Limited();
  auto body = ParseObject(req.body);
  if (!body) return BadRequest("the body must be a JSON object");
  auto raw = StringField(*body, key::kName);
  if (!raw) return BadRequest("name must be a string");
  std::string why;
  auto clean = names_.Clean(*raw, &why);
  if (!clean) return BadRequest(why);
  TopCache::Invalidate renamed{*top_};  // names show on the boards
  if (!storage_.RenamePlayer(player, *clean)) return Unauthorized();
  return Ok(200, {{key::kName, *clean}});
}

ApiResponse Api::NewRun(const ApiRequest& req, std::int64_t player) {
  if (!limiters_->ticketsPerAddress->Allow(req.remote, Now()) ||
      !limiters_->ticketsPerAccount->Allow(std::to_string(player), Now()))
    return Limited();
  auto body = ParseObject(req.body);
  if (!body) return BadRequest("the body must be a JSON object");
  auto board = StringField(*body, key::kBoard);
  if (!board) return BadRequest("board must be a string");
  double now = Now();
  if (!OpenBoard(*board, now)) {
    if (DailyDay(*board) && ReadableBoard(*board, now))
      return Error(422, code::kClosedBoard, "this day's board takes no new games");
    return UnknownBoard();
  }
  auto issued = static_cast<std::int64_t>(now);
  Ticket t = signer_.NewTicket(player, *board, issued);
  // A daily board ranks one game per player: the first ticket of the day is that game.
  if (VerifiedOnly(*board) && !storage_.ClaimAttempt(*board, player, t.id, issued))
    return Error(409, code::kAlreadyPlayed, "today's ranked game has been played; play again for practice");
  // The game plays the seed the server chose: a replay can only be recorded after its ticket.
  return Ok(201, {{key::kTicket, signer_.SignTicket(t)},
                  {key::kIssued, issued},
                  {key::kRun, t.id},
                  {key::kSeed, ExpectedSeed(signer_, t.board, t.id)}});
}

ApiResponse Api::ReportScore(const ApiRequest& req, std::int64_t player) {
  double now = Now();
  if (!limiters_->reportsPerAddress->Allow(req.remote, now) ||
      !limiters_->reportsPerAccount->Allow(std::to_string(player), now))
    return Limited();
  auto body = ParseObject(req.body);
  if (!body) return BadRequest("the body must be a JSON object");
  auto ticketText = StringField(*body, key::kTicket);
  auto score = IntField(*body, key::kScore);
  auto seconds = NumberField(*body, key::kSeconds);
  auto hits = IntField(*body, key::kHits);
  if (!ticketText || !score || !seconds || !hits)
    return BadRequest("ticket (string), score, seconds and hits (numbers) are needed");
  if (*score < 0 || *hits < 0 || *seconds < 0) return BadRequest("score, seconds and hits cannot be negative");

  auto ticket = signer_.CheckTicket(*ticketText);
  if (!ticket || ticket->player != player || !(FixedBoard(ticket->board) || DailyDay(ticket->board)))
    return Error(422, code::kBadTicket, "this ticket was not issued to you by this server");
  // A daily game is reported by the end of the day after it at the latest.
  auto day = DailyDay(ticket->board);
  double expires = day ? static_cast<double>((*day + 2) * 86400) : static_cast<double>(ticket->issued + config_.ticketSeconds);
  if (now > expires) return Error(422, code::kExpiredTicket, "this ticket has expired");
  double elapsed = now - static_cast<double>(ticket->issued) + config_.clockSlack;
  if (*seconds > elapsed || !Plausible(config_.rules, *score, *seconds, *hits)) {
    if (storage_.TicketUsed(ticket->id)) return Error(422, code::kUsedTicket, "this ticket already carried a score");
    return Error(422, code::kImplausible, "this score cannot be reached in that time");
  }
  Report report{ticket->id, player, ticket->board, *score, *seconds, *hits, ticket->issued, static_cast<std::int64_t>(now)};
  ReportResult result;
  {
    TopCache::Invalidate written{*top_};
    result = storage_.SubmitReport(report);
  }
  if (result.ticketUsed) {
    if (auto again = ResentReport(ticket->id, player, *score)) return *again;
    return Error(422, code::kUsedTicket, "this ticket already carried a score");
  }
  // The score counts once its replay is verified; until then the best is the verified one.
  return Ok(200, {{key::kStatus, status::kPending}, {key::kBest, result.best ? json(*result.best) : json(nullptr)}});
}

std::optional<ApiResponse> Api::ResentReport(const std::string& ticketId, std::int64_t player, std::int64_t score) {
  // A device sends a report again when the answer to the first was lost; it hears where
  // that report's score stands now, whether or not the first answer ever left.
  auto run = storage_.FindRun(ticketId);
  if (!run || run->player != player || run->score != score) return std::nullopt;
  auto own = storage_.Own(run->board, player);
  auto state = storage_.ReplayStatus(ticketId);
  return Ok(200, {{key::kStatus, state ? state->status : status::kPending}, {key::kBest, own ? json(own->score) : json(nullptr)}});
}

ApiResponse Api::UploadReplay(const ApiRequest& req, std::int64_t player) {
  double now = Now();
  if (!limiters_->replaysPerAddress->Allow(req.remote, now) ||
      !limiters_->replaysPerAccount->Allow(std::to_string(player), now))
    return Limited();
  if (req.body.size() > kMaxReplayBody) return Error(413, code::kTooLarge, "a replay is at most 256 KB");
  auto body = ParseObject(req.body);
  if (!body) return BadRequest("the body must be a JSON object");
  auto ticketText = StringField(*body, key::kTicket);
  auto text = StringField(*body, key::kReplay);
  if (!ticketText || !text) return BadRequest("ticket and replay (base64) are needed");
  auto ticket = signer_.CheckTicket(*ticketText);
  if (!ticket || ticket->player != player)
    return Error(422, code::kBadTicket, "this ticket was not issued to you by this server");
  auto bytes = FromBase64(*text);
  if (!bytes || bytes->empty()) return BadRequest("replay must be base64");
  if (bytes->size() > kMaxReplay) return Error(413, code::kTooLarge, "a replay is at most 256 KB");
  auto run = storage_.FindRun(ticket->id);
  if (!run) return Error(422, code::kUnreportedTicket, "report the score of this ticket first");
  // A ticket keeps its first replay; sending it again (a retry) tells where it stands.
  auto state = storage_.ReplayStatus(ticket->id);
  if (state && state->status != status::kExpired) return Ok(200, {{key::kStatus, state->status}});
  if (state || run->status == status::kExpired || now > static_cast<double>(run->at + config_.replaySeconds)) return LateReplay();
  std::string kept = PackReplay(*bytes);
  if (storage_.KeptReplayBytes() + static_cast<std::int64_t>(kept.size()) > config_.replayQuotaBytes)
    return Error(503, code::kStorageFull, "the server keeps no more replays now; nothing was stored, try again later");
  auto queued = verifier_ ? verifier_->Queue(ticket->id, kept, static_cast<std::int64_t>(now)) : Storage::Queued::full;
  if (queued == Storage::Queued::full) return Error(503, code::kUnavailable, "replays cannot be checked now, try again later");
  if (queued == Storage::Queued::notAdded) {
    state = storage_.ReplayStatus(ticket->id);
    if (state && state->status == status::kExpired) return LateReplay();
    return Ok(200, {{key::kStatus, state ? state->status : status::kPending}});
  }
  return Ok(202, {{key::kStatus, status::kPending}});
}

ApiResponse Api::ReplayStatus(const std::string& ticketText) {
  auto ticket = signer_.CheckTicket(ticketText);
  auto state = ticket ? storage_.ReplayStatus(ticket->id) : std::nullopt;
  if (!state) return Error(404, code::kNotFound, "no replay for this ticket");
  json body = {{key::kStatus, state->status}};
  if (!state->detail.empty()) body[key::kDetail] = state->detail;
  return Ok(200, body);
}

nlohmann::json Api::TopEntries(const std::string& board, int n) {
  if (config_.topCacheSeconds <= 0) return Entries(storage_.Top(board, n));
  auto& cache = *top_;
  auto now = TopCache::Clock::now();
  auto key = std::make_pair(board, n);
  std::uint64_t generation = cache.generation.load();
  {
    std::lock_guard lock(cache.mutex);
    auto it = cache.answers.find(key);
    if (it != cache.answers.end() && it->second.generation == generation &&
        now - it->second.at < std::chrono::duration<double>(config_.topCacheSeconds))
      return it->second.entries;
  }
  json entries = Entries(storage_.Top(board, n));
  std::lock_guard lock(cache.mutex);
  if (!cache.answers.count(key)) {
    // A day's board that can no longer be read leaves the cache with its day.
    double at = Now();
    for (auto it = cache.answers.begin(); it != cache.answers.end();)
      it = ReadableBoard(it->first.first, at) ? std::next(it) : cache.answers.erase(it);
  }
  auto& slot = cache.answers[key];
  // Keep the newest read; one that began before a write never replaces one begun after.
  if (slot.entries.is_null() || generation >= slot.generation) slot = {entries, now, generation};
  return entries;
}

ApiResponse Api::Board(const ApiRequest& req, const std::string& board, const std::string& view) {
  if (view == path::kTop) {
    auto n = CountParam(req, 10, 1, 100);
    if (!n) return BadRequest("n must be a whole number from 1 to 100");
    return Ok(200, {{key::kBoard, board}, {key::kEntries, TopEntries(board, *n)}});
  }
  auto player = Authenticate(req);
  if (!player) return Unauthorized();
  ApiResponse r;
  if (view == path::kMe) {
    auto own = storage_.Own(board, *player);
    // No entry yet is an answer, not a fault: nulls in the same shape (a browser logs
    // every 404 as an error, and a new player has none on every board).
    const std::int64_t size = storage_.BoardSize(board);
    r = own ? Ok(200, {{key::kRank, own->rank},
                       {key::kScore, own->score},
                       {key::kVerified, own->verified},
                       {key::kReplay, ReplayId(*own)},
                       {key::kSize, size}})
            : Ok(200, {{key::kRank, nullptr}, {key::kScore, nullptr}, {key::kSize, size}});
  } else {
    auto n = CountParam(req, 5, 0, 25);
    if (!n) return BadRequest("n must be a whole number from 0 to 25");
    r = Ok(200, {{key::kBoard, board}, {key::kEntries, Entries(storage_.Around(board, *player, *n))}});
  }
  r.player = *player;
  return r;
}

ApiResponse Api::Best(const std::string& board) {
  auto top = storage_.Top(board, 1);
  if (top.empty()) return NotFound("this board has no entry yet");
  const Entry& e = top[0];
  auto curve = e.replay.empty() ? std::nullopt : DecodeCurve(storage_.Curve(e.replay));
  return Ok(200, {{key::kBoard, board},
                  {key::kName, e.name},
                  {key::kScore, e.score},
                  {key::kReplay, ReplayId(e)},
                  {key::kCurve, curve.value_or(std::vector<std::int64_t>{})}});
}

ApiResponse Api::ReplayFile(const std::string& id) {
  // Only the replay of a score that stands: a hidden run's, a banned player's or one its
  // player has beaten since is nobody's to watch.
  auto kept = id.size() == 32 && FromHex(id) ? storage_.EntryReplay(id) : std::nullopt;
  auto bytes = kept ? UnpackReplay(*kept, kMaxReplay) : std::nullopt;
  if (!bytes) return NotFound("no replay of an entry on a board has this id");
  ApiResponse r;
  r.file = std::move(*bytes);
  return r;
}

ApiResponse Api::LoadSave(std::int64_t player) {
  if (!limiters_->savesPerAccount->Allow(std::to_string(player), Now())) return Limited();
  auto save = storage_.LoadSave(player);
  if (!save) return NotFound("no save has been stored for this account");
  return Ok(200, SaveBody(*save));
}

ApiResponse Api::StoreSave(const ApiRequest& req, std::int64_t player) {
  const double now = Now();
  if (!limiters_->savesPerAccount->Allow(std::to_string(player), now)) return Limited();
  if (req.body.size() > kMaxSaveBody) return Error(413, code::kTooLarge, "a save is at most 4 KB");
  auto body = ParseObject(req.body);
  if (!body) return BadRequest("the body must be a JSON object");
  auto base = IntField(*body, key::kBase);
  auto text = StringField(*body, key::kSave);
  if (!base || *base < 0 || !text)
    return BadRequest("base (the version the save was made on, 0 for none) and save (base64) are needed");
  auto bytes = FromBase64(*text);
  if (!bytes || bytes->empty()) return BadRequest("save must be base64");
  if (bytes->size() > kMaxSave) return Error(413, code::kTooLarge, "a save is at most 4 KB");
  const auto at = static_cast<std::int64_t>(now);
  SaveWrite w = storage_.StoreSave(player, *base, *text, at);
  if (w.stored) return Ok(200, {{key::kVersion, w.version}, {key::kUpdated, at}});
  // The device decides with the stored copy in hand, and stores again on its version.
  ApiResponse r = Error(409, code::kSaveConflict, "the stored save is not the one this device started from");
  if (w.current) {
    r.body.update(SaveBody(*w.current));
  } else {
    r.body.update({{key::kVersion, 0}, {key::kSave, nullptr}, {key::kUpdated, nullptr}});
  }
  return r;
}

ApiResponse Api::NewTransferCode(std::int64_t player) {
  const double now = Now();
  if (!limiters_->transferCodesPerAccount->Allow(std::to_string(player), now)) return Limited();
  const std::string code = NewCode();
  const std::int64_t expires = static_cast<std::int64_t>(now) + kTransferSeconds;
  storage_.SetTransferCode(player, signer_.TransferCodeHash(code), expires);
  return Ok(201, {{key::kCode, code}, {key::kExpires, expires}});
}

ApiResponse Api::Redeem(const ApiRequest& req) {
  const double now = Now();
  // Every try costs, right or wrong.
  if (!limiters_->redeemsPerAddress->Allow(req.remote, now)) return Limited();
  auto body = ParseObject(req.body);
  if (!body) return BadRequest("the body must be a JSON object");
  auto typed = StringField(*body, key::kCode);
  auto secret = StringField(*body, key::kSecret);
  if (!typed || !secret) return BadRequest("code and secret (strings) are needed");
  if (!IsSecret(*secret)) return BadRequest("secret must be 64 hexadecimal digits");
  auto code = TypedCode(*typed);
  if (!code) return BadCode();
  auto player =
      storage_.RedeemTransfer(signer_.TransferCodeHash(*code), SecretHash(*secret), static_cast<std::int64_t>(now));
  if (!player) return BadCode();
  ApiResponse r = Ok(200, {{key::kPlayer, player->id}, {key::kName, player->name}});
  r.player = player->id;
  return r;
}

}  // namespace srv
