#include "server/Names.h"

#include <locale.h>
#include <wctype.h>

#include <vector>

#include "server/Crypto.h"

namespace srv {

namespace {

// Decodes UTF-8 strictly (no overlong forms, no surrogates); none for anything else.
std::optional<std::vector<char32_t>> Decode(const std::string& s) {
  std::vector<char32_t> out;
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

// glibc's C.UTF-8 classifies every Unicode letter, whatever the process's own locale.
locale_t Utf8Locale() {
  static locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  return loc;
}

bool IsLetter(char32_t cp) {
  if ((cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z')) return true;
  if (cp < 0x80) return false;
  locale_t loc = Utf8Locale();
  return loc && iswalpha_l(static_cast<wint_t>(cp), loc);
}

bool IsDigit(char32_t cp) { return cp >= '0' && cp <= '9'; }

bool IsTrimmable(char32_t cp) {
  if (cp == ' ' || (cp >= 0x09 && cp <= 0x0D)) return true;
  locale_t loc = Utf8Locale();
  return cp >= 0x80 && loc && iswspace_l(static_cast<wint_t>(cp), loc);
}

}  // namespace

std::optional<std::string> CleanName(const std::string& raw, std::string* why) {
  auto fail = [&](const char* reason) -> std::optional<std::string> {
    if (why) *why = reason;
    return std::nullopt;
  };
  if (raw.size() > 256) return fail("a name has 3 to 16 characters");
  auto cps = Decode(raw);
  if (!cps) return fail("a name must be UTF-8 text");
  std::size_t begin = 0, end = cps->size();
  while (begin < end && IsTrimmable((*cps)[begin])) ++begin;
  while (end > begin && IsTrimmable((*cps)[end - 1])) --end;
  std::size_t count = end - begin;
  if (count < 3 || count > 16) return fail("a name has 3 to 16 characters");
  for (std::size_t i = begin; i < end; ++i) {
    char32_t cp = (*cps)[i];
    if (!IsLetter(cp) && !IsDigit(cp) && cp != ' ' && cp != '_' && cp != '-')
      return fail("a name may hold only letters, digits, spaces, '_' and '-'");
  }
  // Trimming removed whole characters at both ends, so the bytes between are the name.
  std::size_t lead = 0, trail = 0;
  for (std::size_t i = 0; i < begin; ++i) lead += (*cps)[i] < 0x80 ? 1 : (*cps)[i] < 0x800 ? 2 : (*cps)[i] < 0x10000 ? 3 : 4;
  for (std::size_t i = end; i < cps->size(); ++i) trail += (*cps)[i] < 0x80 ? 1 : (*cps)[i] < 0x800 ? 2 : (*cps)[i] < 0x10000 ? 3 : 4;
  return raw.substr(lead, raw.size() - lead - trail);
}

std::string DefaultName() {
  static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";  // no look-alikes
  std::string name = "Player-";
  for (auto b : RandomBytes(4)) name.push_back(alphabet[b % 32]);
  return name;
}

}  // namespace srv
