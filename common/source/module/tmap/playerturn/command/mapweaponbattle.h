#pragma once
// A resolved map-weapon attack played on the map (type 55): the battle
// control makes it once the exchange is resolved and waits while it runs.
// First the stage script's effect function runs as a coroutine
// ("MapWeaponEffect" with the effect's cell, origin and kind; the dragon's
// own "DragonMapWeapon" for its breath), then the presentation list built
// in the constructor plays strictly one step after another: the area shown
// under type 137 until the closing steps, the hit effects, the damage
// numbers and the HP, EN and MP bars of every target, the removal of the
// destroyed targets, and the camera back on the attacker. Nothing is
// decided while it plays. A weapon whose map-weapon list entry asks the
// camera to track the hits (kind 3) plays its "<effect>_camera" package
// with the damage numbers, and the camera follows that package.
//
// A script that is missing skips the script phase; one that fails prints
// one "[TMapMapWeaponBattle]" line and the steps still run. Main thread
// only.

#include <cstdint>
#include <memory>
#include <vector>

#include "common/source/module/database/records.h"
#include "common/source/module/tmap/core/task/maptask.h"
#include "common/source/module/tmap/core/task/simpletaskmanager.h"
#include "common/source/module/tmap/core/utility/cellpos.h"
#include "common/source/module/tmap/script/proxytask.h"
#include "engine/math/vector.h"

struct lua_State;

namespace Combat {
class CombatResolver;
struct BattleParticipant;
}  // namespace Combat

namespace TMap {

class MapWeaponTrackDamage;
class Unit;

class MapWeaponBattle final : public Task, public Task::EventListener, public ProxyTask::Listener {
 public:
  static constexpr uint16_t kTypeId = 55;
  // The type id the weapon's area is shown under while the battle plays.
  static constexpr uint16_t kAreaTypeId = 137;
  static constexpr const char* kEffectFunction = "MapWeaponEffect";
  static constexpr const char* kDragonFunction = "DragonMapWeapon";
  // Where the script's effect plays (`effectOrigin`).
  enum Origin : int32_t {
    kOriginAttacker = 0,
    kOriginSelfDestruct = 1,
    kOriginTarget = 2,
    kOriginAimPoint = 3,
    kOriginChargeEnd = 4,
  };
  // Effect numbers of the map's effect list.
  static constexpr int32_t kEffectAbsorbed = 40001;
  static constexpr int32_t kEffectHit = 40002;
  static constexpr int32_t kEffectHitDrain = 40003;
  static constexpr int32_t kEffectHitDrainAll = 40004;
  static constexpr int32_t kEffectAbsorbedMark = 40072;
  static constexpr int32_t kEffectUnitBound = 10036;
  static constexpr int32_t kEffectTensionLoss = 40058;
  // Seconds of the presentation.
  static constexpr float kStepInterval = 0.1f;
  static constexpr float kRemovalInterval = 0.2f;
  static constexpr float kNoTargetSeconds = 1.0f;
  static constexpr float kCameraSeconds = 0.1f;
  static constexpr float kNumberScale = 1.3f;
  // Hits further than this many cells from the attacker wait 0.03 s a cell.
  static constexpr int16_t kNearCells = 12;
  static constexpr float kSecondsPerFarCell = 0.03f;
  // The map-weapon list's camera kind that tracks the hits, and the suffix
  // of the tracking package's name.
  static constexpr uint8_t kCameraTracksHits = 3;
  static constexpr const char* kTrackSuffix = "_camera";

  // Reads the resolved attack and the area cells the battle control hands
  // over and builds the whole presentation; the resolver is read here
  // only. The camera is set up here when the map has one.
  MapWeaponBattle(const Combat::CombatResolver& resolver, std::vector<CellPos> cells);
  ~MapWeaponBattle() override;

  // Starts the script's coroutine (none without a runner or function).
  void Initialize(const TaskParam& param) override;
  void Update(const TaskParam& param) override;
  void Draw(const TaskParam& param) override;
  // Releases the coroutine, terminates the steps left, puts the camera
  // zoom back to the options' and the camera on the attacker's cell.
  void Terminate(const TaskParam& param) override;
  // Hides the help line.
  void GetInformationMessageId(int32_t* messageId, int32_t* hideCount) override;

  bool OnTaskEnd(Task* task) override;
  void OnTaskRemoved(Task* task) override;
  void OnProxyVisibility(bool visible, Unit* unit) override;

  // The world point the weapon's effect plays at: the first target's when
  // the effect plays on it, else the attacker's.
  void GetEffectPosition(dav::math::Vector3* out) const;
  // The unit GetEffectPosition stands on (null without one).
  const Unit* GetEffectUnit() const;

  int32_t GetPhase() const { return phase_; }
  CellPos GetEffectCell() const { return effectCell_; }
  int32_t GetEffectOrigin() const { return effectOrigin_; }
  int32_t GetEffectKind() const { return effectKind_; }
  // The presentation list before it plays: its steps in order.
  size_t GetStepCount() const { return steps_.GetPendingCount(); }
  Task* GetStep(size_t index) const { return steps_.GetPending(index); }
  const std::vector<CellPos>& GetCells() const { return cells_; }
  // The units handed to the removal steps, in order.
  const std::vector<Unit*>& GetRemovedUnits() const { return removed_; }
  bool IsCameraMoved() const { return cameraMoved_; }

 private:
  void SetUpCamera();
  void BuildDefaultPresentation(const Combat::CombatResolver& resolver);
  void BuildAbsorbedPresentation(const Combat::CombatResolver& resolver);
  void BuildUnitBoundPresentation(const Combat::CombatResolver& resolver, uint8_t mode);
  void BuildRemovals(const Combat::CombatResolver& resolver);
  void FinishScript();

  Military::MachineWeapon weapon_;
  std::vector<CellPos> cells_;
  // Plays the presentation strictly one step after another.
  SimpleTaskManager steps_{TaskType::kNone, false, -1.0f};
  Unit* attacker_ = nullptr;
  Unit* firstTarget_ = nullptr;
  int32_t defenderCount_ = 0;
  int32_t phase_ = 0;
  CellPos effectCell_ = CellPos::None();
  int32_t effectOrigin_ = kOriginAttacker;
  int32_t effectKind_ = 0;
  lua_State* script_ = nullptr;
  int32_t scriptArgs_ = 0;
  dav::math::Vector3 savedCamera_{0.0f, 0.0f, 0.0f};
  bool cameraMoved_ = false;
  CellPos attackerCell_ = CellPos::None();
  // The camera track, kept until the damage numbers take it.
  std::unique_ptr<MapWeaponTrackDamage> trackDamage_;
  std::vector<Unit*> removed_;
};

// A map weapon's area cells and resolved attack as the battle control
// shows them (the control's presentation hook).
Task* ShowMapWeaponBattle(const Combat::CombatResolver& resolver,
                          const std::vector<CellPos>& cells);

}  // namespace TMap
