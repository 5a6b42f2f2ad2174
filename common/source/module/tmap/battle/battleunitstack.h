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
// target is of the PLAYER, GUEST or FRIEND army. Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "common/source/module/database/combatresolver.h"
#include "common/source/module/tmap/core/task/maptask.h"

namespace TMap {

class Unit;

using BattleStackEntry = Combat::BattleStackEntry;

class BattleUnitStack final : public Task {
 public:
  static constexpr uint16_t kType = 7;
  // The unit's script flag that keeps it out of a battle.
  static constexpr uint32_t kRestrictNoBattle = 1u << 7;

  // The capacities bound the two lists; the group flags choose the group
  // form of the forecast panel.
  BattleUnitStack(uint8_t attackerCapacity, uint8_t targetCapacity, bool groupA, bool panelEnabled,
                  bool groupB);

  void Update(const TaskParam& param) override;

  // Entry i, or null when i is outside the list.
  const BattleStackEntry* GetAttackerSideEntry(int i) const;
  const BattleStackEntry* GetTargetSideEntry(int i) const;
  const BattleStackEntry* GetLastTarget() const;
  // 0 when the entry was added; the capacity when the list is full (and
  // 1 for a second guarding supporter on the target side), nothing
  // changed. With `refresh` the hit rates are forecast again.
  int32_t PushAttacker(const BattleStackEntry& entry, bool refresh);
  int32_t PushTarget(const BattleStackEntry& entry, bool refresh);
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

  const Combat::BattleUnitStack& GetStack() const { return stack_; }
  uint8_t GetFlags() const { return flags_; }

 private:
  static constexpr uint8_t kFlagGroupA = 1u << 0;
  static constexpr uint8_t kFlagGroupB = 1u << 1;
  static constexpr uint8_t kFlagPanelEnabled = 1u << 3;
  static constexpr uint8_t kFlag2PanelHidden = 1u << 1;
  static constexpr uint8_t kFlag2AttackerOnPlayerSide = 1u << 2;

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
};

}  // namespace TMap
