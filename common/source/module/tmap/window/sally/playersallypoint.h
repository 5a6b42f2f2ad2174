#pragma once
// The sortie point markers (map task type 131): an effect on every sortie
// point of the stage, whose animation tells what the point offers and
// whether it is taken. Animation 0 is a free point for an ordinary group,
// 1 a free further cell of a raid point or a free large-unit cell, 2 an
// occupied cell, and the number of cells plus 3 a free raid point (so the
// marker shows the point's capacity). The markers of the points shown as
// raid points appear while the selected group is a raid group
// (`raidSelected`), the others while it is not; occupied ones always. A
// raid point's further cells are shown with SetExtraVisible.
//
// The sortie placement operation owns the points and creates this task;
// it waits until `state` is above 1 (every marker playing) and ends the
// task when the stage starts. The marker effects are owned here, not by
// the map's task list. Main thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "common/source/module/tmap/core/task/maptask.h"
#include "common/source/module/tmap/window/sally/sortiepoint.h"

namespace TMap {

class EffectPlayer;
class Map;

class PlayerSallyPoint : public Task {
 public:
  static constexpr uint16_t kTypeId = TaskType::kPlayerSallyPoint;
  // Effect numbers of the map's effect list.
  static constexpr uint32_t kEffectFirstPoint = 10001;  // anchor cell, point 0 of its kind
  static constexpr uint32_t kEffectOtherPoint = 10003;  // anchor cell, other points
  static constexpr uint32_t kEffectRaidCell = 10002;    // further cells of a raid point
  static constexpr uint32_t kEffectFirstLarge = 10045;  // large-unit cell, point 0
  static constexpr uint32_t kEffectOtherLarge = 10047;  // large-unit cell, other points
  // Without this common texture raid points get plain point markers.
  static constexpr const char* kLargeCellTexture = "simple_damage";
  static constexpr int32_t kDrawPriority = 150090;
  // Animation indices.
  static constexpr uint8_t kSsaFree = 0;
  static constexpr uint8_t kSsaFreeCell = 1;
  static constexpr uint8_t kSsaTaken = 2;
  static constexpr uint8_t kSsaRaidBase = 3;  // plus the number of cells
  // States: 0 start the effects, 1 wait for them, 2 live, 3 end.
  static constexpr uint8_t kStateStart = 0;
  static constexpr uint8_t kStateWaiting = 1;
  static constexpr uint8_t kStateLive = 2;
  static constexpr uint8_t kStateEnd = 3;

  struct Marker {
    static constexpr uint8_t kKindPoint = 0;
    static constexpr uint8_t kKindLargeCell = 1;

    EffectPlayer* effect = nullptr;  // owned
    EffectPlayer* second = nullptr;  // owned; never filled here
    const SallyPoint* point = nullptr;
    uint8_t kind = kKindPoint;
    uint8_t visible = 0;
    uint8_t showExtra = 0;
    // The markers of a raid point's further cells; owned.
    std::vector<EffectPlayer*> extras;
  };

  // The operation's points (not owned; they outlive the task).
  explicit PlayerSallyPoint(const std::vector<SallyPoint*>* points);
  explicit PlayerSallyPoint(const std::vector<std::unique_ptr<SallyPoint>>* points);
  // Deletes the marker effects a Terminate has not.
  ~PlayerSallyPoint() override;

  // Builds the markers.
  void Initialize(const TaskParam& param) override;
  void Update(const TaskParam& param) override;
  void Draw(const TaskParam& param) override;
  // Stops and deletes the marker effects.
  void Terminate(const TaskParam& param) override;

  // `showExtra` of every marker whose point has that ordinal.
  void SetExtraVisible(uint8_t ordinal, uint8_t value);
  const std::vector<Marker>& GetMarkers() const { return markers_; }

  uint8_t state = kStateStart;
  Map* map = nullptr;  // the map shown now (state 2)
  // The group selected in the sortie screen is a raid group.
  uint8_t raidSelected = 0;
  // Markers are drawn only while set.
  uint8_t shown = 1;

 private:
  std::vector<const SallyPoint*> CollectPoints() const;
  void BuildMarkers();
  void RefreshMarkers();
  void UpdateEffects(const TaskParam& param);
  void DeleteMarkers();

  const std::vector<SallyPoint*>* points_ = nullptr;
  const std::vector<std::unique_ptr<SallyPoint>>* ownedPoints_ = nullptr;
  std::vector<Marker> markers_;
};

}  // namespace TMap
