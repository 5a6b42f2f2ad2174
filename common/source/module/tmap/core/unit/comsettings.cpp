// The computer player's settings in their stored form (see comsettings.h):
// little-endian words, one place per setting.

#include "common/source/module/tmap/core/unit/comsettings.h"

namespace TMap {

namespace {

// Second block.
constexpr size_t kTargetRulesAt = 2;
constexpr size_t kRetreatAt = 1;
constexpr size_t kGuardRangeAt = 4;
constexpr size_t kAttackKindsAt = 6;
constexpr size_t kAttackNumbersAt = 10;
constexpr size_t kAvoidKindsAt = 16;
constexpr size_t kAvoidNumbersAt = 20;
// Third block: the points' maps, x and y in three runs of nine.
constexpr size_t kLoopMapsAt = 0;
constexpr size_t kLoopXAt = 9;
constexpr size_t kLoopYAt = 18;
constexpr size_t kLoopLimitAt = 27;
constexpr size_t kHalfMoveReleaseAt = 28;
constexpr size_t kHalfMoveTurnsAt = 30;
constexpr size_t kHalfMoveValueAt = 32;
constexpr size_t kStayReleaseAt = 34;
constexpr size_t kStayTurnsAt = 36;
constexpr size_t kStayValueAt = 38;
constexpr size_t kFollowKindAt = 40;
constexpr size_t kFollowNumberAt = 42;
constexpr size_t kAiFlagsAt = 50;
// Fourth block.
constexpr size_t kStayAt = 28;
constexpr size_t kStayCounterAt = 30;
constexpr size_t kPatrolAt = 32;
constexpr size_t kLoopCountAt = 33;
constexpr size_t kLoopIndexAt = 34;
constexpr size_t kLoopRoundsAt = 36;
constexpr size_t kHalfMoveAt = 38;
constexpr size_t kHalfMoveCounterAt = 40;
constexpr size_t kPreferKindAt = 42;

template <size_t N>
uint16_t Word(std::span<const uint8_t, N> block, size_t at) {
  return static_cast<uint16_t>(block[at] | block[at + 1] << 8);
}
template <size_t N>
void PutWord(std::span<uint8_t, N> block, size_t at, uint16_t value) {
  block[at] = static_cast<uint8_t>(value & 0xFFu);
  block[at + 1] = static_cast<uint8_t>(value >> 8);
}

}  // namespace

void ReadComSettings(std::span<const uint8_t, 26> second, std::span<const uint8_t, 52> third,
                     std::span<const uint8_t, 44> fourth, ComSettings* com) {
  com->targetRules = Word(second, kTargetRulesAt);
  com->retreatHpPercent = second[kRetreatAt];
  com->guardRange = second[kGuardRangeAt];
  for (size_t i = 0; i < ComSettings::kSlotCount; ++i) {
    com->attackKinds[i] = second[kAttackKindsAt + i];
    com->attackNumbers[i] = static_cast<int16_t>(Word(second, kAttackNumbersAt + 2 * i));
    com->avoidKinds[i] = second[kAvoidKindsAt + i];
    com->avoidNumbers[i] = static_cast<int16_t>(Word(second, kAvoidNumbersAt + 2 * i));
  }
  for (size_t k = 0; k < ComSettings::kLoopPointCount; ++k) {
    com->loopMaps[k] = third[kLoopMapsAt + k];
    com->loopX[k] = third[kLoopXAt + k];
    com->loopY[k] = third[kLoopYAt + k];
  }
  com->loopCountLimit = third[kLoopLimitAt];
  com->halfMoveRelease = third[kHalfMoveReleaseAt];
  com->halfMoveTurns = static_cast<int16_t>(Word(third, kHalfMoveTurnsAt));
  com->halfMoveValue = static_cast<int16_t>(Word(third, kHalfMoveValueAt));
  com->stayRelease = third[kStayReleaseAt];
  com->stayTurns = static_cast<int16_t>(Word(third, kStayTurnsAt));
  com->stayValue = static_cast<int16_t>(Word(third, kStayValueAt));
  com->followKind = third[kFollowKindAt];
  com->followNumber = static_cast<int16_t>(Word(third, kFollowNumberAt));
  com->aiFlags = Word(third, kAiFlagsAt);
  com->stay = fourth[kStayAt] != 0;
  com->stayCounter = Word(fourth, kStayCounterAt);
  com->patrol = fourth[kPatrolAt] != 0;
  // The route never claims more points than it has room for.
  com->loopCount = fourth[kLoopCountAt] <= ComSettings::kLoopPointCount
                       ? fourth[kLoopCountAt]
                       : static_cast<uint8_t>(ComSettings::kLoopPointCount);
  com->loopIndex = Word(fourth, kLoopIndexAt);
  com->loopRounds = Word(fourth, kLoopRoundsAt);
  com->halfMove = fourth[kHalfMoveAt] != 0;
  com->halfMoveCounter = Word(fourth, kHalfMoveCounterAt);
  com->preferKind = fourth[kPreferKindAt];
}

void WriteComSettings(const ComSettings& com, std::span<uint8_t, 26> second,
                      std::span<uint8_t, 52> third, std::span<uint8_t, 44> fourth) {
  PutWord(second, kTargetRulesAt, com.targetRules);
  second[kRetreatAt] = com.retreatHpPercent;
  second[kGuardRangeAt] = com.guardRange;
  for (size_t i = 0; i < ComSettings::kSlotCount; ++i) {
    second[kAttackKindsAt + i] = com.attackKinds[i];
    PutWord(second, kAttackNumbersAt + 2 * i, static_cast<uint16_t>(com.attackNumbers[i]));
    second[kAvoidKindsAt + i] = com.avoidKinds[i];
    PutWord(second, kAvoidNumbersAt + 2 * i, static_cast<uint16_t>(com.avoidNumbers[i]));
  }
  for (size_t k = 0; k < ComSettings::kLoopPointCount; ++k) {
    third[kLoopMapsAt + k] = com.loopMaps[k];
    third[kLoopXAt + k] = com.loopX[k];
    third[kLoopYAt + k] = com.loopY[k];
  }
  third[kLoopLimitAt] = com.loopCountLimit;
  third[kHalfMoveReleaseAt] = com.halfMoveRelease;
  PutWord(third, kHalfMoveTurnsAt, static_cast<uint16_t>(com.halfMoveTurns));
  PutWord(third, kHalfMoveValueAt, static_cast<uint16_t>(com.halfMoveValue));
  third[kStayReleaseAt] = com.stayRelease;
  PutWord(third, kStayTurnsAt, static_cast<uint16_t>(com.stayTurns));
  PutWord(third, kStayValueAt, static_cast<uint16_t>(com.stayValue));
  third[kFollowKindAt] = com.followKind;
  PutWord(third, kFollowNumberAt, static_cast<uint16_t>(com.followNumber));
  PutWord(third, kAiFlagsAt, com.aiFlags);
  fourth[kStayAt] = com.stay ? 1 : 0;
  PutWord(fourth, kStayCounterAt, com.stayCounter);
  fourth[kPatrolAt] = com.patrol ? 1 : 0;
  fourth[kLoopCountAt] = com.loopCount;
  PutWord(fourth, kLoopIndexAt, com.loopIndex);
  PutWord(fourth, kLoopRoundsAt, com.loopRounds);
  fourth[kHalfMoveAt] = com.halfMove ? 1 : 0;
  PutWord(fourth, kHalfMoveCounterAt, com.halfMoveCounter);
  fourth[kPreferKindAt] = com.preferKind;
}

}  // namespace TMap
