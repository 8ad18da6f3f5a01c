#pragma once
// How replays are kept in the database: deflated, as URL-safe base64 behind a "z:" mark.
// Replays kept before compression (plain base64) still read.
#include <optional>
#include <string>
#include <string_view>

namespace srv {

std::string PackReplay(std::string_view bytes);
// The replay's bytes, or none for text that is neither form (or inflates past `limit`).
std::optional<std::string> UnpackReplay(std::string_view kept, std::size_t limit);

}  // namespace srv
