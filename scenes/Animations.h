#pragma once
#include "platform/engine/Animation.h"

// Animation controllers of the game scene. Each call makes a fresh controller; states that
// matter to the game carry their hooks (the lost animation ends the game, banners switch
// themselves off).
namespace scenes::anim {

// One breath of the spheres, in seconds: one bar of the music loop (4 beats at 84 a minute).
inline constexpr float kRespiro = 4 * 60.0f / 84.0f;
// The size "CirculoSprite" breathes around: the ball fills half of the sphere's scale.
inline constexpr float kTamanoBola = 0.5f;

// The shared pulse of "CirculoSprite": a gentle swell and ease back, looping.
pe::ControllerPtr BeatNormal();
// The pulse of skins 6, 7 and 9: a squash and stretch with a little sway.
pe::ControllerPtr BeatVaca();
// The red edge of a wrong touch: trigger "Error" flashes it once.
pe::ControllerPtr ErrorFlash();
// A points pop-up: trigger "Animar" pops it in and lets it fade.
pe::ControllerPtr PointsPopup();
// The hit effect: plays once each time its object is shown.
pe::ControllerPtr HitBurst();
// The lost animation: the field darkens; leaving the state ends the game (Sc_Animaciones).
pe::ControllerPtr Lost();
// The message banner: appears, holds, fades and switches itself off (Sc_InstruccBehave).
pe::ControllerPtr Banner();
// A control shown for a few seconds, then faded and switched off (Bh_AnimApagar).
pe::ControllerPtr ShowForAWhile();
// A label that pops in when shown and stays.
pe::ControllerPtr PopIn();
// The end screen: its veil fades in and the card "Scores" settles into place.
pe::ControllerPtr EndScreen();
// The glow behind the new-record banner: turns and swells slowly, looping.
pe::ControllerPtr Glow();
// The palette-shuffle warning: covers the colour bar each time its object is shown; when it
// ends, the bar is shuffled or put back and the warning switches itself off (Sc_HazardBehave).
pe::ControllerPtr HazardShuffle();
// A text box that gives a small nudge on trigger "Animar".
pe::ControllerPtr Nudge();
// A value that just went up (a shop level): "Subir" swells it for a moment.
pe::ControllerPtr LevelUp();
// A pointer that pops in when shown, then swells gently to draw the eye, looping.
pe::ControllerPtr Beckon();

}  // namespace scenes::anim
