#pragma once
// One map of a stage: the description read from the stage file (MapInfo),
// its grid of cells with their terrain attributes, the playable bounds,
// the map type's record and the objects standing on it. It answers the
// grid questions of the whole map mode (which cell is where, who stands
// there, may a unit enter, which terrain layer fits) and places, moves
// and removes units so that every cell knows its occupant. The stage owns
// its maps and switches between the enabled ones; units belong to the
// stage and the root task, never to the map. Each map owns its cursor,
// the first object of its list. Main thread only.
//
// Cell (x, y) lies at index y x width + x; x runs along a row. Terrain
// layers are 0..4 (4 under water), 5 none; a cell attribute allows layer
// k through its flag bit 1 << k.
//
// Entry states of a unit's footprint at a cell: 0 free, 1 its own group's
// warship stands there (it may go aboard), 2 passable but not a stop, 3
// an opponent stands there, 4 terrain not enterable, 5 invalid.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "common/source/module/database/mapinterface.h"
#include "common/source/module/database/misctables.h"
#include "common/source/module/tmap/core/resource/resourcereloadmanager.h"
#include "common/source/module/tmap/core/stage/mapinfo.h"
#include "common/source/module/tmap/core/stage/mapobject.h"
#include "common/source/module/tmap/core/utility/cellpos.h"
#include "common/source/module/tmap/core/utility/mapgeometry.h"

namespace SaveLoad {
class SaveStream;
}

namespace TMap {

class Cursor;
class Map;
class MapTypeRecord;
class Unit;

// One cell of the grid.
struct Cell {
  // The terrain found in the cell attribute table by the file's id; a
  // null view when the table has no such id.
  Database::CellAttribute attribute;
  Map* map = nullptr;
  int16_t x = -1;
  int16_t y = -1;
  uint8_t value12 = 0;
  // Bit a: units of army a may enter only when their machine spec is one
  // of the map's exempt specs.
  uint8_t armyMask = 0;
  // The unit whose footprint covers the cell.
  Unit* occupant = nullptr;
  // Bit 0: reserved by the computer players' planning (entry state 2).
  uint8_t reserved = 0;

  CellPos GetPos() const { return {x, y}; }
  // The attribute's flag bits (0 for a null attribute).
  bool HasLayerFlag(uint8_t mask) const { return attribute && attribute.HasFlag(mask); }
  bool AllowsAnyLayer() const { return HasLayerFlag(0x1F); }
  // The terrain value of a layer (0..4) as the windows show it: the
  // attribute's terrain bonus for the layer (GetTerrainBonus); 0 for any
  // other layer.
  uint8_t GetTerrainValue(uint8_t layer) const;
};

// The layer a cell suggests: 5 for null; else the first set of the flags
// 1, 16, 8, 4, 2 gives 0, 4, 3, 2, 1; 5 when none is set.
uint8_t GetCellDefaultLayer(const Cell* cell);

// As a GameState::Map the map answers the combat rules: its units, the
// distance between two of them, its water and type flags and the battle
// terrain text of a layer.
class Map final : public GameState::Map, public ResourceReloadManager::Reloader {
 public:
  static constexpr uint8_t kStateEnabled = 1u << 0;
  // Placement states of a unit.
  static constexpr uint8_t kNotPlaced = 0;
  static constexpr uint8_t kPlaced = 1;
  static constexpr uint8_t kNeverAboard = 2;
  // Entry states.
  enum EntryState : uint8_t {
    kEntryFree = 0,
    kEntryOwnWarship = 1,
    kEntryPassOnly = 2,
    kEntryOpponent = 3,
    kEntryTerrain = 4,
    kEntryInvalid = 5,
  };
  static constexpr uint8_t kNoLayer = 5;
  // The diamond spiral's largest radius.
  static constexpr int32_t kSearchRadius = 254;

  // Takes the record read from the stage file and the map type's record
  // (null when the table or the record is missing). Every cell resolves
  // its attribute; the bounds are the whole grid until
  // ComputeVisibleBounds; the cursor stands at (0, 0); enabled.
  explicit Map(MapInfo info, const MapTypeRecord* typeRecord = nullptr);
  Map(const Map&) = delete;
  Map& operator=(const Map&) = delete;
  ~Map() override;

  const MapInfo& GetInfo() const { return info_; }
  MapInfo& GetInfo() { return info_; }
  const MapTypeRecord* GetTypeRecord() const { return typeRecord_; }
  // For a map built before the map types table arrived.
  void SetTypeRecord(const MapTypeRecord* record) { typeRecord_ = record; }
  int32_t GetWidth() const { return info_.width; }
  int32_t GetHeight() const { return info_.height; }
  // The file's cell record at (x, y); null outside the grid.
  const MapCellRecord* GetCellRecord(int32_t x, int32_t y) const;

  bool IsEnabled() const { return (stateFlags_ & kStateEnabled) != 0; }
  // Enabling reloads the units' resources; disabling releases them.
  void SetEnabled(bool on);
  // The units' piece resources (before and after a battle scene).
  void ReleaseResources() override;
  void ReloadResources() override;
  // Every unit on the map has its resources back.
  bool IsReloaded() override;
  uint8_t GetStateFlags() const { return stateFlags_; }
  // ---- phase tint ----
  // The army colour of the current phase (RGBA), given by the phase change.
  void SetPhaseColor(const std::array<float, 4>& color) { phaseColor_ = color; }
  const std::array<float, 4>& GetPhaseColor() const { return phaseColor_; }
  // ---- end of phase tint ----

  // --- Grid ---
  // Playable bounds, inclusive on both ends; xMax < xMin when no cell is
  // playable.
  int16_t GetXMin() const { return xMin_; }
  int16_t GetYMin() const { return yMin_; }
  int16_t GetXMax() const { return xMax_; }
  int16_t GetYMax() const { return yMax_; }
  void SetBounds(int16_t xMin, int16_t yMin, int16_t xMax, int16_t yMax);
  // (x, y) lies inside the bounds.
  bool HasCell(int32_t x, int32_t y) const;
  // Every cell of the rectangle lies inside the bounds (true when empty).
  bool IsRectInside(int32_t x, int32_t y, int32_t width, int32_t height) const;
  // The cell, or null outside the bounds or the grid.
  Cell* GetCell(CellPos pos) { return GetCellAt(pos.x, pos.y); }
  const Cell* GetCell(CellPos pos) const { return GetCellAt(pos.x, pos.y); }
  Cell* GetCellAt(int32_t x, int32_t y);
  const Cell* GetCellAt(int32_t x, int32_t y) const;
  // The bounds without the enabled hidden areas: the first free cell
  // along the anti-diagonals from (0, 0), down its column and along the
  // last free row to the first hidden cell. Every cell hidden: no cell is
  // playable. The cursor is clamped into the new bounds.
  void ComputeVisibleBounds();
  // Sets or clears the reservation of every in-bounds cell the unit's
  // footprint covers at `pos`.
  void SetFootprintReserved(const Unit* unit, CellPos pos, bool on);
  // The map type id is 4 or 5; false without a type record.
  bool IsWaterMap() const override;
  // The map type record's flags; 0 without record.
  uint32_t GetTypeFlags() const override;
  // The map type's battle terrain text for the layer's class; null for a
  // layer the type lacks or without record.
  const char* GetBackgroundName(int layer) const override;
  // Appends every unit of the map in list order.
  void CollectUnits(std::vector<GameState::MapUnit*>* list) const override;
  // The nearest distance between the two units' occupied cells; -1 when
  // either is not a unit of a map or they stand on different maps.
  int32_t GetDistance(const GameState::MapUnit& a, const GameState::MapUnit& b) const override;
  // The map type distinguishes no terrain layers; false without record.
  bool HasNoLayerDistinction() const;
  // The map type's class 0..3 of a layer (0: the layer does not exist);
  // 0 without a type record.
  int32_t GetLayerClass(int32_t layer) const;

  // --- Cursor ---
  // The map's cursor (never null; owned by the map).
  Cursor* GetCursor() const { return cursor_.get(); }
  CellPos GetCursorCell() const;
  // The cell under the cursor, or null.
  const Cell* GetCursorGridCell() const { return GetCell(GetCursorCell()); }
  // An animated step of the cursor by (dx, dy) cells (Cursor::MoveBy),
  // or towards a cell (the delta from the cursor's cell).
  void MoveCursorBy(int32_t dx, int32_t dy, float seconds, bool continuous);
  void MoveCursorTo(CellPos cell, float seconds, bool continuous);
  // The cursor takes no step (`atRest`: and has settled).
  bool IsCursorIdle(bool atRest) const;
  // Moves the cursor to the cell clamped into the bounds.
  void SetCursorCell(CellPos cell);
  // SetCursorCell (floor(x / GridSize), floor(z / GridSize)).
  void SetCursorFromWorld(float x, float z);
  // The cursor's colour (RGBA); the map always has its cursor.
  std::array<float, 4> GetCursorColor() const;
  void SetCursorColor(float r, float g, float b, float a);
  // The occupant of the cursor's cell; with `riderInstead` its rider when
  // it carries one.
  Unit* GetUnitAtCursor(bool riderInstead) const;
  // The unit at the cursor is a warship and the cursor is on its own cell.
  bool IsCursorOnUnitOrigin() const;

  // --- Objects ---
  const std::vector<MapObject*>& GetObjects() const { return objects_; }
  bool ContainsObject(const MapObject* object) const;
  // Every unit in list order (the list is emptied first, as in every
  // collecting call).
  void CollectUnits(std::vector<Unit*>* out) const;
  void CollectOpponents(const Unit* unit, std::vector<Unit*>* out) const;
  void CollectUnitsMatching(const std::function<bool(const Unit&)>& filter,
                            std::vector<Unit*>* out) const;
  // Opponents of the unit that carry no rider and lie within r1..r2 of it.
  void CollectHostileTargets(const Unit* unit, uint8_t r1, uint8_t r2,
                             std::vector<Unit*>* out) const;
  // The other-settings records of a kind, in file order.
  void CollectOtherSettings(uint8_t kind, std::vector<const MapOtherSettings*>* out) const;
  // The sortie positions of the group of the position at `pos`: slots
  // 1..8 when that position's slot is below 9, else 9..16; empty when no
  // used position lies there.
  void CollectSortieGroup(CellPos pos, std::vector<SortiePosition>* out) const;

  // SetUnitsBright over the map's units; with `alsoMount` in reading
  // order (rows, then columns), so that a platform follows the last of
  // its riders.
  void SetUnitsBright(const std::vector<Unit*>& brightList, bool bright, bool alsoMount,
                      bool noTint);
  // SetAllUnitsBright over the map's units, no tint off.
  void SetAllUnitsBright(bool bright);

  // --- Entry and layers ---
  // 5 for a null cell or object; 0 for an object that is not a unit; a
  // unit's entry state with the layer test.
  uint8_t GetCellEntryState(const Cell* cell, const MapObject* object, uint32_t direction) const;
  uint8_t GetUnitEntryState(const Cell* cell, const Unit* unit, uint32_t direction,
                            bool skipLayerTest) const;
  // 0 when layer k does not fit the unit's footprint at the cell, else a
  // score (the current layer first, then the aptitude, then the lower
  // layer).
  uint32_t GetLayerFit(const Cell* cell, const Unit* unit, uint32_t direction, int32_t layer,
                       int32_t currentLayer) const;
  uint32_t GetUnitLayerFit(const Unit* unit, int32_t layer) const;
  // The best fitting layer 0..4 (candidates 1, 2, 3, 4, 0; with
  // `restrict` and a current layer 0 or 1 only 1 and 0, with a current
  // layer 2..4 only 2, 3, 4); 5 when none fits.
  uint8_t GetBestLayer(const Cell* cell, const Unit* unit, uint32_t direction, int32_t currentLayer,
                       bool restrict) const;
  uint8_t GetUnitBestLayer(const Unit* unit) const;

  // --- Placement ---
  // Places the object at (x, y) or the first cell of the diamond spiral
  // around it that takes it (a unit through MoveUnitTo); false when
  // nothing takes it, or when (x, y) is not a cell of the map and
  // `outsideOk` is clear.
  bool PlaceObject(MapObject* object, int32_t x, int32_t y, bool forceEntry, uint8_t maxEntryState,
                   bool restrictLayers, bool outsideOk);
  bool PlaceObjectAt(MapObject* object, CellPos pos, bool forceEntry, uint8_t maxEntryState,
                     bool restrictLayers, bool outsideOk) {
    return PlaceObject(object, pos.x, pos.y, forceEntry, maxEntryState, restrictLayers, outsideOk);
  }
  // Places the unit on the nearest cell free for it (entry forced on a
  // cell where no layer fits, the cell's default layer then taken).
  bool PlaceUnitNear(Unit* unit, CellPos pos, bool restrictLayers);
  // The nearest cell of the spiral inside the bounds whose attribute
  // allows a layer and where the unit's entry state without the layer
  // test is 0; (-1, -1) when none.
  CellPos FindFreeCellNear(CellPos pos, int32_t radius, const Unit* unit, uint32_t direction) const;
  // Moves the unit onto (x, y): its footprint's free cells take it as
  // occupant, a carrier platform there takes it as rider, a unit of
  // another kind standing there is placed again nearby.
  bool MoveUnitTo(Unit* unit, int32_t x, int32_t y, bool forceEntry, uint8_t maxEntryState,
                  bool restrictLayers);
  // Takes the object off the map (a unit off its cells first).
  void RemoveObject(MapObject* object, uint8_t placementState, bool releaseRider);
  // Frees the unit's cells and unsets its layer; a mount lets it go (and
  // is removed too with `releaseRider`, else put back on its cell), a
  // rider is let go and put back on its own cell.
  void TakeUnitOff(Unit* unit, uint8_t placementState, bool releaseRider);

  // --- Frame ---
  void UpdateObjects(const TaskParam& param);
  // Every object's Draw in list order, then the gradations over the
  // ground the map camera sees (none without an installed camera
  // control).
  void DrawObjects(const TaskParam& param);
  // Draw priority of the gradation rectangles.
  static constexpr int32_t kGradationPriority = 50299;
  // One rectangle per gradation record (kind 5) into the default 3-D
  // layer, lying on the ground from (x0, z0) and reaching two cells
  // beyond (x1, z1), its corners in the record's four colours
  // (premultiplied). Nothing without that layer or when x1 < x0 or
  // z1 < z0.
  void DrawGradations(float x0, float z0, float x1, float z1) const;

  // --- Saving ---
  // The map's state in a map save: the settings and areas' states, the
  // saved values, the populated byte and the unit text; aligned to 4
  // bytes; the objects that are not units (kind byte and their data); the
  // state flags. Units are saved by the root task.
  void Write(SaveLoad::SaveStream& stream) const;
  // Reads what Write wrote. False (the map mode's load failed) for a kind
  // byte 255, an object kind the map cannot read or a cut stream.
  bool Serialize(SaveLoad::SaveStream& stream);

 private:
  // Sets the occupant of every in-bounds free cell the unit's footprint
  // covers at its cell.
  void OccupyFootprint(Unit* unit);
  void RemoveFromList(MapObject* object);

  MapInfo info_;
  const MapTypeRecord* typeRecord_ = nullptr;
  std::vector<Cell> cells_;
  std::vector<MapObject*> objects_;
  int16_t xMin_ = 0, yMin_ = 0, xMax_ = -1, yMax_ = -1;
  uint8_t stateFlags_ = kStateEnabled;
  std::array<float, 4> phaseColor_{1.0f, 1.0f, 1.0f, 1.0f};
  // Last: destroyed first, while the map is still whole.
  std::unique_ptr<Cursor> cursor_;
};

// The cell of map `a` that corresponds to cell `c` of map `b`, scaling
// b's bounds onto a's; (-1, -1) when a map is null or c is negative. A
// map one cell wide (or high) maps every coordinate onto its one column
// (or row).
CellPos MapCellOnOtherMap(const Map* a, const Map* b, CellPos c);

// The diamond spiral around (x, y): first (x, y), then for r = 1 .. radius
// the 4r cells of ring r clockwise from (x, y - r). `visit` returns true
// to stop; the answer is whether it stopped.
bool VisitDiamondSpiral(int32_t x, int32_t y, int32_t radius,
                        const std::function<bool(int32_t, int32_t)>& visit);

// Who stands on the cells of maps, for the geometry tests.
class GridOccupancy final : public MapOccupancy {
 public:
  const void* GetRiderOrSelfAt(const void* map, CellPos cell) const override;
};

}  // namespace TMap
