#pragma once
// A window and draw manager for a screen test that drives the pointer:
// the screen's buttons are drawn, so the pointer finds them where they
// are, as in the game. With UseEvents the pointer takes the game's own
// path: mouse events pushed into SDL's queue for the window, read by the
// input module into the frame's pointer record, which the layout manager
// and the task take.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "common/source/module/flow/testsupport/screenframe.h"
#include "common/source/system/core/frameservices.h"
#include "common/source/system/drawing/texturecache.h"
#include "common/source/system/input/input.h"
#include "common/source/system/input/pointerbuttons.h"
#include "common/source/utility/drawing/layoutanime/testsupport/screenfixture.h"
#include "engine/platform/window.h"
#include "native/testsupport/inputevents.h"
#include "native/window.h"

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
    if (events_) Input::Finalize();
    events_ = false;
    Drawing::TextureCache::Clear();
    screen_->Close();
    screen_.reset();
  }
  bool IsOpen() const { return screen_ != nullptr; }

  // One drawn frame of `task` with the pointer at (x, y) (see
  // RunPointerFrame); no picture is read, so it ends unseen.
  void Frame(BaseTaskHandler& task, float deltaTime, float x, float y, uint32_t pressed = 0,
             uint32_t released = 0, uint32_t held = 0) {
    if (events_) return EventFrame(task, deltaTime, x, y, pressed, released);
    AwaitBegunWork();
    RunPointerFrame(
        task, deltaTime, x, y, pressed, released,
        [&task] { LayoutTest::Screen::UnseenFrame([&task] { task.Draw(); }); }, held);
  }

  // From here on Frame pushes the pointer as events (after Open). The
  // window is hidden, as the play tests hide the game's: the test
  // programs share one X server, where another program's window could
  // take the focus between a press and its release; each event pushed is
  // preceded by a focus event, as a player's click finds the window
  // focused.
  void UseEvents() {
    if (screen_ == nullptr || events_) return;
    native::testsupport::HideWindow(Sdl());
    Input::Initialize(screen_->GetWindow(), dav::math::Size2{kDesignWidth, kDesignHeight});
    events_ = true;
    pointerX_ = pointerY_ = Input::kNoPointer;
  }

 private:
  static constexpr float kDesignWidth = 1920.0f;
  static constexpr float kDesignHeight = 1080.0f;

  SDL_Window* Sdl() const { return screen_->GetWindow()->GetHandle()->GetSdlWindow(); }

  // The pointer moves to (x, y) when it is somewhere else (no pointer:
  // it stays where it is), the buttons go down and up there; the frame
  // reads what the window pumped.
  void EventFrame(BaseTaskHandler& task, float deltaTime, float x, float y, uint32_t pressed,
                  uint32_t released) {
    AwaitBegunWork();
    if (x != Input::kNoPointer && (x != pointerX_ || y != pointerY_)) {
      float point[2] = {x, y};
      dav::VirtualToClient(*screen_->GetWindow(), point, {kDesignWidth, kDesignHeight});
      clientX_ = static_cast<int>(point[0] + 0.5f);
      clientY_ = static_cast<int>(point[1] + 0.5f);
      native::testsupport::PushFocus(Sdl(), true);
      native::testsupport::PushMouseMove(Sdl(), clientX_, clientY_, 1, 1);
      pointerX_ = x;
      pointerY_ = y;
    }
    const struct {
      uint32_t mask;
      uint8_t button;
    } buttons[] = {{Input::kFirstPointer, SDL_BUTTON_LEFT},
                   {Input::kSecondPointer, SDL_BUTTON_RIGHT}};
    for (const auto& b : buttons) {
      for (const bool down : {true, false}) {
        if (((down ? pressed : released) & b.mask) == 0) continue;
        native::testsupport::PushFocus(Sdl(), true);
        native::testsupport::PushMouseButton(Sdl(), b.button, down, clientX_, clientY_);
      }
    }
    native::PumpEvents();
    Input::ButtonState pad{};
    Input::MouseState mouse{};
    Input::Update(&pad, &mouse, deltaTime / Game::kFrameUnit);
    LayoutAnime::GetGlobalManager().Update(deltaTime, mouse);
    TaskUpdateParam param;
    param.buttons = &pad;
    param.mouse = &mouse;
    param.deltaTime = deltaTime;
    task.Update(param);
    LayoutTest::Screen::UnseenFrame([&task] { task.Draw(); });
  }

  // An unrendered frame takes a few milliseconds while the screen's clock
  // counts it at its full length: each first waits for the loads and jobs
  // begun before it, as the play sessions' frames do (a slide show's next
  // picture could otherwise still be loading when its time has passed).
  static void AwaitBegunWork() {
    constexpr int64_t kWorkWaitMs = 60000;  // room for a loaded machine
    EXPECT_TRUE(Game::AwaitBegunWork(kWorkWaitMs, nullptr)) << "work begun did not end";
  }

  std::unique_ptr<LayoutTest::Screen> screen_;
  bool events_ = false;
  float pointerX_ = Input::kNoPointer;
  float pointerY_ = Input::kNoPointer;
  int clientX_ = 0;
  int clientY_ = 0;
};

}  // namespace testsupport
