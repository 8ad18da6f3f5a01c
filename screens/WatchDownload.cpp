#include "screens/WatchDownload.h"

#include <cstdint>
#include <span>

#include "manager/Texts.h"
#include "platform/io/Files.h"
#include "platform/services/Services.h"
#include "screens/ScreenKit.h"

namespace screens {

namespace {
constexpr const char* kWatched = "/replays/watched.rpl";
}

bool IsWatchedFile(const std::string& path) {
  const std::string tail = kWatched;
  return path.size() >= tail.size() && path.compare(path.size() - tail.size(), tail.size(), tail) == 0;
}

void DownloadAndWatch(pe::World& world, const std::string& id, float from, std::function<void(std::string, bool)> tell) {
  ps::Services* s = world.services;
  if (!s || id.empty() || !world.watchReplay) return;
  const bool es = IsSpanish(world);
  tell(texts::Get(texts::Key::WatchLoading, es), false);
  // The world outlives its services, which drop their answers with them.
  s->leaderboards.FetchReplay(id, [&world, from, es, tell](ps::LeaderboardService::ReplayFile file) {
    // Beside the player's own replays, where the playback reads kept games from.
    const std::string folder = world.dataPath + "/replays", path = world.dataPath + kWatched;
    std::string error;
    const bool kept =
        file.ok && pio::CreateFolders(folder) &&
        pio::WriteAtomic(path, std::span(reinterpret_cast<const std::uint8_t*>(file.bytes.data()), file.bytes.size()),
                         &error);
    if (!kept) {
      // Kept nowhere, it could not be played even though it came.
      const texts::Key why = file.ok                     ? texts::Key::ReplayUnplayable
                             : file.code == "not_found" ? texts::Key::WatchMissing
                                                        : texts::Key::ConnectionErrorRetry;
      tell(texts::Get(why, es), true);
      return;
    }
    tell({}, true);
    if (world.watchReplay) world.watchReplay(path, from);
  });
}

}  // namespace screens
