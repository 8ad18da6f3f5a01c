/*
 * Turns anchors, offsets and scale into screen pixels. ScreenRect gathers an object's ancestors,
 * then hands each rectangle down as the next one's parent through PlaceInParent, which adjusts
 * what Compute returns. Nothing is cached, so each call reflects the current tree.
 */
#include "platform/engine/Components.h"

#include "platform/engine/World.h"

namespace pe {

Rect RectTransform::Compute(const Rect& parent, float unit) const {
  float minX = parent.x + parent.w * anchorMin.x, maxX = parent.x + parent.w * anchorMax.x;
  float minY = parent.y + parent.h * anchorMin.y, maxY = parent.y + parent.h * anchorMax.y;
  Rect r;
  // Equal anchors span nothing, so sizeDelta alone sets the width; anchors 0 and 1 with sizeDelta
  // -40 give the parent's width less 40 units.
  r.w = (maxX - minX) + sizeDelta.x * unit;
  r.h = (maxY - minY) + sizeDelta.y * unit;
  float refX = minX + (maxX - minX) * pivot.x + anchoredPosition.x * unit;
  float refY = minY + (maxY - minY) * pivot.y + anchoredPosition.y * unit;
  r.x = refX - r.w * pivot.x;
  r.y = refY - r.h * pivot.y;
  return r;
}

Rect PlaceInParent(const GameObject& g, const Rect& parent, float unit) {
  Rect r = g.rect()->Compute(parent, unit);
  // Screen y grows upward, so subtracting moves it down.
  if (g.rect()->belowSafeArea) r.y -= g.world()->safeAreaTop;
  // A scaled UI object grows or shrinks about its pivot (pop-up animations).
  Vec2 pv = g.rect()->pivot;
  float px = r.x + r.w * pv.x, py = r.y + r.h * pv.y;
  r.w *= g.localScale.x;
  r.h *= g.localScale.y;
  r.x = px - r.w * pv.x;
  r.y = py - r.h * pv.y;
  return r;
}

Rect ScreenRect(const GameObject& o) {
  if (!o.rect()) return {};
  // Walk up to the canvas, then lay the rectangles out downwards.
  std::vector<const GameObject*> chain;
  // An ancestor without a RectTransform ends the walk, and the last one collected is laid out
  // against the whole screen.
  for (const GameObject* p = &o; p && p->rect(); p = p->parent()) chain.push_back(p);
  Vec2 screen = o.world()->screenSize();
  float unit = screen.y / Canvas::kReferenceHeight;
  Rect r{0, 0, screen.x, screen.y};
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const GameObject* g = *it;
    if (g->Get<Canvas>() && !g->parent()) continue;  // the canvas is the screen
    r = PlaceInParent(*g, r, unit);
  }
  return r;
}

}  // namespace pe
