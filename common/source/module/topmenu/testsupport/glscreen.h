#pragma once
// A shown 960x540 window for on-screen tests of the top menu's screens:
// the draw manager at the 1920x1080 design size and the sample language
// fonts, and the colour of a design position in a drawn frame.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>

#include "common/source/system/language/language.h"
#include "common/source/system/language/languagefonts.h"
#include "common/source/system/language/testsupport/residentfonts.h"
#include "engine/font/fontcache.h"
#include "engine/platform/window.h"
#include "engine/renderer/drawmanager.h"
#include "engine/renderer/glfunctions.h"
#include "engine/renderer/testsupport/unseenframe.h"
#include "native/window.h"

namespace TopMenuScreenTest {

class GlScreen {
 public:
  static constexpr int kWidth = 960;
  static constexpr int kHeight = 540;

  // Opens the window, the draw manager and the fonts; false (with the
  // draw manager finalised) when there is no graphics device, and a test
  // failure as well when there is no window.
  bool Open(const char* title) {
    window_ = std::make_unique<dav::Window>(kWidth, kHeight, title);
    if (window_->GetHandle() == nullptr) {
      ADD_FAILURE() << "no window";
      return false;
    }
    window_->Show();
    if (!dav::DrawManager::Initialize(window_->GetHandle(), {1920.0f, 1080.0f})) {
      dav::DrawManager::Finalize();
      return false;
    }
    dav::DrawManager::SetWindowSize({float(kWidth), float(kHeight)}, 1);
    LanguageTest::LinkResidentTestFonts();
    Language::SetupFonts(Language::kJapanese);
    return true;
  }
  // Releases the fonts, the draw manager and the window (the caller has
  // deleted its tasks and packages first).
  void Close() {
    Language::ReleaseFonts();
    dav::FontCache::ClearRegistry();
    dav::DrawManager::Finalize();
    window_.reset();
    while (!native::PumpEvents()) {
    }
  }
  // The colour at design position (x, y) of a frame that `draw` queues;
  // `flushFrames` frames are drawn (unseen) before it, so that what the
  // updates queued is flushed.
  static std::array<int, 3> Pixel(const std::function<void()>& draw, int x, int y,
                                  int flushFrames = 0) {
    for (int frame = 0; frame < flushFrames; ++frame) {
      dav::DrawManager::Update(0.0f);
      draw();
      dav::testing::EndUnseenFrame();
    }
    dav::DrawManager::Update(0.0f);
    draw();
    dav::DrawManager::Draw();
    dav::gl::Finish();
    dav::gl::BindFramebufferEXT(GL_FRAMEBUFFER, 0);
    dav::gl::ReadBuffer(GL_BACK);
    uint8_t p[4] = {};
    dav::gl::ReadPixels(x / 2, kHeight - 1 - y / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    dav::DrawManager::EndFrame();
    return {p[0], p[1], p[2]};
  }

 private:
  std::unique_ptr<dav::Window> window_;
};

// Whether a pixel is the colour 0xRRGGBB within 3 levels per channel.
inline ::testing::AssertionResult IsColour(const std::array<int, 3>& pixel, uint32_t rgb) {
  const int want[3] = {static_cast<int>(rgb >> 16), static_cast<int>((rgb >> 8) & 0xFF),
                       static_cast<int>(rgb & 0xFF)};
  for (int i = 0; i < 3; ++i) {
    if (std::abs(pixel[static_cast<size_t>(i)] - want[i]) > 3) {
      return ::testing::AssertionFailure() << "pixel is " << pixel[0] << "," << pixel[1] << ","
                                           << pixel[2] << ", expected " << std::hex << rgb;
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace TopMenuScreenTest
