#pragma once
// The player's input state between choosing a weapon and the battle
// forecast (type 88). The weapon window (type 91, an AttackWeaponSource)
// opens it and stays alive underneath. The player points the cursor at an
// opponent in the weapon's reach: the cursor takes its attack look on a
// bright opponent, both units turn to face each other, the units of the
// attacker's command area that may support light up and the rest of the
// map dims. The previous and next buttons (when the options give them this
// use) step through the weapon's targets in reading order; unless the
// options keep the cursor where it is, it starts on the nearest target. A
// click on another cell moves the cursor there; a click on the cursor's
// own cell confirms like the decide button.
//
// Confirming a target with possible supporters opens a menu: attack,
// support (while the attacking side has room: the player points at one of
// the lit supporters and chooses its weapon against the target in a second
// weapon window, type 92), close, and undo (once two supporters are in:
// all are dropped and the player points at a supporter again). Without
// supporters, or on the attack item, the choice goes to the battle
// forecast. Cancel undoes one step: a supporter, a menu, the target, then
// back to the weapon window.
//
// The weapon's hit rates (type 23) give way to the menu and the forecast
// from the confirm until the state points again.
//
// The participants live in the battle unit stack (type 7), which this
// state makes once it first points at a target and keeps to its end: the
// attacker (the rider when the unit carries one) with the window's weapon
// (flagged when the cursor is on a warship's own cell) against the
// pointed target, then each supporter picked with its weapon. Its panel
// shows the attacker's half while the player points at a target, in the
// menu and while a supporter is chosen: the weapon, its power and the hit
// rate against the pointed target, and the supporters in their slots. The
// support item under the menu's cursor flags the panel's supporter slot.
// The forecast is made over this one stack by the maker installed with
// SetForecastFactory; it gets this state as its listener and its end
// (type 4) brings the state back to where it was confirmed (pointing, or
// the menu with the supporters kept); the stack then stays for the next
// forecast. Without a maker a confirm is refused with one diagnostic line.
//
// The group form (made with the group's members and targets by the group
// attack's weapon window): the warship or raid group member attacks with
// every member, each with its own first usable weapon, and the player
// chooses one or more of the group targets. Its stack is made with the
// state, the whole group on its attacking side and room for one target
// per attack; each chosen target joins its target side (a cancel takes
// the last one out again), and its panel shows the chosen targets and the
// open slots while the player points at another (not under the menu). The
// forecast is made over this stack; when it closes the menu comes back
// with the targets kept and the reactions the forecast chose forgotten. Pointing shows the attack
// look on a lit group target (the aimed look and a tint on a warship); its marker stands in for the
// group's own (type 48, left by the unit's menu), which stays over the targets still to be chosen
// until the first menu opens; confirming one opens a menu: more targets (while a target that is no
// warship is left and the group has attackers for it), attack, close, and undo (once two are
// chosen: all are dropped). A chosen target is dimmed; once the first chosen is no warship,
// warships may not join it. While the player points, the members blink (shown from 0.4 s of each
// 0.75 s). Cancel undoes one step; past the first target it ends the group attack's window with the
// selection. While more members remain than one target takes, each chosen target that is no warship
// shows its order number on its cell. Main thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "common/source/module/database/records.h"
#include "common/source/module/tmap/core/utility/cellpos.h"
#include "common/source/module/tmap/playerturn/input/mapcontrolleroperation.h"

namespace TMap {

class AttackWeaponSource;
class BattleUnitStack;
class DarkRangeRenderer;
class DisplayGroupAttackNumber;
class LockonEffectRenderer;
class Map;
class PlayerGroupAttackPanel;
class Unit;

// A unit the player added to the attacking side, with its weapon.
struct AttackSupporter {
  Unit* unit = nullptr;
  Military::MachineWeapon weapon;
};

// A battle as the stack is filled from it (AddBattleStack): the group
// form's forecast and the computer's attacks.
struct AttackChoice {
  Unit* attacker = nullptr;
  Military::MachineWeapon weapon;
  // The cursor was on a warship's own cell (its origin) when confirmed.
  bool fromOrigin = false;
  Unit* target = nullptr;
  // The supporters the player picked, in order; in a group attack the
  // members, each with its first usable weapon.
  std::vector<AttackSupporter> supporters;
  // A group attack: its kind and every chosen target in order (`target`
  // is the first); empty otherwise.
  uint8_t group = 0;
  std::vector<Unit*> targets;

  static constexpr uint8_t kNoGroup = 0;
  static constexpr uint8_t kWarshipGroup = 1;
  static constexpr uint8_t kRaidGroup = 2;
};

class SelectAttackTarget final : public MapControllerOperation {
 public:
  static constexpr uint16_t kTypeId = 88;
  static constexpr uint16_t kForecastType = 4;

  bool IsRangeDisplayAllowed() const override { return false; }
  // The weapon window of a supporter.
  static constexpr uint16_t kSupporterWeaponType = 92;
  static constexpr int32_t kHelpChooseTarget = 4970;
  static constexpr int32_t kHelpChooseSupporter = 5100;
  // The stack's target side: the target and two supporters.
  static constexpr uint8_t kTargetSide = 3;

  enum Mode : uint8_t {
    kChooseTarget = 0,
    kTargetChosen = 1,  // the attack menu
    kChooseSupporter = 2,
    kChooseGroupTarget = 3,
    kGroupTargetChosen = 4,  // the group attack's menu
  };
  // The group members are shown from this far into each blink.
  static constexpr float kBlinkSeconds = 0.75f;
  static constexpr float kBlinkShownFrom = 0.4f;
  // The attack menu's items.
  static constexpr uint16_t kAttackItem = 1020;
  static constexpr uint16_t kSupportItem = 1021;
  static constexpr uint16_t kUndoItem = 1036;
  static constexpr uint16_t kMoreTargetsItem = 1024;

  // The battle forecast (type 4) over the stack; null when it cannot be
  // made.
  using ForecastFactory = Task* (*)(BattleUnitStack* stack);
  static void SetForecastFactory(ForecastFactory factory);
  static ForecastFactory GetForecastFactory();

  explicit SelectAttackTarget(Unit* attacker);
  // The group form: `members` attack with the attacker, `targets` are the
  // ones it may choose (both copied; null for the ordinary form).
  SelectAttackTarget(Unit* attacker, const std::vector<Unit*>* members,
                     const std::vector<Unit*>* targets);
  ~SelectAttackTarget() override;

  void Initialize(const TaskParam& param) override;
  void Update(const TaskParam& param) override;
  // The lock-on markers over the target and its supporters.
  void Draw(const TaskParam& param) override;
  void Terminate(const TaskParam& param) override;
  // Back from the forecast: the group panel shows the targets left.
  void Resume() override;
  void GetInformationMessageId(int32_t* messageId, int32_t* hideCount) override;
  // While the state has the focus and points at targets.
  bool FocusQueryPrimary() const;

  // The attack menu: the support item under its cursor flags the stack's
  // supporter slot.
  void OnCommandFocus(CommandMenu* menu, uint16_t command, Unit* owner) override;
  void OnCommandDecide(CommandMenu* menu, uint16_t command, Unit* owner, uintptr_t data) override;
  void OnMenuClose(CommandMenu* menu) override;
  // The forecast or a supporter's weapon window closed.
  bool OnTaskEnd(Task* task) override;

  Mode GetMode() const { return mode_; }
  Unit* GetAttacker() const { return attacker_; }
  Unit* GetTarget() const { return target_; }
  // The units that may still support the attack on the target.
  const std::vector<Unit*>& GetSupporters() const { return supporters_; }
  // The supporters picked so far, in order (the stack's attacking side
  // after the attacker).
  std::vector<AttackSupporter> GetPicked() const;
  // The battle unit stack while it lives (null before the first target
  // was pointed at and once ended).
  BattleUnitStack* GetStack() const;
  // The attacking side's size for the attacker: a raid group member or
  // its group's master takes five supporters, a unit of a group slot or a
  // warship two, any other unit none.
  static uint8_t AttackingSideFor(const Unit* attacker);
  // The unit last under the cursor while pointing at a supporter.
  Unit* GetHovered() const { return hovered_; }
  // The group form: its kind, targets chosen so far, and the number of
  // attackers a target needs (members, plus the member itself in a raid).
  uint8_t GetGroupKind() const { return group_; }
  bool IsGroupAttack() const { return group_ != AttackChoice::kNoGroup; }
  // The chosen targets: the target side of the stack.
  std::vector<Unit*> GetChosenTargets() const;
  int GetGroupCount() const;
  // The group's power: each attacker's first usable weapon, as the
  // battle stack takes them.
  int32_t GetGroupPower() const;
  // The group attack's side panel while it is shown (null otherwise).
  PlayerGroupAttackPanel* GetGroupPanel() const { return panel_; }
  // The markers over the pointed target and over its supporters; null
  // while there is none.
  const LockonEffectRenderer* GetTargetMarker() const { return targetMarker_.get(); }
  const LockonEffectRenderer* GetSupporterMarkers() const { return supporterMarkers_.get(); }
  // The chosen group targets' order numbers; null until a target is chosen
  // while more members remain than one target takes.
  const DisplayGroupAttackNumber* GetGroupNumbers() const { return groupNumber_.get(); }

 protected:
  void OnPrevAReleased() override;
  void OnNextAReleased() override;
  void OnPrevBReleased() override;
  void OnNextBReleased() override;
  void OnCancel(Unit* unit) override;
  void OnDecide(Unit* unit) override;
  void OnPointerInput(const Input::MouseState& mouse) override;
  void OnPointerSecondary(const Input::MouseState& mouse) override;

 private:
  AttackWeaponSource* FindWeaponSource() const;
  Task* FindWeaponWindow() const;
  // True when the frame's input is spent (a first-time tutorial opened).
  bool HoverTarget();
  void CycleTarget(bool forward);
  void FocusNearestTarget();
  // The cursor to the first cell of the unit's footprint the weapon takes.
  void MoveCursorToUnit(const Unit* unit, float seconds);
  void HoverSupporter();
  void Confirm();
  void ConfirmTarget();
  void ConfirmSupporter();
  void Cancel();
  void OpenAttackMenu();
  void StartForecast();
  void EnterMode(Mode mode);
  void PopMode();
  void UndoSupporters();
  void SupporterWeaponClosed(Task* window);
  void ResetSupporters();
  void DropSupporters();
  // Shows or hides the weapon window's marker over one unit.
  void ShowWeaponMarker(Unit* unit, bool shown);
  // Shows or hides the group attack's marker (type 48) over one target.
  void ShowGroupMarker(Unit* unit, bool shown);
  void RestoreTargetColor();
  bool IsSettled() const;
  bool AttackingSideHasRoom() const;
  // The origin-cell flag of the stack's attacker entry.
  bool AttackerFromOrigin() const;
  // The stack, made when there is none yet.
  BattleUnitStack* EnsureStack();
  // The stack holds the attacker and `target` alone; with a null target
  // it is emptied and its panel half hidden.
  void PointStack(Unit* target);
  // Ends the stack (once the choice is abandoned).
  void EndStack();
  // The group form's stack, made with the state: the whole group on the
  // attacking side, room for one target per attack.
  void MakeGroupStack();
  // The group form.
  bool IsGroupTarget(const Unit* unit) const;
  bool IsChosen(const Unit* unit) const;
  void HoverGroupTarget(float deltaTime);
  void ConfirmGroupTarget();
  void OpenGroupMenu();
  void OnGroupCommand(uint16_t command);
  void ClearGroupMarks();
  // The target the group menu is for: the stack's current one, else the
  // last chosen; null before any.
  Unit* CurrentGroupTarget() const;
  void OpenGroupPanel();
  // The cursor's lock-on count (targets chosen of those the group may
  // lock) and the panel's lock value follow the chosen targets.
  void UpdateGroupCounters();
  void ShowMembers();
  bool AcceptsCell(CellPos cell) const;

  Mode mode_ = kChooseTarget;
  Unit* attacker_ = nullptr;
  Map* map_ = nullptr;
  uint8_t direction_ = 0;
  Unit* target_ = nullptr;
  CellPos lastCell_ = CellPos::None();
  std::vector<Mode> modeStack_;
  std::vector<Unit*> supporters_;
  uint8_t group_ = AttackChoice::kNoGroup;
  std::vector<Unit*> groupTargets_;
  PlayerGroupAttackPanel* panel_ = nullptr;
  float blink_ = 0.0f;
  bool membersShown_ = true;
  // The candidate each supporter was picked as (a platform for its rider).
  std::vector<Unit*> pickedFrom_;
  // Warships set aside while a warship supports a unit that is none (one
  // warship supports at most); they come back when it is dropped.
  std::vector<Unit*> setAsideWarships_;
  Unit* hovered_ = nullptr;
  // The supporters' look has been set up for pointing at them.
  bool supportersShown_ = false;
  bool fromOrigin_ = false;
  // The aim from a warship's own cell has not been explained yet.
  bool aimTutorialPending_ = false;
  bool menuOpen_ = false;
  Task* forecast_ = nullptr;
  // A group attack's forecast suspended the move selection and the top
  // state; the top state is resumed when the forecast closes (or this
  // state ends under it).
  bool inputStatesPaused_ = false;
  void ResumeTopState();
  Task* supporterWindow_ = nullptr;
  BattleUnitStack* stack_ = nullptr;
  std::unique_ptr<LockonEffectRenderer> targetMarker_;
  std::unique_ptr<LockonEffectRenderer> supporterMarkers_;
  std::unique_ptr<DarkRangeRenderer> dark_;
  std::unique_ptr<DisplayGroupAttackNumber> groupNumber_;
};

}  // namespace TMap
