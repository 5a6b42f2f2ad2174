#pragma once
// The end of a stage talk test: the scene ended and gone, and the scene
// factories, the scene result, the skip request, the held log lines, the
// flags, the layout packages and the string tables as the test found them.

#include <memory>

#include "common/source/module/commonlayout/backlog.h"
#include "common/source/module/flow/gameflags.h"
#include "common/source/module/flow/scene.h"
#include "common/source/module/stagecomment/stagecommentskip.h"
#include "common/source/module/stagecomment/stagecommenttask.h"
#include "common/source/system/language/language.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"

namespace StageCommentTest {

inline void EndStageTalk(std::unique_ptr<StageComment::StageCommentTask>& task) {
  if (task != nullptr) task->End();
  task.reset();
  Scene::SetFactory(Scene::kStageCommentOpening, nullptr);
  Scene::SetFactory(Scene::kStageCommentClosing, nullptr);
  Scene::SetSceneResultCode(Scene::kResultDefault);
  StageComment::SetSkipRequest(StageComment::kSkipNone);
  CommonLayout::Backlog::ClearHeldEntries();
  GameFlags::Clear(false);
  LayoutAnime::GetGlobalManager().RemoveAllPackages(true);
  LayoutAnime::GetGlobalManager().ResetTextureCache();
  Language::ReleaseAllTables();
}

}  // namespace StageCommentTest
