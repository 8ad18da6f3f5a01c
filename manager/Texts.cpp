/*
 * Holds the game's fixed lines in Spanish and English and hands them out by key, and writes a
 * calendar date in words. The lines sit in one constant table whose size and order are checked
 * against the Key enumeration while compiling, so a key's number is also its row. Get picks a
 * row's text in the language asked for, and Fill builds on Get to put a value into a line that has
 * a gap for one. Date uses month names of its own instead of the table. Nothing here changes at
 * run time, so the calls need no particular order.
 */
#include "manager/Texts.h"

#include <array>

namespace texts {

namespace {

// One row of the table. The texts are string literals, which live as long as the program, so a
// pointer to one can be handed out without copying and nobody has to free it.
struct Entry {
  // A lookup does not read this field. It is there for the order check below, which compares it
  // with the row's position.
  Key key;
  // The Spanish text. It may be the same as the English one, as for the game's name, but it has to
  // be given, because a lookup does not fall back to the other language.
  const char* es;
  // The English text. A row that left it out would still compile, with a null pointer here, and
  // Fill would then build a string from null. Neither of the checks below looks at the texts, so
  // both have to be written in each row.
  const char* en;
};

// A new text needs a key in Key and a row at the same position here. Neighbouring literals are
// joined with nothing between them, so a piece that ends between two words carries the space
// itself. Prefix and suffix rows keep their outer space for the same reason: " per game" follows a
// number directly. A {} marks the place Fill replaces. Keys with equal texts, such as HintOk and
// TutorialOk, still need a row each, since a row is found by its position.
constexpr Entry kEntries[] = {
    {Key::PrivacyQuestion,
     "Pulsora muestra anuncios para financiarse. ¿Pueden nuestros socios publicitarios usar datos de este "
     "dispositivo para mostrarte anuncios adecuados para ti? Puedes cambiar tu respuesta cuando quieras con el "
     "botón de privacidad de la pantalla principal.",
     "Pulsora shows adverts to pay for itself. May our advert partners use data about this device to show you "
     "adverts that suit you? You can change your answer at any time with the privacy button on the main screen."},
    {Key::PrivacyAccept, "Aceptar", "Accept"},
    {Key::PrivacyDecline, "Declinar", "Decline"},
    {Key::ConnectionErrorRetry, "Error de conexión, intenta más tarde", "Connection Error, try again later."},
    {Key::ConnectionError, "Connection Error", "Connection Error"},
    {Key::SaveDamaged, "Progreso ilegible. Hay una copia en la carpeta de datos.",
     "Progress could not be read. A copy is in the data folder."},
    {Key::SaveUnopened, "No se pudo abrir el progreso. No se guarda hasta reiniciar.",
     "Progress could not be opened. Not saving until restart."},

    {Key::DontOverload, "NO DEJES QUE LOS COLORES SE SOBRECARGUEN", "DON'T LET THE COLORS OVERLOAD"},
    {Key::HowToPlayButton, "Cómo Jugar", "How to Play"},
    {Key::TutorialQuestion, "¿Ver el tutorial?\nEsta partida terminará.", "Play the tutorial?\nThis game will end."},
    // Written as the skin dialog's "Si" (a text the game keeps), so that both dialogs agree.
    {Key::TutorialQuestionYes, "Si", "Yes"},
    {Key::NewRecord, "NUEVO\nRECORD", "NEW\nRECORD"},
    {Key::GoodGame, "BUEN\nJUEGO", "GOOD\nGAME"},
    {Key::RecordPrefix, "Récord: ", "Record: "},
    {Key::NormalMode, "Modo Normal", "Normal Mode"},
    {Key::CrazyMode, "Modo Crazy", "Crazy Mode"},
    {Key::BoosterHint,
     "Si tienes suficientes gemas pues <b>activar items</b>. Mejora su cantidad y duración en la sección de Items.",
     "If you have enough gems you can <b>activate boosters</b>. Upgrade its quantity and duration on the Boosters "
     "module."},
    // As the tutorial's "Ok" (a text the game keeps).
    {Key::HintOk, "Ok", "Ok"},
    {Key::TutorialOk, "Ok", "Ok"},
    {Key::TutorialPlay, "Jugar", "Play"},
    {Key::TutorialRepeat, "Repetir Tutorial", "Repeat Tutorial"},
    {Key::TutorialStep1, "¡Bienvenido! Antes de comenzar, aprendamos a jugar Pulsora.",
     "Welcome! Before you start, let’s see how to play Pulsora."},
    {Key::TutorialStep2,
     "Esferas de color aparecerán cada cierto tiempo, y el punto del juego es no dejar que se acumulen, o pierdes.",
     "Color spheres will appear every few seconds, and the point of the game is not letting them accumulate or you "
     "lose."},
    {Key::TutorialStep3,
     "Para destruir una esfera, primero selecciona en la barra de abajo el color que coincide con el color de la "
     "esfera.",
     "To destroy a sphere first select from the bar below the color that matches the sphere’s color."},
    {Key::TutorialStep4, "Ahora que tienes activado el color correspondiente, toca la esfera y desparecerá.",
     "Now that you have the matching color activated, tap the sphere and it will disappear."},
    {Key::TutorialStep5,
     "Fácil, ¿no? Sólo sigue cambiando colores y ten cuidado de NO tocar esferas de un color diferente al "
     "seleccionado.",
     "Easy right? Just keep changing colors and be careful NOT to tap a shpere while having activated a "
     "non-matching color."},
    {Key::TutorialStep6, "Si dejas que se acumulen 10 esferas del mismo color (cualquier color), PIERDES.",
     "If you let 10 spheres of the same color (any color) accumulate, YOU LOSE."},
    {Key::TutorialStep7, "Ahora puedes empezar a jugar, ¡Suerte!", "Now you can start playing. Good luck!"},

    {Key::Taunt1, "Parece que te estás aburriendo", "It seems you're getting bored"},
    {Key::Taunt2, "Veamos si puedes con esto...", "Let's see how you handle this..."},
    {Key::Taunt3, "No eres TAN bueno, ¿sabes?", "You're not THAT good, you know?"},
    {Key::Taunt4, "Apenas estamos comenzando a jugar", "We're just starting playing"},
    {Key::Taunt5, "No puedes vencerme", "You can't beat me, player"},
    {Key::Taunt6, "¡Suficiente! ¡Ya pierde!", "Enough! Lose already!"},
    {Key::Taunt7, "¿Te diviertes?", "Are you having fun?"},
    {Key::Taunt8, "Nada mal", "Not bad"},
    {Key::Taunt9, "BAIA BAIA", "Y U NO LOSE?"},

    {Key::GameName, "Pulsora", "Pulsora"},
    {Key::ModeNormal, "Normal", "Normal"},
    {Key::ModeCrazy, "Crazy", "Crazy"},
    {Key::BestPrefix, "RÉCORD: ", "BEST: "},
    {Key::ShopButton, "Tienda", "Shop"},
    {Key::RecordsButton, "Récords", "Records"},
    {Key::ExtrasTitle, "Extras", "Extras"},
    {Key::MySoundsButton, "Mis Sonidos", "My Sounds"},
    {Key::SpheresButton, "Items", "Spheres"},
    {Key::RankingsButton, "Rankings", "Rankings"},
    {Key::WatchLastGame, "Ver", "Watch"},
    {Key::WatchBestGame, "ver tu mejor partida", "watch your best game"},
    {Key::ReplayName, "repetición", "replay"},
    {Key::ReplayPaused, "(en pausa)", "(paused)"},
    {Key::ReplayEnded, "(terminada)", "(ended)"},
    {Key::ReplayPause, "Pausa", "Pause"},
    {Key::ReplayResume, "Seguir", "Resume"},
    {Key::ReplayUnplayable, "Esta partida no se puede ver: la grabó otra versión del juego, o está dañada.",
     "This game cannot be shown: another version of the game recorded it, or it is damaged."},
    // What a rewarded advert pays on the special-features screen: 100, 200 or 300 gems.
    {Key::FreeGemsRange, "+100 - 300", "+100 - 300"},
    {Key::DailyButton, "Diario", "Daily"},
    {Key::DailyTitle, "Reto diario", "Daily challenge"},
    {Key::DailyFirstGameCounts,
     "Todos juegan hoy las mismas esferas. Tu primera partida cuenta para la tabla del día.",
     "Everyone plays the same spheres today. Your first game counts for the day's board."},
    {Key::DailyGamePlayed, "Ya jugaste la partida de hoy para la tabla. Las demás son de práctica.",
     "Today's game for the board is played. More games are practice."},
    {Key::DailyPlay, "Jugar", "Play"},
    {Key::DailyPractice, "Practicar", "Practice"},
    {Key::DailyTodaysBoard, "Tabla de hoy", "Today's board"},
    {Key::DailyYesterdaysBoard, "Tabla de ayer", "Yesterday's board"},
    {Key::DailyPrefix, "Diario ", "Daily "},
    {Key::DailyRankedGame, "Intento del día", "Today's ranked try"},
    {Key::DailyPracticeGame, "Práctica", "Practice"},
    // The daily card while shared boards are configured but out of reach.
    {Key::DailyServerAway, "Sin conexión con el servidor: esta partida será de práctica y no cuenta para la tabla.",
     "The server cannot be reached: this game will be practice and does not count for the board."},
    // The habit on the daily card: a number above each caption.
    {Key::DailyStreak, "Racha", "Streak"},
    {Key::DailyBestStreak, "Mejor racha", "Best streak"},
    {Key::DailyGames, "Partidas", "Games"},
    {Key::DailyNextIn, "Nuevo reto en {}", "Next challenge in {}"},
    {Key::DailyPastDays, "Practica un día pasado", "Practise a past day"},
    // The end card of a past day's game.
    {Key::DailyPastPractice, "Práctica del {}", "Practice of {}"},
    {Key::CloudSaveTaken, "Progreso traído de la nube", "Progress brought from the cloud"},
    {Key::CloudChooseTitle, "¿Qué progreso sigue?", "Which progress goes on?"},
    {Key::CloudChooseText, "Este dispositivo y la nube cambiaron cada uno por su lado. El que no elijas se pierde.",
     "This device and the cloud both changed. The one you do not choose is lost."},
    {Key::CloudThisDevice, "Este dispositivo", "This device"},
    {Key::CloudTheCloud, "La nube", "The cloud"},
    {Key::CloudSavedOn, "Guardado el {}", "Saved {}"},
    {Key::TransferButton, "Cambiar de dispositivo", "Move to another device"},
    {Key::TransferTitle, "Código de traspaso", "Transfer code"},
    {Key::TransferExplain,
     "En tu otro dispositivo, abre Ajustes, toca «Usar un código» y escribe este código o escanéalo. Vale una vez.",
     "On your other device, open Settings, tap \"Use a code\" and type or scan this code. It works once."},
    {Key::TransferAsking, "Pidiendo el código…", "Asking for the code…"},
    {Key::TransferFailed, "No hay código ahora: el servidor no responde. Prueba más tarde.",
     "No code now: the server does not answer. Try again later."},
    {Key::TransferExpires, "Caduca el {}", "Expires {}"},
    {Key::RedeemButton, "Usar un código", "Use a code"},
    {Key::RedeemTitle, "Traer tu progreso", "Bring your progress"},
    {Key::RedeemExplain,
     "Escribe el código de tu otro dispositivo. Su cuenta y su progreso pasan aquí y sustituyen a los de este.",
     "Type the code from your other device. Its account and progress move here, in place of this one's."},
    {Key::RedeemGo, "Traer", "Bring it here"},
    {Key::RedeemWorking, "Trayendo tu cuenta…", "Bringing your account…"},
    {Key::RedeemDone, "Listo: tu cuenta y tu progreso están aquí.", "Done: your account and progress are here."},
    {Key::RedeemBadCode, "Ese código no vale: está mal escrito, ya se usó o caducó.",
     "That code does not work: mistyped, already used or expired."},
    {Key::RedeemFailed, "No se pudo traer ahora: el servidor no responde.",
     "It could not be brought now: the server does not answer."},
    {Key::AccountMoved,
     "Tu cuenta pasó a otro dispositivo. Aquí sigues jugando, con las puntuaciones en este dispositivo.",
     "Your account moved to another device. You keep playing here, with the scores kept on this device."},
    {Key::AccountNew, "Crear una cuenta nueva", "Make a new account"},

    // Under the score on the end card; each fits two lines of the card.
    {Key::RunOffline, "Jugada sin conexión: esta puntuación se queda en este dispositivo",
     "Played offline: this score stays on this device"},
    {Key::RunSending, "Enviando a la tabla…", "Sending to the board…"},
    {Key::RunWaiting, "Sin servidor ahora: se enviará cuando vuelva", "The server is away: sent when it is back"},
    {Key::RunChecking, "Puntuación enviada, comprobando…", "Score sent, checking…"},
    {Key::RunRanked, "#{} en la tabla", "#{} on the board"},
    {Key::RunCounted, "Cuenta en la tabla", "Counted on the board"},
    {Key::RunMismatch, "Sin contar: la repetición no da esta puntuación", "Score not counted: its replay gives another score"},
    {Key::RunCopied, "Sin contar: copia la partida de otro jugador", "Score not counted: it copies another player's game"},
    {Key::RunOutdated, "Sin contar: jugada con una versión anterior", "Score not counted: played on an older version"},
    {Key::RunExpired, "Sin contar: la repetición llegó tarde", "Score not counted: its replay came too late"},
    {Key::RunUnchecked, "Sin contar: el servidor no pudo comprobarla", "Score not counted: the server could not check it"},
    {Key::RunRefused, "Sin contar: el servidor no la aceptó", "Score not counted: the server refused it"},

    {Key::SettingsTitle, "Ajustes", "Settings"},
    {Key::SettingsMusic, "Música", "Music"},
    {Key::SettingsEffects, "Efectos", "Effects"},
    {Key::SettingsMute, "Silencio", "Mute"},
    {Key::SettingsFullScreen, "Pantalla completa", "Full screen"},
    {Key::SettingsColourSymbols, "Símbolos de color", "Colour symbols"},
    {Key::SettingsReduceMotion, "Reducir movimiento", "Reduce motion"},
    {Key::SettingsVibration, "Vibración", "Vibration"},
    {Key::SettingsKeys, "M silencio · F11 pantalla completa\nEsc, P o Espacio pausa · 1 a 7 colores",
     "M mute · F11 full screen\nEsc, P or Space pause · 1 to 7 colours"},
    {Key::PauseKey, "Esc", "Esc"},

    // A Spanish game's pause panel keeps the lower-case words it has always had.
    {Key::PauseContinue, "continuar", "Continue"},
    {Key::PauseRetry, "reiniciar", "Retry"},
    {Key::PauseExit, "salir", "Menu"},

    {Key::ShopTitle, "ITEMS", "UPGRADES"},
    {Key::ShopSubtitle, "cambia tus Gemas por mejoras a tus ítems", "trade your Gems for item upgrades"},
    {Key::MultiplierName, "Multiplicador ++", "Multiplier ++"},
    {Key::MultiplierExplanation, "Tu multiplicador es multiplicado por otros 10",
     "You multiplier is multiplied by 10 more"},
    {Key::SlowMotionName, "Momento de Piedad", "Mercy Time"},
    {Key::SlowMotionExplanation, "No aparecerán nuevas esferas", "No new spheres spawn"},
    {Key::RainbowName, "Beat Arcoiris", "Rainbow Beat"},
    {Key::RainbowExplanation, "Puedes tocar cualquier esfera sin importar el color",
     "It doesn't matter the color, you can tap any sphere"},
    {Key::Capacity, "Capacidad", "Capacity"},
    {Key::Duration, "Duración", "Duration"},
    {Key::PerGameSuffix, " por juego", " per game"},
    {Key::SecondsSuffix, " segundos", " seconds"},
    {Key::LevelMax, "MAX", "MAX"},
    {Key::FreeGems, "Gemas Gratis", "Free Gems"},
    {Key::UpgradeAchieved, "¡Mejora alcanzada!", "Upgrade achieved!"},
    {Key::NotEnoughGems, "No tienes suficientes gemas", "Not enough gems"},
    {Key::TryAgainLater, "Intenta más tarde", "Try again later"},

    {Key::SpheresTitle, "ESFERAS", "SPHERES"},
    {Key::SpheresSubtitle, "desbloquea y juega con diferentes esferas", "unlock and play with different spheres"},
    {Key::UnlockQuestion, "¿Desbloquear?", "Unlock?"},
    {Key::Yes, "Si", "Yes"},
    {Key::No, "No", "No"},
    {Key::SphereUnlocked, "¡Esfera Desbloqueada!", "Shphere Unlocked!"},
    // What a rewarded advert pays on the skins screen (and in the shop): 50, 100 or 150 gems.
    {Key::SpheresFreeGemsRange, "+50 - 150", "+50 - 150"},

    {Key::RecordsTitle, "RÉCORDS", "RECORDS"},
    {Key::RecordsSubtitle, "tus mejores puntuaciones", "your best scores"},

    {Key::HowToPlayTitle, "CÓMO JUGAR", "HOW TO PLAY"},
    {Key::PlayTheTutorial, "Jugar el tutorial", "Play the tutorial"},
    {Key::Rule1, "Esferas de colores aparecen a un ritmo lento, como una respiración, y se mueven por el campo.",
     "Coloured spheres appear to a slow breathing rhythm and drift across the field."},
    {Key::Rule2, "Elige un color en la barra de abajo y toca las esferas de ese color.",
     "Pick a colour on the bar at the bottom, then tap the spheres of that colour."},
    {Key::Rule3, "Cada acierto seguido sube tu multiplicador hasta x10; un toque equivocado lo reinicia y añade una esfera.",
     "Every hit in a row raises your multiplier up to x10; a wrong touch resets it and adds a sphere."},
    {Key::Rule4, "Si se juntan 10 esferas del mismo color en el campo, pierdes.",
     "If 10 spheres of one colour gather on the field, the game is over."},
    {Key::Rule5, "El Modo Crazy solo tiene amarillo, rojo y azul: enciende varios a la vez para mezclar los demás colores.",
     "Crazy Mode has only yellow, red and blue: light several at once to mix the other colours."},
    {Key::Rule6, "Usa gemas en items durante el juego; mejóralos y compra nuevas esferas con tus gemas.",
     "Spend gems on boosters during a game; upgrade them and buy new spheres with your gems."},

    {Key::MySoundsTitle, "MIS SONIDOS", "MY SOUNDS"},
    {Key::MySoundsSubtitle, "graba y usa tus propios sonidos en el juego",
     "record your own sounds and use them in the game"},
    {Key::UseMySounds, "Usar Mis Sonidos", "Use My Sounds"},
    {Key::UseDefault, "Usar Default", "Use Default"},
    {Key::NoSoundRecorded, "Sin sonido", "No sound recorded"},
    {Key::NoMicrophone, "No se encontró ningún micrófono", "No microphone found"},
    {Key::MicrophoneFailed, "No se pudo abrir el micrófono", "The microphone could not be opened"},
    {Key::SoundNotSaved, "No se pudo guardar el sonido", "The sound could not be saved"},
    {Key::NothingToPlay, "Nada que reproducir: graba este sonido primero.", "Nothing to play: record this sound first."},
    {Key::SlotsEmpty, "Tus espacios están vacíos: graba un sonido primero.", "Your slots are empty: record a sound first."},
    // Under the two white slots: the sounds of a hit and of a miss.
    {Key::HitSound, "Acierto", "Hit"},
    {Key::MissSound, "Fallo", "Miss"},

    {Key::RankingsTitle, "Rankings", "Rankings"},
    {Key::Close, "Cerrar", "Close"},
    {Key::NoScoresYet, "Aún no hay puntuaciones. ¡Juega una partida!", "No scores yet. Play a game!"},
    // A past day's board: that day's game can no longer be played.
    {Key::NoScoresThatDay, "No hay puntuaciones de ese día.", "No scores for that day."},
    {Key::YourRankPrefix, "Tu puesto: ", "Your rank: "},
    {Key::NoRankYet, "Aún no tienes puesto aquí", "You have no rank here yet"},
    // Beside the check mark on shared boards: the server played the game back.
    {Key::VerifiedLegend, "Partida comprobada por el servidor", "Game checked by the server"},
    {Key::SaveName, "Guardar", "Save"},
    {Key::NamePrefix, "Nombre: ", "Name: "},
    {Key::NameSaving, "Guardando…", "Saving…"},
    {Key::NameSaved, "Nombre guardado", "Name saved"},
    // Short enough for one line under the board.
    {Key::NameRefused, "No válido: 3–16 letras, cifras, espacios, _ o -", "Refused: 3–16 letters, digits, spaces, _ or -"},
    // Before the server's own reason, which it gives in English.
    {Key::NameRefusedBecause, "No válido: ", "Refused: "},
    {Key::NameTooManyChanges, "Demasiados cambios, intenta más tarde", "Too many changes, try again later."},
    {Key::AdvertDone, "¡Listo!", "Done!"},
    {Key::AdvertWatchToTheEnd, "Mira hasta el final para tu premio", "Watch to the end for your reward"},
    {Key::Advert, "Anuncio", "Advert"},
    {Key::WatchEntry, "Ver", "Watch"},
    {Key::WatchLoading, "Cargando la partida…", "Loading the game…"},
    {Key::WatchMissing, "Esa partida ya no se puede ver", "That game can no longer be watched"},
    {Key::WeeklyBoard, "Esta semana", "This week"},
    {Key::RaceAhead, "+{} por delante del mejor del día", "+{} ahead of the day's best"},
    {Key::RaceBehind, "{} por detrás", "{} behind"},
    {Key::RaceSlipped, "dónde se escapó", "where it slipped"},
    {Key::RaceWatchBest, "Mejor desde {}", "Best from {}"},
    {Key::RaceWatchMine, "Tuya desde {}", "Yours from {}"},
    {Key::Share, "Compartir", "Share"},
    {Key::Copied, "Copiado", "Copied"},
    {Key::ShareFailed, "No se pudo compartir", "Could not share"},
    {Key::TopPercent, "Top {} %", "Top {} %"},
    {Key::SharePoints, "{} puntos", "{} points"},
    {Key::ShareStreak, "racha de {} días", "{}-day streak"},
};

// The number of keys, taken from the enumerator Count. This works while the keys are numbered from
// 0 without gaps and Count comes right after the last of them; Count itself has no row.
constexpr size_t kCount = static_cast<size_t>(Key::Count);
// Stops the build when a key is added without its row or a row without its key. The count alone is
// not enough: a table with one key twice and another left out has the right size, and is caught by
// the order check instead.
static_assert(std::size(kEntries) == kCount, "every key has one entry");

// Entry i holds key i, so a lookup is an index.
constexpr bool InKeyOrder() {
  // Compares each row's key with the row's own position. If the rows of keys 3 and 4 were swapped,
  // the loop would find key 4 at position 3 and stop there.
  for (size_t i = 0; i < kCount; ++i)
    if (static_cast<size_t>(kEntries[i].key) != i) return false;
  return true;
}
// Together with the size check this proves that each key has exactly one row, in its own place.
// Without it a misplaced row would compile, and the game would show another key's text with
// nothing to notice it at run time. The function runs while compiling, so the check costs the game
// nothing.
static_assert(InKeyOrder(), "the entries follow the order of Key");

}  // namespace

// Turns a date written as four digits, two digits and two digits with dashes between into words.
// "0987-03-05" gives "5 de marzo de 987" in Spanish and "5 March 987" in English; the brief forms
// are "5 mar 987" and "5 Mar 987". Text of any other form comes back as it was, so a caller that
// shows the result has no error to handle.
std::string Date(const std::string& ymd, bool spanish, bool brief) {
  // The Spanish names are in lower case, as that language writes its months. January is at index
  // 0, so a month number is one more than its index. The names have no accented letters, so
  // cutting one after three bytes cannot split a character.
  static constexpr const char* kEs[] = {"enero", "febrero", "marzo",      "abril",   "mayo",      "junio",
                                        "julio", "agosto",  "septiembre", "octubre", "noviembre", "diciembre"};
  // The same order as the Spanish list, because one index serves both. In each list the first
  // three letters differ from month to month, which the brief form relies on.
  static constexpr const char* kEn[] = {"January", "February", "March",     "April",   "May",      "June",
                                        "July",    "August",   "September", "October", "November", "December"};
  // Reads `n` digits starting at `from` and gives their number, or -1 when one of the characters
  // is not a digit. It does not check the length of the text, so it may be called only after the
  // size test below.
  auto digits = [&](size_t from, size_t n) {
    int v = 0;
    for (size_t i = from; i < from + n; ++i) {
      // Tests the characters one by one, so a sign or a space is refused, which the usual number
      // parsers would let through. A row of digits cannot come out negative, so -1 is free to mean
      // failure.
      if (ymd[i] < '0' || ymd[i] > '9') return -1;
      // For "03" the value goes 0, then 0 * 10 + 3 = 3. The longest part has four digits, so it
      // reaches 9999 at most and cannot overflow.
      v = v * 10 + (ymd[i] - '0');
    }
    return v;
  };
  // The size has to be tested first: the || stops there for a short text, so positions 4 and 7 are
  // read only when they exist.
  if (ymd.size() != 10 || ymd[4] != '-' || ymd[7] != '-') return ymd;
  // With the dashes at 4 and 7, the year takes positions 0 to 3, the month 5 and 6, and the day 8
  // and 9.
  const int year = digits(0, 4), month = digits(5, 2), day = digits(8, 2);
  // This also catches the -1 of a part that is not a number, as it lies below each lower limit.
  // The month's range is what keeps the index into the twelve names valid. The day is held to 31
  // for all months alike, and a year of 0 is accepted.
  if (year < 0 || month < 1 || month > 12 || day < 1 || day > 31) return ymd;
  // Month 3 takes index 2. The name is copied into a string because the brief form shortens it.
  std::string name = (spanish ? kEs : kEn)[month - 1];
  // Three letters do for both languages: "septiembre" becomes "sep" and "September" becomes "Sep".
  if (brief) name = name.substr(0, 3);
  // Going through numbers drops the leading zeros, so day "05" is written as 5 and year "0987" as
  // 987.
  const std::string d = std::to_string(day), y = std::to_string(year);
  // Only the full Spanish form puts "de" between the parts. The brief Spanish one goes on to the
  // line below and shares the plain day, month, year order with English.
  if (spanish && !brief) return d + " de " + name + " de " + y;
  return d + " " + name + " " + y;
}

// Gives a text from the table, or an empty one for a key that has no row. The pointer is not null
// for any key and stays valid for the whole run, so the caller may keep it but must not free it.
const char* Get(Key key, bool spanish) {
  // The index is unsigned, so a key holding a negative number would become a very large one, and
  // the single upper limit below covers both ends.
  const auto i = static_cast<size_t>(key);
  // Key::Count and anything beyond it end here. Without this test they would read past the end of
  // the table.
  if (i >= kCount) return "";
  return spanish ? kEntries[i].es : kEntries[i].en;
}

// Gives the text with `value` in place of its mark: RunRanked with "12" becomes "#12 on the
// board", or "#12 en la tabla" in Spanish. The value is put in as it stands, so the caller formats
// numbers and dates beforehand, for example with Date.
std::string Fill(Key key, bool spanish, const std::string& value) {
  // A copy, since the table's own text is constant. For a key without a row Get gives an empty
  // text, and the result is then empty too.
  std::string line = Get(key, spanish);
  // Only the first mark is replaced, which is enough because no text in the table has more than
  // one. The search is not repeated, so a value that itself contains {} stays as it is. A text
  // without a mark comes back unchanged and the value is dropped.
  if (auto at = line.find("{}"); at != std::string::npos) line.replace(at, 2, value);
  return line;
}

}  // namespace texts
