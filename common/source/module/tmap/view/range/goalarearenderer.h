#pragma once
// The two range renderers that mark areas of the stage rather than of a
// unit:
// - GoalAreaRangeRenderer (type 45): a goal area, pulsing in its colour
//   between the map constants' "GoalAreaColor" alphas at "GoalAreaSpeed"
//   waves a second, drawn only while its map is the current one; a fade-out
//   ends it. Cells that fill a rectangle are one nine-patch ("target
//   spot_01"), any other shape one run rectangle per row stretch. It is
//   found by its area's name.
// - AnyPositionMoveAreaRangeRenderer (type 1): every free-placement area of
//   the current map as a pulsing nine-patch frame ("target_spot") in the
//   area's colour, overhanging the area by 2 units; rebuilt when the
//   current map changes, ended on a map without such areas.
// Main thread only.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/source/module/tmap/core/task/tasklookup.h"
#include "common/source/module/tmap/view/range/rangerenderer.h"

namespace dav {
class RectDrawer3d;
class Sprite3dMiddleSplit3x3;
}  // namespace dav

namespace TMap {

class Map;

class GoalAreaRangeRenderer final : public RangeRenderer, public NamedTask {
 public:
  static constexpr uint16_t kTypeId = 45;

  // `cells` as (x, y) pairs, `colour` RGBA; `name` is the area's, by which
  // the map and the script find the renderer.
  GoalAreaRangeRenderer(int32_t mapIndex, const std::vector<std::pair<uint8_t, uint8_t>>& cells,
                        const float (&colour)[4], std::string name);
  ~GoalAreaRangeRenderer() override;

  void Update(const TaskParam& param) override;
  void Draw(const TaskParam& param) override;
  void AddRun(int32_t x, int32_t y, int32_t count) override;
  std::string_view GetLookupName() const override { return name_; }

  // Fades out from the opacity of the moment; the renderer ends itself
  // when the fade is over.
  void StartFadeOut();

  // The live renderer of the area `name` on the map's root, or null.
  static GoalAreaRangeRenderer* Find(std::string_view name);
  // A renderer for the goal area of stage map `mapIndex`, added to the
  // root last; `hidden` sets its hidden flag. Null without a root.
  static GoalAreaRangeRenderer* Create(int32_t mapIndex, const std::string& name,
                                       const std::vector<std::pair<uint8_t, uint8_t>>& cells,
                                       const float (&colour)[4], bool hidden);

  int32_t GetMapIndex() const { return mapIndex_; }
  bool IsWholeRect() const { return sprite_ != nullptr; }
  size_t GetRunCount() const { return runRects_.size(); }
  const dav::Sprite3dMiddleSplit3x3* GetSprite() const { return sprite_.get(); }
  float GetOpacity() const { return colour_[3]; }
  bool IsFadingOut() const { return fadingOut_; }
  // How many draws reached the layer (the map must be current).
  int32_t GetDrawCount() const { return drawCount_; }

  // Set by the stage's set-up; not read here.
  uint8_t creatorFlag = 0;

 private:
  std::vector<std::unique_ptr<dav::RectDrawer3d>> runRects_;
  std::unique_ptr<dav::Sprite3dMiddleSplit3x3> sprite_;
  float colour_[4];
  std::string name_;
  float speed_;
  float timer_ = 0.0f;
  bool fadingOut_ = false;
  int32_t mapIndex_;
  int32_t drawCount_ = 0;
};

class AnyPositionMoveAreaRangeRenderer final : public RangeRenderer {
 public:
  static constexpr uint16_t kTypeId = 1;

  explicit AnyPositionMoveAreaRangeRenderer(Map* map);
  ~AnyPositionMoveAreaRangeRenderer() override;

  void Update(const TaskParam& param) override;
  void Draw(const TaskParam& param) override;

  // Drops the sprites and makes one per shown free-placement area of
  // `map` (none for null).
  void Rebuild(Map* map);

  const Map* GetMap() const { return map_; }
  size_t GetSpriteCount() const { return sprites_.size(); }
  const dav::Sprite3dMiddleSplit3x3& GetSprite(size_t index) const { return *sprites_[index]; }
  // The opacity factor of the last update (0.3 to 0.8).
  float GetPulse() const { return pulse_; }

 private:
  Map* map_ = nullptr;
  std::vector<std::unique_ptr<dav::Sprite3dMiddleSplit3x3>> sprites_;
  std::vector<std::array<float, 4>> areaColours_;
  float timer_ = 0.0f;
  float pulse_ = 0.0f;
};

}  // namespace TMap
