#include "common/source/module/groupdispatch/capturelist.h"

#include <algorithm>
#include <string>
#include <utility>

#include "common/source/module/groupdispatch/layouthelpers.h"
#include "common/source/system/language/fullwidthnumber.h"
#include "common/source/system/sound/sound.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"

namespace GroupDispatch {
namespace {

void PlaySound(const char* name) { Sound::Specific::GetSe().Play(name, nullptr); }

}  // namespace

GroupDispatchCaptureList::GroupDispatchCaptureList(int32_t priority,
                                                   CommonLayout::InformationMessage* information)
    : GroupDispatchCaptureList(priority, information,
                               std::make_shared<CommonLayout::FilingCaptureList>()) {}

GroupDispatchCaptureList::GroupDispatchCaptureList(
    int32_t priority, CommonLayout::InformationMessage* information,
    std::shared_ptr<CommonLayout::FilingCaptureList> captures)
    : CaptureList(priority, information, captures), captures_(std::move(captures)) {
  SetDeleteFlag(true);
}

GroupDispatchCaptureList::~GroupDispatchCaptureList() = default;

void GroupDispatchCaptureList::SetCaptures(
    std::shared_ptr<CommonLayout::FilingCaptureList::Snapshot> captures) {
  captures_->Load(std::move(captures));
}

int GroupDispatchCaptureList::GetStillToRelease() const {
  const int held = captures_->Count(CommonLayout::ICaptureListData::kAll);
  return std::max(held - GetCapacity() - captures_->CountMarked(), 0);
}

int GroupDispatchCaptureList::GetEntryCount() const {
  const int held = captures_->Count(CommonLayout::ICaptureListData::kAll);
  return std::max(held - captures_->CountMarked(), 0);
}

void GroupDispatchCaptureList::Setup() {
  CaptureList::Setup();
  if (package_ == nullptr) return;
  if (LayoutAnime::LayoutNodeSwitch* background = package_->GetNodeSwitch(kListLayout, "SWBG"))
    background->SetSwitchIndex(0, true);
  counterWhite_ = package_->GetNodeText(kListLayout, kCounterWhite);
  counterRed_ = package_->GetNodeText(kListLayout, kCounterRed);
}

bool GroupDispatchCaptureList::Update(const TaskUpdateParam* param) {
  const bool running = CaptureList::Update(param);
  // Closing the explanation, with any answer, acknowledges it.
  if (explaining_ && GetDialog() == nullptr) {
    explaining_ = false;
    acknowledged_ = true;
  }
  if (!running) return false;
  const int still = GetStillToRelease();
  const std::string digits = Language::ToFullWidthNumber(still);
  for (LayoutAnime::LayoutNodeText* counter : {counterWhite_, counterRed_}) {
    if (counter == nullptr) continue;
    counter->SetTextString(digits, true);
    counter->SetVisible((counter == counterWhite_) == (still == 0), true);
  }
  return true;
}

void GroupDispatchCaptureList::Explain() {
  if (explaining_) return;
  explaining_ = true;
  ShowDialog(kExplanation);
  SetButtonsEnabled(false);
}

bool GroupDispatchCaptureList::OnPadInput(const Input::ButtonState* buttons) {
  if (!acknowledged_) {
    Explain();
    // Nothing else happens on this frame, not even a pointer cancel.
    return true;
  }
  return CaptureList::OnPadInput(buttons);
}

void GroupDispatchCaptureList::OnCellUpdated(int index) {
  if (package_ == nullptr) return;
  if (LayoutAnime::LayoutNodeSwitch* mark = package_->GetNodeSwitch(kListLayout, kMarkSwitch))
    mark->SetSwitchIndex(captures_->IsMarked(index) ? 1 : 0, true);
}

void GroupDispatchCaptureList::Decide() {
  // A cell clicked before the first input frame still gets the
  // explanation first.
  if (!acknowledged_) {
    Explain();
    return;
  }
  const int index = GetCursorIndex();
  const bool marked = captures_->IsMarked(index);
  if (GetStillToRelease() == 0 && !marked) {
    PlaySound("sa00070.hqa");
    return;
  }
  if (!captures_->SetMarked(index, !marked)) {
    PlaySound("sa00070.hqa");
    return;
  }
  PlaySound(marked ? "sa00040.hqa" : "sa00010.hqa");
}

void GroupDispatchCaptureList::Finish() {
  if (!acknowledged_) {
    Explain();
    return;
  }
  // The delete button stays clickable while a dialog is open.
  if (GetDialog() != nullptr) return;
  SetButtonsEnabled(false);
  if (GetStillToRelease() > 0) {
    ShowDialog(kStillToRelease);
    PlaySound("sa00070.hqa");
    return;
  }
  ShowConfirmDialog(kConfirmRelease);
  // The dialog plays the decide sound of the answer itself.
  SetConfirmAction([this] {
    captures_->RemoveMarked();
    RequestClose();
  });
  PlaySound("sa00010.hqa");
}

}  // namespace GroupDispatch
