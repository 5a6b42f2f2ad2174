// The battle control's result rules: what a resolved battle changes on the
// units and records, and the presentation tasks that show it.

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "common/source/module/database/abilityspec.h"
#include "common/source/module/database/abilityvalue.h"
#include "common/source/module/database/army.h"
#include "common/source/module/database/campaignrecords.h"
#include "common/source/module/database/characterspec.h"
#include "common/source/module/database/combatresolver.h"
#include "common/source/module/database/records.h"
#include "common/source/module/database/statusrecords.h"
#include "common/source/module/database/warrecord.h"
#include "common/source/module/tmap/battle/battlecontrolimpl.h"
#include "common/source/module/tmap/core/resource/effectlist.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/task/simpletaskmanager.h"
#include "common/source/module/tmap/core/task/tutorialrequest.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/effect/animatehpbar.h"
#include "common/source/module/tmap/effect/mapeffectplayer.h"
#include "common/source/system/random/sharedrandom.h"

namespace TMap {

namespace {

constexpr uint8_t kPlayerArmy = 0;
constexpr uint8_t kGuestArmy = 1;
constexpr uint8_t kFriendArmy = 2;
// The unit's battle tallies (saved with the unit) and their caps.
constexpr uint32_t kMaxScoreTotal = 999'900;
constexpr int16_t kMaxBattleCount = 32'767;
// Bar kinds of AnimateHpBar.
constexpr int32_t kBarHp = 0;
constexpr int32_t kBarEn = 1;
constexpr int32_t kBarGet = 3;
constexpr float kBarSpeed = 1.0f;
// Effects on a unit that recovers or completes its get gauge.
constexpr uint32_t kRecoveryEffect = 10036;
constexpr uint8_t kHpRecoveryAnimation = 1;
constexpr uint8_t kEnRecoveryAnimation = 2;
constexpr uint32_t kGetGaugeCompleteEffect = 10014;
// Explains the full capture gauge the first time one fills.
constexpr int32_t kGetGaugeCompleteTutorial = 600090;
// A get-gauge percentage from here on is no gauge to fill.
constexpr uint8_t kGetGaugeNotApplicable = 128;
// The quest status word the battles count destroyed opponents in.
constexpr int kDestroyedQuestWord = 0;
// Extra ability taken from a map weapon's attacker afterwards.
constexpr uint16_t kMapWeaponAbility = 700;
constexpr uint16_t kSurvivalAbility = 740;
// The machine ability whose value the change gauge fills to, and the
// change that follows.
constexpr uint16_t kChangeGaugeAbility = 250;
constexpr int32_t kChangeGaugeFull = 19;
// Status bits the battle writes on the unit.
constexpr uint32_t kStatusStates[] = {0, 1u << 13, 1u << 14, 1u << 22, 1u << 23, 1u << 24};
constexpr uint32_t kStatusStunned = (1u << 0) | (1u << 4);
constexpr uint32_t kStatusMarked = 1u << 25;
constexpr uint32_t kStatusCleared =
    (1u << 4) | (1u << 13) | (1u << 14) | (1u << 22) | (1u << 23) | (1u << 24);
constexpr uint8_t kResultCured = 1u << 0;
// Pilot tension levels: the high one, and the top one a full gauge keeps.
constexpr int kBattleHighTension = 4;
constexpr int kBattleTopTension = 5;

Unit* UnitOf(const Combat::BattleParticipant& p) { return dynamic_cast<Unit*>(p.GetUnit()); }

int BattlePilotTension(const Unit& unit) {
  const Military::Character* pilot = unit.GetCharacter(0);
  return pilot != nullptr ? pilot->getTensionLevel() : 0;
}

uint8_t ArmyOf(const Combat::BattleParticipant& p) {
  return p.member != nullptr ? Army::indexOf(p.member->getArmy()) : Army::kNone;
}

// Surviving destruction: the participant is destroyed, its unit stands on
// the map and holds an ability that keeps it alive.
bool IsSurvivingDestruction(const Combat::BattleParticipant& p) {
  const Unit* unit = UnitOf(p);
  return p.IsDestroyed() && unit != nullptr && unit->IsPlaced() && unit->HasAbility740();
}

Task* MakeEffect(uint32_t number, const Unit* unit, uint8_t animation) {
  const EffectList* list = GetMapEffectList();
  const std::string name = list != nullptr ? list->GetEffectName(number) : std::string();
  if (name.empty()) return nullptr;
  return new EffectPlayer(name, unit->cell.x, unit->cell.y, animation);
}

int32_t Side(const Combat::CombatResolver& resolver, const Combat::BattleParticipant& p) {
  return resolver.IsOnSideA(&p) ? 0 : 1;
}

// Abilities that hold a pilot's tension up, and those that add to it
// after a battle: a machine's share of its maximum HP, and the pilot's
// skill as a share of the tension maximum.
constexpr uint16_t kTensionHoldAbility = 3250;
constexpr uint16_t kTensionHoldAbilityAlt = 4160;
constexpr uint16_t kTensionFromHpAbility = 1000;
constexpr double kTensionFromHpShare = 0.002;
constexpr uint16_t kTensionBonusSkill = 4300;
constexpr uint8_t kResultMarked = 1u << 3;
constexpr int32_t kBarMp = 2;

// Held by the machine (or its parts) or by its pilot.
bool HasAbilityOrSkill(const Unit& unit, uint16_t id) {
  return unit.HasUnitAbility(id) || unit.PilotHasAbility(id);
}

int32_t TensionBonus(const Unit& unit, int32_t tensionMax) {
  int32_t bonus = 0;
  if (unit.HasUnitAbility(kTensionFromHpAbility))
    bonus += static_cast<int32_t>(unit.GetMaxHp() * kTensionFromHpShare);
  const Military::SkillRef skill = unit.FindPilotSkill(kTensionBonusSkill);
  if (skill) bonus += std::max(0, Database::ScaleByPercent(skill.getValue(), tensionMax, 0));
  return bonus;
}

void RemoveUsedUpAbilities(const Combat::BattleParticipant* p,
                           const std::vector<Database::SkillSpec>& effects) {
  Unit* unit = p != nullptr ? UnitOf(*p) : nullptr;
  if (unit == nullptr) return;
  for (const Database::SkillSpec& effect : effects) {
    if (effect && effect.GetUseKind() == Database::SkillSpec::kUsedUp)
      unit->RemoveExtraAbility(effect.GetId());
  }
}

// The units whose computer settings a battle may release: those of the
// friendly and the hostile armies (army index 2 and up).
bool WaitsForBattles(const Unit* unit) {
  if (unit == nullptr) return false;
  const uint8_t army = Army::indexOf(unit->GetForce());
  return army >= kFriendArmy && army != Army::kNone;
}

// The stage's units, for the releases; none without a stage.
std::vector<Unit*> StageUnits() {
  std::vector<Unit*> units;
  const TaskRegistry* root = GetRoot();
  const auto* stage =
      root != nullptr ? dynamic_cast<const Stage*>(root->FindTask(TaskType::kStage)) : nullptr;
  if (stage == nullptr) return units;
  for (const auto& unit : stage->GetUnits()) units.push_back(unit.get());
  return units;
}

bool IsPairOf(int32_t x, int32_t y, int32_t a, int32_t b) {
  return (x == a && y == b) || (x == b && y == a);
}

}  // namespace

std::array<int32_t, 11> ReadLevelupStats(const Military::Character& character) {
  using Stat = Military::Character::Stat;
  constexpr Stat kOrder[] = {Stat::kCommand,     Stat::kShot,          Stat::kMartial,
                             Stat::kDefense,     Stat::kResponse,      Stat::kAwake,
                             Stat::kAssistance,  Stat::kCommunication, Stat::kSteering,
                             Stat::kMaintenance, Stat::kCharm};
  std::array<int32_t, 11> stats{};
  for (size_t k = 0; k < stats.size(); ++k) stats[k] = character.getBaseStat(kOrder[k]);
  return stats;
}

void BattleControlTask::ApplyResults() {
  impl_->destroyedUnits.clear();
  impl_->destroyedOwnUnits.clear();
  flags_ &= static_cast<uint8_t>(~kFlagLeaderDestroyed);
  for (int side = 0; side < 2; ++side) {
    const int count = side == 0 ? resolver_->GetSideACount() : resolver_->GetSideBCount();
    for (int i = 0; i < count; ++i) {
      Combat::BattleParticipant* p =
          side == 0 ? resolver_->GetParticipantAt(i) : resolver_->GetDefender(i);
      ApplyParticipantCosts(*p, i == 0);
      SortDestroyedUnit(*p);
    }
  }
  // The computer player's units waiting for this battle or for one of the
  // units it destroyed go on.
  const std::vector<Unit*> units = StageUnits();
  const Combat::BattleParticipant* mainAttacker = resolver_->GetParticipantAt(0);
  const Combat::BattleParticipant* mainTarget = resolver_->GetDefender(0);
  const Unit* a = mainAttacker != nullptr ? UnitOf(*mainAttacker) : nullptr;
  const Unit* b = mainTarget != nullptr ? UnitOf(*mainTarget) : nullptr;
  if (a != nullptr && b != nullptr)
    ReleaseBattleWaits(units, a->GetStageNumber(), b->GetStageNumber());
  std::vector<int32_t> destroyed;
  for (const Unit* unit : impl_->destroyedOwnUnits) destroyed.push_back(unit->GetStageNumber());
  for (const Unit* unit : impl_->destroyedUnits) destroyed.push_back(unit->GetStageNumber());
  ReleaseDestroyWaits(units, destroyed);
  // The war record: the player's highest damage, and the opponents the
  // player's first attack of the battle destroyed.
  const Army* player = Army::get(kPlayerArmy);
  if (player == nullptr) return;
  bool counted = false;
  auto& record = BriefingBuffer::GetUserWarRecord();
  for (int i = 0; i < resolver_->GetAttackRecordCount(); ++i) {
    const Combat::CombatAttackRecord* attack = resolver_->GetAttackRecord(i);
    if (attack->attacker == nullptr || attack->attacker->member == nullptr ||
        !player->isSamePhase(attack->attacker->member->getArmy())) {
      continue;
    }
    if (attack->defender != nullptr) record.UpdateMaxDamage(attack->defender->damageTaken, true);
    if (counted) continue;
    counted = true;
    const int32_t destroyed =
        resolver_->CountDestroyedExceptAttribute24(1 - Side(*resolver_, *attack->attacker));
    Briefing::QuestStatusBuffer::SetFreeBuffer(
        kDestroyedQuestWord,
        Briefing::QuestStatusBuffer::GetFreeBuffer(kDestroyedQuestWord) + destroyed);
    record.AddDestroyed(destroyed);
  }
}

void BattleControlTask::ReleaseBattleWaits(const std::vector<Unit*>& units, int32_t a, int32_t b) {
  for (Unit* unit : units) {
    if (!WaitsForBattles(unit)) continue;
    ComSettings& com = unit->com;
    if (com.stayRelease == ComSettings::kReleaseOnBattle &&
        IsPairOf(com.stayTurns, com.stayValue, a, b)) {
      com.stay = false;
    }
    if (com.halfMoveRelease == ComSettings::kReleaseOnBattle &&
        IsPairOf(com.halfMoveTurns, com.halfMoveValue, a, b)) {
      com.halfMove = false;
    }
  }
}

void BattleControlTask::ReleaseDestroyWaits(const std::vector<Unit*>& units,
                                            const std::vector<int32_t>& destroyed) {
  const auto listed = [&destroyed](int32_t number) {
    return std::find(destroyed.begin(), destroyed.end(), number) != destroyed.end();
  };
  for (Unit* unit : units) {
    if (!WaitsForBattles(unit)) continue;
    ComSettings& com = unit->com;
    if (com.stayRelease == ComSettings::kReleaseOnDestroyed && listed(com.stayTurns))
      com.stay = false;
    if (com.halfMoveRelease == ComSettings::kReleaseOnDestroyed && listed(com.halfMoveTurns))
      com.halfMove = false;
  }
}

bool BattleControlTask::IsExcluded(const Combat::BattleParticipant& p) {
  return p.formChangeTarget != nullptr;
}

void BattleControlTask::ApplyParticipantCosts(Combat::BattleParticipant& p, bool main) {
  Unit* unit = UnitOf(p);
  if (unit == nullptr || IsExcluded(p)) return;
  if (p.damageTaken > 0 && !IsSurvivingDestruction(p)) unit->SetHp(unit->GetHp() - p.damageTaken);
  // The change gauge fills; once it reaches the machine's change ability
  // value the unit changes.
  if (!p.IsDestroyed() && p.gaugeDamage > 0) {
    unit->value16A = static_cast<int16_t>(unit->value16A + static_cast<int16_t>(p.gaugeDamage));
    // The gauge is full at the flat part of the ability's value.
    const Military::OptionPart change = unit->FindUnitAbility(kChangeGaugeAbility);
    const int32_t full =
        change.spec ? std::abs(Database::ScaleByPercent(change.getValue(), 0, 0)) : 0;
    if (change.spec && unit->value16A >= full && GetBattlePresentation().changeUnit != nullptr) {
      Queue(GetBattlePresentation().changeUnit(unit, kChangeGaugeFull));
    }
  }
  if (p.enLoss > 0) unit->SetEn(unit->GetEn() - p.enLoss);
  unit->SetEn(unit->GetEn() - (p.barrierEnUse + Combat::GetWeaponEnCost(p, main)));
}

const std::vector<Unit*>& BattleControlTask::GetDestroyedUnits() const {
  return impl_->destroyedUnits;
}

const std::vector<Unit*>& BattleControlTask::GetDestroyedOwnUnits() const {
  return impl_->destroyedOwnUnits;
}

void BattleControlTask::SortDestroyedUnit(const Combat::BattleParticipant& p) {
  Unit* unit = UnitOf(p);
  if (unit == nullptr || !p.IsDestroyed() || IsExcluded(p) || IsSurvivingDestruction(p)) return;
  if ((ArmyOf(p) != kPlayerArmy || unit->IsCarrierPlatform()) &&
      (unit->settings.flags & kRoleKeptWhenDestroyed) == 0) {
    impl_->destroyedUnits.push_back(unit);
  } else {
    impl_->destroyedOwnUnits.push_back(unit);
  }
  if ((unit->settings.flags & kRoleLeader) != 0) flags_ |= kFlagLeaderDestroyed;
}

void BattleControlTask::ApplyRewards() {
  const auto& rewards = resolver_->GetRewards();
  std::copy(std::begin(rewards.values), std::end(rewards.values), impl_->score);
  const int32_t scoreSum = impl_->score[0] + impl_->score[2] + impl_->score[3];
  bool anyDefenderDestroyed = false;
  for (int side = 0; side < 2; ++side) {
    const int count = side == 0 ? resolver_->GetSideACount() : resolver_->GetSideBCount();
    for (int i = 0; i < count; ++i) {
      Combat::BattleParticipant& p =
          side == 0 ? *resolver_->GetParticipantAt(i) : *resolver_->GetDefender(i);
      if (side == 1 && p.IsDestroyed()) anyDefenderDestroyed = true;
      if (i == 0) ApplyGetGauge(p, impl_->score[0]);
      const bool player = ArmyOf(p) == kPlayerArmy;
      if (player && p.member != nullptr) impl_->playerMembers.push_back(p.member);
      ApplyParticipantResults(p, i == 0);
      Unit* unit = UnitOf(p);
      if (!player || unit == nullptr) continue;
      if (!p.IsDestroyed()) {
        unit->value32B =
            std::min<uint32_t>(unit->value32B + static_cast<uint32_t>(scoreSum), kMaxScoreTotal);
      }
      unit->value16C = static_cast<int16_t>(std::min<int32_t>(unit->value16C + 1, kMaxBattleCount));
    }
  }
  // The attacker's action ends; it may act once more after destroying its
  // target with an extra action left.
  Combat::BattleParticipant* attacker = resolver_->GetParticipantAt(0);
  Unit* attackerUnit = attacker != nullptr ? UnitOf(*attacker) : nullptr;
  if (attackerUnit != nullptr && GetBattlePresentation().finishAction != nullptr) {
    const Combat::BattleParticipant* target = resolver_->GetDefender(0);
    const Combat::BattleParticipant* lastTarget =
        resolver_->GetSideBCount() > 0 ? resolver_->GetDefender(resolver_->GetSideBCount() - 1)
                                       : nullptr;
    const bool again = target != nullptr && lastTarget != nullptr &&
                       lastTarget->GetUnit() != nullptr && anyDefenderDestroyed &&
                       !IsSurvivingDestruction(*target) && !attacker->weapon.isMapWeapon() &&
                       attackerUnit->IsPlaced() && attackerUnit->HasExtraAction();
    Queue(GetBattlePresentation().finishAction(attackerUnit, again, true));
  }
  // From here on the queue runs in the order the tasks were pushed.
  std::reverse(impl_->subTasks.begin(), impl_->subTasks.end());
  // Abilities spent in an attack leave the extra lists of the units that
  // spent them; lasting ones stay.
  for (int i = 0; i < resolver_->GetAttackRecordCount(); ++i) {
    const Combat::CombatAttackRecord* attack = resolver_->GetAttackRecord(i);
    RemoveUsedUpAbilities(attack->attacker, attack->effectsA);
    RemoveUsedUpAbilities(attack->defender, attack->effectsB);
  }
  if ((flags_ & kFlagRemoveAbility700) != 0 && attackerUnit != nullptr) {
    attackerUnit->RemoveExtraAbility(kMapWeaponAbility);
  }
  const std::vector<const Military::Member*> members(impl_->playerMembers.begin(),
                                                     impl_->playerMembers.end());
  Briefing::NotifyBattleEnded(members);
}

void BattleControlTask::ApplyGetGauge(const Combat::BattleParticipant& p, int32_t points) {
  const uint8_t army = ArmyOf(p);
  Unit* unit = UnitOf(p);
  if ((army != kPlayerArmy && army != kGuestArmy) || unit == nullptr) return;
  const uint8_t before = unit->GetGetGaugePercent();
  if (before >= kGetGaugeNotApplicable) return;
  const bool complete = unit->AddGaugePoints(points);
  const uint8_t after = unit->GetGetGaugePercent();
  if (!unit->IsPlaced() || (before == after && !complete)) return;
  if (GetBattlePresentation().moveCursor != nullptr)
    Queue(GetBattlePresentation().moveCursor(unit));
  if (before != after) Queue(new AnimateHpBar(kBarGet, unit, before - after, kBarSpeed));
  if (complete) {
    Queue(MakeEffect(kGetGaugeCompleteEffect, unit, 0));
    if (!IsTutorialShown(kGetGaugeCompleteTutorial)) {
      if (Task* tutorial = MakeTutorialDialog(kGetGaugeCompleteTutorial)) Queue(tutorial);
    }
  }
}

void BattleControlTask::ApplyParticipantResults(Combat::BattleParticipant& p, bool main) {
  Unit* unit = UnitOf(p);
  if (unit == nullptr) return;
  if (p.IsDestroyed()) {
    if (!IsSurvivingDestruction(p)) return;
    if (unit->HasExtraAbility(kSurvivalAbility)) {
      unit->RemoveExtraAbility(kSurvivalAbility);
    } else {
      unit->state |= Unit::kStateNo740;
    }
  }
  // Recovery: shown on the unit (HP not for a map weapon), then applied.
  if (p.hpRecovery > 0 && unit->GetHp() < unit->GetMaxHp()) {
    if (!IsMapWeapon()) {
      if (GetBattlePresentation().moveCursor != nullptr)
        Queue(GetBattlePresentation().moveCursor(unit));
      Queue(MakeEffect(kRecoveryEffect, unit, kHpRecoveryAnimation));
      Queue(new AnimateHpBar(kBarHp, unit, -p.hpRecovery, kBarSpeed));
    }
    unit->SetHp(unit->GetHp() + p.hpRecovery);
  }
  if (p.enRecovery > 0 && unit->GetEn() < unit->GetMaxEn()) {
    if (GetBattlePresentation().moveCursor != nullptr)
      Queue(GetBattlePresentation().moveCursor(unit));
    Queue(MakeEffect(kRecoveryEffect, unit, kEnRecoveryAnimation));
    Queue(new AnimateHpBar(kBarEn, unit, -p.enRecovery, kBarSpeed));
    unit->SetEn(unit->GetEn() + p.enRecovery);
  }
  // Experience: the machine, then the crew (the pilot in full, the others
  // half).
  if (ArmyOf(p) == kPlayerArmy && p.GetMachine() != nullptr) {
    const int32_t levelBefore = p.GetMachine()->level;
    if (p.GetMachine()->addExperience(p.experience) > 0 &&
        GetBattlePresentation().unitLevelup != nullptr) {
      if (GetBattlePresentation().moveCursor != nullptr)
        Queue(GetBattlePresentation().moveCursor(unit));
      Queue(GetBattlePresentation().unitLevelup(unit, levelBefore));
    }
    const int crew = p.member->isWarship() ? Military::kCrewSlots : 1;
    bool banner = true;
    for (int slot = 0; slot < crew; ++slot) {
      Military::Character* character = p.GetCharacter(slot);
      if (character == nullptr) continue;
      std::array<int32_t, 12> before{};
      before[0] = character->level;
      const std::array<int32_t, 11> stats = ReadLevelupStats(*character);
      std::copy(stats.begin(), stats.end(), before.begin() + 1);
      const int32_t gain = character->adjustExpGain(p.experience);
      std::vector<Military::SkillRef> learned;
      const int levels = character->addExp(slot == 0 ? gain : gain / 2, &learned, true);
      if (slot == 0 && GetBattlePresentation().addStageExperience != nullptr)
        GetBattlePresentation().addStageExperience(gain);
      if (levels <= 0 || GetBattlePresentation().characterLevelup == nullptr) continue;
      if (GetBattlePresentation().moveCursor != nullptr)
        Queue(GetBattlePresentation().moveCursor(unit));
      Queue(GetBattlePresentation().characterLevelup(unit->cell, character, before,
                                                     std::move(learned), banner));
      banner = false;
    }
  }
  // Kills.
  const int32_t kills = resolver_->CountDestroyedExceptAttribute24(1 - Side(*resolver_, p));
  if (main || p.IsAreaAction())
    unit->SetBattleTotal(unit->battleTotal + static_cast<uint32_t>(kills));
  // MP, and the pilot's tension change shown on the map.
  if (p.mpGain + p.mpUse + p.mpChangeByOpponent != p.mpLoss) {
    const int before = BattlePilotTension(*unit);
    const Military::Character* pilot = unit->GetCharacter(0);
    const Database::TensionTable table =
        pilot != nullptr ? pilot->getTensionTable() : Database::TensionTable();
    int level = unit->SetMp(unit->GetMp() + p.mpUse);
    // A pilot whose tension holds falls no lower than just into the first
    // band from level 2 or above.
    if ((unit->state & Unit::kStateStatusMarker) == 0 && before >= 2 && level <= 1 && table &&
        (HasAbilityOrSkill(*unit, kTensionHoldAbility) ||
         HasAbilityOrSkill(*unit, kTensionHoldAbilityAlt))) {
      unit->SetMp(pilot->getTensionMax() * table.GetBand(1) / 100 + 1);
    }
    level = unit->SetMp(unit->GetMp() + p.mpGain - p.mpLoss);
    // Marked by the opponent's pilot, the main fighter's high tension
    // drops back to level 2.
    if (main && (p.resultFlags & kResultMarked) != 0 && (level == 3 || level == 4)) {
      const Military::Character* character = p.GetPilot();
      const Database::TensionTable own =
          character != nullptr ? character->getTensionTable() : Database::TensionTable();
      if (own && own.GetBand(2) > 0) unit->SetTensionLevel(2);
    }
    int after = unit->SetMp(unit->GetMp() + p.mpChangeByOpponent);
    // A pilot at the top level with a full gauge stays there.
    if (before == kBattleTopTension && pilot != nullptr &&
        unit->GetMp() == pilot->getTensionMax()) {
      unit->SetTensionTop(true);
      after = kBattleTopTension;
    }
    // The tension bonus of the machine and the pilot, shown as an MP bar:
    // at once when it keeps the pilot at or above the level it started
    // from, else after the tension change.
    std::unique_ptr<SimpleTaskManager> bonusShown;
    const int32_t bonus = pilot != nullptr && unit->GetMp() < pilot->getTensionMax()
                              ? TensionBonus(*unit, pilot->getTensionMax())
                              : 0;
    if (bonus > 0) {
      Task* cursor = GetBattlePresentation().moveCursor != nullptr
                         ? GetBattlePresentation().moveCursor(unit)
                         : nullptr;
      auto* bar = new AnimateHpBar(kBarMp, unit, -bonus, kBarSpeed);
      const int reached = unit->SetMp(unit->GetMp() + bonus);
      if (reached >= before) {
        Queue(cursor);
        Queue(bar);
      } else {
        bonusShown = std::make_unique<SimpleTaskManager>(TaskType::kNone, true, -1.0f);
        bonusShown->SetManagerFlags(SimpleTaskManager::kFlagEndWhenEmpty);
        if (cursor != nullptr) bonusShown->Add(cursor);
        bonusShown->Add(bar);
      }
    }
    ShowTensionChange(*unit, p, before, after, kills);
    if (bonusShown != nullptr) Queue(bonusShown.release());
  }
  // Status.
  if ((p.resultFlags & kResultCured) != 0) {
    unit->state &= ~kStatusCleared;
  } else {
    for (int bit = 1; bit <= 5; ++bit) {
      if ((p.statusInflicted & (1u << bit)) != 0) unit->state |= kStatusStates[bit];
    }
    if ((p.statusInflicted & (1u << 7)) != 0) unit->state |= kStatusStunned;
  }
  if ((p.statusInflicted & (1u << 6)) != 0) unit->state |= kStatusMarked;
}

void BattleControlTask::ShowTensionChange(Unit& unit, const Combat::BattleParticipant& p,
                                          int before, int after, int32_t kills) {
  if (after == before) {
    // A kill at the high level takes the pilot to the top.
    if (before != kBattleHighTension || kills < 1) return;
    unit.SetTensionTop(true);
  } else if (after == 0 && p.mpUse >= 0 && p.mpGain - p.mpLoss >= 0) {
    // A battle that took nothing from the pilot leaves it some tension.
    unit.SetMp(1);
    return;
  }
  if (GetBattlePresentation().changeTension != nullptr)
    Queue(GetBattlePresentation().changeTension(&unit, before, false));
}

void BattleControlTask::StirUnitRandomWords() {
  for (int side = 0; side < 2; ++side) {
    const auto& list = side == 0 ? resolver_->GetSideA() : resolver_->GetSideB();
    for (const Combat::BattleParticipant& p : list) {
      Unit* unit = UnitOf(p);
      if (unit == nullptr) continue;
      unit->randomSeed +=
          static_cast<uint32_t>(MersenneTwister::NextInt(GetSharedRandom(), 0, 2'147'483'647));
    }
  }
}

}  // namespace TMap
