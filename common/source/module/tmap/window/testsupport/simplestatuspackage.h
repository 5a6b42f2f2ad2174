#pragma once
// The sample status window package for the window's tests.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "common/source/module/tmap/window/simplestatus.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "tools/layoutsample/samplelayouts.h"

namespace TMapTest {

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
