#include "common/source/module/config/configkeyboard.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "common/source/module/commonlayout/commondialog.h"
#include "common/source/module/commonlayout/commonscrollbar.h"
#include "common/source/module/commonlayout/scrolltext.h"
#include "common/source/module/database/messagetext.h"
#include "common/source/module/flow/savetasks.h"
#include "common/source/system/input/pointerbuttons.h"
#include "common/source/system/sound/sound.h"
#include "common/source/system/task/basetaskhandler.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/commondatamanager.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutdata/commonlayoutfiles.h"
#include "common/source/utility/drawing/layoutanime/layoutnode.h"
#include "common/source/utility/drawing/layoutanime/spritenodes.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"

namespace {

constexpr const char* kLayout = ConfigKeyboard::kPackageName;
constexpr int8_t kAnswerFirst = 1;
constexpr int8_t kAnswerSecond = 2;
constexpr int32_t kDefaultVisibleRows = 10;
constexpr uint32_t kRightClick = 0x2;
using Input::kFirstPointer;
constexpr uint8_t kFlagDecide = 0x1;
constexpr uint8_t kFlagCancel = 0x4;
constexpr float kRowPitch = 64.0f;
constexpr float kScrollBarThumb = 36.0f;
// Headings of the button and stick rows (row 0) and of the shortcut rows
// (row 25), and the name the detail shows for every row.
constexpr int32_t kButtonsHeading = 102790;
constexpr int32_t kShortcutsHeading = 102913;
constexpr int32_t kDetailName = 102913;
constexpr int32_t kSaveText = 301503;
constexpr int32_t kCancelText = 301504;
constexpr int32_t kShortcutLabels[ConfigKeyboard::kShortcutRows] = {
    103040, 103195, 103194, 103050, 103060, 109384, 100190,
    103080, 104130, 102827, 102835, 102836, 102866};
// The stick glyphs follow the pad buttons' kinds.
constexpr int kFirstStickGlyph = 21;
// The two label nodes: the button and stick rows', the shortcut rows'.
constexpr const char* kLabelNodes[2] = {"ConfigContentsText", "KeyboardShortcutText"};

constexpr const char* kCursorSound = "sa00140.hqa";
constexpr const char* kChangeSound = "sa00130.hqa";
constexpr const char* kDecideSound = "sa00010.hqa";
constexpr const char* kCancelSound = "sa00040.hqa";

bool PointerMoved() {
  const LayoutAnime::PointerInputState& pointer = LayoutAnime::GetPointerInputState();
  return pointer.current.x != pointer.previous[0] || pointer.current.y != pointer.previous[1];
}

LayoutAnime::LayAniPackage* Package() {
  LayoutAnime::LayAniManager& manager = LayoutAnime::GetGlobalManager();
  return manager.IsPackageReady(ConfigKeyboard::kPackageName)
             ? manager.FindPackage(ConfigKeyboard::kPackageName)
             : nullptr;
}

}  // namespace

ConfigKeyboard::ConfigKeyboard() {
  LayoutAnime::GetGlobalManager().AddLayoutFile(kPackagePath, 1, nullptr, true);
}

ConfigKeyboard::~ConfigKeyboard() {
  LayoutAnime::GetGlobalManager().RemoveLayout(kPackageName, false);
}

ConfigKeyboard::Row ConfigKeyboard::RowAt(int32_t row) {
  if (row >= 1 && row <= 4) return {kButtonKey, row - 1};
  if (row >= 5 && row <= 12) return {kStickKey, row - 5};
  if (row >= 13 && row <= 24) return {kButtonKey, row - 9};
  if (row >= 26 && row <= 38) return {kShortcutKey, row - 26};
  if (row == kSaveRow) return {kSaveButtons, -1};
  return {kHeader, -1};
}

bool ConfigKeyboard::IsReservedKey(int key) {
  return std::find(std::begin(kReservedKeys), std::end(kReservedKeys), key) !=
         std::end(kReservedKeys);
}

int32_t ConfigKeyboard::LabelId(int32_t row) {
  const Row r = RowAt(row);
  if (r.kind == kButtonKey || r.kind == kStickKey) return 109139 + row;
  if (r.kind == kShortcutKey) return kShortcutLabels[r.index];
  return 0;
}

int32_t ConfigKeyboard::DescriptionId(int32_t row) {
  const Row r = RowAt(row);
  switch (r.kind) {
    case kButtonKey:
      return r.index < 4 ? 109330 + r.index : 109338 + r.index;
    case kStickKey:
      return 109334 + r.index;
    case kShortcutKey:
      return r.index <= 8 ? 109354 + r.index : 109447 + r.index;
    default:
      return 0;
  }
}

Input::KeyPair ConfigKeyboard::GetButtonKeys(int index) const {
  return index >= 0 && index < Input::kButtonBindingCount ? buttons_[index] : Input::KeyPair{};
}

Input::KeyPair ConfigKeyboard::GetStickKeys(int index) const {
  return index >= 0 && index < Input::kStickBindingCount ? sticks_[index] : Input::KeyPair{};
}

int ConfigKeyboard::GetShortcutKey(int index) const {
  return index >= 0 && index < Input::kShortcutCount ? shortcuts_[index] : 0;
}

void ConfigKeyboard::Open(int32_t priority) {
  // Without its layout the page cannot be shown: it stays closed and the
  // options menu goes back to its page.
  if (LayoutAnime::GetGlobalManager().IsPackageUnavailable(kPackageName)) return;
  priority_ = priority;
  if (LayoutAnime::LayAniPackage* package = Package()) {
    if (LayoutAnime::LayoutNodeBase* root = package->FindNode(kLayout, "Root"))
      root->SetPriority(priority, false);
    package->SetVisible(true, kLayout);
  }
  for (int i = 0; i < Input::kButtonBindingCount; ++i)
    buttons_[i] = Input::GetKeyBinding(kButtonMasks[i]);
  for (int i = 0; i < Input::kStickBindingCount; ++i) sticks_[i] = Input::GetStickBinding(i);
  for (int i = 0; i < Input::kShortcutCount; ++i) shortcuts_[i] = Input::GetShortcutKey(i + 1);
  inputFlags_ = 0;
  requests_.clear();
  cursor_ = 0;
  top_ = 0;
  column_ = 0;
  columnCount_ = ColumnsOf(cursor_);
  if (scrollBar_)
    scrollBar_->SetRange(kListRows, visibleRows_, visibleRows_ * kRowPitch - 8.0f, kScrollBarThumb,
                         1.0f);
  state_ = kInput;
  ResetName();
  Refresh();
}

bool ConfigKeyboard::HasMissingKey() const {
  for (const Input::KeyPair& pair : buttons_)
    if (pair.primary == 0 && pair.secondary == 0) return true;
  for (const Input::KeyPair& pair : sticks_)
    if (pair.primary == 0 && pair.secondary == 0) return true;
  return false;
}

bool ConfigKeyboard::IsChanged() const {
  for (int i = 0; i < Input::kButtonBindingCount; ++i)
    if (!(buttons_[i] == Input::GetKeyBinding(kButtonMasks[i]))) return true;
  for (int i = 0; i < Input::kStickBindingCount; ++i)
    if (!(sticks_[i] == Input::GetStickBinding(i))) return true;
  for (int i = 0; i < Input::kShortcutCount; ++i)
    if (shortcuts_[i] != Input::GetShortcutKey(i + 1)) return true;
  return false;
}

void ConfigKeyboard::RequestCancel() {
  if (state_ == kInput) inputFlags_ |= kFlagCancel;
}

void ConfigKeyboard::RequestDefaults() {
  if (state_ != kInput) return;
  PlaySe(kDecideSound);
  OpenDialog("d00270", true);
  state_ = kDefaults;
}

int32_t ConfigKeyboard::ColumnsOf(int32_t row) const {
  const Row r = RowAt(row);
  switch (r.kind) {
    case kButtonKey:
      // A pair whose second key is reserved offers only its first.
      return IsReservedKey(buttons_[r.index].secondary) ? 2 : 4;
    case kStickKey:
      return 4;
    default:
      return 2;
  }
}

int* ConfigKeyboard::CellKey(int32_t row, int32_t column) {
  const Row r = RowAt(row);
  const bool secondary = column / 2 == 1;
  switch (r.kind) {
    case kButtonKey:
      return secondary ? &buttons_[r.index].secondary : &buttons_[r.index].primary;
    case kStickKey:
      return secondary ? &sticks_[r.index].secondary : &sticks_[r.index].primary;
    case kShortcutKey:
      return secondary ? nullptr : &shortcuts_[r.index];
    default:
      return nullptr;
  }
}

ConfigKeyboard::Found ConfigKeyboard::FindKey(int key) {
  for (int i = 0; i < Input::kButtonBindingCount; ++i) {
    if (buttons_[i].primary == key) return {kButtonKey, i, false};
    if (buttons_[i].secondary == key) return {kButtonKey, i, true};
  }
  for (int i = 0; i < Input::kStickBindingCount; ++i) {
    if (sticks_[i].primary == key) return {kStickKey, i, false};
    if (sticks_[i].secondary == key) return {kStickKey, i, true};
  }
  for (int i = 0; i < Input::kShortcutCount; ++i)
    if (shortcuts_[i] == key) return {kShortcutKey, i, false};
  return {};
}

int* ConfigKeyboard::FoundKey(const Found& found) {
  switch (found.kind) {
    case kButtonKey:
      return found.secondary ? &buttons_[found.index].secondary : &buttons_[found.index].primary;
    case kStickKey:
      return found.secondary ? &sticks_[found.index].secondary : &sticks_[found.index].primary;
    case kShortcutKey:
      return &shortcuts_[found.index];
    default:
      return nullptr;
  }
}

void ConfigKeyboard::MoveCursor(int32_t row) {
  cursor_ = row;
  // The save row lies below the list: the window stays where it is.
  if (cursor_ < kListRows) {
    if (cursor_ < top_) top_ = cursor_;
    if (cursor_ >= top_ + visibleRows_) top_ = cursor_ - visibleRows_ + 1;
  }
  columnCount_ = ColumnsOf(cursor_);
  column_ = std::min(column_, columnCount_ - 1);
  PlaySe(kCursorSound);
  ResetName();
}

void ConfigKeyboard::ResetName() {
  name_.reset();
  LayoutAnime::LayAniPackage* package = Package();
  const Row r = RowAt(cursor_);
  if (package == nullptr || (r.kind != kButtonKey && r.kind != kStickKey && r.kind != kShortcutKey))
    return;
  const int which = r.kind == kShortcutKey ? 1 : 0;
  LayoutAnime::LayoutNodeText* label = package->GetNodeText(kLayout, kLabelNodes[which]);
  // The scroller starts from where the label rests, whatever row was drawn
  // last.
  label->SetPosition(labelRest_[which][0], labelRest_[which][1], false);
  name_ = std::make_unique<CommonLayout::ScrollText>(label, static_cast<float>(kNameSpeed), true);
  name_->SetupWithText(0.0f, Database::GetMessageText(LabelId(cursor_)));
  name_->Reset();
}

void ConfigKeyboard::OpenDialog(const char* text, bool question) {
  const int32_t priority = priority_ + 1000;
  if (question) {
    dialog_ = std::make_unique<CommonLayout::CommonDialog>(
        priority, text, kAnswerFirst, Input::kConfirm, kAnswerSecond, Input::kCancel,
        CommonLayout::CommonDialog::DefaultPosition, CommonLayout::CommonDialog::DefaultPosition,
        true, true);
  } else {
    dialog_ = std::make_unique<CommonLayout::CommonDialog>(
        priority, text, kAnswerFirst, Input::kConfirm | Input::kCancel,
        CommonLayout::CommonDialog::DefaultPosition, CommonLayout::CommonDialog::DefaultPosition,
        true, true);
  }
}

int8_t ConfigKeyboard::UpdateDialog(const TaskUpdateParam& param) {
  if (!dialog_) return kAnswerSecond;
  const int8_t answer = dialog_->Update(param);
  if (answer != 0) dialog_.reset();
  return answer;
}

void ConfigKeyboard::HandlePointer() {
  for (const PointerRequest& request : requests_) {
    if (request.row < 0 || request.row >= kRowCount || RowAt(request.row).kind == kHeader) continue;
    if (request.row != cursor_) MoveCursor(request.row);
    if (request.column < -1) {
      // Hovering the save row's buttons picks the one under the pointer.
      column_ = std::min(-1 - request.column, columnCount_ - 1);
      Refresh();
      continue;
    }
    if (request.column < 0) continue;
    if (request.column >= columnCount_) continue;
    column_ = request.column;
    inputFlags_ |= kFlagDecide;
  }
  requests_.clear();
}

void ConfigKeyboard::HandleScrollBar() {
  if (!scrollBar_) return;
  const int32_t top = scrollBar_->CheckInput().resultTop;
  if (top == top_) return;
  top_ = top;
  // The cursor comes into the window the bar moved (off the headings).
  if (cursor_ >= kListRows) return;
  int32_t row = std::clamp(cursor_, top_, std::min(top_ + visibleRows_, kListRows) - 1);
  if (RowAt(row).kind == kHeader) row += row + 1 < top_ + visibleRows_ ? 1 : -1;
  if (row != cursor_) MoveCursor(row);
}

void ConfigKeyboard::HandleInput(const TaskUpdateParam& param) {
  // The bar's top was the list's at the start of the frame: what it moved
  // comes first.
  HandleScrollBar();
  HandlePointer();
  const Input::ButtonState none{};
  const Input::ButtonState& buttons = param.buttons != nullptr ? *param.buttons : none;
  const bool rightClick = param.mouse != nullptr && (param.mouse->triggered & kRightClick) != 0;
  if (buttons.IsTriggered(Input::kCancel) || rightClick || (inputFlags_ & kFlagCancel) != 0) {
    inputFlags_ = 0;
    PlaySe(kCancelSound);
    if (HasMissingKey()) {
      OpenDialog("w09372", false);
      state_ = kMissingKey;
    } else if (IsChanged()) {
      OpenDialog("w09370", true);
      state_ = kSaveQuestion;
    } else {
      state_ = kClosed;
    }
    return;
  }
  if (buttons.IsTriggered(Input::kConfirm) || (inputFlags_ & kFlagDecide) != 0) {
    inputFlags_ = 0;
    PlaySe(kDecideSound);
    if (cursor_ == kSaveRow) {
      if (column_ == 1) {
        // The cancel button of the save row leaves as cancel does.
        inputFlags_ |= kFlagCancel;
      } else if (HasMissingKey()) {
        OpenDialog("w09372", false);
        state_ = kMissingKey;
      } else {
        state_ = kWrite;
      }
      return;
    }
    int* cell = CellKey(cursor_, column_ & ~1);
    if (cell == nullptr) return;
    if ((column_ & 1) == 0) {
      oldKey_ = *cell;
      *cell = 0;
      state_ = kWaitKey;
    } else {
      *cell = 0;
    }
    Refresh();
    return;
  }
  if (buttons.repeat & (Input::kLeft | Input::kRight)) {
    const int32_t step = (buttons.repeat & Input::kLeft) != 0 ? -1 : 1;
    column_ = (column_ + columnCount_ + step) % columnCount_;
    PlaySe(kChangeSound);
    Refresh();
    return;
  }
  if (buttons.repeat & (Input::kUp | Input::kDown)) {
    const int32_t step = (buttons.repeat & Input::kUp) != 0 ? -1 : 1;
    MoveCursor((cursor_ + kRowCount + step) % kRowCount);
    Refresh();
    return;
  }
  if (buttons.IsTriggered(Input::kReset)) RequestDefaults();
}

void ConfigKeyboard::Update(const TaskUpdateParam& param, int pressedKey) {
  if (state_ != kSetUp && state_ != kClosed) {
    if (scrollBar_) scrollBar_->Update(top_, param.deltaTime);
    if (name_) name_->Update(param.deltaTime);
  }
  // Pointer requests count only while the page takes input.
  if (state_ != kInput) requests_.clear();
  switch (state_) {
    case kSetUp:
      if (LayoutAnime::LayAniPackage* package = Package()) {
        SetUpLayout(package);
        state_ = kClosed;
      } else if (LayoutAnime::GetGlobalManager().IsPackageUnavailable(kPackageName)) {
        visibleRows_ = kDefaultVisibleRows;
        state_ = kClosed;
      }
      break;
    case kInput:
      HandleInput(param);
      break;
    case kWaitKey: {
      const bool cancel =
          (param.buttons != nullptr && param.buttons->IsTriggered(Input::kCancel)) ||
          (param.mouse != nullptr && (param.mouse->triggered & kRightClick) != 0) ||
          pressedKey == kEscape;
      if (cancel) {
        PlaySe(kCancelSound);
        state_ = kRestoreOld;
        break;
      }
      if (pressedKey == 0 || IsReservedKey(pressedKey)) break;
      PlaySe(kDecideSound);
      newKey_ = pressedKey;
      found_ = FindKey(pressedKey);
      if (found_.kind != kHeader) {
        OpenDialog("w09371", true);
        state_ = kKeyInUse;
      } else {
        state_ = kSwap;
      }
      break;
    }
    case kKeyInUse: {
      const int8_t answer = UpdateDialog(param);
      if (answer == kAnswerFirst) state_ = kSwap;
      if (answer != 0 && answer != kAnswerFirst) state_ = kRestoreOld;
      break;
    }
    case kRestoreOld:
      if (int* cell = CellKey(cursor_, column_ & ~1)) *cell = oldKey_;
      state_ = kInput;
      Refresh();
      break;
    case kSwap:
      if (int* cell = CellKey(cursor_, column_ & ~1)) *cell = newKey_;
      if (int* other = FoundKey(found_)) *other = oldKey_;
      found_ = {};
      columnCount_ = ColumnsOf(cursor_);
      state_ = kInput;
      Refresh();
      break;
    case kDefaults: {
      const int8_t answer = UpdateDialog(param);
      if (answer == kAnswerFirst) {
        for (int i = 0; i < Input::kButtonBindingCount; ++i)
          buttons_[i] = Input::GetDefaultKeyBinding(kButtonMasks[i]);
        for (int i = 0; i < Input::kStickBindingCount; ++i)
          sticks_[i] = Input::GetDefaultStickBinding(i);
        std::fill(std::begin(shortcuts_), std::end(shortcuts_), 0);
        columnCount_ = ColumnsOf(cursor_);
        column_ = std::min(column_, columnCount_ - 1);
      }
      if (answer != 0) {
        state_ = kInput;
        Refresh();
      }
      break;
    }
    case kSaveQuestion: {
      const int8_t answer = UpdateDialog(param);
      if (answer == kAnswerFirst) state_ = kWrite;
      if (answer != 0 && answer != kAnswerFirst) state_ = kClosed;
      break;
    }
    case kWrite:
      for (int i = 0; i < Input::kButtonBindingCount; ++i)
        Input::SetKeyBinding(kButtonMasks[i], buttons_[i]);
      for (int i = 0; i < Input::kStickBindingCount; ++i) Input::SetStickBinding(i, sticks_[i]);
      for (int i = 0; i < Input::kShortcutCount; ++i) Input::SetShortcutKey(i + 1, shortcuts_[i]);
      save_ = std::make_unique<SaveLoad::SystemDataSave>();
      state_ = kSaving;
      break;
    case kSaving:
      if (!save_) {
        state_ = kClosed;
        break;
      }
      save_->Update(param);
      if (save_->IsFinished()) {
        save_.reset();
        state_ = kClosed;
      }
      break;
    case kMissingKey:
      if (UpdateDialog(param) != 0) state_ = kInput;
      break;
    default:
      break;
  }
  if (state_ == kClosed)
    if (LayoutAnime::LayAniPackage* package = Package()) package->SetVisible(false, kLayout);
}

void ConfigKeyboard::SetUpLayout(LayoutAnime::LayAniPackage* package) {
  package->SetLoop(true, kLayout);
  package->SetVisible(false, kLayout);
  LayoutAnime::LayoutNodeLoop* rows = package->GetNodeLoop(kLayout, "SettingLoop");
  visibleRows_ = rows->GetLoopCount() > 0 ? rows->GetLoopCount() : kDefaultVisibleRows;
  for (int which = 0; which < 2; ++which) {
    const LayoutAnime::Vec2 rest = package->GetNodeText(kLayout, kLabelNodes[which])->GetPosition();
    labelRest_[which][0] = rest.x;
    labelRest_[which][1] = rest.y;
  }
  if (LayoutAnime::LayAniPackage* cursor = package->FindSubPackage("cursor_anime")) {
    cursor->SetFollowsHost(false);
    cursor->SetAnime(0, nullptr, 0.0f, true, true, 1.0f, false);
  }
  scrollBar_ =
      std::make_unique<CommonLayout::CommonScrollBar>(package->FindSubPackage("scrollBar"));
  scrollBar_->SetRange(kListRows, visibleRows_, visibleRows_ * kRowPitch - 8.0f, kScrollBarThumb,
                       1.0f);
  package->GetNodeText(kLayout, "SaveText")->SetStringId(kSaveText, false);
  package->GetNodeText(kLayout, "CancelText")->SetStringId(kCancelText, false);
  package->GetNodeText(kLayout, "SettingHeaderText")->SetStringId(kButtonsHeading, false);
  package->GetNodeText(kLayout, "ShortcutHeaderText")->SetStringId(kShortcutsHeading, false);
  package->GetNodeText(kLayout, "DetailItemName")->SetStringId(kDetailName, false);
  BindRows(package);
}

void ConfigKeyboard::BindRows(LayoutAnime::LayAniPackage* package) {
  LayoutAnime::LayoutNodeLoop* rows = package->GetNodeLoop(kLayout, "SettingLoop");
  LayoutAnime::LayoutNodeButton* rowButton = package->GetNodeButton(kLayout, "SettingRowButton");
  LayoutAnime::LayoutNodeSwitch* kind = package->GetNodeSwitch(kLayout, "SettingSwitch");
  LayoutAnime::LayoutNodeBase* cursorMark = package->GetNodeBase(kLayout, "CursorMark");
  LayoutAnime::LayoutNodeSwitch* icons = package->GetNodeSwitch(kLayout, "SettingIconSwitch");
  LayoutAnime::LayoutNodeController* padIcon = package->GetNodeController(kLayout, "ButtonIcon");
  LayoutAnime::LayoutNodeController* stickIcon = package->GetNodeController(kLayout, "StickIcon");
  LayoutAnime::LayoutNodeText* labels[2] = {package->GetNodeText(kLayout, kLabelNodes[0]),
                                            package->GetNodeText(kLayout, kLabelNodes[1])};
  LayoutAnime::LayoutNodeLoop* cells = package->GetNodeLoop(kLayout, "ButtonLoop");
  LayoutAnime::LayoutNodeButton* cellButton = package->GetNodeButton(kLayout, "SettingButton");
  LayoutAnime::LayoutNodeSprite* keyIcon = package->GetNodeSprite(kLayout, "SettingKeyIcon");
  LayoutAnime::LayoutNodeBase* clearMark = package->GetNodeBase(kLayout, "IsSettingButton");
  // The key page shows pad glyphs whatever device is in use.
  padIcon->forcePadGlyph = 1;
  stickIcon->forcePadGlyph = 1;
  rows->SetItemCallback([=, this](LayoutAnime::LayoutNodeFolder*) {
    const int32_t row = top_ + rows->GetCurrentIndex();
    drawnRow_ = row;
    const Row r = RowAt(row);
    rowButton->SetButtonState(row == cursor_ ? 2 : 0);
    kind->SetSwitchIndex(row == 0 ? 0 : row == 25 ? 1 : 2, false);
    cells->SetLoopCount(r.kind == kHeader ? 0 : ColumnsOf(row), false);
    if (r.kind == kHeader) return;
    cursorMark->SetVisible(row == cursor_, false);
    const int which = r.kind == kShortcutKey ? 1 : 0;
    labels[0]->SetVisible(which == 0, false);
    labels[which]->SetStringId(LabelId(row), false);
    // The cursor row's label slides when it does not fit; the others rest.
    const bool sliding = row == cursor_ && name_ != nullptr;
    labels[which]->SetPosition(sliding ? name_->GetCurrentX() : labelRest_[which][0],
                               sliding ? name_->GetCurrentY() : labelRest_[which][1], false);
    labels[which]->SetAlpha(sliding ? name_->GetCurrentAlpha() : 1.0f, false);
    if (r.kind == kButtonKey) {
      icons->SetSwitchIndex(0, false);
      padIcon->SetButtonMask(kButtonMasks[r.index]);
    } else if (r.kind == kStickKey) {
      icons->SetSwitchIndex(1, false);
      stickIcon->SetButtonId(kFirstStickGlyph + r.index);
    } else {
      icons->SetSwitchIndex(2, false);
    }
  });
  // Hovering moves the cursor only while the pointer moves (a row's loop
  // enters its button again every frame).
  rowButton->SetCursorEnterCallback([this](LayoutAnime::LayoutNodeButton*) {
    if (PointerMoved()) requests_.push_back({drawnRow_, -1});
  });
  cells->SetItemCallback([=, this](LayoutAnime::LayoutNodeFolder*) {
    const int32_t row = drawnRow_;
    const int32_t column = cells->GetCurrentIndex();
    cellButton->SetButtonNumber(row * 10 + column);
    cellButton->SetButtonState(row == cursor_ && column == column_ ? 2 : 0);
    const bool keyCell = (column & 1) == 0;
    clearMark->SetVisible(!keyCell, false);
    const int* key = keyCell ? CellKey(row, column) : nullptr;
    keyIcon->SetVisible(key != nullptr && *key != 0, false);
    if (key != nullptr && *key != 0) {
      if (const CommonDataManager::TextureEntry* sheet =
              CommonDataManager::FindCommonTexture(LayoutAnime::kKeyGlyphSheet))
        keyIcon->SetTexture(sheet->texture.texture, 1.0f, false);
      CommonDataManager::SetGlyphCellOnNode(keyIcon, *key);
    }
  });
  cellButton->SetClickCallback([this](LayoutAnime::LayoutNodeButton* clicked, unsigned int mask) {
    if (mask != kFirstPointer) return;
    const int32_t number = clicked->GetButtonNumber();
    requests_.push_back({number / 10, number % 10});
  });
  for (const auto& [name, column] : {std::pair{"SaveButton", 0}, std::pair{"CancelButton", 1}}) {
    LayoutAnime::LayoutNodeButton* button = package->GetNodeButton(kLayout, name);
    button->SetClickCallback(
        [this, column = column](LayoutAnime::LayoutNodeButton*, unsigned int mask) {
          if (mask == kFirstPointer) requests_.push_back({kSaveRow, column});
        });
    button->SetCursorEnterCallback([this, column = column](LayoutAnime::LayoutNodeButton*) {
      if (PointerMoved()) requests_.push_back({kSaveRow, -1 - column});
    });
  }
}

void ConfigKeyboard::Refresh() {
  LayoutAnime::LayAniPackage* package = Package();
  if (package == nullptr) return;
  package->GetNodeText(kLayout, "DetailText")->SetStringId(DescriptionId(cursor_), false);
  package->GetNodeButton(kLayout, "SaveButton")
      ->SetButtonState(cursor_ == kSaveRow && column_ == 0 ? 2 : 0);
  package->GetNodeButton(kLayout, "CancelButton")
      ->SetButtonState(cursor_ == kSaveRow && column_ == 1 ? 2 : 0);
}

void ConfigKeyboard::Draw() {
  if (state_ == kSetUp || state_ == kClosed) return;
  if (LayoutAnime::LayAniPackage* package = Package()) package->Draw();
  if (dialog_) dialog_->Draw();
}

void ConfigKeyboard::PlaySe(const char* name) const {
  Sound::Specific::GetSe().Play(name, nullptr);
}
