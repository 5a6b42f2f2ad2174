#include "common/source/module/tmap/battle/battleconfirmation.h"

#include <algorithm>
#include <utility>

#include "common/source/module/database/army.h"
#include "common/source/module/database/combatresolver.h"
#include "common/source/module/database/specid.h"
#include "common/source/module/telemetry/kpisendpoints.h"
#include "common/source/module/tmap/battle/battleunitstack.h"
#include "common/source/module/tmap/battle/groupforecastpanel.h"
#include "common/source/module/tmap/com/comconstants.h"
#include "common/source/module/tmap/com/comcontrol.h"
#include "common/source/module/tmap/com/comestimate.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/flow/phasechange.h"
#include "common/source/system/random/sharedrandom.h"
#include "common/source/system/sound/sound.h"
#include "native/log.h"

namespace TMap {

namespace {

// Steps of Update.
constexpr int32_t kStepPanelOpening = 0;
constexpr int32_t kStepGroupOpening = 1;
constexpr int32_t kStepGroupFadeIn = 2;
constexpr int32_t kStepInput = 3;
constexpr int32_t kStepCancelled = 5;
constexpr int32_t kStepHidePanel = 6;
constexpr int32_t kStepPanelHiding = 7;
constexpr int32_t kStepGroupClose = 8;
constexpr int32_t kStepGroupFadeOut = 9;
constexpr int32_t kStepStart = 11;

// The group layout fades in and out over this time.
constexpr float kGroupFadeSeconds = 0.2002f;
// A group layout still not read after this long is given up (the window
// goes on without it).
constexpr float kGroupLayoutWaitSeconds = 10.0f;

// The stack's flag bits that choose the group form.
constexpr uint8_t kStackGroupA = 1u << 0;
constexpr uint8_t kStackGroupB = 1u << 1;
constexpr uint8_t kStackPanelEnabled = 1u << 3;

// The telemetry's group kinds of the attacker.
constexpr int32_t kGroupKindA = 1;
constexpr int32_t kGroupKindB = 2;

// Option bytes: watch battles between computer armies; watch raid actions.
constexpr int kOptionWatchComputerBattles = 3;
constexpr int kOptionWatchRaids = 11;

// The pointer's second button.
constexpr uint32_t kSecondPointerButton = 1u << 1;
// The unit state bit of an attacking unit that has acted in a group attack.
constexpr uint32_t kStateGroupAttacked = 1u << 17;
// Units that cannot react: unit state bits 4 (no action) and 1; script flag 0.
constexpr uint32_t kNoReactionState = (1u << 4) | (1u << 1);
constexpr uint32_t kNoReactionScript = 1u << 0;
// The attacker's action that lets out-of-range weapons answer.
constexpr uint8_t kSideAttackAction = 2;
// The generic pilot that reacts like a regular character.
constexpr const char* kReactingGenericPilot = "G9980N00101";
// A full-resolve selection and its flags for the battle and the forecast.
constexpr uint8_t kBattleFlags = Combat::ResolveFlag::kContributions;
constexpr uint8_t kForecastFlags = 10;
// Reaction condition kinds.
constexpr uint8_t kCondSupporters = 1;
constexpr uint8_t kCondHpAtLeast = 3;
constexpr uint8_t kCondHpAtMost = 4;
constexpr uint8_t kCondNoCounter = 5;
// The supporters a computer target calls: at most two, and a unit covers
// a target when its cover order (the stage's unit data: the kind byte and
// the unit number it names, with its threshold byte) is of this kind.
constexpr int kMostComputerSupporters = 2;
constexpr uint8_t kCoverOrderUnit = 1;
constexpr size_t kCoverKindAt = 0;
constexpr size_t kCoverThresholdAt = 1;
constexpr size_t kCoverNumberAt = 4;
// The five reaction-condition slots of the same data: kinds, 16-bit
// values and operators in three runs.
constexpr size_t kConditionKindsAt = 6;
constexpr size_t kConditionValuesAt = 12;
constexpr size_t kConditionOperatorsAt = 22;

// Tasks the started battle ends: the range display and its helpers, the
// target selection, the weapon windows, the counter-action window and the
// sortie window.
constexpr uint16_t kRangeDisplay = 24;
constexpr uint16_t kRangeDisplayB = 25;
constexpr uint16_t kRangeDisplayC = 26;
constexpr uint16_t kTargetSelection = 88;
constexpr uint16_t kCounterWindow = 89;
constexpr uint16_t kWeaponWindow = 91;
constexpr uint16_t kSortieWindow = 117;
// Army indices.
constexpr uint8_t kFriendArmy = 2;
constexpr uint8_t kEnemy1Army = 3;

Unit* UnitOf(const BattleStackEntry* entry) {
  return entry != nullptr ? dynamic_cast<Unit*>(entry->unit) : nullptr;
}

bool OnPlayerSide(const Unit* unit) {
  return unit != nullptr && Army::isPlayerSide(unit->GetForce());
}

uint8_t ReadOption(int index) {
  const PhaseFlowFactories& f = GetPhaseFlowFactories();
  return f.readOption ? f.readOption(index) : 0;
}

const ComControl* RaidingComputer() {
  TaskRegistry* root = GetRoot();
  const auto* com = root != nullptr
                        ? dynamic_cast<const ComControl*>(root->FindTask(TaskType::kComControl))
                        : nullptr;
  return com != nullptr && com->IsRaidMode() ? com : nullptr;
}

// The telemetry of an animated battle: one event for the entry's unit when
// it has a machine and a pilot.
void SendAnimatedBattle(const BattleStackEntry* entry, bool playerHalf, int32_t groupKind) {
  const Unit* unit = UnitOf(entry);
  const Military::Machine* machine = unit != nullptr ? unit->GetUnitRecord() : nullptr;
  const Military::Character* pilot = unit != nullptr ? unit->GetCharacter(0) : nullptr;
  if (machine == nullptr || pilot == nullptr) return;
  Kpi::SendBattleAnimeInfo(playerHalf, Database::formatSpecId(machine->getSpecId()),
                           Database::formatSpecId(pilot->getSpecId()), groupKind,
                           entry->weapon.getWeaponNumber());
}

void PlaySe(const char* name) { Sound::Specific::GetSe().Play(name, nullptr); }

float HpPercent(const Unit* unit) {
  const int32_t max = unit->GetMaxHp();
  return max > 0 ? static_cast<float>(unit->GetHp()) * 100.0f / static_cast<float>(max) : 0.0f;
}

// The highest trial damage of `unit`'s listed weapons, map weapons aside,
// whose usability against `target` is `usability` (0: usable and in reach),
// with that weapon in `best`; -1 when none qualifies.
int32_t BestComWeapon(Unit* unit, Unit* target, uint16_t usability, Military::MachineWeapon* best) {
  int32_t bestDamage = -1;
  for (int n = 1; n <= unit->CountUsableWeapons(); ++n) {
    if (unit->GetListedWeaponUsability(n, target, false, true) != usability) continue;
    const Military::MachineWeapon weapon = unit->GetUsableWeapon(n);
    if (!weapon || weapon.isMapWeapon()) continue;
    const int32_t damage = EstimateComDamage(unit, target, weapon);
    if (damage > bestDamage) {
      bestDamage = damage;
      *best = weapon;
    }
  }
  return bestDamage;
}

// How ready `unit` is to support against `other`, 0..99: a mix of both
// units' random words (the battles stir them), so that the choices of
// later battles differ.
int32_t SupportValue(const Unit& unit, const Unit& other) {
  const uint32_t mixed =
      unit.randomSeed * 221'817'907u + other.randomSeed * 3'921'079u + 64'389'203u;
  return static_cast<int32_t>((mixed >> 8) % 100u);
}

bool WillSupport(const Unit& unit, const Unit& attacker) {
  const int32_t value = SupportValue(unit, attacker);
  return unit.IsWarship() ? IsWarshipSupportValue(value) : IsUnitSupportValue(value);
}

// Whether `unit`'s cover order names `target` and it is ready to cover it
// against `attacker`.
bool WillCover(const Unit& unit, const Unit& target, const Unit& attacker) {
  const auto& d = unit.overridesD;
  const uint16_t named = static_cast<uint16_t>(d[kCoverNumberAt] | d[kCoverNumberAt + 1] << 8);
  return d[kCoverKindAt] == kCoverOrderUnit && named == target.unitNumber &&
         SupportValue(unit, attacker) < d[kCoverThresholdAt];
}

}  // namespace

BattleConfirmation::BattleConfirmation(BattleUnitStack* stack) : Task(kType, true), stack_(stack) {}

bool BattleConfirmation::EvaluateReactionConditions(const ReactionSlot (&slots)[kReactionSlots],
                                                    int supporters, float hpPercent,
                                                    bool noCounter) {
  bool counted = false;
  bool result = false;
  uint8_t pendingOp = 0;
  for (const ReactionSlot& slot : slots) {
    if (slot.kind == 0) continue;
    bool c = false;
    switch (slot.kind) {
      case kCondSupporters:
        c = supporters >= slot.value;
        break;
      case kCondHpAtLeast:
        c = hpPercent >= static_cast<float>(slot.value);
        break;
      case kCondHpAtMost:
        c = hpPercent <= static_cast<float>(slot.value);
        break;
      case kCondNoCounter:
        c = noCounter;
        break;
      default:
        break;
    }
    result = !counted ? c : (pendingOp == 0 ? (result && c) : (result || c));
    counted = true;
    pendingOp = slot.op;
  }
  return result;
}

BattleConfirmation::~BattleConfirmation() = default;

void BattleConfirmation::Draw(const TaskParam& param) {
  (void)param;
  if (groupPanel_ != nullptr && step_ >= kStepGroupFadeIn) groupPanel_->Draw();
}

void BattleConfirmation::Terminate(const TaskParam& param) {
  groupPanel_.reset();
  Task::Terminate(param);
}

bool BattleConfirmation::IsGroupForm() const {
  return stack_ != nullptr && (stack_->GetFlags() & (kStackGroupA | kStackGroupB)) != 0;
}

void BattleConfirmation::Initialize(const TaskParam& param) {
  (void)param;
  TaskRegistry* root = GetRoot();
  if (root == nullptr) {
    stack_ = nullptr;
  } else if (stack_ == nullptr) {
    stack_ = dynamic_cast<BattleUnitStack*>(root->FindTask(BattleUnitStack::kType));
  } else if (!root->IsTaskAlive(stack_)) {
    stack_ = nullptr;
  }
  if (stack_ == nullptr) {
    End();
    return;
  }
  stack_->PrepareDisplayLists();
  stack_->ShowPlayerSide(true);

  Unit* target = UnitOf(stack_->GetTargetSideEntry(0));
  if (target != nullptr) {
    if (!OnPlayerSide(target)) flags_ |= kFlagComputerTarget;
    if ((flags_ & kFlagComputerTarget) == 0 && stack_->GetTargetSideEntry(0)->action == kActionNone)
      flags_ |= kFlagNoCancel;
  }
  Unit* attacker = UnitOf(stack_->GetAttackerSideEntry(0));
  if (attacker != nullptr) {
    if (RaidingComputer() != nullptr && ReadOption(kOptionWatchRaids) == 0) {
      flags_ |= kFlagNoCancel;
    } else if ((flags_ & kFlagComputerTarget) != 0 && !OnPlayerSide(attacker)) {
      flags_ |= kFlagNoCancel;
    }
  }

  // The battle scene needs every unit on the map and free to fight; the
  // scene's own tables are asked when the battle scene starts.
  if (stack_->HasMissingOrFlaggedUnit()) flags_ |= kFlagOnMapOnly;
  stack_->SetSceneAvailable((flags_ & kFlagOnMapOnly) == 0);

  if ((flags_ & kFlagComputerTarget) != 0) ChooseComputerReactions();

  bool computerOnly = false;
  if (stack_->GetTargetSideEntry(0) != nullptr) {
    const uint8_t attackerArmy =
        attacker != nullptr ? Army::indexOf(attacker->GetForce()) : Army::kNone;
    const uint8_t targetArmy = target != nullptr ? Army::indexOf(target->GetForce()) : Army::kNone;
    if (attackerArmy == kEnemy1Army || targetArmy <= kFriendArmy) flags_ |= kFlagSwapped;
    computerOnly = attacker != nullptr && target != nullptr && attacker->GetForce() != nullptr &&
                   target->GetForce() != nullptr && !OnPlayerSide(attacker) &&
                   !OnPlayerSide(target);
  }

  const bool watchComputer = ReadOption(kOptionWatchComputerBattles) != 0;
  const bool watchRaid = ReadOption(kOptionWatchRaids) != 0;
  if ((!watchComputer && computerOnly) || (!watchRaid && RaidingComputer() != nullptr)) {
    flags_ &= static_cast<uint8_t>(~kFlagCancelled);
    flags3_ |= kFlag3OnMap;
    step_ = kStepStart;
  } else if (IsGroupForm()) {
    stack_->HideRoot(true);
    groupPanel_ = std::make_unique<GroupForecastPanel>(this, stack_, (flags_ & kFlagSwapped) != 0);
    waited_ = 0.0f;
    step_ = kStepGroupOpening;
  } else {
    // The stack's panel turns to the forecast: both halves shown.
    stack_->SetForecastMode(true);
    stack_->HideRoot(false);
  }

  if (attacker != nullptr && attacker->map != nullptr) attacker->map->SetAllUnitsBright(true);
}

void BattleConfirmation::ChooseComputerReactions() {
  // The forecast of the battle as it stands decides whether the target
  // would be destroyed; it leaves the shared random sequence untouched.
  Combat::CombatResolver forecast(stack_->GetStack());
  const MersenneTwister saved = GetSharedRandom();
  forecast.Resolve(Combat::kWithAftermath, kForecastFlags);
  GetSharedRandom() = saved;
  const Combat::BattleParticipant* defender = forecast.GetDefender(0);
  const bool destroyed = defender != nullptr && defender->IsDestroyed();
  int attacking = 0;
  while (stack_->GetAttackerSideEntry(attacking) != nullptr) ++attacking;

  // The supporters called here join after the entries the window found,
  // which alone choose their reactions (a called support attacker keeps
  // its weapon and action).
  int entries = 0;
  while (stack_->GetTargetSideEntry(entries) != nullptr) ++entries;
  for (int i = 0; i < entries; ++i) {
    Unit* unit = UnitOf(stack_->GetTargetSideEntry(i));
    if (unit == nullptr) continue;
    auto* entry = const_cast<BattleStackEntry*>(stack_->GetTargetSideEntry(i));
    const Military::Character* pilot = unit->GetCharacter(0);
    const bool canReact =
        pilot != nullptr && (pilot->isRegularCharacter() ||
                             Database::formatSpecId(pilot->getSpecId()) == kReactingGenericPilot);
    if ((unit->state & kNoReactionState) != 0 || (unit->restrictions & kNoReactionScript) != 0 ||
        unit->IsCarrierPlatform() || !canReact) {
      entry->action = kActionNone;
    } else if (i > 0) {
      entry->action = kActionEvade;
    } else {
      ChooseTargetReaction(unit, attacking, destroyed);
      if (!IsGroupForm()) CallComputerSupporters(unit);
    }
  }
  stack_->RefreshHitRates();
}

void BattleConfirmation::CallComputerSupporters(Unit* target) {
  const uint8_t action = stack_->GetTargetSideEntry(0)->action;
  Unit* attacker = UnitOf(stack_->GetAttackerSideEntry(0));
  if (attacker == nullptr || (action != kActionCounter && action != kActionEvade)) return;
  std::vector<Unit*> area;
  target->CollectCommandAreaUnits(&area, attacker, false, false);
  int called = 0;
  const Unit* supportAttacker = nullptr;
  if (action == kActionCounter) {
    for (Unit* candidate : area) {
      if (called >= kMostComputerSupporters) break;
      if (candidate == nullptr || !WillSupport(*candidate, *attacker)) continue;
      // Its best weapon that reaches the attacker, by the trial damage of
      // its own attack with it.
      Military::MachineWeapon best;
      if (BestComWeapon(candidate, attacker, 0, &best) <= 0) continue;
      BattleStackEntry supporter;
      supporter.unit = candidate;
      supporter.weapon = best;
      supporter.action = kActionCounter;
      if (stack_->PushTarget(supporter, false) != 0) break;
      supportAttacker = candidate;
      ++called;
    }
  }
  if (called >= kMostComputerSupporters) return;
  for (Unit* candidate : area) {
    if (candidate == nullptr || candidate == supportAttacker) continue;
    if (!WillCover(*candidate, *target, *attacker)) continue;
    BattleStackEntry guard;
    guard.unit = candidate;
    guard.action = kActionGuard;
    stack_->PushTarget(guard, false);
    return;
  }
}

void BattleConfirmation::ChooseTargetReaction(Unit* unit, int attackingEntries, bool destroyed) {
  auto* entry = const_cast<BattleStackEntry*>(stack_->GetTargetSideEntry(0));
  const BattleStackEntry* attackerEntry = stack_->GetAttackerSideEntry(0);
  Unit* attacker = UnitOf(attackerEntry);
  const uint16_t allowed = attackerEntry != nullptr && attackerEntry->action == kSideAttackAction
                               ? Unit::kWeaponRange
                               : 0;
  Military::MachineWeapon best;
  const int32_t bestDamage =
      attacker != nullptr ? BestComWeapon(unit, attacker, allowed, &best) : -1;
  // A unit at or below its retreat threshold does not counter; its
  // reaction conditions come with the same stage data.
  ReactionSlot conditions[kReactionSlots];
  const auto& d = unit->overridesD;
  for (size_t k = 0; k < kReactionSlots; ++k) {
    conditions[k].kind = d[kConditionKindsAt + k];
    conditions[k].value = static_cast<uint16_t>(d[kConditionValuesAt + 2 * k] |
                                                d[kConditionValuesAt + 2 * k + 1] << 8);
    conditions[k].op = d[kConditionOperatorsAt + k];
  }
  const int32_t max = unit->GetMaxHp();
  const int32_t hpPercent =
      max > 0 ? static_cast<int32_t>(static_cast<int64_t>(unit->GetHp()) * 100 / max) : 0;
  const bool counter =
      bestDamage >= 0 && unit->CanAttack(false) && hpPercent > unit->com.retreatHpPercent;

  if (EvaluateReactionConditions(conditions, attackingEntries - 1, HpPercent(unit), !counter)) {
    entry->action = kActionGiveUp;
  } else if (counter) {
    entry->weapon = best;
    entry->action = kActionCounter;
  } else if (destroyed) {
    entry->action = kActionEvade;
  } else {
    const Military::Machine* machine = unit->GetUnitRecord();
    entry->action = machine != nullptr && machine->hasExtraAction() ? kActionGuard : kActionEvade;
  }
}

void BattleConfirmation::Update(const TaskParam& param) {
  // A stack ended under the window leaves nothing to confirm.
  TaskRegistry* root = GetRoot();
  if (stack_ == nullptr || root == nullptr || !root->IsTaskAlive(stack_)) {
    stack_ = nullptr;
    End();
    return;
  }
  switch (step_) {
    case kStepPanelOpening:
      if (!stack_->IsForecastModeChanging()) step_ = kStepInput;
      break;
    case kStepGroupOpening:
      if (groupPanel_ != nullptr && !groupPanel_->Prepare()) {
        waited_ += param.deltaTime;
        if (waited_ < kGroupLayoutWaitSeconds) break;
        native::Log("[TMap::BattleConfirmation] the group forecast's layout did not load\n");
        groupPanel_.reset();
      }
      waited_ = 0.0f;
      step_ = kStepGroupFadeIn;
      break;
    case kStepGroupFadeIn:
      if (Wait(param)) step_ = kStepInput;
      if (groupPanel_ != nullptr)
        groupPanel_->SetAlpha(std::min(waited_ / kGroupFadeSeconds, 1.0f));
      break;
    case kStepInput:
      HandleInput(param);
      break;
    case kStepCancelled:
      if (stack_->IsForecastModeChanging()) break;
      if (!IsGroupForm() && (flags_ & kFlagComputerTarget) != 0 && stack_ != nullptr) {
        stack_->TrimTargets();
        auto* entry = const_cast<BattleStackEntry*>(stack_->GetTargetSideEntry(0));
        if (entry != nullptr) {
          entry->weapon = Military::MachineWeapon{};
          entry->action = kActionCounter;
        }
        stack_->RefreshHitRates();
      }
      step_ = kStepStart;
      break;
    case kStepHidePanel:
      stack_->HideRoot(true);
      step_ = kStepPanelHiding;
      break;
    case kStepPanelHiding:
      if (!stack_->IsRootFading()) step_ = kStepStart;
      break;
    case kStepGroupClose:
      waited_ = 0.0f;
      step_ = kStepGroupFadeOut;
      break;
    case kStepGroupFadeOut:
      if (Wait(param)) step_ = kStepStart;
      if (groupPanel_ != nullptr) {
        groupPanel_->SetAlpha(1.0f - std::min(waited_ / kGroupFadeSeconds, 1.0f));
      }
      break;
    case kStepStart:
      if ((flags_ & kFlagCancelled) == 0) {
        StartBattle((flags3_ & kFlag3OnMap) != 0);
      } else if (endStackOnCancel_ && stack_ != nullptr) {
        stack_->End();
      }
      End();
      break;
    default:
      break;
  }
}

bool BattleConfirmation::Wait(const TaskParam& param) {
  waited_ += param.deltaTime;
  return waited_ >= kGroupFadeSeconds;
}

void BattleConfirmation::HandleInput(const TaskParam& param) {
  const uint32_t pressed = param.buttons != nullptr ? param.buttons->triggered : 0;
  const uint32_t pointer = param.mouse != nullptr ? param.mouse->triggered : 0;
  if ((pressed & kButtonIgnore) != 0) return;
  const bool cancelAsked = (pressed & kButtonCancel) != 0 ||
                           (pointer & kSecondPointerButton) != 0 ||
                           (flags3_ & kFlag3CloseRequested) != 0;
  if ((flags_ & kFlagNoCancel) == 0 && cancelAsked) {
    flags3_ &= static_cast<uint8_t>(~kFlag3CloseRequested);
    flags_ |= kFlagCancelled;
    PlaySe("sa00040.hqa");
    stack_->SetForecastMode(false);
    step_ = IsGroupForm() ? kStepGroupClose : kStepCancelled;
  } else if ((pressed & kButtonOnMap) != 0) {
    Confirm(true);
  } else if ((pressed & kButtonAnimation) != 0) {
    Confirm(false);
  }
}

void BattleConfirmation::SetAnimationFromPanel(bool animation) {
  if (step_ == kStepInput) Confirm(!animation);
}

void BattleConfirmation::Confirm(bool onMap) {
  if (stack_ == nullptr) return;
  if ((flags_ & kFlagOnMapOnly) != 0 || onMap) {
    flags3_ |= kFlag3OnMap;
  } else {
    flags3_ &= static_cast<uint8_t>(~kFlag3OnMap);
  }
  PlaySe("sa00010.hqa");
  Unit* attacker = UnitOf(stack_->GetAttackerSideEntry(0));
  if ((stack_->GetFlags() & kStackGroupA) != 0) {
    if (attacker != nullptr) attacker->state |= kStateGroupAttacked;
    step_ = kStepGroupClose;
  } else if ((stack_->GetFlags() & kStackGroupB) != 0) {
    std::vector<Unit*> group;
    if (attacker != nullptr) attacker->CollectGroupUnits(&group);
    for (Unit* unit : group) unit->state |= kStateGroupAttacked;
    step_ = kStepGroupClose;
  } else {
    step_ = kStepHidePanel;
  }
  // The stage counts its battles, and those shown as a battle scene, for
  // its results' telemetry.
  const bool animated = (flags_ & kFlagOnMapOnly) == 0 && (flags3_ & kFlag3OnMap) == 0;
  if ((flags_ & kFlagOnMapOnly) == 0) {
    if (TaskRegistry* root = GetRoot()) root->CountBattle(animated);
  }
  if (animated) {
    const bool swapped = (flags_ & kFlagSwapped) != 0;
    const uint8_t group = stack_->GetFlags();
    const int32_t groupKind = (group & kStackGroupA) != 0   ? kGroupKindA
                              : (group & kStackGroupB) != 0 ? kGroupKindB
                                                            : 0;
    SendAnimatedBattle(stack_->GetAttackerSideEntry(0), !swapped, groupKind);
    SendAnimatedBattle(stack_->GetTargetSideEntry(0), swapped, 0);
  }
}

void BattleConfirmation::StartBattle(bool onMap) {
  auto resolver = std::make_unique<Combat::CombatResolver>(stack_->GetStack());
  resolver->Resolve(Combat::kWithAftermath, kBattleFlags);
  TaskRegistry* root = GetRoot();
  Task* control = MakeBattleControl(std::move(resolver), onMap);
  if (root != nullptr && control != nullptr) {
    root->AddTask(control, kPriorityLast);
    root->EndTasks({kRangeDisplay, kRangeDisplayB, kRangeDisplayC, kTargetSelection, kWeaponWindow,
                    kCounterWindow, kSortieWindow});
  }
  stack_->End();
}

void BattleConfirmation::GetInformationMessageId(int32_t* messageId, int32_t* hideCount) {
  (void)hideCount;
  if (IsGroupForm()) {
    *messageId = -3;
  } else if (stack_ != nullptr && (stack_->GetFlags() & kStackPanelEnabled) != 0) {
    *messageId = (flags_ & kFlagCancelled) != 0 ? -1 : kHelpForecast;
  } else {
    *messageId = -2;
  }
}

}  // namespace TMap
