/*
 * Moves between four panels and the leaderboards service. Update polls the service for a save
 * conflict or a moved account and opens the matching panel, while the code and the redeeming are
 * asked for by button and answered later through callbacks. Those callbacks hold a Ref and give up
 * if the screen has gone. Typed text reaches borrador through Escribir, either from Update or from
 * Teclear, and LlenarCanje then draws it. SyncTextField keeps the platform's text entry in step
 * with the redeeming panel and the draft.
 */
#include "screens/Sc_Traspaso.h"

#include <cctype>

#include "manager/Daily.h"
#include "manager/Texts.h"
#include "platform/services/QrCode.h"
#include "screens/ScreenKit.h"

using namespace pe;
using texts::Key;

void Sc_Traspaso::Reflect(Reflector<Sc_Traspaso>& r) {
  r.Field("codigo", &Sc_Traspaso::codigo)
      .Field("canje", &Sc_Traspaso::canje)
      .Field("nube", &Sc_Traspaso::nube)
      .Field("movida", &Sc_Traspaso::movida)
      .Field("codigoMostrado", &Sc_Traspaso::codigoMostrado)
      .Field("borrador", &Sc_Traspaso::borrador)
      .Field("mensaje", &Sc_Traspaso::mensaje)
      .Field("nubePrimero", &Sc_Traspaso::nubePrimero);
  r.Op("MostrarCodigo", &Sc_Traspaso::MostrarCodigo)
      .Op("MostrarCanje", &Sc_Traspaso::MostrarCanje)
      .Op("Canjear", &Sc_Traspaso::Canjear)
      .Op("Cerrar", &Sc_Traspaso::Cerrar)
      .Op("ElegirPrimero", &Sc_Traspaso::ElegirPrimero)
      .Op("ElegirSegundo", &Sc_Traspaso::ElegirSegundo)
      .Op("CuentaNueva", &Sc_Traspaso::CuentaNueva);
  for (const char* n : {"Codigo", "Qr", "Caduca"}) r.Needs(std::string("Codigo/") + n);
  for (const char* n : {"Campo/Text", "Mensaje"}) r.Needs(std::string("Canje/") + n);
  for (const char* n : {"Primero/Text", "Segundo/Text"}) r.Needs(std::string("Nube/") + n);
}

namespace {

// "3 Jan 2027, 14:05 UTC" of a UNIX time.
std::string Cuando(std::int64_t unix_, bool es) {
  // Zero or a negative time counts as unknown. Otherwise the time splits into whole days and the
  // seconds left: 1000000000 is day 11574 and 6400 seconds, shown as 01:46 because the first five
  // characters of the clock leave the seconds out.
  if (unix_ <= 0) return "?";
  const long day = static_cast<long>(unix_ / 86400);
  const long s = static_cast<long>(unix_ % 86400);
  return texts::Date(daily::DateOf(day), es, true) + ", " + daily::Clock(s).substr(0, 5) + " UTC";
}

// The code's QR picture, drawn at the size it is shown: dark modules on white, with the
// quiet zone of four modules a reader needs around them.
SpritePtr QrSprite(const ps::QrCode& qr) {
  auto sprite = std::make_shared<Sprite>();
  sprite->name = "transfer-qr";
  // The code is captured by value because the picture is generated after this function may have
  // returned.
  sprite->generate = [qr](int w, int h) {
    Image img(w, h);
    const int modules = qr.width + 8;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // Scales a pixel to a module, then shifts by the quiet zone. With a 21-module code drawn
        // 290 pixels wide there are 29 modules of 10 pixels: x = 39 gives -1, still margin, and x
        // = 40 gives 0, the first column. The range test must come before Dark, since margin
        // pixels fall outside the code.
        const int mx = x * modules / w - 4, my = y * modules / h - 4;
        const bool dark = mx >= 0 && my >= 0 && mx < qr.width && my < qr.width && qr.Dark(mx, my);
        std::uint8_t* p = img.at(x, y);
        p[0] = p[1] = p[2] = dark ? 0 : 255;
        p[3] = 255;
      }
    return img;
  };
  return sprite;
}

}  // namespace

bool Sc_Traspaso::Espanol() const { return screens::IsSpanish(world()); }

// The redeeming field takes its keys before anything under it: a "p" pauses nothing.
void Sc_Traspaso::Start() {
  if (GameObject* c = canje.get()) ListenForKeys(*c, [this](const std::string& key) { return Teclear(key); });
}

void Sc_Traspaso::Update() {
  ps::Services* s = world().services;
  if (!s) return;
  auto& lb = s->leaderboards;
  const bool es = Espanol();
  // Both saves changed: the player chooses, the newer shown first, each with its date.
  if (auto conflict = lb.PendingConflict(); conflict && nube.get() && !nube->activeSelf()) {
    // Decided once, as the panel opens, and kept while it is shown: the buttons answer by this
    // flag, so it has to match the captions written below.
    nubePrimero = conflict->CloudFirst();
    auto caption = [&](bool cloud) {
      return std::string(texts::Get(cloud ? Key::CloudTheCloud : Key::CloudThisDevice, es)) + "\n" +
             texts::Fill(Key::CloudSavedOn, es, Cuando(cloud ? conflict->cloudUpdated : conflict->localUpdated, es));
    };
    screens::SetLabel(nube->Child("Primero/Text"), caption(nubePrimero));
    screens::SetLabel(nube->Child("Segundo/Text"), caption(!nubePrimero));
    nube->SetActive(true);
  }
  if (lb.Moved() && !movidaDicha_ && movida.get()) {
    // Remembered so that closing the message does not bring it back on the next frame while the
    // account still counts as moved.
    movidaDicha_ = true;
    movida->SetActive(true);
  }
  if (canje.get() && canje->activeSelf()) {
    Escribir(world().input.text());
    LlenarCanje();  // also what a script set
  }
  SyncTextField();
}

void Sc_Traspaso::OnDisable() {
  if (pidiendoTexto_) world().input.StopText();
  pidiendoTexto_ = false;
}

void Sc_Traspaso::MostrarCodigo() {
  GameObject* panel = codigo.get();
  ps::Services* s = world().services;
  if (!panel || !s) return;
  const bool es = Espanol();
  codigoMostrado.clear();
  screens::SetLabel(panel->Child("Codigo"), texts::Get(Key::TransferAsking, es));
  screens::SetLabel(panel->Child("Caduca"), "");
  // Hidden by its alpha until a new code comes, so an earlier code's picture is never shown beside
  // the waiting text.
  if (auto* qr = panel->Child("Qr") ? panel->Child("Qr")->Get<UiImage>() : nullptr) qr->color.a = 0;
  panel->SetActive(true);
  // Each opening takes a new number and the reply must still match it. Open the panel twice and
  // the reply to request 1 finds peticion_ at 2 and is dropped.
  const int peticion = ++peticion_;
  Ref<Sc_Traspaso> self(this);
  s->leaderboards.RequestTransferCode([self, peticion, es](ps::TransferCode c) {
    if (!self || self->peticion_ != peticion) return;
    GameObject* p = self->codigo.get();
    if (!p) return;
    if (!c.ok) {
      screens::SetLabel(p->Child("Codigo"), "");
      screens::SetLabel(p->Child("Caduca"), texts::Get(c.error == "moved" ? Key::AccountMoved : Key::TransferFailed, es));
      return;
    }
    self->codigoMostrado = c.code;
    screens::SetLabel(p->Child("Codigo"), c.code);
    screens::SetLabel(p->Child("Caduca"), texts::Fill(Key::TransferExpires, es, Cuando(c.expires, es)));
    const ps::QrCode qr = ps::EncodeQr(c.code);
    // A code that could not be encoded has no width; its text is still shown, without a picture.
    if (auto* image = p->Child("Qr") ? p->Child("Qr")->Get<UiImage>() : nullptr; image && qr.width > 0) {
      image->sprite = QrSprite(qr);
      image->color = Color{1, 1, 1, 1};
    }
  });
}

void Sc_Traspaso::MostrarCanje() {
  borrador.clear();
  mensaje.clear();
  LlenarCanje();
  if (GameObject* c = canje.get()) c->SetActive(true);
}

void Sc_Traspaso::LlenarCanje() {
  GameObject* c = canje.get();
  if (!c) return;
  screens::SetLabel(c->Child("Campo/Text"), borrador.empty() ? "XXXX-XXXX" : borrador);
  if (GameObject* t = c->Child("Campo/Text"))
    if (auto* text = t->Get<Text>()) text->color.a = borrador.empty() ? 0.35f : 1.0f;
  screens::SetLabel(c->Child("Mensaje"), mensaje);
}

// Only what a code holds is taken, in capitals, with the dash put in after four.
void Sc_Traspaso::Escribir(const std::string& typed) {
  // The window's text is taken once a frame, since both the return key and Update may offer the
  // same text. Empty text leaves the frame unmarked.
  if (typed.empty() || textoTomado_ == world().time.frameCount) return;
  textoTomado_ = world().time.frameCount;
  for (char ch : typed) {
    const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    std::string letters;
    for (char b : borrador)
      if (b != '-') letters += b;
    // Tests one character by asking whether eight copies of it would make a valid code, so the
    // accepted alphabet stays defined in a single place. Letters beyond the eighth are dropped.
    if (letters.size() >= 8 || !ps::NormaliseTransferCode(std::string(8, c))) continue;
    letters += c;
    // The dash appears with the fifth letter: ABCD stays as it is, and an accepted E makes it
    // ABCD-E.
    borrador = letters.size() > 4 ? letters.substr(0, 4) + "-" + letters.substr(4) : letters;
  }
  LlenarCanje();
}

bool Sc_Traspaso::Teclear(const std::string& key) {
  GameObject* c = canje.get();
  if (!c || !c->activeSelf()) return false;
  if (key == "escape") {
    Cerrar();
    return true;
  }
  if (key == "return") {
    // Takes this frame's text before redeeming, or letters typed together with the return key
    // would miss the request.
    Escribir(world().input.text());
    Canjear();
    return true;
  }
  if (key == "backspace") {
    if (!borrador.empty()) borrador.pop_back();
    // The dash goes with the letter after it: ABCD-E becomes ABCD- and then ABCD.
    if (!borrador.empty() && borrador.back() == '-') borrador.pop_back();
    LlenarCanje();
    return true;
  }
  // Other named keys are left for whoever listens next, while single characters are consumed even
  // when the window supplies the text itself.
  if (key.size() != 1) return false;
  // Headless, keys are the only typing; a window's typed text comes by itself.
  if (!world().input.typedByBackend()) {
    // Clearing the frame mark lets several keys pressed within one frame all be typed.
    textoTomado_ = -1;
    Escribir(key);
    textoTomado_ = -1;
  }
  return true;
}

void Sc_Traspaso::SyncTextField() {
  Input& in = world().input;
  GameObject* c = canje.get();
  GameObject* field = c && c->activeInHierarchy() ? c->Child("Campo") : nullptr;
  if (field) {
    const Input::TextField want{ScreenRect(*field), borrador};
    // Starts the entry again only when the area or the draft differs from what the input already
    // holds, not on every frame.
    if (!pidiendoTexto_ || !(in.textField() == std::optional<Input::TextField>(want))) in.StartText(want.area, borrador);
    pidiendoTexto_ = true;
  } else if (pidiendoTexto_) {
    in.StopText();
    pidiendoTexto_ = false;
  }
}

void Sc_Traspaso::Canjear() {
  ps::Services* s = world().services;
  if (!s) return;
  const bool es = Espanol();
  // An incomplete or invalid draft is answered here, without asking the server.
  if (!ps::NormaliseTransferCode(borrador)) {
    mensaje = texts::Get(Key::RedeemBadCode, es);
    LlenarCanje();
    return;
  }
  mensaje = texts::Get(Key::RedeemWorking, es);
  LlenarCanje();
  Ref<Sc_Traspaso> self(this);
  s->leaderboards.RedeemTransferCode(borrador, [self, es](ps::Redeemed r) {
    if (!self) return;
    self->mensaje = texts::Get(r.ok ? Key::RedeemDone : r.error == "bad_code" ? Key::RedeemBadCode : Key::RedeemFailed, es);
    // With the account now replaced, a later move has to be announced again.
    if (r.ok) self->movidaDicha_ = false;
    self->LlenarCanje();
  });
}

void Sc_Traspaso::Cerrar() {
  // Makes any code reply still on its way stale, so it cannot fill a closed panel. The conflict
  // panel is left out below because it closes only by a choice.
  ++peticion_;
  for (GameObject* p : {codigo.get(), canje.get(), movida.get()})
    if (p) p->SetActive(false);
  // Runs after the panels are hidden, so that text entry ends now and not at the next Update.
  SyncTextField();
}

void Sc_Traspaso::ElegirPrimero() {
  // Choose takes true for the cloud's save. If the cloud is newer, the first button sends true and
  // the second false.
  if (world().services) world().services->leaderboards.Choose(nubePrimero);
  if (GameObject* n = nube.get()) n->SetActive(false);
}

void Sc_Traspaso::ElegirSegundo() {
  if (world().services) world().services->leaderboards.Choose(!nubePrimero);
  if (GameObject* n = nube.get()) n->SetActive(false);
}

void Sc_Traspaso::CuentaNueva() {
  if (world().services) world().services->leaderboards.NewAccount();
  if (GameObject* m = movida.get()) m->SetActive(false);
}
