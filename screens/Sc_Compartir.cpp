#include "screens/Sc_Compartir.h"

#include "gameplay/Layers.h"
#include "manager/Daily.h"
#include "manager/Sc_GameManager.h"
#include "manager/Texts.h"
#include "platform/services/Services.h"
#include "screens/ScreenKit.h"
#include "screens/Sc_EstadoPartida.h"

using namespace pe;
using texts::Key;
using State = ps::LeaderboardService::RunStanding::State;

void Sc_Compartir::Reflect(Reflector<Sc_Compartir>& r) {
  r.Field("modo", &Sc_Compartir::modo).Field("puntos", &Sc_Compartir::puntos).Field("texto", &Sc_Compartir::texto);
  r.Op("Compartir", &Sc_Compartir::Compartir);
}

std::string Sc_Compartir::Linea(const std::string& mode, const std::string& score,
                                const ps::LeaderboardService::RunStanding& s, int streak, const std::string& link,
                                bool es) {
  std::string line = std::string(texts::Get(Key::GameName, es)) + " · " + mode + ": ";
  try {
    line += texts::Fill(Key::SharePoints, es, std::to_string(std::stoll(score)));
  } catch (...) {
    line += score;
  }
  if (s.state == State::Ranked && s.rank) {
    line += " · #" + std::to_string(*s.rank);
    if (auto top = Sc_EstadoPartida::TopPercent(*s.rank, s.size))
      line += " · " + texts::Fill(Key::TopPercent, es, std::to_string(*top));
  }
  if (streak > 0) line += " · " + texts::Fill(Key::ShareStreak, es, std::to_string(streak));
  if (!link.empty()) line += " " + link;
  return line;
}

void Sc_Compartir::OnEnable() {
  if (texto) screens::SetLabel(texto.get(), texts::Get(Key::Share, screens::IsSpanish(world())));
}

void Sc_Compartir::Compartir() {
  ps::Services* s = world().services;
  if (!s) return;
  const bool es = screens::IsSpanish(world());
  const auto standing = s->leaderboards.LastRunStanding();
  // Only a ranked game is one the server keeps to be watched.
  const std::string link =
      standing.state == State::Ranked ? s->leaderboards.WatchLink(standing.replay) : std::string();
  // After a daily game, the days in a row the player has played the day's ranked game.
  int streak = 0;
  Sc_GameManager* manager = Sc_GameManager::Of(world());
  if (manager && !manager->diario.empty() && world().keepsData)
    if (auto today = daily::DayNumber(daily::Today(world())))
      streak = daily::Streak(daily::LoadRecord(world().dataPath), *today);
  ps::ShareCard card{Linea(modo ? modo->text : "", puntos ? puntos->text : "", standing, streak, link, es), {}};
  // The card as it stands on the screen: scores and the mode, the field dimmed behind it —
  // without its spheres after a daily game, whose field every player is still to play.
  std::string error;
  const std::string picture = world().dataPath + "/share.png";
  auto shown = world().hiddenFromView;
  if (manager && !manager->diario.empty())
    world().hiddenFromView = [shown](const GameObject& o) { return o.tag == layers::kSphereTag || (shown && shown(o)); };
  if (world().keepsData && world().captureScreen && world().captureScreen(picture, &error)) card.picture = picture;
  world().hiddenFromView = shown;
  const std::string outcome = s->share.Share(std::move(card));
  if (texto)
    screens::SetLabel(texto.get(), texts::Get(outcome == "copied"   ? Key::Copied
                                              : outcome == "shared" ? Key::Share
                                                                    : Key::ShareFailed,
                                              es));
}
