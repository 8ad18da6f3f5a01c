#include "screens/Sc_ItemScreen.h"

void Sc_ItemScreen::Reflect(pe::Reflector<Sc_ItemScreen>&) {}
