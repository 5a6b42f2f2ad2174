#include "common/source/module/groupdispatch/settingforms.h"

#include <algorithm>
#include <string>
#include <utility>

#include "common/source/module/groupdispatch/cursorstep.h"
#include "common/source/module/groupdispatch/dispatchmodel.h"
#include "common/source/module/groupdispatch/dispatchrecord.h"
#include "common/source/module/groupdispatch/dispatchrules.h"
#include "common/source/module/groupdispatch/groupchips.h"
#include "common/source/module/groupdispatch/layouthelpers.h"
#include "common/source/module/groupdispatch/observers.h"
#include "common/source/module/groupdispatch/scrollitems.h"
#include "common/source/system/input/inputstate.h"
#include "common/source/system/input/pointerbuttons.h"
#include "common/source/system/language/fullwidthnumber.h"
#include "common/source/system/sound/sound.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layaniobject.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutnode.h"
#include "common/source/utility/drawing/layoutanime/spritenodes.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "native/log.h"

namespace GroupDispatch {
namespace {

constexpr const char* kMoveSound = "sa00140.hqa";
constexpr const char* kRefusedSound = "sa00070.hqa";

void PlayFormSound(const char* name) { Sound::Specific::GetSe().Play(name, nullptr); }

void Show(LayoutAnime::LayoutNodeBase* node, bool visible) {
  if (node != nullptr) node->SetVisible(visible, false);
}

void SetEnabledLook(LayoutAnime::LayoutNodeButton* button, bool focused, bool enabled) {
  if (button == nullptr) return;
  SetButtonState(button, focused, enabled);
  button->SetButtonEnabled(enabled);
}

}  // namespace

// ---- GroupDispatchSettingFormBase ------------------------------------------------

GroupDispatchSettingFormBase::GroupDispatchSettingFormBase(const char* layoutName)
    : Design::Form(MakeLayoutPath(layoutName).c_str(), layoutName) {
  SetPriority(kDrawPriority);
}

GroupDispatchSettingFormBase::~GroupDispatchSettingFormBase() = default;

void GroupDispatchSettingFormBase::OnPointer(Design::PointerInput* pointer) {
  if (pointer->handled || pointer->mouse == nullptr || IsInputConsumed()) return;
  if ((pointer->mouse->triggered & Input::kSecondPointer) == 0) return;
  pointer->handled = true;
  Close();
}

bool GroupDispatchSettingFormBase::Open() {
  if (!Design::Form::Open()) return false;
  if (LayoutAnime::LayAniPackage* package = GetReadyPackage())
    package->PlayAnime(0, true, GetLayoutName(), false, false, -1.0f, 1.0f);
  return true;
}

bool GroupDispatchSettingFormBase::TakeClick() {
  if (!IsOpened() || IsInputConsumed()) return false;
  SetPointerHandled();
  return true;
}

LayoutAnime::LayoutNodeButton* GroupDispatchSettingFormBase::BindButton(
    const char* name, std::function<void()> clicked, std::function<void()> entered) {
  LayoutAnime::LayAniPackage* package = GetReadyPackage();
  auto* button = package != nullptr ? package->FindNodeOfClass<LayoutAnime::LayoutNodeButton>(
                                          GetLayoutName(), name)
                                    : nullptr;
  if (button == nullptr) {
    // An External node holding the button.
    button = package != nullptr
                 ? GetActiveButtonNode(package->GetNodeExternal(GetLayoutName(), name))
                 : nullptr;
  }
  if (button == nullptr) return nullptr;
  button->SetAutoState(false);
  button->SetClickCallback(
      [this, clicked = std::move(clicked)](LayoutAnime::LayoutNodeButton*, unsigned int mask) {
        if (mask == Input::kFirstPointer && TakeClick()) clicked();
      });
  if (entered) {
    button->SetCursorEnterCallback(
        [this, entered = std::move(entered)](LayoutAnime::LayoutNodeButton*) {
          if (IsOpened()) entered();
        });
  }
  return button;
}

LayoutAnime::LayoutNodeBase* GroupDispatchSettingFormBase::Node(const char* name) const {
  LayoutAnime::LayAniPackage* package = GetReadyPackage();
  return package != nullptr ? package->GetNodeBase(GetLayoutName(), name) : nullptr;
}

LayoutAnime::LayoutNodeText* GroupDispatchSettingFormBase::TextNode(const char* name) const {
  LayoutAnime::LayAniPackage* package = GetReadyPackage();
  return package != nullptr ? package->GetNodeText(GetLayoutName(), name) : nullptr;
}

// ---- GroupDispatchGroupSettingForm -----------------------------------------------

GroupDispatchGroupSettingForm::GroupDispatchGroupSettingForm()
    : GroupDispatchSettingFormBase(kLayoutName),
      preview_(std::make_unique<GroupDispatchModel>()),
      item_(std::make_unique<GroupSettingItem>()) {}

GroupDispatchGroupSettingForm::~GroupDispatchGroupSettingForm() {
  // The row lets go of its nodes before the package goes.
  item_.reset();
}

int32_t GroupDispatchGroupSettingForm::GetCursor() const {
  return row_ < kGroups ? row_ : kCancelSetting + column_;
}

bool GroupDispatchGroupSettingForm::Open(const std::shared_ptr<GroupDispatchModel>& model) {
  if (!IsReady() || model == nullptr) return false;
  SetModel(model);
  row_ = std::clamp(model->GetGroup().value_or(0), 0, kGroups - 1);
  chosen_.reset();
  preview_->Assign(model->GetData());
  preview_->SetGroup(row_);
  item_->SetName(row_);
  if (LayoutAnime::LayAniPackage* package = GetReadyPackage())
    package->SetAnime(0, kLayoutName, 0.0f, false, false, 1.0f, false);
  return GroupDispatchSettingFormBase::Open();
}

void GroupDispatchGroupSettingForm::RefreshGroup() {
  preview_->NotifyGroupChanged();
  item_->SetName(row_ < kGroups ? std::optional<int>(row_) : std::nullopt);
  // The organise request switched the pointer off; the form, still open,
  // takes it again.
  if (IsOpened()) SetPackageInput(true);
}

void GroupDispatchGroupSettingForm::OnReady(LayoutAnime::LayAniObject* layout) {
  GroupDispatchSettingFormBase::OnReady(layout);
  LayoutAnime::LayAniPackage* package = GetReadyPackage();
  if (package == nullptr) return;
  for (const char* name :
       {"group_cursor", "set_cancel_cursor", "organize_group_cursor", "arrow_cursor"})
    RestartLayoutAnime(package->GetNodeExternal(kLayoutName, name));
  item_->Attach(package->GetNodeExternal(kLayoutName, "group_item"));
  loop_ = package->GetNodeLoop(kLayoutName, "group_loop");
  if (loop_ != nullptr) {
    loop_->SetLoopCount(kGroups, true);
    loop_->SetItemCallback([this](LayoutAnime::LayoutNodeFolder* node) {
      ApplyRow(node->AsLoop()->GetCurrentIndex());
    });
  }
  // One row button serves the four repetitions: its callbacks run while
  // the loop draws a row, so the loop's index names the row.
  auto rowIndex = [this]() -> int32_t {
    const int32_t index = loop_ != nullptr ? loop_->GetCurrentIndex() : -1;
    return index >= 0 && index < kGroups ? index : -1;
  };
  if (LayoutAnime::LayoutNodeButton* row = item_->GetGroupButton()) {
    row->SetAutoState(false);
    row->SetCursorEnterCallback([this, rowIndex](LayoutAnime::LayoutNodeButton*) {
      if (const int32_t index = rowIndex(); index >= 0 && IsOpened()) MoveCursor(index);
    });
    row->SetClickCallback([this, rowIndex](LayoutAnime::LayoutNodeButton*, unsigned int mask) {
      const int32_t index = rowIndex();
      if (mask != Input::kFirstPointer || index < 0 || !TakeClick()) return;
      MoveCursor(index);
      ChooseGroup();
    });
  }
  BindButton(
      "set_cancel_button", [this] { CancelSetting(true); }, [this] { MoveCursor(kCancelSetting); });
  BindButton(
      "organize_group_button", [this] { RequestOrganise(); }, [this] { MoveCursor(kOrganise); });
  BindButton("x_button", [this] { Close(); });
}

void GroupDispatchGroupSettingForm::MoveCursor(int32_t index) {
  if (index < 0 || index > kOrganise || index == GetCursor()) return;
  if (index < kGroups) {
    row_ = index;
  } else {
    row_ = kGroups;
    column_ = index - kCancelSetting;
  }
  const std::optional<int32_t> group =
      index < kGroups ? std::optional<int32_t>(index) : std::nullopt;
  preview_->SetGroup(group);
  item_->SetName(group);
  if (LayoutAnime::LayAniPackage* package = GetReadyPackage())
    package->PlayAnime(0, true, kLayoutName, false, false, 0.0f, 1.0f);
  PlayFormSound(kMoveSound);
}

void GroupDispatchGroupSettingForm::ChooseGroup() {
  if (row_ >= kGroups || !preview_->CanStart()) {
    PlayFormSound(kRefusedSound);
    return;
  }
  chosen_ = row_;
  SelectResult(Design::kResultDecide);
}

void GroupDispatchGroupSettingForm::CancelSetting(bool buzzer) {
  const std::shared_ptr<GroupDispatchModel> model = GetModel();
  if (model == nullptr || !model->GetGroup().has_value()) {
    if (buzzer) PlayFormSound(kRefusedSound);
    return;
  }
  chosen_.reset();
  SelectResult(Design::kResultDecide);
}

void GroupDispatchGroupSettingForm::RequestOrganise() {
  SetPackageInput(false);
  organise_.Invoke(this, System::EventArgs{});
  PlayFormSound(Design::kDecideSound);
}

void GroupDispatchGroupSettingForm::OnInput(float dt, Design::ButtonInput* input) {
  Design::Form::OnInput(dt, input);
  item_->UpdateTexts(dt);
  if (input->consumed) return;
  const Input::ButtonState& b = *input->buttons;
  if (row_ == kGroups) {
    int column = column_;
    if (StepCursorByMasks(b, &column, 1, Input::kRight, Input::kLeft, Input::kAccelerate)) {
      MoveCursor(kCancelSetting + column);
      input->consumed = true;
      return;
    }
  }
  int row = row_;
  if (StepCursorByMasks(b, &row, kGroups, Input::kDown, Input::kUp, Input::kAccelerate)) {
    MoveCursor(row < kGroups ? row : kCancelSetting + column_);
    input->consumed = true;
    return;
  }
  const uint32_t pressed = b.triggered;
  if (pressed & Design::kDecideButton) {
    const int32_t cursor = GetCursor();
    if (cursor < kGroups) {
      ChooseGroup();
    } else if (cursor == kCancelSetting) {
      CancelSetting(true);
    } else {
      RequestOrganise();
    }
    input->consumed = true;
  } else if (pressed & kCancelSettingButton) {
    CancelSetting(GetCursor() == kCancelSetting);
    input->consumed = true;
  } else if (pressed & kOrganiseButton) {
    RequestOrganise();
    input->consumed = true;
  }
}

void GroupDispatchGroupSettingForm::ApplyRow(int32_t row) {
  if (row < 0 || row >= kGroups) return;
  const std::shared_ptr<GroupDispatchModel> model = GetModel();
  Show(Node("group_cursor"), row == row_);
  item_->SetClipValue(kClipBase + row);
  item_->SetScrolling(row == row_);
  item_->SetSituationSetVisible(model != nullptr && model->GetGroup() == row);
  item_->SetGroup(row, true);
  SetButtonState(item_->GetGroupButton(), row == row_, true);
}

void GroupDispatchGroupSettingForm::ApplyToRoot(LayoutAnime::LayAniObject* layout) {
  GroupDispatchSettingFormBase::ApplyToRoot(layout);
  const std::shared_ptr<GroupDispatchModel> model = GetModel();
  const bool hasGroup = model != nullptr && model->GetGroup().has_value();
  if (auto* text = TextNode("execution_before"))
    text->SetTextString(FormatPercent(model != nullptr ? model->GetRate() : 0, false), false);
  if (auto* text = TextNode("execution_after"))
    text->SetTextString(FormatPercent(preview_->GetRate(), false), false);
  const int32_t cursor = GetCursor();
  Show(Node("set_cancel_cursor"), cursor == kCancelSetting);
  Show(Node("set_cancel_pad_icon"), hasGroup);
  LayoutAnime::LayAniPackage* package = GetReadyPackage();
  if (package == nullptr) return;
  SetEnabledLook(
      package->FindNodeOfClass<LayoutAnime::LayoutNodeButton>(kLayoutName, "set_cancel_button"),
      cursor == kCancelSetting, hasGroup);
  Show(Node("organize_group_cursor"), cursor == kOrganise);
  SetButtonState(
      package->FindNodeOfClass<LayoutAnime::LayoutNodeButton>(kLayoutName, "organize_group_button"),
      cursor == kOrganise, true);
  SetGroupChips(preview_->GetGroupRecord(), package->GetNodeSprite(kLayoutName, "unit_image"),
                package->GetNodeSprite(kLayoutName, "unit_image_shadow"),
                package->GetNodeSprite(kLayoutName, "unit_image_xxl"),
                package->GetNodeSprite(kLayoutName, "unit_image_shadow_xxl"));
}

void GroupDispatchGroupSettingForm::OnClosed(System::EventArgs args) {
  if (GetResult() == Design::kResultDecide) {
    if (const std::shared_ptr<GroupDispatchModel> model = GetModel()) model->SetGroup(chosen_);
  }
  GroupDispatchSettingFormBase::OnClosed(args);
}

// ---- GroupDispatchItemSettingForm ------------------------------------------------

GroupDispatchItemSettingForm::GroupDispatchItemSettingForm()
    : GroupDispatchSettingFormBase(kLayoutName) {}

GroupDispatchItemSettingForm::~GroupDispatchItemSettingForm() = default;

int32_t GroupDispatchItemSettingForm::GetMax() const {
  return std::clamp(std::min(stock_, limit_), 0, kMaxCount);
}

int64_t GroupDispatchItemSettingForm::GetTimeBefore() const {
  const std::shared_ptr<GroupDispatchModel> model = GetModel();
  if (model == nullptr) return 0;
  if (!forGroup_) return int64_t{GetMissionMinutes(model->GetMissionRecord())} * 60;
  const std::optional<int32_t>& group = model->GetGroup();
  return group.has_value() ? GetStateObserver().GetRemaining(*group) : 0;
}

void GroupDispatchItemSettingForm::SetTarget(const std::shared_ptr<GroupDispatchModel>& model,
                                             bool forGroup) {
  SetModel(model);
  stock_ = GetItemObserver().GetStock();
  forGroup_ = forGroup;
  count_ = model != nullptr ? model->GetItemTotal() : 0;
  int64_t minutes = 0;
  if (model != nullptr && !forGroup) {
    minutes = GetMissionMinutes(model->GetMissionRecord());
  } else if (model != nullptr && model->GetGroup().has_value()) {
    minutes = (GetStateObserver().GetRemaining(*model->GetGroup()) + 59) / 60;
  }
  limit_ = static_cast<int32_t>(
      std::min<int64_t>((minutes + kItemMinutes - 1) / kItemMinutes, int64_t{kMaxCount}));
  count_ = std::clamp(count_, 0, GetMax());
  native::Log("アイテム設定対象 : %s, 時間 : %d [min], アイテム換算した結果の設定上限 : %d\n",
              forGroup ? "グループ" : "作戦", static_cast<int>(minutes), limit_);
}

bool GroupDispatchItemSettingForm::Open(const std::shared_ptr<GroupDispatchModel>& model,
                                        bool forGroup) {
  if (model == nullptr) return false;
  SetTarget(model, forGroup);
  return GroupDispatchSettingFormBase::Open();
}

void GroupDispatchItemSettingForm::OnReady(LayoutAnime::LayAniObject* layout) {
  GroupDispatchSettingFormBase::OnReady(layout);
  if (LayoutAnime::LayAniPackage* package = GetReadyPackage())
    RestartLayoutAnime(package->GetNodeExternal(kLayoutName, "cursor"));
  BindButton("minimize_button", [this] { Step(-kMaxCount); });
  BindButton("minus_button", [this] { Step(-1); });
  BindButton("plus_button", [this] { Step(1); });
  BindButton("maximize_button", [this] { Step(kMaxCount); });
  BindButton("confirm_button", [this] { Confirm(); });
  BindButton("close_button", [this] { Close(); });
}

void GroupDispatchItemSettingForm::Step(int32_t amount) {
  const int32_t before = count_;
  count_ = std::clamp(count_ + amount, 0, GetMax());
  PlayFormSound(count_ != before ? kChangedSound : kRefusedSound);
}

bool GroupDispatchItemSettingForm::CanConfirm() const { return !forGroup_ || count_ > 0; }

void GroupDispatchItemSettingForm::Confirm() {
  // The items are spent when the dispatch starts or the player agrees to
  // use them on the group out; here the stock must only hold them.
  const std::shared_ptr<GroupDispatchModel> model = GetModel();
  if (model == nullptr || !CanConfirm() || GetItemObserver().GetStock() < count_) {
    PlayFormSound(kRefusedSound);
    return;
  }
  model->SetItemCount(count_);
  SelectResult(Design::kResultDecide);
}

void GroupDispatchItemSettingForm::OnInput(float dt, Design::ButtonInput* input) {
  Design::Form::OnInput(dt, input);
  if (input->consumed) return;
  const Input::ButtonState& b = *input->buttons;
  const int max = GetMax();
  int count = count_;
  const bool stepped =
      StepCursorClampedByMasks(b, &count, max, Input::kRight, Input::kLeft, 0, 1) ||
      StepCursorClampedByMasks(b, &count, max, Input::kRight1, Input::kLeft1, 0, kMaxCount);
  // Only a frame whose keys acted is taken: a click on a step button is
  // taken on its own.
  if (stepped) {
    count_ = count;
    PlayFormSound(kChangedSound);
    input->consumed = true;
    return;
  }
  if (b.triggered & Design::kDecideButton) {
    Confirm();
    input->consumed = true;
  } else if (b.triggered & (Input::kRight | Input::kLeft | Input::kRight1 | Input::kLeft1)) {
    PlayFormSound(kRefusedSound);
    input->consumed = true;
  }
}

void GroupDispatchItemSettingForm::ApplyToRoot(LayoutAnime::LayAniObject* layout) {
  GroupDispatchSettingFormBase::ApplyToRoot(layout);
  LayoutAnime::LayAniPackage* package = GetReadyPackage();
  if (package == nullptr) return;
  const std::shared_ptr<GroupDispatchModel> model = GetModel();
  const int64_t before = GetTimeBefore();
  const int64_t after = before - int64_t{count_} * GroupDispatchModel::kItemSeconds;
  for (const char* name : {"time_before_0", "time_before_1"})
    if (auto* text = TextNode(name)) text->SetTextString(FormatDuration(before), false);
  for (const char* name : {"time_after_0", "time_after_1"})
    if (auto* text = TextNode(name)) text->SetTextString(FormatDuration(after), false);
  const bool carried = forGroup_ && model != nullptr && model->GetGroup().has_value() &&
                       GetDispatchItemsUsed(*model->GetGroup()) > 0;
  if (auto* sw = package->GetNodeSwitch(kLayoutName, "time_before"))
    sw->SetSwitchIndex(carried ? 1 : 0, false);
  if (auto* sw = package->GetNodeSwitch(kLayoutName, "time_after"))
    sw->SetSwitchIndex(carried || count_ > 0 ? 1 : 0, false);
  if (auto* text = TextNode("number_of_selected_item"))
    text->SetTextString(Language::ToFullWidthNumber(count_), false);
  if (auto* text = TextNode("number_of_free_items_text"))
    text->SetTextString(Language::ToFullWidthNumber(stock_), false);
  const bool down = count_ > 0;
  const bool up = count_ < GetMax();
  const bool confirm = CanConfirm();
  struct Look {
    const char* button;
    const char* icon;
    bool enabled;
  };
  for (const Look& look :
       {Look{"minimize_button", "minimize_pad_icon", down},
        Look{"minus_button", "minus_pad_icon", down}, Look{"plus_button", "plus_pad_icon", up},
        Look{"maximize_button", "maximize_pad_icon", up},
        Look{"confirm_button", "confirm_pad_icon", confirm}}) {
    SetEnabledLook(
        package->FindNodeOfClass<LayoutAnime::LayoutNodeButton>(kLayoutName, look.button), false,
        look.enabled);
    Show(Node(look.icon), look.enabled);
  }
}

}  // namespace GroupDispatch
