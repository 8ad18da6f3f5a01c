#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Json.h"
#include "platform/engine/World.h"

namespace app {

// The replay file's own layout: 2 names the run's ticket; a reader still takes 1 (no
// ticket) and refuses other versions.
inline constexpr int kReplayFormat = 2;
// The game's content: raise it with every change that makes the same touches play a
// different game (then regenerate the fixtures: scripts/replay-fixtures.sh).
inline constexpr int kContentVersion = 2;

// One value of the player's profile that a game reads, as the manager's field holds it.
struct ProfileValue {
  std::string name;
  pe::Json value;  // a bool, an integer, a float or a text
  bool operator==(const ProfileValue&) const = default;
};

// What a game starts from: with this and the recorded touches the game plays again to the
// same end.
struct ReplayHeader {
  int format = kReplayFormat;
  int content = kContentVersion;
  unsigned long long seed = 0;  // the game's random source at its first frame
  // The id of the run ticket a server gave this game (32 lower-case hex digits); empty for
  // a game without one (offline, boards kept on this device).
  std::string run;
  bool expert = false;
  std::string language = "English";
  int width = 540;
  int height = 960;
  float safeTop = 0;
  float dt = 1.0f / 60.0f;
  pe::World::Clock clock;  // the world's clocks when the game's scene was loaded
  // Manager fields ("tut", "multiC", "joyas"...) and comfort settings ("settings.colourAid").
  std::vector<ProfileValue> profile;
};

// What the backend fed in one frame of the game (frame 0 is the game's first).
struct ReplayFrame {
  long frame = 0;
  std::vector<pe::InputEvent> events;
  bool operator==(const ReplayFrame&) const = default;
};

struct Replay {
  ReplayHeader header;
  std::vector<ReplayFrame> frames;  // only frames with events, in order
  long length = 0;                  // frames the game ran, its last one included
  float score = 0;                  // the score on its last frame
  std::uint64_t stateHash = 0;      // GameStateHash on its last frame
  bool finished = false;            // lost to the end (false: left or restarted)
};

// The most frames a replay holds: what a frame counter of the browser build (a 32-bit
// long) can count, over a year of frames at 60 per second, long pauses included.
inline constexpr long kMaxReplayFrames = 0x7fffffff;
// The longest text a replay holds in one place (a name, a key, a profile text, one piece of
// typed text).
inline constexpr size_t kMaxReplayText = 64;

// Whether `id` is a run ticket's id as a replay holds it: 32 lower-case hex digits.
bool IsRunId(std::string_view id);

// The compact file form: a short header, then per event a varint frame gap, a byte of kind
// and finger, and for touches the point as two float32. Always of the current format.
// Nothing when the replay holds what no reader takes (a negative finger, an event outside
// its frames, a text too long...): `error` says what.
std::optional<std::string> EncodeReplay(const Replay& r, std::string* error = nullptr);
// Reads a replay from untrusted bytes; false with `error` for anything malformed, cut
// short or of another format version. Takes everything EncodeReplay writes.
bool DecodeReplay(std::string_view bytes, Replay& out, std::string* error);
// Typed text cut into pieces a replay holds (kMaxReplayText bytes at most, whole UTF-8
// characters), which typed one after the other in a frame are the same text.
std::vector<std::string> TextPieces(const std::string& utf8);
// The same replay as JSON, for people and tools.
pe::Json ReplayToJson(const Replay& r);
// Why this game does not play `h`'s game, recorded under other rules: "recorded with content
// version X, this game plays Y"; "" for a replay of this game's content.
std::string OutdatedText(const ReplayHeader& h);
// The hash as 16 hex digits.
std::string HashText(std::uint64_t h);

// A hash of everything a game's outcome is made of: the controller's score, counters,
// timers, hazards and boosters, every sphere's
// name, place, scale and speed, the frame within the game and the random source's state.
std::uint64_t GameStateHash(pe::World& world, long frameInGame);

}  // namespace app
