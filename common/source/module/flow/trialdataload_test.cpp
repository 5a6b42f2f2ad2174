#include "common/source/module/flow/trialdataload.h"

#include <gtest/gtest.h>

#include "common/source/module/flow/pendingsaveload.h"
#include "common/source/module/flow/savetasks.h"

namespace SaveLoad {
namespace {

TEST(TrialDataLoadTest, TheImportFinishesOnItsFirstUpdateAndTheSlotImportSucceedsAtOnce) {
  TrialDataLoadFromTopMenu import;
  import.Start();
  EXPECT_EQ(import.GetState(), TrialDataLoadFromTopMenu::kStart);
  import.Draw();  // nothing to draw
  import.Update(TaskUpdateParam{});
  EXPECT_EQ(import.GetState(), TrialDataLoadFromTopMenu::kFinished);
  import.Update(TaskUpdateParam{});
  EXPECT_EQ(import.GetState(), TrialDataLoadFromTopMenu::kFinished);
  EXPECT_FALSE(HasPendingSaveLoadRequest()) << "nothing was loaded";

  TrialDataLoad slot;
  EXPECT_EQ(slot.GetKind(), SaveLoadSystem::kTrialDataLoad);
  EXPECT_TRUE(slot.IsFinished());
  EXPECT_TRUE(slot.IsSucceeded());
  EXPECT_EQ(slot.GetErrorCode(), 0);
}

}  // namespace
}  // namespace SaveLoad
