#pragma once
// The family of map tasks a stage script starts and may wait for (a
// blink, a camera shake, a music fade, ...): a procedure is a map task
// that hides the help line while it runs. The script holds a handle to it
// (a serial number the runner hands out) and polls FindProcedure until the
// map no longer holds the task. Any code may end a procedure early through
// End; every procedure copes with that in any state. Main thread only.

#include <cstdint>

#include "common/source/module/tmap/core/task/maptask.h"

namespace TMap {

class ScriptProcedure : public Task {
 public:
  // A procedure that no one finds by type.
  static constexpr uint16_t kNoType = 0xFFFF;

  ScriptProcedure(uint16_t typeId, bool inputEnabled) : Task(typeId, inputEnabled) {}

  // The help line is hidden while a procedure runs.
  void GetInformationMessageId(int32_t* messageId, int32_t* hideCount) override {
    (void)hideCount;
    if (messageId != nullptr) *messageId = -3;
  }
};

}  // namespace TMap
