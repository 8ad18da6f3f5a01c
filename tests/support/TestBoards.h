#pragma once
// A leaderboard server in memory behind the network boards' transport seam, for tests of
// the provider and of the screens that show its boards.
#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/services/HttpTransport.h"

namespace testsupport {

using Json = nlohmann::json;

// A leaderboard server in memory, behind the transport seam: it keeps accounts, sessions,
// tickets and the best score of each player per board, and answers as the real one does.
// Requests are answered in the order they were sent, on the Poll after the one that saw
// them sent (as a worker thread would), and never from inside Send.
struct FakeServer {
  struct Seen {
    std::string method, path, token;
    Json body;
  };

  bool up = true;
  // When set, every score report gets this answer instead of being taken.
  std::optional<std::pair<int, std::string>> scoreRefusal;
  // When set, every replay upload gets this answer instead of being taken.
  std::optional<std::pair<int, std::string>> replayRefusal;
  std::map<std::string, std::string> replays;  // ticket -> the replay as base64
  // The verified games anyone may watch: id -> the replay file's bytes.
  std::map<std::string, std::string> files;
  // The verdict GET /v1/replays/T gives on an uploaded replay ("pending" unless set).
  std::map<std::string, std::string> verdicts;
  // Answer a report with {"rank", "best"}, as a server that ranks unchecked scores did,
  // instead of {"status": "pending", "best"}.
  bool ranksAtOnce = false;
  // Paths whose requests get no answer while they are listed (a server that is slow).
  std::set<std::string> held;
  std::vector<Seen> seen;
  std::map<std::string, ps::HttpResponse> canned;  // path (with its query) -> a fixed answer
  std::map<std::int64_t, std::pair<std::string, std::string>> players;  // id -> secret, name
  std::map<std::string, std::pair<std::int64_t, std::string>> tickets;  // ticket -> player, board
  std::set<std::string> usedTickets;
  std::map<std::string, std::map<std::int64_t, std::int64_t>> best;  // board -> player -> score
  std::set<std::pair<std::string, std::int64_t>> verified;             // board, player: played back
  int sessions = 0;
  // Cloud saves (player -> version, base64, time) and transfer codes (code -> player);
  // secrets an account had before it moved to another device.
  struct CloudSave {
    std::int64_t version = 0;
    std::string save;
    std::int64_t updated = 0;
  };
  std::map<std::int64_t, CloudSave> saves;
  std::map<std::string, std::int64_t> codes;
  std::set<std::string> movedSecrets;
  std::int64_t now = 1000000;

  std::vector<Seen> Requests(const std::string& path) const {
    std::vector<Seen> out;
    for (const Seen& s : seen)
      if (s.path == path) out.push_back(s);
    return out;
  }

  // The run id and the seed of the n-th ticket.
  static std::string RunId(std::size_t n) {
    std::string hex = std::to_string(n);
    return std::string(32 - hex.size(), '0') + hex;
  }
  static std::uint64_t Seed(std::size_t n) { return 0xA000000000ULL + n; }

  static ps::HttpResponse Error(int status, const std::string& code, const std::string& message = "refused") {
    return {status, Json{{"error", code}, {"message", message}}.dump(), {}};
  }

  ps::HttpResponse Answer(const ps::HttpRequest& r) {
    if (!up) return {0, {}, "Could not establish connection"};
    Json body = r.body.empty() ? Json() : Json::parse(r.body, nullptr, false);
    seen.push_back({r.method, r.path, r.token, body});
    if (auto c = canned.find(r.path); c != canned.end()) return c->second;
    std::optional<std::int64_t> who;
    if (r.token.rfind("token-", 0) == 0) who = std::stoll(r.token.substr(6));
    if (r.method == "POST" && r.path == "/v1/players") {
      const std::int64_t id = static_cast<std::int64_t>(players.size()) + 1;
      players[id] = {body["secret"].get<std::string>(), "Player-" + std::to_string(1000 + id)};
      return {201, Json{{"player", id}, {"name", players[id].second}}.dump(), {}};
    }
    if (r.method == "POST" && r.path == "/v1/sessions") {
      auto it = players.find(body["player"].get<std::int64_t>());
      if (movedSecrets.count(body["secret"].get<std::string>()))
        return Error(401, "moved", "this account moved to another device");
      if (it == players.end() || it->second.first != body["secret"].get<std::string>()) return Error(401, "unauthorized");
      ++sessions;
      return {200, Json{{"token", "token-" + std::to_string(it->first)}, {"expires", 1 << 30}}.dump(), {}};
    }
    // Anyone may watch a verified game.
    if (r.method == "GET" && r.path.rfind("/v1/replays/", 0) == 0 && r.path.size() > 17 &&
        r.path.compare(r.path.size() - 5, 5, "/file") == 0) {
      auto f = files.find(r.path.substr(12, r.path.size() - 17));
      if (f == files.end()) return Error(404, "not_found");
      return {200, f->second, {}};
    }
    if (r.method == "POST" && r.path == "/v1/transfer") {
      auto c = codes.find(body["code"].get<std::string>());
      if (c == codes.end()) return Error(404, "bad_code");
      const std::int64_t id = c->second;
      codes.erase(c);
      movedSecrets.insert(players[id].first);
      players[id].first = body["secret"].get<std::string>();
      return {200, Json{{"player", id}, {"name", players[id].second}}.dump(), {}};
    }
    if (!who || !players.count(*who)) return Error(401, "unauthorized");
    if (r.method == "POST" && r.path == "/v1/players/me/transfer") {
      std::erase_if(codes, [&](const auto& c) { return c.second == *who; });
      std::string code = "TESTKEY";
      code += "23456789"[(*who + static_cast<std::int64_t>(codes.size())) % 8];
      codes[code] = *who;
      return {201, Json{{"code", code}, {"expires", now + 86400}}.dump(), {}};
    }
    if (r.path == "/v1/players/me/save") {
      auto it = saves.find(*who);
      auto stored = [&](int status, const char* error) {
        Json j = {{"version", it->second.version}, {"save", it->second.save}, {"updated", it->second.updated}};
        if (error) j["error"] = error;
        return ps::HttpResponse{status, j.dump(), {}};
      };
      if (r.method == "GET") return it == saves.end() ? Error(404, "not_found") : stored(200, nullptr);
      const std::int64_t held = it == saves.end() ? 0 : it->second.version;
      if (body["base"].get<std::int64_t>() != held) return stored(409, "save_conflict");
      saves[*who] = {held + 1, body["save"].get<std::string>(), ++now};
      return {200, Json{{"version", held + 1}, {"updated", now}}.dump(), {}};
    }
    if (r.method == "POST" && r.path == "/v1/runs") {
      const std::size_t n = tickets.size() + 1;
      const std::string ticket = "ticket-" + std::to_string(n);
      tickets[ticket] = {*who, body["board"].get<std::string>()};
      return {201, Json{{"ticket", ticket}, {"issued", 1000}, {"run", RunId(n)}, {"seed", Seed(n)}}.dump(), {}};
    }
    if (r.method == "POST" && r.path == "/v1/scores") {
      if (scoreRefusal) return Error(scoreRefusal->first, scoreRefusal->second);
      const std::string ticket = body["ticket"].get<std::string>();
      auto t = tickets.find(ticket);
      if (t == tickets.end() || t->second.first != *who) return Error(422, "bad_ticket");
      if (!usedTickets.insert(ticket).second) return Error(422, "used_ticket");
      std::int64_t& b = best[t->second.second][*who];
      b = std::max(b, body["score"].get<std::int64_t>());
      if (ranksAtOnce) return {200, Json{{"rank", 1}, {"best", b}}.dump(), {}};
      return {200, Json{{"status", "pending"}, {"best", nullptr}}.dump(), {}};
    }
    if (r.method == "PUT" && r.path == "/v1/players/me/name") {
      const std::string name = body["name"].get<std::string>();
      if (name.size() < 3 || name.size() > 16)
        return Error(400, "bad_request", "a name has 3 to 16 letters, digits, spaces, _ or -");
      players[*who].second = name;
      return {200, Json{{"name", name}}.dump(), {}};
    }
    if (r.method == "POST" && r.path == "/v1/replays") {
      if (replayRefusal) return Error(replayRefusal->first, replayRefusal->second);
      const std::string ticket = body["ticket"].get<std::string>();
      auto t = tickets.find(ticket);
      if (t == tickets.end() || t->second.first != *who) return Error(422, "bad_ticket");
      if (!usedTickets.count(ticket)) return Error(422, "unreported_ticket");
      if (!replays.emplace(ticket, body["replay"].get<std::string>()).second)
        return {200, Json{{"status", "pending"}}.dump(), {}};
      return {202, Json{{"status", "pending"}}.dump(), {}};
    }
    if (r.method == "GET" && r.path.rfind("/v1/replays/", 0) == 0) {
      const std::string ticket = r.path.substr(12);
      if (!replays.count(ticket)) return Error(404, "not_found");
      auto v = verdicts.find(ticket);
      return {200, Json{{"status", v == verdicts.end() ? "pending" : v->second}}.dump(), {}};
    }
    if (r.method == "GET" && r.path.rfind("/v1/boards/", 0) == 0) {
      const std::string rest = r.path.substr(11);
      const std::string board = rest.substr(0, rest.find('/'));
      const std::string what = rest.substr(board.size());
      // The board's players, best first (equal scores: the earlier account first).
      std::vector<std::pair<std::int64_t, std::int64_t>> order(best[board].begin(), best[board].end());
      std::stable_sort(order.begin(), order.end(), [](auto& a, auto& b) { return a.second > b.second; });
      auto entry = [&](size_t i) {
        const bool checked = verified.count({board, order[i].first}) > 0;
        Json e = {{"rank", i + 1},
                  {"name", players[order[i].first].second},
                  {"score", order[i].second},
                  {"verified", checked}};
        // A verified entry's game is kept to be watched.
        if (checked) e["replay"] = "run-" + std::to_string(order[i].first);
        return e;
      };
      if (what.rfind("/top", 0) == 0) {
        Json entries = Json::array();
        for (size_t i = 0; i < order.size() && i < 10; ++i) entries.push_back(entry(i));
        return {200, Json{{"board", board}, {"entries", entries}}.dump(), {}};
      }
      for (size_t i = 0; i < order.size(); ++i)
        if (order[i].first == *who) {
          if (what == "/me") return {200, Json{{"rank", i + 1}, {"score", order[i].second}}.dump(), {}};
          Json entries = Json::array();
          for (size_t k = i > 0 ? i - 1 : 0; k < order.size() && k <= i + 1; ++k) entries.push_back(entry(k));
          return {200, Json{{"board", board}, {"entries", entries}}.dump(), {}};
        }
      return Error(404, "not_found");
    }
    return Error(404, "not_found");
  }
};

class FakeTransport final : public ps::HttpTransport {
 public:
  explicit FakeTransport(FakeServer& server) : server_(server) {}
  void Send(ps::HttpRequest request, std::function<void(ps::HttpResponse)> done) override {
    sent_.push_back({std::move(request), std::move(done)});
  }
  void Poll() override {
    // What was sent before this frame is answered now; what the answers send, later.
    std::deque<Pending> due = std::exchange(sent_, {});
    std::deque<Pending> held;
    for (Pending& p : due) {
      if (server_.held.count(p.request.path)) {
        held.push_back(std::move(p));
      } else {
        p.done(server_.Answer(p.request));
      }
    }
    sent_.insert(sent_.begin(), std::make_move_iterator(held.begin()), std::make_move_iterator(held.end()));
  }
  bool Idle() const { return sent_.empty(); }

 private:
  struct Pending {
    ps::HttpRequest request;
    std::function<void(ps::HttpResponse)> done;
  };
  FakeServer& server_;
  std::deque<Pending> sent_;
};

}  // namespace testsupport
