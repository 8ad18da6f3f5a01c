#include "manager/PlayerData.h"

#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <limits>

#include "platform/io/Files.h"
#include "platform/io/RecordStream.h"
#include "tests/support/TempDir.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// What the manager saves on a first start.
PlayerData FirstStart() {
  PlayerData d;
  d.vidas = 5;
  d.joyas = 500;
  d.multiC = d.slowC = d.rainC = d.multiD = d.slowD = d.rainD = 1;
  d.crazyU = d.customU = d.played = d.e0 = true;
  return d;
}

std::uint32_t Bits(float f) { return std::bit_cast<std::uint32_t>(f); }

void Append(Bytes& b, std::initializer_list<std::uint8_t> x) { b.insert(b.end(), x); }
void AppendStr(Bytes& b, std::string_view s) {
  b.push_back(static_cast<std::uint8_t>(s.size()));
  b.insert(b.end(), s.begin(), s.end());
}

// The first-start file put together by hand from the layout of the save file.
Bytes FirstStartFile() {
  const char* names[] = {"recordC", "recordE", "customFX", "vidas", "joyas", "multiC", "slowC", "rainC",
                         "multiD", "slowD", "rainD", "crazyU", "customU", "premium", "played", "tut",
                         "tut2", "e0", "e1", "e2", "e3", "e4", "e5", "e6", "e7", "e8", "e9", "e10",
                         "e11", "currentSprite", "secondLaunch"};
  const std::uint8_t types[] = {11, 11, 1, 8, 8, 8, 8, 8, 8, 8, 8, 1, 1, 1, 1, 1,
                                1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 8, 1};
  Bytes b;
  Append(b, {0x00, 0x01, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0, 0, 0, 0, 0, 0, 0});
  Append(b, {0x0C, 0x02, 0, 0, 0});
  AppendStr(b, "GameCodeLibrary, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null");
  EXPECT_EQ(b.size(), 93u);
  Append(b, {0x05, 0x01, 0, 0, 0});
  AppendStr(b, "PlayerData");
  Append(b, {31, 0, 0, 0});
  EXPECT_EQ(b.size(), 113u);
  for (const char* n : names) AppendStr(b, n);
  EXPECT_EQ(b.size(), 292u);
  b.insert(b.end(), 31, 0x00);
  b.insert(b.end(), std::begin(types), std::end(types));
  EXPECT_EQ(b.size(), 354u);
  Append(b, {0x02, 0, 0, 0});
  Append(b, {
                0, 0, 0, 0,                    // 358 recordC 0
                0, 0, 0, 0,                    // 362 recordE 0
                0,                             // 366 customFX
                5, 0, 0, 0,                    // 367 vidas 5
                0xF4, 0x01, 0, 0,              // 371 joyas 500
                1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0,  // 375 multiC, slowC, rainC
                1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0,  // 387 multiD, slowD, rainD
                1, 1, 0, 1, 0, 0,              // 399 crazyU customU premium played tut tut2
                1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 405 e0 to e11
                0, 0, 0, 0,                    // 417 currentSprite
                0,                             // 421 secondLaunch
                0x0B,                          // 422 end
            });
  return b;
}

TEST(PlayerDataFile, FirstStartMatchesTheLayoutByteForByte) {
  Bytes expected = FirstStartFile();
  ASSERT_EQ(expected.size(), 423u);
  EXPECT_EQ(EncodePlayerData(FirstStart()), expected);
  EXPECT_EQ(EncodePlayerData(PlayerData{}).size(), 423u);
}

// One field changed from the first start touches exactly its own bytes.
TEST(PlayerDataFile, EachFieldLandsAtItsOffset) {
  struct Case {
    const char* name;
    std::function<void(PlayerData&)> change;
    std::size_t offset;
    Bytes bytes;
  };
  const Case cases[] = {
      {"recordC 12.5", [](PlayerData& d) { d.recordC = 12.5f; }, 358, {0x00, 0x00, 0x48, 0x41}},
      {"recordE -0", [](PlayerData& d) { d.recordE = -0.0f; }, 362, {0x00, 0x00, 0x00, 0x80}},
      {"customFX", [](PlayerData& d) { d.customFX = true; }, 366, {1}},
      {"vidas -2", [](PlayerData& d) { d.vidas = -2; }, 367, {0xFE, 0xFF, 0xFF, 0xFF}},
      {"joyas 0x01020304", [](PlayerData& d) { d.joyas = 0x01020304; }, 371, {4, 3, 2, 1}},
      {"multiC 4", [](PlayerData& d) { d.multiC = 4; }, 375, {4, 0, 0, 0}},
      {"rainC 3", [](PlayerData& d) { d.rainC = 3; }, 383, {3, 0, 0, 0}},
      {"rainD 2", [](PlayerData& d) { d.rainD = 2; }, 395, {2, 0, 0, 0}},
      {"crazyU off", [](PlayerData& d) { d.crazyU = false; }, 399, {0}},
      {"premium", [](PlayerData& d) { d.premium = true; }, 401, {1}},
      {"tut2", [](PlayerData& d) { d.tut2 = true; }, 404, {1}},
      {"e1", [](PlayerData& d) { d.e1 = true; }, 406, {1}},
      {"e11", [](PlayerData& d) { d.e11 = true; }, 416, {1}},
      {"currentSprite 11", [](PlayerData& d) { d.currentSprite = 11; }, 417, {0x0B, 0, 0, 0}},
      {"secondLaunch", [](PlayerData& d) { d.secondLaunch = true; }, 421, {1}},
  };
  const Bytes base = FirstStartFile();
  for (const Case& c : cases) {
    PlayerData d = FirstStart();
    c.change(d);
    Bytes expected = base;
    std::copy(c.bytes.begin(), c.bytes.end(), expected.begin() + static_cast<std::ptrdiff_t>(c.offset));
    EXPECT_EQ(EncodePlayerData(d), expected) << c.name;
  }
}

TEST(PlayerDataFile, RoundTripsEveryValueBitForBit) {
  PlayerData odd;  // every value different from its neighbours and from the defaults
  odd.recordC = 12.5f;
  odd.recordE = -0.0f;
  odd.customFX = true;
  odd.vidas = std::numeric_limits<std::int32_t>::min();
  odd.joyas = std::numeric_limits<std::int32_t>::max();
  odd.multiC = 2;
  odd.slowC = 3;
  odd.rainC = 4;
  odd.multiD = -5;
  odd.slowD = 6;
  odd.rainD = 7;
  odd.customU = odd.played = odd.tut2 = true;
  odd.e1 = odd.e3 = odd.e5 = odd.e7 = odd.e9 = odd.e11 = true;
  odd.currentSprite = 11;
  PlayerData even = odd;  // the flags flipped, other floats
  even.recordC = std::bit_cast<float>(0x7FC12345u);  // NaNs keep their payload
  even.recordE = std::bit_cast<float>(0xFF800001u);
  for (bool* f : {&even.customFX, &even.crazyU, &even.customU, &even.premium, &even.played, &even.tut,
                  &even.tut2, &even.e0, &even.e1, &even.e2, &even.e3, &even.e4, &even.e5, &even.e6,
                  &even.e7, &even.e8, &even.e9, &even.e10, &even.e11, &even.secondLaunch})
    *f = !*f;

  for (const PlayerData& original : {odd, even, FirstStart()}) {
    Bytes file = EncodePlayerData(original);
    PlayerData back;
    std::string error;
    ASSERT_TRUE(DecodePlayerData(file, back, &error)) << error;
    EXPECT_EQ(Bits(back.recordC), Bits(original.recordC));
    EXPECT_EQ(Bits(back.recordE), Bits(original.recordE));
    EXPECT_EQ(back.vidas, original.vidas);
    EXPECT_EQ(back.e11, original.e11);
    EXPECT_EQ(back.secondLaunch, original.secondLaunch);
    // The encoding pins every member (see the layout tests), so equal files mean equal
    // records; and saving the loaded record again gives the same file.
    EXPECT_EQ(EncodePlayerData(back), file);
    EXPECT_EQ(EncodePlayerData(original), file);
  }
}

TEST(PlayerDataFile, SurvivesTheTripThroughAFile) {
  testsupport::TempDir dir;
  auto path = dir.path() / "playerInfo.dat";
  PlayerData d = FirstStart();
  d.recordC = 12.5f;
  std::string error;
  ASSERT_TRUE(pio::WriteAtomic(path, EncodePlayerData(d), &error)) << error;
  auto bytes = pio::ReadAll(path, &error);
  ASSERT_TRUE(bytes) << error;
  EXPECT_EQ(bytes->size(), 423u);
  PlayerData back;
  ASSERT_TRUE(DecodePlayerData(*bytes, back, &error)) << error;
  EXPECT_EQ(back.recordC, 12.5f);
}

Bytes Splice(Bytes b, std::size_t at, std::size_t remove, const Bytes& insert) {
  b.erase(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + remove));
  b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), insert.begin(), insert.end());
  return b;
}

// Rebuilds the first-start record member by member, in file order or reversed; `edit`
// decides what goes in for each member (CopyMember keeps it).
using Edit = std::function<void(pio::RecordClass& to, const pio::RecordClass& from, const pio::RecordMember& m)>;
void CopyMember(pio::RecordClass& to, const pio::RecordClass& from, const pio::RecordMember& m) {
  switch (m.type) {
    case pio::PrimitiveType::Single: to.Add(m.name, *from.Get<float>(m.name)); break;
    case pio::PrimitiveType::Int32: to.Add(m.name, *from.Get<std::int32_t>(m.name)); break;
    default: to.Add(m.name, *from.Get<bool>(m.name)); break;
  }
}
Bytes Rebuilt(const Edit& edit, bool reversed = false) {
  auto from = *pio::ReadRecordStream(EncodePlayerData(FirstStart()), nullptr);
  pio::RecordClass to(from.className, from.libraryName, from.libraryId, from.objectId);
  auto members = from.Members();
  if (reversed) std::reverse(members.begin(), members.end());
  for (const auto& m : members) edit(to, from, m);
  return pio::WriteRecordStream(to);
}

TEST(PlayerDataFile, DecodeAcceptsOtherWaysOfWritingTheSameRecord) {
  const Bytes base = FirstStartFile();
  Bytes otherLibrary = base;
  otherLibrary[18] = otherLibrary[354] = 9;  // library id 9 in the library and class records
  std::copy_n("OtherCodeLibrar", 15, otherLibrary.begin() + 23);
  struct Case {
    const char* name;
    Bytes file;
  };
  const Case cases[] = {
      {"another library id and name", otherLibrary},
      {"longer length prefix of the class name", Splice(base, 98, 1, {0x8A, 0x80, 0x00})},
      {"members in another order", Rebuilt(CopyMember, true)},
  };
  for (const Case& c : cases) {
    PlayerData d;
    std::string error;
    ASSERT_TRUE(DecodePlayerData(c.file, d, &error)) << c.name << ": " << error;
    EXPECT_EQ(EncodePlayerData(d), base) << c.name;
  }
}

TEST(PlayerDataFile, DecodeRejectsOtherRecordsAndLeavesTheTargetAlone) {
  auto replace = [](const char* name, std::function<void(pio::RecordClass&, const std::string&)> add) {
    return [=](pio::RecordClass& to, const pio::RecordClass& from, const pio::RecordMember& m) {
      if (m.name == name)
        add(to, m.name);
      else
        CopyMember(to, from, m);
    };
  };
  const float one[] = {1.0f};
  Bytes otherClass = FirstStartFile();
  std::copy_n("PlayerInfo", 10, otherClass.begin() + 99);
  struct Case {
    const char* name;
    Bytes file;
    const char* expectedError;
  };
  const Case cases[] = {
      {"another class", otherClass, "PlayerInfo"},
      {"a member missing", Rebuilt(replace("secondLaunch", [](auto&, auto&) {})), "30 members"},
      {"an extra member",
       Rebuilt(replace("secondLaunch",
                       [](auto& to, auto& n) {
                         to.Add(n, false);
                         to.Add("e12", true);
                       })),
       "32 members"},
      {"a member renamed", Rebuilt(replace("tut2", [](auto& to, auto&) { to.Add("tut3", false); })), "tut2"},
      {"vidas as a float", Rebuilt(replace("vidas", [](auto& to, auto& n) { to.Add(n, 5.0f); })), "vidas"},
      {"recordC as a float array",
       Rebuilt(replace("recordC", [&](auto& to, auto& n) { to.template AddArray<float>(n, one); })), "recordC"},
      {"e5 as a string", Rebuilt(replace("e5", [](auto& to, auto& n) { to.AddString(n, "1"); })), "e5"},
      {"currentSprite as 64 bits",
       Rebuilt(replace("currentSprite", [](auto& to, auto& n) { to.Add(n, std::int64_t{11}); })),
       "currentSprite"},
      {"not a record stream", Bytes(423, 0xFF), "not a record stream"},
  };
  PlayerData sentinel;
  sentinel.joyas = 777;
  sentinel.recordC = 3.5f;
  for (const Case& c : cases) {
    PlayerData d = sentinel;
    std::string error;
    EXPECT_FALSE(DecodePlayerData(c.file, d, &error)) << c.name;
    EXPECT_NE(error.find(c.expectedError), std::string::npos) << c.name << ": " << error;
    EXPECT_EQ(EncodePlayerData(d), EncodePlayerData(sentinel)) << c.name;
  }
}

TEST(PlayerDataFile, DecodeRejectsEveryTruncation) {
  const Bytes file = EncodePlayerData(FirstStart());
  for (std::size_t n = 0; n < file.size(); ++n) {
    PlayerData d;
    std::string error;
    EXPECT_FALSE(DecodePlayerData(std::span(file).first(n), d, &error)) << "cut at " << n;
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(d.joyas, 0);
  }
}

// The files kept in tests/fixtures, also the fuzzer's seeds.
TEST(PlayerDataFile, Fixtures) {
  auto fixture = [](const char* name) {
    std::string error;
    auto bytes = pio::ReadAll(testsupport::SourceDir() / "tests" / "fixtures" / name, &error);
    EXPECT_TRUE(bytes) << error;
    return bytes.value_or(Bytes{});
  };
  PlayerData d;
  std::string error;
  Bytes firstStart = fixture("playerInfo_firststart.dat");
  EXPECT_EQ(firstStart, FirstStartFile());
  EXPECT_TRUE(DecodePlayerData(firstStart, d, &error)) << error;

  EXPECT_FALSE(DecodePlayerData(fixture("playerInfo_truncated.dat"), d, &error));
  EXPECT_NE(error.find("stream ends"), std::string::npos) << error;

  // A valid stream, only not of this class.
  Bytes other = fixture("playerInfo_otherclass.dat");
  EXPECT_TRUE(pio::ReadRecordStream(other, &error)) << error;
  EXPECT_FALSE(DecodePlayerData(other, d, &error));
  EXPECT_NE(error.find("not a PlayerData"), std::string::npos) << error;
}

}  // namespace
