#pragma once
// A test suite that draws: one window and draw manager for all its tests,
// opened by the suite's SetUpTestSuite and closed by its TearDownTestSuite;
// each test is skipped where no graphics device is there.

#include <gtest/gtest.h>

#include "engine/platform/window.h"
#include "engine/renderer/drawmanager.h"
#include "native/window.h"

namespace Scene::testing {

class DrawSuiteTest : public ::testing::Test {
 protected:
  // The window shown and the draw manager made for it; with `sizeWindow`
  // the draw manager also takes the size as its window's at scale 1.
  static void OpenDisplay(int width, int height, const char* title, bool sizeWindow = false) {
    window_ = new dav::Window(width, height, title);
    window_->Show();
    const dav::math::Size2 size{static_cast<float>(width), static_cast<float>(height)};
    ready_ = dav::DrawManager::Initialize(window_->GetHandle(), size);
    if (ready_ && sizeWindow) dav::DrawManager::SetWindowSize(size, 1);
  }
  // The draw manager and window gone, and the window's events drained.
  static void CloseDisplay() {
    dav::DrawManager::Finalize();
    delete window_;
    window_ = nullptr;
    ready_ = false;
    while (!native::PumpEvents()) {
    }
  }

  // A fixture with a set-up of its own calls this first and returns where
  // the test is skipped.
  void SetUp() override {
    if (!ready_) GTEST_SKIP() << "no graphics device";
  }

 private:
  inline static dav::Window* window_ = nullptr;
  inline static bool ready_ = false;
};

}  // namespace Scene::testing
