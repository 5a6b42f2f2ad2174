#pragma once
// Test support: the setting of the map effect tests over
// MapResourceFixture: the map constants with a GridSize of 100, a camera
// control free to move over a map of 200 x 200 cells, and the map's effect
// list replaced as a test asks (the previous one back at its end).

#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "common/source/module/tmap/core/resource/effectlist.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/mapconstants.h"
#include "common/source/module/tmap/testsupport/listbytes.h"
#include "common/source/module/tmap/testsupport/mapresourcefixture.h"
#include "common/source/module/tmap/view/cameracontrol.h"

namespace TMapTest {

class MapEffectFixture : public MapResourceFixture {
 protected:
  static constexpr int kCameraMapCells = 200;

  void SetUp() override {
    MapResourceFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    folder_.Write(TMap::kMapConstantPath, "GridSize = 100");
    TMap::ResetMapConstants();
    ASSERT_TRUE(::LoadMapConstants());
    camera_ = std::make_unique<TMap::CameraControl>(nullptr);
    TMap::SetCameraControl(camera_.get());
    TMap::MapInfo info;
    info.width = kCameraMapCells;
    info.height = kCameraMapCells;
    info.cells.resize(static_cast<size_t>(info.width) * info.height);
    const TMap::Map map(std::move(info));
    camera_->ClampToMap(&map);
    previousList_ = TMap::GetMapEffectList();
  }
  void TearDown() override {
    registry_.DestroyTasks();
    TMap::SetMapEffectList(previousList_);
    list_.reset();
    TMap::SetCameraControl(nullptr);
    camera_.reset();
    MapResourceFixture::TearDown();
  }
  // The map's effect list from an effect list's and a map-weapon list's
  // bytes (either may be empty). Call as ASSERT_NO_FATAL_FAILURE.
  void UseEffectList(const ListBytes* effects, const ListBytes* mapWeapons) {
    list_ = std::make_unique<TMap::EffectList>();
    if (effects != nullptr) {
      ASSERT_TRUE(list_->ReadEffectList(effects->Data(), effects->Size()));
    }
    if (mapWeapons != nullptr) {
      ASSERT_TRUE(list_->ReadMapWeaponList(mapWeapons->Data(), mapWeapons->Size()));
    }
    TMap::SetMapEffectList(list_.get());
  }

  std::unique_ptr<TMap::CameraControl> camera_;
  std::unique_ptr<TMap::EffectList> list_;
  const TMap::EffectList* previousList_ = nullptr;
};

}  // namespace TMapTest
