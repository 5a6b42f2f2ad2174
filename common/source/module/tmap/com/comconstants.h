#pragma once
// The computer players' probabilities, "data/tmap/resident/comConstant.luac":
// a Lua chunk defining seven integer lists that are copied into one
// process-wide array. Most entries come one per stage level (the campaign's
// progress word 2, 0..3); a level read from a save outside 0..3 is clamped
// into it before it indexes the array. The rolls draw from the shared
// random generator. Main thread only.

#include <array>
#include <cstdint>
#include <string>

namespace TMap {

struct ComConstantValues {
  static constexpr int kCount = 29;
  static constexpr int kAttackPreferDamage = 0;   // 4 entries
  static constexpr int kCounterPreferDamage = 4;  // 4
  static constexpr int kCharacterAddWeaponTrend = 8;  // 6
  static constexpr int kMsAddWeaponTrend = 14;        // 3, stored as running sums
  static constexpr int kMsSupportPercent = 17;        // 4
  static constexpr int kWsSupportPercent = 21;        // 4
  static constexpr int kGroupAttackPercent = 25;      // 4
  std::array<int32_t, kCount> values{};
};

// Reads the file into the process-wide array; false (and one diagnostic
// line) when it cannot be read or run, leaving the array as it was.
bool ComConstants();
bool LoadComConstants(const std::string& path);
// The array itself (tests set it directly).
ComConstantValues& GetComConstants();
// The stage level the tables are indexed with: the map's root task sets it
// from the campaign's progress word when the map starts or is loaded; any
// value outside 0..3 (a damaged save) is clamped into it.
void SetComStageLevel(int64_t level);
int32_t GetComStageLevel();

bool RollGroupAttack();
bool RollUnitSupport();
bool RollWarshipSupport();
bool IsUnitSupportValue(int32_t value);
bool IsWarshipSupportValue(int32_t value);
// The AttackPreferDamage roll of a unit with personality `kind`.
bool RollAttackPreference(uint8_t kind);
// The running-sum threshold of the weapon-trend rule of machine spec flag
// 512, 1024 or 2048; 0 for any other value.
int32_t WeaponTrendThreshold(uint32_t attribute);

}  // namespace TMap
