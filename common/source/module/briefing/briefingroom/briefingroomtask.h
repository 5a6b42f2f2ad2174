#pragma once
// The management menu's scene task. The tactical map opens it in
// mid-stage by putting it in its own place in the task tree
// (BaseTaskHandler::ReplaceSelf); the map waits behind it and runs again
// once it ends.
//
// The management menu's screens are not part of the program yet: until
// they are, the task announces itself once and hands back on Confirm or
// Cancel.

#include <cstdint>

#include "common/source/system/task/basetaskhandler.h"

namespace BriefingRoom {

class BriefingRoomTask final : public BaseTaskHandler {
 public:
  // The map opens it with mode 1 and its own argument.
  BriefingRoomTask(int32_t mode, intptr_t argument) : mode_(mode), argument_(argument) {}

  void Start() override;
  void Update(const TaskUpdateParam& param) override;
  void Draw() override {}
  void End() override {}

  int32_t GetMode() const { return mode_; }
  intptr_t GetArgument() const { return argument_; }

 private:
  int32_t mode_ = 0;
  intptr_t argument_ = 0;
};

}  // namespace BriefingRoom
