#include "common/source/module/groupdispatch/groupdisplayer.h"

#include "common/source/module/briefing/briefingroom/briefingroomtask.h"
#include "common/source/module/groupdispatch/chipservice.h"
#include "common/source/module/groupdispatch/layouthelpers.h"
#include "common/source/module/groupdispatch/observers.h"
#include "common/source/module/groupdispatch/scrollitems.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layaniobject.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"

namespace GroupDispatch {
namespace {

constexpr const char* kGroupLoop = "group_loop";
constexpr const char* kGroupItem = "group_item";
// The situation a marked group shows while it is not out.
constexpr int32_t kMarkedSituation = 5;

}  // namespace

GroupDispatchGroupDisplayer::GroupDispatchGroupDisplayer() {
  for (std::unique_ptr<GroupItem>& item : items_) item = std::make_unique<GroupItem>();
  manager_.AddLayoutFile(MakeLayoutPath(kLayoutName).c_str(), 1, nullptr, true);
}

GroupDispatchGroupDisplayer::~GroupDispatchGroupDisplayer() {
  // The rows let go of their nodes before the package goes.
  for (std::unique_ptr<GroupItem>& item : items_) item.reset();
  Finalize();
}

void GroupDispatchGroupDisplayer::Initialize() {
  if (!holdsChips_) {
    GetChipService().Acquire();
    holdsChips_ = true;
  }
  GetStateObserver().Refresh();
}

void GroupDispatchGroupDisplayer::Finalize() {
  if (!holdsChips_) return;
  holdsChips_ = false;
  GetChipService().Release();
}

void GroupDispatchGroupDisplayer::SetItemMarked(int32_t group, bool marked) {
  if (group >= 0 && group < kGroups) marked_[static_cast<size_t>(group)] = marked;
}

bool GroupDispatchGroupDisplayer::IsItemMarked(int32_t group) const {
  return group >= 0 && group < kGroups && marked_[static_cast<size_t>(group)];
}

bool GroupDispatchGroupDisplayer::RefreshNames() {
  if (layout_ == nullptr) return false;
  for (int32_t group = 0; group < kGroups; ++group)
    items_[static_cast<size_t>(group)]->SetName(group);
  return true;
}

bool GroupDispatchGroupDisplayer::UpdateLoading(float dt) {
  if (ready_) return false;
  // The package only: the pointer record of the layout engine belongs to
  // the menu under the summary, and this component takes no pointer.
  if (manager_.UpdatePackages(dt)) return true;
  ready_ = true;
  if (LayoutAnime::LayAniObject* layout = GetLayout()) OnReady(layout);
  return false;
}

void GroupDispatchGroupDisplayer::OnReady(LayoutAnime::LayAniObject* layout) {
  layout_ = layout;
  LayoutAnime::LayAniPackage* package = manager_.FindPackage(kLayoutName);
  auto* external = package != nullptr ? package->GetNodeExternal(kLayoutName, kGroupItem) : nullptr;
  for (int32_t group = 0; group < kGroups; ++group) {
    GroupItem& item = *items_[static_cast<size_t>(group)];
    item.Attach(external);
    item.SetClipValue(kClipBase + group);
    item.SetScrolling(true);
    item.SetName(group);
  }
  // The row is the one the dispatch setting uses too, whose "set" mark
  // belongs to the setting alone: the summary never shows it.
  if (LayoutAnime::LayAniObject* row = external != nullptr ? external->GetLayout(nullptr) : nullptr)
    if (LayoutAnime::LayoutNodeBase* mark = row->FindNode("situation_set"))
      mark->SetVisible(false, true);
  LayoutAnime::LayoutNodeLoop* loop =
      package != nullptr ? package->GetNodeLoop(kLayoutName, kGroupLoop) : nullptr;
  if (loop == nullptr) return;
  loop->SetLoopCount(kGroups, true);
  loop->SetItemCallback([this](LayoutAnime::LayoutNodeFolder* node) {
    const int32_t row = node->AsLoop()->GetCurrentIndex();
    if (row < 0 || row >= kGroups) return;
    GroupItem& item = *items_[static_cast<size_t>(row)];
    item.SetGroup(row, false);
    if (marked_[static_cast<size_t>(row)] && GetStateObserver().GetState(row) == kNotDispatched)
      item.SetSituation(kMarkedSituation);
  });
}

bool GroupDispatchGroupDisplayer::Update(const TaskUpdateParam& param) {
  if (UpdateLoading(param.deltaTime)) return false;
  if (layout_ != nullptr) {
    GetStateObserver().Refresh();
    GetChipService().Update(param.deltaTime);
    for (std::unique_ptr<GroupItem>& item : items_) item->UpdateTexts(param.deltaTime);
  }
  manager_.UpdatePackages(param.deltaTime);
  return false;
}

void GroupDispatchGroupDisplayer::Draw() {
  if (!shown_) return;
  LayoutBase::Draw();
}

void GroupDispatchGroupDisplayer::ApplyToRoot(LayoutAnime::LayAniObject* layout) {
  if (LayoutAnime::LayoutNodeRoot* root = layout->GetRootNode()) {
    root->SetPriority(priority_, false);
    root->SetAlpha(alpha_, false);
  }
}

namespace {

class GroupSummaryPanel final : public BriefingRoom::MenuPanel {
 public:
  void Initialize() override { displayer_.Initialize(); }
  void Finalize() override { displayer_.Finalize(); }
  void Update(const TaskUpdateParam& param) override { displayer_.Update(param); }
  void Draw() override { displayer_.Draw(); }
  void SetShown(bool shown) override { displayer_.SetShown(shown); }

 private:
  GroupDispatchGroupDisplayer displayer_;
};

}  // namespace

std::unique_ptr<BriefingRoom::MenuPanel> MakeManagementMenuPanel() {
  return std::make_unique<GroupSummaryPanel>();
}

}  // namespace GroupDispatch
