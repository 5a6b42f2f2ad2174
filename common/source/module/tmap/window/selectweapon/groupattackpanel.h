#pragma once
// The side panel of a group attack (map task type 74): while the player
// aims a warship's or a raid group's attack it shows the attack's name
// (the command label), the group's power, how many more targets may be
// locked and, for the warship's ranged kind, the reach from 1 to the
// captain's command range. It slides in from the right edge, can slide out
// and in again, and fades out when the target selection closes it.
//
// The layout "playerGroupAttackPanel" of the map's layout package. A
// package the map cannot give is reported once by the layout task; the
// panel then shows nothing and still ends when closed, so the selection
// never waits on it. Main thread only.

#include <cstdint>

#include "common/source/module/tmap/core/task/layouttask.h"
#include "common/source/module/tmap/core/timing/timinglistener.h"

namespace TMap {

class Unit;

class PlayerGroupAttackPanel final : public LayoutTask, public TimingListener {
 public:
  static constexpr uint16_t kTypeId = 74;
  static constexpr const char* kLayoutName = "playerGroupAttackPanel";
  // The command labels of the warship's and the raid group's attack.
  static constexpr int32_t kWarshipLabel = 104690;
  static constexpr int32_t kRaidLabel = 104691;
  // How far the panel slides in from the right edge.
  static constexpr float kSlideDistance = 690.0f;
  static constexpr float kSlideSeconds = 0.15f;
  static constexpr int32_t kTimingSlideIn = 22;
  static constexpr int32_t kTimingSlideOut = 23;
  static constexpr int32_t kTimingClose = 24;
  static constexpr int32_t kRootPriority = 3000;

  enum State : int32_t { kSetUp = 0, kShown = 1, kClosing = 2 };

  // `unit` is the attacker (kept, not read); `power` the group's power,
  // `lock` the targets that may be locked, the reach `minRange` to
  // `maxRange`, shown for the `ranged` (warship) kind.
  PlayerGroupAttackPanel(Unit* unit, int32_t power, int32_t lock, int32_t minRange,
                         int32_t maxRange, bool ranged);

  const char* GetLayoutName() const override { return kLayoutName; }
  void OnTiming(TimingParameter* timing) override;

  void SlideIn();
  void SlideOut();
  // Fades the panel out; it ends once the fade is over.
  void Close();
  // The targets that may still be locked, and the power (`power` < 0
  // keeps the panel's own); shown once the panel is set up.
  void SetLockValue(int32_t lock, int32_t power = -1);

  int32_t GetPanelState() const { return state_; }
  float GetX() const { return x_; }
  int32_t GetPower() const { return power_; }
  int32_t GetLock() const { return lock_; }
  bool IsRanged() const { return ranged_; }

  // The power as the panel shows it: rounded down to hundreds.
  static int32_t ShownPower(int32_t power) { return power < 0 ? 0 : power / 100 * 100; }

 protected:
  void OnUpdate(const TaskParam& param) override;
  void OnDrawLayout(const TaskParam& param) override;
  void OnTerminate(const TaskParam& param) override;
  void OnLayoutFailed(const TaskParam& param) override;

 private:
  void SetRootX(float x);
  void SetNumber(const char* node, int32_t value);

  int32_t state_ = kSetUp;
  int32_t power_;
  int32_t lock_;
  int32_t minRange_;
  int32_t maxRange_;
  float x_;
  bool ranged_;
  Unit* unit_;
};

}  // namespace TMap
