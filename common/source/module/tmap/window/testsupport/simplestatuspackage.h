#pragma once
// The sample status window package for the window's tests, and the screen
// boxes they measure.

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <thread>

#include "common/source/module/tmap/window/simplestatus.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "tools/layoutsample/samplelayouts.h"

namespace TMapTest {

// A named rectangle on the screen, in pixels, as the status tests measure
// texts and shapes.
struct Box {
  std::string name;
  float left, top, right, bottom;
};

// Whether two boxes overlap (touching edges do not).
inline bool Meet(const Box& a, const Box& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

inline std::ostream& operator<<(std::ostream& out, const Box& b) {
  return out << b.name << " (" << b.left << ", " << b.top << ")-(" << b.right << ", " << b.bottom
             << ")";
}

// The sample status package added as resident, once it is ready. Its gauges
// are embedded packages read on the file threads: wait for them by time.
inline void AddStatusPackage(LayoutAnime::LayAniPackage** package) {
  LayoutAnime::LayAniManager& manager = LayoutAnime::GetGlobalManager();
  const std::string zip = LayoutSample::BuildSimpleStatusPackage();
  manager.AddResidentLayout(reinterpret_cast<const uint8_t*>(zip.data()), zip.size(),
                            TMap::SimpleStatus::kLayout);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!manager.IsPackageReady(TMap::SimpleStatus::kLayout) &&
         std::chrono::steady_clock::now() < until) {
    manager.UpdateNoInput(0.0f);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(manager.IsPackageReady(TMap::SimpleStatus::kLayout));
  *package = manager.FindPackage(TMap::SimpleStatus::kLayout);
}

}  // namespace TMapTest
