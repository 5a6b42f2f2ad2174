#pragma once
// Which commands the unit command menu offers a unit at this moment, in
// their order, with the ones shown but not selectable and the numbers
// they show. The player phase's top state asks with mode 0 (the unit has
// not moved) and the state that has just moved a unit with mode 1 (the
// menu after a move). The builder keeps no state: it reads the unit, its
// group, its map and what the caller knows of the running tasks, and fills
// a UnitCommandList that the map's command menu shows. Main thread only.
//
// Also here: the partners and targets of the two group attacks, and the
// tests on units still able to act that the group move counts with.

#include <cstdint>
#include <vector>

namespace TMap {

class Map;
struct MapOtherSettings;
class Unit;

namespace UnitCommand {
inline constexpr uint16_t kMove = 1001;
inline constexpr uint16_t kRiderMove = 1002;  // the rider moves on its own
inline constexpr uint16_t kStay = 1003;       // the after-move choice to stay aboard
inline constexpr uint16_t kAttack = 1004;
inline constexpr uint16_t kGroupAttack = 1005;  // the warship's group attack
inline constexpr uint16_t kRaidAttack = 1006;   // the raid group's attack
inline constexpr uint16_t kSkillSet = 1007;
inline constexpr uint16_t kLaunch = 1008;  // launch carried units
inline constexpr uint16_t kReturnAboard = 1009;
inline constexpr uint16_t kVerticalMove = 1010;
inline constexpr uint16_t kBoard = 1011;
inline constexpr uint16_t kTransform = 1012;
inline constexpr uint16_t kPilotForm = 1013;
inline constexpr uint16_t kScatter = 1017;
inline constexpr uint16_t kIrradiate = 1018;
inline constexpr uint16_t kWait = 1019;
inline constexpr uint16_t kCapture = 1025;
inline constexpr uint16_t kRise = 1026;
inline constexpr uint16_t kLand = 1027;
inline constexpr uint16_t kSplashDown = 1028;
inline constexpr uint16_t kSurface = 1029;
inline constexpr uint16_t kDive = 1030;
inline constexpr uint16_t kChangeDirection = 1032;
inline constexpr uint16_t kClose = 1035;
inline constexpr uint16_t kGroupMove = 1037;
inline constexpr uint16_t kStatus = 1038;
}  // namespace UnitCommand

// The EN a group attack costs.
inline constexpr int32_t kGroupAttackEnCost = 30;

struct UnitCommandItem {
  uint16_t id = 0;
  bool selectable = true;
  uintptr_t data = 0;
  uintptr_t data2 = 0;
  int32_t number = -1;  // shown beside the command; -1 none
  int32_t textId = -1;  // -1: the command table's text of the id
};

struct UnitCommandList {
  std::vector<UnitCommandItem> items;
  // Heal marks on the menu (a raid group member of the player's side or
  // a friend).
  bool healMarks = false;

  void AddItem(uint16_t id, bool selectable, uintptr_t data = 0, uintptr_t data2 = 0,
               int32_t number = -1, int32_t textId = -1) {
    items.push_back({id, selectable, data, data2, number, textId});
  }
  bool Has(uint16_t id) const;
  std::vector<uint16_t> Ids() const;
};

// What the builder knows of the moment beyond the unit: the phase being
// played, the option values, and the running tasks of the boarding, the
// destination selection, the sortie window and the vertical move.
struct UnitCommandFacts {
  // The phase the root task plays (an army acts in its own phase only).
  uint8_t phase = 0;
  // Option values: attack offered without a target, no wait command in
  // the top menu, no group move command.
  bool attackWithoutTarget = true;
  bool noWaitInTopMenu = false;
  bool noGroupMove = false;
  // A boarding task that has not reported its completion, its priority
  // and whether it carries the unit; a second boarding task.
  bool boarding = false;
  int32_t boardingPriority = 0;
  const Unit* boardingCarries = nullptr;
  bool secondBoarding = false;
  bool verticalMove = false;
  // The destination selection (and its bit 0 flag); the after-move
  // selection and its priority.
  bool destinationSelection = false;
  bool destinationSelectionFlag = false;
  bool afterMoveSelection = false;
  int32_t afterMoveSelectionPriority = 0;
  // The sortie window's bit 4.
  bool sortieWindowFlag = false;

  // Presence, priorities and flags of those tasks as the running map's
  // registry holds them (the selection's had-a-rider bit, the sortie
  // window's rides-a-platform bit); a boarding task's cargo stays unknown.
  static UnitCommandFacts FromRegistry(uint8_t phase);
};

// The answers of the commands' own parts: boarding and vertical moves,
// capture, scatter and irradiation, and the attack targets. The base
// answers from the unit and its map where the rules are known here and
// "none" where they belong to a command not on this map.
class UnitCommandServices {
 public:
  virtual ~UnitCommandServices() = default;
  // Whether the boarding (kind 2 record) or the vertical move (kind 1
  // record) accepts the unit.
  virtual bool AcceptsBoarding(const Unit& unit, const MapOtherSettings& record) const;
  virtual bool AcceptsVerticalMove(const Unit& unit, const MapOtherSettings& record) const;
  // Fitted option parts that permit capturing, and whether the map has a
  // unit the rider could capture.
  virtual bool HasCapturePart(const Unit& rider) const;
  virtual bool HasCaptureTarget(const Unit& rider) const;
  // Scatter: the ability is active and its EN cost; irradiation targets.
  virtual bool GetScatter(const Unit& unit, int32_t* cost) const;
  virtual bool HasIrradiationTarget(const Unit& rider) const;
  // An opponent within reach of a usable weapon now; `mapWeapon` (when
  // given) is set when a usable map weapon exists.
  virtual bool FindAttackTargets(const Unit& rider, bool* mapWeapon) const;
};

// Fills `list` (emptied first) for `unit` in `mode` (0 top, 1 after a
// move). The group attacks appear when shown; they are selectable when
// their partner search found targets (`warshipGroup`, `raidGroup`) and
// the unit can pay. False when nothing but an empty list results (never:
// a unit always gets at least the status command) or the unit is null.
bool BuildUnitCommandList(int mode, Unit* unit, const UnitCommandFacts& facts,
                          const UnitCommandServices& services, bool warshipGroup,
                          bool warshipGroupShown, bool raidGroup, bool raidGroupShown,
                          UnitCommandList* list);

// A group attack can be paid: the unit exists, its no-group-attack bit
// (state bit 17) is clear and it has 30 EN.
bool CanPayGroupAttack(const Unit* unit);
// Placed on the map, not finished, not aboard, on an enabled map, and not
// a carrier platform.
bool CanStillAct(const Unit* unit);
// The warship's group attack: partners of its group within its captain
// command value, targets among its opponents within the same reach.
bool CollectGroupAttackPartners(Unit* warship, std::vector<Unit*>* partners,
                                std::vector<Unit*>* targets);
// The raid group's attack: partners of its group, targets within the raid
// command range of a partner.
bool CollectRaidAttackPartners(Unit* unit, std::vector<Unit*>* partners,
                               std::vector<Unit*>* targets);
// The candidate is an opponent of the owner without rider within 1 .. the
// raid command range of some unit of the list.
bool IsAttackableByList(const Unit* owner, const std::vector<Unit*>& list, const Unit* candidate);

}  // namespace TMap
