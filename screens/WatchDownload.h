#pragma once
#include <functional>
#include <string>

#include "platform/engine/World.h"

namespace screens {

// Downloads the verified game `id` from the shared boards and plays it back from its
// played second `from`, once it is here. `tell` gets what to say on the way: that it is
// coming (not yet `settled`), then why it cannot be watched (gone from the boards, no
// connection), or an empty text once it plays. Does nothing without a backend that shows
// replays.
void DownloadAndWatch(pe::World& world, const std::string& id, float from,
                      std::function<void(std::string text, bool settled)> tell);
// Whether the replay at `path` is one DownloadAndWatch downloaded: a verified game.
bool IsWatchedFile(const std::string& path);

}  // namespace screens
