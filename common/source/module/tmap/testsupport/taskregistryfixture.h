#pragma once
// A fixture for the map task tests: a task registry installed as the map's
// root for the test, with cleared buttons and mouse, and frames run as the
// root runs them.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>

#include "common/source/module/tmap/core/task/maptask.h"
#include "common/source/module/tmap/testsupport/workunderway.h"
#include "common/source/system/input/inputstate.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"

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

  // A frame as the program runs it for the map's windows: the layout
  // packages step (they load and bind there), then the tasks.
  void LayoutFrame() {
    LayoutAnime::GetGlobalManager().UpdateNoInput(kLayoutFrameSeconds);
    RunRegistryFrame(kLayoutFrameSeconds, 0);
  }
  // Layout frames until `done`, a minute at most (room for a loaded
  // machine; a package that never binds still ends the wait).
  bool LayoutFramesUntil(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done() && std::chrono::steady_clock::now() < until) {
      LayoutFrame();
      TMapTest::AwaitWorkUnderWay();
    }
    return done();
  }

  static constexpr float kLayoutFrameSeconds = 1.0f / 60.0f;
  TMap::TaskRegistry registry_;
  Input::ButtonState buttons_{};
  Input::MouseState mouse_{};
};

}  // namespace TMapTest
