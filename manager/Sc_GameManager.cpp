#include "manager/Sc_GameManager.h"

#include <chrono>
#include <filesystem>


#include "manager/Daily.h"
#include "manager/PlayerData.h"
#include "manager/Texts.h"
#include "platform/engine/AudioRequest.h"
#include "platform/io/Files.h"
#include "platform/services/Services.h"

using namespace pe;

namespace {
// The world's hold on its live manager.
struct LiveManager {
  explicit LiveManager(World&) {}
  Ref<Sc_GameManager> manager;
};
}  // namespace

Sc_GameManager* Sc_GameManager::Of(World& world) { return world.Keep<LiveManager>().manager.get(); }

// What the privacy answer needs of the manager that asked. A manager removed by the
// one-instance rule leaves these behind so that its answer is still handled.
struct Sc_GameManager::PrivacyFlags {
  bool secondLaunch = false;
  bool eeaRegion = false;
  ObjRef privacyScreen;
};

namespace {
const char* kNormalBoard = "NormalRank";
const char* kCrazyBoard = "CrazyRank";
// Damaged saves kept beside the save file, newest first.
constexpr int kKeptSaves = 5;
// Seconds of the game's clock a game start waits for its run ticket before it is played
// offline.
constexpr float kEsperaTicket = 3;

// `path` below `base`, bound by the manager that asks; plainly looked up for the answer
// that comes after its manager has gone.
GameObject* Under(const Behaviour* asker, GameObject* base, std::string_view path) {
  if (!base) return nullptr;
  return asker ? asker->Bind(base, path) : base->Child(path);
}

void PreparePrivacy(World& w, const Behaviour* asker, GameObject* screen) {
  if (!screen) return;
  if (w.systemLanguage == "Spanish") {
    if (auto* t = Under(asker, screen, "AceptarBTN/Text")) {
      if (auto* l = t->Get<Text>()) l->text = texts::Es(texts::Key::PrivacyAccept);
    }
    if (auto* t = Under(asker, screen, "DeclinarBTN/Text")) {
      if (auto* l = t->Get<Text>()) l->text = texts::Es(texts::Key::PrivacyDecline);
    }
    if (auto* es = Under(asker, screen, "TextoEspanol")) es->SetActive(true);
    if (auto* en = Under(asker, screen, "TextoIngles")) en->SetActive(false);
  }
  for (const char* b : {"AceptarBTN", "DeclinarBTN"})
    if (auto* o = Under(asker, screen, b)) {
      if (auto* btn = o->Get<Button>()) btn->interactable = true;
    }
  screen->SetActive(true);
}

GameObject* FindPrivacyScreen(World& w, const Behaviour* asker) {
  return Under(asker, asker ? asker->Bind("Canvas") : w.Find("Canvas"), "PrivacyScreen");
}

void StartRuntime(World& w) {
  if (w.services && !w.services->runtime.IsInitialised()) w.services->runtime.Start();
}

// The privacy service's answer, against the scene that is loaded when it comes.
void HandleEea(World& w, const Behaviour* asker, const std::string& result, bool secondLaunch, bool& eeaRegion,
               ObjRef& privacyScreen) {
  privacyScreen = ObjRef(FindPrivacyScreen(w, asker));
  if (result == "eea") {
    eeaRegion = true;
    if (GameObject* b = Under(asker, asker ? asker->Bind("Canvas") : w.Find("Canvas"), "PrivacyButton"))
      b->SetActive(true);
    if (!secondLaunch) {
      PreparePrivacy(w, asker, privacyScreen.get());
      return;  // adverts wait for the player's answer
    }
  } else if (privacyScreen) {
    w.Destroy(privacyScreen.get());
  }
  StartRuntime(w);
}
}  // namespace

void Sc_GameManager::Reflect(Reflector<Sc_GameManager>& r) {
  // The manager outlives the scenes: what it looks for is in some of them only.
  r.Needs("FadePanel", "MainScreen").Needs("Canvas", "MainScreen").Needs("Canvas/PrivacyButton", "MainScreen");
  r.MayUse("Display").MayUse("Display/Text");
  for (const char* n : {"", "/AceptarBTN", "/AceptarBTN/Text", "/DeclinarBTN", "/DeclinarBTN/Text", "/TextoEspanol",
                        "/TextoIngles"})
    r.Needs(std::string("Canvas/PrivacyScreen") + n, "MainScreen");
  for (int k = 1; k <= 7; ++k) r.MayUse("s" + std::to_string(k));
  r.Field("pP", &Sc_GameManager::pP)
      .Field("recordF", &Sc_GameManager::recordF)
      .Field("recordC", &Sc_GameManager::recordC)
      .Field("recordE", &Sc_GameManager::recordE)
      .Field("customFX", &Sc_GameManager::customFX)
      .Field("played", &Sc_GameManager::played)
      .Field("vidas", &Sc_GameManager::vidas)
      .Field("joyas", &Sc_GameManager::joyas)
      .Field("multiC", &Sc_GameManager::multiC)
      .Field("slowC", &Sc_GameManager::slowC)
      .Field("rainC", &Sc_GameManager::rainC)
      .Field("multiD", &Sc_GameManager::multiD)
      .Field("slowD", &Sc_GameManager::slowD)
      .Field("rainD", &Sc_GameManager::rainD)
      .Field("crazyU", &Sc_GameManager::crazyU)
      .Field("customU", &Sc_GameManager::customU)
      .Field("premium", &Sc_GameManager::premium)
      .Field("tut", &Sc_GameManager::tut)
      .Field("tut2", &Sc_GameManager::tut2)
      .Field("sonidos", &Sc_GameManager::sonidos)
      .Field("clip", &Sc_GameManager::clip)
      .Field("expert", &Sc_GameManager::expert)
      .Field("connected", &Sc_GameManager::connected)
      .Field("contjuegos", &Sc_GameManager::contjuegos)
      .Field("cargados", &Sc_GameManager::cargados)
      .Field("esferas", &Sc_GameManager::esferas)
      .Field("currentSprite", &Sc_GameManager::currentSprite)
      .Field("esferaSprite", &Sc_GameManager::esferaSprite)
      .Field("DisplayScreen", &Sc_GameManager::DisplayScreen)
      .Field("secondLaunch", &Sc_GameManager::secondLaunch)
      .Field("privacyScreen", &Sc_GameManager::privacyScreen)
      .Field("eeaRegion", &Sc_GameManager::eeaRegion)
      .Field("repetirTut", &Sc_GameManager::repetirTut)
      .Field("diario", &Sc_GameManager::diario)
      .Field("diarioRanked", &Sc_GameManager::diarioRanked);
  r.Op("SaveLocal", &Sc_GameManager::SaveLocal)
      .Op("LoadLocal", &Sc_GameManager::LoadLocal)
      .Op("Pausar", &Sc_GameManager::Pausar)
      .Op("Despausar", &Sc_GameManager::Despausar)
      .Op("SonidoToggle", &Sc_GameManager::SonidoToggle)
      .Op("Retry", &Sc_GameManager::Retry)
      .Op("Menu", &Sc_GameManager::Menu)
      .Op("Share", &Sc_GameManager::Share)
      .Op("Connect", &Sc_GameManager::Connect)
      .Op("PlayClassic", &Sc_GameManager::PlayClassic)
      .Op("PlayExpert", &Sc_GameManager::PlayExpert)
      .Op("PlayGame", &Sc_GameManager::PlayGame)
      .Op("GoToGame", &Sc_GameManager::GoToGame)
      .Op("PlayDaily", &Sc_GameManager::PlayDaily)
      .Op("Records", &Sc_GameManager::Records)
      .Op("Tutorial", &Sc_GameManager::Tutorial)
      .Op("Customize", &Sc_GameManager::Customize)
      .Op("CargarSonidos", &Sc_GameManager::CargarSonidos)
      .Op("AsignarClips", &Sc_GameManager::AsignarClips)
      .Op("ShowLeaderboard", &Sc_GameManager::ShowLeaderboard)
      .Op("ShowBoard", &Sc_GameManager::ShowBoard)
      .Op("DisplayError", &Sc_GameManager::DisplayError)
      .Op("ReportarScore", &Sc_GameManager::ReportarScore)
      .Op("OnUserLoginSucceeded", &Sc_GameManager::OnUserLoginSucceeded)
      .Op("OnUserLoginFailed", &Sc_GameManager::OnUserLoginFailed)
      .Op("OnLocalUserScoreLoadedN", &Sc_GameManager::OnLocalUserScoreLoadedN)
      .Op("OnLocalUserScoreLoadedE", &Sc_GameManager::OnLocalUserScoreLoadedE)
      .Op("CheckEEARegionCallback", &Sc_GameManager::CheckEEARegionCallback)
      .Op("GDPRAcceptanceShow", &Sc_GameManager::GDPRAcceptanceShow)
      .Op("GDPRAcceptance", &Sc_GameManager::GDPRAcceptance);
}

bool Sc_GameManager::Spanish() const { return world().systemLanguage == "Spanish"; }

// ---------------------------------------------------------------- creation

void Sc_GameManager::Awake() {
  Ref<Sc_GameManager>& live = world().Keep<LiveManager>().manager;
  if (!live) {
    world().DontDestroyOnLoad(owner());
    live = Ref<Sc_GameManager>(this);
    // Writes that a kill cut short leave their temporary files; nothing is writing yet.
    if (world().keepsData) pio::RemoveStaleTemporaries(world().dataPath);
  } else if (live.get() != this) {
    world().Destroy(owner());
  }
  LoadLocal();
  CargarSonidos();
  if (!played) played = true;
  crazyU = true;
  customU = true;
  esferas[0] = true;
  if (world().services) {
    Ref<Sc_GameManager> self(this);
    auto flags = std::make_shared<PrivacyFlags>();
    World* w = &world();
    std::weak_ptr<bool> alive = alive_;
    leftBehind_ = flags;
    world().services->privacy.RequestIsEEA([self, flags, w, alive](ps::EeaAnswer answer) {
      std::string result = ps::ToString(answer);
      // The live manager handles every answer, also one asked for by a manager that the
      // one-instance rule removes: the question it shows must be the one that Accept and
      // Decline close.
      if (Sc_GameManager* live = Of(*w)) {
        live->CheckEEARegionCallback(result);
      } else if (!alive.expired() && self) {
        self->CheckEEARegionCallback(result);
      } else {
        HandleEea(*w, nullptr, result, flags->secondLaunch, flags->eeaRegion, flags->privacyScreen);
      }
    });
  }
}

void Sc_GameManager::OnEnable() {
  if (subscribed_) return;
  subscribed_ = true;
  Ref<Sc_GameManager> self(this);
  sceneToken_ = world().SubscribeSceneLoaded([self](const std::string& scene) {
    if (self) self->OnLevelFinishedLoading(scene);
  });
  if (world().services) {
    auto& lb = world().services->leaderboards;
    loginOkToken_ = lb.signInSucceeded.Subscribe([self] {
      if (self) self->OnUserLoginSucceeded();
    });
    loginFailToken_ = lb.signInFailed.Subscribe([self] {
      if (self) self->OnUserLoginFailed();
    });
  }
}

void Sc_GameManager::OnDisable() {
  if (!subscribed_) return;
  subscribed_ = false;
  world().UnsubscribeSceneLoaded(sceneToken_);
  if (world().services) {
    auto& lb = world().services->leaderboards;
    lb.signInSucceeded.Unsubscribe(loginOkToken_);
    lb.signInFailed.Unsubscribe(loginFailToken_);
  }
}

void Sc_GameManager::Start() {
  TellSaveAtStart();
  if (world().services) world().services->leaderboards.ManagedInitialise();
  ShowSaveNotice();
}

void Sc_GameManager::OnDestroy() {
  // An answer still on its way is handled with the flags this manager had.
  if (auto flags = leftBehind_.lock()) {
    flags->secondLaunch = secondLaunch;
    flags->eeaRegion = eeaRegion;
    flags->privacyScreen = privacyScreen;
  }
  alive_.reset();
}

// ---------------------------------------------------------------- save file

namespace {

std::int64_t UnixNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

std::string Sc_GameManager::SavePath() const { return world().dataPath + "/" + kPlayerDataFile; }

bool Sc_GameManager::SaveLocal() {
  PlayerData d;
  d.recordC = recordC;
  d.recordE = recordE;
  d.customFX = customFX;
  d.vidas = vidas;
  d.joyas = joyas;
  d.multiC = multiC;
  d.slowC = slowC;
  d.rainC = rainC;
  d.multiD = multiD;
  d.slowD = slowD;
  d.rainD = rainD;
  d.crazyU = crazyU;
  d.customU = customU;
  d.premium = premium;
  d.played = played;
  d.tut = tut;
  d.tut2 = tut2;
  bool* e[12] = {&d.e0, &d.e1, &d.e2, &d.e3, &d.e4, &d.e5, &d.e6, &d.e7, &d.e8, &d.e9, &d.e10, &d.e11};
  for (int i = 0; i < 12; ++i) *e[i] = esferas[static_cast<size_t>(i)];
  d.currentSprite = currentSprite;
  d.secondLaunch = secondLaunch;
  std::string err;
  if (saveBlocked_) {
    world().ReportOnce("blocked " + SavePath(), "not saving over " + SavePath() +
                                                    ", which could not be opened at the start");
    return false;
  }
  if (!world().keepsData) return true;
  pio::CreateFolders(world().dataPath);
  std::vector<std::uint8_t> bytes = EncodePlayerData(d);
  if (!pio::WriteAtomic(SavePath(), bytes, &err)) {
    std::fprintf(stderr, "pulsora: could not save your progress: %s\n", err.c_str());
    return false;
  }
  // The cloud copy follows (the shared boards send it only when it really changed).
  if (world().services) world().services->leaderboards.LocalSave(std::move(bytes), UnixNow(), true);
  return true;
}

void Sc_GameManager::TellSaveAtStart() {
  if (!world().services || !world().keepsData || saveBlocked_ || !pio::Present(SavePath())) return;
  std::string err;
  auto bytes = pio::ReadAll(SavePath(), &err, nullptr, kMaxPlayerDataBytes);
  PlayerData check;
  if (!bytes || !DecodePlayerData(*bytes, check, nullptr)) return;  // a damaged save never goes up
  std::error_code ec;
  const auto age = std::filesystem::file_time_type::clock::now() - std::filesystem::last_write_time(SavePath(), ec);
  const std::int64_t changedAt = ec ? UnixNow() : UnixNow() - std::chrono::duration_cast<std::chrono::seconds>(age).count();
  world().services->leaderboards.LocalSave(std::move(*bytes), changedAt, false);
}

void Sc_GameManager::Update() {
  if (Of(world()) != this || !world().services) return;
  auto save = world().services->leaderboards.TakeCloudSave();
  if (!save) return;
  std::string err;
  if (saveBlocked_ || !world().keepsData) {
    world().ReportOnce("cloud save", "the cloud save is not put in place: this run does not save");
    return;
  }
  if (!ReplacePlayerData(world().dataPath, *save, &err)) {
    world().ReportOnce("cloud save", "the cloud save is not put in place: " + err);
    return;
  }
  LoadLocal();
  ShowMessage(texts::Get(texts::Key::CloudSaveTaken, Spanish()));
}

bool Sc_GameManager::LoadLocal() {
  const std::string path = SavePath();
  if (!world().keepsData || !pio::Present(path)) return true;
  std::string err;
  pio::ReadFailure why{};
  auto bytes = pio::ReadAll(path, &err, &why, kMaxPlayerDataBytes);
  PlayerData d;
  if (!bytes || !DecodePlayerData(*bytes, d, &err)) {
    Sc_GameManager* live = Of(world()) ? Of(world()) : this;
    std::string kept, keepErr;
    if (bytes || why == pio::ReadFailure::tooLarge) {
      // Damaged: the bytes go aside under a name of their own before any save can replace them.
      if (auto p = pio::KeepAside(path, "damaged", kKeptSaves, &keepErr)) kept = p->string();
    }
    if (kept.empty()) {
      // Out of reach (no access, a folder in its place) or it could not be kept: it may hold
      // the player's progress, so nothing is saved over it in this run.
      live->saveBlocked_ = true;
      if (world().ReportOnce("load " + path, "the save file " + path + " cannot be opened (" +
                                                 (keepErr.empty() ? err : keepErr) +
                                                 "); going on with the current values, without saving")) {
        live->saveNotice_ = SaveNotice::unreachable;
      }
    } else {
      // Every damaged file is kept; the player is told about the first of a run.
      if (world().ReportOnce("load " + path, "the save file " + path + " cannot be read (" + err +
                                                 "); it is kept as " + kept + "; going on with the current values")) {
        live->saveNotice_ = SaveNotice::damaged;
      }
    }
    if (live != this) live->ShowSaveNotice();
    return false;
  }
  recordC = d.recordC;
  recordE = d.recordE;
  customFX = d.customFX;
  vidas = d.vidas;
  joyas = d.joyas;
  multiC = d.multiC;
  slowC = d.slowC;
  rainC = d.rainC;
  multiD = d.multiD;
  slowD = d.slowD;
  rainD = d.rainD;
  crazyU = d.crazyU;
  customU = d.customU;
  premium = d.premium;
  played = d.played;
  tut = d.tut;
  tut2 = d.tut2;
  const bool e[12] = {d.e0, d.e1, d.e2, d.e3, d.e4, d.e5, d.e6, d.e7, d.e8, d.e9, d.e10, d.e11};
  for (int i = 0; i < 12; ++i) esferas[static_cast<size_t>(i)] = e[i];
  currentSprite = d.currentSprite;
  secondLaunch = d.secondLaunch;
  return true;
}

// ---------------------------------------------------------------- navigation

void Sc_GameManager::Pausar() {
  world().time.timeScale = 0;
  if (pP) pP->SetActive(true);
}

void Sc_GameManager::Despausar() {
  world().time.timeScale = 1;
  if (pP) pP->SetActive(false);
}

// A start that waits for its ticket keeps the game it asked for: a second tap meanwhile
// changes nothing (bounded by the wait's end, so that a wait cut short some other way never
// keeps games from starting).
bool Sc_GameManager::WaitingForTicket() const { return world().time.unscaledTime < ticketWaitEnds_; }

void Sc_GameManager::Retry() {
  if (WaitingForTicket()) return;
  if (world().activeScene() == "ClassicGame") {
    LoadGameScene(BoardOfNextGame());
  } else {
    world().LoadScene(world().activeScene());
  }
}
void Sc_GameManager::Menu() { world().LoadScene("MainScreen"); }
void Sc_GameManager::PlayClassic() {
  if (!WaitingForTicket()) LoadGameScene(BoardOfNextGame());
}
void Sc_GameManager::PlayExpert() { world().LoadScene("ExpertGame"); }

void Sc_GameManager::PlayGame(bool dificil) {
  if (WaitingForTicket()) return;
  expert = dificil;
  diario.clear();
  SaveLocal();
  LoadGameScene(BoardOfNextGame());
}

void Sc_GameManager::GoToGame(bool dificil) {
  if (WaitingForTicket()) return;
  expert = dificil;
  LoadGameScene(BoardOfNextGame());
}

void Sc_GameManager::PlayDaily() { PlayDailyOf(daily::Today(world())); }

void Sc_GameManager::PlayDailyOf(const std::string& date) {
  if (WaitingForTicket() || !daily::DayNumber(date)) return;
  expert = false;
  diario = date;
  SaveLocal();
  LoadGameScene(BoardOfNextGame());
}

// Shared boards check a game by its replay, which must play the seed of the game's run
// ticket from the first frame on: the ticket is asked for before the scene loads, and the
// scene waits for it, frame by frame, a few seconds at most. Without it in time the game
// is played offline. Boards kept on this device have no tickets: their scene loads at once.
void Sc_GameManager::LoadGameScene(const std::string& board) {
  ps::LeaderboardService* lb = world().services ? &world().services->leaderboards : nullptr;
  if (!lb || !lb->Shared()) {
    world().LoadScene("ClassicGame");
    return;
  }
  lb->PrepareRun(board);
  if (!lb->RunPreparing()) {
    world().LoadScene("ClassicGame");
    return;
  }
  ticketWaitEnds_ = world().time.unscaledTime + kEsperaTicket;
  StartCoroutine(WaitForTicket(scenesLoaded_));
}

Routine Sc_GameManager::WaitForTicket(int escena) {
  ps::LeaderboardService& lb = world().services->leaderboards;
  const float hasta = ticketWaitEnds_;
  // Another scene asked for meanwhile (the player went elsewhere) drops this start.
  auto otraEscena = [this, escena] { return world().loadPending() || scenesLoaded_ != escena; };
  WaitUntil listo{[&lb, this, hasta, otraEscena] {
    return !lb.RunPreparing() || world().time.unscaledTime >= hasta || otraEscena();
  }};
  co_await listo;
  ticketWaitEnds_ = -1;
  const bool dejada = otraEscena();
  // A ticket that has not come by now stays unused: this game is played offline.
  if (lb.RunPreparing() || dejada) lb.PrepareRun({});
  if (!dejada) world().LoadScene("ClassicGame");
}

std::string Sc_GameManager::SpentDay() const {
  return world().keepsData ? daily::SpentAttempt(world().dataPath) : spentInMemory_;
}

bool Sc_GameManager::DailyAttemptLeft() const {
  return SpentDay() != daily::Today(world());
}

bool Sc_GameManager::DailyWithoutServer() const {
  const ps::LeaderboardService* lb = world().services ? &world().services->leaderboards : nullptr;
  return lb && lb->Shared() && !lb->IsInitialised();
}

std::string Sc_GameManager::BoardOfNextGame() const {
  if (diario.empty()) return expert ? kCrazyBoard : kNormalBoard;
  // Only today's unspent attempt can be ranked, and on shared boards only with the server.
  if (diario != daily::Today(world()) || !DailyAttemptLeft() || DailyWithoutServer()) return {};
  return daily::Board(diario);
}

void Sc_GameManager::BeginDaily() {
  diarioRanked = false;
  if (diario.empty()) return;
  world().random.Seed(daily::Seed(diario));
  // Only today's game can be ranked: one started before midnight and replayed after is
  // practice, like every game after the first. On shared boards the ranked game is the one
  // with the day's ticket; without it (the server away) the game is practice and the
  // attempt stays for later.
  const bool ranked = diario == daily::Today(world()) && SpentDay() != diario &&
                      !(world().services && world().services->leaderboards.Shared() &&
                        !world().services->leaderboards.PreparedRun());
  std::string error;
  if (!world().keepsData) {
    if (ranked) spentInMemory_ = diario;
  } else if (!daily::NoteGame(world().dataPath, diario, ranked, &error)) {
    // Unkept, the attempt could be played again: this game is practice instead.
    world().ReportOnce("daily-attempt", "cannot keep the daily attempt: " + error);
    return;
  }
  diarioRanked = ranked;
}

void Sc_GameManager::Records() { world().LoadScene("Records"); }
void Sc_GameManager::Tutorial() { world().LoadScene("Tutorial"); }
void Sc_GameManager::Customize() { world().LoadScene("Customs"); }

void Sc_GameManager::OnLevelFinishedLoading(const std::string& scene) {
  ++scenesLoaded_;
  if (scene == "MainScreen") {
    if (Of(world()) != this) return;
    if (GameObject* fade = Bind("FadePanel")) {
      if (auto* a = fade->Get<Animator>()) a->SetTrigger("FadeIn");
    }
    crazyU = true;
    customU = true;
    if (eeaRegion) {
      if (GameObject* b = Bind("Canvas/PrivacyButton")) b->SetActive(true);
    }
  } else if (scene == "ClassicGame") {
    if (++contjuegos > 2) contjuegos = 1;
  }
  if (Of(world()) == this) ShowSaveNotice();
}

// ---------------------------------------------------------------- sound set

void Sc_GameManager::CargarSonidos() {
  for (int k = 0; k < 9; ++k) StartCoroutine(LoadSlot(k));
}

Routine Sc_GameManager::LoadSlot(int k) {
  const std::string path = world().dataPath + "/sonido" + std::to_string(k + 1) + ".wav";
  if (!world().keepsData) {
    // A fresh device has recorded no sounds.
  } else if (pio::Exists(path)) {
    auto request = AudioRequest::Get(world(), "file://" + path);
    // Named, not a temporary of the co_await: GCC 12 destroys a lambda made inside the
    // co_await expression twice.
    WaitUntil loaded{[request] { return request->isDone(); }};
    co_await loaded;
    clip = request->clip();
    if (clip && clip->lengthSamples() > 0) {
      sonidos[static_cast<size_t>(k)] = clip;
      if (request->cutShort()) {
        world().ReportOnce("sound cut " + path, "the recorded sound " + path +
                                                    " is cut short; playing the part that is there");
      }
    } else {
      world().ReportOnce("sound " + path, "the recorded sound " + path + " cannot be played (" +
                                              (request->error().empty() ? "no samples" : request->error()) +
                                              "); the slot keeps its sound");
    }
  } else if (pio::Present(path)) {
    world().ReportOnce("sound " + path, "the recorded sound " + path + " is not a file; the slot keeps its sound");
  }
  if (++cargados == 9) AsignarClips();
}

void Sc_GameManager::AsignarClips() {
  cargados = 0;
  if (!customFX) return;
  for (int k = 0; k < 7; ++k) {
    const std::string name = "s" + std::to_string(k + 1);
    GameObject* o = Bind(name);
    AudioSource* src = o ? o->Get<AudioSource>() : nullptr;
    if (!src) continue;  // this scene has no player for that sound
    src->clip = sonidos[static_cast<size_t>(k)];
    src->Play();
  }
}

// ---------------------------------------------------------------- leaderboards

std::string Sc_GameManager::BoardFor(bool expertFlag) const {
  if (!diario.empty()) return diarioRanked ? daily::Board(diario) : std::string();
  return expertFlag ? kCrazyBoard : kNormalBoard;
}

void Sc_GameManager::ReportarScore(int pu, bool expertFlag) {
  if (!world().services) return;
  auto& lb = world().services->leaderboards;
  const std::string board = BoardFor(expertFlag);
  if (lb.IsInitialised() && !board.empty()) lb.ReportScore(board, pu);
}

void Sc_GameManager::OpenRun(bool expertFlag) {
  const std::string board = BoardFor(expertFlag);
  // A daily practice game reports nowhere, yet its day's board is the one to look at.
  lastBoard = !diario.empty() ? daily::Board(diario) : expertFlag ? kCrazyBoard : kNormalBoard;
  if (world().services && !board.empty()) world().services->leaderboards.BeginRun(board);
}

void Sc_GameManager::CloseRun(bool expertFlag, float seconds, int hits) {
  const std::string board = BoardFor(expertFlag);
  if (world().services && !board.empty()) world().services->leaderboards.EndRun(board, seconds, hits);
}

void Sc_GameManager::OnUserLoginSucceeded() {
  if (!world().services) return;
  auto& lb = world().services->leaderboards;
  if (!lb.IsInitialised()) return;
  Ref<Sc_GameManager> self(this);
  lb.RequestOwnScore(kNormalBoard, [self](std::string board, std::optional<std::int64_t> s) {
    if (self) self->OnLocalUserScoreLoadedN(board, s ? std::optional<long long>(*s) : std::nullopt);
  });
  lb.RequestOwnScore(kCrazyBoard, [self](std::string board, std::optional<std::int64_t> s) {
    if (self) self->OnLocalUserScoreLoadedE(board, s ? std::optional<long long>(*s) : std::nullopt);
  });
}

void Sc_GameManager::ShowLeaderboard() { ShowBoard(lastBoard.empty() ? kNormalBoard : lastBoard); }

void Sc_GameManager::ShowBoard(const std::string& board) {
  if (!world().services) return;
  auto& lb = world().services->leaderboards;
  if (lb.IsInitialised()) {
    OnUserLoginSucceeded();  // the same two requests
    lb.ShowLeaderboardScreen(board);
  } else {
    lb.Initialise();
    DisplayError(0);
  }
}

void Sc_GameManager::Reconcile(float& record, const char* board, std::optional<long long> score) {
  if (!world().services || !world().services->leaderboards.IsInitialised() || !score) return;
  const std::int32_t s = static_cast<std::int32_t>(static_cast<std::uint32_t>(*score & 0xffffffffLL));
  const std::optional<std::int32_t> whole = TruncToInt32(record);
  if (!whole) {
    // No score on the board can stand for this record: it is neither reported nor replaced.
    world().ReportOnce(std::string("record ") + board, std::string("the record for ") + board +
                                                           " is beyond the board's scores; it is kept and not reported");
    return;
  }
  const std::int32_t r = *whole;
  if (s == r) return;
  if (s > r) {
    record = static_cast<float>(s);
  } else {
    world().services->leaderboards.ReportScore(board, r);
  }
}

void Sc_GameManager::OnLocalUserScoreLoadedN(const std::string&, std::optional<long long> score) {
  Reconcile(recordC, kNormalBoard, score);
}

void Sc_GameManager::OnLocalUserScoreLoadedE(const std::string&, std::optional<long long> score) {
  Reconcile(recordE, kCrazyBoard, score);
}

void Sc_GameManager::DisplayError(int eCode) {
  std::string text;
  if (eCode == 0) {
    text = texts::Get(texts::Key::ConnectionErrorRetry, Spanish());
  } else {
    text = texts::Get(texts::Key::ConnectionError, Spanish());
  }
  ShowMessage(text);
}

void Sc_GameManager::ShowMessage(const std::string& text) {
  if (!DisplayScreen) DisplayScreen = ObjRef(Bind("Display"));
  GameObject* panel = DisplayScreen.get();
  if (!panel) return;  // this scene has no message panel
  if (GameObject* t = Bind(panel, "Text")) {
    if (auto* label = t->Get<Text>()) label->text = text;
  }
  if (auto* a = panel->Get<Animator>()) a->SetTrigger("Mostrar");
}

// Told once, on the first panel there is: the start screen's, or the next scene's.
void Sc_GameManager::ShowSaveNotice() {
  if (saveNotice_ == SaveNotice::none) return;
  if (!DisplayScreen) DisplayScreen = ObjRef(Bind("Display"));
  if (!DisplayScreen) return;
  const bool es = Spanish();
  if (saveNotice_ == SaveNotice::damaged) {
    // The copy's full name is on stderr; it does not fit the panel.
    ShowMessage(texts::Get(texts::Key::SaveDamaged, es));
  } else {
    ShowMessage(texts::Get(texts::Key::SaveUnopened, es));
  }
  saveNotice_ = SaveNotice::none;
}

// ---------------------------------------------------------------- privacy

void Sc_GameManager::CheckEEARegionCallback(const std::string& result) {
  HandleEea(world(), this, result, secondLaunch, eeaRegion, privacyScreen);
}

void Sc_GameManager::PreparePrivacyScreen() { PreparePrivacy(world(), this, privacyScreen.get()); }

void Sc_GameManager::GDPRAcceptanceShow() {
  privacyScreen = ObjRef(FindPrivacyScreen(world(), this));
  PreparePrivacyScreen();
}

void Sc_GameManager::GDPRAcceptance(bool acc) {
  GameObject* screen = privacyScreen.get();
  if (screen) screen->SetActive(false);
  secondLaunch = true;
  if (screen) {
    for (const char* b : {"AceptarBTN", "DeclinarBTN"})
      if (auto* o = Bind(screen, b)) {
        if (auto* btn = o->Get<Button>()) btn->interactable = false;
      }
  }
  if (world().services) {
    auto& ads = world().services->ads;
    if (acc) {
      ads.GrantConsent();
    } else {
      ads.RevokeConsent();
    }
    auto& n = ads.Networks();
    n.SetFirstConsent(acc);
    n.SetSecondDataUse(acc ? ps::DataUse::behavioural : ps::DataUse::nonBehavioural);
    n.SetThirdConsentRequired(true);
    n.SetThirdConsentString(acc ? "1" : "0");
  }
  SaveLocal();
  StartRuntime(world());
}
