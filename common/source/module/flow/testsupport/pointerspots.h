#pragma once
// Where a screen test points: the buttons and words as the screen draws
// them, so that the pointer finds them where the player sees them, and
// the pointer moved onto a spot or clicking it. The fixture hands in its
// own pointer frame: one frame of its screen with the pointer at (x, y),
// these pointer buttons newly down (and held) and these let go.

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "common/source/system/input/inputstate.h"
#include "common/source/system/input/pointerbuttons.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"

namespace testsupport {

// The middle of a drawn button or text and its rectangle; a spot nothing
// takes when it was not drawn.
struct Spot {
  float x = Input::kNoPointer;
  float y = Input::kNoPointer;
  float left = 0.0f;
  float top = 0.0f;
  float right = 0.0f;
  float bottom = 0.0f;
};

class PointerSpots {
 public:
  // The fixtures deriving from this name it plainly.
  using Spot = testsupport::Spot;
  using PointerFrameFunction =
      std::function<void(float x, float y, uint32_t pressed, uint32_t released)>;

  explicit PointerSpots(PointerFrameFunction frame) : frame_(std::move(frame)) {}

  // Every drawn repetition of the button `node` of `layout`, in drawing
  // order, seen in one frame without the pointer; `acting`: only those a
  // click reaches (a panel that only follows the pointer takes none).
  std::vector<Spot> DrawnSpots(const char* layout, const char* node, bool acting = true) const {
    std::vector<Spot> spots;
    LayoutAnime::SetButtonDrawObserver([&](const LayoutAnime::DrawnButton& b) {
      if (b.layout == layout && b.node == node && (b.acts || !acting))
        spots.push_back(Of(b.left, b.top, b.right, b.bottom));
    });
    frame_(Input::kNoPointer, Input::kNoPointer, 0, 0);
    LayoutAnime::SetButtonDrawObserver(nullptr);
    return spots;
  }
  // The first drawn repetition of a button, or a spot nothing takes.
  Spot DrawnSpot(const char* layout, const char* node) const {
    const std::vector<Spot> spots = DrawnSpots(layout, node);
    return spots.empty() ? Spot{} : spots.front();
  }
  // The words each drawn text node `node` of `layout` shows (empty texts
  // left out), in drawing order.
  std::vector<Spot> DrawnWords(const char* layout, const char* node) const {
    std::vector<Spot> spots;
    LayoutAnime::SetTextDrawObserver([&](const LayoutAnime::DrawnText& t) {
      if (t.layout == layout && t.node == node && !t.text.empty())
        spots.push_back(Of(t.left, t.top, t.right, t.bottom));
    });
    frame_(Input::kNoPointer, Input::kNoPointer, 0, 0);
    LayoutAnime::SetTextDrawObserver(nullptr);
    return spots;
  }
  // The pointer moves onto the spot (the button's cursor-enter) and stays.
  void Hover(const Spot& at) const {
    frame_(at.x, at.y, 0, 0);
    frame_(at.x, at.y, 0, 0);
  }
  // A click of these pointer buttons on the spot: onto it, down, up, and
  // the frame that takes the click.
  void Click(const Spot& at, uint32_t mask = Input::kFirstPointer) const {
    Hover(at);
    frame_(at.x, at.y, mask, 0);
    frame_(at.x, at.y, 0, mask);
    frame_(at.x, at.y, 0, 0);
  }

 private:
  static Spot Of(float left, float top, float right, float bottom) {
    return {(left + right) * 0.5f, (top + bottom) * 0.5f, left, top, right, bottom};
  }

  PointerFrameFunction frame_;
};

}  // namespace testsupport
