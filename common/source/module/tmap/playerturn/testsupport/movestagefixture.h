#pragma once
// Fixtures for the player-turn tests on real stages of the sample data.
//
// MoveWorldTest builds the sample data once for its suite (a suite that
// changes the master source first declares its own SetUpTestSuite calling
// PrepareWorld with its patch) and fails each test while it is missing.
//
// MoveStageTest adds what the tests that run map tasks share: map cells of
// 10 world units, a registry of the test's own installed as the map's root
// for the test, stages of the test's units on a plain, and frames run as
// the root runs them.

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/task/maptask.h"
#include "common/source/module/tmap/core/task/tutorialrequest.h"
#include "common/source/module/tmap/mapconstants.h"
#include "common/source/module/tmap/playerturn/testsupport/moveworld.h"
#include "common/source/module/tmap/playerturn/testsupport/shownstage.h"
#include "common/source/system/input/input.h"
#include "native/testsupport/sourcedir.h"
#include "tools/layoutsample/samplelayouts.h"

namespace MoveTest {

class MoveWorldTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { PrepareWorld(""); }
  static void TearDownTestSuite() {
    delete world_;
    world_ = nullptr;
  }
  // `patch`: see MoveWorld::Prepare.
  static void PrepareWorld(const std::string& patch) {
    world_ = new MoveWorld();
    if (!world_->Prepare(native::testing::SourceDir(), patch, &error_)) {
      delete world_;
      world_ = nullptr;
    }
  }
  void SetUp() override { ASSERT_NE(world_, nullptr) << error_; }

  static inline MoveWorld* world_ = nullptr;
  static inline std::string error_;
};

class MoveStageTest : public MoveWorldTest {
 protected:
  static constexpr float kStageGridSize = 10.0f;
  static constexpr float kPadFrameSeconds = 1.0f / 59.94f;

  void SetUp() override {
    foundTutorials_ = TMap::TutorialQueue();
    MoveWorldTest::SetUp();
    if (HasFatalFailure()) return;
    {
      std::ofstream constants(TMap::kMapConstantPath);
      constants << "GridSize = " << kStageGridSize << "\n";
    }
    TMap::ResetMapConstants();
    ASSERT_TRUE(::LoadMapConstants());
    TMap::SetRoot(&registry_);
  }
  void TearDown() override {
    registry_.DestroyTasks();
    TMap::SetRoot(nullptr);
    TMap::ResetMapConstants();
    // The explanations the test's tasks asked for stay out of the next test.
    TMap::TutorialQueue() = foundTutorials_;
  }

  // Builds the stage of `units` on a `width` x `height` plain and shows
  // its first map (map_); false when the stage does not build.
  bool ShowPlainStage(const std::vector<MoveUnitRecord>& units, int width = 10, int height = 8) {
    map_ = BuildShownStage(*world_, PlainCells(width, height), units);
    return map_ != nullptr;
  }

  // The root's frame: the tasks added since the last one join, one pass
  // (tasks and timings), then the map's objects.
  void RunStageFrame(const TMap::TaskParam& param) {
    registry_.MergeNewTasks();
    registry_.RunPass(param);
    if (map_ != nullptr) map_->UpdateObjects(param);
  }
  // The same with the input layer's records of this frame (fed by the
  // test's device source).
  void RunInputFrame(float seconds) {
    Input::Update(&buttons_, &mouse_, 1.0f);
    RunStageFrame(TMap::TaskParam{&buttons_, &mouse_, seconds, 0});
  }

  // One frame of the input layer with the pad holding `held` (see
  // UseHeldButtons).
  void Frame(uint32_t held = 0) {
    held_ = held;
    RunInputFrame(kPadFrameSeconds);
  }
  // A press and its release.
  void Press(uint32_t button) {
    Frame(button);
    Frame(0);
  }

  // The input layer reads `held_` as the pad: a button is triggered (and
  // repeated) in the first frame it is held and released in the first
  // frame it is not; the pointer stays idle. The test's TearDown removes
  // the source (Input::SetDeviceSource(nullptr)).
  void UseHeldButtons() {
    Input::SetDeviceSource([this](Input::ButtonState& b, Input::MouseState& m, float) {
      b.triggered = held_ & ~previous_;
      b.repeat = b.triggered;
      b.released = previous_ & ~held_;
      b.held = held_;
      m = Input::MouseState{};
      previous_ = held_;
    });
  }
  // The shared window parts the map's windows embed (close mark, cursor,
  // error box, scroll bar, unit status panel), written into the test's
  // data folder as the game's data holds them.
  static void PutWindowParts() {
    std::filesystem::create_directories("data/layout/external");
    for (const char* external : {"Xmark_button", "cursor_anime", "error"}) {
      std::ofstream(std::string("data/layout/external/") + external + ".zip", std::ios::binary)
          << LayoutSample::BuildExternalPackage(external);
    }
    std::ofstream("data/layout/external/scrollBar.zip", std::ios::binary)
        << LayoutSample::BuildScrollBarPackage();
    std::ofstream("data/layout/external/simpleStatus.zip", std::ios::binary)
        << LayoutSample::BuildSimpleStatusPackage();
  }

  TMap::TaskRegistry registry_;
  uint32_t held_ = 0;
  uint32_t previous_ = 0;
  // The map the frames update; set by the test once its stage is built.
  TMap::Map* map_ = nullptr;
  Input::ButtonState buttons_{};
  Input::MouseState mouse_{};
  // The explanations queued when the test began, put back as it ends.
  std::deque<int32_t> foundTutorials_;
};

}  // namespace MoveTest
