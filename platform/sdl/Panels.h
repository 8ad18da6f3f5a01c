#pragma once
#include "platform/engine/Image.h"

namespace psdl {

// The look of a plain UI panel in pixels: its size, the corner radius, and the soft
// drop shadow under it (blur 0: none).
struct PanelLook {
  int width = 0;
  int height = 0;
  int radius = 0;
  int shadowBlur = 0;
  int shadowOffset = 0;  // how far the shadow falls below the panel
  // Transparent border around the panel that leaves room for the shadow.
  int margin() const { return shadowBlur > 0 ? shadowBlur + shadowOffset : 0; }
};

// A white rounded rectangle for tinting, with anti-aliased edges, inside `margin()`
// pixels of room on every side where its shadow fades out. The radius is capped at half
// the shorter side.
pe::Image PanelImage(const PanelLook& look);

}  // namespace psdl
