#pragma once
// A fixture for the map tests that load files through the map's resource
// manager and draw: a data folder of the test's own, the decompression
// threads, a GL device on a small window (the test is skipped without
// one), the map constants fresh, and a registry installed as the map's
// root holding a resource manager.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

#include "common/source/module/tmap/core/resource/resourcemanager.h"
#include "common/source/module/tmap/mapconstants.h"
#include "common/source/module/tmap/testsupport/taskregistryfixture.h"
#include "common/source/module/tmap/testsupport/workunderway.h"
#include "common/source/system/file/zip.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "engine/platform/window.h"
#include "engine/renderer/drawmanager.h"
#include "native/window.h"

namespace TMapTest {

class MapResourceFixture : public TaskRegistryFixture {
 protected:
  static constexpr float kResourceFrameSeconds = 0.1f;

  void SetUp() override {
    TaskRegistryFixture::SetUp();
    TMap::ResetMapConstants();
    DecompressionPool::Start();
    window_ = std::make_unique<dav::Window>(320, 180, "map");
    ASSERT_NE(window_->GetHandle(), nullptr);
    if (!dav::DrawManager::Initialize(window_->GetHandle(), {320.0f, 180.0f})) {
      dav::DrawManager::Finalize();
      GTEST_SKIP() << "no graphics device";
    }
    registry_.AddTask(new TMap::ResourceManager(), 0);
    registry_.MergeNewTasks();
  }
  void TearDown() override {
    registry_.DestroyTasks();
    if (dav::DrawManager::IsInitialized()) dav::DrawManager::Finalize();
    window_.reset();
    while (!native::PumpEvents()) {
    }
    DecompressionPool::Stop();
    TMap::ResetMapConstants();
    TaskRegistryFixture::TearDown();
  }
  // Frames of 0.1 s until `done`, half a minute at most (files load on
  // threads).
  bool RunUntil(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done() && std::chrono::steady_clock::now() < until) {
      RunRegistryFrame(kResourceFrameSeconds, 0);
      TMapTest::AwaitWorkUnderWay();
    }
    return done();
  }

  ScriptTest::DataFolder folder_;
  std::unique_ptr<dav::Window> window_;
};

}  // namespace TMapTest
