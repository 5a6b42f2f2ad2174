#pragma once
// What a node that reports hits (bullet and hit triggers) tells the scene
// manager, which counts the hits each unit will receive before the scene
// plays so the HUD can tell the last one. Only counted triggers report,
// and each at most once until it clears `fired`.

#include <cstdint>

namespace Scene {

class SceneFirearm {
 public:
  virtual ~SceneFirearm() = default;
  // The trigger has a shot to report.
  virtual bool IsArmed() const = 0;
  virtual bool IsPrimary() const = 0;
  // The scene frame of the report.
  virtual int64_t GetAbsoluteFrame() const = 0;
  virtual int GetShotNo() const = 0;
  virtual int GetUnitIndex() const = 0;
  // Reports the hit to the scene's hit callback.
  virtual void Fire() = 0;

  // Marks the trigger as one of the counted hits (the manager's hit pass).
  void SetCounted() { counted = true; }
  bool IsCounted() const { return counted; }
  bool HasFired() const { return fired; }

 protected:
  bool counted = false;
  bool fired = false;
};

}  // namespace Scene
