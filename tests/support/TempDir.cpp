#include "tests/support/TempDir.h"

#include <cstdlib>
#include <random>

namespace testsupport {

TempDir::TempDir() {
  std::random_device rd;
  auto base = std::filesystem::temp_directory_path();
  for (;;) {
    path_ = base / ("pulsora-test-" + std::to_string(rd()));
    if (std::filesystem::create_directory(path_)) break;
  }
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::filesystem::path SourceDir() {
  if (const char* dir = std::getenv("PULSORA_SOURCE_DIR")) return dir;
#ifdef PULSORA_SOURCE_DIR_DEFAULT
  return PULSORA_SOURCE_DIR_DEFAULT;
#else
  return std::filesystem::current_path();
#endif
}

}  // namespace testsupport
