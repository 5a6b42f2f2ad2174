#include "common/source/module/tmap/core/task/layouttask.h"

#include <map>
#include <string>

#include "common/source/module/tmap/core/resource/layoutpackagesource.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "native/log.h"

namespace TMap {

// The layout tasks' shared hold on one package of the global layout
// manager, by package name: every task on the package holds it, and the
// last one to let go removes the package unless a holder kept it resident.
class LayoutTask::PackageHold {
 public:
  explicit PackageHold(std::string name) : name_(std::move(name)) {}
  ~PackageHold() {
    Holds().erase(name_);
    if (!resident_) LayoutAnime::GetGlobalManager().RemoveLayout(name_.c_str(), false);
  }
  PackageHold(const PackageHold&) = delete;
  PackageHold& operator=(const PackageHold&) = delete;

  // The hold of that package, made when no task holds it yet.
  static std::shared_ptr<PackageHold> Take(const char* name) {
    std::weak_ptr<PackageHold>& slot = Holds()[name];
    std::shared_ptr<PackageHold> hold = slot.lock();
    if (hold == nullptr) {
      hold = std::make_shared<PackageHold>(name);
      slot = hold;
    }
    return hold;
  }
  void KeepResident() { resident_ = true; }

 private:
  static std::map<std::string, std::weak_ptr<PackageHold>>& Holds() {
    static std::map<std::string, std::weak_ptr<PackageHold>> holds;
    return holds;
  }

  std::string name_;
  bool resident_ = false;
};

LayoutTask::LayoutTask(uint16_t typeId, bool inputEnabled, bool keepResident)
    : Task(typeId, inputEnabled), keepResident_(keepResident) {}

LayoutTask::~LayoutTask() = default;

void LayoutTask::SetFailed(const TaskParam& param, bool given, const char* name) {
  layoutState_ = kLayoutFailed;
  if (given) {
    native::Log("[TMap::LayoutTask] レイアウトパッケージの読み込みに失敗しました。(%s)\n", name);
  } else {
    native::Log("[TMap::LayoutTask] レイアウトパッケージを読み込めません。(%s)\n", name);
  }
  OnLayoutFailed(param);
}

bool AddMapLayoutPackage(const char* name, const char* registeredAs) {
  if (name == nullptr) return false;
  if (registeredAs == nullptr) registeredAs = name;
  LayoutAnime::LayAniManager& layouts = LayoutAnime::GetGlobalManager();
  if (layouts.FindPackage(registeredAs) != nullptr) return true;
  TaskRegistry* root = GetRoot();
  // Test doubles carry the manager's type without being one: ask the
  // interface, not the class.
  auto* source =
      root != nullptr
          ? dynamic_cast<LayoutPackageSource*>(root->FindTask(TaskType::kResourceManager))
          : nullptr;
  size_t size = 0;
  const uint8_t* zip = source != nullptr ? source->LoadLayoutPackage(name, &size) : nullptr;
  if (zip == nullptr) return false;
  layouts.AddLayout(zip, size, registeredAs);
  return true;
}

std::shared_ptr<void> LayoutTask::HoldPackage(const char* name, bool* given) {
  if (name == nullptr) {
    if (given != nullptr) *given = false;
    return nullptr;
  }
  std::shared_ptr<PackageHold> hold = PackageHold::Take(name);
  const bool added = AddMapLayoutPackage(name);
  if (given != nullptr) *given = added;
  return hold;
}

void LayoutTask::Initialize(const TaskParam& param) {
  const char* name = GetLayoutName();
  if (name != nullptr) {
    hold_ = PackageHold::Take(name);
    if (keepResident_) hold_->KeepResident();
  }
  const bool given = name == nullptr || AddMapLayoutPackage(name);
  OnInitialize(param);
  if (!given) SetFailed(param, false, name);
}

void LayoutTask::Update(const TaskParam& param) {
  const char* name = GetLayoutName();
  LayoutAnime::LayAniManager& layouts = LayoutAnime::GetGlobalManager();
  if (layoutState_ == kLayoutLoading && name != nullptr) {
    if (layouts.IsPackageReady(name)) {
      package_ = layouts.FindPackage(name);
      layoutState_ = kLayoutReady;
      OnLayoutReady(param);
    } else if (layouts.IsPackageUnavailable(name)) {
      // Failed (its own failure was reported where it happened) or removed
      // before it was ready: it never becomes ready, so waiting ends here.
      SetFailed(param, true, name);
    }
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
  if (!keepResident_) package_ = nullptr;
  hold_.reset();
  OnTerminate(param);
}

LayoutAnime::LayAniObject* LayoutTask::GetLayout() const {
  return package_ != nullptr ? package_->FindLayout(GetLayoutName()) : nullptr;
}

void LayoutTask::SetVisible(bool visible) {
  if (package_ != nullptr) package_->SetVisible(visible, nullptr);
}

}  // namespace TMap
