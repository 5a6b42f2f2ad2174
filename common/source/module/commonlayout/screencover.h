#pragma once
// A rectangle over the whole virtual screen (1920 x 1080), black unless
// given another colour, drawn into the 2-D layer at a given priority: the
// cover of a screen that fades in or out, or the dim behind a panel that
// opens over another.

#include <cstdint>
#include <memory>

namespace dav {
class RectDrawer;
}

namespace CommonLayout {

class ScreenCover {
 public:
  static constexpr float kWidth = 1920.0f;
  static constexpr float kHeight = 1080.0f;

  ScreenCover();
  ~ScreenCover();
  ScreenCover(const ScreenCover&) = delete;
  ScreenCover& operator=(const ScreenCover&) = delete;

  // Draws the cover with that alpha; nothing at or below `threshold` or
  // without a 2-D layer.
  void Draw(int32_t priority, float alpha, float threshold = 0.0f);
  // The cover's colour from now on; each channel is taken within 0..1 (a
  // value that is not a number is 0).
  void SetColour(float red, float green, float blue);
  const float* GetColour() const { return colour_; }

 private:
  std::unique_ptr<dav::RectDrawer> rect_;
  float colour_[3] = {0.0f, 0.0f, 0.0f};
};

}  // namespace CommonLayout
