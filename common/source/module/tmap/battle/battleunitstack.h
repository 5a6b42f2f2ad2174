#pragma once
// The participants of one battle on the map before it is fought (task type
// 7; at most one, found by its type): the attacking side (the acting unit
// first, then its supporters) and the target side (the target first, then
// its supporters), each entry with its weapon and action. The combat rules
// build their resolver from it, for the forecast's hit rates and for the
// real battle. The target side holds at most one guarding supporter
// (action kind 4).
//
// The display copies put the guarding supporter of each side right after
// the main entry and decide which half of the screen each side takes: the
// attacker is on the player's half unless it is of the ENEMY1 army or its
// target is of the PLAYER, GUEST or FRIEND army.
//
// A stack made for the player's forecast (panel enabled) also shows the
// forecast panel, the layout "battleConfirmation" of the map's layout
// archive: both halves' main units with name, pilot, HP, EN, weapon (or
// action), power and hit rate (a name wider than its box runs as a
// marquee, one per half, advanced with the stack's frames), the
// supporters in loops under them, and
// the battle-animation buttons and close button while a forecast window
// (type 4) runs. A group attack's stack (either group flag) shows the
// layout "selectGroupAttackTarget" instead, while its targets are chosen:
// the first target's panel with the group's hit rate on it, and a slot
// for each further target the side may take, with its unit once chosen. The panel fades in once its
// layout is ready; HideRoot fades the whole panel, ShowPlayerSide the player half, SetForecastMode
// switches the enemy half on for the forecast (each over 0.2002 s on the
// map's timings). A layout that cannot be had leaves the stack working
// without a panel (one diagnostic line). Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/source/module/database/combatresolver.h"
#include "common/source/module/tmap/core/task/layouttask.h"
#include "common/source/module/tmap/core/timing/timinglistener.h"

namespace CommonLayout {
class ScrollText;
}
namespace LayoutAnime {
class LayAniPackage;
class LayoutNodeBase;
class LayoutNodeFolder;
}  // namespace LayoutAnime

namespace TMap {

class Unit;

using BattleStackEntry = Combat::BattleStackEntry;

class BattleUnitStack final : public LayoutTask, public TimingListener {
 public:
  static constexpr uint16_t kType = 7;
  static constexpr const char* kLayoutName = "battleConfirmation";
  static constexpr const char* kGroupLayoutName = "selectGroupAttackTarget";
  // The panel's draw priority and its fades.
  static constexpr int32_t kRootPriority = 3700;
  static constexpr float kFadeSeconds = 0.2002f;
  // The unit's script flag that keeps it out of a battle.
  static constexpr uint32_t kRestrictNoBattle = 1u << 7;

  // The capacities bound the two lists; the group flags choose the group
  // form of the forecast panel.
  BattleUnitStack(uint8_t attackerCapacity, uint8_t targetCapacity, bool groupA, bool panelEnabled,
                  bool groupB);

  ~BattleUnitStack() override;

  // The panel's layout; none for a stack without panel.
  const char* GetLayoutName() const override;
  // The panel, unless hidden or not set up: the display lists, then the
  // layout.
  void Draw(const TaskParam& param) override;
  void OnTiming(TimingParameter* timing) override;

  // Entry i, or null when i is outside the list.
  const BattleStackEntry* GetAttackerSideEntry(int i) const;
  const BattleStackEntry* GetTargetSideEntry(int i) const;
  const BattleStackEntry* GetLastTarget() const;
  // 0 when the entry was added; the capacity when the list is full (and
  // 1 for a second guarding supporter on the target side), nothing
  // changed. With `refresh` the hit rates are forecast again.
  int32_t PushAttacker(const BattleStackEntry& entry, bool refresh);
  int32_t PushTarget(const BattleStackEntry& entry, bool refresh);
  // The target side's capacity from now on (entries above it stay); the
  // reaction window narrows it to the supporters the defender may call.
  void SetTargetCapacity(uint8_t capacity) { targetCapacity_ = capacity; }
  uint8_t GetTargetCapacity() const { return targetCapacity_; }
  // The attacking side may take another entry; the target side another
  // target.
  bool HasAttackerRoom() const { return stack_.attackers.size() < attackerCapacity_; }
  bool HasTargetRoom() const { return stack_.targets.size() < targetCapacity_; }
  // Every target back to its unit alone (no weapon, the default action, no
  // flags): the reactions a closed forecast chose for them are forgotten.
  void ClearTargetReactions();
  // The last entry, removed; an entry without unit when the list is empty.
  BattleStackEntry PopAttacker();
  BattleStackEntry PopTarget();
  // A supporter after the target guards it (action kind 4).
  bool HasKind4Supporter() const;
  bool ContainsUnit(const Unit* unit) const;
  bool HasWarshipTarget() const;
  // An entry without a unit, or with a unit kept out of battles.
  bool HasMissingOrFlaggedUnit() const;
  // Keeps the target only.
  void TrimTargets();
  // Forecasts the exchange (hit rates only) and writes each attack's rate
  // to the entry of its attacker (its own rate) or else of its target
  // (the rate against it), on both sides.
  void RefreshHitRates();

  // The message id of an action's name: 1 -> 104690, 2 -> 104691,
  // 3 -> 104800, 4 -> 102680, 5 -> 104810, 6 -> 105804 for a unit with
  // state bit 4 else 105805; 0 (no text) for any other kind.
  static int32_t GetActionTextId(const Unit* unit, uint8_t kind);
  // The text of GetActionTextId; empty for none.
  static std::string GetActionText(const Unit* unit, uint8_t kind);

  // The display copies and the halves they are drawn on (see above).
  void PrepareDisplayLists();
  const std::vector<BattleStackEntry>& GetPlayerSideList() const { return *playerSideList_; }
  const std::vector<BattleStackEntry>& GetEnemySideList() const { return *enemySideList_; }
  // The entry of each half that receives the other half's attacks.
  const BattleStackEntry* GetPlayerSideDefender() const { return playerSideDefender_; }
  const BattleStackEntry* GetEnemySideDefender() const { return enemySideDefender_; }
  bool IsAttackerOnPlayerSide() const { return (flags2_ & kFlag2AttackerOnPlayerSide) != 0; }
  // The switch of an ability line of a half's info panel: whether that
  // half's defender has an ability or part that acts against the opposite
  // half's entry `index` (its weapon, with the defender's own action's EN
  // cost and guard). Line 0 also needs the defender free of the status
  // marker and an opposite unit without the ability seal (730).
  bool IsAbilityLineEnabled(bool playerHalf, int index) const;

  // The group power of the attacking side (at least 100 each), for the
  // targets' count, rounded down to a multiple of 100: A the whole side's
  // attack, B the crew attack of a warship.
  int32_t EstimateScoreA() const;
  int32_t EstimateScoreB() const;

  // The panel. ShowPlayerSide, HideRoot and SetForecastMode only note the
  // wish until the panel is set up; then they fade (see above).
  void ShowPlayerSide(bool show);
  void HideRoot(bool hide);
  void SetForecastMode(bool on);
  // The arrows' blink clock: on starts (or keeps) it looping; off lets the
  // running cycle run out.
  void StartArrowBlink(bool on);
  bool IsForecastModeChanging() const;
  bool IsRootFading() const;
  // Written by the forecast window: the battle can be shown as a scene.
  void SetSceneAvailable(bool available);
  // The supporter-slot flag, written while a support menu's cursor rests
  // on a support command (the reaction window's for the defender, the
  // target selection's for the attacker): a side is about to take a
  // supporter.
  void SetSupportPreview(bool on) {
    flags2_ =
        static_cast<uint8_t>(on ? flags2_ | kFlag2SupportPreview : flags2_ & ~kFlag2SupportPreview);
  }
  bool IsSupportPreview() const { return (flags2_ & kFlag2SupportPreview) != 0; }
  // The group form's current target: the last chosen one, marked while the
  // group attack's menu is open for it (the display flag); the menu's
  // owner and the camera's return to the menu follow it. A forecast that
  // closes clears the flag (the menu marks it again as it reopens); taking
  // the marked target out clears it too.
  void MarkCurrentTarget();
  void ClearCurrentMark() { flags2_ = static_cast<uint8_t>(flags2_ & ~kFlag2CurrentMarked); }
  bool IsCurrentMarked() const { return (flags2_ & kFlag2CurrentMarked) != 0; }
  // The marked target's entry; null while none is marked.
  const BattleStackEntry* GetCurrentTarget() const;

  // The marquee of a half's unit name; null until that half was filled.
  const CommonLayout::ScrollText* GetNameMarquee(bool playerHalf) const {
    return playerHalf ? playerInfoText_.get() : enemyInfoText_.get();
  }

  const Combat::BattleUnitStack& GetStack() const { return stack_; }
  uint8_t GetFlags() const { return flags_; }
  uint8_t GetFlags2() const { return flags2_; }

  static constexpr uint8_t kFlagGroupA = 1u << 0;
  static constexpr uint8_t kFlagGroupB = 1u << 1;
  static constexpr uint8_t kFlagPlayerSideShown = 1u << 2;
  static constexpr uint8_t kFlagPanelEnabled = 1u << 3;
  static constexpr uint8_t kFlagPanelReady = 1u << 4;
  static constexpr uint8_t kFlagForecastMode = 1u << 5;
  static constexpr uint8_t kFlag2PanelHidden = 1u << 1;
  static constexpr uint8_t kFlag2AttackerOnPlayerSide = 1u << 2;
  static constexpr uint8_t kFlag2SceneAvailable = 1u << 3;
  static constexpr uint8_t kFlag2SupportPreview = 1u << 4;
  static constexpr uint8_t kFlag2CurrentMarked = 1u << 5;

 protected:
  void OnLayoutReady(const TaskParam& param) override;
  // Runs both halves' name marquees.
  void OnUpdate(const TaskParam& param) override;
  void OnTerminate(const TaskParam& param) override;

 private:
  // Timing ids of the panel.
  enum TimingId : int32_t {
    kTimingClockA = 0,
    kTimingClockB = 1,
    kTimingForecastOn = 2,
    kTimingForecastOff = 3,
    kTimingBlink = 4,
    kTimingRootShow = 5,
    kTimingRootHide = 6,
    kTimingSideShow = 7,
    kTimingSideHide = 8,
  };

  bool IsPanelSetUp() const;
  // The bound layout package while the layout manager holds it, else null.
  LayoutAnime::LayAniPackage* Panel() const;
  bool IsGroupForm() const;
  // The node's alpha x 255; 0 without the node.
  float NodeAlpha255(const char* node) const;
  // Starts the fade timing unless it runs.
  void StartFade(int32_t id);
  void SetNodeAlpha(const char* node, float alpha);
  void SetUpPanel();
  // The group form: the first target with the group's hit rate on it, and
  // a slot for each further target the side may take (its unit once
  // chosen).
  void SetUpGroupPanel();
  void RefreshGroupPanel();
  void FillGroupSlot(int index);
  // The loop callbacks of the panel.
  void RefreshPanel();
  void FillSupporter(bool playerHalf, int index);
  void FillAbilityLine(LayoutAnime::LayoutNodeBase* line, bool playerHalf, int index);
  void FillUnitInfo(LayoutAnime::LayoutNodeBase* panel, const BattleStackEntry& entry, int rows,
                    std::unique_ptr<CommonLayout::ScrollText>* marquee);
  void BindPanelButtons();
  int32_t EstimateScore(bool crew) const;

  uint8_t attackerCapacity_;
  uint8_t targetCapacity_;
  Combat::BattleUnitStack stack_;
  std::vector<BattleStackEntry> shownAttackers_;
  std::vector<BattleStackEntry> shownTargets_;
  const std::vector<BattleStackEntry>* playerSideList_ = &shownAttackers_;
  const std::vector<BattleStackEntry>* enemySideList_ = &shownTargets_;
  const BattleStackEntry* playerSideDefender_ = nullptr;
  const BattleStackEntry* enemySideDefender_ = nullptr;
  uint8_t flags_ = 0;
  uint8_t flags2_ = kFlag2PanelHidden;
  // The target side's entry MarkCurrentTarget marked.
  size_t currentTarget_ = 0;
  // The name marquees of the player and the enemy half's unit panels.
  std::unique_ptr<CommonLayout::ScrollText> playerInfoText_;
  std::unique_ptr<CommonLayout::ScrollText> enemyInfoText_;
};

}  // namespace TMap
