#pragma once
// Every text the game shows, in Spanish and in English, named by a key. Behaviours pick the
// language their screen decided on; layouts write the language they hold before a
// behaviour translates them. Where a text is the same in both languages (a name, or a text
// the game shows untranslated), both entries hold it.
#include <string>
#include <string_view>

namespace texts {

enum class Key : int {
  // game manager: privacy consent and leaderboard errors
  PrivacyQuestion,
  PrivacyAccept,
  PrivacyDecline,
  ConnectionErrorRetry,
  ConnectionError,
  // game manager: a save file that could not be read or opened
  SaveDamaged,
  SaveUnopened,
  // a game: banner, end screen, boosters hint, tutorial
  DontOverload,
  HowToPlayButton,
  TutorialQuestion,
  TutorialQuestionYes,
  NewRecord,
  GoodGame,
  RecordPrefix,
  NormalMode,
  CrazyMode,
  BoosterHint,
  HintOk,
  TutorialOk,
  TutorialPlay,
  TutorialRepeat,
  TutorialStep1,
  TutorialStep2,
  TutorialStep3,
  TutorialStep4,
  TutorialStep5,
  TutorialStep6,
  TutorialStep7,
  // hazards: one taunt drawn at random
  Taunt1,
  Taunt2,
  Taunt3,
  Taunt4,
  Taunt5,
  Taunt6,
  Taunt7,
  Taunt8,
  Taunt9,
  // main screen
  GameName,
  ModeNormal,
  ModeCrazy,
  BestPrefix,
  ShopButton,
  RecordsButton,
  ExtrasTitle,
  MySoundsButton,
  SpheresButton,
  RankingsButton,
  // watch buttons: the last game on the end card, a mode's best game on the records screen
  WatchLastGame,
  WatchBestGame,
  // a replay being watched: its state (the window's title, the page's playback bar) and
  // the bar's buttons
  ReplayName,
  ReplayPaused,
  ReplayEnded,
  ReplayPause,
  ReplayResume,
  ReplayUnplayable,
  FreeGemsRange,
  // daily challenge: the main screen's button and card, a daily game's end card, its board
  DailyButton,
  DailyTitle,
  DailyFirstGameCounts,
  DailyGamePlayed,
  DailyPlay,
  DailyPractice,
  DailyTodaysBoard,
  DailyYesterdaysBoard,
  DailyPrefix,
  DailyRankedGame,
  DailyPracticeGame,
  DailyServerAway,
  // the daily card's habit: the streak, the countdown, the calendar of past days
  DailyStreak,
  DailyBestStreak,
  DailyGames,
  DailyNextIn,
  DailyPastDays,
  DailyPastPractice,
  // carrying the progress: the cloud save, the transfer code and its redeeming
  CloudSaveTaken,
  CloudChooseTitle,
  CloudChooseText,
  CloudThisDevice,
  CloudTheCloud,
  CloudSavedOn,
  TransferButton,
  TransferTitle,
  TransferExplain,
  TransferAsking,
  TransferFailed,
  TransferExpires,
  RedeemButton,
  RedeemTitle,
  RedeemExplain,
  RedeemGo,
  RedeemWorking,
  RedeemDone,
  RedeemBadCode,
  RedeemFailed,
  AccountMoved,
  AccountNew,
  // a game's end card on shared boards: where its score stands ("{}" is the rank)
  RunOffline,
  RunSending,
  RunWaiting,
  RunChecking,
  RunRanked,
  RunCounted,
  RunMismatch,
  RunCopied,
  RunOutdated,
  RunExpired,
  RunUnchecked,
  RunRefused,
  // settings panel
  SettingsTitle,
  SettingsMusic,
  SettingsEffects,
  SettingsMute,
  SettingsFullScreen,
  SettingsColourSymbols,
  SettingsReduceMotion,
  SettingsVibration,
  SettingsKeys,
  PauseKey,
  // pause panel
  PauseContinue,
  PauseRetry,
  PauseExit,
  // shop
  ShopTitle,
  ShopSubtitle,
  MultiplierName,
  MultiplierExplanation,
  SlowMotionName,
  SlowMotionExplanation,
  RainbowName,
  RainbowExplanation,
  Capacity,
  Duration,
  PerGameSuffix,
  SecondsSuffix,
  LevelMax,
  FreeGems,
  UpgradeAchieved,
  NotEnoughGems,
  TryAgainLater,
  // sphere skins
  SpheresTitle,
  SpheresSubtitle,
  UnlockQuestion,
  Yes,
  No,
  SphereUnlocked,
  SpheresFreeGemsRange,
  // records
  RecordsTitle,
  RecordsSubtitle,
  // how to play
  HowToPlayTitle,
  PlayTheTutorial,
  Rule1,
  Rule2,
  Rule3,
  Rule4,
  Rule5,
  Rule6,
  // sound recorder
  MySoundsTitle,
  MySoundsSubtitle,
  UseMySounds,
  UseDefault,
  NoSoundRecorded,
  NoMicrophone,
  MicrophoneFailed,
  SoundNotSaved,
  NothingToPlay,
  SlotsEmpty,
  HitSound,
  MissSound,
  // the services' own screens: leaderboard and advert card
  RankingsTitle,
  Close,
  NoScoresYet,
  NoScoresThatDay,
  YourRankPrefix,
  NoRankYet,
  VerifiedLegend,
  SaveName,
  NamePrefix,
  NameSaving,
  NameSaved,
  NameRefused,
  NameRefusedBecause,
  NameTooManyChanges,
  AdvertDone,
  AdvertWatchToTheEnd,
  Advert,
  Count
};

// A "YYYY-MM-DD" date as the language writes it: "3 de enero de 2027" / "3 January 2027",
// or with `brief` "3 ene 2027" / "3 Jan 2027". Anything else comes back as it is.
std::string Date(const std::string& ymd, bool spanish, bool brief = false);

// The text `key` in Spanish when `spanish`, else in English.
const char* Get(Key key, bool spanish);
inline const char* Es(Key key) { return Get(key, true); }
// The text `key` with `value` in place of its "{}".
std::string Fill(Key key, bool spanish, const std::string& value);
inline const char* En(Key key) { return Get(key, false); }

// The key `n` places after `first`, for the numbered runs (TutorialStep1.., Taunt1..,
// Rule1..); `n` must stay inside its run.
constexpr Key Nth(Key first, int n) { return static_cast<Key>(static_cast<int>(first) + n); }

}  // namespace texts
