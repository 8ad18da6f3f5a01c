#include "screens/Sc_Diario.h"

#include "manager/Daily.h"
#include "manager/Sc_GameManager.h"
#include "manager/Texts.h"
#include "screens/ScreenKit.h"

using namespace pe;

void Sc_Diario::Reflect(Reflector<Sc_Diario>& r) {
  r.Field("titulo", &Sc_Diario::titulo)
      .Field("fecha", &Sc_Diario::fecha)
      .Field("estado", &Sc_Diario::estado)
      .Field("jugarTexto", &Sc_Diario::jugarTexto)
      .Field("hoyTexto", &Sc_Diario::hoyTexto)
      .Field("ayerTexto", &Sc_Diario::ayerTexto)
      .Field("hoy", &Sc_Diario::hoy)
      .Field("sinServidor", &Sc_Diario::sinServidor);
  r.Op("Jugar", &Sc_Diario::Jugar)
      .Op("TablaHoy", &Sc_Diario::TablaHoy)
      .Op("TablaAyer", &Sc_Diario::TablaAyer);
}

void Sc_Diario::OnEnable() {
  Sc_GameManager* m = Sc_GameManager::Of(world());
  if (m && m->DailyWithoutServer() && m->DailyAttemptLeft()) world().services->leaderboards.Initialise();
  ShowToday();
}

void Sc_Diario::Update() {
  Sc_GameManager* m = Sc_GameManager::Of(world());
  if (m && m->DailyWithoutServer() != sinServidor) ShowToday();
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
}

void Sc_Diario::Jugar() {
  if (Sc_GameManager* m = Sc_GameManager::Of(world())) m->PlayDaily();
}

void Sc_Diario::TablaHoy() {
  if (Sc_GameManager* m = Sc_GameManager::Of(world())) m->ShowBoard(daily::Board(daily::Today(world())));
}

void Sc_Diario::TablaAyer() {
  if (Sc_GameManager* m = Sc_GameManager::Of(world()))
    m->ShowBoard(daily::Board(daily::DayBefore(daily::Today(world()))));
}
