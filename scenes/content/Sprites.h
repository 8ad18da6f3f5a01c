#pragma once
// The game's pictures, drawn by code at start-up at the pixel size the screen needs, so
// that nothing is scaled up and nothing ships as an asset file.
//
// Pictures said to be "for tinting" are white and grey only: the renderer multiplies them
// by a colour (a sphere's entry of the colour table, a panel's colour), so white becomes
// exactly that colour and greys become darker shades of it. The others carry their own
// colours and are drawn as they are. Every picture has straight alpha and is transparent
// outside its shape; a size of zero or less gives an empty image.
#include <span>
#include <string_view>

#include "platform/engine/Image.h"

namespace content {

// Number of sphere skins the unlock screen offers ("Esferas/CirculoN" 0 to 11).
inline constexpr int kSkinCount = 12;

// ---- spheres ----

// Sphere skin `index` (0..11), size x size, for tinting. The ball is centred and fills 90%
// of the width, leaving room for the overlay's ears and crown. An index out of range gives
// skin 0.
pe::Image SphereSkin(int index, int size);
// The eyes ("Ojos") laid over skin 6, in their own colours; they look to the right, so a
// mirrored sphere looks the way it travels.
pe::Image SphereEyes(int size);
// The skin overlay ("New Sprite") for skins 6, 7 and 9, in its own colours, to be drawn
// over the skin at the same size and position; any other skin gives a transparent image.
pe::Image SphereOverlay(int skin, int size);
// A soft round shadow to draw under a sphere, a little offset down.
pe::Image SphereShadow(int size);

// ---- panels and world shapes ----

// How far the panel of RoundedRect(..., shadow = true) lies inside the picture's edges.
struct Insets {
  int left = 0, top = 0, right = 0, bottom = 0;
};
// The insets RoundedRect leaves around a panel of corner radius `radius` for its shadow.
Insets PanelShadowInsets(int radius);
// A white rounded rectangle for tinting; the radius is capped at half the shorter side.
// With `shadow`, the panel is drawn inside PanelShadowInsets(radius) over a soft black
// drop shadow that fades out at the picture's edges.
pe::Image RoundedRect(int w, int h, int radius, bool shadow = false);
// A white disc filling the picture, for tinting.
pe::Image Circle(int size);
// A white ring touching the picture's edges, `thickness` pixels wide, for tinting.
pe::Image Ring(int size, int thickness);
// A black blurred rounded rectangle that fades to nothing at the picture's edges, to lay
// under a panel of the same size less the blur (a fifth of the shorter side).
pe::Image SoftShadow(int w, int h, int radius);
// The round face of a colour button with a subtle bevel and lip, for tinting.
pe::Image ColourButton(int size);
// A counter mark: a soft pill, for tinting; the game scales it by the colour's count.
pe::Image CounterMark(int w, int h);
// The mark on the selected colour button: a ring with a pointer on top, for tinting.
pe::Image SelectionMark(int size);
// The gem, the currency icon, in its own colours.
pe::Image Gem(int size);
// Booster badge in its own colours: 0 multiplier ("x10"), 1 slow motion (hourglass),
// 2 rainbow. Any other number gives a transparent image.
pe::Image BoosterIcon(int booster, int size);

// ---- full-field effects ----

// The translucent rainbow glow along the field's edges while the rainbow booster runs.
pe::Image RainbowOverlay(int w, int h);
// The hazard overlays, in the order of the game's hazard objects: 0 a dark vignette over
// the whole field, 1 a band of warning stripes (the palette shuffle), 2 a translucent
// swirl. Any other kind gives a transparent image.
pe::Image HazardOverlay(int kind, int w, int h);
// The red edge vignette flashed on a wrong touch; clear in the middle.
pe::Image EdgeFlash(int w, int h);
// The hit effect: a thin ring with short rays, for tinting.
pe::Image HitBurst(int size);
// The play field: warm off-white with a faint gradient and grain; fully opaque.
pe::Image Background(int w, int h);

// ---- menus ----

// The names Icon knows.
std::span<const std::string_view> IconNames();
// A flat white pictogram for tinting: "play", "pause", "retry", "home", "shop", "skins",
// "sounds", "records", "rankings", "tutorial", "back", "mic", "speaker", "settings",
// "lock", "check", "close", "ad". An unknown name gives a transparent image.
pe::Image Icon(std::string_view name, int size);

// ---- colour-vision aid ----

// The glyph of colour index `colour` (0..6), white with a dark outline. Yellow is a dot,
// red a triangle, blue a square; a mixed colour carries the marks of its primaries
// (orange dot + triangle, purple triangle + square, green dot + square) and index 0 in
// an expert game all three; classic beige is a hollow ring. Out of range: transparent.
pe::Image ColourGlyph(int colour, bool expert, int size);

}  // namespace content
