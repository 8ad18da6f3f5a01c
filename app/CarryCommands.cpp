/*
 * Moves a player's account between data folders by driving the networked boards without running
 * the game. Both commands open a session on the folder and its server, make a request whose
 * callback fills a local optional, and tick the boards until that optional is set or patience runs
 * out. Order matters: an export hands over the local save before it asks for a code, and a
 * redemption waits for the account's first sync before it replaces the save file.
 */
#include "app/CarryCommands.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <ostream>
#include <thread>

#include "manager/PlayerData.h"
#include "manager/Settings.h"
#include "platform/engine/World.h"
#include "platform/io/Files.h"
#include "platform/services/NetLeaderboards.h"

namespace app {

namespace {

// How long a command waits for the server before giving up.
constexpr auto kPatience = std::chrono::seconds(20);

struct Session {
  std::string dataDir;
  std::string url;
  std::unique_ptr<ps::NetLeaderboards> boards;
};

// The folder's boards on its server, or none with the reason said on `err`.
std::optional<Session> Open(const Options& options, std::ostream& err) {
  Session s;
  s.dataDir = options.dataDir.empty() ? DefaultDataDir() : options.dataDir;
  std::optional<std::string> url = options.leaderboard;
  if (!url) {
    // A throwaway world, made just to tell LoadSettings which data folder to look in.
    pe::World world;
    world.dataPath = s.dataDir;
    url = LoadSettings(world).leaderboard;
  }
  if (!url) {
    err << "pulsora: no leaderboard server to carry the progress through: give --leaderboard URL "
           "(or \"leaderboard\" in settings.json)\n";
    return std::nullopt;
  }
  s.url = *url;
  std::string error;
  auto transport = ps::MakeHttpTransport(s.url, &error);
  // The folder is made only once there is a transport, so a refused address leaves no new folder
  // behind. It also means that a set `transport` in the message below points to the folder as the
  // failure.
  if (!transport || !pio::CreateFolders(s.dataDir)) {
    err << "pulsora: " << (transport ? "cannot make the data folder " + s.dataDir : error) << "\n";
    return std::nullopt;
  }
  ps::NetLeaderboardSettings settings;
  settings.url = s.url;
  s.boards = std::make_unique<ps::NetLeaderboards>(s.dataDir, settings, std::move(transport));
  return s;
}

// Runs the boards' frames until `done` holds; false when the server took too long.
bool RunUntil(ps::NetLeaderboards& boards, const std::function<bool()>& done) {
  // `done` is tested before the clock, so an answer brought by the last tick still counts. The
  // limit is per call: a redemption waits twice and can take about 40 seconds.
  const auto until = std::chrono::steady_clock::now() + kPatience;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    boards.Tick();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// The player's words for a refusal of the server (or for no answer at all).
std::string Reason(const std::string& code, const std::string& message, const std::string& url) {
  if (code == "unreachable") return "the leaderboard server " + url + " cannot be reached";
  if (code == "bad_code") return "that code is wrong, already used or lapsed (a code works once, for 24 hours)";
  if (code == "moved") return "this data folder's account moved to another device";
  if (code == "rate_limited") return "too many tries; wait a while and try again";
  // A code not listed above is shown as it came: "busy" without a message gives "the server
  // refused (busy)", and with the message "full" it gives "(busy: full)".
  return "the server refused (" + code + (message.empty() ? "" : ": " + message) + ")";
}

}  // namespace

int PrintTransferCode(const Options& options, std::ostream& out, std::ostream& err) {
  auto s = Open(options, err);
  if (!s) return 1;
  ps::NetLeaderboards& boards = *s->boards;
  // The code is worth its progress: the folder's save goes up first when it changed.
  const std::filesystem::path save = std::filesystem::path(s->dataDir) / kPlayerDataFile;
  if (pio::Present(save)) {
    std::string error;
    if (auto bytes = pio::ReadAll(save, &error, nullptr, kMaxPlayerDataBytes)) {
      std::error_code ec;
      const auto when = std::filesystem::last_write_time(save, ec);
      // The file's time, as far back from now as it is on the file system's clock.
      const auto age = ec ? std::chrono::seconds(0)
                          : std::chrono::duration_cast<std::chrono::seconds>(
                                std::filesystem::file_time_type::clock::now() - when);
      // A save written 90 seconds ago gets the present Unix time less 90. Going through an age
      // avoids mixing two clocks whose epochs may differ. When the file's time cannot be read the
      // age is 0, so the save counts as changed just now.
      const std::int64_t changedAt =
          std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch() - age)
              .count();
      boards.LocalSave(std::move(*bytes), changedAt, false);
    }
  }
  std::optional<ps::TransferCode> code;
  boards.RequestTransferCode([&](ps::TransferCode c) { code = std::move(c); });
  // Having the code is not enough: the wait also lasts until syncing stops, so that the command
  // does not end while the save is still on its way.
  if (!RunUntil(boards, [&] { return code.has_value() && !boards.Syncing(); })) {
    err << "pulsora: the leaderboard server " << s->url << " did not answer in time\n";
    return 1;
  }
  if (!code->ok) {
    err << "pulsora: no transfer code: " << Reason(code->error, code->message, s->url) << "\n";
    return 1;
  }
  // A conflict is only a warning: the code is still printed and the status stays 0. It goes to
  // `err` so that `out` carries nothing but the code.
  if (boards.PendingConflict())
    err << "pulsora: this folder's save and the cloud's both changed; the code brings the cloud's\n";
  out << code->code << "\n";
  return 0;
}

int RedeemTransferCode(const Options& options, const std::string& code, std::ostream& out, std::ostream& err) {
  // Checked before Open, so a mistyped code makes no folder and contacts no server.
  if (!ps::NormaliseTransferCode(code)) {
    err << "pulsora: " << code << " is no transfer code (8 letters and digits, as ABCD-EFGH)\n";
    return 1;
  }
  auto s = Open(options, err);
  if (!s) return 1;
  ps::NetLeaderboards& boards = *s->boards;
  std::optional<ps::Redeemed> redeemed;
  boards.RedeemTransferCode(code, [&](ps::Redeemed r) { redeemed = std::move(r); });
  if (!RunUntil(boards, [&] { return redeemed.has_value(); })) {
    err << "pulsora: the leaderboard server " << s->url << " did not answer in time\n";
    return 1;
  }
  if (!redeemed->ok) {
    err << "pulsora: the code was not redeemed: " << Reason(redeemed->error, redeemed->message, s->url) << "\n";
    return 1;
  }
  // The account is here now; its cloud save follows its first sign-in.
  if (!RunUntil(boards, [&] { return boards.IsInitialised() && !boards.Syncing(); })) {
    // The code is already spent at this point, so a status of 1 from here on does not mean that
    // nothing changed.
    err << "pulsora: the account " << redeemed->name << " is here, but its cloud save did not come in time; "
        << "the game fetches it at its next start\n";
    return 1;
  }
  if (auto save = boards.TakeCloudSave()) {
    std::string error;
    if (!ReplacePlayerData(s->dataDir, *save, &error)) {
      err << "pulsora: the account " << redeemed->name << " is here, but its save was not put in place: " << error << "\n";
      return 1;
    }
    out << "the account " << redeemed->name << " and its progress are in this data folder now\n";
  } else {
    out << "the account " << redeemed->name << " is in this data folder now (it had no cloud save)\n";
  }
  return 0;
}

}  // namespace app
