#pragma once
// A test fixture around a map root over the sample data, started as the
// scene switch starts it (without the switch itself) and run frame by
// frame. The sample data comes up in SetUp unless the test builds its own
// (constructed with `withData` false); TearDown ends the root and leaves the
// pools, flags, held log lines and string tables as it found them.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>

#include "common/source/module/commonlayout/backlog.h"
#include "common/source/module/database/army.h"
#include "common/source/module/database/militarybuffers.h"
#include "common/source/module/flow/gameflags.h"
#include "common/source/module/flow/scene.h"
#include "common/source/module/tmap/core/data/mapglobals.h"
#include "common/source/module/tmap/core/root/roottask.h"
#include "common/source/module/tmap/testsupport/samplemapdata.h"
#include "common/source/module/tmap/testsupport/workunderway.h"
#include "common/source/system/input/inputstate.h"
#include "common/source/system/language/language.h"
#include "common/source/system/task/basetaskhandler.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "native/testsupport/framewait.h"

namespace TMapTest {

// Steps `root` a `frame` at a time until `done`; false once the map ends
// first or the wait is over (native::testsupport::FrameWait).
template <typename Done, typename Step>
bool RunRootUntil(TMap::RootTask& root, Done done, Step frame) {
  native::testsupport::FrameWait wait;
  while (!wait.Expired()) {
    if (done()) return true;
    if (root.GetEndState() != BaseTaskHandler::kRunning) return false;
    frame();
    AwaitWorkUnderWay();
  }
  return false;
}

class MapStartUpFixture : public ::testing::Test {
 protected:
  explicit MapStartUpFixture(bool withData = true) : withData_(withData) {}

  void SetUp() override {
    if (withData_) data_.emplace();
    Army::initTable();
    ASSERT_TRUE(GameState::initPools());
    GameFlags::Clear(false);
    GameFlags::SetWord(1, SampleMapData::kStage);
    Input::ClearButtonState(buttons_);
    Input::ClearMouseState(mouse_);
  }
  void TearDown() override {
    EndRoot();
    TMap::GetCurrentStageRecord().stageNumber = 0;
    CommonLayout::Backlog::ClearHeldEntries();
    GameFlags::Clear(false);
    GameState::releasePools();
    Language::ReleaseAllTables();
    data_.reset();
  }
  // A fresh sample data set without `file`, the stage record cleared and
  // the scene's result the title's, as a start-up from the title finds them.
  void UseDataWithout(const char* file) {
    data_.reset();
    data_.emplace();
    data_->Remove(file);
    TMap::GetCurrentStageRecord().stageNumber = 0;
    Scene::SetSceneResultCode(Scene::kResultTitle);
  }
  void StartRoot() {
    root_ = std::make_unique<TMap::RootTask>();
    root_->Start();
  }
  void EndRoot() {
    if (root_ == nullptr) return;
    root_->End();
    root_.reset();
  }
  // A frame steps the layout packages before the tasks and draws after
  // them, as the program does (a movie's frame counts as shown once drawn).
  void Frame() {
    LayoutAnime::GetGlobalManager().UpdateNoInput(1.0f / 60.0f);
    root_->Update(TaskUpdateParam{&buttons_, &mouse_, 1.0f / 60.0f});
    root_->Draw();
  }
  // Frames until `done` or the map ends; a minute at most.
  template <typename Done>
  bool RunUntil(Done done) {
    return RunRootUntil(*root_, done, [this] { Frame(); });
  }
  bool Started() const { return IsPlayerPhaseUnderWay(*root_); }

  std::optional<SampleMapData> data_;
  Input::ButtonState buttons_{};
  Input::MouseState mouse_{};
  std::unique_ptr<TMap::RootTask> root_;

 private:
  bool withData_;
};

}  // namespace TMapTest
