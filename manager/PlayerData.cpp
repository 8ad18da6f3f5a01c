#include "manager/PlayerData.h"

#include <cstddef>
#include <type_traits>

#include "platform/io/Files.h"
#include "platform/io/RecordStream.h"

namespace {

constexpr const char* kClassName = "PlayerData";
constexpr const char* kLibraryName =
    "GameCodeLibrary, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null";
constexpr std::int32_t kLibraryId = 2;
constexpr std::int32_t kObjectId = 1;
constexpr std::size_t kMemberCount = 31;

// The one list of members, in file order, shared by the encoder and the decoder so that
// the two cannot drift apart.
template <typename Data, typename Visit>
void ForEachMember(Data& d, Visit&& visit) {
  visit("recordC", d.recordC);
  visit("recordE", d.recordE);
  visit("customFX", d.customFX);
  visit("vidas", d.vidas);
  visit("joyas", d.joyas);
  visit("multiC", d.multiC);
  visit("slowC", d.slowC);
  visit("rainC", d.rainC);
  visit("multiD", d.multiD);
  visit("slowD", d.slowD);
  visit("rainD", d.rainD);
  visit("crazyU", d.crazyU);
  visit("customU", d.customU);
  visit("premium", d.premium);
  visit("played", d.played);
  visit("tut", d.tut);
  visit("tut2", d.tut2);
  visit("e0", d.e0);
  visit("e1", d.e1);
  visit("e2", d.e2);
  visit("e3", d.e3);
  visit("e4", d.e4);
  visit("e5", d.e5);
  visit("e6", d.e6);
  visit("e7", d.e7);
  visit("e8", d.e8);
  visit("e9", d.e9);
  visit("e10", d.e10);
  visit("e11", d.e11);
  visit("currentSprite", d.currentSprite);
  visit("secondLaunch", d.secondLaunch);
}

const char* TypeName(pio::PrimitiveType type) {
  switch (type) {
    case pio::PrimitiveType::Boolean: return "bool";
    case pio::PrimitiveType::Int32: return "32-bit integer";
    case pio::PrimitiveType::Single: return "32-bit float";
    default: return "another type";
  }
}

}  // namespace

std::vector<std::uint8_t> EncodePlayerData(const PlayerData& data) {
  pio::RecordClass record(kClassName, kLibraryName, kLibraryId, kObjectId);
  ForEachMember(data, [&](const char* name, const auto& value) { record.Add(name, value); });
  return pio::WriteRecordStream(record);
}

bool DecodePlayerData(std::span<const std::uint8_t> bytes, PlayerData& out, std::string* error) {
  auto fail = [&](const std::string& message) {
    if (error) *error = message;
    return false;
  };
  std::string readError;
  auto record = pio::ReadRecordOfClass(bytes, kClassName, kMemberCount, &readError);
  if (!record) return fail(readError);

  PlayerData decoded;
  std::string problem;
  ForEachMember(decoded, [&](const char* name, auto& field) {
    using T = std::remove_reference_t<decltype(field)>;
    if (!problem.empty()) return;
    const pio::RecordMember* m = record->Find(name);
    if (!m) {
      problem = std::string("member ") + name + " is missing";
    } else if (auto value = record->Get<T>(name)) {
      field = *value;
    } else {
      problem = std::string("member ") + name + " is not a single " + TypeName(pio::PrimitiveOf<T>::type);
    }
  });
  if (!problem.empty()) return fail(problem);
  out = decoded;
  return true;
}

bool ReplacePlayerData(const std::string& dataDir, std::span<const std::uint8_t> bytes, std::string* error) {
  PlayerData check;
  std::string why;
  if (bytes.size() > kMaxPlayerDataBytes || !DecodePlayerData(bytes, check, &why)) {
    if (error) *error = "the save that came is no save (" + why + ")";
    return false;
  }
  const std::string path = dataDir + "/" + kPlayerDataFile;
  // What it replaces may be progress the player wants back; a few such copies are kept.
  if (pio::Present(path) && !pio::KeepAside(path, "replaced", 5, error)) return false;
  pio::CreateFolders(dataDir);
  return pio::WriteAtomic(path, bytes, error);
}
