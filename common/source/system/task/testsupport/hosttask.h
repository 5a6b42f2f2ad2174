#pragma once
// A parent task for tests: it starts nothing of its own and passes each
// update and draw on to its children, so a task under test runs as it
// would under a scene.

#include "common/source/system/task/basetaskhandler.h"

namespace TaskTest {

class HostTask final : public BaseTaskHandler {
 public:
  void Start() override {}
  void Update(const TaskUpdateParam& param) override { UpdateChildren(param); }
  void Draw() override { DrawChildren(); }
  void End() override { KillAllChildren(); }
};

}  // namespace TaskTest
