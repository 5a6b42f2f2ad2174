#pragma once
// The order numbers of a group attack's chosen targets: while the player
// picks them, each chosen unit shows its number (1, 2, 3 ...) on its cell,
// a flat sprite in the map's 3-D layer one cell wide at the
// cell's corner. The glyphs come from
// the map's common texture "group_target" (cells of 104 x 120 texels, five
// to a row, glyph n at column n mod 5 of row n div 5; glyph 0 is never
// shown). Without the texture nothing is drawn. The attack-target
// selection owns it, adds and removes units as the player picks them and
// draws it. Main thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "common/source/module/tmap/core/task/maptask.h"

namespace dav {
class Sprite3d;
}  // namespace dav

namespace TMap {

class Unit;

class DisplayGroupAttackNumber final : public Task {
 public:
  static constexpr const char* kTextureName = "group_target";
  static constexpr int32_t kGlyphWidth = 104;
  static constexpr int32_t kGlyphHeight = 120;
  static constexpr int32_t kGlyphsPerRow = 5;
  static constexpr int32_t kPriority = 201050;

  // The glyph cell of number `n` (x0, y0, x1, y1 in texels).
  struct GlyphRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    bool operator==(const GlyphRect&) const = default;
  };
  static GlyphRect GlyphCell(int32_t n);

  DisplayGroupAttackNumber();
  ~DisplayGroupAttackNumber() override;

  void Initialize(const TaskParam& param) override { (void)param; }
  void Update(const TaskParam& param) override { (void)param; }
  void Draw(const TaskParam& param) override;

  // Appends the unit unless it is listed already.
  void AddUnit(Unit* unit);
  // Removes the unit; the later units move up one number.
  void RemoveUnit(const Unit* unit);
  const std::vector<Unit*>& GetUnits() const { return units_; }
  // The numbers drawn by the last Draw (0 without the texture or a 3-D
  // layer).
  int32_t GetDrawnCount() const { return drawn_; }

 private:
  // One sprite a number: the layer draws them after this frame's Draw.
  std::vector<std::unique_ptr<dav::Sprite3d>> sprites_;
  std::vector<Unit*> units_;
  int32_t drawn_ = 0;
};

}  // namespace TMap
