#pragma once
// A fixture for tests that need the sample data's first stage loaded for
// real on a task registry of their own, without the rest of the map: the
// master data and map constants, the registry installed as the map's root
// with cleared input, the resource manager and the stage. A test's SetUp
// calls LoadSampleData, installs whatever the stage's start reads (phase
// flow factories and the like), then StartSampleStage. TearDown takes it
// all down again, the resource manager last, so that no task outlives the
// data it reads.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

#include "common/source/module/tmap/core/data/mapglobals.h"
#include "common/source/module/tmap/core/resource/resourcemanager.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/mapconstants.h"
#include "common/source/module/tmap/testsupport/samplemasterdata.h"
#include "common/source/module/tmap/testsupport/taskregistryfixture.h"
#include "common/source/module/tmap/testsupport/workunderway.h"
#include "common/source/system/file/zip.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "common/source/system/sound/sound.h"

namespace TMapTest {

class SampleStageFixture : public TaskRegistryFixture {
 protected:
  static constexpr int32_t kSampleStage = 1010;
  // Bound on the stage's loading; generous for a loaded machine.
  static constexpr std::chrono::seconds kStageLoadLimit{60};

  void LoadSampleData() {
    DecompressionPool::Start();
    ASSERT_NO_FATAL_FAILURE(LoadSampleMasterData(folder_.Root()));
    TMap::ResetMapConstants();
    ASSERT_TRUE(::LoadMapConstants());
    TaskRegistryFixture::SetUp();
  }
  // Adds the resource manager and the stage and runs frames until the
  // stage is ready, then one more (the stage chooses its first map).
  void StartSampleStage() {
    registry_.AddTask(new TMap::ResourceManager, kResourceManagerPriority);
    TMap::GetCurrentStageRecord().stageNumber = TMap::NormalizeStageNumber(kSampleStage);
    stage_ = new TMap::Stage(
        TMap::Stage::Options{TMap::GetCurrentStageRecord().stageNumber, 0, false, 3});
    registry_.AddTask(stage_, TMap::Task::kPriorityLast);
    const auto until = std::chrono::steady_clock::now() + kStageLoadLimit;
    while (registry_.IsTaskAlive(stage_) && !stage_->IsReady() &&
           std::chrono::steady_clock::now() < until) {
      StageFrame();
      TMapTest::AwaitWorkUnderWay();
    }
    ASSERT_TRUE(registry_.IsTaskAlive(stage_) && stage_->IsReady());
    StageFrame();
  }
  void TearDown() override {
    registry_.DestroyTasks({registry_.FindTask(TMap::TaskType::kResourceManager)});
    TaskRegistryFixture::TearDown();
    Sound::Specific::GetBgm().StopAll();
    TMap::GetCurrentStageRecord().stageNumber = 0;
    TMap::ResetMapConstants();
    ReleaseSampleMasterData();
    DecompressionPool::Stop();
  }
  // One frame of 1/60 s with `triggered` buttons.
  void StageFrame(uint32_t triggered = 0) { RunRegistryFrame(1.0f / 60.0f, triggered); }

  ScriptTest::DataFolder folder_;
  TMap::Stage* stage_ = nullptr;

 private:
  static constexpr int32_t kResourceManagerPriority = 100;
};

}  // namespace TMapTest
