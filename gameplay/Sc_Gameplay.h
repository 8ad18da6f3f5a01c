#pragma once
#include <array>
#include <string>

#include "gameplay/GameRules.h"
#include "manager/Texts.h"
#include "platform/engine/World.h"

class Sc_GameManager;

// The controller of one game, on the scene object "Gameplay" of "ClassicGame", over the
// game's rules (GameRules decides when a sphere comes, what a hit scores, when a booster or
// a hazard ends and when the game is lost): it lays the field out for the screen, makes,
// moves and removes the spheres, turns touches into colour choices, hits and misses, shows
// the score, and ends the game with its end screen and rewards. The manager's `expert`
// decides the mode when the scene loads.
class Sc_Gameplay : public pe::BehaviourOf<Sc_Gameplay>, public GameRules {
 public:
  static constexpr const char* kTypeName = "Sc_Gameplay";
  static void Reflect(pe::Reflector<Sc_Gameplay>& r);

  // Footer heights as shares of the screen's: the colour bar, and the band above it that
  // holds the booster cards in games that offer boosters, so that no card lies over the
  // field's spheres.
  static constexpr float kFooterShare = 0.11f;
  static constexpr float kBoosterBandShare = 0.07f;

  // The sphere template: "CirculoSprite" (animated) holding "Esfera", "Ojos", "New Sprite".
  pe::ObjRef circulo;
  // The normal mix and the subdued one of the end of a game and the pause.
  pe::SnapshotPtr snap;
  pe::SnapshotPtr snap2;
  // Set and cleared by the pause controls.
  bool pausa = false;
  // 0..6: a music layer per colour; 7: the hit sound; 8: the error sound.
  std::array<pe::Ref<pe::AudioSource>, 9> sonidos{};
  // Played when a booster is switched on.
  pe::Ref<pe::AudioSource> itemsound;
  // The lost animation; the game ends when its state is left.
  pe::ObjRef PerdisteObj;
  // The end screen: "Scores/FondoScore/Mode", "Premio" and the labels "Score" and "Best".
  pe::ObjRef RetryMenu;
  // The banners of a lost game (labels), and the glow that comes with a new record.
  pe::ObjRef NewRecord;
  pe::ObjRef GoodGame;
  pe::ObjRef Estela;
  // The booster panel: "0", "1", "2".
  pe::ObjRef itemsPanel;
  // The message banner: the slogan at the start, the hazard taunts later.
  pe::ObjRef instrucciones;
  // The how-to-play control (child "Text"), and the question it asks before this game is
  // left for the tutorial ("Card/Text", "Card/Si/Text", "Card/No/Text").
  pe::ObjRef howTo;
  pe::ObjRef tutorialQuestion;
  // The tutorial screen, and the booster hint shown once after it ("DisplayScreen/Text").
  pe::ObjRef tutScreen;
  pe::ObjRef tut2Screen;
  // Shown while the rainbow booster runs.
  pe::ObjRef arcoiris;
  // Hazard objects 1 to 3; the first covers the whole field.
  std::array<pe::ObjRef, 3> hazards{};
  // Shown while the multiplier, slow-motion and rainbow booster runs.
  pe::ObjRef icon0;
  pe::ObjRef icon1;
  pe::ObjRef icon2;
  // The tutorial step to show next.
  int step = 0;
  // Screen size in pixels.
  float h = 0;
  float w = 0;
  // The play field, `aireBordes` inside the screen edges, in world units.
  float limiteIzq = 0;
  float limiteDer = 0;
  float limiteArr = 0;
  float limiteAba = 0;
  float aireBordes = 0.05f;
  // (left, right, bottom, top) of the play field.
  pe::Vec4 limites;
  // (left, right, bottom, top) of the inner field between footer and header: spheres wrap
  // in it and touches above its bottom go to spheres.
  pe::Vec4 limitesC;
  // World height of the screen.
  float ratio = 0;
  // The colour table, by colour index.
  std::array<pe::Color, 7> colores{};
  // The counter marks "I0".."I6" (classic games only).
  std::array<pe::ObjRef, 7> indicadores{};
  // Points pop-ups: the X ones while the multiplier booster runs.
  pe::Ref<pe::Text> textMultiplier;
  pe::Ref<pe::Text> textMultiplierX;
  pe::Ref<pe::Animator> animMultiplier;
  pe::Ref<pe::Animator> animMultiplierX;
  // The score on the header and on the field.
  pe::Ref<pe::Text> textPuntos;
  pe::Ref<pe::Text> textMeshPuntos;
  // An expert game (three primaries to mix); the tutorial is running.
  bool expert = false;
  bool tutorial = false;
  // The selection marks "Indicador1".."Indicador3".
  std::array<pe::ObjRef, 3> indi{};
  // The hit effect, restarted at each destroyed sphere.
  pe::ObjRef prt;
  // The edge flash of a wrong touch (trigger "Error").
  pe::ObjRef vineta;
  // Not used by the game.
  pe::Ref<pe::Text> ptsSprite;
  // Spanish texts are in use.
  bool spanish = false;
  // Seconds left of each running booster, and the player's gems.
  std::array<pe::Ref<pe::Text>, 3> itemTimers{};
  pe::Ref<pe::Text> joyasLabel;
  // What the best score on the end screen starts with.
  std::string recordLabString = texts::En(texts::Key::RecordPrefix);
  // Skin 6 is worn: spheres pushed to the left are mirrored.
  bool vaca = false;
  // Depth of the next sphere.
  float posZ = 2;
  // Pulse of "CirculoSprite": the normal one and the one of skins 6, 7 and 9.
  pe::ControllerPtr beatNormal;
  pe::ControllerPtr beatVaca;
  // Not used by the game.
  pe::ObjRef boosterSprites;
  // Gems one use of each booster costs.
  std::array<int, 3> costoItems{30, 40, 50};

  Sc_Gameplay() = default;
  Sc_Gameplay(const Sc_Gameplay&) = default;

  // Creation: wears the chosen skin on the sphere template, takes the mode from the
  // manager and writes the language's texts.
  void Awake() override;
  // Follows the ad service's finished interstitials while enabled.
  void OnEnable() override;
  void OnDisable() override;
  // First frame: lays the field out for the screen, builds the colour table, prepares the
  // mode, then starts the tutorial or the play.
  void Start() override;
  // One step of play (spawning, interval, boosters, hazards, touches), or of the tutorial.
  void Update() override;

  // Starts play with that many uses of the multiplier, slow-motion and rainbow boosters.
  void Empezar(int m, int s, int r);
  // Answer to a finished interstitial advert: nothing to do.
  void InterstitialAdCompletedHandler(std::string network, std::string location);

  // A sphere of a random colour at a random place of the play field, with a random push.
  void SpawnCircle();
  // A sphere of colour `color` at the x and y of `pos` (its z is not used).
  void DuplicateCircle(pe::Vec3 pos, int color);
  // Counts a destroyed sphere of colour `c` off: counter mark and music layer follow.
  void QuitarContador(int c);
  // Counts a sphere of colour `c` on without making one.
  void AgregarContadorEx(int c);
  // Puts selection mark `indicador` (1..3) on the button of colour `color`.
  void MoverIndicador(int color, int indicador);

  // Stops play at once and starts the lost animation with its banner.
  void PreTerminar();
  // Shows the end screen with score and best, and settles record, report, gems and save.
  void Terminar();
  // Plays the same mode again: the scene loads afresh.
  void Retry();

  // Starts the tutorial over the field: no boosters, the tutorial screen on its first step.
  void TutorialInit();
  // Shows tutorial step `step` and moves on to the next; the step after the last one ends
  // the tutorial and lets the same game play on as a classic game.
  void TutorialSteps();
  // The tutorial screen's repeat control: back to its first step within this game.
  void RepetirTutorial();
  // Clears the player's tutorial flags and loads a new classic game that begins with the
  // tutorial (an expert game turns into a classic one, the only mode with a tutorial).
  void ReTutorialInit();
  // The how-to-play control: holds the running game still and asks whether to leave it
  // for the tutorial (yes: ReTutorialInit; no: SeguirJugando).
  void PreguntarTutorial();
  // Closes that question and lets the game run on.
  void SeguirJugando();
  // The question is on the screen.
  bool AskingAboutTutorial() const;

  // Seconds one booster use lasts at duration level `level` (15 for an unknown level).
  int Duration(int level);
  // Sets this game's booster durations from the player's levels and writes the uses left
  // on the panel, covering the boosters that have none.
  void InicializarItems();
  // A booster's panel control: pays its price and runs booster `item` (0 multiplier,
  // 1 slow motion, 2 rainbow) on its timer; with too few gems it only covers it.
  void ActivarItem(int item);
  // Runs the boosters' timers for one frame of play and ends the uses that run out.
  void AvanzarItems();

  // Starts a hazard: a taunt on the banner, and one or two hazard objects switched on.
  void Hazard();
  // Ends the running hazard, if any; the palette hazard plays once more to put the bar back.
  void UnHazard();
  // Shuffles the colour bar while the palette hazard is on, and puts it home once it is off.
  void H2Manager();

  // The colour index that the lit primaries make in an expert game.
  static int MixOf(bool yellow, bool red, bool blue);
  // Width of a counter mark for a count of `n` spheres.
  static float CounterMarkWidth(int n);
  // Name of the colour button of index `c` ("Beige0" ... "Verde6").
  static const char* ButtonName(int c);

 private:
  // A short vibration of the phone, unless the player turned them off.
  void Vibrate(int milliseconds);
  Sc_GameManager* Manager() const;
  void SetText(pe::GameObject* o, const std::string& text) const;
  void PaintColourStrips(int c);
  void SelectColour(int c);
  void TogglePrimary(int h);
  void PlayStep();
  void TutorialStep();
  void HandleTouches(bool inTutorial);
  void HitSphere(pe::GameObject& sphere, int c, bool inTutorial);
  // The edge flashes and the error sound plays.
  void SignalWrongTouch();
  void ResizeCounterMark(int c, int n);
  pe::GameObject* NewSphere(pe::Vec3 at);
  // Makes a sphere of `colour` at `at`, pushed by `push`, and counts it on.
  void PlaceSphere(pe::Vec3 at, int colour, pe::Vec2 push, bool mirrored);
  void Push(pe::GameObject& sphere, float fx, float fy);
  void NextDepth();
  void SetShown(const pe::ObjRef& o, bool on);
  pe::GameObject* BoosterCard(int k) const;
  // The header's sign of booster `k` running.
  const pe::ObjRef& BoosterIcon(int k) const;
  void EnableBoosterCard(int k, bool on);
  void FinishBoosterUse(int k);
  pe::GameObject* TutorialPart(const char* path) const;
  void EndTutorial();
  // Play begins: the manager opens the game's run (and the daily game's seed).
  void OpenRun();

  int adToken_ = 0;
  bool adSubscribed_ = false;
};
