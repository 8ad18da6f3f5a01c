#include "screens/Sc_EstadoPartida.h"

#include <algorithm>

#include "manager/Texts.h"
#include "platform/services/Services.h"
#include "screens/ScreenKit.h"

using namespace pe;
using texts::Key;
using State = ps::LeaderboardService::RunStanding::State;

void Sc_EstadoPartida::Reflect(Reflector<Sc_EstadoPartida>& r) { r.Field("texto", &Sc_EstadoPartida::texto); }

std::optional<int> Sc_EstadoPartida::TopPercent(int rank, std::optional<int> size) {
  if (!size || *size <= 0 || rank <= 0 || rank > *size) return std::nullopt;
  // Rounded up, so that nobody outside the best tenth reads "Top 10 %"; the first is never
  // "Top 0 %".
  return std::max(1, static_cast<int>((static_cast<long long>(rank) * 100 + *size - 1) / *size));
}

std::string Sc_EstadoPartida::Texto(const ps::LeaderboardService::RunStanding& s, bool es) {
  switch (s.state) {
    case State::None:
      return {};
    case State::Offline:
      return texts::Get(Key::RunOffline, es);
    case State::Sending:
      // A try that found no server: the report waits on the device for the next sign-in.
      return texts::Get(s.reason.empty() ? Key::RunSending : Key::RunWaiting, es);
    case State::Checking:
      return texts::Get(Key::RunChecking, es);
    case State::Ranked: {
      if (!s.rank) return texts::Get(Key::RunCounted, es);
      std::string line = texts::Fill(Key::RunRanked, es, std::to_string(*s.rank));
      if (auto top = TopPercent(*s.rank, s.size))
        line += "  ·  " + texts::Fill(Key::TopPercent, es, std::to_string(*top));
      return line;
    }
    case State::NotCounted:
      break;
  }
  static const std::pair<const char*, Key> kReasons[] = {
      {"mismatch", Key::RunMismatch}, {"copied", Key::RunCopied},     {"outdated", Key::RunOutdated},
      {"expired", Key::RunExpired},   {"unchecked", Key::RunUnchecked},
  };
  for (const auto& [reason, key] : kReasons)
    if (s.reason == reason) return texts::Get(key, es);
  return texts::Get(Key::RunRefused, es);  // the report itself refused (implausible, a bad ticket...)
}

void Sc_EstadoPartida::ShowStanding() {
  const ps::Services* s = world().services;
  const std::string line = s ? Texto(s->leaderboards.LastRunStanding(), screens::IsSpanish(world())) : std::string();
  if (texto && texto->text != line) screens::SetLabel(texto.get(), line);
}

void Sc_EstadoPartida::OnEnable() { ShowStanding(); }
void Sc_EstadoPartida::Update() { ShowStanding(); }
