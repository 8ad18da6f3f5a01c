#pragma once
#include <functional>
#include <string>

#include "platform/engine/World.h"

namespace scenes {

// The playback bar over a watched replay in the window: its state in words, pause and
// resume, x1, x2, x4 and close, above the replayed game's colour bar and boosters (the
// page draws the same bar in HTML). Its parts, which the playback looks up and relabels:
// "PlaybackBar/Bar/State" (a text), "Pause" (its icon "Icono" shows pause or play),
// "x1", "x2", "x4" and "Close" under "PlaybackBar/Bar".
struct PlaybackBarActions {
  std::function<void()> pause;  // pause or resume
  std::function<void(int)> speed;
  std::function<void()> close;
};
pe::GameObject& BuildPlaybackBar(pe::World& w, const PlaybackBarActions& actions);

// What a watched replay leaves out of the picture: the live game's own controls (pause,
// how to play, the gem counter of that time, the end card's buttons), which do nothing
// while it plays.
bool HiddenDuringPlayback(const pe::GameObject& o);

}  // namespace scenes
