#pragma once
// Test support for the debug UI: the game window (hidden, small) with the
// engine's input devices, optionally the draw manager at the window's
// size, and one frame as the frame loop runs it: window messages and
// input, the debug-UI frame, the text-input hook, the render.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "common/source/system/input/inputstate.h"
#include "common/source/system/task/basetaskhandler.h"
#include "native/scancode.h"

namespace DebugUiTest {

class Fixture : public ::testing::Test {
 protected:
  // Design size of the draw manager when a test starts it.
  static constexpr int kWidth = 320;
  static constexpr int kHeight = 180;

  void SetUp() override;
  void TearDown() override;

  // Starts the draw manager (false: no graphics device; the test skips).
  bool StartGraphics();

  // Input devices made anew (the pad group active, the window focused).
  void RestartInput();
  // Pushes events as the system would deliver them to the game window.
  void Key(native::Scancode key, bool down);
  void Tap(native::Scancode key);
  void Text(const char* utf8);

  // One frame: pump, input update, debug-UI new frame, `tasks` (where the
  // task tree runs), the text-input hook, the debug-UI render and, with
  // graphics, the draw manager's frame. `buttons` replace the input
  // record's buttons when given.
  void Frame(const std::function<void()>& tasks = {}, const Input::ButtonState* buttons = nullptr,
             const Input::MouseState* mouse = nullptr);

  // RGBA of a texel of the 2-D layer's image after the last frame (row 0
  // at the top).
  std::array<uint8_t, 4> Texel2d(int x, int y);

  // Runs in every frame where the task tree runs, before `tasks`.
  std::function<void()> everyFrame_;
  Input::ButtonState buttons_{};
  Input::MouseState mouse_{};
  TaskUpdateParam param_{};
  bool graphics_ = false;
};

}  // namespace DebugUiTest
