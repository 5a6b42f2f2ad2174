#pragma once
// The small window that tells the terrain of the cell under the map
// cursor (type 111, layout "terrainSuitability" of the map's layout
// package): one row per terrain layer of the cell with the layer's name
// and its terrain value. On a cell without a unit the player's input
// states open it at once beside the cell, taking input; for a unit it is
// made hidden, tells only the unit's own layer (the mean value over the
// cells the unit covers), and the unit's command menu shows it beside
// itself. Any newly pressed button, a positive value on either axis of
// the second stick, or a released pointer button ends a window that takes
// input; the frame in which its layout becomes ready is not looked at.
// A layout that cannot be had ends the window with one diagnostic line.
// Main thread only.

#include <array>
#include <cstdint>

#include "common/source/module/database/misctables.h"
#include "common/source/module/tmap/core/task/maptask.h"
#include "common/source/module/tmap/core/utility/cellpos.h"

namespace LayoutAnime {
class LayAniPackage;
}

namespace TMap {

struct Cell;
class Map;
class Unit;

// The terrain under a unit for its own layer (GetUnitTerrain): the cell
// attribute met most often over the cells it covers and the integer mean
// of their terrain bonuses.
struct UnitTerrainSummary {
  explicit UnitTerrainSummary(const Unit& unit);
  Database::CellAttribute attribute;
  uint8_t averageValue = 0;
};

class TerrainWindow final : public Task {
 public:
  static constexpr uint16_t kTypeId = 111;
  static constexpr const char* kLayoutName = "terrainSuitability";
  static constexpr int32_t kHelpLine = 4592;
  // The name of layer k is message kLayerNameFirst + 10 k (space, sky,
  // ground, surface, water); a cell without rows and a cell with all five
  // layers have one row of their own.
  static constexpr int32_t kLayerNameFirst = 100290;
  static constexpr int32_t kNoTerrainText = 103770;
  static constexpr int32_t kAllTerrainText = 104041;
  static constexpr int32_t kRootPriority = 3400;
  static constexpr float kFadeSeconds = 0.1f;
  static constexpr uint8_t kLayerCount = 5;
  static constexpr uint8_t kNoLayer = 5;

  struct Row {
    uint8_t layer = 0;
    uint8_t value = 0;
    bool operator==(const Row& other) const = default;
  };
  struct Rows {
    std::array<Row, kLayerCount> rows{};
    uint8_t count = 0;
  };
  // The rows of `cell` (null: none): one per layer the cell has; with a
  // unit (`unitLayer` its layer, kNoLayer for none) and fewer than five,
  // the unit's layer alone with `unitValue`, or none for a unit without
  // layer.
  static Rows CollectRows(const Cell* cell, bool withUnit, uint8_t unitLayer, uint8_t unitValue);
  // What repetition `index` of the row loop shows: the label's message id
  // and the number, or false for a hidden repetition.
  static bool DescribeRow(const Rows& rows, int index, int32_t* textId, uint8_t* value);

  // `unit` null: the cell under the cursor, shown at once; with a unit:
  // its layer, shown only when `takesInput`. The cursor is the one of
  // `map`, or (null) of the stage's current map.
  TerrainWindow(const Unit* unit, bool takesInput, const Map* map = nullptr);
  ~TerrainWindow() override;

  // Shows (or hides) the window with its right edge at the screen point.
  void ShowBeside(bool show, float x, float y);

  void Initialize(const TaskParam& param) override;
  void Update(const TaskParam& param) override;
  void Draw(const TaskParam& param) override;
  // Removes the package unless another window still uses it.
  void Terminate(const TaskParam& param) override;
  void GetInformationMessageId(int32_t* messageId, int32_t* hideCount) override;

  bool IsShown() const { return shown_; }
  bool IsSetUp() const { return state_ > 0; }
  float GetAlpha() const { return alpha_; }
  CellPos GetCell() const { return cell_; }
  const Rows& GetRows() const { return rows_; }

 private:
  LayoutAnime::LayAniPackage* Package() const;
  void SetUp(LayoutAnime::LayAniPackage* package);
  void FillRow(int index);
  // The package's "Root" at the window's place.
  void Place(LayoutAnime::LayAniPackage* package);

  int state_ = 0;
  const Cell* cellRecord_ = nullptr;
  bool withUnit_ = false;
  uint8_t unitValue_ = 0;
  CellPos cell_ = CellPos::None();
  uint8_t unitLayer_ = kNoLayer;
  bool explicitPosition_ = false;
  float x_ = 0.0f;
  float y_ = 0.0f;
  float alpha_ = 0.0f;
  bool shown_ = false;
  Rows rows_;
};

}  // namespace TMap
