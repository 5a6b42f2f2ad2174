#include "common/source/module/groupdispatch/groupdispatchdialog.h"

#include "common/source/module/database/messagetext.h"
#include "common/source/module/groupdispatch/layouthelpers.h"
#include "common/source/module/groupdispatch/rewarditem.h"
#include "common/source/module/groupdispatch/scrollitems.h"
#include "common/source/system/language/fullwidthnumber.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layaniobject.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"

namespace GroupDispatch {

// ---- GroupDispatchDialogBase -----------------------------------------------------

GroupDispatchDialogBase::GroupDispatchDialogBase(const char* layoutName)
    : Dialog(MakeLayoutPath(layoutName).c_str(), layoutName) {
  SetPriority(kDrawPriority);
}

GroupDispatchDialogBase::~GroupDispatchDialogBase() = default;

void GroupDispatchDialogBase::ClearEventHandlers() {
  GetOpenedEvent().Clear();
  GetClosingEvent().Clear();
  ComponentBase::GetClosedEvent().Clear();
}

void GroupDispatchDialogBase::SetMessageId(int32_t id) {
  if (id == messageId_) return;
  messageId_ = id;
  dirty_ = true;
}

void GroupDispatchDialogBase::SetMessageText(const std::string& text) {
  if (text == messageText_) return;
  messageText_ = text;
  dirty_ = true;
}

void GroupDispatchDialogBase::SetBackgroundShown(bool shown) {
  if (shown == backgroundShown_) return;
  backgroundShown_ = shown;
  dirty_ = true;
}

void GroupDispatchDialogBase::OnReady(LayoutAnime::LayAniObject* layout) {
  Dialog::OnReady(layout);
  LayoutAnime::LayAniPackage* package = GetReadyPackage();
  if (package == nullptr) return;
  background_ = package->GetNodeBase(GetLayoutName(), "dialog_bg");
  message_ = package->GetNodeText(GetLayoutName(), "dialog_message");
  buttonType_ = package->GetNodeSwitch(GetLayoutName(), "dialog_button_type");
}

void GroupDispatchDialogBase::ApplyToRoot(LayoutAnime::LayAniObject* layout) {
  Dialog::ApplyToRoot(layout);
  if (!dirty_ || message_ == nullptr) return;
  background_->SetVisible(backgroundShown_, false);
  // The id for every animation; the literal text of the shown one keeps
  // it, so a message id above 0 wins.
  message_->SetStringId(messageId_, true);
  message_->SetTextString(messageText_, false);
  buttonType_->SetSwitchIndex(GetDialogType(), false);
  dirty_ = false;
}

void GroupDispatchDialogBase::BindResultButton(const char* node, int32_t result) {
  LayoutAnime::LayAniPackage* package = GetReadyPackage();
  if (package == nullptr) return;
  auto* button = package->FindNodeOfClass<LayoutAnime::LayoutNodeButton>(GetLayoutName(), node);
  if (button == nullptr) return;
  button->SetAutoState(true);
  button->SetClickCallback([this, result](LayoutAnime::LayoutNodeButton*, unsigned int) {
    // Clicks while fading in or out give nothing.
    if (!IsOpened() || IsInputConsumed()) return;
    SetPointerHandled();
    SelectResult(result);
  });
}

// ---- GroupDispatchCautionDialog --------------------------------------------------

GroupDispatchCautionDialog::GroupDispatchCautionDialog() : GroupDispatchDialogBase(kLayoutName) {}

bool GroupDispatchCautionDialog::KindValues(int32_t kind, int32_t* messageId, int32_t* type) {
  struct Values {
    int32_t messageId;
    int32_t type;
  };
  static constexpr Values kKinds[kKindCount] = {
      {200720, 4}, {200750, 0}, {200740, 1}, {200760, 1},
      {200780, 1}, {200810, 1}, {200850, 0}, {200860, 0},
  };
  if (kind < 0 || kind >= kKindCount) return false;
  *messageId = kKinds[kind].messageId;
  *type = kKinds[kind].type;
  return true;
}

void GroupDispatchCautionDialog::SetKind(int32_t kind) {
  int32_t messageId = 0;
  int32_t type = 0;
  if (!KindValues(kind, &messageId, &type)) return;
  SetMessageId(messageId);
  SetDialogType(type);
}

void GroupDispatchCautionDialog::OnReady(LayoutAnime::LayAniObject* layout) {
  GroupDispatchDialogBase::OnReady(layout);
  BindResultButton("command_01_ok_button", Design::kResultDecide);
  BindResultButton("command_02_cancel_button", Design::kResultCancel);
  BindResultButton("command_02_ok_button", Design::kResultDecide);
  BindResultButton("command_05_cancel_button", Design::kResultCancel);
  BindResultButton("command_05_retry_button", 4);
}

// ---- GroupDispatchConfirmDialog --------------------------------------------------

GroupDispatchConfirmDialog::GroupDispatchConfirmDialog() : GroupDispatchDialogBase(kLayoutName) {}

GroupDispatchConfirmDialog::~GroupDispatchConfirmDialog() = default;

int32_t GroupDispatchConfirmDialog::KindMessage(int32_t kind) {
  static constexpr int32_t kMessages[kKindCount] = {200730, 200770, 200790, 200800, 200222};
  return kind >= 0 && kind < kKindCount ? kMessages[kind] : 0;
}

void GroupDispatchConfirmDialog::SetKind(int32_t kind) {
  const int32_t message = KindMessage(kind);
  if (message == 0) return;
  SetMessageId(message);
  SetDialogType(1);
  // A mission to send on and a sortie setting are no group out.
  if (kind == 0 || kind == 4) SetGroup(std::nullopt);
}

void GroupDispatchConfirmDialog::SetGroup(std::optional<int32_t> group) {
  group_ = group;
  if (item_ != nullptr) item_->SetNames(group_);
}

void GroupDispatchConfirmDialog::OnReady(LayoutAnime::LayAniObject* layout) {
  GroupDispatchDialogBase::OnReady(layout);
  if (LayoutAnime::LayAniPackage* package = GetReadyPackage()) {
    auto* external =
        package->FindNodeOfClass<LayoutAnime::LayoutNodeExternal>(kLayoutName, "group_situation");
    situation_ = external;
    item_ = std::make_unique<SituationItem>();
    item_->Attach(external);
    item_->SetScrolling(true);
    item_->SetClipValue(kClipValue);
    if (situation_ != nullptr) situation_->SetVisible(false, false);
  }
  SetGroup(std::nullopt);
  BindResultButton("command_01_ok_button", Design::kResultDecide);
  BindResultButton("command_02_cancel_button", Design::kResultCancel);
  BindResultButton("command_02_ok_button", Design::kResultDecide);
}

void GroupDispatchConfirmDialog::ApplyToRoot(LayoutAnime::LayAniObject* layout) {
  GroupDispatchDialogBase::ApplyToRoot(layout);
  if (situation_ != nullptr) situation_->SetVisible(group_.has_value(), false);
  if (item_ == nullptr) return;
  item_->SetGroup(group_);
  SetButtonState(item_->GetButton(), true, true);
}

void GroupDispatchConfirmDialog::OnInput(float dt, Design::ButtonInput* input) {
  GroupDispatchDialogBase::OnInput(dt, input);
  if (item_ != nullptr) item_->UpdateTexts(dt);
}

// ---- GroupDispatchItemDialog -----------------------------------------------------

GroupDispatchItemDialog::GroupDispatchItemDialog() : GroupDispatchDialogBase(kLayoutName) {
  SetDialogType(1);
}

void GroupDispatchItemDialog::SetItemCount(int32_t count) {
  if (count == itemCount_) return;
  itemCount_ = count;
  itemsDirty_ = true;
}

void GroupDispatchItemDialog::SetCountBefore(std::optional<int32_t> count) {
  if (count == before_) return;
  before_ = count;
  itemsDirty_ = true;
}

void GroupDispatchItemDialog::SetCountAfter(std::optional<int32_t> count) {
  if (count == after_) return;
  after_ = count;
  itemsDirty_ = true;
}

void GroupDispatchItemDialog::OnReady(LayoutAnime::LayAniObject* layout) {
  GroupDispatchDialogBase::OnReady(layout);
  if (LayoutAnime::LayAniPackage* package = GetReadyPackage())
    RestartLayoutAnime(package->GetNodeExternal(kLayoutName, "cursor_anime"));
  BindResultButton("command_02_cancel_button", Design::kResultCancel);
  BindResultButton("command_02_ok_button", Design::kResultDecide);
}

void GroupDispatchItemDialog::ApplyToRoot(LayoutAnime::LayAniObject* layout) {
  if (itemsDirty_) {
    // The message takes the count through the one-argument formatter: a
    // text of any content reads no argument that is not there.
    const char* message = Database::GetMessageText(kMessageId);
    if (*message != '\0') {
      SetMessageId(0);
      SetMessageText(FormatName(message, Language::ToFullWidthNumber(itemCount_)));
    }
    LayoutAnime::LayAniPackage* package = GetReadyPackage();
    auto count = [](std::optional<int32_t> value) {
      return FormatOptionalNumber(value.has_value() ? std::optional<int64_t>(*value)
                                                    : std::nullopt);
    };
    if (auto* text = package != nullptr
                         ? package->GetNodeText(kLayoutName, "before_number_of_items_text")
                         : nullptr)
      text->SetTextString(count(before_), true);
    if (auto* text = package != nullptr
                         ? package->GetNodeText(kLayoutName, "after_number_of_items_text")
                         : nullptr)
      text->SetTextString(count(after_), true);
    itemsDirty_ = package == nullptr;
  }
  GroupDispatchDialogBase::ApplyToRoot(layout);
}

}  // namespace GroupDispatch
