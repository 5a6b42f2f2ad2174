#pragma once
// Test support for the layout tests that read where words are drawn: a
// graphics device on a small window at the design size, and the resident
// test fonts linked into the current folder and set up for Japanese. Start
// it in the test's SetUp once the current folder is the test's data folder
// (GTEST_SKIP when it answers false); it comes down when it is destroyed,
// after the test's TearDown: fonts released, device finalised, the window
// gone and its closing events drained.

#include <memory>

#include "common/source/system/language/language.h"
#include "common/source/system/language/languagefonts.h"
#include "common/source/system/language/testsupport/residentfonts.h"
#include "engine/font/fontcache.h"
#include "engine/platform/window.h"
#include "engine/renderer/drawmanager.h"
#include "native/window.h"

namespace LanguageTest {

class FontedDevice {
 public:
  FontedDevice() = default;
  FontedDevice(const FontedDevice&) = delete;
  FontedDevice& operator=(const FontedDevice&) = delete;
  ~FontedDevice() {
    if (fonts_) {
      Language::ReleaseFonts();
      dav::FontCache::ClearRegistry();
    }
    if (dav::DrawManager::IsInitialized()) dav::DrawManager::Finalize();
    window_.reset();
    while (!native::PumpEvents()) {
    }
  }

  // False without a window or a graphics device (nothing set up then).
  bool Start(float designWidth, float designHeight, const char* title) {
    window_ = std::make_unique<dav::Window>(480, 270, title);
    if (window_->GetHandle() == nullptr) return false;
    if (!dav::DrawManager::Initialize(window_->GetHandle(), {designWidth, designHeight})) {
      dav::DrawManager::Finalize();
      return false;
    }
    LinkResidentTestFonts();
    Language::SetupFonts(Language::kJapanese);
    fonts_ = true;
    return true;
  }

 private:
  std::unique_ptr<dav::Window> window_;
  bool fonts_ = false;
};

}  // namespace LanguageTest
