#pragma once
// The square under a unit's footprint in its side's colour: it fades in
// (10 per second) while squares are wanted (the map's squares switch on
// and the options not hiding them, or a destination or turning selection
// running) and out otherwise, and follows the unit. While the computer
// player's plan is done, a move makes the square vanish at once and come
// back at the new cell; otherwise it jumps with the unit.
//
// Each unit owns one (never added to the root task): it calls Update from
// its own update, sets `priority` and calls Draw from its own draw, and
// tells it when its cell (FollowUnit), facing (Refresh) or riding
// (UpdateTexture) changes. A unit whose footprint has no cells gets an
// untextured square that is never placed nor drawn. Main thread only.

#include <array>
#include <memory>

#include "common/source/module/tmap/view/range/rangerenderer.h"

namespace dav {
class Sprite3dMiddleSplit3x3Mirrored;
}  // namespace dav

namespace TMap {

class Unit;

// The map-wide switches the squares read.
struct OccupiedSquareSwitches {
  // The stage script's squares switch (on when the map starts).
  bool squaresVisible = true;
  // A destination or turning selection runs.
  bool unitPlacingActive = false;
  // The computer player's plan for the current unit is done.
  bool planningDone = false;
};
OccupiedSquareSwitches& GetOccupiedSquareSwitches();

class OccupiedRangeRenderer final : public RangeRenderer {
 public:
  static constexpr int32_t kPriority = 50400;
  // While the unit is under water on a map that is not a water map.
  static constexpr int32_t kUnderWaterPriority = 5;
  // Option byte whose bit 0 hides the squares.
  static constexpr int kOptionHideSquares = 19;

  explicit OccupiedRangeRenderer(Unit* unit);
  ~OccupiedRangeRenderer() override;

  void Update(const TaskParam& param) override;
  void Draw(const TaskParam& param) override;

  // The footprint read again and the square placed anew at the unit's cell.
  void Refresh();
  void FollowUnit();
  void MoveTo(CellPos cell);
  // The texture chosen again (for the rider when there is one) and the
  // square resized; the footprint offsets are kept.
  void UpdateTexture();

  CellPos GetLastCell() const { return lastCell_; }
  bool IsMoving() const { return moving_; }
  const dav::Sprite3dMiddleSplit3x3Mirrored& GetSprite() const { return *sprite_; }
  // "sq_capture" or "sq_attack" (null before a texture was chosen).
  const char* GetTextureName() const { return textureName_; }
  // The square was drawn by the last Draw.
  bool WasDrawn() const { return drawn_; }

 private:
  void ChooseTexture(const Unit& chooser);
  void Place(CellPos cell);
  void StartMove();

  Unit* unit_;
  std::unique_ptr<dav::Sprite3dMiddleSplit3x3Mirrored> sprite_;
  int8_t offsetY_ = 0;
  int8_t offsetX_ = 0;
  bool moving_ = false;
  CellPos lastCell_ = CellPos::None();
  std::array<float, 2> size_{};
  const char* textureName_ = nullptr;
  bool drawn_ = false;
};

}  // namespace TMap
