#pragma once
#include <functional>
#include <memory>
#include <string>

#include "platform/engine/GameObject.h"
#include "platform/engine/Image.h"
#include "platform/engine/Math.h"

namespace pe {

// A picture the renderer can draw: made by a generator at the pixel size it is needed at,
// so it stays sharp at every window size. `aspect` is width / height.
struct Sprite {
  std::string name;
  float aspect = 1;
  std::function<Image(int widthPx, int heightPx)> generate;
};
using SpritePtr = std::shared_ptr<Sprite>;

// Draws a sprite in the world, centred on its object, one world unit across at scale 1
// (times `size`), tinted by `color`. Lower z is drawn in front; `order` breaks ties.
class SpriteRenderer : public ComponentOf<SpriteRenderer> {
 public:
  static constexpr const char* kTypeName = "SpriteRenderer";
  SpritePtr sprite;
  Color color;
  Vec2 size{1, 1};
  int order = 0;
  bool flipX = false;
  bool enabled = true;
};

// The rectangle of a UI object, laid out inside its parent's rectangle as in common UI
// toolkits: anchors are fractions of the parent, sizes and offsets in canvas units (the
// canvas is 1920 units high whatever the window).
class RectTransform : public ComponentOf<RectTransform> {
 public:
  static constexpr const char* kTypeName = "RectTransform";
  Vec2 anchorMin{0.5f, 0.5f};
  Vec2 anchorMax{0.5f, 0.5f};
  Vec2 pivot{0.5f, 0.5f};
  Vec2 anchoredPosition;
  Vec2 sizeDelta{100, 100};
  // Moves the rectangle (and so everything in it) down by the world's safeAreaTop, clear
  // of a notch: for what hangs from the screen's top edge.
  bool belowSafeArea = false;

  // The rectangle in screen pixels, given the parent's rectangle and pixels per canvas unit.
  Rect Compute(const Rect& parent, float unit) const;
};

// The root of a UI tree, drawn over the world in screen space. Canvases with a higher
// `order` are drawn over lower ones.
class Canvas : public ComponentOf<Canvas> {
 public:
  static constexpr const char* kTypeName = "Canvas";
  int order = 0;
  // False for a canvas that is only drawn: the world's touches pass through it (an overlay
  // whose controls the backend works itself, such as a watched replay's bar).
  bool takesTouches = true;
  static constexpr float kReferenceHeight = 1920;
};

// A UI picture (or a plain rounded panel when `sprite` is empty), tinted by `color`.
class UiImage : public ComponentOf<UiImage> {
 public:
  static constexpr const char* kTypeName = "UiImage";
  SpritePtr sprite;
  Color color;
  float cornerRadius = 0;   // canvas units, for plain panels
  bool shadow = false;
  bool raycastTarget = true;  // takes touches, so buttons below it are not pressed
  bool preserveAspect = false;
};

enum class TextAlign { Left, Center, Right };

// A text label: UTF-8 with <b>bold</b> tags. On a UI object it is laid out in its
// rectangle (sizes in canvas units); on a world object it is drawn at its position with
// `size` as the line height in world units.
class Text : public ComponentOf<Text> {
 public:
  static constexpr const char* kTypeName = "Text";
  std::string text;
  Color color{0.2f, 0.2f, 0.22f, 1};
  float size = 60;
  bool bold = false;
  TextAlign align = TextAlign::Center;
  // One line only: a text wider than its rectangle is cut and ends in "…" (a name in a
  // column, a field being typed in) instead of wrapping.
  bool ellipsis = false;
  bool enabled = true;
  // Drawn beneath the label, the same label in this colour (clear: none): a label whose
  // colour is given pale and see-through reads darker through it.
  Color under{0, 0, 0, 0};
};

// A control that runs `onClick` when it is pressed while interactable.
class Button : public ComponentOf<Button> {
 public:
  static constexpr const char* kTypeName = "Button";
  bool interactable = true;
  std::function<void()> onClick;
  // A physics layer: a touch that also lands on a collider of it is left to the world, and
  // the button is not pressed (a control laid over a play field).
  std::string giveWayTo;
  // For the look: last unscaled time the button was pressed.
  float pressedAt = -1;
};

}  // namespace pe
