#pragma once
// What the map's code outside the windows tells the stage conditions'
// panel (task type 113): the phase cycle at a new turn, the conditions and
// the script as limits and statuses change. The panel implements it.

#include <cstdint>

namespace TMap {

class ConditionDisplay {
 public:
  static constexpr uint16_t kTypeId = 113;

  virtual ~ConditionDisplay() = default;
  // Lists or unlists a condition kind (0 victory, 1 defeat, 2 event,
  // 3 challenge).
  virtual void SetConditionShown(int32_t kind, bool show) = 0;
  // Limits to show for a kind instead of the conditions' own (negative:
  // the conditions' own).
  virtual void SetLimitOverride(int32_t kind, int32_t first, int32_t second) = 0;
  // Decides again whether the kind is listed, from its stored status and
  // its limits (a status the conditions just set).
  virtual void RefreshCondition(int32_t kind) = 0;
  // Unlists every kind whose turns have run out (a new turn).
  virtual void HideReachedLimits() = 0;
};

}  // namespace TMap
