#include "screens/Sc_Diario.h"

#include <chrono>

#include "manager/ColourTable.h"
#include "manager/Daily.h"
#include "manager/Sc_GameManager.h"
#include "manager/Texts.h"
#include "screens/ScreenKit.h"

using namespace pe;

namespace {

// A calendar day with a ranked game wears the good colour; the others the card's field.
const Color kJugado = colours::kTable[6];
const Color kTintaJugado{1, 1, 1, 1};
const Color kLibre{0.976f, 0.960f, 0.933f, 1};
const Color kTintaLibre{0.204f, 0.212f, 0.239f, 1};

}  // namespace

void Sc_Diario::Reflect(Reflector<Sc_Diario>& r) {
  r.Field("titulo", &Sc_Diario::titulo)
      .Field("fecha", &Sc_Diario::fecha)
      .Field("estado", &Sc_Diario::estado)
      .Field("jugarTexto", &Sc_Diario::jugarTexto)
      .Field("hoyTexto", &Sc_Diario::hoyTexto)
      .Field("ayerTexto", &Sc_Diario::ayerTexto)
      .Field("racha", &Sc_Diario::racha)
      .Field("mejor", &Sc_Diario::mejor)
      .Field("partidas", &Sc_Diario::partidas)
      .Field("rachaTexto", &Sc_Diario::rachaTexto)
      .Field("mejorTexto", &Sc_Diario::mejorTexto)
      .Field("partidasTexto", &Sc_Diario::partidasTexto)
      .Field("cuentaAtras", &Sc_Diario::cuentaAtras)
      .Field("pasadosTexto", &Sc_Diario::pasadosTexto)
      .Field("hoy", &Sc_Diario::hoy)
      .Field("sinServidor", &Sc_Diario::sinServidor)
      .Field("rachaActual", &Sc_Diario::rachaActual)
      .Field("rachaMejor", &Sc_Diario::rachaMejor)
      .Field("jugadas", &Sc_Diario::jugadas);
  r.Op("Jugar", &Sc_Diario::Jugar)
      .Op("TablaHoy", &Sc_Diario::TablaHoy)
      .Op("TablaAyer", &Sc_Diario::TablaAyer)
      .Op("PracticarDia", &Sc_Diario::PracticarDia);
}

void Sc_Diario::OnEnable() {
  Sc_GameManager* m = Sc_GameManager::Of(world());
  if (m && m->DailyWithoutServer() && m->DailyAttemptLeft()) world().services->leaderboards.Initialise();
  ShowToday();
}

void Sc_Diario::Update() {
  Sc_GameManager* m = Sc_GameManager::Of(world());
  // Midnight (UTC) while the card is up brings a new day, and its attempt.
  if ((m && m->DailyWithoutServer() != sinServidor) || daily::Today(world()) != hoy) ShowToday();
  ShowCountdown();
}

// Seconds of the UTC day left, from the system clock (a fixed date leaves the time of day
// to the clock).
static long SecondsLeftToday() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  return daily::SecondsToNextDay(std::chrono::duration_cast<std::chrono::seconds>(now).count());
}

void Sc_Diario::ShowCountdown() {
  const long left = SecondsLeftToday();
  if (left == shownSecond_) return;
  shownSecond_ = left;
  screens::SetLabel(cuentaAtras.get(), texts::Fill(texts::Key::DailyNextIn, screens::IsSpanish(world()), daily::Clock(left)));
}

void Sc_Diario::ShowToday() {
  using texts::Key;
  hoy = daily::Today(world());
  const bool es = screens::IsSpanish(world());
  Sc_GameManager* m = Sc_GameManager::Of(world());
  const bool libre = !m || m->DailyAttemptLeft();
  sinServidor = m && m->DailyWithoutServer();
  const Key dice = !libre ? Key::DailyGamePlayed : sinServidor ? Key::DailyServerAway : Key::DailyFirstGameCounts;
  screens::SetLabel(titulo.get(), texts::Get(Key::DailyTitle, es));
  screens::SetLabel(fecha.get(), texts::Date(hoy, es) + " (UTC)");
  screens::SetLabel(estado.get(), texts::Get(dice, es));
  screens::SetLabel(jugarTexto.get(), texts::Get(libre && !sinServidor ? Key::DailyPlay : Key::DailyPractice, es));
  screens::SetLabel(hoyTexto.get(), texts::Get(Key::DailyTodaysBoard, es));
  screens::SetLabel(ayerTexto.get(), texts::Get(Key::DailyYesterdaysBoard, es));

  // The habit, as kept beside the save (nothing is kept when the data folder is not).
  const daily::Record record = world().keepsData ? daily::LoadRecord(world().dataPath) : daily::Record{};
  const long today = daily::DayNumber(hoy).value_or(0);
  rachaActual = daily::Streak(record, today);
  rachaMejor = record.best;
  jugadas = record.games;
  screens::SetLabel(racha.get(), std::to_string(rachaActual));
  screens::SetLabel(mejor.get(), std::to_string(rachaMejor));
  screens::SetLabel(partidas.get(), std::to_string(jugadas));
  screens::SetLabel(rachaTexto.get(), texts::Get(Key::DailyStreak, es));
  screens::SetLabel(mejorTexto.get(), texts::Get(Key::DailyBestStreak, es));
  screens::SetLabel(partidasTexto.get(), texts::Get(Key::DailyGames, es));
  screens::SetLabel(pasadosTexto.get(), texts::Get(Key::DailyPastDays, es));
  shownSecond_ = -1;
  ShowCountdown();

  // Each past day shows its day of the month; a day with a ranked game is marked.
  GameObject* calendario = owner() ? owner()->Child("Calendario") : nullptr;
  const auto dias = daily::PastDays(record, today, kDias);
  for (int k = 0; calendario && k < kDias; ++k) {
    GameObject* celda = calendario->Child("Dia" + std::to_string(k));
    if (!celda) continue;
    const std::string fecha = daily::DateOf(dias[static_cast<size_t>(k)].day);
    const bool jugado = dias[static_cast<size_t>(k)].ranked;
    if (auto* cara = celda->Get<UiImage>()) cara->color = jugado ? kJugado : kLibre;
    // "3 ene 2027": the day above its month.
    const std::string breve = texts::Date(fecha, es, true);
    const size_t espacio = breve.find(' ');
    const std::string dia = breve.substr(0, espacio), mes = breve.substr(espacio + 1, breve.rfind(' ') - espacio - 1);
    for (const char* parte : {"Text", "Mes"}) {
      GameObject* t = celda->Child(parte);
      if (!t) continue;
      screens::SetLabel(t, parte[0] == 'T' ? dia : mes);
      if (auto* texto = t->Get<Text>()) texto->color = jugado ? kTintaJugado : kTintaLibre;
    }
  }
}

void Sc_Diario::Jugar() {
  if (Sc_GameManager* m = Sc_GameManager::Of(world())) m->PlayDaily();
}

void Sc_Diario::TablaHoy() {
  if (Sc_GameManager* m = Sc_GameManager::Of(world())) m->ShowBoard(daily::Board(daily::Today(world())));
}

void Sc_Diario::PracticarDia(int k) {
  if (k < 0 || k >= kDias) return;
  const long today = daily::DayNumber(daily::Today(world())).value_or(0);
  if (Sc_GameManager* m = Sc_GameManager::Of(world())) m->PlayDailyOf(daily::DateOf(today - kDias + k));
}

void Sc_Diario::TablaAyer() {
  if (Sc_GameManager* m = Sc_GameManager::Of(world()))
    m->ShowBoard(daily::Board(daily::DayBefore(daily::Today(world()))));
}
