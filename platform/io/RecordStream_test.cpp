#include "platform/io/RecordStream.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <limits>

namespace {

using Bytes = std::vector<std::uint8_t>;
using pio::RecordClass;

// A clip-like record with every member kind: a float array, a string, an int and a bool.
RecordClass Sample() {
  const float samples[] = {1.0f, -2.0f};
  RecordClass r("Clip", "Lib", 2, 1);
  r.AddArray<float>("samples", samples);
  r.AddString("name", "ab");
  r.Add<std::int32_t>("rate", 44100);
  r.Add("loop", true);
  return r;
}

// Sample() as the .NET writer lays it out, worked out by hand.
const Bytes kSampleStream = {
    0x00, 0x01, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF,  // 0: header, root 1, header id -1
    0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,        // 9: version 1.0
    0x0C, 0x02, 0x00, 0x00, 0x00, 0x03, 'L', 'i', 'b',     // 17: library 2 "Lib"
    0x05, 0x01, 0x00, 0x00, 0x00, 0x04, 'C', 'l', 'i', 'p',  // 26: class, object 1, "Clip"
    0x04, 0x00, 0x00, 0x00,                                 // 36: 4 members
    0x07, 's', 'a', 'm', 'p', 'l', 'e', 's',                // 40: member names
    0x04, 'n', 'a', 'm', 'e', 0x04, 'r', 'a', 't', 'e', 0x04, 'l', 'o', 'o', 'p',
    0x07, 0x01, 0x00, 0x00,                                 // 63: primitive array, string, primitive x2
    0x0B, 0x08, 0x01,                                       // 67: float[], int, bool
    0x02, 0x00, 0x00, 0x00,                                 // 70: library 2
    0x09, 0x02, 0x00, 0x00, 0x00,                           // 74: samples -> object 2
    0x06, 0x03, 0x00, 0x00, 0x00, 0x02, 'a', 'b',           // 79: name, string object 3
    0x44, 0xAC, 0x00, 0x00,                                 // 87: rate 44100
    0x01,                                                   // 91: loop true
    0x0F, 0x02, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00,  // 92: array 2 of 2 elements
    0x0B, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0xC0,  // 101: floats 1, -2
    0x0B,                                                   // 110: end
};
// Where the pieces of kSampleStream sit, for the edits below.
constexpr std::size_t kRootId = 1, kMajor = 9, kLibRecord = 17, kLibId = 18, kLibName = 22,
                      kClassRecord = 26, kObjectId = 27, kClassName = 31, kCount = 36,
                      kRateName = 53, kKinds = 63, kRateType = 68, kClassLibId = 70, kArrayRef = 74,
                      kStringRecord = 79, kStringId = 80, kStringText = 85, kBoolValue = 91,
                      kArrayRecord = 92, kArrayId = 93, kArrayLength = 97, kArrayType = 101, kEnd = 110;

Bytes Splice(Bytes b, std::size_t at, std::size_t remove, const Bytes& insert) {
  b.erase(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + remove));
  b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), insert.begin(), insert.end());
  return b;
}

Bytes Int32(std::int32_t v) {
  auto u = static_cast<std::uint32_t>(v);
  return {static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8), static_cast<std::uint8_t>(u >> 16),
          static_cast<std::uint8_t>(u >> 24)};
}

Bytes Set32(Bytes b, std::size_t at, std::int32_t v) { return Splice(std::move(b), at, 4, Int32(v)); }

Bytes Str(std::string_view s) {
  Bytes b;
  b.reserve(s.size() + 1);
  b.push_back(static_cast<std::uint8_t>(s.size()));
  for (char c : s) b.push_back(static_cast<std::uint8_t>(c));
  return b;
}

Bytes Library(std::int32_t id, std::string_view name) {
  Bytes b{0x0C};
  for (auto x : Int32(id)) b.push_back(x);
  for (auto x : Str(name)) b.push_back(x);
  return b;
}

TEST(RecordStreamWriter, LaysOutMembersAsTheDotNetWriterDoes) {
  EXPECT_EQ(pio::WriteRecordStream(Sample()), kSampleStream);
}

TEST(RecordStreamWriter, MemberObjectIdsSkipTheRootId) {
  RecordClass r = Sample();
  r.objectId = 2;
  Bytes out = pio::WriteRecordStream(r);
  // The array takes id 1 and the string id 3, never the root's 2.
  EXPECT_EQ(Bytes(out.begin() + kArrayRef, out.begin() + kArrayRef + 5), (Bytes{0x09, 0x01, 0x00, 0x00, 0x00}));
  EXPECT_EQ(Bytes(out.begin() + kStringId, out.begin() + kStringId + 4), Int32(3));
  EXPECT_EQ(pio::ReadRecordStream(out, nullptr), r);
}

TEST(RecordStreamWriter, AddingANameAgainReplacesItInPlace) {
  RecordClass r = Sample();
  r.Add<std::int32_t>("samples", 7);
  ASSERT_EQ(r.Members().size(), 4u);
  EXPECT_EQ(r.Members()[0].name, "samples");
  EXPECT_EQ(r.Get<std::int32_t>("samples"), 7);
}

TEST(RecordStreamReader, ReadsTheSampleWithTypedAccess) {
  std::string error;
  auto r = pio::ReadRecordStream(kSampleStream, &error);
  ASSERT_TRUE(r) << error;
  EXPECT_EQ(r->className, "Clip");
  EXPECT_EQ(r->libraryName, "Lib");
  EXPECT_EQ(r->libraryId, 2);
  EXPECT_EQ(r->objectId, 1);
  EXPECT_EQ(r->Get<std::int32_t>("rate"), 44100);
  EXPECT_EQ(r->Get<bool>("loop"), true);
  EXPECT_EQ(r->GetString("name"), "ab");
  EXPECT_EQ(r->GetArray<float>("samples"), (std::vector<float>{1.0f, -2.0f}));
  // A member is only read as its own type and kind.
  EXPECT_FALSE(r->Get<float>("rate"));
  EXPECT_FALSE(r->Get<std::int32_t>("samples"));
  EXPECT_FALSE(r->GetArray<double>("samples"));
  EXPECT_FALSE(r->GetString("rate"));
  EXPECT_FALSE(r->Get<std::int32_t>("missing"));
  EXPECT_EQ(*r, Sample());
}

TEST(RecordStreamReader, RoundTripsEveryTypeBitForBit) {
  const float floats[] = {-0.0f, std::bit_cast<float>(0x7FC12345u), std::bit_cast<float>(0x7F800001u),
                          std::numeric_limits<float>::denorm_min()};
  const bool bools[] = {true, false, true};
  const std::int64_t longs[] = {std::numeric_limits<std::int64_t>::min(), -1, 0};
  RecordClass r("Everything", "Bibliothèque, Version=1.2.3.4", 0x7FFFFFFF, 5);
  r.Add("b", true)
      .Add<std::uint8_t>("u8", 0xFE)
      .Add<std::int8_t>("i8", -128)
      .Add<std::int16_t>("i16", -32768)
      .Add<std::uint16_t>("u16", 0xBEEF)
      .Add<std::int32_t>("i32", std::numeric_limits<std::int32_t>::min())
      .Add<std::uint32_t>("u32", 0xDEADBEEFu)
      .Add<std::int64_t>("i64", -2)
      .Add<std::uint64_t>("u64", 0xFEEDFACECAFEBEEFull)
      .Add("f", 12.5f)
      .Add("nan", std::bit_cast<float>(0xFFC00001u))
      .Add("d", std::bit_cast<double>(0x7FF0000000000001ull))
      .AddArray<float>("floats", floats)
      .AddArray<bool>("bools", bools)
      .AddArray<std::int64_t>("longs", longs)
      .AddArray<double>("empty", {})
      .AddString("text", "¡Récord! 🎵")
      .AddString("blank", "")
      .AddNullString("none")
      .AddNullArray("noArray", pio::PrimitiveType::Int16);
  Bytes once = pio::WriteRecordStream(r);
  std::string error;
  auto back = pio::ReadRecordStream(once, &error);
  ASSERT_TRUE(back) << error;
  EXPECT_EQ(*back, r);
  EXPECT_EQ(pio::WriteRecordStream(*back), once);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(*back->Get<float>("nan")), 0xFFC00001u);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(back->GetArray<float>("floats")->at(2)), 0x7F800001u);
  EXPECT_EQ(back->GetArray<double>("empty"), std::vector<double>{});
  EXPECT_FALSE(back->GetArray<std::int16_t>("noArray"));
  EXPECT_FALSE(back->GetString("none"));
  EXPECT_EQ(back->GetString("blank"), "");
}

// Streams that differ from the writer's output only in ways the format allows.
TEST(RecordStreamReader, AcceptsWhatTheFormatAllows) {
  auto withLibrary = [](std::int32_t id, std::string name) {
    RecordClass r = Sample();
    r.libraryId = id;
    r.libraryName = std::move(name);
    return r;
  };
  auto withObjectId = [](std::int32_t id) {
    RecordClass r = Sample();
    r.objectId = id;
    return r;
  };
  const std::string longName = "Assembly-CSharp, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null";
  Bytes sharedString = [] {
    RecordClass r("Pair", "Lib");
    r.AddString("a", "x").AddString("b", "x");
    Bytes b = pio::WriteRecordStream(r);
    // The second member points at the first one's string instead of repeating it.
    auto at = b.size() - 1 - 7;
    return Splice(b, at, 7, {0x09, 0x02, 0x00, 0x00, 0x00});
  }();
  RecordClass pair("Pair", "Lib");
  pair.AddString("a", "x").AddString("b", "x");

  struct Case {
    const char* name;
    Bytes stream;
    RecordClass expected;
  };
  const Case cases[] = {
      {"class name with a two-byte length", Splice(kSampleStream, kClassName, 1, {0x84, 0x00}), Sample()},
      {"library name with a five-byte length", Splice(kSampleStream, kLibName, 1, {0x83, 0x80, 0x80, 0x80, 0x00}),
       Sample()},
      {"another library id", Set32(Set32(kSampleStream, kLibId, 0x7FFFFFFF), kClassLibId, 0x7FFFFFFF),
       withLibrary(0x7FFFFFFF, "Lib")},
      {"another library name", Splice(kSampleStream, kLibName, 4, Str(longName)), withLibrary(2, longName)},
      {"another root id", Set32(Set32(kSampleStream, kRootId, 9), kObjectId, 9), withObjectId(9)},
      {"libraries announced before the array and the end",
       Splice(Splice(kSampleStream, kEnd, 0, Library(3, "B")), kArrayRecord, 0, Library(4, "C")), Sample()},
      {"a library announced before a member's string", Splice(kSampleStream, kStringRecord, 0, Library(3, "B")),
       Sample()},
      {"the string written after the class",
       Splice(Splice(kSampleStream, kEnd, 0, {0x06, 0x03, 0x00, 0x00, 0x00, 0x02, 'a', 'b'}), kStringRecord, 8,
              {0x09, 0x03, 0x00, 0x00, 0x00}),
       Sample()},
      {"a string shared by two members", sharedString, pair},
  };
  for (const Case& c : cases) {
    std::string error;
    auto r = pio::ReadRecordStream(c.stream, &error);
    ASSERT_TRUE(r) << c.name << ": " << error;
    EXPECT_EQ(*r, c.expected) << c.name;
  }
}

TEST(RecordStreamReader, RejectsEveryTruncation) {
  for (std::size_t n = 0; n < kSampleStream.size(); ++n) {
    std::string error;
    Bytes cut(kSampleStream.begin(), kSampleStream.begin() + static_cast<std::ptrdiff_t>(n));
    EXPECT_FALSE(pio::ReadRecordStream(cut, &error)) << "cut at " << n;
    EXPECT_FALSE(error.empty()) << "cut at " << n;
  }
}

TEST(RecordStreamReader, RejectsEveryOtherRecordTypeByte) {
  for (std::size_t at : {std::size_t{0}, kLibRecord, kClassRecord, kArrayRef, kStringRecord, kArrayRecord, kEnd}) {
    for (int v = 0; v < 256; ++v) {
      if (v == kSampleStream[at]) continue;
      Bytes b = kSampleStream;
      b[at] = static_cast<std::uint8_t>(v);
      std::string error;
      EXPECT_FALSE(pio::ReadRecordStream(b, &error)) << "byte " << at << " = " << v;
      EXPECT_FALSE(error.empty());
    }
  }
}

TEST(RecordStreamReader, RejectsMalformedStreams) {
  struct Case {
    const char* name;
    Bytes stream;
    const char* expectedError;
  };
  const Case cases[] = {
      {"empty", {}, "stream ends inside header"},
      {"not a stream", Bytes{'R', 'I', 'F', 'F'}, "not a record stream"},
      {"another version", Set32(kSampleStream, kMajor, 2), "version 2.0"},
      {"huge class name length", Splice(kSampleStream, kClassName, 1, {0xFF, 0xFF, 0xFF, 0xFF, 0x07}),
       "stream ends inside class name"},
      {"length prefix of six bytes", Splice(kSampleStream, kClassName, 1, {0x84, 0x80, 0x80, 0x80, 0x80, 0x00}),
       "out of range"},
      {"length beyond 2^31 - 1", Splice(kSampleStream, kClassName, 1, {0x84, 0x80, 0x80, 0x80, 0x08}),
       "out of range"},
      {"huge member count", Set32(kSampleStream, kCount, 0x7FFFFFFF), "member count"},
      {"negative member count", Set32(kSampleStream, kCount, -1), "member count"},
      {"huge array length", Set32(kSampleStream, kArrayLength, 0x7FFFFFFF), "does not fit"},
      {"negative array length", Set32(kSampleStream, kArrayLength, -2), "negative"},
      {"class from an unannounced library", Set32(kSampleStream, kClassLibId, 3), "not announced"},
      {"library id zero", Set32(Set32(kSampleStream, kLibId, 0), kClassLibId, 0), "not positive"},
      {"library announced twice", Splice(kSampleStream, kClassRecord, 0, Library(2, "Again")), "twice"},
      {"root id not the class's", Set32(kSampleStream, kRootId, 4), "root id"},
      {"member that is a class", Splice(kSampleStream, kKinds + 1, 1, {0x04}), "unsupported kind 4"},
      {"primitive type String", Splice(kSampleStream, kRateType, 1, {18}), "unsupported primitive type 18"},
      {"primitive type Char", Splice(kSampleStream, kRateType, 1, {3}), "unsupported primitive type 3"},
      {"member name twice", Splice(kSampleStream, kRateName, 5, Str("name")), "appears twice"},
      {"boolean holding 2", Splice(kSampleStream, kBoolValue, 1, {0x02}), "holds the value 2"},
      {"invalid UTF-8", Splice(kSampleStream, kStringText, 1, {0xC3}), "UTF-8"},
      {"overlong UTF-8", Splice(kSampleStream, kStringText, 2, {0xC0, 0x80}), "UTF-8"},
      {"reference to a missing object", Set32(kSampleStream, kArrayId, 5), "not in the stream"},
      {"reference to the root", Set32(kSampleStream, kArrayRef + 1, 1), "not in the stream"},
      {"array of another element type", Splice(kSampleStream, kArrayType, 1, {0x08}), "another type"},
      {"object id used twice", Set32(kSampleStream, kStringId, 2), "used twice"},
      {"object nobody refers to", Splice(kSampleStream, kEnd, 0, {0x06, 0x07, 0x00, 0x00, 0x00, 0x00}),
       "not referred to"},
      {"another class after the root", Splice(kSampleStream, kEnd, 0, {0x05}), "unsupported record type 5"},
      {"bytes after the end", Splice(kSampleStream, kSampleStream.size(), 0, {0x00}), "after the end"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(pio::ReadRecordStream(c.stream, &error)) << c.name;
    EXPECT_NE(error.find(c.expectedError), std::string::npos) << c.name << ": " << error;
  }
}

// A long string shared by many members would make each member copy it; the reader must
// refuse rather than turn a small file into a huge allocation.
TEST(RecordStreamReader, RejectsSharedObjectsThatBlowUpInMemory) {
  RecordClass r("Bomb", "Lib");
  r.AddString("s0", std::string(1000, 'x'));
  for (int i = 1; i < 100; ++i) r.AddString("s" + std::to_string(i), "y");
  Bytes b = pio::WriteRecordStream(r);
  // Rewrite members s1..s99 (each "06 id 01 'y'") as references to s0's object (id 2).
  Bytes rewritten(b.begin(), b.end() - 1 - 99 * 7);
  for (int i = 1; i < 100; ++i) rewritten.insert(rewritten.end(), {0x09, 0x02, 0x00, 0x00, 0x00});
  rewritten.push_back(0x0B);
  std::string error;
  EXPECT_FALSE(pio::ReadRecordStream(rewritten, &error));
  EXPECT_NE(error.find("expand"), std::string::npos) << error;
}

}  // namespace
