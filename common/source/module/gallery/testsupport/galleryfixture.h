#pragma once
// The ground the gallery's tests stand on: the scene's services and the
// game state as the scene switch leaves them for the gallery, and the
// task gone with everything it loaded after each test.

#include <gtest/gtest.h>

#include <memory>

#include "common/source/module/database/briefingbuffers.h"
#include "common/source/module/database/residentdata.h"
#include "common/source/module/database/testsupport/gamestatefixture.h"
#include "common/source/module/flow/gameflags.h"
#include "common/source/module/flow/scene.h"
#include "common/source/module/flow/testsupport/menuscreendata.h"
#include "common/source/module/gallery/gallerytask.h"
#include "common/source/utility/drawing/layoutanime/commondatamanager.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"

namespace Gallery {

class GalleryFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ::testsupport::StartSceneServices();
    GameState::SetEnvironment(&environment_);
    allocateBriefingBuffers();
    resetBriefingBuffers();
    GameFlags::Clear(false);
    Scene::SetSceneResultCode(Scene::kResultGallery);
  }
  void TearDown() override {
    task_.reset();
    Scene::SetFactory(Scene::kGallery, nullptr);
    LayoutAnime::GetGlobalManager().RemoveAllPackages(true);
    LayoutAnime::GetGlobalManager().ResetTextureCache();
    CommonDataManager::Release();
    resetBriefingBuffers();
    GameState::SetEnvironment(nullptr);
    Database::ReleaseResidentData();
    GameFlags::Clear(false);
    ::testsupport::StopSceneServices();
  }

  GameStateTest::FakeEnvironment environment_;
  std::unique_ptr<GalleryTask> task_;
};

}  // namespace Gallery
