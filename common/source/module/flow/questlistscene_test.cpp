#include "common/source/module/flow/questlistscene.h"

#include <gtest/gtest.h>

#include <memory>

#include "common/source/module/database/statusrecords.h"
#include "common/source/module/flow/gameflags.h"
#include "common/source/module/flow/roottask.h"
#include "common/source/module/flow/scene.h"
#include "native/testsupport/logcapture.h"

namespace GameFlow {
namespace {

TEST(QuestListScene, TheSceneRunsTheTopQuestListAndItsSettingsLiveInTheProgressWords) {
  RegisterQuestListScene();
  TaskCreateInfo info;
  ASSERT_TRUE(RootTask::CreateSceneTask(Scene::kQuestList, &info));
  std::unique_ptr<BaseTaskHandler> scene(info.task);
  EXPECT_NE(dynamic_cast<CommonLayout::TopQuestList*>(scene.get()), nullptr);
  EXPECT_STREQ(info.name, CommonLayout::TopQuestList::kTaskName);

  GameFlags::Clear(true);
  const CommonLayout::QuestListBase::Source& source = CommonLayout::QuestListBase::GetSource();
  CommonLayout::QuestListSettings s;
  s.sort = CommonLayout::kSortByReward;
  s.stageSort = CommonLayout::kStageSeries;
  s.cursor = 12;
  s.stageCursor = 3;
  s.namesHidden = true;
  s.additionalTab = true;
  source.saveSettings(s);
  const uint32_t expected[] = {103273, 103291, 12, 3, 1, 1};
  for (int word = 72; word <= 77; ++word)
    EXPECT_EQ(GameFlags::GetWord(word), expected[word - 72]) << word;
  const CommonLayout::QuestListSettings back = source.loadSettings();
  EXPECT_EQ(back.sort, s.sort);
  EXPECT_EQ(back.stageSort, s.stageSort);
  EXPECT_EQ(back.cursor, s.cursor);
  EXPECT_EQ(back.stageCursor, s.stageCursor);
  EXPECT_TRUE(back.namesHidden);
  EXPECT_TRUE(back.additionalTab);
  GameFlags::Clear(true);
  Scene::SetFactory(Scene::kQuestList, nullptr);
  CommonLayout::QuestListBase::SetSource({});
}

// A quest the status buffer does not hold (one still hidden from the
// player) is not new, and asking about it is no error.
TEST(QuestListScene, AQuestNotInTheStatusBufferIsNotNewAndAskingLogsNothing) {
  const CommonLayout::QuestListBase::Source source = MakeQuestListSource();
  native::testing::LogCapture logged;
  EXPECT_FALSE(source.texts.isNew(3));
  EXPECT_EQ(logged.Text(), "");
}

}  // namespace
}  // namespace GameFlow
