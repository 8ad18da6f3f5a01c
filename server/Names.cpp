#include "server/Names.h"

#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/uspoof.h>
#include <unicode/utf16.h>

#include <fstream>
#include <stdexcept>

#include "server/Crypto.h"

namespace srv {

namespace {

const char* const kLength = "a name has 3 to 16 characters";
const char* const kCharacters = "letters, digits, spaces, _ and - only";

// Words no player may take, in any look-alike spelling: they would pass for the game's own
// voice on the boards.
const char* const kReserved[] = {"admin",  "administrator", "moderator", "support", "system",
                                 "pulsora", "staff",        "official",  "operator", "sysop",   "root",
                                 "helpdesk", "gamemaster"};

// More marks than this on one letter only serve to draw over the neighbouring lines; the
// most a script needs (a Vietnamese vowel, an Indic syllable) is two or three.
constexpr int kMaxMarks = 4;

// Decodes UTF-8 strictly (no overlong forms, no surrogates); none for anything else.
std::optional<std::u32string> Decode(const std::string& s) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (!len || i + len > s.size()) return std::nullopt;
    char32_t cp = len == 1 ? c : c & (0x7F >> len);
    for (int k = 1; k < len; ++k) {
      unsigned char d = static_cast<unsigned char>(s[i + k]);
      if ((d >> 6) != 2) return std::nullopt;
      cp = (cp << 6) | (d & 0x3F);
    }
    static const char32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < minimum[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
    out.push_back(cp);
    i += len;
  }
  return out;
}

std::string Encode(const std::u32string& s) {
  std::string out;
  for (char32_t cp : s) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

std::u16string ToUtf16(const std::u32string& s) {
  std::u16string out;
  for (char32_t cp : s) {
    if (cp < 0x10000) {
      out += static_cast<char16_t>(cp);
    } else {
      out += static_cast<char16_t>(U16_LEAD(cp));
      out += static_cast<char16_t>(U16_TRAIL(cp));
    }
  }
  return out;
}

std::u32string ToUtf32(const std::u16string& s) {
  std::u32string out;
  for (int32_t i = 0, n = static_cast<int32_t>(s.size()); i < n;) {
    UChar32 cp;
    U16_NEXT(s.data(), i, n, cp);
    out += static_cast<char32_t>(cp);
  }
  return out;
}

void Check(UErrorCode e, const char* what) {
  if (U_FAILURE(e)) throw std::runtime_error(std::string("names: ") + what + ": " + u_errorName(e));
}

// Runs an ICU function that writes UTF-16 twice: once to learn the length, once to write.
template <typename F>
std::u16string Preflighted(F&& write, const char* what) {
  UErrorCode e = U_ZERO_ERROR;
  int32_t len = write(nullptr, 0, &e);
  if (e != U_BUFFER_OVERFLOW_ERROR) Check(e, what);
  std::u16string out(static_cast<std::size_t>(len), u'\0');
  e = U_ZERO_ERROR;
  write(out.data(), len, &e);
  Check(e, what);
  return out;
}

std::u16string Normalized(const UNormalizer2* form, const std::u16string& s) {
  return Preflighted([&](UChar* out, int32_t cap, UErrorCode* e) {
    return unorm2_normalize(form, s.data(), static_cast<int32_t>(s.size()), out, cap, e);
  }, "normalize");
}

const UNormalizer2* Nfc() {
  static const UNormalizer2* nfc = [] {
    UErrorCode e = U_ZERO_ERROR;
    const UNormalizer2* n = unorm2_getNFCInstance(&e);
    Check(e, "NFC");
    return n;
  }();
  return nfc;
}

// Case folding with compatibility forms: fullwidth and mathematical letters become plain.
const UNormalizer2* Folding() {
  static const UNormalizer2* fold = [] {
    UErrorCode e = U_ZERO_ERROR;
    const UNormalizer2* n = unorm2_getNFKCCasefoldInstance(&e);
    Check(e, "NFKC_Casefold");
    return n;
  }();
  return fold;
}

// One spoof checker per thread: opening one loads ICU's data once, and a checker that
// nobody changes is never shared between threads here.
std::u16string Skeleton(const std::u16string& s) {
  struct Checker {
    USpoofChecker* sc;
    Checker() {
      UErrorCode e = U_ZERO_ERROR;
      sc = uspoof_open(&e);
      Check(e, "spoof checker");
    }
    ~Checker() { uspoof_close(sc); }
  };
  thread_local Checker checker;
  return Preflighted([&](UChar* out, int32_t cap, UErrorCode* e) {
    return uspoof_getSkeleton(checker.sc, 0, s.data(), static_cast<int32_t>(s.size()), out, cap, e);
  }, "skeleton");
}

// What two spellings that look alike have in common: folded, reduced to the confusable
// skeleton, and folded again (a skeleton keeps case: "0" becomes "O").
std::string Key(const std::u32string& word) {
  return Encode(ToUtf32(Normalized(Folding(), Skeleton(Normalized(Folding(), ToUtf16(word))))));
}

int Graphemes(const std::u16string& s) {
  UErrorCode e = U_ZERO_ERROR;
  UBreakIterator* it = ubrk_open(UBRK_CHARACTER, "", s.data(), static_cast<int32_t>(s.size()), &e);
  Check(e, "break iterator");
  int n = 0;
  ubrk_first(it);
  while (ubrk_next(it) != UBRK_DONE) ++n;
  ubrk_close(it);
  return n;
}

bool Separator(char32_t cp) { return cp == ' ' || cp == '_' || cp == '-'; }

std::u32string WithoutSeparators(const std::u32string& s) {
  std::u32string out;
  for (char32_t cp : s)
    if (!Separator(cp) && !u_isUWhiteSpace(static_cast<UChar32>(cp))) out += cp;
  return out;
}

std::u32string WithoutOuterDigits(const std::u32string& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && s[b] >= '0' && s[b] <= '9') ++b;
  while (e > b && s[e - 1] >= '0' && s[e - 1] <= '9') --e;
  return s.substr(b, e - b);
}

// The keys a listed word is matched by: the whole name run together, and each of its words,
// also without the digits around it ("Admin 2", "x_admin_x", "Ad min", "adm1n" stays).
std::vector<std::string> NameKeys(const std::u32string& name) {
  std::vector<std::u32string> parts{WithoutSeparators(name)};
  std::u32string word;
  for (std::size_t i = 0; i <= name.size(); ++i) {
    if (i < name.size() && !Separator(name[i])) {
      word += name[i];
    } else if (!word.empty()) {
      parts.push_back(std::move(word));
      word.clear();
    }
  }
  std::vector<std::string> keys;
  for (const auto& p : parts)
    for (const auto& form : {p, WithoutOuterDigits(p)})
      if (!form.empty()) keys.push_back(Key(form));
  return keys;
}

std::optional<std::string> ListedKey(const std::string& word) {
  auto cps = Decode(word);
  if (!cps) return std::nullopt;
  auto joined = WithoutSeparators(ToUtf32(Normalized(Nfc(), ToUtf16(*cps))));
  if (joined.empty()) return std::nullopt;
  return Key(joined);
}

}  // namespace

NamePolicy::NamePolicy(const std::vector<std::string>& blocked) {
  for (const char* w : kReserved) reserved_.insert(*ListedKey(w));
  for (const auto& w : blocked)
    if (auto key = ListedKey(w)) blocked_.insert(*key);
}

std::optional<std::string> NamePolicy::Clean(const std::string& raw, std::string* why) const {
  auto fail = [&](const char* reason) -> std::optional<std::string> {
    if (why) *why = reason;
    return std::nullopt;
  };
  // Sixteen characters of four code points each, in four bytes, with room for spaces.
  if (raw.size() > 256) return fail(kLength);
  auto decoded = Decode(raw);
  if (!decoded) return fail("a name must be UTF-8 text");
  for (char32_t cp : *decoded)
    if (u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_DEFAULT_IGNORABLE_CODE_POINT))
      return fail("invisible characters are not allowed");
  std::u32string name = ToUtf32(Normalized(Nfc(), ToUtf16(*decoded)));

  std::size_t begin = 0, end = name.size();
  while (begin < end && u_isUWhiteSpace(static_cast<UChar32>(name[begin]))) ++begin;
  while (end > begin && u_isUWhiteSpace(static_cast<UChar32>(name[end - 1]))) --end;
  std::u32string kept;
  bool onLetter = false;  // the last character is a letter or one of its marks
  int marks = 0;
  for (std::size_t i = begin; i < end; ++i) {
    const char32_t cp = name[i];
    const auto type = static_cast<UCharCategory>(u_charType(static_cast<UChar32>(cp)));
    if (type == U_SPACE_SEPARATOR) {
      // Any space an input method types is a space, and a run of them is one.
      if (!kept.empty() && kept.back() != ' ') kept += ' ';
      onLetter = false;
      continue;
    }
    if (type == U_NON_SPACING_MARK || type == U_COMBINING_SPACING_MARK) {
      if (!onLetter) return fail("an accent or mark must follow a letter");
      if (++marks > kMaxMarks) return fail("at most 4 marks on a letter");
    } else if (U_MASK(type) & U_GC_L_MASK) {
      onLetter = true;
      marks = 0;
    } else if ((cp >= '0' && cp <= '9') || cp == '_' || cp == '-') {
      onLetter = false;
    } else {
      return fail(kCharacters);
    }
    kept += cp;
  }
  const int length = Graphemes(ToUtf16(kept));
  if (length < kMinNameLength || length > kMaxNameLength) return fail(kLength);

  const auto keys = NameKeys(kept);
  auto listed = [&](const std::set<std::string>& words) {
    for (const auto& k : keys)
      if (words.count(k)) return true;
    return false;
  };
  if (listed(reserved_)) return fail("this name is reserved");
  if (listed(blocked_)) return fail("this name is not allowed");
  return Encode(kept);
}

std::vector<std::string> NamePolicy::ReadWords(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read the blocked names in " + path);
  std::vector<std::string> words;
  std::string line;
  while (std::getline(in, line)) {
    auto b = line.find_first_not_of(" \t\r");
    if (b == std::string::npos || line[b] == '#') continue;
    words.push_back(line.substr(b, line.find_last_not_of(" \t\r") + 1 - b));
  }
  return words;
}

std::optional<std::string> CleanName(const std::string& raw, std::string* why) {
  static const NamePolicy policy;
  return policy.Clean(raw, why);
}

std::string DefaultName() {
  static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";  // no look-alikes
  std::string name = "Player-";
  for (auto b : RandomBytes(4)) name.push_back(alphabet[b % 32]);
  return name;
}

}  // namespace srv
