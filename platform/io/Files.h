#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

// File access for the game's own files (save file, recorded sounds, clip record). Every
// operation reports failure through its result; none of them throws.
namespace pio {

// True when a regular file (or a link to one) is at `path`; false for folders and for
// anything that cannot be looked at.
bool Exists(const std::filesystem::path& path);

// The whole content of the file at `path`. On failure gives nullopt and, when `error` is
// not null, a message naming the file and the reason.
std::optional<std::vector<std::uint8_t>> ReadAll(const std::filesystem::path& path,
                                                 std::string* error);

// Replaces the file at `path` with `bytes` so that a crash or a full disk never leaves a
// half-written file: the bytes go to a temporary file in the same folder, which is flushed
// to the device and then renamed over the target. On failure the previous file is left as
// it was, no temporary file remains, the result is false and `error` (when not null) says
// why.
bool WriteAtomic(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                 std::string* error);

// Creates the folder at `path` and any missing parents. True when the folder exists
// afterwards (also when it existed before).
bool CreateFolders(const std::filesystem::path& path);

}  // namespace pio
