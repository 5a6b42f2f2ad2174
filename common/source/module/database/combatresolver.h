#pragma once
// The resolution of one exchange of a battle on the tactical map: who
// hits whom, how often, for how much, what the abilities and parts did,
// and what every unit gains or loses afterwards. Everything is computed
// before any battle is shown; apart from switching abilities off and on
// around each attack the resolver changes no unit or record (the map's
// battle control applies the results).
//
// Order of an exchange: the attack pass (side A against side B), then the
// counter pass (B against A); with selection -1 the steps after the
// exchange follow (ability contributions, form changes, MP, drain,
// recovery parts, rewards and capture, experience). All rolls come from
// the shared Mersenne Twister, in a fixed order: pass A then pass B;
// within a pass the attackers in their order and the defenders in list
// order; within a record its hit rolls (two reals in [1, 100) each, as
// many rolls as are made), then at most one critical draw (an integer in
// [1, 100]). The contribution step draws a critical only for a record
// whose factor is still unset.
//
// Missing data counts as nothing: a participant without unit, machine or
// pilot contributes zero where those are needed. Main thread only.

#include <cstdint>
#include <vector>

#include "common/source/module/database/calctable.h"
#include "common/source/module/database/combatrecords.h"
#include "common/source/module/database/misctables.h"

namespace Combat {

// One entry of the map's battle stack: the unit, the weapon it uses
// (empty for none), the hit rates the forecast shows (written back from
// the records), the action kind and flags (bit 1 the power flag).
struct BattleStackEntry {
  GameState::MapUnit* unit = nullptr;
  Military::MachineWeapon weapon;
  uint8_t shownOwnHitRate = 0;
  uint8_t shownHitRateAgainst = 0;
  uint8_t action = kWeaponAttack;
  uint8_t flags = 0;

  static constexpr uint8_t kPowerFlag = 0x02;
};

// The map's battle stack: the attacking side and the target side. An
// entry whose unit is missing (or has no member) is skipped.
struct BattleUnitStack {
  std::vector<BattleStackEntry> attackers;
  std::vector<BattleStackEntry> targets;

  const BattleStackEntry* GetAttackerSideEntry(int i) const;
  const BattleStackEntry* GetTargetSideEntry(int i) const;
};

// Flags of Resolve.
namespace ResolveFlag {
inline constexpr uint8_t kAlwaysHit = 0x02;
inline constexpr uint8_t kCounterEvenIfDestroyed = 0x04;
inline constexpr uint8_t kNoCritical = 0x08;
inline constexpr uint8_t kContributions = 0x10;
}  // namespace ResolveFlag

// Selections of Resolve.
inline constexpr int8_t kRatesOnly = 0;
inline constexpr int8_t kWithAftermath = -1;

class CombatResolver {
 public:
  explicit CombatResolver(const BattleUnitStack& stack);
  CombatResolver(const CombatResolver&) = delete;
  CombatResolver& operator=(const CombatResolver&) = delete;

  // selection 0: hit rates, rolls and hits only; any other value also the
  // damage; -1 also the steps after the exchange. Each call is a battle
  // of its own and gets the next battle serial.
  void Resolve(int8_t selection, uint8_t flags);
  // The serial of the last Resolve: 1 for the first battle of the run,
  // then counting up, never repeated (0 before this resolver resolved).
  // Two battles are told apart by it, even when one resolver was built
  // where the other's storage was.
  uint64_t GetBattleSerial() const { return serial_; }

  BattleParticipant* GetParticipantAt(int i);
  BattleParticipant* GetDefender(int i);
  const CombatAttackRecord* GetAttackRecord(int i) const;
  int GetSideACount() const { return static_cast<int>(sideA_.size()); }
  int GetSideBCount() const { return static_cast<int>(sideB_.size()); }
  int GetAttackRecordCount() const { return static_cast<int>(log_.size()); }
  const std::vector<BattleParticipant>& GetSideA() const { return sideA_; }
  const std::vector<BattleParticipant>& GetSideB() const { return sideB_; }
  // Reward totals over the destroyed units of the losing side.
  const Database::CalcTable::RewardTotals& GetRewards() const { return rewards_; }
  int32_t GetGetGaugePercent() const { return getGaugePercent_; }

  bool IsOnSideA(const BattleParticipant* participant) const;
  bool IsOneOnOne() const { return sideA_.size() == 1 && sideB_.size() == 1; }
  // Destroyed participants of side 0 (A) or 1 (B) whose weapon attribute
  // is not 24 (the map's kill count).
  int CountDestroyedExceptAttribute24(int side) const;
  // 1 - 0.1 n.
  static float TargetCountFactor(int n);
  // The base values of the whole-side and crew attacks of side A.
  float EstimateSideAttackPower() const;
  float EstimateCrewAttackPower() const;

  // The pieces of a resolution, exposed for the forecast and the tests.
  // Hit rate of the record's attacker against its defender (fills
  // hitRate and shownHitRate, may add to effectsA and effectsB).
  void ComputeHitRate(CombatAttackRecord& record);
  // The critical factor of a record (draws one integer when eligible).
  float ComputeCriticalFactor(CombatAttackRecord& record);
  // Damage of a record with at least one hit; apply writes the
  // participants' accumulators, otherwise the record is a simulation.
  void ComputeDamage(CombatAttackRecord& record, bool apply, bool noCritical);
  // The receiver's defences on a damage x (sets rawDamage, partsUsed and
  // the part flags) and the attacker's modifiers on the damage y0 after
  // them (the mercy ability chosen, if any, goes to `mercy`).
  float ReceiverDefences(CombatAttackRecord& record, float x);
  float AttackerModifiers(CombatAttackRecord& record, float y0, Database::SkillSpec* mercy);

 private:
  bool IsFirstOfSide(const BattleParticipant* p) const;
  std::vector<BattleParticipant>& SideOf(const BattleParticipant* p);
  const std::vector<BattleParticipant>& OpposingSideOf(const BattleParticipant* p) const;
  void ResolveSide(std::vector<BattleParticipant>& from, std::vector<BattleParticipant>& to,
                   int8_t selection, uint8_t flags, bool isCounter);
  void Seal(CombatAttackRecord& record);
  void Unseal(CombatAttackRecord& record);
  float AttackPower(CombatAttackRecord& record, bool noCritical);
  float AccuracyOfAttacker(const CombatAttackRecord& record) const;
  float EvasionOfDefender(const CombatAttackRecord& record) const;
  // The steps after the exchange.
  void RunAftermath(uint8_t flags);
  void ComputeContributions();
  void ContributionsOf(CombatAttackRecord& record, bool attackerSide);
  void ApplyFormChanges(std::vector<BattleParticipant>& side);
  void ApplyMpChange(BattleParticipant& p);
  void ApplyDrain();
  void ApplyRecoveryParts();
  void ApplyRewards();
  void ApplyExperience();

  std::vector<BattleParticipant> sideA_;
  std::vector<BattleParticipant> sideB_;
  std::vector<CombatAttackRecord> log_;
  Database::CalcTable::RewardTotals rewards_;
  int32_t getGaugePercent_ = 0;
  uint64_t serial_ = 0;
};

// Participant queries that need no resolver.
// The EN the participant's action costs: its weapon's EN use, else 30 for
// a crew attack of a warship or a whole-side attack of the side's first.
int32_t GetWeaponEnCost(const BattleParticipant& p, bool isFirstOfSide);
// The same rule on its parts: a weapon's EN use, else 30 for a crew attack
// of a warship or a whole-side attack of the side's first entry.
int32_t GetActionEnCost(const Military::MachineWeapon& weapon, uint8_t action, bool warship,
                        bool main);
bool IsNotSfs(const BattleParticipant& p);
bool IsRegularPilotUnit(const BattleParticipant& p);
// The member's army is PLAYER or GUEST.
bool IsPlayerSide(const BattleParticipant& p);
Database::CellAttribute GetCellAttribute(const BattleParticipant& p);
// The map's background of the unit's terrain layer, or the default name.
const char* GetBackgroundName(const BattleParticipant& p);
bool HasSmallFlag(const BattleParticipant& p);

// Record queries.
// The effect codes of the pilots' ability slots that changed the damage
// (attacker first, then receiver; entry 6 names the empty code 0).
std::vector<uint16_t> GetContributingAbilities(const CombatAttackRecord& record);
std::vector<int32_t> GetContributions(const CombatAttackRecord& record);
// The first part used of that kind byte and ability id, or the empty view.
const Military::OptionPart& FindPartUsed(const CombatAttackRecord& record, uint8_t kind,
                                         uint16_t abilityId);

inline constexpr char kDefaultBackgroundName[] = "default";

}  // namespace Combat
