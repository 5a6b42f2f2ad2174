#pragma once
// A full-screen fade for a menu task: group 0 of its own interpolation
// manager drives the alpha of a screen-sized rectangle, black or white,
// drawn into the 2-D layer at a fixed priority while it is not clear.

#include <cstdint>
#include <memory>

namespace dav {
class RectDrawer;
}

namespace BriefingTask {

class BriefingIPOGroupManager;

class ScreenFade {
 public:
  // Starts clear (alpha 0) and not done; `priority` orders the rectangle
  // in the 2-D layer.
  explicit ScreenFade(int32_t priority);
  ~ScreenFade();
  ScreenFade(const ScreenFade&) = delete;
  ScreenFade& operator=(const ScreenFade&) = delete;

  // Fade in (opaque to clear) or out (clear to opaque) over `duration`
  // seconds, white or black; a duration of 0 lands at once.
  void Start(bool fadeIn, float duration, bool white);
  bool IsDone() const;
  // The rectangle's alpha (1 opaque).
  float GetAlpha() const;
  bool IsWhite() const { return white_; }

  void Update(float deltaTime);
  // Draws the rectangle over the whole screen unless it is clear or there
  // is no 2-D layer to draw into.
  void Draw();

 private:
  int32_t priority_;
  bool white_ = false;
  std::unique_ptr<BriefingIPOGroupManager> ipo_;
  std::unique_ptr<dav::RectDrawer> rect_;
};

}  // namespace BriefingTask
