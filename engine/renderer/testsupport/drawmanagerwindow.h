#pragma once
// Test support for drawing through the draw manager on screen: a shown
// window whose client area is the design size, so a design pixel is a
// window pixel. A test without a graphics device is skipped.

#include <gtest/gtest.h>

#include <memory>

#include "engine/math/size2.h"
#include "engine/platform/window.h"
#include "engine/renderer/drawmanager.h"
#include "native/window.h"

namespace dav::testing {

class DrawManagerWindowTest : public ::testing::Test {
 protected:
  DrawManagerWindowTest(int width, int height, const char* title)
      : width_(width), height_(height), title_(title) {}

  void SetUp() override {
    window_ = std::make_unique<Window>(width_, height_, title_);
    ASSERT_NE(window_->GetHandle(), nullptr);
    window_->Show();
    const math::Size2 size{static_cast<float>(width_), static_cast<float>(height_)};
    if (!DrawManager::Initialize(window_->GetHandle(), size)) {
      DrawManager::Finalize();
      GTEST_SKIP() << "no graphics device";
    }
    DrawManager::SetWindowSize(size, 1);
  }
  // Graphics end before the window goes; its closing events are drained.
  void TearDown() override {
    DrawManager::Finalize();
    window_.reset();
    while (!native::PumpEvents()) {
    }
  }

  std::unique_ptr<Window> window_;

 private:
  int width_;
  int height_;
  const char* title_;
};

}  // namespace dav::testing
