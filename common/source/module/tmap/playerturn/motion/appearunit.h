#pragma once
// Puts a unit on a map of the stage (type 2), normally with an appearance
// effect: the unit is placed at once but stays hidden until the effect has
// played its first 0.2 seconds, the cursor having first moved to it when
// asked. A unit whose stage record puts it aboard goes aboard its warship
// without an effect, and style 0 (an event skip, a plain placement) shows
// the unit at once.
//
// A placement that fails (no such map, the cell taken or not enterable
// for the unit, no free candidate cell) prints
// "[TMapAppear] 出現処理中にエラーが発生しました。" and ends, leaving the unit
// hidden. An effect that does not load (its loader says so) does not hold
// the unit back: it is shown at once. Main thread only.

#include <cstdint>
#include <vector>

#include "common/source/module/tmap/core/task/maptask.h"
#include "common/source/module/tmap/core/utility/cellpos.h"
#include "common/source/module/tmap/effect/mapeffectplayer.h"

namespace TMap {

class Map;
class Unit;

class AppearUnit final : public Task {
 public:
  static constexpr uint16_t kTypeId = 2;
  // `appearFlags` bits.
  static constexpr uint8_t kFlagNoEffect = 1u << 0;
  static constexpr uint8_t kFlagCursorFirst = 1u << 1;
  static constexpr uint8_t kFlagCandidates = 1u << 2;
  // Phases.
  enum Phase : int32_t {
    kWaitEffect = 0,
    kWaitCursor = 1,
    kEffectRunning = 2,
    kShow = 3,
    kFailed = 100,
  };
  // The default appearance effects, and when the unit shows.
  static constexpr uint32_t kUnitEffect = 10022;
  static constexpr uint32_t kWarshipEffect = 10023;
  static constexpr uint8_t kSsaMode = 4;
  static constexpr float kShowSeconds = 0.2f;
  static constexpr const char* kSound = "sb10010.hqa";
  // The pilot skill, and the level it starts at.
  static constexpr uint16_t kSortieTensionSkill = 3640;
  static constexpr int kSortieTensionLevel = 3;

  struct Candidate {
    CellPos cell;
    uint8_t direction = 4;
  };

  // Style 0: no effect; style 2: the cursor moves to the unit first. A
  // negative map index: the map the unit's stage record names.
  AppearUnit(Unit* unit, CellPos cell, int32_t style, int32_t mapIndex);
  ~AppearUnit() override;

  void Initialize(const TaskParam& param) override;
  void Update(const TaskParam& param) override;
  // Once on the map, pilots with the sortie-tension skill in machines made
  // for it (for a warship, the units aboard it) start at tension
  // level 3.
  void Terminate(const TaskParam& param) override;
  // Keeps the help line as it is.
  void GetInformationMessageId(int32_t* messageId, int32_t* hideCount) override;

  // Set before the task runs: an SSA effect of the effect list instead of
  // the default one (0 or less keeps the default); the cells to try, in
  // order from the target's own entry (with kFlagCandidates).
  int32_t effectId = -1;
  std::vector<Candidate> candidates;
  uint8_t appearFlags = 0;
  uint8_t entryDirection = 4;

  // The unit (or the carrier it comes with) leaves the map before its
  // appearance is over (the sortie takes a placed group back): the
  // appearance ends and touches neither again. Whether `unit` was one of
  // them.
  bool Abandon(const Unit* unit);

  int32_t GetPhase() const { return phase_; }
  CellPos GetTarget() const { return target_; }
  Unit* GetCarrier() const { return carrier_; }
  const EffectHandle& GetEffect() const { return effect_; }

 private:
  // Places the unit (and the carrier it comes with); whether it stands
  // on the map.
  bool Place();
  bool ChooseTarget(const Map& map);
  void StartEffect();
  void Show();

  // The stage is deleting `unit`: when it is the unit or its carrier the
  // appearance lets go of both and ends, so that an appearance ended but
  // not yet reaped never reads a deleted unit.
  void OnUnitRemoved(const Unit* unit);

  Unit* unit_;
  Unit* carrier_ = nullptr;
  int32_t removalListener_ = 0;
  int32_t mapIndex_;
  CellPos target_;
  int32_t phase_ = kWaitEffect;
  EffectHandle effect_;
};

}  // namespace TMap
