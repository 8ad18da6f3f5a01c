#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// The saved part of the player's state, as it goes into "/playerInfo.dat". Members are in
// declaration order, which is also their order in the file; a fresh record is all zero and
// false.
struct PlayerData {
  float recordC = 0;  // best score in classic games
  float recordE = 0;  // best score in expert games
  bool customFX = false;
  std::int32_t vidas = 0;
  std::int32_t joyas = 0;
  std::int32_t multiC = 0;
  std::int32_t slowC = 0;
  std::int32_t rainC = 0;
  std::int32_t multiD = 0;
  std::int32_t slowD = 0;
  std::int32_t rainD = 0;
  bool crazyU = false;
  bool customU = false;
  bool premium = false;
  bool played = false;
  bool tut = false;
  bool tut2 = false;
  // Ownership of sphere skins 0 to 11 (the manager's `esferas`).
  bool e0 = false;
  bool e1 = false;
  bool e2 = false;
  bool e3 = false;
  bool e4 = false;
  bool e5 = false;
  bool e6 = false;
  bool e7 = false;
  bool e8 = false;
  bool e9 = false;
  bool e10 = false;
  bool e11 = false;
  std::int32_t currentSprite = 0;
  bool secondLaunch = false;
};

// A save holds 423 bytes; longer length prefixes and another library name, which the reader
// accepts, never come near this. A larger file is refused by its size alone.
constexpr std::size_t kMaxPlayerDataBytes = 4096;

// The complete save file for `data`: always the same 423 bytes for the same values.
std::vector<std::uint8_t> EncodePlayerData(const PlayerData& data);

// Reads a save file. Accepts any stream that holds one "PlayerData" object with exactly the
// 31 members above, each of its own type, whatever the library's id or name and however
// its lengths are written. On failure returns false, leaves `out` as it was and, when
// `error` is not null, says why.
bool DecodePlayerData(std::span<const std::uint8_t> bytes, PlayerData& out, std::string* error);

// The save's file name in the data folder.
constexpr const char* kPlayerDataFile = "playerInfo.dat";

// Puts a save that came from elsewhere (the cloud copy, another device's) in place of the
// data folder's: only bytes that decode as a save, the save they replace kept aside first
// (tagged "replaced"), written atomically. False with `error` when nothing was changed.
bool ReplacePlayerData(const std::string& dataDir, std::span<const std::uint8_t> bytes, std::string* error);
