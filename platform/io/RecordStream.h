#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

// The binary record stream that the game's record files are kept in ([MS-NRBF], the format
// of the .NET binary formatter): one object of a class whose members are primitive values,
// strings or one-dimensional arrays of primitive values.
namespace pio {

// The wire numbers of the primitive types this reader and writer handle. Char and Decimal
// (variable-length on the wire) are not among them.
enum class PrimitiveType : std::uint8_t {
  Boolean = 1,
  Byte = 2,
  Double = 6,
  Int16 = 7,
  Int32 = 8,
  Int64 = 9,
  SByte = 10,
  Single = 11,
  TimeSpan = 12,
  DateTime = 13,
  UInt16 = 14,
  UInt32 = 15,
  UInt64 = 16,
};

// Size in bytes of one value of `type` on the wire.
std::size_t PrimitiveSize(PrimitiveType type);

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(std::span<const std::uint8_t> s);

// What a member holds.
enum class MemberKind : std::uint8_t {
  Primitive,       // one value of `type`
  String,          // UTF-8 text
  PrimitiveArray,  // any number of values of `type`
};

// The C++ type that carries each wire type through the typed accessors of RecordClass.
// TimeSpan and DateTime have none; their members are still readable through `bytes`.
template <typename T>
struct PrimitiveOf;  // left undefined: other types do not compile
template <> struct PrimitiveOf<bool> { static constexpr PrimitiveType type = PrimitiveType::Boolean; };
template <> struct PrimitiveOf<std::uint8_t> { static constexpr PrimitiveType type = PrimitiveType::Byte; };
template <> struct PrimitiveOf<std::int8_t> { static constexpr PrimitiveType type = PrimitiveType::SByte; };
template <> struct PrimitiveOf<std::int16_t> { static constexpr PrimitiveType type = PrimitiveType::Int16; };
template <> struct PrimitiveOf<std::uint16_t> { static constexpr PrimitiveType type = PrimitiveType::UInt16; };
template <> struct PrimitiveOf<std::int32_t> { static constexpr PrimitiveType type = PrimitiveType::Int32; };
template <> struct PrimitiveOf<std::uint32_t> { static constexpr PrimitiveType type = PrimitiveType::UInt32; };
template <> struct PrimitiveOf<std::int64_t> { static constexpr PrimitiveType type = PrimitiveType::Int64; };
template <> struct PrimitiveOf<std::uint64_t> { static constexpr PrimitiveType type = PrimitiveType::UInt64; };
template <> struct PrimitiveOf<float> { static constexpr PrimitiveType type = PrimitiveType::Single; };
template <> struct PrimitiveOf<double> { static constexpr PrimitiveType type = PrimitiveType::Double; };

namespace detail {

template <typename T>
using UnsignedOfSize = std::conditional_t<
    sizeof(T) == 1, std::uint8_t,
    std::conditional_t<sizeof(T) == 2, std::uint16_t,
                       std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>>>;

// Values are kept little-endian whatever the host, so that floats travel bit for bit.
template <typename T>
T LoadLittle(const std::uint8_t* p) {
  if constexpr (std::is_same_v<T, bool>) {
    return p[0] != 0;
  } else {
    using U = UnsignedOfSize<T>;
    U u = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) u = static_cast<U>(u | (static_cast<U>(p[i]) << (8 * i)));
    return std::bit_cast<T>(u);
  }
}

template <typename T>
void StoreLittle(T value, std::vector<std::uint8_t>& out) {
  if constexpr (std::is_same_v<T, bool>) {
    out.push_back(value ? 1 : 0);
  } else {
    using U = UnsignedOfSize<T>;
    U u = std::bit_cast<U>(value);
    for (std::size_t i = 0; i < sizeof(T); ++i) out.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
  }
}

}  // namespace detail

// One member of a record: its name, what it holds and the value as it is on the wire.
struct RecordMember {
  std::string name;
  MemberKind kind = MemberKind::Primitive;
  PrimitiveType type = PrimitiveType::Int32;  // the value's type, or an array's element type
  bool null = false;                          // a string or array member that holds no object
  std::vector<std::uint8_t> bytes;            // little-endian value(s), or the UTF-8 text

  // The number of elements of an array member (1 for a primitive).
  std::size_t Count() const { return kind == MemberKind::String ? 0 : bytes.size() / PrimitiveSize(type); }

  bool operator==(const RecordMember&) const = default;
};

// The object a record stream carries: the class, the library (assembly) it belongs to and
// its members in declaration order. Build one with the Add calls and write it with
// WriteRecordStream; ReadRecordStream gives one back. Every member's bytes always match its
// kind and type, so the typed accessors never read out of range.
class RecordClass {
 public:
  RecordClass() = default;
  // A record of class `className` from the library `libraryName`, without members.
  RecordClass(std::string className, std::string libraryName, std::int32_t libraryId = 2,
              std::int32_t objectId = 1)
      : className(std::move(className)),
        libraryName(std::move(libraryName)),
        libraryId(libraryId),
        objectId(objectId) {}

  std::string className;
  std::string libraryName;
  std::int32_t libraryId = 2;  // positive; names the library inside the stream
  std::int32_t objectId = 1;   // the object's id in the stream, also the stream's root id

  // The members in declaration order, which is their order on the wire.
  const std::vector<RecordMember>& Members() const { return members_; }

  // Adds a primitive member at the end. Adding a name again replaces that member in place,
  // so a record never carries a name twice.
  template <typename T>
  RecordClass& Add(std::string name, T value) {
    RecordMember m{std::move(name), MemberKind::Primitive, PrimitiveOf<T>::type, false, {}};
    detail::StoreLittle<T>(value, m.bytes);
    return Put(std::move(m));
  }

  // Adds a string member (UTF-8 text), or a member that holds no string.
  RecordClass& AddString(std::string name, std::string_view text);
  RecordClass& AddNullString(std::string name);

  // Adds a member that is an array of primitive values, e.g. AddArray<float>("samples", v),
  // or one that holds no array.
  template <typename T>
  RecordClass& AddArray(std::string name, std::span<const std::type_identity_t<T>> values) {
    RecordMember m{std::move(name), MemberKind::PrimitiveArray, PrimitiveOf<T>::type, false, {}};
    m.bytes.reserve(values.size() * sizeof(T));
    for (const T& v : values) detail::StoreLittle<T>(v, m.bytes);
    return Put(std::move(m));
  }
  RecordClass& AddNullArray(std::string name, PrimitiveType elementType);

  // The member called `name`, or null when there is none.
  const RecordMember* Find(std::string_view name) const;

  // The value of the primitive member `name`; nullopt when there is no such member or it
  // holds another kind or type (an Int32 member is not read as float).
  template <typename T>
  std::optional<T> Get(std::string_view name) const {
    const RecordMember* m = Find(name);
    if (!m || m->kind != MemberKind::Primitive || m->type != PrimitiveOf<T>::type) return std::nullopt;
    return detail::LoadLittle<T>(m->bytes.data());
  }

  // The text of the string member `name`; nullopt when it is missing, not a string or null.
  std::optional<std::string> GetString(std::string_view name) const;

  // The elements of the array member `name`; nullopt when it is missing, null, or not an
  // array of T.
  template <typename T>
  std::optional<std::vector<T>> GetArray(std::string_view name) const {
    const RecordMember* m = Find(name);
    if (!m || m->kind != MemberKind::PrimitiveArray || m->null || m->type != PrimitiveOf<T>::type)
      return std::nullopt;
    std::vector<T> values;
    values.reserve(m->Count());
    for (std::size_t i = 0; i < m->bytes.size(); i += sizeof(T)) values.push_back(detail::LoadLittle<T>(&m->bytes[i]));
    return values;
  }

  bool operator==(const RecordClass&) const = default;

 private:
  friend std::optional<RecordClass> ReadRecordStream(std::span<const std::uint8_t> bytes,
                                                     std::string* error);
  RecordClass& Put(RecordMember member);

  std::vector<RecordMember> members_;
};

// The complete stream for `record`: header, library, the class record with its member
// values, then the arrays its members refer to, and the end record. The same record always
// gives the same bytes; lengths take the shortest prefix.
std::vector<std::uint8_t> WriteRecordStream(const RecordClass& record);

// Reads a stream whose root object is one class record of primitive, string and primitive
// array members. Accepts everything the format allows for such a stream (length prefixes
// of up to five bytes, any library id and name, libraries announced anywhere between
// records, strings shared by reference, null members). Anything else, including a stream
// cut short or with bytes after its end record, gives nullopt and, when `error` is not
// null, a message saying what is wrong and where.
std::optional<RecordClass> ReadRecordStream(std::span<const std::uint8_t> bytes, std::string* error);

// Reads a stream whose root object must be the class `className` with exactly
// `memberCount` members; otherwise none, and `error` says which of those failed.
std::optional<RecordClass> ReadRecordOfClass(std::span<const std::uint8_t> bytes, const std::string& className,
                                             std::size_t memberCount, std::string* error);

}  // namespace pio
