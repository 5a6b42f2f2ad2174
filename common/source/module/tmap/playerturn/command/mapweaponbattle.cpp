#include "common/source/module/tmap/playerturn/command/mapweaponbattle.h"

#include <lua.hpp>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>

#include "common/source/module/database/army.h"
#include "common/source/module/database/combatresolver.h"
#include "common/source/module/database/specid.h"
#include "common/source/module/tmap/core/resource/effectlist.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/core/utility/mapgeometry.h"
#include "common/source/module/tmap/effect/animatehpbar.h"
#include "common/source/module/tmap/effect/mapeffectplayer.h"
#include "common/source/module/tmap/effect/mapweapontrackdamage.h"
#include "common/source/module/tmap/effect/newdamageeffect.h"
#include "common/source/module/tmap/eventscriptrunner.h"
#include "common/source/module/tmap/mapconstants.h"
#include "common/source/module/tmap/playerturn/command/commandsteps.h"
#include "common/source/module/tmap/playerturn/motion/disappearunit.h"
#include "common/source/module/tmap/playerturn/motion/maptimewait.h"
#include "common/source/module/tmap/playerturn/motion/movecursor.h"
#include "common/source/module/tmap/view/cameracontrol.h"
#include "common/source/module/tmap/view/range/commandrangerenderer.h"
#include "native/log.h"

namespace TMap {

namespace {

constexpr int32_t kHiddenHelpLine = -3;
constexpr uint8_t kPlayerArmy = 0;
// Weapon attributes the presentation reads.
constexpr uint8_t kAttributeDrainEn = 10;
constexpr uint8_t kAttributeDrainMp = 11;
constexpr uint8_t kAttributeAbsorbedOnly = 17;
constexpr uint8_t kAttributeMountsA = 18;
constexpr uint8_t kAttributeSelfDestruct = 24;
constexpr uint8_t kAttributeDrainAll = 25;
constexpr uint8_t kAttributeTension = 26;
constexpr uint8_t kAttributeMountsB = 35;
// Aim modes and the target kind picked one by one.
constexpr uint8_t kAimPoint = 1;
constexpr uint8_t kAimCharge = 2;
constexpr uint8_t kTargetsPicked = 2;
// The participant's result bit of a map-weapon hit the target absorbed
// fully (the special outcome).
constexpr uint8_t kResultAbsorbed = 0x02;
// A destroyed unit whose settings carry this bit stays for its own event.
constexpr uint32_t kSettingKeepDestroyed = 1u << 2;
// The effect played on the target of an active ability 1010.
constexpr uint16_t kShownAbility = 1010;
// The dragon's breath has its own script function.
constexpr const char* kDragonMachines[] = {"G5190U00100", "G5190U00103"};
constexpr uint8_t kDragonEffectKind = 13;
// Camera kinds of the map-weapon list and the heights they ask for.
constexpr float kCameraBaseHeight = 1600.0f;
constexpr float kCameraHeightPerCell = 560.0f;
constexpr int kCameraBaseExtent = 2;
// The unit-bound effect's animations.
constexpr uint8_t kUnitBoundMode = 1;
constexpr uint8_t kTensionMode = 3;
constexpr uint8_t kAlternateAnimation = 1;

struct StatusRule {
  uint8_t attribute;
  int32_t effect;
  int bit;  // status bit of the target, -1: the target is no carrier platform
};
constexpr StatusRule kStatusRules[] = {
    {kAttributeDrainEn, 40033, -1},  {12, 40035, 1}, {13, 40036, 2}, {14, 40055, 3}, {16, 40057, 5},
    {kAttributeDrainAll, 40080, -1}, {27, 40059, 6},
};
constexpr int32_t kEffectMpDrained = 40034;

Unit* UnitOf(const Combat::BattleParticipant* p) {
  return p != nullptr ? dynamic_cast<Unit*>(p->GetUnit()) : nullptr;
}

std::string MachineKey(const Unit* unit) {
  const Military::Member* member = unit != nullptr ? unit->GetMember() : nullptr;
  return member != nullptr ? Database::formatSpecId(member->getMachineSpecId()) : std::string();
}

EventScriptRunner* FindRunner() {
  TaskRegistry* root = GetRoot();
  return root != nullptr
             ? dynamic_cast<EventScriptRunner*>(root->FindTask(TaskType::kEventScriptExecuter))
             : nullptr;
}

// An effect of the map's effect list on a cell (a number the list does not
// hold plays nothing: the effect task reports it and ends).
EffectPlayer* MakeEffect(int32_t number, CellPos cell, int animation = -1) {
  const EffectList* list = GetMapEffectList();
  const std::string name =
      list != nullptr ? list->GetEffectName(static_cast<uint32_t>(number)) : std::string();
  auto* effect = new EffectPlayer(name, cell.x, cell.y);
  if (animation >= 0) effect->SetSsaIndex(static_cast<uint8_t>(animation));
  return effect;
}

SimpleTaskManager* MakeManager(uint16_t typeId, float interval) {
  auto* manager = new SimpleTaskManager(typeId, false, interval);
  manager->SetManagerFlags(SimpleTaskManager::kFlagEndWhenEmpty);
  return manager;
}

// The status effect a hit shows on its target; 0 for none.
int32_t StatusEffect(uint8_t attribute, const Combat::BattleParticipant& target) {
  if ((target.resultFlags & kResultAbsorbed) != 0) return MapWeaponBattle::kEffectAbsorbedMark;
  if (attribute == kAttributeDrainMp) {
    return Combat::IsNotSfs(target) && Combat::IsRegularPilotUnit(target) ? kEffectMpDrained : 0;
  }
  for (const StatusRule& rule : kStatusRules) {
    if (rule.attribute != attribute) continue;
    const bool holds =
        rule.bit < 0 ? Combat::IsNotSfs(target) : (target.statusInflicted & (1u << rule.bit)) != 0;
    return holds ? rule.effect : 0;
  }
  return 0;
}

// The largest |dx| or |dy| of a shape's cells.
int ShapeExtent(const Database::RangeShape& shape) {
  int extent = 0;
  if (!shape) return 0;
  for (int i = 0; i < shape.GetCellCount(); ++i) {
    const auto [dx, dy] = shape.GetCell(i);
    extent = std::max({extent, std::abs(static_cast<int>(dx)), std::abs(static_cast<int>(dy))});
  }
  return extent;
}

// The list's offset turned to the attacker's facing (the list holds it
// for a unit facing down).
CellPos TurnOffset(CellPos offset, uint8_t direction) {
  switch (direction) {
    case 0:
      return {offset.x, static_cast<int16_t>(-offset.y)};
    case 1:
      return {offset.y, offset.x};
    case 3:
      return {static_cast<int16_t>(-offset.y), offset.x};
    default:
      return offset;
  }
}

}  // namespace

MapWeaponBattle::MapWeaponBattle(const Combat::CombatResolver& resolver, std::vector<CellPos> cells)
    : Task(kTypeId, true), cells_(std::move(cells)) {
  const std::vector<Combat::BattleParticipant>& sideA = resolver.GetSideA();
  const std::vector<Combat::BattleParticipant>& sideB = resolver.GetSideB();
  if (!sideA.empty()) {
    weapon_ = sideA.front().weapon;
    attacker_ = UnitOf(&sideA.front());
  }
  if (attacker_ != nullptr) attackerCell_ = attacker_->cell;
  defenderCount_ = static_cast<int32_t>(sideB.size());
  if (!sideB.empty()) firstTarget_ = UnitOf(&sideB.front());

  // Where the script's effect plays.
  const uint8_t aim = weapon_.getMapWeaponParam2();
  const uint8_t attribute = weapon_.getAttribute();
  if (aim == kAimCharge && !cells_.empty()) {
    effectCell_ = cells_.back();
    effectOrigin_ = kOriginChargeEnd;
  } else if (aim == kAimPoint && !cells_.empty()) {
    effectCell_ = cells_.front();
    effectOrigin_ = kOriginAimPoint;
  } else if (weapon_.getMapWeaponType() == kTargetsPicked && weapon_.getMapWeaponSubType() > 0) {
    if (defenderCount_ >= 2) {
      effectCell_ = attackerCell_;
    } else if (defenderCount_ == 1 && firstTarget_ != nullptr) {
      effectCell_ = firstTarget_->cell;
    } else if (!cells_.empty()) {
      effectCell_ = cells_.front();
    }
    effectOrigin_ = kOriginTarget;
  } else if (attribute == kAttributeSelfDestruct && attacker_ != nullptr) {
    attacker_->explosionCell = attacker_->cell;
    effectOrigin_ = kOriginSelfDestruct;
  }

  SetUpCamera();

  // The area shows from the first step to the closing ones; a weapon that
  // hit nobody still shows it for a second.
  if (attacker_ != nullptr || cells_.empty()) {
    steps_.Add(new StartTask(
        new CommandRangeRenderer(cells_, GetMapConstants().attackAreaColor, attacker_, 1.0f),
        kAreaTypeId));
  }
  if (defenderCount_ == 0) steps_.Add(new Wait(kNoTargetSeconds));
  // The closing steps follow the presentation.
  std::vector<Task*> closing;
  closing.push_back(new EndTask(kAreaTypeId));
  if (attribute == kAttributeSelfDestruct && attacker_ != nullptr) {
    closing.push_back(new DisappearUnit(attacker_, DisappearUnit::kKindAtOnce, true, true));
  }
  if (cameraMoved_) closing.push_back(new CameraAction(attackerCell_, kCameraSeconds));

  effectKind_ = weapon_.getWeaponNumber();
  if (attribute == kAttributeAbsorbedOnly) {
    BuildAbsorbedPresentation(resolver);
  } else if (attribute == kAttributeMountsA || attribute == kAttributeMountsB) {
    BuildUnitBoundPresentation(resolver, kUnitBoundMode);
  } else if (attribute == kAttributeTension) {
    BuildUnitBoundPresentation(resolver, kTensionMode);
  } else {
    BuildDefaultPresentation(resolver);
  }
  for (Task* step : closing) steps_.Add(step);
  BuildRemovals(resolver);
  // Only the default presentation shows damage numbers; the other ones
  // play no camera track.
  trackDamage_.reset();
}

MapWeaponBattle::~MapWeaponBattle() = default;

void MapWeaponBattle::SetUpCamera() {
  CameraControl* camera = GetCameraControl();
  TaskRegistry* root = GetRoot();
  if (camera == nullptr || root == nullptr || attacker_ == nullptr || !weapon_.isMapWeapon())
    return;
  savedCamera_ = camera->GetStoredPosition();
  const std::string key = MachineKey(attacker_);
  const EffectList* list = GetMapEffectList();
  const uint8_t kind = list != nullptr ? list->GetMapWeaponKind(key) : 1;
  CellPos offset = list != nullptr ? list->GetMapWeaponOffset(key) : CellPos{0, 0};
  const float current = savedCamera_.y;
  float height = current;
  if (kind == 2 || kind == 3 || kind == 5) {
    const int extent = ShapeExtent(weapon_.getRangeShape());
    height = (extent - kCameraBaseExtent) * kCameraHeightPerCell + kCameraBaseHeight;
    height = std::min(std::max(height, current), CameraControl::kMaxHeight);
  } else if (kind == 4) {
    height = CameraControl::kMaxHeight;
  }
  if (weapon_.getMapWeaponParam1() == 1 || kind == 5) {
    offset = TurnOffset(offset, attacker_->direction);
  }
  if (kind == kCameraTracksHits && list != nullptr) {
    // The weapon's own camera package follows the hits over the area.
    const std::string& effect = list->GetMapWeaponEffectName(key);
    if (!effect.empty()) {
      const CellPos at{static_cast<int16_t>(attackerCell_.x + offset.x),
                       static_cast<int16_t>(attackerCell_.y + offset.y)};
      trackDamage_ =
          std::make_unique<MapWeaponTrackDamage>(effect + kTrackSuffix, at, attacker_->direction);
    }
  }
  if (height != current) camera->ChangeHeight(height - current);
  const CellPos target = effectOrigin_ == kOriginTarget && firstTarget_ != nullptr
                             ? firstTarget_->cell
                             : CellPos{static_cast<int16_t>(attackerCell_.x + offset.x),
                                       static_cast<int16_t>(attackerCell_.y + offset.y)};
  root->AddTask(new CameraAction(target, kCameraSeconds), kPriorityLast);
  cameraMoved_ = true;
}

void MapWeaponBattle::BuildDefaultPresentation(const Combat::CombatResolver& resolver) {
  const uint8_t attribute = weapon_.getAttribute();
  SimpleTaskManager* hits = MakeManager(kTypeId, kStepInterval);
  SimpleTaskManager* damage = MakeManager(TaskType::kNone, kStepInterval);
  if (trackDamage_ != nullptr) damage->Add(trackDamage_.release());
  for (int i = 0; i < resolver.GetAttackRecordCount(); ++i) {
    const Combat::CombatAttackRecord* record = resolver.GetAttackRecord(i);
    const Combat::BattleParticipant* target = record != nullptr ? record->defender : nullptr;
    Unit* unit = UnitOf(target);
    if (unit == nullptr) continue;
    const bool absorbed = (target->resultFlags & kResultAbsorbed) != 0;
    int32_t hit = kEffectHit;
    int animation = -1;
    if (absorbed) {
      hit = kEffectAbsorbed;
    } else if (attribute == kAttributeDrainEn) {
      hit = kEffectHitDrain;
    } else if (attribute == kAttributeDrainMp) {
      animation = kAlternateAnimation;
    } else if (attribute == kAttributeDrainAll) {
      hit = kEffectHitDrainAll;
    }
    hits->Add(MakeEffect(hit, unit->cell, animation));

    SimpleTaskManager* sequence = MakeManager(TaskType::kNone, -1.0f);
    const int16_t distance = CellDistance(unit->cell, attackerCell_);
    sequence->Add(new Wait(std::max(0, distance - kNearCells) * kSecondsPerFarCell));
    for (const Military::OptionPart& part : record->partsUsed) {
      if (part.getAbilityId() == kShownAbility && part.isActive() && part.getDisplayCode() != 0) {
        sequence->Add(MakeEffect(part.getDisplayCode(), unit->cell));
        break;
      }
    }
    sequence->Add(new NewDamageEffect(unit, 0, target->damageTaken,
                                      Combat::GetContributions(*record), {}, kNumberScale, false));
    if (target->damageTaken > 0) {
      sequence->Add(new AnimateHpBar(AnimateHpBar::kHp, unit, target->damageTaken, kNumberScale));
    }
    if (const int32_t status = StatusEffect(attribute, *target); status != 0) {
      sequence->Add(MakeEffect(status, unit->cell));
    }
    if (target->enLoss > 0) {
      sequence->Add(new AnimateHpBar(AnimateHpBar::kEn, unit, target->enLoss, kNumberScale));
    }
    if (target->mpLoss > 0) {
      sequence->Add(new AnimateHpBar(AnimateHpBar::kMp, unit, target->mpLoss, kNumberScale));
    }
    damage->Add(sequence);
  }
  steps_.Add(hits);
  steps_.Add(damage);
  steps_.Add(new Wait(kStepInterval));
  steps_.Add(new MoveCursor(attackerCell_, kStepInterval, false, false));
}

void MapWeaponBattle::BuildAbsorbedPresentation(const Combat::CombatResolver& resolver) {
  SimpleTaskManager* first = MakeManager(TaskType::kNone, kStepInterval);
  SimpleTaskManager* second = MakeManager(TaskType::kNone, kStepInterval);
  for (int i = 0; i < resolver.GetAttackRecordCount(); ++i) {
    const Combat::CombatAttackRecord* record = resolver.GetAttackRecord(i);
    const Combat::BattleParticipant* target = record != nullptr ? record->defender : nullptr;
    const Unit* unit = UnitOf(target);
    if (unit == nullptr || (target->resultFlags & kResultAbsorbed) == 0) continue;
    first->Add(MakeEffect(kEffectAbsorbed, unit->cell));
    second->Add(MakeEffect(kEffectAbsorbedMark, unit->cell));
  }
  steps_.Add(first);
  steps_.Add(second);
}

void MapWeaponBattle::BuildUnitBoundPresentation(const Combat::CombatResolver& resolver,
                                                 uint8_t mode) {
  SimpleTaskManager* manager = MakeManager(TaskType::kNone, kStepInterval);
  const bool mountsToo = weapon_.isAttribute18or35();
  for (int i = 0; i < resolver.GetAttackRecordCount(); ++i) {
    const Combat::CombatAttackRecord* record = resolver.GetAttackRecord(i);
    const Combat::BattleParticipant* target = record != nullptr ? record->defender : nullptr;
    const Unit* unit = UnitOf(target);
    if (unit == nullptr || (mountsToo && unit->GetMount() != nullptr)) continue;
    SimpleTaskManager* sequence = MakeManager(TaskType::kNone, -1.0f);
    sequence->Add(MakeEffect(kEffectUnitBound, unit->cell, mode));
    if (weapon_.getAttribute() == kAttributeTension && target->mpLoss < 0) {
      sequence->Add(MakeEffect(kEffectTensionLoss, unit->cell));
    }
    manager->Add(sequence);
  }
  steps_.Add(manager);
  steps_.Add(new Wait(kStepInterval));
  steps_.Add(new MoveCursor(attackerCell_, kStepInterval, false, false));
}

void MapWeaponBattle::BuildRemovals(const Combat::CombatResolver& resolver) {
  SimpleTaskManager* removals = nullptr;
  for (const Combat::BattleParticipant& p : resolver.GetSideB()) {
    Unit* unit = UnitOf(&p);
    if (unit == nullptr || !p.IsDestroyed()) continue;
    // A destroyed unit of the player's with a pilot stays for the battle
    // control (it goes back to its group), as does one whose settings keep
    // it for its own event; a defeat form or the escape ability always
    // goes through the removal.
    const bool keptByPlayer =
        Army::indexOf(unit->GetForce()) == kPlayerArmy && unit->GetCharacter(0) != nullptr;
    const bool removed = p.formChangeTarget != nullptr || unit->HasAbility740() ||
                         ((unit->settings.flags & kSettingKeepDestroyed) == 0 && !keptByPlayer);
    if (!removed) continue;
    if (removals == nullptr) removals = MakeManager(TaskType::kNone, kRemovalInterval);
    auto* disappear = new DisappearUnit(unit, DisappearUnit::kKindDestroyed, false, false);
    disappear->disappearFlags |= DisappearUnit::kFlagInBattle;
    removals->Add(disappear);
    removed_.push_back(unit);
  }
  if (removals != nullptr) steps_.Add(removals);
}

void MapWeaponBattle::Initialize(const TaskParam& param) {
  (void)param;
  EventScriptRunner* runner = FindRunner();
  if (runner == nullptr) return;
  const std::string key = MachineKey(attacker_);
  const bool dragon = effectKind_ == kDragonEffectKind &&
                      std::find(std::begin(kDragonMachines), std::end(kDragonMachines), key) !=
                          std::end(kDragonMachines);
  script_ = runner->CreateFunctionThread(dragon ? kDragonFunction : kEffectFunction);
  if (script_ == nullptr || dragon) return;
  lua_pushinteger(script_, effectCell_.x);
  lua_pushinteger(script_, effectCell_.y);
  lua_pushinteger(script_, effectOrigin_);
  lua_pushinteger(script_, effectKind_);
  scriptArgs_ = 4;
}

void MapWeaponBattle::FinishScript() {
  if (script_ != nullptr) {
    if (EventScriptRunner* runner = FindRunner()) runner->ReleaseFunctionThread(script_);
    script_ = nullptr;
  }
  phase_ = 1;
}

void MapWeaponBattle::Update(const TaskParam& param) {
  if (phase_ == 0) {
    EventScriptRunner* runner = FindRunner();
    if (script_ != nullptr && runner != nullptr) {
      const int result = runner->ResumeFunctionThread(script_, scriptArgs_);
      scriptArgs_ = 0;
      if (result == 1) {
        lua_settop(script_, 0);
        return;
      }
      if (result < 0) {
        native::Log("[TMapMapWeaponBattle] error : %d \"%s\" \n", -result,
                    runner->GetFunctionError().c_str());
      }
    }
    FinishScript();
    steps_.Initialize(param);
  }
  if (steps_.GetScheduledCount() == 0 && steps_.GetPendingCount() == 0) {
    End();
    return;
  }
  steps_.Update(param);
}

void MapWeaponBattle::Draw(const TaskParam& param) {
  if (phase_ == 1) steps_.Draw(param);
}

void MapWeaponBattle::Terminate(const TaskParam& param) {
  Task::Terminate(param);
  FinishScript();
  steps_.Terminate(param);
  if (CameraControl* camera = GetCameraControl()) {
    camera->ApplyConfigZoom();
    if (attackerCell_ != CellPos::None()) FocusCameraOnCell(attackerCell_, false, true);
  }
}

void MapWeaponBattle::GetInformationMessageId(int32_t* messageId, int32_t* hideCount) {
  (void)hideCount;
  *messageId = kHiddenHelpLine;
}

bool MapWeaponBattle::OnTaskEnd(Task* task) {
  (void)task;
  return true;
}

void MapWeaponBattle::OnTaskRemoved(Task* task) { (void)task; }

void MapWeaponBattle::OnProxyVisibility(bool visible, Unit* unit) {
  if (!visible && unit != nullptr) unit->SetVisible(false, false);
}

const Unit* MapWeaponBattle::GetEffectUnit() const {
  return effectOrigin_ == kOriginTarget && firstTarget_ != nullptr ? firstTarget_ : attacker_;
}

void MapWeaponBattle::GetEffectPosition(dav::math::Vector3* out) const {
  const Unit* unit = GetEffectUnit();
  if (out == nullptr) return;
  if (unit == nullptr) {
    *out = attackerCell_.ToWorld(true);
    return;
  }
  *out = unit->GetWorldPosition(true) + unit->GetPieceOffset(unit->GetTerrainLayer());
}

Task* ShowMapWeaponBattle(const Combat::CombatResolver& resolver,
                          const std::vector<CellPos>& cells) {
  return new MapWeaponBattle(resolver, cells);
}

}  // namespace TMap
