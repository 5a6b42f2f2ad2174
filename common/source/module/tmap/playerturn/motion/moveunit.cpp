#include "common/source/module/tmap/playerturn/motion/moveunit.h"

#include <cmath>
#include <cstdlib>
#include <utility>

#include "common/source/module/tmap/core/resource/effectlist.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/timing/timingmanager.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/core/utility/mapgeometry.h"
#include "common/source/module/tmap/eventscriptrunner.h"
#include "common/source/module/tmap/flow/phasechange.h"
#include "common/source/module/tmap/mapconstants.h"
#include "common/source/module/tmap/playerturn/select/unitmovecalculation.h"
#include "common/source/module/tmap/view/cameracontrol.h"
#include "native/log.h"

namespace TMap {

namespace {

constexpr int kOptionMapAnimation = 12;
constexpr uint8_t kAnimationNormal = 0;
constexpr uint8_t kAnimationFast = 1;
constexpr uint8_t kAnimationOff = 2;
constexpr uint8_t kAnimationOffForComputer = 3;
constexpr uint8_t kPlayerPhase = 0;
constexpr uint8_t kUnderWater = 4;
// The registry flag set while an event is being skipped.
constexpr uint16_t kRootFlagSkippingEvent = 0x0004;
constexpr int kCameraStandard = 3;
constexpr int32_t kTimingX = 0;
constexpr int32_t kTimingZ = 1;
constexpr int32_t kTimingSettle = 2;
constexpr float kSettleSeconds = 0.2f;
constexpr float kSettleLift = 0.35f;
constexpr float kStraightCellSeconds = 0.1f;
constexpr float kStraightUnitShare = 0.75f;

float GridSize() { return GetMapConstants().gridSize; }

bool InPlayerPhase() {
  const TaskRegistry* root = GetRoot();
  return root != nullptr && root->GetPhase() == kPlayerPhase;
}

// The map's animation option for a move outside script events: fast (or,
// with "off for the computer", in the player's phase) doubles `speed`;
// true when the move is to be skipped.
bool AnimationOptionSkips(float* speed) {
  if (IsScriptEventRunning()) return false;
  switch (GetMapAnimationOption()) {
    case kAnimationFast:
      *speed *= 2.0f;
      return false;
    case kAnimationOff:
      return true;
    case kAnimationOffForComputer:
      if (!InPlayerPhase()) return true;
      *speed *= 2.0f;
      return false;
    default:
      return false;
  }
}

TimingParameterFloat* StartAxisTiming(TimingListener* listener, int32_t id, float seconds,
                                      float from, float to, TimingCurve* curve) {
  TaskRegistry* root = GetRoot();
  if (root == nullptr || !(seconds > 0.0f)) return nullptr;
  TimingParameterFloat* t = root->CreateTimingFloat(id, 0.0f, seconds, listener, false, true);
  if (t == nullptr) return nullptr;
  t->from = from;
  t->to = to;
  t->curve = curve;
  return t;
}

bool IsTimingRunning(const TimingListener* listener, int32_t id) {
  const TaskRegistry* root = GetRoot();
  return root != nullptr && root->IsTimingActive(id, listener);
}

const EventScriptRunner* FindMoveScriptRunner() {
  const TaskRegistry* root = GetRoot();
  return root != nullptr ? dynamic_cast<const EventScriptRunner*>(
                               root->FindTask(TaskType::kEventScriptExecuter))
                         : nullptr;
}

Reduce2Curve gReduce2;
Reduce3Curve gReduce3;
Pow2Curve gPow2;

}  // namespace

void ZoomMapCamera(float scale) {
  TaskRegistry* root = GetRoot();
  const CameraControl* camera = GetCameraControl();
  if (root == nullptr || camera == nullptr || camera->GetZoom() == scale) return;
  root->EndTask(CameraAction::kTypeZoom);
  root->AddTask(new CameraAction(scale, CameraAction::kZoomStepSeconds), Task::kPriorityLast);
}

float GetMapCameraViewScale(int view) {
  const CameraControl* camera = GetCameraControl();
  return GetCameraScale(
      view, camera != nullptr ? camera->ReadCameraOption() : CameraControl::kDefaultCameraOption);
}

void ZoomMapCameraToView(int view) {
  const float scale = GetMapCameraViewScale(view);
  if (scale > 0.0f) ZoomMapCamera(scale);
}

uint8_t GetMapAnimationOption() {
  const PhaseFlowFactories& f = GetPhaseFlowFactories();
  return f.readOption ? f.readOption(kOptionMapAnimation) : 0;
}

// ---- MoveUnit --------------------------------------------------------------

MoveUnit::MoveUnit(Unit* unit, bool animate, bool option)
    : Task(TaskType::kNone, true),
      unit_(unit),
      rider_(unit != nullptr ? unit->rider : nullptr),
      mount_(unit != nullptr ? unit->mount : nullptr),
      animate_(animate),
      option_(option) {}

void MoveUnit::Initialize(const TaskParam& param) {
  Task::Initialize(param);
  if (unit_ == nullptr) return;
  bool ahead = true;
  if (unit_->IsWarship()) {
    const CellPos d = GetDestination();
    switch (unit_->direction) {
      case 0:
        ahead = d.y < unit_->cell.y;
        break;
      case 1:
        ahead = d.x > unit_->cell.x;
        break;
      case 2:
        ahead = d.y > unit_->cell.y;
        break;
      case 3:
        ahead = d.x < unit_->cell.x;
        break;
      default:
        break;
    }
  }
  if (!IsScriptEventRunning()) {
    ZoomMapCamera(GetCameraScale(kCameraStandard, 0));
    const uint8_t option = GetMapAnimationOption();
    if (option == kAnimationOff || (option == kAnimationOffForComputer && !InPlayerPhase())) {
      animate_ = false;
    }
  }
  if (animate_) unit_->LoadPiece(1, true);
  if (!(ahead && animate_)) unit_->pieceFlags |= Unit::kPieceVariantWithoutParts;
  unit_->drawFlags |= Unit::kDrawNoSpark;
  unit_->SetRaisedOrder(true);
}

void MoveUnit::Update(const TaskParam& param) {
  (void)param;
  if (unit_ == nullptr) {
    End();
    return;
  }
  if (step_ == 1) {
    if (OnArrive()) End();
    return;
  }
  const TaskRegistry* root = GetRoot();
  if (root != nullptr && (root->GetFlags() & kRootFlagSkippingEvent) != 0 &&
      unit_->placement != Unit::kPlaced) {
    End();
    return;
  }
  if (unit_->pieceState != 3) return;
  if (!StepMove()) return;
  PlaceOnDestination();
  SetOffset(0.0f, 0.0f);
  if (animate_) {
    unit_->LoadPiece(0, true);
    if (rider_ != nullptr) rider_->LoadPiece(0, true);
  }
  step_ = 1;
  if (OnArrive()) End();
}

void MoveUnit::PlaceOnDestination() {
  Map* map = unit_->map;
  if (map == nullptr) return;
  const CellPos d = GetDestination();
  if (unit_->GetTerrainAptitude(unit_->terrainLayer, map->IsWaterMap()) != 0) {
    map->PlaceObjectAt(unit_, d, false, 1, true, false);
  } else {
    const Unit* warship = unit_->GetGroupWarship();
    const Cell* cell = map->GetCell(d);
    if (warship != nullptr && warship != unit_ && cell != nullptr && cell->occupant == warship) {
      map->PlaceObjectAt(unit_, d, true, 1, true, false);
      if (map->GetCellEntryState(map->GetCell(d), unit_, unit_->direction) == 4) {
        unit_->ChangeTerrainLayer(warship->terrainLayer, true);
      }
    } else {
      map->PlaceUnitNear(unit_, d, true);
    }
  }
  settle_ = false;
}

void MoveUnit::SetOffset(float x, float z) {
  unit_->cellOffset = {x, z};
  if (rider_ != nullptr) rider_->cellOffset = {x, z};
}

void MoveUnit::Terminate(const TaskParam& param) {
  Task::Terminate(param);
  if (unit_ == nullptr) return;
  unit_->drawFlags = static_cast<uint8_t>(unit_->drawFlags & ~Unit::kDrawNoSpark);
  unit_->SetRaisedOrder(false);
}

// ---- NormalMoveUnit --------------------------------------------------------

NormalMoveUnit::NormalMoveUnit(Unit* unit, std::vector<CellPos> path,
                               std::vector<Crossing> crossings, float speed, bool animate,
                               bool option)
    : MoveUnit(unit, animate, option),
      path_(std::move(path)),
      speed_(speed),
      turn_(animate),
      crossings_(std::move(crossings)) {
  SetTypeId(kTypeId);
  destination_ = path_.empty() ? (unit != nullptr ? unit->cell : CellPos::None()) : path_.front();
  ApplyOption();
  // Without the stage script (or while it skips an event) the splashes are
  // left out with the animation.
  const EventScriptRunner* runner = FindMoveScriptRunner();
  if (skip_ || runner == nullptr || runner->IsSkippingEvent()) crossings_.clear();
}

NormalMoveUnit::NormalMoveUnit(Unit* unit, std::vector<CellPos> path,
                               const UnitMoveCalculation* calculation)
    : MoveUnit(unit, true, true), path_(std::move(path)), speed_(1.0f), turn_(true) {
  SetTypeId(kTypeId);
  destination_ = path_.empty() ? (unit != nullptr ? unit->cell : CellPos::None()) : path_.front();
  ApplyOption();
  const EventScriptRunner* runner = FindMoveScriptRunner();
  if (!skip_ && (runner == nullptr || !runner->IsSkippingEvent()) && calculation != nullptr &&
      unit != nullptr) {
    crossings_ = FindLayerCrossings(unit, path_, *calculation);
  }
}

void NormalMoveUnit::Initialize(const TaskParam& param) {
  MoveUnit::Initialize(param);
  for (Crossing& c : crossings_) {
    if (!c.effect.IsDone()) continue;
    c.effect = PlayPausedMapEffectAt(kCrossingEffect, c.cell);
  }
}

void NormalMoveUnit::ApplyOption() {
  if (AnimationOptionSkips(&speed_)) skip_ = true;
}

CellPos NormalMoveUnit::GetDestination() const { return destination_; }

std::vector<NormalMoveUnit::Crossing> NormalMoveUnit::FindLayerCrossings(
    const Unit* unit, const std::vector<CellPos>& path, const UnitMoveCalculation& calculation) {
  std::vector<Crossing> out;
  if (path.empty() || unit == nullptr) return out;
  const Map* map = unit->map;
  if (map != nullptr && map->HasNoLayerDistinction()) return out;
  uint8_t current = unit->terrainLayer;
  const CellPos start = path.back();
  const float grid = GridSize();
  for (size_t i = path.size() - 1; i > 0; --i) {
    const CellPos from = path[i];
    const CellPos to = path[i - 1];
    const bool alongX = from.y == to.y;
    const int sx = to.x > from.x ? 1 : (to.x < from.x ? -1 : 0);
    const int sy = to.y > from.y ? 1 : (to.y < from.y ? -1 : 0);
    // Consecutive corners share a row or a column; anything else is not a
    // route this walk can follow.
    if (sx != 0 && sy != 0) break;
    CellPos c = from;
    while (c != to) {
      c.x = static_cast<int16_t>(c.x + sx);
      c.y = static_cast<int16_t>(c.y + sy);
      const UnitMoveCalculation::Cell* record = calculation.GetCell(c);
      if (record == nullptr) continue;
      if (record->layer != current && (record->layer == kUnderWater || current == kUnderWater)) {
        const float s = static_cast<float>(alongX ? sx : sy);
        const float dx = static_cast<float>(c.x - start.x) - (alongX ? s * 0.5f : 0.0f);
        const float dz = static_cast<float>(c.y - start.y) - (alongX ? 0.0f : s * 0.5f);
        out.push_back({std::sqrt(dx * dx + dz * dz) * grid, record->layer, c, {}, false});
      }
      current = record->layer;
    }
  }
  return out;
}

bool NormalMoveUnit::StepMove() {
  if (skip_) {
    if (turn_) {
      uint8_t dir = 0;
      for (size_t i = path_.size(); i >= 2; --i) {
        const CellPos a = path_[i - 1];
        const CellPos b = path_[i - 2];
        if (b.x > a.x) {
          dir = 1;
        } else if (b.x < a.x) {
          dir = 3;
        } else if (b.y > a.y) {
          dir = 2;
        } else if (b.y < a.y) {
          dir = 0;
        }
      }
      unit_->SetDirection(dir, false);
    }
    return true;
  }
  const float travelled = std::hypot(unit_->cellOffset[0], unit_->cellOffset[1]);
  for (Crossing& c : crossings_) {
    if (c.passed || !(travelled > c.distance)) continue;
    c.passed = true;
    unit_->ChangeTerrainLayer(c.layer, false);
    ReleasePausedEffect(c.effect);
  }
  if (IsTimingRunning(this, kTimingX) || IsTimingRunning(this, kTimingZ)) return false;
  if (path_.size() < 2) return true;
  const CellPos from = path_.back();
  path_.pop_back();
  const CellPos to = path_.back();
  uint8_t dir;
  int32_t axis;
  int32_t diff;
  if (to.x > from.x) {
    dir = 1;
    axis = kTimingX;
    diff = to.x - from.x;
  } else if (to.x < from.x) {
    dir = 3;
    axis = kTimingX;
    diff = to.x - from.x;
  } else if (to.y > from.y) {
    dir = 2;
    axis = kTimingZ;
    diff = to.y - from.y;
  } else if (to.y < from.y) {
    dir = 0;
    axis = kTimingZ;
    diff = to.y - from.y;
  } else {
    return false;
  }
  const float current = unit_->cellOffset[axis == kTimingX ? 0 : 1];
  axisTarget_ = static_cast<float>(diff) * GridSize() + current;
  if (turn_) unit_->SetDirection(dir, false);
  const float seconds = static_cast<float>(std::abs(diff)) * kCellSeconds / speed_;
  TimingCurve* curve = path_.size() == 1 ? static_cast<TimingCurve*>(&gReduce2) : &gPow2;
  if (StartAxisTiming(this, axis, seconds, current, axisTarget_, curve) == nullptr) {
    // Without a timing the step lands at once.
    if (axis == kTimingX) {
      SetOffset(axisTarget_, unit_->cellOffset[1]);
    } else {
      SetOffset(unit_->cellOffset[0], axisTarget_);
    }
  }
  return false;
}

void NormalMoveUnit::OnTiming(TimingParameter* timing) {
  if (unit_ == nullptr || timing == nullptr) return;
  const auto* f = static_cast<TimingParameterFloat*>(timing);
  if (timing->key.id == kTimingX) {
    SetOffset(f->GetValue(), unit_->cellOffset[1]);
  } else if (timing->key.id == kTimingZ) {
    SetOffset(unit_->cellOffset[0], f->GetValue());
  } else if (timing->key.id == kTimingSettle) {
    Unit* other = mount_ != nullptr ? mount_ : rider_;
    if (other != nullptr) {
      other->cellOffset = {unit_->cellOffset[0],
                           (1.0f - timing->progress) * GridSize() * kSettleLift};
    }
  }
}

bool NormalMoveUnit::OnArrive() {
  if (settle_) {
    TaskRegistry* root = GetRoot();
    if (root != nullptr) root->StartTiming(kTimingSettle, 0.0f, kSettleSeconds, this, false, true);
    settle_ = false;
    return false;
  }
  return !IsTimingRunning(this, kTimingSettle);
}

void NormalMoveUnit::Terminate(const TaskParam& param) {
  // A splash still waiting (the move was cut short, or skipped) would
  // stay paused on the map for good.
  for (Crossing& c : crossings_) {
    if (c.passed) continue;
    if (EffectPlayer* effect = c.effect.Get()) effect->End();
  }
  // The base cancels this listener's timings.
  MoveUnit::Terminate(param);
}

// ---- StraightMoveUnit ------------------------------------------------------

StraightMoveUnit::StraightMoveUnit(Unit* unit, CellPos destination)
    : MoveUnit(unit, true, true), destination_(destination), flags_(kFlagFadeOthers | kFlagTurn) {
  SetTypeId(kTypeId);
  ApplyOption();
}

StraightMoveUnit::StraightMoveUnit(Unit* unit, CellPos destination, float speed, bool animate,
                                   bool option)
    : MoveUnit(unit, animate, option),
      destination_(destination),
      speed_(speed),
      flags_(animate ? kFlagTurn : 0) {
  SetTypeId(kTypeId);
  ApplyOption();
}

void StraightMoveUnit::ApplyOption() {
  if (AnimationOptionSkips(&speed_)) flags_ |= kFlagSkip;
}

void StraightMoveUnit::Turn() {
  if ((flags_ & kFlagTurn) != 0 && !unit_->IsWarship() && unit_->GetSizeClass() < 6) {
    unit_->TurnTowardsCell(destination_, true);
  }
}

bool StraightMoveUnit::StepMove() {
  if ((flags_ & kFlagSkip) != 0) {
    Turn();
    return true;
  }
  TaskRegistry* root = GetRoot();
  if ((flags_ & kFlagStarted) == 0) {
    flags_ |= kFlagStarted;
    const float glide = static_cast<float>(CellDistance(unit_->cell, destination_)) / speed_ *
                        kStraightCellSeconds * (unit_->IsWarship() ? 1.0f : kStraightUnitShare);
    if (root != nullptr) {
      if (auto* t = root->CreateTimingFloat(0, 0.0f, kFadeSeconds, this, false, true)) {
        t->curve = &gReduce3;
      }
      if (glide > 0.0f) {
        if (auto* v = root->CreateTimingVector2(2, kFadeSeconds, glide, this, false, true)) {
          v->curve = &gReduce2;
          v->from = {0.0f, 0.0f};
          v->to = {static_cast<float>(destination_.x - unit_->cell.x) * GridSize(),
                   static_cast<float>(destination_.y - unit_->cell.y) * GridSize()};
        }
      }
      if (auto* t =
              root->CreateTimingFloat(1, glide + kFadeSeconds, kFadeSeconds, this, false, true)) {
        t->curve = &gReduce3;
      }
    }
    Turn();
  }
  return !IsTimingRunning(this, 1);
}

void StraightMoveUnit::SetOthersAlpha(float alpha) {
  Map* map = unit_->map;
  if (map == nullptr) return;
  std::vector<Unit*> units;
  map->CollectUnits(&units);
  const Unit* carried = unit_->GetRiderOrSelf();
  for (Unit* u : units) {
    if (u == unit_ || u == carried) continue;
    u->SetPieceColor(1.0f, 1.0f, 1.0f, alpha);
  }
}

void StraightMoveUnit::OnTiming(TimingParameter* timing) {
  if (unit_ == nullptr || timing == nullptr) return;
  switch (timing->key.id) {
    case 2: {
      const auto* v = static_cast<TimingParameterVector2*>(timing);
      const auto value = v->GetValue();
      SetOffset(value.x, value.y);
      break;
    }
    case 0:
      if ((flags_ & kFlagFadeOthers) != 0) SetOthersAlpha(1.0f - timing->GetEased());
      break;
    case 1:
      if ((flags_ & kFlagFadeOthers) != 0) SetOthersAlpha(timing->GetEased());
      break;
    default:
      break;
  }
}

void StraightMoveUnit::Terminate(const TaskParam& param) {
  // Nobody stays faded when the move is cut short.
  if (unit_ != nullptr && (flags_ & kFlagFadeOthers) != 0) SetOthersAlpha(1.0f);
  MoveUnit::Terminate(param);
}

// ---- Effects by number ---------------------------------------------------

namespace {

EffectHandle AddMapEffect(uint32_t number, CellPos cell, bool paused) {
  TaskRegistry* root = GetRoot();
  const EffectList* list = GetMapEffectList();
  const std::string name = list != nullptr ? list->GetEffectName(number) : std::string();
  if (root == nullptr || name.empty()) {
    native::Log(">> [TMap] effect %u is not in the map's effect list\n",
                static_cast<unsigned>(number));
    return EffectHandle();
  }
  auto* effect = new EffectPlayer(name, cell.x, cell.y);
  effect->flags = static_cast<uint8_t>(effect->flags & ~EffectPlayer::kFlagFollowUnit);
  if (paused) effect->flags |= EffectPlayer::kFlagStartPaused;
  EffectHandle handle = effect->GetHandle();
  root->AddTask(effect, Task::kPriorityLast);
  return handle;
}

}  // namespace

EffectHandle PlayMapEffectAt(uint32_t number, CellPos cell) {
  return AddMapEffect(number, cell, false);
}

EffectHandle PlayPausedMapEffectAt(uint32_t number, CellPos cell) {
  return AddMapEffect(number, cell, true);
}

void ReleasePausedEffect(const EffectHandle& effect) {
  EffectPlayer* player = effect.Get();
  if (player == nullptr) return;
  // Before its package is in, the flag decides how it starts.
  player->flags = static_cast<uint8_t>(player->flags & ~EffectPlayer::kFlagStartPaused);
  player->SetPaused(false);
}

// ---- WarpMoveUnit ----------------------------------------------------------

namespace {
constexpr int32_t kWarpPauseTiming = 0;
}  // namespace

WarpMoveUnit::WarpMoveUnit(Unit* unit, CellPos destination)
    : MoveUnit(unit, false, false), destination_(destination) {}

void WarpMoveUnit::Initialize(const TaskParam& param) {
  MoveUnit::Initialize(param);
  if (unit_ == nullptr) return;
  const int32_t dx = destination_.x - unit_->cell.x;
  const int32_t dy = destination_.y - unit_->cell.y;
  if (std::abs(dx) < std::abs(dy)) {
    direction_ = dy > 0 ? 2 : 0;
  } else {
    direction_ = dx > 0 ? 1 : 3;
  }
  const float grid = GetMapConstants().gridSize;
  offset_[0] = static_cast<float>(dx) * grid;
  offset_[1] = static_cast<float>(dy) * grid;
  if (GetMapAnimationOption() == kAnimationOff) {
    unit_->SetDirection(direction_, false);
    warpStep_ = kWaitEffect;
  }
}

bool WarpMoveUnit::StepMove() {
  TaskRegistry* root = GetRoot();
  switch (warpStep_) {
    case kVanish: {
      PlayMapEffectAt(kWarpEffect, unit_->cell);
      unit_->SetVisible(false, false);
      const float pause =
          GetMapAnimationOption() != kAnimationNormal ? kShortPauseSeconds : kPauseSeconds;
      if (root != nullptr) root->StartTiming(kWarpPauseTiming, 0.0f, pause, this, false, true);
      warpStep_ = kPause;
      return false;
    }
    case kPause:
      if (root != nullptr && root->IsTimingActive(kWarpPauseTiming, this)) return false;
      warpStep_ = kAppear;
      [[fallthrough]];
    case kAppear:
      targetEffect_ = PlayMapEffectAt(kWarpEffect, destination_);
      unit_->SetDirection(direction_, false);
      SetOffset(offset_[0], offset_[1]);
      unit_->SetVisible(true, true);
      warpStep_ = kWaitEffect;
      return false;
    case kWaitEffect:
    default:
      return targetEffect_.IsDone();
  }
}

}  // namespace TMap
