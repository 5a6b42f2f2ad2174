#pragma once
// A window and draw manager for a screen test that drives the pointer:
// the screen's buttons are drawn, so the pointer finds them where they
// are, as in the game.

#include <cstdint>
#include <memory>

#include "common/source/module/flow/testsupport/screenframe.h"
#include "common/source/system/drawing/texturecache.h"
#include "common/source/utility/drawing/layoutanime/testsupport/screenfixture.h"

namespace testsupport {

class PointerScreen {
 public:
  // False (the test skips) without a graphics device.
  bool Open() {
    screen_ = std::make_unique<LayoutTest::Screen>();
    if (screen_->Open()) return true;
    screen_.reset();
    return false;
  }
  // Once what holds device objects (the task, its layouts) has gone: the
  // cached textures, then the device.
  void Close() {
    if (screen_ == nullptr) return;
    Drawing::TextureCache::Clear();
    screen_->Close();
    screen_.reset();
  }
  bool IsOpen() const { return screen_ != nullptr; }

  // One drawn frame of `task` with the pointer at (x, y) (see
  // RunPointerFrame).
  void Frame(BaseTaskHandler& task, float deltaTime, float x, float y, uint32_t pressed = 0,
             uint32_t released = 0, uint32_t held = 0) {
    RunPointerFrame(
        task, deltaTime, x, y, pressed, released,
        [&task] { LayoutTest::Screen::Frame([&task] { task.Draw(); }); }, held);
  }

 private:
  std::unique_ptr<LayoutTest::Screen> screen_;
};

}  // namespace testsupport
