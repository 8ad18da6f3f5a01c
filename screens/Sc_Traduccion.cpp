/*
 * On a Spanish system, writes each listed text onto its paired label at start.
 */
#include "screens/Sc_Traduccion.h"

#include "screens/ScreenKit.h"

void Sc_Traduccion::Reflect(pe::Reflector<Sc_Traduccion>&) {}

void Sc_Traduccion::Start() {
  if (!screens::IsSpanish(world())) return;
  for (auto& [label, texto] : textos) screens::SetLabel(label.get(), texto);
}
