#include "common/source/module/tmap/playerturn/command/mapnotice.h"

#include "native/log.h"

namespace TMap {

namespace {
MapNoticeFactory gMapNoticeFactory = nullptr;
}  // namespace

void SetMapNoticeFactory(MapNoticeFactory factory) { gMapNoticeFactory = factory; }

Task* ShowMapNotice(const char* messageKey) {
  TaskRegistry* root = GetRoot();
  if (root == nullptr || gMapNoticeFactory == nullptr) {
    native::Log(">> [TMap::ShowMapNotice] no notice window on this map (%s)\n", messageKey);
    return nullptr;
  }
  Task* notice = gMapNoticeFactory(messageKey);
  if (notice != nullptr) root->AddTask(notice, Task::kPriorityLast);
  return notice;
}

}  // namespace TMap
