#pragma once
// A fixture for the map task tests: a task registry installed as the map's
// root for the test, with cleared buttons and mouse, and frames run as the
// root runs them.

#include <gtest/gtest.h>

#include <cstdint>

#include "common/source/module/tmap/core/task/maptask.h"
#include "common/source/system/input/inputstate.h"

namespace TMapTest {

class TaskRegistryFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    TMap::SetRoot(&registry_);
    Input::ClearButtonState(buttons_);
    Input::ClearMouseState(mouse_);
  }
  void TearDown() override {
    registry_.DestroyTasks();
    TMap::SetRoot(nullptr);
  }
  // One frame of `seconds` with `triggered` buttons: merge, then one pass.
  void RunRegistryFrame(float seconds, uint32_t triggered) {
    buttons_.triggered = triggered;
    registry_.MergeNewTasks();
    registry_.RunPass(TMap::TaskParam{&buttons_, &mouse_, seconds, 0});
  }

  TMap::TaskRegistry registry_;
  Input::ButtonState buttons_{};
  Input::MouseState mouse_{};
};

}  // namespace TMapTest
