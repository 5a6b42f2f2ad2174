#include "common/source/module/tmap/playerturn/select/unitmovecalculation.h"

#include <algorithm>
#include <limits>

#include "common/source/module/database/army.h"
#include "common/source/module/database/calctable.h"
#include "common/source/module/database/records.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/mapunitrules.h"
#include "common/source/module/tmap/core/stage/terrainqueries.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/core/utility/mapgeometry.h"

namespace TMap {

namespace {

constexpr uint8_t kMoveOppositeDir[4] = {2, 3, 0, 1};
constexpr int16_t kMoveDirDx[4] = {0, 1, 0, -1};
constexpr int16_t kMoveDirDy[4] = {-1, 0, 1, 0};

CellPos MoveNeighbour(CellPos p, uint8_t dir) {
  return {static_cast<int16_t>(p.x + kMoveDirDx[dir]), static_cast<int16_t>(p.y + kMoveDirDy[dir])};
}

// The move-anywhere override (a berserk unit warps) and the half move of
// the computer player's settings.
bool MovesAnywhere(const Unit& unit) { return (unit.com.aiFlags & ComSettings::kAiBerserk) != 0; }
bool MovesHalf(const Unit& unit) { return unit.com.halfMove; }

}  // namespace

int16_t GetTerrainCost(const Cell* cell, uint8_t layer, uint8_t aptitude) {
  if (cell == nullptr || !cell->attribute || layer > 4 || aptitude == 0) {
    return UnitMoveCalculation::kImpassable;
  }
  if (!cell->HasLayerFlag(static_cast<uint8_t>(1u << layer)))
    return UnitMoveCalculation::kImpassable;
  // The attribute's terrain table of the layer, by the machine's aptitude
  // there; 0 stands for the standard cost.
  const uint8_t cost = GetCellTerrainValue(cell, layer, aptitude);
  return cost == 0 ? 10 : cost;
}

WarshipMovePercents WarshipMovePercents::FromSpec(const Database::MachineSpec& spec) {
  WarshipMovePercents p;
  if (!spec || !spec.IsWarship()) return p;
  // Bytes 101..103 of the 108-byte machine spec record.
  const uint8_t* r = spec.Data();
  auto accept = [](uint8_t v) { return v > 200 ? static_cast<uint8_t>(100) : v; };
  p.front = accept(r[101]);
  p.side = accept(r[102]);
  p.back = accept(r[103]);
  return p;
}

// ---- Construction ----

UnitMoveCalculation::UnitMoveCalculation(Unit* unit, uint8_t direction,
                                         const std::vector<CellPos>* startCells, uint8_t layer)
    : unit_(unit), direction_(static_cast<uint8_t>(direction & 3u)) {
  if (unit_ == nullptr) {
    flags_ = kFlagDone;
    return;
  }
  const Military::Member* member = unit_->GetMember();
  if (member != nullptr && member->isWarship()) warshipSpec_ = member->getMachineSpec();
  Unit* groupWarship = unit_->GetGroupWarship();
  map_ =
      unit_->map != nullptr ? unit_->map : (groupWarship != nullptr ? groupWarship->map : nullptr);
  if (map_ == nullptr) {
    // Nowhere to search: done with an empty grid.
    flags_ = kFlagDone;
    return;
  }

  if (MovesAnywhere(*unit_)) {
    flags_ |= kFlagWholeMap;
    if (map_->GetXMax() < map_->GetXMin() || map_->GetYMax() < map_->GetYMin()) return;
    width_ = static_cast<uint16_t>(map_->GetXMax() - map_->GetXMin() + 1);
    height_ = static_cast<uint16_t>(map_->GetYMax() - map_->GetYMin() + 1);
    originX_ = map_->GetXMin();
    originY_ = map_->GetYMin();
    cells_.assign(static_cast<size_t>(width_) * height_, Cell{});
    return;
  }

  int32_t margin = 0;
  const uint8_t sizeClass = unit_->GetSizeClass();
  if (sizeClass > 3) {
    const Footprint fp = unit_->GetFootprintForDirection(direction_);
    margin = std::max(fp.width, fp.height) + 1;
    if (sizeClass == 6) flags_ |= kFlagIrregular;
  }
  if (Army::indexOf(unit_->GetForce()) == 0) flags_ |= kFlagPlayerArmy;
  if (map_->IsWaterMap()) flags_ |= kFlagWaterMap;

  const Unit* launchingWarship = nullptr;
  if (startCells == nullptr || startCells->empty()) {
    startCells_.push_back(unit_->cell);
  } else {
    startCells_ = *startCells;
    launchingWarship = groupWarship;
    CellPos low{32767, 32767}, high{-32768, -32768};
    for (const CellPos& c : startCells_) {
      low = {std::min(low.x, c.x), std::min(low.y, c.y)};
      high = {std::max(high.x, c.x), std::max(high.y, c.y)};
    }
    margin += std::max(high.x - low.x + 1, high.y - low.y + 1);
  }

  int32_t power = unit_->GetMovePower();
  if (launchingWarship != nullptr) {
    const Military::SkillRef skill = unit_->GetRiderOrSelf()->FindPilotSkill(kLaunchMoveAbility);
    if (skill) power += skill.getValue();
  }
  if (MovesHalf(*unit_)) power /= 2;
  movePower_ = std::clamp<int32_t>(power, 0, kMaxMovePower);

  AllocateGrid(movePower_, margin, launchingWarship);

  const bool layerPassed = layer != Unit::kLayerNone;
  const uint8_t startLayer = layerPassed ? layer : unit_->terrainLayer;
  for (const CellPos& s : startCells_) SeedStart(s, startLayer, layerPassed);

  if (movePower_ > 0 && launchingWarship == nullptr && unit_->mount == nullptr &&
      map_->GetBestLayer(unit_->GetCurrentCell(), unit_, direction_, unit_->terrainLayer, false) ==
          Map::kNoLayer) {
    OpenAdjacentCells();
  }
  if (warshipSpec_) SetDirectionFactors();
}

void UnitMoveCalculation::AllocateGrid(int32_t movePower, int32_t margin,
                                       const Unit* launchingWarship) {
  CellPos low, high;
  (launchingWarship != nullptr ? launchingWarship : unit_)->GetOccupiedBounds(&low, &high);
  if (low.x > high.x || low.y > high.y) {
    // Off the map (aboard): the start cells stand in for the footprint.
    low = {32767, 32767};
    high = {-32768, -32768};
    for (const CellPos& c : startCells_) {
      low = {std::min(low.x, c.x), std::min(low.y, c.y)};
      high = {std::max(high.x, c.x), std::max(high.y, c.y)};
    }
    if (low.x > high.x) return;  // no cell at all: an empty grid
  }
  auto reach = [movePower](int32_t room) { return std::clamp(room, 0, movePower); };
  const int32_t left = reach(low.x - map_->GetXMin());
  const int32_t right = reach(map_->GetXMax() - high.x);
  const int32_t top = reach(low.y - map_->GetYMin());
  const int32_t bottom = reach(map_->GetYMax() - high.y);
  const int32_t own = launchingWarship != nullptr ? 0 : 1;
  // At most 2 x 15 + the footprint and the start list's extent, well
  // inside 16 bits for any map of the stage file (255 x 255 cells).
  width_ = static_cast<uint16_t>(margin + left + right + own);
  height_ = static_cast<uint16_t>(margin + top + bottom + own);
  originX_ = static_cast<int16_t>(low.x - left);
  originY_ = static_cast<int16_t>(low.y - top);
  cells_.assign(static_cast<size_t>(width_) * height_, Cell{});
  for (size_t i = 0; i < cells_.size(); ++i) {
    cells_[i].x = static_cast<int16_t>(originX_ + static_cast<int32_t>(i % width_));
    cells_[i].y = static_cast<int16_t>(originY_ + static_cast<int32_t>(i / width_));
  }
}

void UnitMoveCalculation::SeedStart(CellPos start, uint8_t startLayer, bool layerPassed) {
  Cell* cell = CellAt(start.x, start.y);
  if (cell == nullptr) return;  // a start outside the grid is ignored
  cell->flags |= Cell::kEvaluated;
  cell->rest = static_cast<int16_t>(movePower_ * 10);
  const TMap::Cell* mapCell = map_->GetCell(start);
  cell->layer = map_->GetBestLayer(mapCell, unit_, direction_, startLayer, layerPassed);

  const Military::Machine* machine = unit_->GetUnitRecord();
  if (cell->layer == Map::kNoLayer && machine != nullptr && machine->spec.IsSfsCapable()) {
    // The unit may step onto an adjacent carrier platform.
    for (uint8_t d = 0; d < 4; ++d) {
      const CellPos n = MoveNeighbour(start, d);
      const TMap::Cell* near = map_->GetCell(n);
      if (near == nullptr || map_->GetUnitEntryState(near, unit_, direction_, false) != 0) continue;
      const Unit* there = near->occupant;
      if (there == nullptr || there->GetMember() == nullptr || !there->GetMember()->isSfs())
        continue;
      if (Cell* g = CellAt(n.x, n.y)) {
        g->state = 0;
        g->rest = 0;
      }
    }
  }
  const Unit* warship = unit_->GetGroupWarship();
  if (unit_->mount != nullptr && warship != nullptr && warship != unit_) {
    // A rider next to its group's warship may go back aboard.
    for (uint8_t d = 0; d < 4; ++d) {
      const CellPos n = MoveNeighbour(start, d);
      const TMap::Cell* near = map_->GetCell(n);
      if (near == nullptr || map_->GetUnitEntryState(near, unit_, direction_, false) != 4 ||
          near->occupant != warship) {
        continue;
      }
      if (Cell* g = CellAt(n.x, n.y)) {
        g->flags |= Cell::kEvaluated;
        g->state = 1;
        g->layer = warship->terrainLayer;
        g->rest = 0;
        g->baseCost = kImpassable;
      }
      break;
    }
  }
  if (!(cell->layer == Map::kNoLayer && unit_->mount == nullptr)) PushNeighbours(*cell, cell->rest);
}

void UnitMoveCalculation::OpenAdjacentCells() {
  if (startCells_.empty()) return;
  if (map_->GetUnitEntryState(unit_->GetCurrentCell(), unit_, direction_, true) >= 3) return;
  flags_ |= kFlagOneStepStart;
  const CellPos first = startCells_.front();
  for (uint8_t d = 0; d < 4; ++d) {
    const CellPos n = MoveNeighbour(first, d);
    const TMap::Cell* mapCell = map_->GetCell(n);
    Cell* g = CellAt(n.x, n.y);
    if (mapCell == nullptr || g == nullptr || (g->flags & Cell::kEvaluated) != 0) continue;
    g->state = map_->GetUnitEntryState(mapCell, unit_, direction_, true);
    if (g->state > 2) continue;
    g->flags |= Cell::kEvaluated | Cell::kOneStep;
    g->layer = GetCellDefaultLayer(mapCell);
    g->rest = 0;
    g->baseCost = kImpassable;
  }
}

void UnitMoveCalculation::SetDirectionFactors() {
  const WarshipMovePercents p = WarshipMovePercents::FromSpec(warshipSpec_);
  directionFactor_.fill(0);
  directionFactor_[direction_] = p.front;
  directionFactor_[(direction_ + 2) & 3] = p.back;
  directionFactor_[(direction_ + 1) & 3] = p.side;
  directionFactor_[(direction_ + 3) & 3] = p.side;
  // Ahead pays less the larger the share: 120 % gives a factor of 80.
  for (int16_t& f : directionFactor_) f = static_cast<int16_t>((200 - f) % 200);
}

// ---- Search ----

UnitMoveCalculation::Cell* UnitMoveCalculation::CellAt(int32_t x, int32_t y) {
  return const_cast<Cell*>(static_cast<const UnitMoveCalculation*>(this)->CellAt(x, y));
}

const UnitMoveCalculation::Cell* UnitMoveCalculation::CellAt(int32_t x, int32_t y) const {
  const int32_t dx = x - originX_;
  const int32_t dy = y - originY_;
  if (dx < 0 || dy < 0 || dx >= width_ || dy >= height_) return nullptr;
  return &cells_[static_cast<size_t>(dy) * width_ + static_cast<size_t>(dx)];
}

const UnitMoveCalculation::Cell* UnitMoveCalculation::GetCell(int16_t x, int16_t y) const {
  return CellAt(x, y);
}

void UnitMoveCalculation::PushNeighbours(const Cell& cell, int32_t rest) {
  if ((flags_ & kFlagIrregular) == 0 && cell.state == Map::kEntryOpponent) return;
  for (uint8_t d = 0; d < 4; ++d) {
    if (d == cell.fromDir) continue;
    const CellPos n = MoveNeighbour(cell.GetPos(), d);
    if (CellAt(n.x, n.y) == nullptr) continue;
    open_.push_back({n.x, n.y, rest, kMoveOppositeDir[d]});
  }
}

void UnitMoveCalculation::EnterCell(Cell& cell, int32_t* rest, uint8_t travel) {
  if ((cell.flags & Cell::kEvaluated) == 0) {
    cell.flags |= Cell::kEvaluated;
    const TMap::Cell* mapCell = map_->GetCell(cell.GetPos());
    if (mapCell != nullptr) {
      cell.state = map_->GetUnitEntryState(mapCell, unit_, direction_, false);
      if (cell.state != Map::kEntryTerrain) {
        uint8_t fromLayer = Map::kNoLayer;
        if (cell.fromDir < 4) {
          const CellPos p = MoveNeighbour(cell.GetPos(), cell.fromDir);
          if (const Cell* from = CellAt(p.x, p.y)) fromLayer = from->layer;
        }
        cell.layer = map_->GetBestLayer(mapCell, unit_, direction_, fromLayer, true);
        const bool water = (flags_ & kFlagWaterMap) != 0;
        int16_t cost =
            GetTerrainCost(mapCell, cell.layer, unit_->GetTerrainAptitude(cell.layer, water));
        if (cost == kImpassable && (cell.layer == 2 || cell.layer == 3)) {
          // Sea and its surface stand in for each other.
          const uint8_t other = cell.layer == 2 ? 3 : 2;
          cost = GetTerrainCost(mapCell, other, unit_->GetTerrainAptitude(other, water));
        }
        cell.stepCost = cost;
        cell.baseCost = cost;
        Unit* occupant = mapCell->occupant;
        if ((flags_ & kFlagPlayerArmy) != 0) {
          if (occupant != nullptr && occupant->CanCarry(unit_)) cell.platform = occupant;
        } else if (cell.state == Map::kEntryFree && occupant != nullptr && occupant != unit_ &&
                   (occupant->drawFlags & Unit::kDrawMoving) == 0) {
          cell.state = Map::kEntryPassOnly;
        }
      }
    }
  }

  if (cell.baseCost >= kImpassable && cell.platform != nullptr) {
    // Boarding a platform over terrain the unit cannot enter.
    if (*rest >= 10) *rest = 0;
    return;
  }
  if (cell.state == Map::kEntryOwnWarship && cell.baseCost >= kImpassable && cell.rest == 0) {
    *rest = 0;
    return;
  }
  if (warshipSpec_ && cell.state != Map::kEntryTerrain) {
    cell.stepCost = static_cast<int16_t>(directionFactor_[travel] * cell.baseCost / 100);
  }
  *rest -= cell.stepCost;
}

bool UnitMoveCalculation::Step() {
  if (IsDone()) return true;
  if ((flags_ & kFlagWholeMap) != 0) {
    for (size_t i = 0; i < cells_.size(); ++i) {
      Cell& c = cells_[i];
      c.x = static_cast<int16_t>(originX_ + static_cast<int32_t>(i % width_));
      c.y = static_cast<int16_t>(originY_ + static_cast<int32_t>(i / width_));
      c.state = map_->GetUnitEntryState(map_->GetCell(c.GetPos()), unit_, direction_, false);
      c.rest = c.state == Map::kEntryFree ? 0 : kUnreached;
    }
    flags_ |= kFlagDone;
    return true;
  }
  for (int32_t n = 0; n < kStepBudget; ++n) {
    if (open_.empty()) {
      flags_ |= kFlagDone;
      break;
    }
    const OpenEntry e = open_.front();
    open_.pop_front();
    Cell* cell = CellAt(e.x, e.y);
    if (cell == nullptr) continue;
    cell->fromDir = e.dir;
    int32_t rest = e.rest;
    EnterCell(*cell, &rest, kMoveOppositeDir[e.dir & 3]);
    if (cell->rest < rest) {
      // Points only fall along a route (costs are never negative), so
      // the stored value stays within 16 bits.
      cell->rest = static_cast<int16_t>(std::min<int32_t>(rest, kStartRest));
      if (rest > 0) PushNeighbours(*cell, rest);
    }
  }
  if (IsDone()) Finish();
  return IsDone();
}

void UnitMoveCalculation::Finish() {
  for (Cell& c : cells_) {
    if (c.rest < 0) {
      c.state = Map::kEntryTerrain;
    } else if (c.state > Map::kEntryPassOnly || c.state < 0) {
      c.rest = kUnreached;
    }
  }
  const bool turnsInPlace =
      (flags_ & kFlagIrregular) != 0 && startCells_.size() == 1 && unit_->direction != direction_;
  for (const CellPos& s : startCells_) {
    Cell* c = CellAt(s.x, s.y);
    if (c == nullptr) continue;
    if (!turnsInPlace) {
      c->state = Map::kEntryTerrain;
      c->rest = kStartRest;
      continue;
    }
    const TMap::Cell* mapCell = map_->GetCell(s);
    c->state = map_->GetUnitEntryState(mapCell, unit_, direction_, true);
    if (map_->GetLayerFit(mapCell, unit_, direction_, unit_->terrainLayer, Map::kNoLayer) < 1 &&
        (flags_ & kFlagOneStepStart) == 0) {
      c->state = Map::kEntryTerrain;
    }
    c->rest = 0;
    c->flags = static_cast<uint8_t>((c->flags & ~Cell::kOneStep) |
                                    ((flags_ & kFlagOneStepStart) != 0 ? Cell::kOneStep : 0));
  }
  MarkRecoveryCells();
}

void UnitMoveCalculation::MarkRecoveryCells() {
  Unit* r = unit_->GetRiderOrSelf();
  if (!r->IsRaidGroupMember() || r->GetMember() == nullptr || r->GetMember()->isSfs()) return;
  const uint8_t army = Army::indexOf(r->GetForce());
  if (army > 1) return;
  auto mark = [&](Cell& c) {
    const int count = CountAdjacentGroupUnits(*r);
    c.adjacentUnits = static_cast<uint8_t>(std::clamp(count, 0, 255));
    const Database::RecoveryRow row = Database::GetRecoveryRow(count);
    if (row.values[0] > row.values[1]) {
      c.recoveryKind = 1;
    } else if (row.values[1] > row.values[0]) {
      c.recoveryKind = 2;
    }
  };
  const CellPos home = r->cell;
  for (Cell& c : cells_) {
    if (c.state != Map::kEntryFree) continue;
    r->SetCell(c.GetPos());
    mark(c);
  }
  r->SetCell(home);
  if (Cell* c = CellAt(home.x, home.y)) mark(*c);
}

// ---- Queries ----

bool UnitMoveCalculation::IsBetterTraceStep(const Cell* next, uint8_t dir, uint8_t previousDir,
                                            uint8_t currentLayer, int32_t* best,
                                            int32_t* score) const {
  if (next == nullptr) return false;
  if (next->GetPos() == unit_->cell) return true;
  if (next->state == Map::kEntryOpponent || (next->state == Map::kEntryTerrain && next->rest < 0) ||
      next->layer == Map::kNoLayer) {
    return false;
  }
  if (previousDir != 4 && dir == kMoveOppositeDir[previousDir]) return false;
  if (next->rest == *best && currentLayer >= 2) {
    const int32_t s = 5 - next->layer;
    if (s <= *score) return dir == previousDir;
    *score = s;
    return true;
  }
  return next->rest > *best;
}

void UnitMoveCalculation::BuildPath(std::vector<CellPos>* out, CellPos destination) const {
  out->clear();
  const Cell* dest = GetCell(destination);
  if (dest == nullptr) return;
  std::vector<CellPos> starts = startCells_;
  if (starts.size() > 1) {
    std::erase_if(starts, [this](CellPos s) {
      const Cell* c = GetCell(s);
      return c != nullptr && c->layer == Map::kNoLayer;
    });
  }
  out->push_back(destination);
  if (starts.empty() || (startCells_.size() > 1 && dest->layer == Map::kNoLayer)) {
    const CellPos n = FindNearestStart(destination, true);
    if (CellDistance(n, destination) == 1) {
      out->push_back(n);
      return;
    }
  }
  if (dest->state == Map::kEntryOwnWarship && dest->baseCost >= kImpassable && dest->rest == 0) {
    out->push_back(unit_->cell);
    return;
  }
  auto isStart = [&starts](CellPos p) {
    return std::find(starts.begin(), starts.end(), p) != starts.end();
  };

  static constexpr uint8_t kTraceOrder[4] = {0, 2, 3, 1};
  CellPos current = destination;
  uint8_t currentLayer = dest->layer;
  uint8_t previousDir = 4;
  uint8_t chosen = 4;
  // Equal-cost steps on the upper layers and straight runs without a
  // better neighbour could circle for ever: no route is longer than the
  // grid has cells.
  const size_t limit = cells_.size() + 1;
  for (size_t step = 0; step < limit; ++step) {
    int32_t best = 0;
    int32_t score = 0;
    uint8_t chosenLayer = currentLayer;
    for (uint8_t c : kTraceOrder) {
      const CellPos n = MoveNeighbour(current, c);
      const Cell* next = GetCell(n);
      if (!IsBetterTraceStep(next, c, previousDir, currentLayer, &best, &score)) continue;
      best = next->rest;
      chosen = c;
      chosenLayer = next->layer;
      if (n == unit_->cell) break;
    }
    if (chosen != previousDir) {
      if (previousDir != 4) out->push_back(current);
      previousDir = chosen;
      currentLayer = chosenLayer;
    }
    if (chosen == 4) {
      // No neighbour leads anywhere from the destination.
      if (out->size() == 1 && dest->state == Map::kEntryFree) {
        for (uint8_t d = 0; d < 4; ++d) {
          const CellPos n = MoveNeighbour(destination, d);
          if (std::find(startCells_.begin(), startCells_.end(), n) != startCells_.end()) {
            out->push_back(n);
            return;
          }
        }
      }
      out->push_back(starts.empty() ? FindNearestStart(destination, true) : starts.front());
      return;
    }
    current = MoveNeighbour(current, chosen);
    if (isStart(current)) {
      out->push_back(current);
      return;
    }
  }
  // The trace met no start cell: end at the one nearest to where it got.
  out->push_back(FindNearestStart(current, true));
}

CellPos UnitMoveCalculation::FindNearestStart(CellPos position, bool includeUnstandable) const {
  CellPos out = unit_ != nullptr ? unit_->cell : CellPos::None();
  int32_t best = 32767;
  for (const CellPos& s : startCells_) {
    const Cell* c = GetCell(s);
    if (c == nullptr || (!includeUnstandable && c->layer == Map::kNoLayer)) continue;
    const int32_t d = CellDistance(position, s);
    if (d < best) {
      best = d;
      out = s;
    }
  }
  return out;
}

void UnitMoveCalculation::CollectStopCells(std::vector<CellPos>* out) const {
  out->clear();
  for (const Cell& c : cells_) {
    if (c.IsStop()) out->push_back(c.GetPos());
  }
}

void UnitMoveCalculation::CopyCells(std::vector<Cell>* out) const {
  out->clear();
  for (const Cell& c : cells_) {
    if (c.state != Map::kEntryOpponent && c.state != Map::kEntryTerrain) out->push_back(c);
  }
}

// ---- Free functions ----

void SimplifyPath(std::vector<CellPos>* out, const std::vector<CellPos>& in) {
  out->clear();
  if (in.size() < 3) {
    *out = in;
    return;
  }
  const CellPos first = in.front();
  const CellPos last = in.back();
  out->push_back(first);
  if (first.x != last.x && first.y != last.y) {
    out->push_back(in[1].x == first.x ? CellPos{first.x, last.y} : CellPos{last.x, first.y});
  }
  out->push_back(last);
}

void MakeCornerPath(std::vector<CellPos>* out, CellPos from, CellPos to) {
  out->clear();
  out->push_back(to);
  if (to.y != from.y) out->push_back({to.x, from.y});
  if (to.x != from.x) out->push_back(from);
}

}  // namespace TMap
