#pragma once
// For the server's tests only: the programs they start, found beside pulsora-server
// (PULSORA_SERVER_BIN, which CTest sets).
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace srvtest {

inline std::filesystem::path ServerBinary() {
  const char* bin = std::getenv("PULSORA_SERVER_BIN");
  return bin ? bin : "";
}

// The stand-in game of server/testing/FakeGame.cpp; empty when it is not built.
inline std::string FakeGame() {
  auto p = ServerBinary().parent_path() / "pulsora_fake_game";
  return access(p.c_str(), X_OK) == 0 ? p.string() : "";
}

// The real game of this build; empty when it is not built.
inline std::string RealGame() {
  auto p = ServerBinary().parent_path().parent_path() / "pulsora";
  return access(p.c_str(), X_OK) == 0 ? p.string() : "";
}

}  // namespace srvtest
