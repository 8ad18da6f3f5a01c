#pragma once
#include <cstdint>
#include <filesystem>
#include <limits>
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

// True when anything at all is at `path` (a file, a folder, a dangling link): what a reader
// must not take for "no file".
bool Present(const std::filesystem::path& path);

// Why a read gave nothing. A file that could not be opened or read may still be sound; one
// that is too large was looked at and is not what the caller expected.
enum class ReadFailure { cannotOpen, notAFile, cannotRead, tooLarge };

// The whole content of the file at `path`. A file larger than `maxBytes` is refused after
// looking at its size, without reading it. On failure gives nullopt and, when `error` is not
// null, a message naming the file and the reason; `why` (when not null) says which case.
std::optional<std::vector<std::uint8_t>> ReadAll(
    const std::filesystem::path& path, std::string* error, ReadFailure* why = nullptr,
    std::uintmax_t maxBytes = std::numeric_limits<std::uintmax_t>::max());

// Replaces the file at `path` with `bytes` so that a crash or a full disk never leaves a
// half-written file: the bytes go to a temporary file in the same folder, which is flushed
// to the device and then renamed over the target. On failure the previous file is left as
// it was, no temporary file remains, the result is false and `error` (when not null) says
// why. `mode` is the new file's permission bits (before the umask); 0600 keeps a secret to
// its owner.
bool WriteAtomic(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                 std::string* error, unsigned mode = 0666);

// Moves the file at `path` aside to "<name>.<tag>-<YYYYMMDD>-<HHMMSS>" in the same folder
// (local time; "-2", "-3"... when that name is taken) without ever replacing another file,
// then removes the oldest such files of the same tag until at most `keepAtMost` remain.
// Gives the new path, or nullopt with `error` when the file stays where it was.
std::optional<std::filesystem::path> KeepAside(const std::filesystem::path& path,
                                               const std::string& tag, int keepAtMost,
                                               std::string* error);

// Removes the temporary files that WriteAtomic left in `folder` when a writer was killed
// between writing and renaming: only names of WriteAtomic's own form, only directly in that
// folder, and only when the process that made one is gone or the file is older than any
// write takes. Gives the number removed.
int RemoveStaleTemporaries(const std::filesystem::path& folder);

// Creates the folder at `path` and any missing parents. True when the folder exists
// afterwards (also when it existed before).
bool CreateFolders(const std::filesystem::path& path);

}  // namespace pio
