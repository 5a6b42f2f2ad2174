#include "common/source/module/groupdispatch/groupstate.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include "common/source/module/groupdispatch/chipservice.h"
#include "common/source/module/groupdispatch/dialogservice.h"
#include "common/source/module/groupdispatch/groupdispatchdialog.h"
#include "common/source/module/groupdispatch/layouthelpers.h"
#include "common/source/module/groupdispatch/observers.h"
#include "common/source/module/groupdispatch/savedataservice.h"
#include "common/source/module/groupdispatch/scrollitems.h"
#include "common/source/system/file/file.h"
#include "common/source/system/input/pointerbuttons.h"
#include "common/source/system/sound/sound.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layaniobject.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "native/log.h"

namespace GroupDispatch {
namespace {

constexpr const char* kDecideSound = "sa00010.hqa";
// Shown while the form is the highlighted one, when the layout has it.
constexpr const char* kHighlightNode = "highlight";
constexpr const char* kLayouts[] = {GroupDispatchGroupState::kWorkingLayout,
                                    GroupDispatchGroupState::kReturnedLayout,
                                    GroupDispatchGroupState::kSortieLayout};

void PlaySound(const char* name) { Sound::Specific::GetSe().Play(name, nullptr); }

}  // namespace

// ---- GroupDispatchGroupState -------------------------------------------------------

GroupDispatchGroupState::GroupDispatchGroupState(int32_t group, const uint8_t* image, size_t size)
    : group_(group) {
  SetFadeDuration(0.0f);
  if (image != nullptr) manager_.AddLayout(image, size, kPackageName);
}

GroupDispatchGroupState::~GroupDispatchGroupState() {
  // The rows let go of their nodes before the package goes.
  working_.reset();
  returned_.reset();
}

const char* GroupDispatchGroupState::GetLayoutName() const {
  switch (state_) {
    case kOut:
      return kWorkingLayout;
    case kReturned:
      return kReturnedLayout;
    default:
      return sortie_ ? kSortieLayout : "";
  }
}

bool GroupDispatchGroupState::HasContent() const { return state_ != kNotDispatched || sortie_; }

bool GroupDispatchGroupState::UpdateLoading(float dt) {
  if (ready_) return false;
  // The package only: the layout engine's pointer record is shared, and
  // belongs to the screen under the form while the form loads.
  if (manager_.UpdatePackages(dt)) return true;
  ready_ = true;
  // All three layouts are bound at once, whichever the state is now.
  if (LayoutAnime::LayAniObject* layout = GetLayoutByName(kWorkingLayout)) OnReady(layout);
  return false;
}

void GroupDispatchGroupState::OnReady(LayoutAnime::LayAniObject*) {
  LayoutAnime::LayAniPackage* package = GetReadyPackage();
  if (package == nullptr) return;
  state_ = GetStateObserver().GetState(group_);
  for (auto [layout, item] :
       {std::pair{kWorkingLayout, &working_}, std::pair{kReturnedLayout, &returned_}}) {
    *item = std::make_unique<SituationItem>();
    (*item)->Attach(
        package->FindNodeOfClass<LayoutAnime::LayoutNodeExternal>(layout, "situation_item"));
    (*item)->SetScrolling(true);
    (*item)->SetClipValue(kClipValue);
    (*item)->SetNames(group_);
  }
  BindButton(kWorkingLayout, "abort_button", kAbort);
  BindButton(kReturnedLayout, "abort_button", kAbort);
  BindButton(kReturnedLayout, "return_report_button", kReport);
  BindButton(kSortieLayout, "sortie_cancel_button", kSortieCancel);
  ApplyAvailability();
  package->SetInputEnable(false, true, nullptr);
  for (const char* layout : kLayouts) package->SetVisible(false, layout);
}

void GroupDispatchGroupState::BindButton(const char* layout, const char* node, int32_t result) {
  LayoutAnime::LayAniPackage* package = GetReadyPackage();
  auto* button = package != nullptr
                     ? package->FindNodeOfClass<LayoutAnime::LayoutNodeButton>(layout, node)
                     : nullptr;
  if (button == nullptr) return;
  button->SetAutoState(true);
  button->SetCursorEnterCallback([this](LayoutAnime::LayoutNodeButton*) {
    if (onPointerEnter_) onPointerEnter_();
  });
  button->SetClickCallback([this, result](LayoutAnime::LayoutNodeButton*, unsigned int mask) {
    // Buttons act while the package draws: the click is taken at the
    // next update.
    if (mask != Input::kFirstPointer || !highlight_ || IsInputConsumed()) return;
    clicked_ = result;
  });
}

void GroupDispatchGroupState::ShowNode(const char* layout, const char* node, bool visible) {
  if (LayoutAnime::LayAniPackage* package = GetReadyPackage())
    if (LayoutAnime::LayoutNodeBase* found = package->FindNode(layout, node))
      found->SetVisible(visible, true);
}

void GroupDispatchGroupState::ApplyAvailability() {
  ShowNode(kWorkingLayout, "command_abort", abortAvailable_);
  ShowNode(kReturnedLayout, "command_abort", abortAvailable_);
  ShowNode(kReturnedLayout, "command_return_report", abortAvailable_);
  ShowNode(kSortieLayout, "sortie_cancel_command", sortieCancelAvailable_);
}

void GroupDispatchGroupState::SetHighlight(bool highlight) { highlight_ = highlight; }

void GroupDispatchGroupState::SetAbortAvailable(bool available) {
  if (available == abortAvailable_) return;
  abortAvailable_ = available;
  ApplyAvailability();
}

void GroupDispatchGroupState::SetSortieCancelAvailable(bool available) {
  if (available == sortieCancelAvailable_) return;
  sortieCancelAvailable_ = available;
  ApplyAvailability();
}

void GroupDispatchGroupState::ResetInputFlags() {
  ComponentBase::ResetInputFlags();
  result_ = kNone;
}

SituationItem* GroupDispatchGroupState::CurrentItem() const {
  if (state_ == kOut) return working_.get();
  if (state_ == kReturned) return returned_.get();
  return nullptr;
}

bool GroupDispatchGroupState::Update(const TaskUpdateParam& param) {
  if (ready_) {
    const int32_t state = GetStateObserver().GetState(group_);
    if (state != state_) {
      state_ = state;
      if (SituationItem* item = CurrentItem()) item->SetNames(group_);
    }
    if (SituationItem* item = CurrentItem()) item->UpdateTexts(param.deltaTime);
    // Only the layout of the state is shown, and so hit by the pointer.
    if (LayoutAnime::LayAniPackage* package = GetReadyPackage()) {
      const char* current = GetLayoutName();
      for (const char* layout : kLayouts)
        package->SetVisible(IsShown() && HasContent() && std::string_view(layout) == current,
                            layout);
      ShowNode(current, kHighlightNode, highlight_);
    }
  }
  bool took = ComponentBase::Update(param);
  const int32_t clicked = std::exchange(clicked_, kNone);
  if (clicked != kNone && highlight_ && !IsInputConsumed() && GetLayout() != nullptr) {
    result_ = clicked;
    PlaySound(kDecideSound);
    SetPointerHandled();
    took = true;
  }
  return took;
}

void GroupDispatchGroupState::OnInput(float, Design::ButtonInput* input) {
  // Only a form that shows its layout takes the buttons.
  if (!highlight_ || IsInputConsumed() || GetLayout() == nullptr) return;
  const uint32_t pressed = input->buttons->triggered;
  int32_t result = kNone;
  if (state_ == kNotDispatched) {
    if (sortie_ && (pressed & kAbortButton)) result = kSortieCancel;
  } else if (state_ == kOut) {
    if (pressed & kAbortButton) result = kAbort;
  } else if (state_ == kReturned) {
    if (pressed & kAbortButton) {
      result = kAbort;
    } else if (pressed & kReportButton) {
      result = kReport;
    }
  }
  if (result == kNone) return;
  result_ = result;
  PlaySound(kDecideSound);
  input->consumed = true;
}

void GroupDispatchGroupState::Draw() {
  // The record itself: a group recalled this frame has gone at once.
  if (!IsShown() || !ready_ || (!IsGroupDispatched(group_) && !sortie_)) return;
  LayoutAnime::LayAniPackage* package = GetReadyPackage();
  LayoutAnime::LayAniObject* layout = GetLayout();
  if (package == nullptr || layout == nullptr) return;
  ApplyToRoot(layout);
  if (SituationItem* item = CurrentItem()) item->SetGroup(group_);
  package->Draw();
}

// ---- GroupStateController ----------------------------------------------------------

GroupStateController::GroupStateController()
    : dialogs_(std::make_shared<DialogService>()),
      caution_(std::make_shared<GroupDispatchCautionDialog>()),
      confirm_(std::make_shared<GroupDispatchConfirmDialog>()),
      save_(std::make_unique<SaveDataService>()) {}

GroupStateController::~GroupStateController() { Finalize(); }

void GroupStateController::Start() {
  if (!holdsChips_) {
    GetChipService().Acquire();
    holdsChips_ = true;
  }
  dialogs_->Initialize();
  dialogs_->Register("caution", caution_);
  dialogs_->Register("confirm", confirm_);
  save_->SetDialogService(dialogs_);
  if (image_ == nullptr) {
    const std::string path = MakeLayoutPath(GroupDispatchGroupState::kPackageName);
    image_ = File::LoadWholeFileSync(path.c_str(), &imageSize_);
    // Without it the forms stay empty; the menu goes on.
    if (image_ == nullptr)
      native::Log("## GroupStateController::Start - %s could not be loaded\n", path.c_str());
  }
  for (int32_t group = 0; group < kForms; ++group) {
    auto& form = forms_[static_cast<size_t>(group)];
    if (form == nullptr)
      form = std::make_unique<GroupDispatchGroupState>(group, image_, image_ ? imageSize_ : 0);
  }
  SetHighlight(0);
  forms_[0]->Open();
  for (int32_t group = 1; group < kForms; ++group) forms_[static_cast<size_t>(group)]->Hide();
}

void GroupStateController::Finalize() {
  for (auto& form : forms_) form.reset();
  File::FreeBufferAndClear(&image_);
  imageSize_ = 0;
  if (holdsChips_) {
    holdsChips_ = false;
    GetChipService().Release();
  }
}

GroupDispatchGroupState* GroupStateController::GetForm(int32_t group) const {
  if (group < 0 || group >= kForms) return nullptr;
  return forms_[static_cast<size_t>(group)].get();
}

bool GroupStateController::UpdateLoading(float dt) {
  bool loading = dialogs_->UpdateLoading(dt);
  for (auto& form : forms_)
    if (form != nullptr && form->UpdateLoading(dt)) loading = true;
  return loading;
}

bool GroupStateController::IsBusy() const {
  return dialogs_->IsBusy() || save_->GetState() != SaveDataService::kIdle || pending_ != 0;
}

void GroupStateController::SetPointerInput(bool enable) {
  for (auto& form : forms_)
    if (form != nullptr && form->IsReady()) form->SetPointerInput(enable && form->IsOpened());
}

bool GroupStateController::Update(const TaskUpdateParam& param) {
  GetStateObserver().Refresh();
  GetChipService().Update(param.deltaTime);
  save_->Update(param);
  dialogs_->Update(param);
  if (dialogs_->IsBusy()) {
    SetPointerInput(false);
    return true;
  }
  if (save_->Process(param) || save_->GetState() != SaveDataService::kIdle) {
    SetPointerInput(false);
    return true;
  }
  SetPointerInput(true);
  if (pending_ == 1) {
    pending_ = 0;
    return true;
  }
  if (pending_ == 2) {
    result_ = kSortieCancelled;
    pending_ = 0;
    return true;
  }
  if (result_ != kNone) {
    result_ = kNone;
    return true;
  }
  const GroupDispatchGroupState* handled = nullptr;
  for (auto& form : forms_) {
    if (form == nullptr) continue;
    if (form->Update(param) && handled == nullptr) handled = form.get();
  }
  if (handled == nullptr) return false;
  switch (handled->GetFormResult()) {
    case GroupDispatchGroupState::kAbort:
      if (!handled->IsAbortAvailable()) break;
      AskAbort(*handled);
      result_ = kAsked;
      resultGroup_ = handled->GetGroup();
      break;
    case GroupDispatchGroupState::kReport:
      result_ = kReportAsked;
      resultGroup_ = handled->GetGroup();
      break;
    case GroupDispatchGroupState::kSortieCancel:
      if (!handled->IsSortieCancelAvailable()) break;
      AskSortieCancel(*handled);
      result_ = kAsked;
      resultGroup_ = handled->GetGroup();
      break;
    default:
      break;
  }
  return true;
}

void GroupStateController::AskAbort(const GroupDispatchGroupState& form) {
  if (!confirm_->IsReady()) return;
  const int32_t group = form.GetGroup();
  confirm_->SetKind(GetDispatchItemsUsed(group) > 0 ? kAbortWithItemsKind : kAbortKind);
  confirm_->SetGroup(group);
  confirm_->ClearEventHandlers();
  confirm_->GetClosedEvent().Add(
      System::CreateLambdaHandler([this, group](void*, System::EventArgs) {
        if (confirm_->GetResult() != Design::kResultDecide) return;
        // The record is cleared once a mid-map save is dealt with, and the
        // campaign then saved.
        save_->BeginWithKind(
            [group] {
              ClearDispatch(group);
              return true;
            },
            kAbortCautionKind, true);
        pending_ = 1;
      }));
  dialogs_->Open("confirm");
}

void GroupStateController::AskSortieCancel(const GroupDispatchGroupState&) {
  if (!confirm_->IsReady()) return;
  confirm_->SetKind(kSortieCancelKind);
  confirm_->ClearEventHandlers();
  confirm_->GetClosedEvent().Add(System::CreateLambdaHandler([this](void*, System::EventArgs) {
    if (confirm_->GetResult() == Design::kResultDecide) pending_ = 2;
  }));
  dialogs_->Open("confirm");
}

void GroupStateController::Draw() {
  int32_t top = 0;
  for (auto& form : forms_) {
    if (form == nullptr) continue;
    form->Draw();
    top = std::max(top, form->GetPriority());
  }
  confirm_->SetPriority(top + kDialogPriority);
  caution_->SetPriority(top + kDialogPriority);
  dialogs_->Draw();
  save_->SetLayoutPriority(top + kSavePriority);
  save_->Draw();
}

void GroupStateController::SetHighlight(std::optional<int32_t> group) {
  for (int32_t i = 0; i < kForms; ++i)
    if (auto& form = forms_[static_cast<size_t>(i)]) form->SetHighlight(group == i);
}

void GroupStateController::SetVisible(int32_t group, bool visible) {
  GroupDispatchGroupState* form = GetForm(group);
  if (form == nullptr) return;
  if (visible) {
    form->Open();
  } else {
    form->Hide();
  }
}

void GroupStateController::SetAbortAvailable(bool available) {
  for (auto& form : forms_)
    if (form != nullptr) form->SetAbortAvailable(available);
}

void GroupStateController::SetSortie(int32_t group, bool sortie) {
  if (GroupDispatchGroupState* form = GetForm(group)) form->SetSortie(sortie);
}

void GroupStateController::SetSortieCancelAvailable(int32_t group, bool available) {
  if (GroupDispatchGroupState* form = GetForm(group)) form->SetSortieCancelAvailable(available);
}

void GroupStateController::SetPosition(int32_t group, const dav::math::Vector2& position) {
  if (GroupDispatchGroupState* form = GetForm(group)) form->SetPosition(position);
}

void GroupStateController::SetAlphaScale(float scale) {
  for (auto& form : forms_)
    if (form != nullptr) form->SetAlphaScale(scale);
}

void GroupStateController::SetPriority(int32_t priority) {
  for (auto& form : forms_)
    if (form != nullptr) form->SetPriority(priority);
}

}  // namespace GroupDispatch
