#include "modifiers/Sc_InstruccBehave.h"

#include "platform/engine/GameObject.h"

void Sc_InstruccBehave::OnStateExit(pe::GameObject& animated) { animated.SetActive(false); }
