#include "common/source/module/tmap/core/task/tutorialrequest.h"

#include "common/source/module/database/tutorialflags.h"
#include "common/source/module/tmap/core/task/maptask.h"

namespace TMap {
namespace {

TutorialDialogFactory gFactory = nullptr;

}  // namespace

std::deque<int32_t>& TutorialQueue() {
  static std::deque<int32_t> queue;
  return queue;
}

bool IsTutorialShown(int32_t id) { return Tutorials::IsSeen(id); }

void RequestTutorial(int32_t id) {
  TaskRegistry* root = GetRoot();
  if (root != nullptr && gFactory != nullptr &&
      root->FindTask(TaskType::kTutorialDialog) == nullptr) {
    if (Task* dialog = gFactory()) root->AddTask(dialog, Task::kPriorityLast);
  }
  TutorialQueue().push_back(id);
}

Task* MakeTutorialDialog(int32_t id) {
  if (id != 0) TutorialQueue().push_back(id);
  return gFactory != nullptr ? gFactory() : nullptr;
}

void SetTutorialDialogFactory(TutorialDialogFactory factory) { gFactory = factory; }

}  // namespace TMap
