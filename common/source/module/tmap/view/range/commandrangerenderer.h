#pragma once
// The cells a unit can reach or hit (move range, weapon range, skill or
// map-weapon area) as a pulsing fill, bright outlines along the border of
// the area, optional ripple rings spreading from the unit and an optional
// dark overlay over everything else; and the whole-map counterpart for
// ranges that cover the map. Both animate through the root task's
// timings (a one-second pulse, a 0.1 s fade-in), so they need the map's
// root while they live. Main thread only.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/source/module/tmap/core/timing/timinglistener.h"
#include "common/source/module/tmap/view/range/rangerenderer.h"

namespace dav {
class RectDrawer3d;
class Sprite3d;
}  // namespace dav

namespace TMap {

class Unit;

// Red, green, blue, low alpha, high alpha.
using RangeColorSet = std::array<float, 5>;

class CommandRangeRenderer final : public RangeRenderer, public TimingListener {
 public:
  // `options` bits.
  static constexpr uint8_t kOptionDark = 1u << 0;
  static constexpr uint8_t kOptionRipples = 1u << 1;
  static constexpr uint8_t kOptionOutlines = 1u << 2;
  static constexpr uint8_t kOptionPulse = 1u << 3;
  // Timing ids.
  static constexpr int32_t kTimingPulse = 15;
  static constexpr int32_t kTimingFade = 16;
  static constexpr int kRippleCount = 3;

  // Everything is built here. `owner` may be null only with an empty list
  // (the ripples spread from the owner's cell).
  CommandRangeRenderer(const std::vector<CellPos>& cells, const float* colorSet, Unit* owner,
                       float scale);
  // With the unit's own range colour (GetUnitRangeColor).
  CommandRangeRenderer(Unit* owner, const std::vector<CellPos>& cells, float scale);
  ~CommandRangeRenderer() override;

  void Update(const TaskParam& param) override;
  void Draw(const TaskParam& param) override;
  void OnTiming(TimingParameter* timing) override;
  // The fill fades in again, the rings start over.
  void Restart();

  size_t GetRunCount() const { return runRects_.size(); }
  // The cells covered, by row, then column.
  const std::vector<CellPos>& GetCells() const { return cells_; }
  size_t GetHorizontalOutlineCount() const { return horizontalOutlines_.size(); }
  size_t GetVerticalOutlineCount() const { return verticalOutlines_.size(); }
  size_t GetRippleCount() const { return ripples_.size(); }
  float GetRippleSize() const { return rippleSize_; }
  // The fill's opacity of the last Update.
  float GetFillAlpha() const { return fillAlpha_; }
  float GetPulse() const { return pulse_; }
  float GetFade() const { return fade_; }
  DarkRangeRenderer& GetDark() { return *dark_; }

  uint8_t options = kOptionOutlines | kOptionPulse;

 private:
  struct Ripple {
    float phase = 0.0f;
    std::unique_ptr<dav::Sprite3d> sprite;
  };

  void BuildRuns(const std::vector<CellPos>& sorted);
  void BuildOutlines(const std::vector<CellPos>& sorted);
  void BuildRipples(const std::vector<CellPos>& cells);
  void StartTimings();

  std::unique_ptr<DarkRangeRenderer> dark_;
  Unit* owner_;
  dav::Texture* outlineH_ = nullptr;
  dav::Texture* outlineV_ = nullptr;
  dav::Texture* ripple_ = nullptr;
  float fade_ = 0.0f;
  float pulse_ = 0.0f;
  float scale_;
  RangeColorSet colour_{};
  float rippleSize_ = 0.0f;
  float fillAlpha_ = 0.0f;
  std::vector<CellPos> cells_;
  std::vector<std::unique_ptr<dav::RectDrawer3d>> runRects_;
  std::vector<std::unique_ptr<dav::Sprite3d>> verticalOutlines_;
  std::vector<std::unique_ptr<dav::Sprite3d>> horizontalOutlines_;
  std::vector<Ripple> ripples_;
};

// Every visible cell of the current map in one pulsing colour, framed by
// a bright edge along the map's border.
class CommandAllRangeRenderer final : public RangeRenderer, public TimingListener {
 public:
  static constexpr int32_t kTimingPulse = 15;

  CommandAllRangeRenderer(const float* colorSet, float scale);
  ~CommandAllRangeRenderer() override;

  void Update(const TaskParam& param) override;
  void Draw(const TaskParam& param) override;
  void OnTiming(TimingParameter* timing) override;

  // Minimum X, minimum Z, maximum X, maximum Z of the last Update.
  const std::array<float, 4>& GetVisibleRect() const { return visibleRect_; }
  float GetPulse() const { return pulse_; }

 private:
  dav::Texture* edge_ = nullptr;
  RangeColorSet colour_{};
  float pulse_ = 0.0f;
  int16_t minX_ = 0;
  int16_t minY_ = 0;
  int16_t maxX_ = 0;
  int16_t maxY_ = 0;
  std::array<float, 4> visibleRect_{};
};

}  // namespace TMap
