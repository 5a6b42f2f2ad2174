#pragma once
// The information window cycle: while the modifier button stays held,
// each press of a shoulder button whose shortcut is the information cycle
// closes the information window on screen and opens the next one, in the
// order troops information, quest list, stocked abilities, captured units,
// tutorial list; from the tutorial list the next press ends the cycle and
// the list closes. Releasing the modifier leaves the window on screen open
// and hands it the input. The cycle keeps the input while it runs (the
// windows it opens take none). The map's first input state starts it from
// its shortcut. Main thread only.

#include <cstdint>

#include "common/source/module/tmap/core/task/maptask.h"

namespace TMap {

class VariousWindow final : public Task {
 public:
  // The shortcut number the options give the cycle.
  static constexpr int kShortcut = 7;
  // Held: the cycle goes on; released: it stops.
  static constexpr uint32_t kHoldButton = 0x200;
  // The four shoulder buttons, in the order of their options fields.
  static constexpr uint32_t kSwitchButtons[] = {0x400, 0x800, 0x1000, 0x2000};
  static constexpr uint16_t kScreenFadeType = 38;

  // The window on screen.
  enum Step : int {
    kTroops = 0,
    kQuests = 1,
    kCaptures = 2,
    kAbilities = 3,
    kTutorials = 4,
  };

  VariousWindow();

  void Initialize(const TaskParam& param) override;
  void Update(const TaskParam& param) override;
  // The help line of the window on screen (the troops information's by
  // the kind of stage); the abilities list shows its own.
  void GetInformationMessageId(int32_t* messageId, int32_t* hideCount) override;

  int step = kTroops;

  // The task type of the window of each step.
  static uint16_t WindowType(int step);

 private:
  // The shoulder button newly pressed whose shortcut is the cycle.
  static bool SwitchPressed(const TaskParam& param);
  void Advance();
};

}  // namespace TMap
