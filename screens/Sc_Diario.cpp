#include "screens/Sc_Diario.h"

#include "manager/Daily.h"
#include "manager/Sc_GameManager.h"
#include "screens/ScreenKit.h"

using namespace pe;

void Sc_Diario::Reflect(Reflector<Sc_Diario>& r) {
  r.Field("titulo", &Sc_Diario::titulo)
      .Field("fecha", &Sc_Diario::fecha)
      .Field("estado", &Sc_Diario::estado)
      .Field("jugarTexto", &Sc_Diario::jugarTexto)
      .Field("hoyTexto", &Sc_Diario::hoyTexto)
      .Field("ayerTexto", &Sc_Diario::ayerTexto)
      .Field("hoy", &Sc_Diario::hoy);
  r.Op("Jugar", &Sc_Diario::Jugar)
      .Op("TablaHoy", &Sc_Diario::TablaHoy)
      .Op("TablaAyer", &Sc_Diario::TablaAyer);
}

void Sc_Diario::OnEnable() {
  hoy = daily::Today(world());
  const bool es = screens::IsSpanish(world());
  Sc_GameManager* m = Sc_GameManager::control.get();
  const bool libre = !m || m->DiarioDisponible();
  screens::SetLabel(titulo.get(), es ? "Reto diario" : "Daily challenge");
  screens::SetLabel(fecha.get(), hoy + " (UTC)");
  screens::SetLabel(estado.get(), libre ? (es ? "Todos juegan hoy las mismas esferas. Tu primera partida cuenta "
                                                "para la tabla del día."
                                              : "Everyone plays the same spheres today. Your first game counts "
                                                "for the day's board.")
                                        : (es ? "Ya jugaste la partida de hoy para la tabla. Las demás son de "
                                                "práctica."
                                              : "Today's game for the board is played. More games are practice."));
  screens::SetLabel(jugarTexto.get(), libre ? (es ? "Jugar" : "Play") : (es ? "Practicar" : "Practice"));
  screens::SetLabel(hoyTexto.get(), es ? "Tabla de hoy" : "Today's board");
  screens::SetLabel(ayerTexto.get(), es ? "Tabla de ayer" : "Yesterday's board");
}

void Sc_Diario::Jugar() {
  if (Sc_GameManager* m = Sc_GameManager::control.get()) m->PlayDaily();
}

void Sc_Diario::TablaHoy() {
  if (Sc_GameManager* m = Sc_GameManager::control.get()) m->ShowBoard(daily::Board(daily::Today(world())));
}

void Sc_Diario::TablaAyer() {
  if (Sc_GameManager* m = Sc_GameManager::control.get())
    m->ShowBoard(daily::Board(daily::DayBefore(daily::Today(world()))));
}
