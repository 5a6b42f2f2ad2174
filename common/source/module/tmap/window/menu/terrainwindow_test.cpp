#include "common/source/module/tmap/window/menu/terrainwindow.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "common/source/module/tmap/core/stage/map.h"

namespace TMap {
namespace {

using Row = TerrainWindow::Row;

// A cell attribute record: the layer flags at byte 22, the value at 23.
struct Attribute {
  std::array<uint8_t, Database::CellAttribute::kSize> bytes{};
  Attribute(uint8_t flags, uint8_t value) {
    bytes[22] = flags;
    bytes[23] = value;
  }
  Cell MakeCell() const {
    Cell cell;
    cell.attribute = Database::CellAttribute(bytes.data());
    return cell;
  }
};

std::vector<Row> RowsOf(const TerrainWindow::Rows& rows) {
  return {rows.rows.begin(), rows.rows.begin() + rows.count};
}

TEST(TerrainWindowTest, TerrainValuesPerLayerAreTheSkyAndWaterReducedThenCapped) {
  const struct {
    uint8_t stored;
    uint8_t layer;
    uint8_t shown;
  } cases[] = {
      {30, 2, 30},  // ground as stored
      {70, 0, 50},  // capped
      {70, 1, 50},  // the sky's 10 off, then capped
      {55, 1, 45},  // the sky's 10 off, under the cap
      {8, 1, 0},    // the sky does not go below 0
      {30, 3, 30},  // surface
      {30, 4, 0},   // never under water
      {30, 5, 0},   // no layer
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "value " << int(c.stored) << " layer " << int(c.layer));
    const Attribute attribute(0x1F, c.stored);
    EXPECT_EQ(attribute.MakeCell().GetTerrainValue(c.layer), c.shown);
  }
  EXPECT_EQ(Cell{}.GetTerrainValue(2), 0) << "no attribute record";
}

TEST(TerrainWindowTest, RowsFollowTheCellsLayersOrTheUnitsOwnLayer) {
  constexpr uint8_t kNone = TerrainWindow::kNoLayer;
  const struct {
    const char* what;
    uint8_t flags;
    uint8_t value;
    bool withUnit;
    uint8_t unitLayer;
    uint8_t unitValue;
    std::vector<Row> rows;
  } cases[] = {
      {"ground and surface", 0x0C, 20, false, kNone, 0, {{2, 20}, {3, 20}}},
      {"sky, surface, water", 0x1A, 15, false, kNone, 0, {{1, 5}, {3, 15}, {4, 0}}},
      {"no layer bits", 0x00, 20, false, kNone, 0, {}},
      {"all five layers", 0x1F, 20, false, kNone, 0, {{0, 20}, {1, 10}, {2, 20}, {3, 20}, {4, 0}}},
      {"a unit: its layer and mean", 0x06, 20, true, 2, 12, {{2, 12}}},
      {"a unit without layer: no rows", 0x06, 20, true, kNone, 12, {}},
      {"a unit on all five layers keeps them",
       0x1F,
       20,
       true,
       2,
       12,
       {{0, 20}, {1, 10}, {2, 20}, {3, 20}, {4, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Attribute attribute(c.flags, c.value);
    const Cell cell = attribute.MakeCell();
    EXPECT_EQ(RowsOf(TerrainWindow::CollectRows(&cell, c.withUnit, c.unitLayer, c.unitValue)),
              c.rows);
  }
  EXPECT_EQ(TerrainWindow::CollectRows(nullptr, false, kNone, 0).count, 0) << "off the map";
}

TEST(TerrainWindowTest, TheRowLoopShowsLayerNamesOrOneSummaryRow) {
  const auto describe = [](const std::vector<Row>& rows) {
    TerrainWindow::Rows all;
    for (const Row& row : rows) all.rows[all.count++] = row;
    std::vector<std::pair<int32_t, int>> shown;
    for (int i = 0; i < TerrainWindow::kLayerCount; ++i) {
      int32_t text = -1;
      uint8_t value = 99;
      if (TerrainWindow::DescribeRow(all, i, &text, &value)) shown.emplace_back(text, value);
    }
    return shown;
  };
  using Shown = std::vector<std::pair<int32_t, int>>;
  EXPECT_EQ(describe({{2, 20}, {3, 7}}), (Shown{{100310, 20}, {100320, 7}}));
  EXPECT_EQ(describe({{0, 50}}), (Shown{{100290, 50}}));
  EXPECT_EQ(describe({}), (Shown{{103770, 0}}));
  EXPECT_EQ(describe({{0, 20}, {1, 10}, {2, 20}, {3, 20}, {4, 0}}), (Shown{{104041, 0}}));
}

}  // namespace
}  // namespace TMap
