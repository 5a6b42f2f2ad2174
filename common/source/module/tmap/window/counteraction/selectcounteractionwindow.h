#pragma once
// The reaction window (task type 89): when a computer-controlled unit
// attacks one of the player's units, the battle's stack is built first and
// this window asks the player how the attacked unit answers. It lists the
// unit's choices (counter-attack, defend, evade; see BuildCounterChoices),
// writes the one under the cursor into the stack's defender entry at once
// (the forecast behind it follows the cursor) and, on decide:
//   - counter-attack opens the weapon list for the unit with the attacker
//     as fixed target; the weapon chosen is written with the reaction;
//   - evade goes on without a weapon;
//   - defend opens the battle forecast at once.
// After a counter-attack or an evade, units of the defender's command area
// may join (the support menu): support attackers (after a counter-attack)
// strike back with a weapon of their own, one support defender takes the
// hits in the defender's place. The menu's first item opens the forecast;
// close (or cancel) takes the last step back, undo drops every supporter.
// A unit without a group slot gets no supporters, and none are offered
// when the stack already held two targets when the window was made.
//
// Backing out of the forecast, the weapon list or a support pick returns
// to where it was opened from (`history`). A unit without choices (not on
// the player's side) has "no reaction" written and the forecast opens at
// once. The forecast ends this window when the battle starts; the window
// never ends on its own otherwise, except when the stack it writes to goes
// away (one diagnostic line), so the attack always reaches its battle or
// its end.
//
// While the list is on screen the map around it is darkened (fading in
// with the list) and the attacker is framed by a lock-on mark in the
// reaction window's marker colour of the map constants (the unit's own
// side colour when the constants give none); both go with the list. The
// panel above the list is the forecast's unit panel for the attacked unit
// (army, chips, name, pilot, HP and EN, without the weapon line), its name
// running as a marquee when it is wider than its box, and six ability
// lines: line i lights while an ability or part of the unit acts against
// the weapon of the attacking side's entry i. While the support menu's cursor
// rests on support attack or support defence, the stack's support-preview
// flag is set for the forecast panel.
//
// The layout "counterWindow" comes from the map's layout archive and stays
// with the layout manager. A layout that cannot be had leaves the window
// working on keys without a picture. Main thread only.

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "common/source/module/database/records.h"
#include "common/source/module/tmap/battle/counteraction.h"
#include "common/source/module/tmap/core/task/layouttask.h"
#include "common/source/module/tmap/window/menu/commandmenu.h"

namespace LayoutAnime {
class LayAniPackage;
class LayoutNodeLoop;
}  // namespace LayoutAnime
namespace CommonLayout {
class ScrollText;
}

namespace TMap {

class BattleUnitStack;
class DarkRangeRenderer;
class LockonEffectRenderer;
class Unit;

class SelectCounterActionWindow final : public LayoutTask,
                                        public Task::EventListener,
                                        public CommandMenu::Listener {
 public:
  static constexpr uint16_t kTypeId = 89;
  static constexpr const char* kLayoutName = "counterWindow";
  // The first-time explanation of the reactions.
  static constexpr int32_t kTutorialId = 600060;
  static constexpr float kFadeSeconds = 0.2f;

  enum State : uint8_t {
    kEnter = 0,
    kFadingIn = 1,
    kTutorial = 2,
    kReady = 3,
    kChoosing = 4,
    kSupportMenu = 5,
    kWaiting = 6,
  };

  // The support menu's commands.
  static constexpr uint16_t kForecastCommand = 1020;
  static constexpr uint16_t kSupportAttackCommand = 1022;
  static constexpr uint16_t kSupportDefenseCommand = 1023;
  static constexpr uint16_t kUndoCommand = 1036;
  static constexpr uint16_t kNoSupport = 0xFFFF;
  // The support pick's help line and decide sound.
  static constexpr int32_t kSupportHelpLine = 5100;
  static constexpr const char* kSupportPickSound = "sb10140.hqa";

  // `owner` is the attacked unit, `attacker` the attacking one; `stack`
  // holds the battle (null: the map's battle stack, type 7).
  SelectCounterActionWindow(Unit* owner, Unit* attacker, BattleUnitStack* stack = nullptr);
  ~SelectCounterActionWindow() override;

  const char* GetLayoutName() const override { return kLayoutName; }
  void GetInformationMessageId(int32_t* messageId, int32_t* hideCount) override;

  // Task::EventListener: the weapon list and the forecast report here.
  bool OnTaskEnd(Task* task) override;
  void OnTaskRemoved(Task* task) override;

  // CommandMenu::Listener: the support menu.
  bool IsReady(CommandMenu* menu) override;
  void OnCommandFocus(CommandMenu* menu, uint16_t command, Unit* owner) override;
  void OnCommandDecide(CommandMenu* menu, uint16_t command, Unit* owner, uintptr_t data) override;
  void OnMenuClose(CommandMenu* menu) override;

  const std::vector<CounterChoice>& GetChoices() const { return choices_; }
  int GetCursor() const { return cursor_; }
  uint8_t GetWindowState() const { return state_; }
  const std::deque<uint8_t>& GetHistory() const { return history_; }
  Unit* GetOwner() const { return owner_; }
  Unit* GetAttacker() const { return attacker_; }
  const std::vector<Unit*>& GetSupportAttackCandidates() const { return supportAttackCandidates_; }
  const std::vector<Unit*>& GetSupportDefenseCandidates() const {
    return supportDefenseCandidates_;
  }
  const std::vector<Unit*>& GetSupportAttackRemaining() const { return supportAttackRemaining_; }
  const std::vector<Unit*>& GetSupportDefenseRemaining() const { return supportDefenseRemaining_; }
  uint16_t GetPendingSupport() const { return pendingSupport_; }
  // The lock-on mark over the attacker and the darkening of the map.
  const LockonEffectRenderer* GetLockOn() const { return lockOn_.get(); }
  const DarkRangeRenderer* GetDarkRenderer() const { return darkRenderer_.get(); }
  // The marquee of the panel's unit name; null until the layout is bound.
  const CommonLayout::ScrollText* GetNameMarquee() const { return unitName_.get(); }

 protected:
  void OnInitialize(const TaskParam& param) override;
  void OnUpdate(const TaskParam& param) override;
  // After the layout: the darkening, then the lock-on mark.
  void OnDraw(const TaskParam& param) override;
  void OnLayoutReady(const TaskParam& param) override;
  void OnTerminate(const TaskParam& param) override;

 private:
  // The stack held two or more targets at construction: no support.
  static constexpr uint8_t kFlagManyTargets = 0x01;
  // The next support menu keeps the command view's cursor option.
  static constexpr uint8_t kFlagMenuCursorOption = 0x02;
  // The next support menu brings the camera back to the last target.
  static constexpr uint8_t kFlagRefocus = 0x04;
  static constexpr uint8_t kFlagPointerDecide = 0x08;

  uint8_t CurrentKind() const;
  void SetDefenderEntry(const Military::MachineWeapon& weapon);
  void Choose(const TaskParam& param);
  void Decide();
  void OpenWeaponWindow(Unit* unit);
  void OpenForecast();
  void OpenSupportMenu();
  void RemoveLastSupporter();
  // Takes `unit` off both remaining lists.
  void ForgetSupporter(const Unit* unit);
  size_t CountTargets() const;
  void FocusLastTarget();
  // Pops the state to return to (entrance when none).
  uint8_t PopHistory();
  // The next menu keeps the command view's zoom.
  void KeepCommandZoom(CommandMenu* menu);
  // Back to the state the last sub-window was opened from.
  void ReturnTo(uint8_t state);
  void DrawRow(int row);
  void SetAlpha(float alpha);
  // The panel over the list for the attacked unit, then its name's
  // marquee runs `seconds` on.
  void FillPanel(float seconds);
  // The panel's ability lines; null without the layout.
  LayoutAnime::LayoutNodeLoop* AbilityLines() const;
  void SetSupportPreview(bool on);
  void Show(bool shown);
  void UnbindLayout();
  bool StackAlive() const;

  Unit* owner_;
  Unit* attacker_;
  std::vector<CounterChoice> choices_;
  BattleUnitStack* stack_;
  std::deque<uint8_t> history_;
  uint8_t state_ = kEnter;
  int cursor_ = 0;
  std::vector<Unit*> supportAttackCandidates_;
  std::vector<Unit*> supportDefenseCandidates_;
  std::vector<Unit*> supportAttackRemaining_;
  std::vector<Unit*> supportDefenseRemaining_;
  uint16_t pendingSupport_ = kNoSupport;
  // The sub-window this window listens to while in kWaiting, and the
  // support menu while it is open.
  Task* child_ = nullptr;
  CommandMenu* menu_ = nullptr;
  uint8_t flags_ = 0;
  float fade_ = 0.0f;
  bool bound_ = false;
  std::unique_ptr<DarkRangeRenderer> darkRenderer_;
  std::unique_ptr<LockonEffectRenderer> lockOn_;
  std::unique_ptr<CommonLayout::ScrollText> unitName_;
};

}  // namespace TMap
