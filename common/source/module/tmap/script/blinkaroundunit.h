#pragma once
// A script procedure (type 8) that lays a pulsing coloured frame of
// "target spot_01" tiles on the ground around a unit's footprint, to point
// the player at it: the tiles cover the cells at city-block distance
// 1 .. thickness from the footprint's rectangle where the unit stood when
// the frame was made (they do not follow it). Its alpha pulses between 0.3
// and 0.8 once a second, starting at 0.8, until the script switches the
// marks off; it then fades out over 0.5 s and ends. Drawn only while the
// unit's map is the stage's current map. Main thread only.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/source/module/tmap/core/utility/cellpos.h"
#include "common/source/module/tmap/script/scriptprocedure.h"

namespace dav {
class Sprite3dMiddleSplit3x3Mirrored;
}

namespace TMap {

class Unit;

// One tile of the frame: its top-left cell and its size in cells.
struct BlinkTile {
  CellPos cell;
  int32_t width = 0;
  int32_t height = 0;
  bool operator==(const BlinkTile&) const = default;
};

// The tiles of a frame `thickness` cells wide around the rectangle of the
// cell plus the extreme offsets: a top and a bottom band as wide as the
// rectangle, then per ring i a left and a right column. None for a
// thickness below 1.
std::vector<BlinkTile> MakeBlinkTiles(CellPos cell, int32_t left, int32_t top, int32_t right,
                                      int32_t bottom, int32_t thickness);

class BlinkAroundUnitClass final : public ScriptProcedure {
 public:
  static constexpr uint16_t kType = 8;
  static constexpr const char* kTexture = "target spot_01";
  static constexpr int32_t kPriority = 50500;
  // Thicker frames are cut to this many rings.
  static constexpr int32_t kMaxThickness = 16;
  static constexpr float kFadeSeconds = 0.5f;

  BlinkAroundUnitClass(Unit* unit, int32_t thickness, const std::array<float, 3>& rgb);
  ~BlinkAroundUnitClass() override;

  void Update(const TaskParam& param) override;
  void Draw(const TaskParam& param) override;

  // The marks were switched off: fade out from full alpha (again, when it
  // fades already).
  void StartFade();

  const Unit* GetUnit() const { return unit_; }
  bool IsFading() const { return fading_; }
  float GetAlpha() const { return alpha_; }
  const std::vector<BlinkTile>& GetTiles() const { return tiles_; }

 private:
  Unit* unit_;
  std::array<float, 3> rgb_;
  float timer_ = 0.0f;
  float alpha_ = 0.8f;
  bool fading_ = false;
  std::vector<BlinkTile> tiles_;
  std::vector<std::unique_ptr<dav::Sprite3dMiddleSplit3x3Mirrored>> sprites_;
};

}  // namespace TMap
