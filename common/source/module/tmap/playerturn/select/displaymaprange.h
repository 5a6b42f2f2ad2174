#pragma once
// The map range display (task type 24): around one selected unit, every
// range that matters for it and for the units related to it (its group's
// warship, master, carrier platforms and team members, friendly group
// masters, and the player's other warships): the unit's move range
// (outside the command view), the command areas of those units and the
// areas of their area abilities (scatter, early warning, recovery,
// jamming and the others; friendly units with area abilities anywhere on
// the map and hostile ones with negative areas join the list). While
// it runs the pieces of the unit's group pulse in two opposite phases and
// the unit information overlay shows the HP and EN bars (outside the
// command view). Range kinds are shown one kind after another, 1.5 s
// each, fading in and out over 0.1 s; a single kind fades in and stays.
//
// Areas are computed a slice per frame (one area per frame, at most its
// step budget), so a large group never stalls a frame. Main thread only.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/source/module/tmap/core/timing/timinglistener.h"
#include "common/source/module/tmap/core/utility/rangearea.h"
#include "common/source/module/tmap/view/range/rangerenderer.h"

namespace TMap {

class AnyPositionMoveAreaRangeRenderer;

class CommandRangeRenderer;
class Unit;
class UnitMoveCalculation;

class DisplayMapRange final : public Task, public TimingListener {
 public:
  static constexpr uint16_t kTypeId = 24;
  // Type ids of its renderers: the grouped command areas, and those of the
  // main unit itself.
  static constexpr uint16_t kGroupedTypeId = 47;
  static constexpr uint16_t kMainTypeId = 78;
  static constexpr int32_t kHelpMessage = 4582;
  static constexpr int kBucketCount = 13;
  // Seconds each kind of range is shown, and its fade in and out.
  static constexpr float kBucketSeconds = 1.5f;
  static constexpr float kFadeSeconds = 0.1f;
  // The group's pieces pulse once per this many seconds.
  static constexpr float kPulseSeconds = 0.75f;
  static constexpr int32_t kTimingPulse = 0;
  enum Phase : uint8_t { kPhaseMoveRange = 0, kPhaseBuilding = 1, kPhaseShowing = 2 };
  // Kinds of range: 0 the command areas, 1..6 the area-ability kinds
  // (scatter, the widest positive area, recovery, ability 930, the widest
  // negative area, ability 720).
  static constexpr int kAreaKinds = 6;

  // Holds every command-area renderer and draws them as one.
  class GroupedRangeRenderer final : public RangeRenderer {
   public:
    GroupedRangeRenderer();
    ~GroupedRangeRenderer() override;
    void Update(const TaskParam& param) override;
    void Draw(const TaskParam& param) override;
    // Terminates and deletes every child.
    void Terminate(const TaskParam& param) override;
    void AddRun(int32_t x, int32_t y, int32_t count) override;
    void SetAlpha(float alpha) override;
    void Add(std::unique_ptr<RangeRenderer> child) { children_.push_back(std::move(child)); }
    const std::vector<std::unique_ptr<RangeRenderer>>& GetChildren() const { return children_; }

   private:
    std::vector<std::unique_ptr<RangeRenderer>> children_;
  };

  // `unit`: the selected unit (its rider is taken for a carrier platform
  // that carries one). `commandView`: the destination selection's view
  // (no move range, the overlay is left alone). `startSuspended`: the task
  // suspends itself once initialized.
  DisplayMapRange(Unit* unit, bool commandView, bool startSuspended);
  ~DisplayMapRange() override;

  void Initialize(const TaskParam& param) override;
  void Update(const TaskParam& param) override;
  void Draw(const TaskParam& param) override;
  void Terminate(const TaskParam& param) override;
  void GetInformationMessageId(int32_t* messageId, int32_t* hideCount) override;
  void OnTiming(TimingParameter* timing) override;

  // Drops every renderer and computes the areas of every unit again (the
  // destination selection, when the unit's tentative cell changed).
  void Rebuild();
  // The ranges shown start over: the first kind, fading in again.
  void ResetProgress();
  // Set while a menu shows a range of its own over the same cells (the
  // group attack's command range): the display keeps building and timing
  // its ranges but draws none of them.
  void SetMenuFlag(bool set) { menuFlag_ = set; }
  bool GetMenuFlag() const { return menuFlag_; }

  const std::vector<Unit*>& GetUnits() const { return units_; }
  uint8_t GetPhase() const { return phase_; }
  int32_t GetBucket() const { return bucket_; }
  // Seconds the current kind of range has been shown.
  float GetShowTime() const { return timer_; }
  const std::array<int32_t, kBucketCount>& GetBucketCounts() const { return bucketCounts_; }
  const GroupedRangeRenderer& GetCommandRenderer() const { return commandRenderer_; }
  // The renderers shown by bucket (after the build).
  const std::vector<RangeRenderer*>& GetRenderers() const { return renderers_; }
  // The move range's squares once computed, or null.
  const Task* GetMoveRangeRenderer() const { return moveRange_.get(); }
  const AnyPositionMoveAreaRangeRenderer* GetFreePlacementRenderer() const {
    return freePlacement_.get();
  }

 private:
  struct QueuedArea {
    uint8_t kind = 0;
    Unit* owner = nullptr;
    std::unique_ptr<RangeArea> area;
  };

  void CollectRelatedUnits(Unit* selected);
  void QueueAreas();
  void QueueCommandArea(Unit* u);
  void QueueAbilityAreas(Unit* u);
  // Makes the renderers of the collected area kinds from `nextKind_` on;
  // false when it stopped for this frame before the last kind.
  bool MakeAreaRenderers();
  // One build slice; true once every area is built and sorted.
  bool BuildStep();
  void SortIntoBuckets();
  void ShowStep(const TaskParam& param);
  void DropRenderers(const TaskParam& param);

  bool commandView_;
  bool startSuspended_;
  std::vector<Unit*> units_;
  uint8_t phase_ = kPhaseBuilding;
  std::unique_ptr<Task> moveRange_;
  // The free-placement areas of the main unit's map, shown with the
  // ranges (null when the map has none: it ends itself and is dropped).
  std::unique_ptr<AnyPositionMoveAreaRangeRenderer> freePlacement_;
  std::vector<RangeRenderer*> renderers_;
  std::array<int32_t, kBucketCount> bucketCounts_{};
  int32_t bucketFirst_ = 0;
  GroupedRangeRenderer commandRenderer_;
  std::unique_ptr<UnitMoveCalculation> moveCalculation_;
  std::vector<QueuedArea> queue_;
  std::array<std::vector<CellPos>, kAreaKinds> cellLists_;
  uint8_t mainKinds_ = 0;  // bit k: the main unit gave cells of kind k
  int nextKind_ = 1;       // the next area kind to make a renderer of
  float timer_ = 0.0f;
  int32_t bucket_ = 0;
  uint8_t savedDisplayMode_ = 0;
  bool overlaySwitched_ = false;
  bool menuFlag_ = false;
};

}  // namespace TMap
