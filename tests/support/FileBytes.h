#pragma once
#include <cstdint>
#include <filesystem>
#include <vector>

namespace testsupport {

// The bytes of a file. A file that cannot be read fails the calling test and gives no
// bytes: check the size before reading any of them.
std::vector<std::uint8_t> FileBytes(const std::filesystem::path& path);

}  // namespace testsupport
