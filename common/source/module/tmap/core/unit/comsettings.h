#pragma once
// What the computer player reads of a unit and what the stage data and the
// stage script set for it: when it acts, whom it attacks or spares, where
// it stays, patrols or follows, and its personality for weapon choices.
// Plain values; the unit keeps one record (`Unit::com`). Main thread only.

#include <array>
#include <cstdint>
#include <span>

namespace TMap {

class Unit;

struct ComSettings {
  static constexpr int kSlotCount = 3;
  static constexpr int kLoopPointCount = 9;

  // `targetRules` bits.
  static constexpr uint16_t kRuleScriptedOnly = 1u << 0;
  static constexpr uint16_t kRuleNoAttackOnLink = 1u << 1;
  static constexpr uint16_t kRuleNotLastTarget = 1u << 2;
  static constexpr uint16_t kRuleGuardRangeOnly = 1u << 4;
  // `aiFlags` bits.
  static constexpr uint16_t kAiInitialStay = 1u << 0;
  static constexpr uint16_t kAiStayAfterPatrol = 1u << 2;
  static constexpr uint16_t kAiInitialHalfMove = 1u << 3;
  static constexpr uint16_t kAiBerserk = 1u << 5;

  // Release kinds of `stayRelease` and `halfMoveRelease` beyond the turn
  // and range rules the planner applies: the battle control releases a
  // unit waiting for the destruction of the unit numbered `stayTurns`
  // (`halfMoveTurns`), or for a battle between the units numbered
  // `stayTurns` and `stayValue` (`halfMoveTurns` and `halfMoveValue`).
  static constexpr uint8_t kReleaseOnDestroyed = 4;
  static constexpr uint8_t kReleaseOnBattle = 5;

  // Target kinds of `attackKinds` and `avoidKinds`.
  static constexpr uint8_t kTargetPlayerOrGuest = 1;
  static constexpr uint8_t kTargetPlayer = 2;
  static constexpr uint8_t kTargetGuest = 3;
  static constexpr uint8_t kTargetEnemy1 = 4;
  static constexpr uint8_t kTargetEnemy2 = 5;
  static constexpr uint8_t kTargetUnitNumber = 6;
  static constexpr uint8_t kTargetLastOption = 7;
  static constexpr uint8_t kTargetFirstOption = 8;
  static constexpr uint8_t kTargetNearest = 9;
  static constexpr uint8_t kTargetGroupMaster = 10;

  uint16_t actionOrder = 0;
  uint8_t weaponTrend = 4;  // 0..5, other values: a random weapon
  int8_t launchPlatform = -1;
  uint8_t retreatHpPercent = 0;
  uint16_t targetRules = 0;
  uint8_t guardRange = 0;
  std::array<uint8_t, kSlotCount> attackKinds{};
  std::array<int16_t, kSlotCount> attackNumbers{};
  std::array<uint8_t, kSlotCount> avoidKinds{};
  std::array<int16_t, kSlotCount> avoidNumbers{};
  std::array<uint8_t, kLoopPointCount> loopMaps{};
  std::array<uint8_t, kLoopPointCount> loopX{};
  std::array<uint8_t, kLoopPointCount> loopY{};
  uint8_t loopCountLimit = 0;
  uint8_t stayRelease = 0;
  int16_t stayTurns = 0;
  int16_t stayValue = 0;
  uint8_t followKind = 0;
  int16_t followNumber = 0;
  uint16_t aiFlags = 0;
  bool stay = false;
  uint16_t stayCounter = 0;
  bool patrol = false;
  uint8_t loopCount = 0;
  uint16_t loopIndex = 0;
  uint16_t loopRounds = 0;
  bool halfMove = false;
  uint8_t halfMoveRelease = 0;
  int16_t halfMoveTurns = 0;
  // The second unit number of half-move release kind 5.
  int16_t halfMoveValue = 0;
  uint16_t halfMoveCounter = 0;
  uint8_t preferKind = 0;  // personality 1..9
  Unit* lastTarget = nullptr;
  Unit* followTarget = nullptr;
  // Set by the player's raid command on the unit whose group then acts by
  // itself; the computer's raid turn reads and clears it.
  bool raidMark = false;

  bool HasScriptedMovement() const {
    return stay || (aiFlags & kAiBerserk) != 0 || patrol || followKind != 0;
  }
  bool HasScriptedTargets() const {
    return (targetRules & kRuleScriptedOnly) != 0 || attackKinds[0] != 0 || attackKinds[1] != 0 ||
           attackKinds[2] != 0;
  }
};

// The settings' stored form: their places in the unit's override blocks,
// which the stage data fills and the map's save carries (26 bytes of the
// second block, 52 of the third, 44 of the fourth). The second block holds
// the target rules, the retreat threshold, the guard range and the attack
// and spare slots; the third the patrol points, the lap limit, the
// half-move and stay rules, the follow rule and the AI flags; the fourth
// the running states (staying and its turns, patrolling, the route's
// length, the points reached and the laps, the half move and its turns)
// and the personality. The unit keeps the settings in `Unit::com`; these
// move them between the two forms. Bytes of the blocks that hold no
// setting are left alone.
void ReadComSettings(std::span<const uint8_t, 26> second, std::span<const uint8_t, 52> third,
                     std::span<const uint8_t, 44> fourth, ComSettings* com);
void WriteComSettings(const ComSettings& com, std::span<uint8_t, 26> second,
                      std::span<uint8_t, 52> third, std::span<uint8_t, 44> fourth);

}  // namespace TMap
