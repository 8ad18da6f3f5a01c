// libFuzzer target for the replay reader and for playing what it accepts: the bytes a
// player uploads reach exactly these two, in the server's checker. Besides crashes and
// sanitizer reports it traps on broken invariants: a refused replay without a reason, an
// accepted one that does not survive being written and read again, and a playback that
// neither runs nor says why not.
//
// Each accepted replay is played headless for at most kFrames frames (its length cut
// there), so that one input stays fast however long a game it claims.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/Options.h"
#include "app/Replay.h"
#include "app/ReplayRun.h"

namespace {

constexpr long kFrames = 180;

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  app::Replay replay;
  std::string error;
  if (!app::DecodeReplay(bytes, replay, &error)) {
    Check(!error.empty());
    return 0;
  }
  // What the reader takes, the writer writes; it reads back, and writes again the same.
  const std::optional<std::string> encoded = app::EncodeReplay(replay);
  Check(encoded.has_value());
  const std::string& written = *encoded;
  app::Replay again;
  Check(app::DecodeReplay(written, again, &error));
  Check(app::EncodeReplay(again) == encoded);
  (void)app::ReplayToJson(replay).dump();

  replay.length = std::min(replay.length, kFrames);
  std::erase_if(replay.frames, [](const app::ReplayFrame& f) { return f.frame >= kFrames; });
  app::Options options;
  options.headless = true;
  options.date = "2027-01-15";  // the same daily game whenever it runs
  const app::ReplayOutcome outcome = app::ReplayHeadless(options, replay);
  Check(outcome.ok || !outcome.error.empty());
  if (outcome.ok) Check(outcome.frames <= kFrames);
  return 0;
}
