#include "gameplay/Sc_Gameplay.h"

// The tutorial, the booster panel with its timers, and the hazards are not part of the game
// yet. The game loop already calls them at the right moments; until they exist each call
// leaves the game as it is, so a game without them plays the same as one where none of
// them ever comes up.

void Sc_Gameplay::TutorialInit() {}
void Sc_Gameplay::TutorialSteps() {}
void Sc_Gameplay::InicializarItems() {}
void Sc_Gameplay::Hazard() {}
void Sc_Gameplay::UnHazard() {}
void Sc_Gameplay::AvanzarItems() {}
void Sc_Gameplay::ActivarItem(int) {}
void Sc_Gameplay::RepetirTutorial() {}
