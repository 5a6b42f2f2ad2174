#include "common/source/module/tmap/playerturn/motion/unitlayeraction.h"

#include "common/source/module/tmap/core/timing/timingmanager.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/playerturn/command/unitcommandlist.h"
#include "common/source/module/tmap/playerturn/input/mapcontrolleroperation.h"
#include "common/source/module/tmap/playerturn/motion/moveunit.h"

namespace TMap {

namespace {

constexpr uint8_t kLayerAir = 1;
constexpr uint8_t kLayerGround = 2;
constexpr uint8_t kLayerSurface = 3;
constexpr uint8_t kLayerUnderWater = 4;
constexpr uint32_t kEffectLanding = 10025;
constexpr uint32_t kEffectRise = 10026;
constexpr uint32_t kEffectSurface = 10027;
constexpr uint32_t kEffectSplash = 10024;
constexpr int32_t kLiftTiming = 0;

template <typename Action>
Task* MakeLayerAction(Unit* subject, Unit* other, uintptr_t data) {
  (void)other;
  (void)data;
  return new Action(subject);
}

template <bool kDeep>
Task* MakeSplashdown(Unit* subject, Unit* other, uintptr_t data) {
  (void)other;
  (void)data;
  return new UnitActionSplashdown(subject, kDeep);
}

}  // namespace

void UnitLayerAction::InstallCommandTasks() {
  using Op = MapControllerOperation;
  Op::SetCommandTaskFactory(UnitCommand::kRise, &MakeLayerAction<UnitActionFlotation>);
  Op::SetCommandTaskFactory(UnitCommand::kLand, &MakeLayerAction<UnitActionLanding>);
  Op::SetCommandTaskFactory(UnitCommand::kSplashDown, &MakeSplashdown<false>);
  Op::SetCommandTaskFactory(UnitCommand::kSurface, &MakeLayerAction<UnitActionSurfacing>);
  Op::SetCommandTaskFactory(UnitCommand::kDive, &MakeSplashdown<true>);
}

UnitLayerAction::UnitLayerAction(Unit* unit, uint8_t targetLayer, uint32_t effectNumber,
                                 bool raiseEffect)
    : Task(TaskType::kNone, true),
      unit_(unit),
      targetLayer_(targetLayer),
      effectNumber_(effectNumber),
      raiseEffect_(raiseEffect) {}

void UnitLayerAction::Initialize(const TaskParam& param) {
  Task::Initialize(param);
  TaskRegistry* root = GetRoot();
  if (unit_ == nullptr || root == nullptr) {
    End();
    return;
  }
  const dav::math::Vector3 to = unit_->GetPieceOffset(targetLayer_);
  const dav::math::Vector3 from = unit_->GetPieceOffset(unit_->terrainLayer);
  delta_ = {to.x - from.x, to.y - from.y, to.z - from.z};
  effect_ = PlayMapEffectAt(effectNumber_, unit_->cell);
}

void UnitLayerAction::Update(const TaskParam& param) {
  (void)param;
  TaskRegistry* root = GetRoot();
  switch (step_) {
    case kWaitEffect: {
      // A failed or missing effect does not hold the change.
      EffectPlayer* effect = effect_.Get();
      if (effect != nullptr && !effect->IsPlaying()) break;
      if (effect != nullptr && raiseEffect_) effect->drawPriority = kRaisedEffectPriority;
      step_ = kStartLift;
      [[fallthrough]];
    }
    case kStartLift:
      if (root != nullptr) root->StartTiming(kLiftTiming, 0.0f, kLiftSeconds, this, false, true);
      step_ = kLifting;
      break;
    case kLifting:
      if (root != nullptr && root->IsTimingActive(kLiftTiming, this)) break;
      unit_->ChangeTerrainLayer(targetLayer_, false);
      unit_->extraOffset = {0.0f, 0.0f, 0.0f};
      End();
      break;
    default:
      break;
  }
}

void UnitLayerAction::OnTiming(TimingParameter* timing) {
  if (unit_ == nullptr || timing == nullptr || timing->key.id != kLiftTiming) return;
  const float t = timing->progress;
  unit_->extraOffset = {delta_[0] * t, delta_[1] * t, delta_[2] * t};
}

UnitActionFlotation::UnitActionFlotation(Unit* unit)
    : UnitLayerAction(
          unit, kLayerAir,
          unit != nullptr && unit->terrainLayer == kLayerUnderWater ? kEffectSurface : kEffectRise,
          true) {}

UnitActionLanding::UnitActionLanding(Unit* unit)
    : UnitLayerAction(unit, kLayerGround, kEffectLanding, true) {}

UnitActionSplashdown::UnitActionSplashdown(Unit* unit, bool deep)
    : UnitLayerAction(unit, deep ? kLayerUnderWater : kLayerSurface, kEffectSplash, false) {}

UnitActionSurfacing::UnitActionSurfacing(Unit* unit)
    : UnitLayerAction(unit, kLayerSurface, kEffectSurface, false) {}

}  // namespace TMap
