#include "common/source/module/groupdispatch/groupdisplayer.h"

#include <optional>
#include <utility>

#include "common/source/module/briefing/briefingroom/briefingroomtask.h"
#include "common/source/module/groupdispatch/chipservice.h"
#include "common/source/module/groupdispatch/groupdispatchtask.h"
#include "common/source/module/groupdispatch/groupstate.h"
#include "common/source/module/groupdispatch/layouthelpers.h"
#include "common/source/module/groupdispatch/observers.h"
#include "common/source/module/groupdispatch/scrollitems.h"
#include "common/source/system/input/inputstate.h"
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

// The summary, and under it the dispatch state of each group that is out
// or back with its commands (recall; the report of a group back, which
// leaves the menu for the dispatch scene). Left and right, or the pointer
// entering a command, pick the group whose commands the buttons work.
class GroupSummaryPanel final : public BriefingRoom::MenuPanel {
 public:
  // Where the first state form stands (under the summary, right of the
  // menu's entries), and the step to the next one.
  static constexpr float kStateX = 900.0f;
  static constexpr float kStateY = 500.0f;
  static constexpr float kStateStep = 128.0f;

  void Initialize() override {
    displayer_.Initialize();
    states_.Start();
    for (int32_t group = 0; group < kGroupCount; ++group)
      if (GroupDispatchGroupState* form = states_.GetForm(group))
        form->SetPointerEnterCallback([this, group] {
          if (!states_.IsBusy() && shown_) highlight_ = group;
        });
  }
  void Finalize() override {
    states_.Finalize();
    displayer_.Finalize();
  }
  void Update(const TaskUpdateParam& param) override {
    displayer_.Update(param);
    if (states_.UpdateLoading(param.deltaTime)) return;
    if (!shown_ && !states_.IsBusy()) {
      // Behind another screen: the forms are hidden and take nothing.
      TaskUpdateParam quiet;
      quiet.deltaTime = param.deltaTime;
      states_.Update(quiet);
      return;
    }
    if (!states_.IsBusy() && param.buttons != nullptr) StepHighlight(*param.buttons);
    Place();
    states_.Update(param);
    const std::optional<int32_t> group = states_.GetResultGroup();
    if (states_.GetResult() == GroupStateController::kReportAsked && group.has_value()) {
      GroupDispatchStartGroup() = *group;
      dispatchRequest_ = true;
    } else if (states_.GetResult() == GroupStateController::kSortieCancelled && group.has_value()) {
      states_.SetSortie(*group, false);
    }
  }
  void Draw() override {
    displayer_.Draw();
    states_.Draw();
  }
  void SetShown(bool shown) override {
    shown_ = shown;
    displayer_.SetShown(shown);
    for (int32_t group = 0; group < kGroupCount; ++group) states_.SetVisible(group, shown);
  }
  bool IsBusy() const override { return states_.IsBusy(); }
  bool TakeDispatchRequest() override { return std::exchange(dispatchRequest_, false); }

 private:
  bool HasForm(int32_t group) const {
    const GroupDispatchGroupState* form = states_.GetForm(group);
    return form != nullptr && form->IsReady() && form->HasContent();
  }
  void StepHighlight(const Input::ButtonState& buttons) {
    const bool left = (buttons.repeat & Input::kLeft) != 0;
    const bool right = (buttons.repeat & Input::kRight) != 0;
    if (left == right || !highlight_.has_value()) return;
    for (int32_t i = 1; i < kGroupCount; ++i) {
      const int32_t group = (*highlight_ + (right ? i : kGroupCount - i)) % kGroupCount;
      if (!HasForm(group)) continue;
      highlight_ = group;
      BriefingRoom::PlaySe("sa00140.hqa");
      return;
    }
  }
  // The forms with something to show one under the other, in group
  // order; the highlight stays on such a form (the first, when its own
  // has gone).
  void Place() {
    if (highlight_.has_value() && !HasForm(*highlight_)) highlight_.reset();
    int32_t slot = 0;
    for (int32_t group = 0; group < kGroupCount; ++group) {
      if (!HasForm(group)) continue;
      if (!highlight_.has_value()) highlight_ = group;
      states_.SetPosition(group, {kStateX, kStateY + kStateStep * static_cast<float>(slot++)});
    }
    states_.SetHighlight(highlight_);
  }

  GroupDispatchGroupDisplayer displayer_;
  GroupStateController states_;
  std::optional<int32_t> highlight_;
  bool shown_ = false;
  bool dispatchRequest_ = false;
};

}  // namespace

std::unique_ptr<BriefingRoom::MenuPanel> MakeManagementMenuPanel() {
  return std::make_unique<GroupSummaryPanel>();
}

}  // namespace GroupDispatch
