#pragma once
// Fixture for the tests of the player's top input state: the state started
// on a 12 x 12 plain of the test's units with the command menu's layout,
// frames of pad bits through the input layer (MoveStageTest's Frame and
// Press), and the player's options
// (the global record) put back afterwards. A test sets the input layer's
// device source in its own SetUp (UseHeldButtons or a source of its own).

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "common/source/module/flow/configparameter.h"
#include "common/source/module/flow/testsupport/screenframe.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/playerturn/input/firstcommandoperation.h"
#include "common/source/module/tmap/playerturn/testsupport/commandinput.h"
#include "common/source/module/tmap/playerturn/testsupport/movestagefixture.h"
#include "common/source/module/tmap/playerturn/testsupport/shownstage.h"
#include "common/source/module/tmap/window/menu/commandmenu.h"

namespace MoveTest {

class FirstCommandStageTest : public MoveStageTest {
 protected:
  void SetUp() override {
    MoveStageTest::SetUp();
    if (HasFatalFailure()) return;
    savedConfig_ = SystemBuffer::GetConfigParameter();
    ASSERT_TRUE(LoadCommandLayout());
  }
  void TearDown() override {
    EndCommandInput();
    SystemBuffer::GetConfigParameter() = savedConfig_;
    MoveStageTest::TearDown();
    UnloadCommandLayout();
  }

  // Builds the stage of `units` and starts the state on it with the cursor
  // at `cursor`.
  void Start(const std::vector<MoveUnitRecord>& units, TMap::CellPos cursor) {
    map_ = BuildShownStage(*world_, PlainCells(12, 12), units);
    ASSERT_NE(map_, nullptr);
    map_->SetCursorCell(cursor);
    first_ = new TMap::FirstCommandOperation();
    first_->SetStage(world_->GetStage());
    registry_.AddTask(first_, 0);
    registry_.MergeNewTasks();
  }
  TMap::CommandMenu* Menu() const {
    return dynamic_cast<TMap::CommandMenu*>(registry_.FindTask(TMap::CommandMenu::kTypeId));
  }
  // Idle frames until the test holds, 30 seconds at most.
  template <typename Test>
  bool Until(Test test) {
    return testsupport::RunFramesUntil([&] { return static_cast<bool>(test()); },
                                       [this] { Frame(0); }, std::chrono::seconds(30));
  }

  TMap::FirstCommandOperation* first_ = nullptr;
  SystemBuffer::ConfigParameter savedConfig_;
};

}  // namespace MoveTest
