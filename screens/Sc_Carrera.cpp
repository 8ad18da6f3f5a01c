#include "screens/Sc_Carrera.h"

#include <cmath>

#include "manager/Sc_GameManager.h"
#include "manager/Texts.h"
#include "platform/engine/Inspect.h"
#include "platform/io/Files.h"
#include "platform/services/Services.h"
#include "screens/ScreenKit.h"
#include "screens/WatchDownload.h"

using namespace pe;
using texts::Key;

void Sc_Carrera::Reflect(Reflector<Sc_Carrera>& r) {
  r.Field("linea", &Sc_Carrera::linea)
      .Field("resumen", &Sc_Carrera::resumen)
      .Field("mejor", &Sc_Carrera::mejor)
      .Field("mejorReplay", &Sc_Carrera::mejorReplay)
      .Field("propia", &Sc_Carrera::propia)
      .Field("resbalon", &Sc_Carrera::resbalon)
      .Field("terminado", &Sc_Carrera::terminado);
  r.Op("VerMejor", &Sc_Carrera::VerMejor).Op("VerPropia", &Sc_Carrera::VerPropia);
}

namespace {

// The running game's field, read by name so that the race needs nothing of how the game
// is built.
Json GameField(World& w, const char* name) {
  GameObject* g = w.Find("Gameplay");
  Behaviour* game = g ? FindBehaviour(*g, "Sc_Gameplay") : nullptr;
  const TypeInfo::Field* f = game ? game->Type().FindField(name) : nullptr;
  return f ? f->get(*game) : Json();
}

}  // namespace

std::string Sc_Carrera::Linea(long long mine, long long best, bool es) {
  const long long d = mine - best;
  return texts::Fill(d >= 0 ? Key::RaceAhead : Key::RaceBehind, es, std::to_string(d >= 0 ? d : -d));
}

long long Sc_Carrera::At(const std::vector<long long>& curve, std::size_t k) {
  if (curve.empty()) return 0;
  return curve[std::min(k, curve.size() - 1)];
}

std::optional<int> Sc_Carrera::Slipped(const std::vector<long long>& mine, const std::vector<long long>& best) {
  if (mine.empty() || best.empty() || mine.back() >= best.back()) return std::nullopt;
  // The last second at which the player was level or ahead; behind from the next one on.
  std::size_t k = mine.size() - 1;
  while (k > 0 && mine[k] < At(best, k)) --k;
  return static_cast<int>(mine[k] < At(best, k) ? k : k + 1);
}

void Sc_Carrera::Start() {
  if (linea) screens::SetLabel(linea.get(), "");
  if (GameObject* r = resumen.get()) r->SetActive(false);
  ps::Services* s = world().services;
  Sc_GameManager* manager = Sc_GameManager::Of(world());
  // Only the day's game has a best game of the same spheres to race.
  if (!s || !manager || manager->diario.empty() || !s->leaderboards.Shared()) return;
  pedido_ = true;
  Ref<Sc_Carrera> self(this);
  s->leaderboards.FetchBest("Daily-" + manager->diario, [self](std::optional<ps::LeaderboardService::BestGame> best) {
    if (!self || !best || best->curve.empty()) return;
    self->mejor.assign(best->curve.begin(), best->curve.end());
    self->mejorReplay = best->replay;
  });
}

void Sc_Carrera::LateUpdate() {
  if (terminado || mejor.empty()) return;
  const Json played = GameField(world(), "segundosJugados"), score = GameField(world(), "puntos");
  if (!played.is_number() || !score.is_number()) return;
  const double seconds = played.get<double>();
  const long long points = std::llround(score.get<double>());
  if (propia.empty()) propia.push_back(0);
  while (static_cast<double>(propia.size()) <= seconds) propia.push_back(points);
  const bool es = screens::IsSpanish(world());
  if (linea) screens::SetLabel(linea.get(), Linea(points, At(mejor, static_cast<std::size_t>(seconds)), es));
  if (GameField(world(), "terminado") == true) {
    // The end, when it came between two seconds: as the playback of the game counts it.
    if (static_cast<double>(propia.size() - 1) < seconds) propia.push_back(points);
    Finish();
  }
}

void Sc_Carrera::Finish() {
  terminado = true;
  if (linea) screens::SetLabel(linea.get(), "");
  const auto slip = Slipped(propia, mejor);
  resbalon = slip ? *slip : -1;
  GameObject* r = resumen.get();
  if (!r || !slip) return;
  const bool es = screens::IsSpanish(world());
  const int minutes = *slip / 60, secs = *slip % 60;
  const std::string at = std::to_string(minutes) + ":" + (secs < 10 ? "0" : "") + std::to_string(secs);
  screens::SetLabel(r->Child("Text"), std::string(texts::Get(Key::RaceSlipped, es)) + ": " + at);
  screens::SetLabel(r->Child("Best/Text"), texts::Fill(Key::RaceWatchBest, es, at));
  screens::SetLabel(r->Child("Mine/Text"), texts::Fill(Key::RaceWatchMine, es, at));
  // The player's own game is kept as the last one; the best comes from the server.
  if (GameObject* b = r->Child("Best")) b->SetActive(!mejorReplay.empty() && world().watchReplay);
  if (GameObject* m = r->Child("Mine")) m->SetActive(static_cast<bool>(world().watchReplay));
  r->SetActive(true);
}

void Sc_Carrera::VerPropia() {
  if (resbalon < 0 || !world().watchReplay) return;
  // Written once the game is over, a frame after the end card appears.
  const std::string path = world().dataPath + "/replays/last.rpl";
  if (pio::Exists(path)) world().watchReplay(path, static_cast<float>(resbalon));
}

void Sc_Carrera::VerMejor() {
  if (resbalon < 0 || mejorReplay.empty()) return;
  pe::World& w = world();
  screens::DownloadAndWatch(w, mejorReplay, static_cast<float>(resbalon), [&w](std::string text, bool) {
    if (Sc_GameManager* manager = Sc_GameManager::Of(w); manager && !text.empty()) manager->ShowMessage(text);
  });
}
