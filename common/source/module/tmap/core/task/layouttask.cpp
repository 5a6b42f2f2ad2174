#include "common/source/module/tmap/core/task/layouttask.h"

#include "common/source/module/tmap/core/resource/layoutpackagesource.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "native/log.h"

namespace TMap {

LayoutTask::LayoutTask(uint16_t typeId, bool inputEnabled, bool keepResident)
    : Task(typeId, inputEnabled), keepResident_(keepResident) {}

void LayoutTask::Initialize(const TaskParam& param) {
  const char* name = GetLayoutName();
  LayoutAnime::LayAniManager& layouts = LayoutAnime::GetGlobalManager();
  if (name != nullptr && layouts.FindPackage(name) == nullptr) {
    TaskRegistry* root = GetRoot();
    auto* source =
        root != nullptr
            ? dynamic_cast<LayoutPackageSource*>(root->FindTask(TaskType::kResourceManager))
            : nullptr;
    size_t size = 0;
    const uint8_t* zip = source != nullptr ? source->LoadLayoutPackage(name, &size) : nullptr;
    if (zip != nullptr) {
      layouts.AddLayout(zip, size, name);
    } else {
      native::Log("[TMap::LayoutTask] レイアウトパッケージを読み込めません。(%s)\n", name);
    }
  }
  OnInitialize(param);
}

void LayoutTask::Update(const TaskParam& param) {
  const char* name = GetLayoutName();
  LayoutAnime::LayAniManager& layouts = LayoutAnime::GetGlobalManager();
  if (package_ == nullptr && name != nullptr && layouts.IsPackageReady(name)) {
    package_ = layouts.FindPackage(name);
    if (package_ != nullptr) OnLayoutReady(param);
  }
  OnUpdate(param);
}

void LayoutTask::Draw(const TaskParam& param) {
  if (package_ != nullptr) {
    package_->Draw();
    OnDrawLayout(param);
  }
  OnDraw(param);
}

void LayoutTask::Terminate(const TaskParam& param) {
  Task::Terminate(param);
  if (!keepResident_) {
    if (const char* name = GetLayoutName())
      LayoutAnime::GetGlobalManager().RemoveLayout(name, false);
    package_ = nullptr;
  }
  OnTerminate(param);
}

LayoutAnime::LayAniObject* LayoutTask::GetLayout() const {
  return package_ != nullptr ? package_->FindLayout(GetLayoutName()) : nullptr;
}

void LayoutTask::SetVisible(bool visible) {
  if (package_ != nullptr) package_->SetVisible(visible, nullptr);
}

}  // namespace TMap
