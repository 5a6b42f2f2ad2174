#pragma once
// Effect areas drawn cell by cell with animated textures: an early-warning
// area whose marks shrink and start over, a scatter area whose noise
// slides through the area's cells only (masked with the stencil), and an
// area shown by a numbered frame animation of one of four textures. All
// three are complete after construction, animate from the frame time of
// their Update and draw at the base's `alpha` into the default 3-D layer;
// their owners end them. Main thread only.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/source/module/tmap/view/range/rangerenderer.h"

namespace dav {
class RectDrawer3d;
class Sprite3d;
}  // namespace dav

namespace TMap {

namespace RangePriority {
inline constexpr int32_t kAreaMask = 50499;
inline constexpr int32_t kAreaMarks = 50500;
}  // namespace RangePriority

// Every cell shows the "ewac" mark, shrinking from 1.3 to 0.6 of a cell
// over 0.8 s and starting over; the height axis keeps scale 1.
class EwacRangeRenderer final : public RangeRenderer {
 public:
  static constexpr float kPeriod = 0.8f;
  static constexpr float kLargest = 1.3f;
  static constexpr float kShrink = 0.7f;

  explicit EwacRangeRenderer(const std::vector<CellPos>& cells);
  ~EwacRangeRenderer() override;

  void Update(const TaskParam& param) override;
  void Draw(const TaskParam& param) override;

  float GetScale() const { return scale_; }
  const std::vector<std::unique_ptr<dav::Sprite3d>>& GetSprites() const { return sprites_; }

 private:
  float scale_ = kLargest;
  float timer_ = 0.0f;
  dav::Texture* mark_ = nullptr;  // not owned
  std::vector<std::unique_ptr<dav::Sprite3d>> sprites_;
};

// A "noise" texture sliding back and forth over 6 s, visible only inside
// the area: each run first marks its pixels 2 in the stencil, then one
// noise sprite, re-placed per run, draws where the stencil holds 2.
class ScatterEffectRenderer final : public RangeRenderer {
 public:
  static constexpr uint32_t kStencilMark = 2;
  static constexpr float kPeriod = 6.0f;
  static constexpr float kSlide = 5.0f;

  explicit ScatterEffectRenderer(const std::vector<CellPos>& cells);
  ~ScatterEffectRenderer() override;

  void Update(const TaskParam& param) override;
  void Draw(const TaskParam& param) override;
  void AddRun(int32_t x, int32_t y, int32_t count) override;

  const std::vector<std::unique_ptr<dav::RectDrawer3d>>& GetRuns() const { return runRects_; }
  // The noise's slide along z (world units).
  float GetOffsetZ() const { return offsetZ_; }
  // The noise placements of the last Draw: x, z, width, depth each.
  const std::vector<std::array<float, 4>>& GetDrawnNoise() const { return drawnNoise_; }

 private:
  std::vector<std::unique_ptr<dav::RectDrawer3d>> runRects_;
  dav::Texture* noise_ = nullptr;  // not owned
  float timer_ = 0.0f;
  float offsetZ_ = 0.0f;
  std::vector<std::array<float, 4>> drawnNoise_;
};

// An area shown by the frames "<name>_01".. of one texture kind from the
// map's common textures, changing texture only when the frame changes.
class TextureAnimeRangeRenderer final : public RangeRenderer {
 public:
  enum Kind : int32_t { kLucent = 0, kNoise = 1, kRecovery = 2, kSunthrel = 3 };
  static constexpr int32_t kKindCount = 4;
  static constexpr float kPeriod = 0.75f;

  // `kind` outside 0..3 is taken as kLucent.
  TextureAnimeRangeRenderer(const std::vector<CellPos>& cells, int32_t kind);
  ~TextureAnimeRangeRenderer() override;

  void Update(const TaskParam& param) override;
  void Draw(const TaskParam& param) override;

  int32_t GetKind() const { return kind_; }
  int32_t GetFrame() const { return frame_; }
  int32_t GetFrameCount() const { return frameCount_; }
  // The texture name of the current frame, e.g. "noise_01".
  const char* GetFrameName() const { return frameName_; }
  const std::vector<std::unique_ptr<dav::Sprite3d>>& GetSprites() const { return sprites_; }

 private:
  void ApplyFrame();

  std::vector<std::unique_ptr<dav::Sprite3d>> sprites_;
  int32_t frameCount_ = 0;
  int32_t frame_ = 0;
  int32_t kind_ = kLucent;
  float timer_ = 0.0f;
  char frameName_[32] = {};
};

}  // namespace TMap
