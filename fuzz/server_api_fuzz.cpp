// libFuzzer target for the leaderboard server's request handling: the first byte picks an
// endpoint, the rest is the JSON body (or the query). Besides crashes and sanitizer reports
// it traps when an answer is a server error or breaks the error shape: every 4xx carries
// {"error": CODE, "message": TEXT} with a known CODE.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>

#include "server/Api.h"
#include "server/Crypto.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

struct World {
  std::filesystem::path dir;
  std::unique_ptr<srv::Storage> storage;
  std::unique_ptr<srv::Api> api;
  std::string token, ticket;

  World() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "pulsora-server-fuzz.XXXXXX").string();
    dir = mkdtemp(tmpl.data());
    storage = srv::OpenStorage("sqlite:" + (dir / "fuzz.db").string());
    srv::ApiConfig config;
    config.limits = config.limits.Scaled(0);
    api = std::make_unique<srv::Api>(*storage, srv::Signer(std::vector<std::uint8_t>(32, 1)), config);
    std::string secret = srv::Hex(srv::RandomBytes(32));
    auto p = Call("POST", "/v1/players", nlohmann::json{{"secret", secret}}.dump(), false);
    auto s = Call("POST", "/v1/sessions", nlohmann::json{{"player", p.body["player"]}, {"secret", secret}}.dump(), false);
    token = s.body["token"];
    ticket = Call("POST", "/v1/runs", R"({"board":"NormalRank"})", true).body["ticket"];
  }
  ~World() { std::filesystem::remove_all(dir); }

  srv::ApiResponse Call(const std::string& method, const std::string& path, const std::string& body, bool auth) {
    srv::ApiRequest r{method, path, {}, auth ? "Bearer " + token : "", body, "127.0.0.1"};
    return api->Handle(r);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static World world;
  if (size == 0) return 0;
  static const struct {
    const char* method;
    const char* path;
  } routes[] = {{"POST", "/v1/players"},  {"POST", "/v1/sessions"},           {"PUT", "/v1/players/me/name"},
                {"POST", "/v1/runs"},     {"POST", "/v1/scores"},             {"GET", "/v1/boards/NormalRank/top"},
                {"GET", "/v1/boards/CrazyRank/me"}, {"GET", "/v1/boards/NormalRank/around-me"}};
  const auto& route = routes[data[0] % 8];
  bool auth = data[0] & 0x80;
  std::string body(reinterpret_cast<const char*>(data + 1), size - 1);
  // "@T" stands for a valid ticket, so that reports get past the signature check.
  for (auto at = body.find("@T"); at != std::string::npos; at = body.find("@T", at + world.ticket.size()))
    body.replace(at, 2, world.ticket);
  srv::ApiRequest req{route.method, route.path, {}, auth ? "Bearer " + world.token : "", body, "127.0.0.1"};
  if (route.method == std::string("GET")) req.query["n"] = body.substr(0, 8);
  auto r = world.api->Handle(req);

  static const std::set<std::string> codes = {"bad_request", "unauthorized", "unknown_board", "rate_limited",
                                              "bad_ticket",  "expired_ticket", "used_ticket", "implausible"};
  Check(r.status >= 200 && r.status < 500);
  Check(r.body.is_object());
  if (r.status >= 400 && r.body.contains("error")) {
    Check(r.body["error"].is_string() && codes.count(r.body["error"].get<std::string>()) == 1);
    Check(r.body["message"].is_string());
  } else {
    Check(r.status < 400);  // every refusal names its reason
  }
  return 0;
}
