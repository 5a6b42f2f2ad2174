#pragma once
// The draw manager on a shown window of the design size, so that a layout
// unit is a window pixel: layouts draw into its 2-D layer, and the pixels
// of the rendered frame are read back.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>

#include "engine/platform/testsupport/skippedframewaits.h"
#include "engine/platform/window.h"
#include "engine/renderer/drawmanager.h"
#include "engine/renderer/glfunctions.h"
#include "engine/renderer/testsupport/unseenframe.h"
#include "native/window.h"

namespace LayoutTest {

// The window and the draw manager; Open skips the test when there is no
// graphics device.
class Screen {
 public:
  static constexpr int kWidth = 400;
  static constexpr int kHeight = 240;

  // False (the test skipped) without a graphics device.
  bool Open() {
    window_ = std::make_unique<dav::Window>(kWidth, kHeight, "layout nodes");
    EXPECT_NE(window_->GetHandle(), nullptr);
    if (window_->GetHandle() == nullptr) return false;
    window_->Show();
    if (!dav::DrawManager::Initialize(window_->GetHandle(), {float(kWidth), float(kHeight)})) {
      dav::DrawManager::Finalize();
      return false;
    }
    dav::DrawManager::SetWindowSize({float(kWidth), float(kHeight)}, 1);
    open_ = true;
    // A frame of a few layouts renders in milliseconds: the rest of its
    // 1/59.94 s is not idled (each frame keeps its length on the clock).
    skippedWaits_.emplace();
    return true;
  }
  // What holds device objects must be gone before.
  void Close() {
    if (open_) dav::DrawManager::Finalize();
    open_ = false;
    skippedWaits_.reset();
    window_.reset();
    while (!native::PumpEvents()) {
    }
  }

  dav::Window* GetWindow() const { return window_.get(); }

  // One frame: `draw` queues the drawers, the frame is rendered, then
  // `inspect` reads it back.
  static void Frame(const std::function<void()>& draw, const std::function<void()>& inspect = {}) {
    dav::DrawManager::Update(0.0f);
    draw();
    dav::DrawManager::Draw();
    dav::gl::Finish();
    if (inspect) inspect();
    dav::DrawManager::EndFrame();
  }
  // One frame whose picture no one reads: `draw` queues the drawers (the
  // layouts serve their buttons there), and the frame ends unseen,
  // unrendered.
  static void UnseenFrame(const std::function<void()>& draw) {
    dav::DrawManager::Update(0.0f);
    draw();
    dav::testing::EndUnseenFrame();
  }

  // The window pixel at a design point (y down), of the frame rendered.
  static std::array<int, 3> Pixel(int x, int y) {
    dav::gl::BindFramebufferEXT(GL_FRAMEBUFFER, 0);
    dav::gl::ReadBuffer(GL_BACK);
    uint8_t p[4] = {};
    dav::gl::ReadPixels(x, kHeight - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2]};
  }

 private:
  std::unique_ptr<dav::Window> window_;
  bool open_ = false;
  std::optional<dav::testing::SkippedFrameWaits> skippedWaits_;
};

// A test on the screen.
class ScreenTest : public ::testing::Test {
 protected:
  static constexpr int kWidth = Screen::kWidth;
  static constexpr int kHeight = Screen::kHeight;

  void SetUp() override {
    if (!screen_.Open()) GTEST_SKIP() << "no graphics device";
  }
  void TearDown() override {
    ReleaseDeviceObjects();
    screen_.Close();
  }
  // Subclasses free their layouts and textures here.
  virtual void ReleaseDeviceObjects() {}

  static void Frame(const std::function<void()>& draw, const std::function<void()>& inspect = {}) {
    Screen::Frame(draw, inspect);
  }
  static std::array<int, 3> Pixel(int x, int y) { return Screen::Pixel(x, y); }

  Screen screen_;
};

inline ::testing::AssertionResult Near(const std::array<int, 3>& pixel, int r, int g, int b,
                                       int tolerance = 2) {
  if (std::abs(pixel[0] - r) <= tolerance && std::abs(pixel[1] - g) <= tolerance &&
      std::abs(pixel[2] - b) <= tolerance) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "pixel is " << pixel[0] << "," << pixel[1] << ","
                                       << pixel[2] << ", expected " << r << "," << g << "," << b;
}

// The colour 0xRRGGBBAA as a pixel.
inline ::testing::AssertionResult Near(const std::array<int, 3>& pixel, uint32_t rgba,
                                       int tolerance = 2) {
  return Near(pixel, static_cast<int>(rgba >> 24), static_cast<int>((rgba >> 16) & 0xFF),
              static_cast<int>((rgba >> 8) & 0xFF), tolerance);
}

}  // namespace LayoutTest
