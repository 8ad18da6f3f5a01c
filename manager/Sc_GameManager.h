#pragma once
#include <array>
#include <optional>
#include <string>

#include "platform/engine/World.h"

// The one object that outlives every scene: the player's state and its save file, scene
// navigation, the custom sound set, leaderboards and privacy consent.
class Sc_GameManager : public pe::BehaviourOf<Sc_GameManager> {
 public:
  static constexpr const char* kTypeName = "Sc_GameManager";
  static void Reflect(pe::Reflector<Sc_GameManager>& r);

  // The live manager of `world`: the first its scenes made, kept by the world as its other
  // services are (null before the first scene). Every screen reaches the player's state
  // through it; a second world (a replay played beside the player's game) has its own.
  static Sc_GameManager* Of(pe::World& world);

  pe::ObjRef pP;
  float recordF = 0;
  float recordC = 0;
  float recordE = 0;
  bool customFX = false;
  bool played = false;
  int vidas = 5;
  int joyas = 500;
  // Booster levels: the uses per game (C) and the seconds a use lasts (D) of the multiplier,
  // slow motion and rainbow, from 1 to kNivelMaximo as the shop sells them.
  static constexpr int kNivelMaximo = 4;
  int multiC = 1;
  int slowC = 1;
  int rainC = 1;
  int multiD = 1;
  int slowD = 1;
  int rainD = 1;
  bool crazyU = false;
  bool customU = false;
  bool premium = false;
  bool tut = false;
  bool tut2 = false;
  std::array<pe::ClipPtr, 9> sonidos{};
  pe::ClipPtr clip;
  bool expert = false;
  bool connected = false;
  int contjuegos = 0;
  int cargados = 0;
  // The sphere skins owned, and the one worn (0 to kEsferas - 1).
  static constexpr int kEsferas = 12;
  std::array<bool, kEsferas> esferas{};
  int currentSprite = 0;
  pe::SpritePtr esferaSprite;
  pe::ObjRef DisplayScreen;
  bool secondLaunch = false;
  pe::ObjRef privacyScreen;
  bool eeaRegion = false;
  // The next classic game runs the tutorial again although `tut` is set: the how-to-play
  // screen asks for it, the game clears it when it starts. Never saved, so leaving the
  // replayed tutorial halfway leaves the player's flags as they were.
  bool repetirTut = false;
  // The UTC date ("YYYY-MM-DD") of the daily challenge the next or current game plays, ""
  // for the other games; and whether that game is the day's ranked attempt (the first one
  // started that day: later ones are practice and report nothing).
  std::string diario;
  bool diarioRanked = false;
  // The board of the game played last since the game started ("" before the first): the
  // rankings button opens on it, on the normal board before any game.
  std::string lastBoard;

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void Start() override;
  void OnDestroy() override;
  // A cloud save the shared boards brought (newer, or chosen by the player) replaces the
  // save file and the state read from it.
  void Update() override;

  // Save file
  bool SaveLocal();
  bool LoadLocal();
  std::string SavePath() const;

  // Navigation and pause
  void Pausar();
  void Despausar();
  void SonidoToggle() {}
  // Plays the active scene again; in the game scene, the same kind of game as a new start.
  void Retry();
  void Menu();
  void Share() {}
  void Connect() {}
  void PlayClassic();
  void PlayExpert();
  void PlayGame(bool dificil);
  void GoToGame(bool dificil);
  // Opens today's daily challenge: a classic game on the day's seed.
  void PlayDaily();
  // The daily challenge of another day: a past day's seed, played as practice.
  void PlayDailyOf(const std::string& date);
  // The daily game begins its play: the day's seed goes on the random source, and the
  // day's ranked attempt is spent if it was not yet. Does nothing outside a daily game.
  void BeginDaily();
  // Whether today's ranked attempt is still to be played.
  bool DailyAttemptLeft() const;
  // Whether shared boards are configured and cannot be reached now: a daily game started
  // now is practice (its ranked game needs the server's ticket).
  bool DailyWithoutServer() const;
  // The board the next game reports to, as the manager's fields stand ("" for none).
  std::string BoardOfNextGame() const;
  void Records();
  void Tutorial();
  void Customize();
  void OnLevelFinishedLoading(const std::string& scene);

  // Sound set
  void CargarSonidos();
  void AsignarClips();

  // Leaderboards
  void ShowLeaderboard();
  // The leaderboard screen on one board (signing in first, like ShowLeaderboard).
  void ShowBoard(const std::string& board);
  void DisplayError(int eCode);
  void ReportarScore(int pu, bool expertFlag);
  // The board a game reports to: the mode's, or the day's for the ranked daily game; empty
  // for a daily practice game, which reports nowhere.
  std::string BoardFor(bool expertFlag) const;
  // A game of that mode starts / ended after `seconds` of game time with `hits` hits:
  // boards that check their scores tie the game's report to it.
  void OpenRun(bool expertFlag);
  void CloseRun(bool expertFlag, float seconds, int hits);
  void OnUserLoginSucceeded();
  void OnUserLoginFailed() {}
  void OnLocalUserScoreLoadedN(const std::string& leaderboardName, std::optional<long long> score);
  void OnLocalUserScoreLoadedE(const std::string& leaderboardName, std::optional<long long> score);

  // Privacy
  // `result` is "eea", "not_eea" or "undetermined".
  void CheckEEARegionCallback(const std::string& result);
  void GDPRAcceptanceShow();
  void GDPRAcceptance(bool acc);

  bool Spanish() const;

 public:
  // Shows `text` on the scene's message panel, when it has one.
  void ShowMessage(const std::string& text);

 private:
  // What the player is told about the save file at the next message panel.
  enum class SaveNotice { none, damaged, unreachable };

  pe::Routine LoadSlot(int k);
  // Loads the game scene for a game that reports to `board`; see LoadGameScene in the source.
  void LoadGameScene(const std::string& board);
  pe::Routine WaitForTicket(int escena);
  bool WaitingForTicket() const;
  void ShowSaveNotice();
  // The save file as found, to the shared boards' cloud copy.
  void TellSaveAtStart();
  void PreparePrivacyScreen();
  void Reconcile(float& record, const char* board, std::optional<long long> score);
  // Set when the save file is there but out of reach: saving would replace progress that
  // could not be looked at, so nothing is saved in this run.
  bool saveBlocked_ = false;
  // The day whose attempt is spent when the data folder is not written (a replay check).
  std::string spentInMemory_;
  std::string SpentDay() const;
  SaveNotice saveNotice_ = SaveNotice::none;
  int sceneToken_ = 0;
  int scenesLoaded_ = 0;
  float ticketWaitEnds_ = -1;  // the end of a game start's wait for its ticket
  int loginOkToken_ = 0;
  int loginFailToken_ = 0;
  bool subscribed_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  struct PrivacyFlags;
  std::weak_ptr<PrivacyFlags> leftBehind_;
};
