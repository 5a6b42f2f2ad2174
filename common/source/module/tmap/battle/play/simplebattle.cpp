#include "common/source/module/tmap/battle/play/simplebattle.h"

#include <algorithm>
#include <string>
#include <utility>

#include "common/source/module/database/army.h"
#include "common/source/module/database/combatresolver.h"
#include "common/source/module/tmap/battle/battlecontroltask.h"
#include "common/source/module/tmap/core/resource/effectlist.h"
#include "common/source/module/tmap/core/stage/mapunitrules.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/effect/animatehpbar.h"
#include "common/source/module/tmap/effect/newdamageeffect.h"
#include "common/source/module/tmap/flow/phasechange.h"
#include "common/source/module/tmap/playerturn/motion/disappearunit.h"
#include "common/source/module/tmap/playerturn/motion/movecursor.h"
#include "common/source/module/tmap/script/multieffectaround.h"
#include "common/source/module/tmap/view/cameracontrol.h"
#include "common/source/utility/drawing/effectplayer/effectplayer.h"

namespace TMap {

namespace {

constexpr float kSequential = -1.0f;
constexpr float kOverlapAfterScene = 0.15f;
constexpr float kOverlapNormal = 0.3f;
constexpr float kJointDisappearInterval = 0.2f;
constexpr int32_t kHideHelpLine = -3;
constexpr uint8_t kKeepAnimation = 255;
constexpr uint8_t kResultsOnly = 2;
constexpr float kFastAttackerSpeed = 1.5f;
constexpr float kFastTargetSpeed = 3.0f;
constexpr float kFastBarSpeed = 2.0f;
constexpr float kCursorStepSeconds = 0.1f;
constexpr float kCursorByDistance = -1.0f;
constexpr float kSupportCursorByDistance = -16.0f;
constexpr float kSupportEffectScale = 0.8f;
constexpr int32_t kDisappearKind = 3;
constexpr int32_t kExplosionCap = 500;
constexpr uint8_t kPlayerArmy = 0;
constexpr int kCameraMargin = -2;
// Weapon attributes the battle shows in their own way.
constexpr uint8_t kAttributeDrain = 10;
constexpr uint8_t kAttributeSeal = 11;
constexpr uint8_t kAttributeExplosive = 32;
// Status effects by weapon attribute 12..16: bits 1..5 of the target's
// inflicted statuses and the effect that shows each.
constexpr uint8_t kFirstStatusAttribute = 12;
constexpr int32_t kStatusEffects[] = {40035, 40036, 40055, 40056, 40057};
constexpr int kStatusAttributeCount = 5;
constexpr int32_t kDrainEffect = 40033;
constexpr int32_t kSealEffect = 40034;
// Abilities that acted in an attack: 1010 and the machine-stat corrections
// are shown once per attack; 761 and 800 bring no extra hit effect.
constexpr uint16_t kSingleDisplayAbility = 1010;
constexpr uint16_t kNoExtraHitAbilities[] = {761, 800};
constexpr int32_t kReducedEffect = 40079;
// The status bits 1..6 of a receiver that make any hit shake it.
constexpr uint8_t kShakingStatuses = 0x7E;

std::string EffectName(int32_t effectId) {
  const EffectList* list = GetMapEffectList();
  return list != nullptr && effectId > 0 ? list->GetEffectName(static_cast<uint32_t>(effectId))
                                         : std::string();
}

Unit* UnitOf(const Combat::BattleParticipant* p) {
  return p != nullptr ? dynamic_cast<Unit*>(p->GetUnit()) : nullptr;
}

CellPos CellOf(const Unit* unit) { return unit != nullptr ? unit->cell : CellPos::None(); }

uint8_t ReadOption(int index) {
  const PhaseFlowFactories& f = GetPhaseFlowFactories();
  return f.readOption ? f.readOption(index) : 0;
}

// Abilities that never bring the weapon's extra hit effect: 761 and 800,
// and those with a mark of their own (except 1010, shown once).
bool SuppressesExtraHit(const Military::OptionPart& entry) {
  const uint16_t id = entry.getAbilityId();
  if (id == kNoExtraHitAbilities[0] || id == kNoExtraHitAbilities[1]) return true;
  return id != kSingleDisplayAbility && entry.hasDisplayedEffect();
}

bool ShakesSpecial(uint8_t attribute) {
  return attribute != 2 && attribute != 6 && attribute != 7 && attribute != kAttributeExplosive;
}

int16_t Distance(const Unit* a, const Unit* b) {
  return a != nullptr && b != nullptr ? MeasureUnitDistance(a, b, true, nullptr) : -1;
}

Task* MakeCursorMove(const Unit* unit, float duration) {
  return new MoveCursor(unit, duration, true, false, false, 0.0f);
}

}  // namespace

struct SimpleBattle::Attack {
  const Exchange* exchange;
  const Combat::CombatAttackRecord* record;
  const Combat::CombatAttackRecord* previous;
  const Combat::BattleParticipant* receiver;
  bool showAttacker;
  bool lastOnTarget;
  bool counterByTarget;
};

SimpleBattle::SimpleBattle(const Combat::CombatResolver& resolver, bool afterScene)
    : SimpleBattle(
          [&resolver] {
            Exchange exchange;
            for (const Combat::BattleParticipant& p : resolver.GetSideA()) {
              exchange.attackers.push_back(&p);
            }
            for (const Combat::BattleParticipant& p : resolver.GetSideB()) {
              exchange.defenders.push_back(&p);
            }
            for (int i = 0; i < resolver.GetAttackRecordCount(); ++i) {
              exchange.records.push_back(resolver.GetAttackRecord(i));
            }
            return exchange;
          }(),
          afterScene, Options{ReadOption(kOptionBattleSpeed), ReadOption(kOptionSkipReplay) != 0}) {
}

SimpleBattle::SimpleBattle(const Exchange& exchange, bool afterScene, Options options)
    : SimpleTaskManager(TaskType::kNone, true, kSequential),
      overlapOnRemoval_(this, afterScene ? kOverlapAfterScene : kOverlapNormal),
      sequenceOnRemoval_(this, kSequential),
      afterScene_(afterScene),
      options_(options) {
  SetManagerFlags(kFlagEndWhenEmpty);
  Build(exchange);
}

SimpleBattle::~SimpleBattle() = default;

void SimpleBattle::Build(const Exchange& exchange) {
  const bool replay = !(afterScene_ && options_.skipReplay);
  const auto& records = exchange.records;
  for (size_t i = 0; i < records.size(); ++i) {
    const Combat::CombatAttackRecord* record = records[i];
    if (record == nullptr || record->attacker == nullptr) continue;
    const Combat::BattleParticipant* attacker = record->attacker;
    const bool last = i + 1 == records.size() || records[i + 1] == nullptr ||
                      records[i + 1]->defender != record->defender;
    const bool missed = (record->flags & Combat::AttackFlag::kMissed) != 0;
    Attack attack{&exchange, record,
                  nullptr,   record->guard != nullptr && !missed ? record->guard : record->defender,
                  true,      last,
                  false};
    if (static_cast<bool>(attacker->weapon)) {
      attack.counterByTarget = !exchange.defenders.empty() && attacker == exchange.defenders[0];
      if (replay) BuildAttack(attack);
      QueueDestroyed(attack.receiver, UnitOf(attack.receiver), attacker->IsAreaAction(), last);
    } else if (attacker->IsAreaAction()) {
      attack.showAttacker = i == 0;
      attack.previous = i > 0 ? records[i - 1] : nullptr;
      if (replay) BuildAttack(attack);
      QueueDestroyed(attack.receiver, UnitOf(attack.receiver), true, last);
    }
  }
  const Combat::BattleParticipant* first =
      exchange.attackers.empty() ? nullptr : exchange.attackers.front();
  const Combat::BattleParticipant* focus =
      first != nullptr && first->IsAreaAction()
          ? first
          : (exchange.attackers.empty() ? nullptr : exchange.attackers.back());
  focusCell_ = CellOf(UnitOf(focus));
  if (!jointDisappear_.empty()) {
    auto* together = new SimpleTaskManager(TaskType::kNone, true, kJointDisappearInterval);
    together->SetManagerFlags(kFlagEndWhenEmpty);
    for (Unit* unit : jointDisappear_) {
      auto* disappear = new DisappearUnit(unit, kDisappearKind, false, false);
      disappear->disappearFlags |= DisappearUnit::kFlagInBattle;
      together->Add(disappear);
    }
    Add(together);
  }
}

void SimpleBattle::BuildAttack(const Attack& attack) {
  const Combat::CombatAttackRecord& record = *attack.record;
  const Combat::BattleParticipant* attacker = record.attacker;
  const bool support = attacker->IsAreaAction();
  const uint8_t speedOption = options_.battleSpeed;
  const uint8_t t = afterScene_ ? kResultsOnly : speedOption;
  const bool slow = !afterScene_ && speedOption == 0;
  const float attackerSpeed = slow ? 1.0f : kFastAttackerSpeed;
  const float targetSpeed = slow ? 1.0f : kFastTargetSpeed;
  float cursor = 0.0f;
  if (!afterScene_) {
    cursor = speedOption != 0 ? static_cast<float>(2 - speedOption) * kCursorStepSeconds
                              : (support ? kSupportCursorByDistance : kCursorByDistance);
  }
  Unit* attackerUnit = UnitOf(attacker);
  Unit* receiverUnit = UnitOf(attack.receiver);

  if (attack.showAttacker) {
    if (Distance(attackerUnit, receiverUnit) >= kJumpDistance) cursor = 0.0f;
    if (attackerUnit != nullptr) {
      Task* move = MakeCursorMove(attackerUnit, cursor);
      if (attack.counterByTarget) move->SetEventListener(&sequenceOnRemoval_);
      Add(move);
    }
    const auto& attackers = attack.exchange->attackers;
    const bool sideA = std::find(attackers.begin(), attackers.end(), attacker) != attackers.end();
    const auto& side = sideA ? attackers : attack.exchange->defenders;
    const bool firstOfSide = !side.empty() && side.front() == attacker;
    int32_t effectId = 0;
    if (attacker->action == Combat::kCrewAttack) {
      effectId = kEffectCrewAttack;
    } else if (attacker->action == Combat::kSideAttack) {
      effectId = kEffectSideAttack;
    } else if (attacker->action == Combat::kWeaponAttack) {
      effectId = sideA ? (firstOfSide ? kEffectAttackerFirst : kEffectAttackerOther)
                       : (firstOfSide ? kEffectCounterFirst : kEffectCounterOther);
    }
    EffectPlayer* effect = nullptr;
    if (effectId != 0) {
      effect =
          new EffectPlayer(EffectName(effectId), CellOf(attackerUnit).x, CellOf(attackerUnit).y);
      effect->speed = attackerSpeed;
      effect->priorityOverride = kPriorityAttacker;
    }
    if (support) {
      auto* wrapper = new SimpleTaskManager(TaskType::kNone, false, 0.0f);
      wrapper->SetManagerFlags(kFlagEndWhenEmpty);
      wrapper->SetEventListener(&overlapOnRemoval_);
      wrapper->Add(effect);
      for (const Combat::BattleParticipant* other : side) {
        if (other == attacker || UnitOf(other) == nullptr) continue;
        auto* mark = new ScaledEffectPlayer(EffectName(kEffectAttackerFirst), CellOf(UnitOf(other)),
                                            kSupportEffectScale);
        mark->speed = attackerSpeed;
        mark->priorityOverride = kPriorityHit;
        wrapper->Add(mark);
      }
      Add(wrapper);
    } else {
      Add(effect);
    }
  } else {
    const Unit* from =
        attack.previous != nullptr ? UnitOf(attack.previous->defender) : attackerUnit;
    if (Distance(from, receiverUnit) >= kJumpDistance) cursor = 0.0f;
  }

  if (receiverUnit == nullptr) return;
  Add(MakeCursorMove(receiverUnit, cursor));
  const CellPos cell = receiverUnit->cell;
  const float numberSpeed = afterScene_ ? 0.0f : attackerSpeed;
  const uint8_t flags = record.flags;
  const Military::MachineWeapon& weapon = attacker->weapon;
  const uint8_t attribute = weapon.getAttribute();
  const Combat::BattleParticipant* receiver = attack.receiver;
  if ((flags & Combat::AttackFlag::kMissed) != 0) {
    AddEffect(kEffectMissed, cell, attackerSpeed, kPriorityHit, kKeepAnimation);
  } else {
    if ((flags & Combat::AttackFlag::kGuarded) != 0) {
      AddEffect(receiver == record.guard ? kEffectGuardedByOther : kEffectGuarded, cell,
                attackerSpeed, kPriorityHit, kKeepAnimation);
    }
    if (t < kResultsOnly) {
      bool singleShown = false;
      for (const Military::OptionPart& entry : record.partsUsed) {
        const bool single = entry.hasStatCorrection();
        if (single && singleShown) continue;
        singleShown = singleShown || single;
        const int32_t mark = entry.getDisplayCode();
        if (mark != 0) AddEffect(mark, cell, targetSpeed, -1, kKeepAnimation);
        if (!single && (flags & Combat::AttackFlag::kReduced) != 0) {
          AddEffect(kReducedEffect, cell, targetSpeed, -1, kKeepAnimation);
        }
        const int32_t extra = weapon.getExtraHitEffectId();
        if (!SuppressesExtraHit(entry) && extra != 0) {
          AddEffect(extra, cell, targetSpeed, -1, kKeepAnimation);
        }
      }
    }
    // The hit shake.
    int32_t shake = 0;
    uint8_t shakeAnimation = 0;
    if (attribute == kAttributeDrain) {
      shake = kEffectShakeDrain;
    } else if (attribute == kAttributeSeal) {
      shake = kEffectShakeSeal;
      shakeAnimation = 1;
    } else if (receiver->damageTaken > 0 || record.partsUsed.empty() ||
               (receiver->statusInflicted & kShakingStatuses) != 0) {
      shake = (flags & Combat::AttackFlag::kSpecial) != 0 && ShakesSpecial(attribute)
                  ? kEffectShakeSpecial
                  : kEffectShake;
    }
    if (shake != 0) {
      Add(new ShakeUnitTask(receiverUnit, EffectName(shake), targetSpeed, shakeAnimation));
    }
    if (attacker->HasPowerFlag()) {
      AddEffect(kEffectPower, cell, attackerSpeed, kPriorityHit, kKeepAnimation);
    }
    if ((flags & Combat::AttackFlag::kCritical) != 0) {
      AddEffect(kEffectCritical, cell, 1.0f, kPriorityHit, kKeepAnimation);
    } else if ((flags & Combat::AttackFlag::kCriticalMax) != 0) {
      AddEffect(kEffectCriticalMax, cell, 1.0f, kPriorityHit, kKeepAnimation);
    }
    if ((flags & Combat::AttackFlag::kSpecial) != 0) {
      const int32_t hit = weapon.getHitEffectId();
      if (hit != 0) AddEffect(hit, cell, attackerSpeed, -1, kKeepAnimation);
    }
    // The damage number; an explosive weapon shows up to 500 of it with
    // its explosion instead.
    const int32_t exploded =
        attribute == kAttributeExplosive ? std::min(record.damage, kExplosionCap) : 0;
    Add(new NewDamageEffect(receiverUnit, record.hits, record.damage - exploded,
                            Combat::GetContributions(record),
                            Combat::GetContributingAbilities(record), numberSpeed,
                            (flags & Combat::AttackFlag::kBlocked) != 0));
    if (static_cast<bool>(weapon)) {
      const Combat::BattleParticipant* target = record.defender;
      if (attribute == kAttributeDrain && target != nullptr && Combat::IsNotSfs(*target)) {
        AddEffect(kDrainEffect, cell, attackerSpeed, kPriorityHit, kKeepAnimation);
      } else if (attribute == kAttributeSeal && target != nullptr &&
                 Combat::IsRegularPilotUnit(*target)) {
        AddEffect(kSealEffect, cell, attackerSpeed, kPriorityHit, kKeepAnimation);
      } else if (attribute >= kFirstStatusAttribute &&
                 attribute < kFirstStatusAttribute + kStatusAttributeCount && target != nullptr) {
        const int bit = 1 + attribute - kFirstStatusAttribute;
        if ((target->statusInflicted & (1u << bit)) != 0) {
          AddEffect(kStatusEffects[attribute - kFirstStatusAttribute], cell, attackerSpeed,
                    kPriorityHit, kKeepAnimation);
        }
      } else if (attribute == kAttributeExplosive) {
        Explode(receiverUnit, exploded, t, targetSpeed, attackerSpeed, numberSpeed);
      }
    }
  }
  // The gauges run once the last attack on the receiver has been shown.
  if (!attack.lastOnTarget || support || t >= kResultsOnly) return;
  const float barSpeed = speedOption != 0 ? kFastBarSpeed : 1.0f;
  if (receiver->damageTaken > 0) {
    Add(new AnimateHpBar(AnimateHpBar::kHp, receiverUnit, receiver->damageTaken, barSpeed));
  }
  if (receiver->enLoss > 0) {
    Add(new AnimateHpBar(AnimateHpBar::kEn, receiverUnit, receiver->enLoss, barSpeed));
  }
  if (receiver->mpLoss > 0) {
    Add(new AnimateHpBar(AnimateHpBar::kMp, receiverUnit, receiver->mpLoss, barSpeed));
  }
}

void SimpleBattle::Explode(Unit* unit, int32_t amount, uint8_t t, float speed, float effectSpeed,
                           float numberSpeed) {
  // Blasts scattered over the unit's footprint, three rounds at full
  // speed, shown only while the attack itself is shown.
  if (t < kResultsOnly) {
    const Footprint footprint = unit->GetFootprint();
    const int32_t radius = std::min<int32_t>(footprint.width, footprint.height) / 2;
    Add(new MultiEffectAroundUnit(unit, kScatteredBlastEffect, radius, t != 0 ? 1 : 3,
                                  kScatteredBlastInterval, kScatteredBlastScale,
                                  speed * kScatteredBlastSpeed));
  }
  AddEffect(kEffectExplosion, unit->cell, effectSpeed, kPriorityHit, kKeepAnimation);
  Add(new NewDamageEffect(unit, 0, amount, {}, {}, numberSpeed, false));
}

void SimpleBattle::QueueDestroyed(const Combat::BattleParticipant* participant, Unit* unit,
                                  bool joint, bool lastOnTarget) {
  if (participant == nullptr || unit == nullptr || !participant->IsDestroyed()) return;
  // A destroyed PLAYER unit with a pilot, and a unit the stage keeps when
  // it is destroyed, stay on the map unless they escape destruction on
  // their own. A unit that turns into its defeat form always leaves here:
  // its leaving plays the form change.
  const bool playerWithPilot =
      Army::indexOf(unit->GetForce()) == kPlayerArmy && unit->GetCharacter(0) != nullptr;
  const bool kept = (unit->settings.flags & BattleControlTask::kRoleKeptWhenDestroyed) != 0;
  if (!BattleControlTask::IsExcluded(*participant) && !unit->HasAbility740() &&
      (kept || playerWithPilot))
    return;
  if (joint) {
    if (std::find(jointDisappear_.begin(), jointDisappear_.end(), unit) == jointDisappear_.end()) {
      jointDisappear_.push_back(unit);
    }
  } else if (lastOnTarget) {
    auto* disappear = new DisappearUnit(unit, kDisappearKind, false, false);
    disappear->disappearFlags |= DisappearUnit::kFlagInBattle;
    Add(disappear);
  }
}

EffectPlayer* SimpleBattle::AddEffect(int32_t effectId, CellPos cell, float speed, int32_t priority,
                                      uint8_t ssaIndex) {
  auto* effect = new EffectPlayer(EffectName(effectId), cell.x, cell.y);
  effect->speed = speed;
  effect->priorityOverride = priority;
  if (ssaIndex != kKeepAnimation) effect->SetSsaIndex(ssaIndex);
  Add(effect);
  return effect;
}

void SimpleBattle::Initialize(const TaskParam& param) {
  SimpleTaskManager::Initialize(param);
  if (GetScheduledCount() == 0 && GetPendingCount() == 0) {
    End();
    return;
  }
  if (afterScene_ && options_.skipReplay) return;
  const CameraControl* camera = GetCameraControl();
  if (camera != nullptr && focusCell_ != CellPos::None() &&
      !camera->IsCellInView(focusCell_, kCameraMargin, 0.0f, 0.0f)) {
    FocusCameraOnCell(focusCell_, true, true);
  }
}

void SimpleBattle::GetInformationMessageId(int32_t* messageId, int32_t* hideCount) {
  (void)hideCount;
  if (messageId != nullptr) *messageId = kHideHelpLine;
}

// ---- ScaledEffectPlayer ------------------------------------------------------

ScaledEffectPlayer::ScaledEffectPlayer(const std::string& name, CellPos cell, float startValue)
    : EffectPlayer(name, cell.x, cell.y), startValue_(startValue) {}

void ScaledEffectPlayer::Update(const TaskParam& param) {
  EffectPlayer::Update(param);
  if (applied_ || !IsPlaying() || GetEnginePlayer() == nullptr) return;
  // The engine player is this task's own; only its accessor is const.
  const_cast<EffectPlayerBase*>(GetEnginePlayer())->SetUniformScale(startValue_);
  applied_ = true;
}

// ---- ShakeUnitTask -------------------------------------------------------------

ShakeUnitTask::ShakeUnitTask(Unit* unit, const std::string& effectName, float speed,
                             uint8_t ssaIndex)
    : unit_(unit), shakeDelay_(speed > 1.0f ? 0.0f : kShakeDelay), fast_(speed > 1.0f) {
  if (unit_ == nullptr) return;
  effect_ = new EffectPlayer(effectName, unit_->cell.x, unit_->cell.y);
  effect_->speed = speed;
  effect_->flags = static_cast<uint8_t>((effect_->flags & ~EffectPlayer::kFlagVisible) |
                                        EffectPlayer::kFlagStartPaused);
  effect_->SetSsaIndex(ssaIndex);
  TaskRegistry* root = GetRoot();
  if (root != nullptr) {
    root->AddTask(effect_, Task::kPriorityLast);
  } else {
    delete effect_;
    effect_ = nullptr;
  }
}

void ShakeUnitTask::Initialize(const TaskParam& param) {
  (void)param;
  if (unit_ == nullptr || effect_ == nullptr) End();
}

void ShakeUnitTask::Update(const TaskParam& param) {
  TaskRegistry* root = GetRoot();
  // The effect belongs to the root task: once it has gone (played out, or
  // failed to load) the shake is over.
  const bool alive = root != nullptr && root->IsTaskAlive(effect_);
  if (state_ == 0) {
    if (!alive) {
      End();
      return;
    }
    if (!effect_->IsPlaying()) return;
    effect_->SetPaused(false);
    if (!fast_) effect_->flags |= EffectPlayer::kFlagVisible;
    state_ = 1;
    return;
  }
  elapsed_ += param.deltaTime;
  if (elapsed_ > shakeDelay_ && alive) unit_->SetShake(true);
  if (alive) return;
  unit_->SetShake(false);
  End();
}

void ShakeUnitTask::Terminate(const TaskParam& param) {
  Task::Terminate(param);
  TaskRegistry* root = GetRoot();
  if (state_ == 0 && root != nullptr && root->IsTaskAlive(effect_)) effect_->End();
  if (state_ != 0 && unit_ != nullptr) unit_->SetShake(false);
}

void ShakeUnitTask::GetInformationMessageId(int32_t* messageId, int32_t* hideCount) {
  (void)messageId;
  (void)hideCount;
}

}  // namespace TMap
