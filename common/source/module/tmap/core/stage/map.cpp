#include "common/source/module/tmap/core/stage/map.h"

#include <algorithm>
#include <cmath>

#include "common/source/module/database/army.h"
#include "common/source/module/database/records.h"
#include "common/source/module/tmap/core/cursor/cursor.h"
#include "common/source/module/tmap/core/data/maptypetable.h"
#include "common/source/module/tmap/core/stage/mapunitrules.h"
#include "common/source/module/tmap/core/stage/terrainqueries.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/mapconstants.h"
#include "common/source/module/tmap/view/cameracontrol.h"
#include "common/source/module/tmap/view/range/goalarearenderer.h"
#include "common/source/system/save/savestream.h"
#include "engine/drawer/drawer3d.h"
#include "engine/layer/layer.h"
#include "engine/renderer/drawmanager.h"
#include "native/log.h"

namespace TMap {

namespace {

// Candidate order of the best-layer search and of the entry test.
constexpr int32_t kGridLayerOrder[] = {1, 2, 3, 4, 0};

// The entry test's army restriction. A unit whose member has no army yet
// (one a map task makes for a member outside any group) enters as before:
// the restriction names armies, it cannot name that unit.
bool GridUnitAdmitted(const Cell& cell, const Unit& unit) {
  return GetUnitArmyIndex(unit) >= Army::kNone || IsUnitAllowed(cell, &unit);
}

}  // namespace

uint8_t Cell::GetTerrainValue(uint8_t layer) const {
  constexpr uint8_t kLayerCount = 5;
  if (layer >= kLayerCount) return 0;
  return static_cast<uint8_t>(GetTerrainBonus(attribute, layer));
}

uint8_t GetCellDefaultLayer(const Cell* cell) {
  if (cell == nullptr) return Map::kNoLayer;
  static constexpr struct {
    uint8_t flag;
    uint8_t layer;
  } kOrder[] = {{1, 0}, {16, 4}, {8, 3}, {4, 2}, {2, 1}};
  for (const auto& entry : kOrder) {
    if (cell->HasLayerFlag(entry.flag)) return entry.layer;
  }
  return Map::kNoLayer;
}

Map::Map(MapInfo info, const MapTypeRecord* typeRecord)
    : info_(std::move(info)), typeRecord_(typeRecord) {
  const int32_t width = info_.width;
  const int32_t height = info_.height;
  // A record whose cell list does not match its size keeps no grid.
  if (info_.cells.size() == static_cast<size_t>(width) * static_cast<size_t>(height)) {
    cells_.resize(info_.cells.size());
    for (int32_t y = 0; y < height; ++y) {
      for (int32_t x = 0; x < width; ++x) {
        const size_t index = static_cast<size_t>(y) * static_cast<size_t>(width) + x;
        Cell& cell = cells_[index];
        const MapCellRecord& record = info_.cells[index];
        cell.attribute = Database::FindCellAttribute(record.attributeId);
        cell.map = this;
        cell.x = static_cast<int16_t>(x);
        cell.y = static_cast<int16_t>(y);
        cell.value12 = record.value12;
        cell.armyMask = record.armyMask;
      }
    }
  }
  if (!cells_.empty()) {
    SetBounds(0, 0, static_cast<int16_t>(width - 1), static_cast<int16_t>(height - 1));
  }
  // The cursor is the first object; it starts on (0, 0) (clamped into the
  // bounds).
  cursor_ = std::make_unique<Cursor>();
  cursor_->SetMap(this);
  // The marker's normal colour is the player army's.
  const float* army = GetMapConstants().armyColor[0];
  std::copy(army, army + 4, cursor_->baseColor);
  objects_.push_back(cursor_.get());
  SetCursorCell({0, 0});
}

Map::~Map() {
  // The units outlive the map in the stage's list: they must not keep a
  // pointer to it.
  for (MapObject* object : objects_) {
    if (object->map == this) object->SetMap(nullptr);
  }
}

const MapCellRecord* Map::GetCellRecord(int32_t x, int32_t y) const {
  const int32_t index =
      GridCellIndex(info_.width, info_.height, {static_cast<int16_t>(x), static_cast<int16_t>(y)});
  if (x != static_cast<int16_t>(x) || y != static_cast<int16_t>(y) || index < 0 ||
      static_cast<size_t>(index) >= info_.cells.size()) {
    return nullptr;
  }
  return &info_.cells[static_cast<size_t>(index)];
}

void Map::SetEnabled(bool on) {
  stateFlags_ =
      static_cast<uint8_t>(on ? stateFlags_ | kStateEnabled : stateFlags_ & ~kStateEnabled);
  if (on) {
    ReloadResources();
  } else {
    ReleaseResources();
  }
}

void Map::ReleaseResources() {
  for (MapObject* object : objects_) {
    if (object->IsUnit()) static_cast<Unit*>(object)->ReleaseResources();
  }
}

void Map::ReloadResources() {
  for (MapObject* object : objects_) {
    if (object->IsUnit()) static_cast<Unit*>(object)->ReloadResources();
  }
}

bool Map::IsReloaded() {
  bool all = true;
  for (MapObject* object : objects_) {
    if (object->IsUnit() && !static_cast<Unit*>(object)->IsReloaded()) all = false;
  }
  return all;
}

void Map::SetBounds(int16_t xMin, int16_t yMin, int16_t xMax, int16_t yMax) {
  xMin_ = xMin;
  yMin_ = yMin;
  xMax_ = xMax;
  yMax_ = yMax;
}

bool Map::HasCell(int32_t x, int32_t y) const {
  return x >= xMin_ && x <= xMax_ && y >= yMin_ && y <= yMax_;
}

bool Map::IsRectInside(int32_t x, int32_t y, int32_t width, int32_t height) const {
  if (width <= 0 || height <= 0) return true;
  return HasCell(x, y) && HasCell(x + width - 1, y + height - 1);
}

Cell* Map::GetCellAt(int32_t x, int32_t y) {
  return const_cast<Cell*>(static_cast<const Map*>(this)->GetCellAt(x, y));
}

const Cell* Map::GetCellAt(int32_t x, int32_t y) const {
  if (!HasCell(x, y)) return nullptr;
  const int32_t index =
      GridCellIndex(info_.width, info_.height, {static_cast<int16_t>(x), static_cast<int16_t>(y)});
  if (index < 0 || static_cast<size_t>(index) >= cells_.size()) return nullptr;
  return &cells_[static_cast<size_t>(index)];
}

void Map::ComputeVisibleBounds() {
  const int32_t width = info_.width;
  const int32_t height = info_.height;
  std::vector<uint8_t> hidden(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
  for (const auto& area : info_.areas) {
    if (area->kind != NonUnitSettings::kHidden || area->enabled == 0) continue;
    const auto& h = static_cast<const NonUnitSettings::HiddenAreaInfo&>(*area);
    for (int32_t y = h.y; y < h.y + h.height && y < height; ++y) {
      for (int32_t x = h.x; x < h.x + h.width && x < width; ++x) {
        hidden[static_cast<size_t>(y * width + x)] = 1;
      }
    }
  }
  auto isHidden = [&](int32_t x, int32_t y) {
    return hidden[static_cast<size_t>(y * width + x)] != 0;
  };
  int32_t x0 = -1;
  int32_t y0 = -1;
  // Along the anti-diagonals: (d, 0), (d - 1, 1), ..., only the positions
  // that lie inside the grid.
  for (int32_t d = 0; d < width + height && x0 < 0; ++d) {
    for (int32_t y = std::max(0, d - (width - 1)); y <= d && y < height; ++y) {
      const int32_t x = d - y;
      if (!isHidden(x, y)) {
        x0 = x;
        y0 = y;
        break;
      }
    }
  }
  if (x0 < 0) {
    // Nothing is playable: bounds that hold no cell.
    SetBounds(0, 0, -1, -1);
    return;
  }
  int32_t yMax = height - 1;
  for (int32_t y = y0; y < height; ++y) {
    if (isHidden(x0, y)) {
      yMax = y - 1;
      break;
    }
  }
  int32_t xMax = width - 1;
  for (int32_t x = x0; x < width; ++x) {
    if (isHidden(x, yMax)) {
      xMax = x - 1;
      break;
    }
  }
  SetBounds(static_cast<int16_t>(x0), static_cast<int16_t>(y0), static_cast<int16_t>(xMax),
            static_cast<int16_t>(yMax));
  SetCursorCell(GetCursorCell());
}

void Map::SetFootprintReserved(const Unit* unit, CellPos pos, bool on) {
  if (unit == nullptr) return;
  std::vector<CellPos> offsets;
  CollectUnitFootprint(*unit, unit->direction, &offsets);
  for (CellPos offset : offsets) {
    if (Cell* cell = GetCell(pos + offset); cell != nullptr) {
      cell->reserved = static_cast<uint8_t>(on ? cell->reserved | 1u : cell->reserved & ~1u);
    }
  }
}

bool Map::IsWaterMap() const { return typeRecord_ != nullptr && typeRecord_->IsWaterMap(); }

bool Map::HasNoLayerDistinction() const {
  return typeRecord_ != nullptr && typeRecord_->HasNoLayerDistinction();
}

uint32_t Map::GetTypeFlags() const { return typeRecord_ != nullptr ? typeRecord_->GetFlags() : 0; }

const char* Map::GetBackgroundName(int layer) const {
  if (typeRecord_ == nullptr) return nullptr;
  const std::string& text = typeRecord_->GetBattleTerrainText(layer, false);
  return text.empty() ? nullptr : text.c_str();
}

void Map::CollectUnits(std::vector<GameState::MapUnit*>* list) const {
  for (MapObject* object : objects_) {
    if (object->IsUnit()) list->push_back(static_cast<Unit*>(object));
  }
}

int32_t Map::GetDistance(const GameState::MapUnit& a, const GameState::MapUnit& b) const {
  const auto* ua = dynamic_cast<const Unit*>(&a);
  const auto* ub = dynamic_cast<const Unit*>(&b);
  if (ua == nullptr || ub == nullptr) return -1;
  std::vector<CellPos> cellsA;
  std::vector<CellPos> cellsB;
  const UnitPlacement pa = MakeUnitPlacement(*ua, &cellsA);
  const UnitPlacement pb = MakeUnitPlacement(*ub, &cellsB);
  return UnitDistance(&pa, &pb, true, nullptr);
}

int32_t Map::GetLayerClass(int32_t layer) const {
  return typeRecord_ != nullptr ? typeRecord_->GetLayerClass(layer) : 0;
}

void Map::SetCursorCell(CellPos cell) {
  if (xMax_ < xMin_ || yMax_ < yMin_) return;
  cursor_->SetCell(
      {std::clamp<int16_t>(cell.x, xMin_, xMax_), std::clamp<int16_t>(cell.y, yMin_, yMax_)});
}

CellPos Map::GetCursorCell() const { return cursor_->cell; }

void Map::MoveCursorBy(int32_t dx, int32_t dy, float seconds, bool continuous) {
  cursor_->MoveBy(dx, dy, seconds, continuous);
}

void Map::MoveCursorTo(CellPos cell, float seconds, bool continuous) {
  const CellPos from = GetCursorCell();
  cursor_->MoveBy(cell.x - from.x, cell.y - from.y, seconds, continuous);
}

std::array<float, 4> Map::GetCursorColor() const {
  const float* c = cursor_->baseColor;
  return {c[0], c[1], c[2], c[3]};
}

void Map::SetCursorColor(float r, float g, float b, float a) {
  float* c = cursor_->baseColor;
  c[0] = r;
  c[1] = g;
  c[2] = b;
  c[3] = a;
}

bool Map::IsCursorIdle(bool atRest) const {
  return atRest ? cursor_->IsAtRest() : cursor_->IsStill();
}

void Map::SetCursorFromWorld(float x, float z) {
  const float grid = GetMapConstants().gridSize;
  if (!(grid > 0.0f)) return;
  const float cx = std::floor(x / grid);
  const float cy = std::floor(z / grid);
  // Far outside the grid is clamped like any other cell beyond the edge.
  const auto toCell = [](float v) {
    return static_cast<int16_t>(std::clamp(v, -32768.0f, 32767.0f));
  };
  SetCursorCell({toCell(cx), toCell(cy)});
}

Unit* Map::GetUnitAtCursor(bool riderInstead) const {
  const Cell* cell = GetCursorGridCell();
  Unit* unit = cell != nullptr ? cell->occupant : nullptr;
  if (riderInstead && unit != nullptr && unit->rider != nullptr) return unit->rider;
  return unit;
}

bool Map::IsCursorOnUnitOrigin() const {
  const Unit* unit = GetUnitAtCursor(false);
  return unit != nullptr && IsUnitWarship(*unit) && unit->cell == GetCursorCell();
}

bool Map::ContainsObject(const MapObject* object) const {
  return object != nullptr && std::find(objects_.begin(), objects_.end(), object) != objects_.end();
}

void Map::CollectUnits(std::vector<Unit*>* out) const {
  out->clear();
  for (MapObject* object : objects_) {
    if (object->IsUnit()) out->push_back(static_cast<Unit*>(object));
  }
}

void Map::CollectOpponents(const Unit* unit, std::vector<Unit*>* out) const {
  out->clear();
  if (unit == nullptr) return;
  for (MapObject* object : objects_) {
    if (!object->IsUnit()) continue;
    auto* other = static_cast<Unit*>(object);
    if (IsUnitOpponent(*unit, *other)) out->push_back(other);
  }
}

void Map::CollectUnitsMatching(const std::function<bool(const Unit&)>& filter,
                               std::vector<Unit*>* out) const {
  out->clear();
  for (MapObject* object : objects_) {
    if (object->IsUnit() && filter && filter(*static_cast<Unit*>(object))) {
      out->push_back(static_cast<Unit*>(object));
    }
  }
}

void Map::CollectHostileTargets(const Unit* unit, uint8_t r1, uint8_t r2,
                                std::vector<Unit*>* out) const {
  out->clear();
  if (unit == nullptr) return;
  std::vector<CellPos> mine;
  const UnitPlacement a = MakeUnitPlacement(*unit, &mine);
  for (MapObject* object : objects_) {
    if (!object->IsUnit()) continue;
    auto* other = static_cast<Unit*>(object);
    if (other->rider != nullptr || !IsUnitOpponent(*unit, *other)) continue;
    std::vector<CellPos> theirs;
    const UnitPlacement b = MakeUnitPlacement(*other, &theirs);
    if (IsUnitInRange(&a, &b, r1, r2)) out->push_back(other);
  }
}

void Map::CollectOtherSettings(uint8_t kind, std::vector<const MapOtherSettings*>* out) const {
  out->clear();
  for (const auto& s : info_.otherSettings) {
    if (s->kind == kind) out->push_back(s.get());
  }
}

void Map::CollectSortieGroup(CellPos pos, std::vector<SortiePosition>* out) const {
  out->clear();
  const auto& positions = info_.sortiePositions;
  const auto at = std::find_if(positions.begin(), positions.end(), [&](const SortiePosition& p) {
    return p.slot != 0 && p.x == pos.x && p.y == pos.y;
  });
  if (at == positions.end()) return;
  const bool first = at->slot < 9;
  for (const SortiePosition& p : positions) {
    if (first ? (p.slot >= 1 && p.slot <= 8) : (p.slot >= 9 && p.slot <= 16)) out->push_back(p);
  }
}

void Map::SetUnitsBright(const std::vector<Unit*>& brightList, bool bright, bool alsoMount,
                         bool noTint) {
  std::vector<Unit*> units;
  CollectUnits(&units);
  if (alsoMount) {
    std::stable_sort(units.begin(), units.end(), [](const Unit* a, const Unit* b) {
      return a->cell.y != b->cell.y ? a->cell.y < b->cell.y : a->cell.x < b->cell.x;
    });
  }
  TMap::SetUnitsBright(units, brightList, bright, alsoMount, noTint);
}

void Map::SetAllUnitsBright(bool bright) {
  std::vector<Unit*> units;
  CollectUnits(&units);
  TMap::SetAllUnitsBright(units, bright, false);
}

uint8_t Map::GetCellEntryState(const Cell* cell, const MapObject* object,
                               uint32_t direction) const {
  if (cell == nullptr || object == nullptr) return kEntryInvalid;
  if (!object->IsUnit()) return kEntryFree;
  return GetUnitEntryState(cell, static_cast<const Unit*>(object), direction, false);
}

uint8_t Map::GetUnitEntryState(const Cell* cell, const Unit* unit, uint32_t direction,
                               bool skipLayerTest) const {
  if (cell == nullptr || unit == nullptr) return kEntryInvalid;
  const Unit* warship = GetGroupWarshipUnit(*unit);
  std::vector<CellPos> offsets;
  CollectUnitFootprint(*unit, direction, &offsets);
  uint8_t result = kEntryFree;
  for (CellPos offset : offsets) {
    const Cell* covered = GetCell(cell->GetPos() + offset);
    if (covered == nullptr) return kEntryInvalid;
    if (!covered->AllowsAnyLayer()) return kEntryTerrain;
    const Unit* o = covered->occupant;
    if (o == nullptr || o == unit) {
      if (covered->reserved & 1u) return kEntryPassOnly;
      continue;
    }
    if (IsUnitOpponent(*unit, *o)) return kEntryOpponent;
    if (o == warship) {
      if (result == kEntryFree) result = kEntryOwnWarship;
      continue;
    }
    const bool sameMap = unit->map == nullptr || unit->map == o->map;
    if (sameMap && CanUnitCarry(*o, *unit)) return kEntryFree;
    if (sameMap && CanUnitCarry(*unit, *o)) continue;
    if ((o->drawFlags & Unit::kDrawMoving) == 0 || (covered->reserved & 1u)) {
      result = kEntryPassOnly;
    }
  }
  if (skipLayerTest) return result;
  for (int32_t layer : kGridLayerOrder) {
    if (GetLayerFit(cell, unit, direction, layer, kNoLayer) > 0) return result;
  }
  return kEntryTerrain;
}

uint32_t Map::GetLayerFit(const Cell* cell, const Unit* unit, uint32_t direction, int32_t layer,
                          int32_t currentLayer) const {
  if (cell == nullptr || cell->map == nullptr || unit == nullptr || layer < 0 || layer > 4) {
    return 0;
  }
  const Map& map = *cell->map;
  const bool water = map.IsWaterMap();
  const uint8_t aptitude = GetUnitLayerAptitude(*unit, layer, water);
  if (aptitude == 0) return 0;
  uint8_t primary = static_cast<uint8_t>(1u << layer);
  uint8_t secondary = 0;
  int32_t other = -1;  // the paired layer of 2 and 3
  if (layer == 2) {
    other = 3;
    if (GetUnitLayerAptitude(*unit, 3, water) > 0) secondary = 8;
  } else if (layer == 3) {
    other = 2;
    if (GetUnitLayerAptitude(*unit, 2, water) > 0) secondary = 4;
  }
  std::vector<CellPos> offsets;
  CollectUnitFootprint(*unit, direction, &offsets);
  int32_t p = 0;
  int32_t s = 0;
  for (CellPos offset : offsets) {
    const Cell* covered = map.GetCell(cell->GetPos() + offset);
    if (covered == nullptr || !covered->HasLayerFlag(primary | secondary) ||
        !GridUnitAdmitted(*covered, *unit)) {
      return 0;
    }
    if (covered->HasLayerFlag(primary)) ++p;
    if (secondary != 0 && covered->HasLayerFlag(secondary)) ++s;
  }
  bool fits = false;
  if (other >= 0) {
    const uint8_t otherAptitude = GetUnitLayerAptitude(*unit, other, water);
    fits = p > s ||
           (p == s && (aptitude > otherAptitude || (aptitude == otherAptitude && layer == 2)));
  } else {
    fits = p == static_cast<int32_t>(offsets.size());
  }
  if (!fits) return 0;
  return (layer == currentLayer ? 0x40000000u : 0u) + aptitude * 0x1000000u +
         static_cast<uint32_t>(5 - layer);
}

uint32_t Map::GetUnitLayerFit(const Unit* unit, int32_t layer) const {
  if (unit == nullptr) return 0;
  return GetLayerFit(GetCell(unit->cell), unit, unit->direction, layer, unit->terrainLayer);
}

uint8_t Map::GetBestLayer(const Cell* cell, const Unit* unit, uint32_t direction,
                          int32_t currentLayer, bool restrict) const {
  uint8_t best = kNoLayer;
  uint32_t bestScore = 0;
  for (int32_t layer : kGridLayerOrder) {
    if (restrict && currentLayer >= 0 && currentLayer <= 4) {
      const bool low = currentLayer <= 1;
      if (low != (layer <= 1)) continue;
    }
    const uint32_t score = GetLayerFit(cell, unit, direction, layer, currentLayer);
    if (score > bestScore) {
      bestScore = score;
      best = static_cast<uint8_t>(layer);
    }
  }
  return best;
}

uint8_t Map::GetUnitBestLayer(const Unit* unit) const {
  if (unit == nullptr) return kNoLayer;
  return GetBestLayer(GetCell(unit->cell), unit, unit->direction, unit->terrainLayer, false);
}

bool VisitDiamondSpiral(int32_t x, int32_t y, int32_t radius,
                        const std::function<bool(int32_t, int32_t)>& visit) {
  if (visit(x, y)) return true;
  for (int32_t r = 1; r <= radius; ++r) {
    int32_t cx = x;
    int32_t cy = y - r;
    static constexpr int32_t kSteps[4][2] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
    for (const auto& step : kSteps) {
      for (int32_t i = 0; i < r; ++i) {
        if (visit(cx, cy)) return true;
        cx += step[0];
        cy += step[1];
      }
    }
  }
  return false;
}

bool Map::PlaceObject(MapObject* object, int32_t x, int32_t y, bool forceEntry,
                      uint8_t maxEntryState, bool restrictLayers, bool outsideOk) {
  if (object == nullptr) return false;
  if (GetCellAt(x, y) == nullptr && !outsideOk) return false;
  CellPos found = CellPos::None();
  const bool placed = VisitDiamondSpiral(x, y, kSearchRadius, [&](int32_t cx, int32_t cy) {
    if (cx != static_cast<int16_t>(cx) || cy != static_cast<int16_t>(cy)) return false;
    if (object->IsUnit()) {
      if (!MoveUnitTo(static_cast<Unit*>(object), cx, cy, forceEntry, maxEntryState,
                      restrictLayers)) {
        return false;
      }
    } else if (object->map != nullptr) {
      object->map->RemoveObject(object, kNotPlaced, false);
    }
    found = {static_cast<int16_t>(cx), static_cast<int16_t>(cy)};
    return true;
  });
  if (!placed) return false;
  object->SetCell(found);
  object->SetMap(this);
  if (!ContainsObject(object)) objects_.push_back(object);
  return true;
}

CellPos Map::FindFreeCellNear(CellPos pos, int32_t radius, const Unit* unit,
                              uint32_t direction) const {
  CellPos found = CellPos::None();
  VisitDiamondSpiral(pos.x, pos.y, radius, [&](int32_t x, int32_t y) {
    const Cell* cell = GetCellAt(x, y);
    if (cell == nullptr || !cell->AllowsAnyLayer() ||
        GetUnitEntryState(cell, unit, direction, true) != kEntryFree) {
      return false;
    }
    found = cell->GetPos();
    return true;
  });
  return found;
}

bool Map::PlaceUnitNear(Unit* unit, CellPos pos, bool restrictLayers) {
  if (unit == nullptr) return false;
  const CellPos found = FindFreeCellNear(pos, kSearchRadius, unit, unit->direction);
  if (found == CellPos::None()) return false;
  if (GetUnitEntryState(GetCell(found), unit, unit->direction, false) != kEntryFree) {
    // No layer fits there: the unit stands on the cell's own layer.
    if (!PlaceObjectAt(unit, found, true, kEntryOwnWarship, false, false)) return false;
    SetUnitTerrainLayer(*unit, GetCellDefaultLayer(GetCell(found)), true);
    return true;
  }
  return PlaceObjectAt(unit, found, false, kEntryFree, restrictLayers, false);
}

void Map::OccupyFootprint(Unit* unit) {
  std::vector<CellPos> offsets;
  CollectUnitFootprint(*unit, unit->direction, &offsets);
  for (CellPos offset : offsets) {
    Cell* cell = GetCell(unit->cell + offset);
    if (cell != nullptr && cell->occupant == nullptr) cell->occupant = unit;
  }
}

bool Map::MoveUnitTo(Unit* unit, int32_t x, int32_t y, bool forceEntry, uint8_t maxEntryState,
                     bool restrictLayers) {
  if (unit == nullptr) return false;
  Cell* cell = GetCellAt(x, y);
  if (cell == nullptr) return false;
  if (!forceEntry && GetUnitEntryState(cell, unit, unit->direction, false) > maxEntryState) {
    return false;
  }
  Unit* replace = unit->rider;
  bool ontoWarship = false;
  bool forceReplace = false;
  if (unit->map != nullptr) unit->map->RemoveObject(unit, kNeverAboard, false);
  unit->placement = kPlaced;
  unit->SetCell(cell->GetPos());
  Unit* o = cell->occupant;
  const auto chooseLayer = [&]() {
    SetUnitTerrainLayer(
        *unit, GetBestLayer(cell, unit, unit->direction, unit->terrainLayer, restrictLayers),
        false);
  };
  if (o == nullptr || forceEntry || o == unit) {
    chooseLayer();
  } else if (IsUnitCarrierPlatform(*o)) {
    o->SetRider(unit);
  } else if (IsUnitWarship(*o)) {
    chooseLayer();
    ontoWarship = true;
    forceReplace = true;
  } else {
    RemoveObject(o, kNeverAboard, false);
    replace = o;
    chooseLayer();
  }
  OccupyFootprint(unit);
  unit->state &= ~Unit::kStateAboard;
  // The unit is on this map's list whether it came through PlaceObject or
  // was moved directly.
  unit->SetMap(this);
  if (!ContainsObject(unit)) objects_.push_back(unit);
  if (replace != nullptr && replace != unit) {
    if (replace->map != nullptr) replace->map->RemoveObject(replace, kNeverAboard, false);
    PlaceObject(replace, x, y, forceReplace, kEntryOwnWarship, restrictLayers, false);
    if (ontoWarship) unit->SetRider(replace);
  }
  if (unit->IsWarship()) {
    // The group's units that start or travel aboard come along with the
    // warship onto the map.
    std::vector<Unit*> group;
    unit->CollectGroupUnits(&group);
    for (Unit* member : group) {
      if (member == unit || member->placement == kPlaced) continue;
      if ((member->auxWord & 1u) == 0 && (member->state & Unit::kStateAboard) == 0) continue;
      member->placement = kPlaced;
      member->GoAboard();
    }
  }
  return true;
}

void Map::RemoveFromList(MapObject* object) {
  objects_.erase(std::remove(objects_.begin(), objects_.end(), object), objects_.end());
}

void Map::RemoveObject(MapObject* object, uint8_t placementState, bool releaseRider) {
  if (object == nullptr) return;
  if (ContainsObject(object)) {
    if (object->IsUnit()) TakeUnitOff(static_cast<Unit*>(object), placementState, releaseRider);
    object->SetCell(CellPos::None());
    object->SetMap(nullptr);
    RemoveFromList(object);
    return;
  }
  if (object->map == this && object->IsUnit()) {
    auto* unit = static_cast<Unit*>(object);
    unit->placement = placementState;
    unit->state &= ~Unit::kStateAboard;
    unit->SetMap(nullptr);
  }
}

void Map::TakeUnitOff(Unit* unit, uint8_t placementState, bool releaseRider) {
  if (unit == nullptr) return;
  unit->placement = placementState;
  for (Cell& cell : cells_) {
    if (cell.occupant == unit) cell.occupant = nullptr;
  }
  SetUnitTerrainLayer(*unit, kNoLayer, true);
  if (Unit* mount = unit->mount; mount != nullptr) {
    mount->SetRider(nullptr);
    if (releaseRider) {
      RemoveObject(mount, placementState, false);
    } else if (mount->map == this) {
      OccupyFootprint(mount);
    }
  }
  if (Unit* rider = unit->rider; rider != nullptr) {
    unit->SetRider(nullptr);
    if (rider->map == this) MoveUnitTo(rider, rider->cell.x, rider->cell.y, true, 0, false);
  }
}

void Map::UpdateObjects(const TaskParam& param) {
  // An object's update may take objects off the map: walk a copy.
  const std::vector<MapObject*> objects = objects_;
  for (MapObject* object : objects) {
    if (ContainsObject(object)) object->Update(param);
  }
}

void Map::DrawObjects(const TaskParam& param) {
  for (MapObject* object : objects_) object->Draw(param);
  // Over the ground the map camera sees; no camera, no gradations.
  if (const CameraControl* camera = GetCameraControl(); camera != nullptr) {
    const GroundRect view = camera->GetViewGroundRect();
    DrawGradations(view.minX, view.minZ, view.maxX, view.maxZ);
  }
}

void Map::DrawGradations(float x0, float z0, float x1, float z1) const {
  if (!(x1 >= x0) || !(z1 >= z0)) return;
  dav::Layer* layer = dav::DrawManager::Get3dLayers().defaultLayer;
  if (layer == nullptr || layer->scene == nullptr) return;
  const float grid = GetMapConstants().gridSize;
  for (const auto& settings : info_.otherSettings) {
    if (settings->kind != MapOtherSettings::kGradation) continue;
    const auto& gradation = static_cast<const MapOtherSettings::GradationInfo&>(*settings);
    // The layer keeps the frame's copy of the template; the drawer goes.
    dav::RectDrawer3d rect;
    rect.SetPosition(x0, 0.0f, z0);
    rect.size = {x1 - x0 + 2.0f * grid, z1 - z0 + 2.0f * grid};
    rect.GetTemplate().priority = kGradationPriority;
    for (size_t c = 0; c < 4; ++c) {
      const float* from = gradation.colors[c];
      float* to = rect.cornerColors.colors[c];
      to[0] = from[0] * from[3];
      to[1] = from[1] * from[3];
      to[2] = from[2] * from[3];
      to[3] = from[3];
    }
    rect.MarkDirty();
    layer->Draw(&rect);
  }
}

namespace {

// The map's saved state in the stream's direction: an SSA record its
// active byte, a hidden area its enabled byte, a goal area its enabled
// and visible bytes and the map index of its renderer (255: none kept),
// the floating object's shown byte (a map that has one), the two saved
// values, the populated byte, the unit text, padding to a
// 4-byte boundary, the objects that are not units (the cursor; units are
// saved by the root task) and the state flags. On a reading stream
// `apply` false only moves past the bytes. False for a cut stream, a
// lying object count, or an object kind the map cannot read (255 marks a
// map that could not be saved); `why` names the fault.
bool TransferMapState(SaveLoad::SaveStream& stream, MapInfo& info, uint8_t& stateFlags,
                      Cursor* cursor, bool apply, const char** why) {
  bool ok = true;
  const auto move = [&](auto& field) {
    auto value = field;
    ok &= stream.SerializeValue(&value);
    if (apply) field = value;
  };
  for (auto& s : info.otherSettings) {
    if (s->kind == MapOtherSettings::kSsa)
      move(static_cast<MapOtherSettings::MapSSAInfo&>(*s).active);
  }
  for (auto& area : info.areas) {
    move(area->enabled);
    if (area->kind == NonUnitSettings::kGoal) {
      auto& goal = static_cast<NonUnitSettings::GoalAreaInfo&>(*area);
      // The map index of the area's renderer while the area is enabled;
      // 255 for none. Read back, it makes the renderer again.
      const GoalAreaRangeRenderer* shown =
          goal.enabled != 0 ? GoalAreaRangeRenderer::Find(goal.name) : nullptr;
      uint8_t rendererMap = shown != nullptr ? static_cast<uint8_t>(shown->GetMapIndex()) : 255;
      move(goal.visible);
      ok &= stream.SerializeValue(&rendererMap);
      if (apply && ok && goal.enabled != 0 && static_cast<int8_t>(rendererMap) >= 0 &&
          GoalAreaRangeRenderer::Find(goal.name) == nullptr) {
        GoalAreaRangeRenderer::Create(rendererMap, goal.name, goal.cells, goal.color,
                                      goal.visible == 0);
      }
    }
  }
  // Only a map with a floating object saves its shown byte.
  if (!info.floatingName.empty()) move(info.floatingShown);
  move(info.savedValue1);
  move(info.savedValue2);
  move(info.populated);
  std::string text = info.unitText;
  ok &= stream.SerializeString(&text);
  if (apply) info.unitText = std::move(text);
  const size_t pad = (4 - stream.GetUsed() % 4) % 4;
  if (pad != 0) ok &= stream.Skip(pad);
  *why = "cut";
  if (!ok) return false;
  // The one object that is not a unit is the cursor (kind byte, then its
  // cell word).
  uint32_t count = 1;
  if (!stream.SerializeValue(&count)) return false;
  if (stream.IsReading()) {
    if (count > stream.GetRemaining()) {
      *why = "count";
      return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
      uint8_t kind = MapObject::kNoKind;
      if (!stream.SerializeValue(&kind)) return false;
      if (kind != MapObject::kCursor) {
        *why = "kind";
        return false;
      }
      if (apply ? !cursor->Serialize(stream) : !stream.Skip(sizeof(uint32_t))) return false;
    }
  } else {
    stream.WriteValue(static_cast<uint8_t>(MapObject::kCursor));
    cursor->Write(stream);
  }
  move(stateFlags);
  return ok;
}

}  // namespace

void Map::Write(SaveLoad::SaveStream& stream) const {
  const char* why = nullptr;
  // Writing only reads the map's values; on a reading stream nothing is
  // applied.
  TransferMapState(stream, const_cast<MapInfo&>(info_), const_cast<uint8_t&>(stateFlags_),
                   cursor_.get(), false, &why);
}

bool Map::Serialize(SaveLoad::SaveStream& stream) {
  if (!stream.IsReading()) {
    Write(stream);
    return !stream.HasOverflowed();
  }
  // A first pass checks the whole record, so a refused save changes
  // nothing on the map.
  const size_t start = stream.GetUsed();
  const char* why = nullptr;
  if (!TransferMapState(stream, info_, stateFlags_, cursor_.get(), false, &why)) {
    if (std::string(why) == "kind") {
      native::Log("[TMapMap] 読めないオブジェクトです。(%s)\n", info_.mapName.c_str());
    } else if (std::string(why) == "count") {
      native::Log("[TMapMap] オブジェクト数が不正です。(%s)\n", info_.mapName.c_str());
    } else {
      native::Log("[TMapMap] セーブデータが途中で切れています。(%s)\n", info_.mapName.c_str());
    }
    return false;
  }
  stream.Seek(start);
  return TransferMapState(stream, info_, stateFlags_, cursor_.get(), true, &why);
}

CellPos MapCellOnOtherMap(const Map* a, const Map* b, CellPos c) {
  if (a == nullptr || b == nullptr || c.x < 0 || c.y < 0) return CellPos::None();
  auto scale = [](int32_t aMin, int32_t aMax, int32_t bMin, int32_t bMax, int32_t v) {
    if (bMax == bMin) return aMin;
    const float ratio = static_cast<float>(aMax - aMin) / static_cast<float>(bMax - bMin);
    return aMin + static_cast<int32_t>(std::trunc(ratio * static_cast<float>(v - bMin) + 0.5f));
  };
  return {static_cast<int16_t>(scale(a->GetXMin(), a->GetXMax(), b->GetXMin(), b->GetXMax(), c.x)),
          static_cast<int16_t>(scale(a->GetYMin(), a->GetYMax(), b->GetYMin(), b->GetYMax(), c.y))};
}

const void* GridOccupancy::GetRiderOrSelfAt(const void* map, CellPos cell) const {
  if (map == nullptr) return nullptr;
  const Cell* c = static_cast<const Map*>(map)->GetCell(cell);
  return c != nullptr ? GetRiderOrSelf(c->occupant) : nullptr;
}

}  // namespace TMap
