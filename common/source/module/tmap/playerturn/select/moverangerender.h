#pragma once
// The squares of a done move range: one flat sprite per horizontal run of
// cells of a kind (stop cells, stop cells that favour HP or EN recovery,
// cells the unit may only pass), laid on the ground of the 3-D default
// layer and pulsing between the two brightnesses of the map constant
// "MoveAreaColor" once per second, with everything outside the range
// darkened (a dark range overlay over the reached cells). Its owner (the destination selection)
// updates and draws it each frame and deletes it; it is never handed to
// the root task. Main thread only.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/source/module/tmap/core/task/maptask.h"
#include "common/source/module/tmap/core/utility/cellpos.h"

namespace dav {
class Sprite3d;
class Texture;
}  // namespace dav

namespace TMap {

class DarkRangeRenderer;
class UnitMoveCalculation;

class MoveRangeRenderTask final : public Task {
 public:
  static constexpr uint16_t kTypeId = 65;
  static constexpr int32_t kSquarePriority = 50600;
  static constexpr int32_t kDarkPriority = 50399;
  enum Kind : uint8_t { kNormal = 0, kHp = 1, kEn = 2, kPassOnly = 3, kKindCount = 4 };

  // One sprite: `length` cells of a row from `first`.
  struct Run {
    CellPos first;
    int16_t length = 0;
    bool operator==(const Run& other) const = default;
  };

  // From a done calculation. The square textures come from the running
  // map's resource manager ("sq_move", "sq_move_01" for HP, "sq_move_02"
  // for EN); without them the squares are drawn untextured.
  explicit MoveRangeRenderTask(const UnitMoveCalculation& calc);
  ~MoveRangeRenderTask() override;

  // The pulse: the phase runs once per second; the brightness is the
  // largest at phase 0 and 1 and the smallest at 0.5.
  void Update(const TaskParam& param) override;
  // Every square, tinted, into the 3-D default layer (nothing without it),
  // then the dark overlay.
  void Draw(const TaskParam& param) override;

  const std::vector<Run>& GetRuns(Kind kind) const { return runs_[kind]; }
  float GetPhase() const { return phase_; }
  float GetIntensity() const { return intensity_; }
  const DarkRangeRenderer& GetDark() const { return *dark_; }

  // The runs of cells along rows, the cells sorted by row, then column.
  static std::vector<Run> MakeRuns(std::vector<CellPos> cells);

 private:
  std::array<std::vector<Run>, kKindCount> runs_;
  std::array<std::vector<std::unique_ptr<dav::Sprite3d>>, kKindCount> sprites_;
  std::unique_ptr<DarkRangeRenderer> dark_;
  float phase_ = 0.0f;
  float intensity_ = 1.0f;
};

}  // namespace TMap
