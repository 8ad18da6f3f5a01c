#include "gameplay/Sc_ColourAid.h"

#include <algorithm>
#include <cmath>

#include "gameplay/Sc_Gameplay.h"
#include "manager/ColourTable.h"
#include "manager/Settings.h"

using namespace pe;

void Sc_ColourAid::Reflect(Reflector<Sc_ColourAid>& r) {
  r.Field("colorN", &Sc_ColourAid::colorN).Field("expert", &Sc_ColourAid::expert);
  // The mark is the glyph itself on the buttons, a picture on a plate on the spheres.
  r.Needs("Gameplay").Needs("./Glifo").MayUse("./Glifo/Marca");
}

int Sc_ColourAid::ColorDeNombre(const std::string& name) {
  if (name.empty() || name.back() < '0' || name.back() > '9') return -1;
  const bool todoDigitos = std::all_of(name.begin(), name.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
  if (todoDigitos && name.size() > 1) return -1;  // no colour has two digits
  const int c = name.back() - '0';
  return c <= 6 ? c : -1;
}

std::string Sc_ColourAid::SpriteDe(int c, bool expert) {
  return colours::GlyphSprite(c, expert);
}

void Sc_ColourAid::Start() {
  ajustes_ = &SettingsModel::Of(world());
  if (GameObject* g = Bind("Gameplay"))
    if (auto* juego = g->Get<Sc_Gameplay>()) expert = juego->expert;
  GameObject* glifo = Bind("./Glifo");
  glifo_ = ObjRef(glifo);
  if (!glifo) return;
  GameObject* marca = Bind(glifo, "Marca");
  marca_ = Ref<SpriteRenderer>((marca ? marca : glifo)->Get<SpriteRenderer>());
  baseX_ = std::fabs(glifo->localPosition.x);
  baseEscalaX_ = std::fabs(glifo->localScale.x);
}

void Sc_ColourAid::Update() {
  GameObject* glifo = glifo_.get();
  if (!glifo) return;
  const bool on = ajustes_ ? ajustes_->values().colourAid : true;
  const int c = ColorDeNombre(gameObject().name);
  if (c != colorN) {
    colorN = c;
    if (marca_ && c >= 0) marca_->sprite = world().resources.LoadSprite(SpriteDe(c, expert));
  }
  // A mirrored sphere would mirror its glyph too and put it on the other side.
  const float lado = gameObject().LossyScale().x < 0 ? -1.0f : 1.0f;
  glifo->localPosition.x = lado * baseX_;
  glifo->localScale.x = lado * baseEscalaX_;
  const bool mostrar = on && c >= 0;
  if (glifo->activeSelf() != mostrar) glifo->SetActive(mostrar);
}
