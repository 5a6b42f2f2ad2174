#pragma once
// What a new turn gives the units of every army: the base recovery of HP,
// EN and MP (by army, raid group, warship and boarding) and the turn-start
// effects of abilities, option parts and pilot skills, of the unit itself
// and of the supporting units around it, with the per-turn caps and the
// per-turn EN cost of ability 180. The phase change applies both when the
// player's phase begins a turn. Missing records (no pilot, no machine, no
// part) contribute nothing. Main thread only.

#include <cstdint>
#include <vector>

namespace TMap {

class Stage;
class Unit;

// Ids of the rules.
namespace TurnStart {
inline constexpr uint16_t kPartHpSupport = 1100;   // option part: HP to units in its range
inline constexpr uint16_t kAbilityEnSupport = 60;  // unit ability: EN to units in its range
inline constexpr uint16_t kAbilityAlwaysRecovers = 761;
inline constexpr uint16_t kAbilityEnPerTurn = 180;   // unit ability: EN paid every turn
inline constexpr uint16_t kSkillStatSupport = 4120;  // support by the supporter's stats
inline constexpr uint16_t kSkillOwnStats = 4110;     // HP and EN by the pilot's own stats
inline constexpr uint16_t kSkillMpRise = 3670;
// Lifetime kind of the extra abilities that last one turn.
inline constexpr uint8_t kOneTurnAbilities = 1;
// State bit: the ability-180 cost is in force this turn.
inline constexpr uint32_t kStateEnCostPaid = 1u << 18;
}  // namespace TurnStart

// The units a turn start gives to: alive (HP above 0), placed on an enabled
// map, standing or aboard a warship that stands on its map. Grouped by map
// (the stage's current map first, then by map index); within a map the
// nearest unit to the previous one, from the cursor's cell (first found on
// ties). Every other unit of the stage loses all its extra abilities.
std::vector<Unit*> CollectTurnStartUnits(Stage& stage);

// The units that can support others at a turn start, in list order.
struct TurnStartSupport {
  std::vector<Unit*> hp;          // HP part 1100 or an HP support skill
  std::vector<Unit*> en;          // ability 60 or an EN support skill
  std::vector<Unit*> mp;          // an MP support skill
  std::vector<Unit*> mpPressure;  // a skill that lowers opponents' MP
};
TurnStartSupport BuildSupportLists(const std::vector<Unit*>& units);

// The base recovery of a turn start (nothing for a unit out of play).
void ApplyBaseRecovery(Unit& unit);

// One unit's turn-start effects: the capped gains (or losses), the EN paid
// for ability 180 and the abilities that caused them.
struct TurnStartEffects {
  int32_t hp = 0;
  int32_t en = 0;
  int32_t mp = 0;
  int32_t enCost = 0;
  bool raidAdjacency = false;  // the raid-group adjacency gave HP or EN
  bool statSupport = false;    // a supporter's skill 4120 counted
  Unit* statSupporter = nullptr;
  bool ownStats = false;  // the pilot's skill 4110 counted
  std::vector<uint16_t> gainSources;
  std::vector<uint16_t> lossSources;
  // What the display shows: the gains the unit could still take (below
  // its maximum), the losses while it had something to lose.
  bool gainHp = false, gainEn = false, gainMp = false;
  bool lossHp = false, lossEn = false, lossMp = false;
  // The values before the change, and the EN before the per-turn cost,
  // for the bars that show it.
  int32_t hpBefore = 0, enBefore = 0, mpBefore = 0, enBeforeCost = 0;
  // The pilot's tension level before the MP change, and whether the
  // change moved it (the map then shows the new level).
  int32_t tensionBefore = 0;
  bool tensionChanged = false;
};
// Sums the effects of `unit` in turn `turn` (at the stage start, `turn` 0:
// no adjacency, no cost) and applies them.
TurnStartEffects ApplyTurnStartEffects(Unit& unit, const TurnStartSupport& support, int32_t turn);

}  // namespace TMap
