#include "gameplay/Bh_AnimApagar.h"

#include "platform/engine/GameObject.h"

void Bh_AnimApagar::OnStateExit(pe::GameObject& animated) { animated.SetActive(false); }
