#pragma once
// The stage's units: the unit blocks of the stage file turned into groups,
// members, machines and characters of the map's owner pool (pool 1) and a
// map unit for each, with the level bonuses of the campaign difficulty.
// Main thread only.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/source/module/database/stagelist.h"
#include "common/source/module/tmap/core/stage/stagefile.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/system/random/sharedrandom.h"

namespace Military {
struct Group;
}

namespace TMap {

// The level bonuses a map's units get. B the file's base bonus, R the
// stage record's bonus for the difficulty D (1..3), W 20, 35 or 40 for
// D = 1, 2, 3 (warships of the GUEST and FRIEND armies), and the stat
// bonus 50, 150 or 250 every created character gets when R > 0. A map
// with the no-bonus flag gets none.
struct StageLevelBonus {
  int32_t base = 0;
  int32_t stage = 0;
  int32_t allyWarship = 0;
  int32_t stats = 0;

  // D is clamped to 0..3; without a record R and W are 0.
  static StageLevelBonus Compute(int32_t difficulty, const Database::Stage& record,
                                 uint8_t baseBonus, bool noBonus);
  // Level added + B + W for a warship of army 1 or 2, + B + R otherwise.
  int32_t MachineLevel(int32_t added, uint8_t army, bool warship) const;
  // Level added + B, + R when R > 0.
  int32_t CrewLevel(int32_t added) const;
};

class StageUnitBuilder {
 public:
  // Each generic class's counter starts at a random index of its list.
  explicit StageUnitBuilder(uint32_t seed);

  // Builds one unit block's units into `out` (in file order, each with
  // its member in pool 1). Stops the block when the pool has no free
  // group or member left.
  void BuildBlock(const StageUnitBlock& block, uint8_t mapIndex, const StageLevelBonus& bonus,
                  std::vector<std::unique_ptr<Unit>>* out);
  // After all blocks: every group created becomes a raid group exactly
  // when it has no warship.
  void MarkRaidGroups();
  // Releases every record the builder created (groups, and the members,
  // machines and characters of the units whose member lies in the map's
  // own pool 1), unlinking the units; other pools' records stay.
  void ReleaseAll(std::vector<std::unique_ptr<Unit>>* units);

  // The next index per generic class 1..9.
  const std::array<int32_t, 9>& GetGenericNext() const { return genericNext_; }
  // A class for a crew slot asking for a random one (10): uniform 1..9,
  // drawn again while it is 4, 6, 7 or 9 or equals `slot0Class`.
  int32_t DrawRandomClass(int32_t slot0Class);

 private:
  struct BlockState;
  Military::Group* StartGroup(uint8_t army);
  bool PlaceInGroup(BlockState& st, Military::Member* member, Unit* unit);
  void ApplyGenericCrew(const StageUnitRecord& record, Unit* unit);

  // The map mode's own engine, seeded by the caller (never the shared one).
  MersenneTwister rng_;
  std::array<int32_t, 9> genericNext_{};
  std::vector<Military::Group*> groups_;
};

}  // namespace TMap
