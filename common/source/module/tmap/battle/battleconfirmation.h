#pragma once
// The last step before a battle on the map (task type 4): the forecast of
// the battle held in the battle unit stack (type 7). The player confirms it
// on the map (button 0x200) or with the battle animation (0x80), or cancels
// it (0x100 or the second pointer button; refused for a player-side target
// that takes no action, for battles between computer armies and for a
// watched-off raid). A computer-controlled target
// chooses its reactions here (counter, evade, guard, give up). A battle
// between two computer armies with the option to watch them off starts at
// once, on the map, without the forecast. On confirmation the exchange is
// resolved completely with the combat rules and handed to the battle
// control (MakeBattleControl); the stack and the selection windows end.
// A cancel leaves the stack to its creator unless EndStackOnCancel was
// asked for. The stack's panel shows the forecast: the window turns it to
// the forecast (both halves) on opening and waits for that before it
// takes input, turns it back on a cancel, and fades the panel out before
// the battle starts. Without a live stack the window ends at once. Main thread
// only.

#include <cstdint>
#include <memory>

#include "common/source/module/tmap/core/task/maptask.h"

namespace Combat {
class CombatResolver;
struct BattleStackEntry;
}  // namespace Combat
namespace CommonLayout {
class ScrollText;
}
namespace LayoutAnime {
class LayoutNodeBase;
}
namespace Military {
struct MachineWeapon;
}

namespace TMap {

class BattleUnitStack;
class GroupForecastPanel;
class Unit;

// The battle control of a resolved battle, not yet added to the root task.
Task* MakeBattleControl(std::unique_ptr<Combat::CombatResolver> resolver, bool onMap);

class BattleConfirmation final : public Task {
 public:
  static constexpr uint16_t kType = 4;

  // `flags` bits.
  static constexpr uint8_t kFlagCancelled = 1u << 0;
  static constexpr uint8_t kFlagNoCancel = 1u << 1;
  static constexpr uint8_t kFlagOnMapOnly = 1u << 2;
  static constexpr uint8_t kFlagSwapped = 1u << 5;
  static constexpr uint8_t kFlagComputerTarget = 1u << 6;
  // `flags3` bits.
  static constexpr uint8_t kFlag3OnMap = 1u << 1;
  static constexpr uint8_t kFlag3CloseRequested = 1u << 2;

  // The buttons of the frame (newly pressed mask).
  static constexpr uint32_t kButtonIgnore = 0x40;
  static constexpr uint32_t kButtonAnimation = 0x80;
  static constexpr uint32_t kButtonCancel = 0x100;
  static constexpr uint32_t kButtonOnMap = 0x200;

  // The help line of the forecast.
  static constexpr int32_t kHelpForecast = 5120;

  // The actions a computer target may take (entry action kinds).
  static constexpr uint8_t kActionCounter = 0;
  static constexpr uint8_t kActionEvade = 3;
  static constexpr uint8_t kActionGuard = 4;
  static constexpr uint8_t kActionGiveUp = 5;
  static constexpr uint8_t kActionNone = 6;

  // One slot of a unit's reaction conditions.
  struct ReactionSlot {
    uint8_t kind = 0;  // 0 unused, 1 supporters, 3 HP at least, 4 HP at most, 5 no counter
    uint16_t value = 0;
    uint8_t op = 0;  // joins with the next counted slot: 0 AND, 1 OR
  };
  static constexpr int kReactionSlots = 5;
  // The slots in order, each joined to the result so far by the previous
  // counted slot's operator; false when no slot counts.
  static bool EvaluateReactionConditions(const ReactionSlot (&slots)[kReactionSlots],
                                         int supporters, float hpPercent, bool noCounter);

  // The stack of the battle, or null to take the map's (type 7).
  explicit BattleConfirmation(BattleUnitStack* stack = nullptr);
  ~BattleConfirmation() override;

  void Initialize(const TaskParam& param) override;
  void Update(const TaskParam& param) override;
  // The group form's own panel.
  void Draw(const TaskParam& param) override;
  void Terminate(const TaskParam& param) override;
  void GetInformationMessageId(int32_t* messageId, int32_t* hideCount) override;

  // Confirms the battle, on the map or with its animation.
  void Confirm(bool onMap);
  // The stack panel's animation buttons: true confirms with the animation.
  void SetAnimationFromPanel(bool animation);
  // The panel's close button: a cancel on the next frame.
  void OnCloseButton() { flags3_ |= kFlag3CloseRequested; }
  // A creator that does not keep the stack has it ended with a cancel.
  void EndStackOnCancel() { endStackOnCancel_ = true; }

  // The unit panel of one side ("playerSideInfo" / "enemySideInfo", and
  // the reaction window's own): army colour, unit chip and name, pilot,
  // HP and EN with their gauges, the switch "IsEnableWeapon" (1 with the
  // weapon's icon, name, power and attribute; 0 without a weapon, whose
  // action text is the caller's) and `rows` ability lines. The unit name
  // runs in the marquee `*marquee`, made on the first fill (and again
  // when the panel's name node is another one) and measured again
  // whenever the name shown changes; the owner runs it every frame.
  // Returns the marquee, null without a name node. Nothing without a
  // panel or unit.
  static CommonLayout::ScrollText* FillSideInfo(LayoutAnime::LayoutNodeBase* panel,
                                                const Unit* unit,
                                                const Military::MachineWeapon& weapon, int rows,
                                                std::unique_ptr<CommonLayout::ScrollText>* marquee);
  // Ability line `index` of a unit panel (an "AbilityLoop" repetition):
  // its number in full-width digits and the switch "IsEnableAbility",
  // lit while IsAbilityRowEnabled.
  static void FillAbilityRow(LayoutAnime::LayoutNodeBase* row,
                             const Combat::BattleStackEntry* defender,
                             const Combat::BattleStackEntry* attacker, int index);
  // Whether the defender's machine has an ability or part that acts
  // against the attacker entry's weapon, with the EN its own action costs
  // and whether it guards. Line 0 also needs the defender free of the
  // status marker and an attacking unit without the ability seal (730).
  // False without either entry or without the defender's machine.
  static bool IsAbilityRowEnabled(const Combat::BattleStackEntry* defender,
                                  const Combat::BattleStackEntry* attacker, int index);

  int32_t GetStep() const { return step_; }
  uint8_t GetConfirmationFlags() const { return flags_; }
  uint8_t GetConfirmationFlags3() const { return flags3_; }

 private:
  void HandleInput(const TaskParam& param);
  void ChooseComputerReactions();
  void ChooseTargetReaction(Unit* unit, int attackingEntries, bool destroyed);
  // The target's computer supporters join its side: up to two support
  // attackers ready against the attacker when it counters, then the first
  // unit whose cover order names it and that is ready to guard it.
  void CallComputerSupporters(Unit* target);
  bool IsGroupForm() const;
  void StartBattle(bool onMap);
  // Counts frame time towards a presentation pause; true once over.
  bool Wait(const TaskParam& param);

  int32_t step_ = 0;
  BattleUnitStack* stack_ = nullptr;
  uint8_t flags_ = 0;
  uint8_t flags3_ = 0;
  float waited_ = 0.0f;
  bool endStackOnCancel_ = false;
  std::unique_ptr<GroupForecastPanel> groupPanel_;
};

}  // namespace TMap
