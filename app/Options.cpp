#include "app/Options.h"

#include <cstdlib>
#include <string_view>

namespace app {

std::string DefaultDataDir() {
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return std::string(x) + "/pulsora";
  if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/.local/share/pulsora";
  return "pulsora-data";
}

std::string SystemLanguage(const std::optional<std::string>& lang) {
  if (lang) return *lang == "es" ? "Spanish" : "English";
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(var);
    if (!v || !*v) continue;
    std::string_view s(v);
    if (s == "C" || s.rfind("C.", 0) == 0 || s == "POSIX") continue;
    return s.rfind("es", 0) == 0 ? "Spanish" : "English";
  }
  return "English";
}

}  // namespace app
