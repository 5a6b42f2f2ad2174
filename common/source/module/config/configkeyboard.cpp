#include "common/source/module/config/configkeyboard.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "common/source/module/commonlayout/commondialog.h"
#include "common/source/module/flow/savetasks.h"
#include "common/source/system/sound/sound.h"
#include "common/source/system/task/basetaskhandler.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutnode.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"

namespace {

constexpr const char* kLayout = ConfigKeyboard::kPackageName;
constexpr int8_t kAnswerFirst = 1;
constexpr int8_t kAnswerSecond = 2;
constexpr int32_t kDefaultVisibleRows = 10;
constexpr uint32_t kRightClick = 0x2;

constexpr const char* kCursorSound = "sa00140.hqa";
constexpr const char* kChangeSound = "sa00130.hqa";
constexpr const char* kDecideSound = "sa00010.hqa";
constexpr const char* kCancelSound = "sa00040.hqa";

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
  cursor_ = 0;
  top_ = 0;
  column_ = 0;
  columnCount_ = ColumnsOf(cursor_);
  state_ = kInput;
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
  if (state_ == kInput) inputFlags_ |= 0x4;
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
  if (cursor_ < top_) top_ = cursor_;
  if (cursor_ >= top_ + visibleRows_) top_ = cursor_ - visibleRows_ + 1;
  columnCount_ = ColumnsOf(cursor_);
  column_ = std::min(column_, columnCount_ - 1);
  PlaySe(kCursorSound);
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

void ConfigKeyboard::HandleInput(const TaskUpdateParam& param) {
  const Input::ButtonState none{};
  const Input::ButtonState& buttons = param.buttons != nullptr ? *param.buttons : none;
  const bool rightClick = param.mouse != nullptr && (param.mouse->triggered & kRightClick) != 0;
  if (buttons.IsTriggered(Input::kCancel) || rightClick || (inputFlags_ & 0x4) != 0) {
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
  if (buttons.IsTriggered(Input::kConfirm) || (inputFlags_ & 0x3) != 0) {
    inputFlags_ = 0;
    PlaySe(kDecideSound);
    if (cursor_ == kSaveRow) {
      if (column_ == 1) {
        // The cancel button of the save row leaves as cancel does.
        inputFlags_ |= 0x4;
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
  switch (state_) {
    case kSetUp:
      if (LayoutAnime::LayAniPackage* package = Package()) {
        package->SetLoop(true, kLayout);
        package->SetVisible(false, kLayout);
        if (LayoutAnime::LayoutNodeLoop* rows =
                package->FindNodeOfClass<LayoutAnime::LayoutNodeLoop>(kLayout, "SettingLoop")) {
          visibleRows_ = std::max(1, rows->GetLoopCount());
        } else {
          visibleRows_ = kDefaultVisibleRows;
        }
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

void ConfigKeyboard::Refresh() {
  LayoutAnime::LayAniPackage* package = Package();
  if (package == nullptr) return;
  auto* rows = package->FindNodeOfClass<LayoutAnime::LayoutNodeLoop>(kLayout, "SettingLoop");
  if (rows == nullptr) return;
  rows->SetItemCallback([this, package](LayoutAnime::LayoutNodeFolder* node) {
    const int32_t row = top_ + node->AsLoop()->GetCurrentIndex();
    const Row r = RowAt(row);
    if (auto* label =
            package->FindNodeOfClass<LayoutAnime::LayoutNodeText>(kLayout, "ConfigContentsText")) {
      if (r.kind == kButtonKey || r.kind == kStickKey) {
        label->SetStringId(109139 + row, false);
      } else if (r.kind == kShortcutKey) {
        constexpr int32_t kShortcutLabels[kShortcutRows] = {103040, 103195, 103194, 103050, 103060,
                                                            109384, 100190, 103080, 104130, 102827,
                                                            102835, 102836, 102866};
        label->SetStringId(kShortcutLabels[r.index], false);
      } else {
        label->SetText("", false);
      }
    }
    if (auto* keys = package->FindNodeOfClass<LayoutAnime::LayoutNodeText>(kLayout, "KeyText")) {
      std::string shown;
      if (const int* first = CellKey(row, 0)) shown += std::to_string(*first);
      if (const int* second = CellKey(row, 2)) shown += " / " + std::to_string(*second);
      keys->SetText(shown.c_str(), false);
    }
    if (LayoutAnime::LayoutNodeBase* mark = package->FindNode(kLayout, "CursorMark"))
      mark->SetVisible(row == cursor_, false);
  });
}

void ConfigKeyboard::Draw() {
  if (state_ == kSetUp || state_ == kClosed) return;
  if (LayoutAnime::LayAniPackage* package = Package()) package->Draw();
  if (dialog_) dialog_->Draw();
}

void ConfigKeyboard::PlaySe(const char* name) const {
  Sound::Specific::GetSe().Play(name, nullptr);
}
