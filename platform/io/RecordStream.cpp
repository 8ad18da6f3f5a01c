#include "platform/io/RecordStream.h"

#include <limits>
#include <map>
#include <set>
#include <utility>

namespace pio {
namespace {

// Record type bytes.
constexpr std::uint8_t kHeaderRecord = 0;
constexpr std::uint8_t kClassWithMembersAndTypes = 5;
constexpr std::uint8_t kObjectString = 6;
constexpr std::uint8_t kMemberReference = 9;
constexpr std::uint8_t kObjectNull = 10;
constexpr std::uint8_t kMessageEnd = 11;
constexpr std::uint8_t kLibrary = 12;
constexpr std::uint8_t kArraySinglePrimitive = 15;

// Member kind bytes of a class record.
constexpr std::uint8_t kBinaryPrimitive = 0;
constexpr std::uint8_t kBinaryString = 1;
constexpr std::uint8_t kBinaryPrimitiveArray = 7;

// Shared objects may be referenced by several members, and each member gets its own copy;
// past this many bytes per byte of input a stream is treated as an attempt to exhaust
// memory rather than a record.
constexpr std::size_t kExpansionLimit = 8;

bool IsSupportedPrimitive(std::uint8_t t) {
  switch (static_cast<PrimitiveType>(t)) {
    case PrimitiveType::Boolean:
    case PrimitiveType::Byte:
    case PrimitiveType::Double:
    case PrimitiveType::Int16:
    case PrimitiveType::Int32:
    case PrimitiveType::Int64:
    case PrimitiveType::SByte:
    case PrimitiveType::Single:
    case PrimitiveType::TimeSpan:
    case PrimitiveType::DateTime:
    case PrimitiveType::UInt16:
    case PrimitiveType::UInt32:
    case PrimitiveType::UInt64:
      return true;
  }
  return false;
}

}  // namespace

bool IsValidUtf8(std::span<const std::uint8_t> s) {
  std::size_t i = 0;
  while (i < s.size()) {
    std::uint8_t b = s[i];
    if (b < 0x80) {
      ++i;
      continue;
    }
    std::size_t extra;
    std::uint32_t cp;
    if (b >= 0xC2 && b <= 0xDF) {
      extra = 1;
      cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      extra = 2;
      cp = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      extra = 3;
      cp = b & 0x07;
    } else {
      return false;
    }
    if (s.size() - i <= extra) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      std::uint8_t c = s[i + k];
      if ((c & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (c & 0x3F);
    }
    if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += extra + 1;
  }
  return true;
}

namespace {

class Output {
 public:
  void U8(std::uint8_t v) { bytes_.push_back(v); }
  void I32(std::int32_t v) { detail::StoreLittle<std::int32_t>(v, bytes_); }
  void Raw(std::span<const std::uint8_t> b) { bytes_.insert(bytes_.end(), b.begin(), b.end()); }
  void String(std::string_view s) {
    auto n = static_cast<std::uint32_t>(s.size());
    do {
      std::uint8_t b = n & 0x7F;
      n >>= 7;
      U8(n ? (b | 0x80) : b);
    } while (n);
    Raw({reinterpret_cast<const std::uint8_t*>(s.data()), s.size()});
  }
  std::vector<std::uint8_t> Take() { return std::move(bytes_); }

 private:
  std::vector<std::uint8_t> bytes_;
};

// A bounds-checked view of the input. Every read checks what is left first; the first
// failure's message is kept and every later read fails too.
class Input {
 public:
  explicit Input(std::span<const std::uint8_t> data) : data_(data) {}

  std::size_t Left() const { return data_.size() - pos_; }
  bool AtEnd() const { return pos_ == data_.size(); }
  const std::string& Error() const { return error_; }

  bool Fail(const std::string& message) {
    if (error_.empty()) error_ = message + " (at byte " + std::to_string(pos_) + ")";
    return false;
  }
  // For checks made after the whole stream has been read, where a position says nothing.
  bool FailWhole(const std::string& message) {
    if (error_.empty()) error_ = message;
    return false;
  }

  bool U8(std::uint8_t& v, const char* what) {
    if (!Need(1, what)) return false;
    v = data_[pos_++];
    return true;
  }
  bool I32(std::int32_t& v, const char* what) {
    if (!Need(4, what)) return false;
    v = detail::LoadLittle<std::int32_t>(&data_[pos_]);
    pos_ += 4;
    return true;
  }
  bool Bytes(std::size_t n, std::vector<std::uint8_t>& out, const char* what) {
    if (!Need(n, what)) return false;
    out.assign(data_.begin() + static_cast<std::ptrdiff_t>(pos_),
               data_.begin() + static_cast<std::ptrdiff_t>(pos_ + n));
    pos_ += n;
    return true;
  }
  // A length-prefixed UTF-8 string.
  bool String(std::string& out, const char* what) {
    std::uint32_t n = 0;
    if (!Length(n, what)) return false;
    if (!Need(n, what)) return false;
    auto text = data_.subspan(pos_, n);
    if (!IsValidUtf8(text)) return Fail(std::string(what) + " is not valid UTF-8");
    out.assign(reinterpret_cast<const char*>(text.data()), text.size());
    pos_ += n;
    return true;
  }

 private:
  bool Need(std::size_t n, const char* what) {
    if (n <= Left()) return true;
    return Fail(std::string("stream ends inside ") + what + " (" + std::to_string(n) + " bytes wanted, " +
                std::to_string(Left()) + " left)");
  }
  // 7 bits per byte, low bits first, at most five bytes and at most 2^31 - 1.
  bool Length(std::uint32_t& n, const char* what) {
    n = 0;
    for (int i = 0; i < 5; ++i) {
      std::uint8_t b = 0;
      if (!U8(b, what)) return false;
      if (i == 4 && b > 0x07) return Fail(std::string("length prefix of ") + what + " is out of range");
      n |= static_cast<std::uint32_t>(b & 0x7F) << (7 * i);
      if (!(b & 0x80)) return true;
    }
    return Fail(std::string("length prefix of ") + what + " is out of range");
  }

  std::span<const std::uint8_t> data_;
  std::size_t pos_ = 0;
  std::string error_;
};

// A string or array record, kept until every reference has been matched to one.
struct StoredObject {
  MemberKind kind = MemberKind::String;
  PrimitiveType type = PrimitiveType::Int32;
  std::vector<std::uint8_t> bytes;
  bool inlineInMember = false;  // a string written as a member's value, not after the class
  bool referenced = false;
};

class Parser {
 public:
  explicit Parser(std::span<const std::uint8_t> bytes) : in_(bytes), inputSize_(bytes.size()) {}

  // Fills `record` (its identity) and `members` from the whole stream; false on the first
  // fault, with the message in Error().
  bool Run(RecordClass& record, std::vector<RecordMember>& members) {
    return Header() && Root(members, record) && Trailer() && Resolve(members);
  }

  const std::string& Error() const { return in_.Error(); }

 private:
  bool Header() {
    std::uint8_t type = 0;
    std::int32_t headerId = 0, major = 0, minor = 0;
    if (!in_.U8(type, "header record")) return false;
    if (type != kHeaderRecord)
      return in_.Fail("not a record stream: first record type " + std::to_string(type));
    if (!in_.I32(rootId_, "root id") || !in_.I32(headerId, "header id") || !in_.I32(major, "major version") ||
        !in_.I32(minor, "minor version"))
      return false;
    if (major != 1 || minor != 0)
      return in_.Fail("unsupported stream version " + std::to_string(major) + "." + std::to_string(minor));
    return true;
  }

  bool Library() {
    std::int32_t id = 0;
    std::string name;
    if (!in_.I32(id, "library id") || !in_.String(name, "library name")) return false;
    if (id <= 0) return in_.Fail("library id " + std::to_string(id) + " is not positive");
    if (!libraries_.emplace(id, std::move(name)).second)
      return in_.Fail("library id " + std::to_string(id) + " is announced twice");
    return true;
  }

  // Reads records until one that is not a library announcement.
  bool RecordType(std::uint8_t& type, const char* what) {
    for (;;) {
      if (!in_.U8(type, what)) return false;
      if (type != kLibrary) return true;
      if (!Library()) return false;
    }
  }

  bool DefineObject(std::int32_t id, StoredObject object) {
    if (id == 0 || id == rootId_) return in_.Fail("object id " + std::to_string(id) + " is not usable");
    if (!objects_.emplace(id, std::move(object)).second)
      return in_.Fail("object id " + std::to_string(id) + " is used twice");
    return true;
  }

  bool StringObject(std::vector<std::uint8_t>* text, bool inlineInMember) {
    std::int32_t id = 0;
    std::string value;
    if (!in_.I32(id, "string object id") || !in_.String(value, "string value")) return false;
    StoredObject object;
    object.kind = MemberKind::String;
    object.bytes.assign(value.begin(), value.end());
    object.inlineInMember = inlineInMember;
    if (text) *text = object.bytes;
    return DefineObject(id, std::move(object));
  }

  bool ArrayObject() {
    std::int32_t id = 0, length = 0;
    std::uint8_t type = 0;
    if (!in_.I32(id, "array object id") || !in_.I32(length, "array length") || !in_.U8(type, "array element type"))
      return false;
    if (length < 0) return in_.Fail("array length " + std::to_string(length) + " is negative");
    if (!IsSupportedPrimitive(type)) return in_.Fail("unsupported array element type " + std::to_string(type));
    StoredObject object;
    object.kind = MemberKind::PrimitiveArray;
    object.type = static_cast<PrimitiveType>(type);
    // 64-bit arithmetic: the product cannot wrap even where size_t is 32 bits.
    std::uint64_t size = static_cast<std::uint64_t>(length) * PrimitiveSize(object.type);
    if (size > in_.Left()) return in_.Fail("array of " + std::to_string(length) + " elements does not fit in the stream");
    if (!in_.Bytes(static_cast<std::size_t>(size), object.bytes, "array values")) return false;
    if (object.type == PrimitiveType::Boolean) {
      for (std::uint8_t b : object.bytes)
        if (b > 1) return in_.Fail("array of booleans holds the value " + std::to_string(b));
    }
    return DefineObject(id, std::move(object));
  }

  bool Root(std::vector<RecordMember>& members, RecordClass& record) {
    std::uint8_t type = 0;
    if (!RecordType(type, "root record")) return false;
    if (type != kClassWithMembersAndTypes)
      return in_.Fail("root record type " + std::to_string(type) + " is not a class with member types");
    std::int32_t objectId = 0, count = 0;
    if (!in_.I32(objectId, "object id")) return false;
    if (objectId == 0 || objectId != rootId_)
      return in_.Fail("class object id " + std::to_string(objectId) + " is not the root id " + std::to_string(rootId_));
    if (!in_.String(record.className, "class name") || !in_.I32(count, "member count")) return false;
    // Each member takes at least a name length and a kind byte: a count beyond that is a
    // lie, and must be caught before anything is reserved for it.
    if (count < 0 || static_cast<std::size_t>(count) > in_.Left() / 2)
      return in_.Fail("member count " + std::to_string(count) + " does not fit in the stream");
    members.resize(static_cast<std::size_t>(count));
    std::set<std::string_view> names;
    for (RecordMember& m : members) {
      if (!in_.String(m.name, "member name")) return false;
      if (!names.insert(m.name).second) return in_.Fail("member " + m.name + " appears twice");
    }
    for (RecordMember& m : members) {
      std::uint8_t kind = 0;
      if (!in_.U8(kind, "member kind")) return false;
      switch (kind) {
        case kBinaryPrimitive: m.kind = MemberKind::Primitive; break;
        case kBinaryString: m.kind = MemberKind::String; break;
        case kBinaryPrimitiveArray: m.kind = MemberKind::PrimitiveArray; break;
        default: return in_.Fail("member " + m.name + " has the unsupported kind " + std::to_string(kind));
      }
    }
    for (RecordMember& m : members) {
      if (m.kind == MemberKind::String) continue;
      std::uint8_t t = 0;
      if (!in_.U8(t, "member type")) return false;
      if (!IsSupportedPrimitive(t))
        return in_.Fail("member " + m.name + " has the unsupported primitive type " + std::to_string(t));
      m.type = static_cast<PrimitiveType>(t);
    }
    if (!in_.I32(record.libraryId, "class library id")) return false;
    auto library = libraries_.find(record.libraryId);
    if (library == libraries_.end())
      return in_.Fail("class refers to library " + std::to_string(record.libraryId) + ", which is not announced");
    record.libraryName = library->second;
    record.objectId = objectId;
    for (std::size_t i = 0; i < members.size(); ++i) {
      if (!MemberValue(members[i], i)) return false;
    }
    return true;
  }

  bool MemberValue(RecordMember& m, std::size_t index) {
    if (m.kind == MemberKind::Primitive) {
      if (!in_.Bytes(PrimitiveSize(m.type), m.bytes, "member value")) return false;
      if (m.type == PrimitiveType::Boolean && m.bytes[0] > 1)
        return in_.Fail("boolean member " + m.name + " holds the value " + std::to_string(m.bytes[0]));
      return true;
    }
    std::uint8_t type = 0;
    if (!RecordType(type, "member value record")) return false;
    if (type == kObjectNull) {
      m.null = true;
      return true;
    }
    if (type == kMemberReference) {
      std::int32_t id = 0;
      if (!in_.I32(id, "reference id")) return false;
      if (id <= 0) return in_.Fail("reference to object id " + std::to_string(id));
      references_.emplace_back(index, id);
      return true;
    }
    if (type == kObjectString && m.kind == MemberKind::String) return StringObject(&m.bytes, true);
    return in_.Fail("member " + m.name + " holds a record of type " + std::to_string(type));
  }

  // The objects the members refer to, then the end record and nothing after it.
  bool Trailer() {
    for (;;) {
      std::uint8_t type = 0;
      if (!RecordType(type, "record type")) return false;
      if (type == kMessageEnd) break;
      if (type == kObjectString) {
        if (!StringObject(nullptr, false)) return false;
      } else if (type == kArraySinglePrimitive) {
        if (!ArrayObject()) return false;
      } else {
        return in_.Fail("unsupported record type " + std::to_string(type));
      }
    }
    if (!in_.AtEnd()) return in_.Fail(std::to_string(in_.Left()) + " bytes after the end record");
    return true;
  }

  bool Resolve(std::vector<RecordMember>& members) {
    std::size_t budget = kExpansionLimit * inputSize_;
    std::size_t used = 0;
    for (const RecordMember& m : members) used += m.bytes.size();
    for (auto [index, id] : references_) {
      RecordMember& m = members[index];
      auto it = objects_.find(id);
      if (it == objects_.end())
        return in_.FailWhole("member " + m.name + " refers to object " + std::to_string(id) + ", which is not in the stream");
      StoredObject& object = it->second;
      if (object.kind != m.kind || (m.kind == MemberKind::PrimitiveArray && object.type != m.type))
        return in_.FailWhole("member " + m.name + " refers to object " + std::to_string(id) + " of another type");
      if (used > budget || object.bytes.size() > budget - used)
        return in_.FailWhole("shared objects expand beyond " + std::to_string(kExpansionLimit) + " times the stream's size");
      used += object.bytes.size();
      m.bytes = object.bytes;
      object.referenced = true;
    }
    for (const auto& [id, object] : objects_) {
      if (!object.inlineInMember && !object.referenced)
        return in_.FailWhole("object " + std::to_string(id) + " is not referred to by any member");
    }
    return true;
  }

  Input in_;
  std::size_t inputSize_;
  std::int32_t rootId_ = 0;
  std::map<std::int32_t, std::string> libraries_;
  std::map<std::int32_t, StoredObject> objects_;
  std::vector<std::pair<std::size_t, std::int32_t>> references_;  // member index, object id
};

}  // namespace

std::size_t PrimitiveSize(PrimitiveType type) {
  switch (type) {
    case PrimitiveType::Boolean:
    case PrimitiveType::Byte:
    case PrimitiveType::SByte:
      return 1;
    case PrimitiveType::Int16:
    case PrimitiveType::UInt16:
      return 2;
    case PrimitiveType::Int32:
    case PrimitiveType::UInt32:
    case PrimitiveType::Single:
      return 4;
    case PrimitiveType::Int64:
    case PrimitiveType::UInt64:
    case PrimitiveType::Double:
    case PrimitiveType::TimeSpan:
    case PrimitiveType::DateTime:
      return 8;
  }
  return 1;
}

RecordClass& RecordClass::Put(RecordMember member) {
  for (RecordMember& m : members_) {
    if (m.name == member.name) {
      m = std::move(member);
      return *this;
    }
  }
  members_.push_back(std::move(member));
  return *this;
}

RecordClass& RecordClass::AddString(std::string name, std::string_view text) {
  return Put(RecordMember{std::move(name), MemberKind::String, PrimitiveType::Int32, false,
                          std::vector<std::uint8_t>(text.begin(), text.end())});
}

RecordClass& RecordClass::AddNullString(std::string name) {
  return Put(RecordMember{std::move(name), MemberKind::String, PrimitiveType::Int32, true, {}});
}

RecordClass& RecordClass::AddNullArray(std::string name, PrimitiveType elementType) {
  return Put(RecordMember{std::move(name), MemberKind::PrimitiveArray, elementType, true, {}});
}

const RecordMember* RecordClass::Find(std::string_view name) const {
  for (const RecordMember& m : members_)
    if (m.name == name) return &m;
  return nullptr;
}

std::optional<std::string> RecordClass::GetString(std::string_view name) const {
  const RecordMember* m = Find(name);
  if (!m || m->kind != MemberKind::String || m->null) return std::nullopt;
  return std::string(m->bytes.begin(), m->bytes.end());
}

std::vector<std::uint8_t> WriteRecordStream(const RecordClass& record) {
  Output out;
  out.U8(kHeaderRecord);
  out.I32(record.objectId);  // root id
  out.I32(-1);               // header id: no headers
  out.I32(1);                // major version
  out.I32(0);                // minor version

  out.U8(kLibrary);
  out.I32(record.libraryId);
  out.String(record.libraryName);

  const auto& members = record.Members();
  out.U8(kClassWithMembersAndTypes);
  out.I32(record.objectId);
  out.String(record.className);
  out.I32(static_cast<std::int32_t>(members.size()));
  for (const RecordMember& m : members) out.String(m.name);
  for (const RecordMember& m : members) {
    switch (m.kind) {
      case MemberKind::Primitive: out.U8(kBinaryPrimitive); break;
      case MemberKind::String: out.U8(kBinaryString); break;
      case MemberKind::PrimitiveArray: out.U8(kBinaryPrimitiveArray); break;
    }
  }
  for (const RecordMember& m : members) {
    if (m.kind != MemberKind::String) out.U8(static_cast<std::uint8_t>(m.type));
  }
  out.I32(record.libraryId);

  // Ids for the member objects count up from 1 past the root's, as the .NET writer does.
  std::int32_t nextId = 1;
  auto newId = [&] {
    if (nextId == record.objectId) ++nextId;
    return nextId++;
  };
  std::vector<std::pair<std::int32_t, const RecordMember*>> arrays;
  for (const RecordMember& m : members) {
    if (m.kind == MemberKind::Primitive) {
      out.Raw(m.bytes);
    } else if (m.null) {
      out.U8(kObjectNull);
    } else if (m.kind == MemberKind::String) {
      out.U8(kObjectString);
      out.I32(newId());
      out.String({reinterpret_cast<const char*>(m.bytes.data()), m.bytes.size()});
    } else {
      // Arrays follow the class record and the member only points at them.
      std::int32_t id = newId();
      out.U8(kMemberReference);
      out.I32(id);
      arrays.emplace_back(id, &m);
    }
  }
  for (const auto& [id, m] : arrays) {
    out.U8(kArraySinglePrimitive);
    out.I32(id);
    out.I32(static_cast<std::int32_t>(m->Count()));
    out.U8(static_cast<std::uint8_t>(m->type));
    out.Raw(m->bytes);
  }
  out.U8(kMessageEnd);
  return out.Take();
}

std::optional<RecordClass> ReadRecordStream(std::span<const std::uint8_t> bytes, std::string* error) {
  Parser parser(bytes);
  RecordClass record;
  if (!parser.Run(record, record.members_)) {
    if (error) *error = parser.Error();
    return std::nullopt;
  }
  return record;
}

std::optional<RecordClass> ReadRecordOfClass(std::span<const std::uint8_t> bytes, const std::string& className,
                                             std::size_t memberCount, std::string* error) {
  auto fail = [&](const std::string& message) -> std::optional<RecordClass> {
    if (error) *error = message;
    return std::nullopt;
  };
  std::string streamError;
  auto record = ReadRecordStream(bytes, &streamError);
  if (!record) return fail(streamError);
  if (record->className != className) return fail("the stream holds a " + record->className + ", not a " + className);
  if (record->Members().size() != memberCount)
    return fail(className + " with " + std::to_string(record->Members().size()) + " members instead of " +
                std::to_string(memberCount));
  return record;
}

}  // namespace pio
