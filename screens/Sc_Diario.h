#pragma once
#include <string>

#include "platform/engine/World.h"

// The daily challenge's card on the main screen: today's UTC date, whether today's ranked
// attempt is still to be played, the habit (the streak of days in a row with a ranked game,
// the best streak, the daily games played, the time left to the next day's seed) and the
// ways on: play it, today's board, yesterday's, or a past day of the calendar as practice.
// With shared boards out of reach it says, before the game starts, that the game will be
// practice (a ranked game needs the server's ticket); it tries to reach them as it opens
// and follows while it is up. Its texts follow the system language.
class Sc_Diario : public pe::BehaviourOf<Sc_Diario> {
 public:
  static constexpr const char* kTypeName = "Sc_Diario";
  static void Reflect(pe::Reflector<Sc_Diario>& r);

  // Set by the layout: the card's labels and buttons' captions.
  pe::Ref<pe::Text> titulo;
  pe::Ref<pe::Text> fecha;
  pe::Ref<pe::Text> estado;
  pe::Ref<pe::Text> jugarTexto;
  pe::Ref<pe::Text> hoyTexto;
  pe::Ref<pe::Text> ayerTexto;
  // The habit's numbers and captions, the countdown and the calendar's title.
  pe::Ref<pe::Text> racha;
  pe::Ref<pe::Text> mejor;
  pe::Ref<pe::Text> partidas;
  pe::Ref<pe::Text> rachaTexto;
  pe::Ref<pe::Text> mejorTexto;
  pe::Ref<pe::Text> partidasTexto;
  pe::Ref<pe::Text> cuentaAtras;
  pe::Ref<pe::Text> pasadosTexto;
  // The calendar: kDias cells "Calendario/Dia0".. of the card, oldest first, the day
  // before today last.
  static constexpr int kDias = 14;
  // The habit as the card last showed it.
  int rachaActual = 0;
  int rachaMejor = 0;
  int jugadas = 0;
  // The day the card shows, as it last filled its texts, and whether it said the server
  // is out of reach.
  std::string hoy;
  bool sinServidor = false;

  // Each time the card opens it reads the date and the attempt afresh.
  void OnEnable() override;
  // The server coming back (or going) while the card is up changes what it offers.
  void Update() override;
  // Today's game: ranked while today's attempt is unspent, practice after.
  void Jugar();
  // The board of today / of yesterday on the leaderboard screen.
  void TablaHoy();
  void TablaAyer();
  // The calendar's cell `k` (0 to kDias - 1): that day's seed, as practice.
  void PracticarDia(int k);

 private:
  void ShowToday();
  void ShowCountdown();
  long shownSecond_ = -1;
};
