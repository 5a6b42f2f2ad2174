#include "common/source/module/briefing/briefingroom/briefingsorttab.h"

#include <algorithm>
#include <utility>

#include "common/source/system/language/language.h"
#include "common/source/system/language/stringtable.h"
#include "common/source/system/sound/sound.h"
#include "common/source/system/task/basetaskhandler.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutnode.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "native/log.h"

namespace BriefingRoom {
namespace {

constexpr uint32_t kSecondPointer = 0x2;

void PlaySound(const char* name) { Sound::Specific::GetSe().Play(name, nullptr); }

const char* MessageText(int32_t id) {
  const Language::StringTable* messages = Language::FindTable("messagestring");
  const char* text = messages != nullptr ? messages->Find(static_cast<uint32_t>(id)) : nullptr;
  return text != nullptr ? text : "";
}

}  // namespace

BriefingSortTab::BriefingSortTab(std::vector<Entry> entries, const int32_t* currentKeys,
                                 int32_t keyCount, int32_t priority, Result result,
                                 Information information)
    : entries_(std::move(entries)),
      keyCount_(std::clamp(keyCount, 1, kMaxKeys)),
      priority_(priority),
      result_(std::move(result)),
      information_(std::move(information)) {
  if (currentKeys != nullptr)
    for (int i = 0; i < kMaxKeys; ++i) keys_[static_cast<size_t>(i)] = currentKeys[i];
  const int32_t inUse = keys_[0] > 0 ? keys_[0] : keys_[1];
  const int32_t count = static_cast<int32_t>(entries_.size());
  for (int32_t row = 0; row < count; ++row)
    if (inUse > 0 && entries_[static_cast<size_t>(row)].key == inUse) current_ = row;
  // The cursor starts on the key in use when it can be chosen, else on the
  // first row that can.
  cursor_ = -1;
  if (current_ >= 0 && entries_[static_cast<size_t>(current_)].enabled != 0) cursor_ = current_;
  for (int32_t row = 0; row < count && cursor_ < 0; ++row)
    if (entries_[static_cast<size_t>(row)].enabled != 0) cursor_ = row;
}

BriefingSortTab::~BriefingSortTab() {
  if (state_ == kInput)
    if (LayoutAnime::LayAniPackage* package = Package()) package->SetVisible(false, kPackageName);
}

LayoutAnime::LayAniPackage* BriefingSortTab::Package() const {
  LayoutAnime::LayAniPackage* package = LayoutAnime::GetGlobalManager().FindPackage(kPackageName);
  return package != nullptr && package->IsReady() ? package : nullptr;
}

void BriefingSortTab::Build(LayoutAnime::LayAniPackage* package) {
  package->SetVisible(true, kPackageName);
  package->GetNodeBase(kPackageName, "Root")->SetPriority(priority_, true);
  LayoutAnime::LayoutNodeLoop* rows = package->GetNodeLoop(kPackageName, "SortLoop");
  rows->SetLoopCount(static_cast<int>(entries_.size()), true);
  rows->SetItemCallback([this](LayoutAnime::LayoutNodeFolder* loop) { FillRow(loop); });
  LayoutAnime::LayoutNodeButton* button = package->GetNodeButton(kPackageName, "SortButton");
  button->SetHitTestEnabled(true);
  button->SetCursorEnterCallback(
      [this, rows](LayoutAnime::LayoutNodeButton*) { SetHovered(rows->GetCurrentIndex()); });
  button->SetCursorLeaveCallback([this](LayoutAnime::LayoutNodeButton*) { SetHovered(-1); });
  button->SetClickCallback(
      [this](LayoutAnime::LayoutNodeButton*, unsigned int mask) { OnRowButton(mask); });
}

void BriefingSortTab::FillRow(LayoutAnime::LayoutNodeFolder* loop) {
  auto* rows = static_cast<LayoutAnime::LayoutNodeLoop*>(loop);
  const int32_t row = rows->GetCurrentIndex();
  LayoutAnime::LayAniPackage* package = Package();
  if (package == nullptr || row < 0 || row >= static_cast<int32_t>(entries_.size())) return;
  const Entry& entry = entries_[static_cast<size_t>(row)];
  package->GetNodeText(kPackageName, "SortName")->SetTextString(MessageText(entry.key), true);
  package->GetNodeBase(kPackageName, "Cursor")->SetVisible(row == cursor_, true);
  package->GetNodeBase(kPackageName, "Disable")->SetVisible(entry.enabled == 0, true);
  package->GetNodeBase(kPackageName, "Current")->SetVisible(row == current_, true);
  package->GetNodeButton(kPackageName, "SortButton")
      ->SetButtonState(row == cursor_ || row == hovered_ ? 2 : 0);
}

void BriefingSortTab::ShowHelp() {
  if (!information_ || cursor_ < 0) return;
  const int32_t help = entries_[static_cast<size_t>(cursor_)].helpId;
  information_(help >= kHelpBase ? help - kHelpBase : help);
}

// One step over the enabled rows; past an end only a fresh press wraps.
void BriefingSortTab::Step(const Input::ButtonState& buttons, int direction) {
  const int32_t count = static_cast<int32_t>(entries_.size());
  const uint32_t mask = direction < 0 ? Input::kUp : Input::kDown;
  const bool wrap = (buttons.triggered & mask) != 0;
  int32_t row = cursor_;
  for (int32_t tries = 0; tries < count; ++tries) {
    int32_t next = row + direction;
    if (next < 0 || next >= count) {
      if (!wrap) return;
      next = (next + count) % count;
    }
    row = next;
    if (entries_[static_cast<size_t>(row)].enabled != 0) break;
  }
  if (row == cursor_ || entries_[static_cast<size_t>(row)].enabled == 0) return;
  cursor_ = row;
  PlaySound("sa00080.hqa");
  ShowHelp();
}

void BriefingSortTab::Choose(int row) {
  if (row < 0 || row >= static_cast<int>(entries_.size()) ||
      entries_[static_cast<size_t>(row)].enabled == 0) {
    PlaySound("sa00070.hqa");
    return;
  }
  cursor_ = row;
  PlaySound("sa00010.hqa");
  Finish(entries_[static_cast<size_t>(row)].key);
}

void BriefingSortTab::Finish(int32_t key) {
  if (LayoutAnime::LayAniPackage* package = Package()) package->SetVisible(false, kPackageName);
  state_ = kFinished;
  std::array<int32_t, kMaxKeys> chosen = keys_;
  chosen[0] = key;
  Result result = std::move(result_);
  result_ = nullptr;
  if (result) result(chosen.data(), key != 0 ? keyCount_ : 0);
}

void BriefingSortTab::HandleInput(const Input::ButtonState* buttons,
                                  const Input::MouseState* mouse) {
  const int32_t clicked = std::exchange(clicked_, -1);
  if (clicked >= 0) {
    Choose(clicked);
    return;
  }
  if (mouse != nullptr && (mouse->triggered & kSecondPointer) != 0) {
    PlaySound("sa00040.hqa");
    Finish(0);
    return;
  }
  if (buttons == nullptr) return;
  if (buttons->IsTriggered(Input::kConfirm)) {
    Choose(cursor_);
    return;
  }
  if (buttons->IsTriggered(Input::kCancel)) {
    PlaySound("sa00040.hqa");
    Finish(0);
    return;
  }
  const bool up = (buttons->repeat & Input::kUp) != 0;
  const bool down = (buttons->repeat & Input::kDown) != 0;
  if (up != down && cursor_ >= 0) Step(*buttons, up ? -1 : 1);
}

void BriefingSortTab::Update(const TaskUpdateParam& param) {
  switch (state_) {
    case kWaiting: {
      LayoutAnime::LayAniManager& manager = LayoutAnime::GetGlobalManager();
      LayoutAnime::LayAniPackage* package = manager.FindPackage(kPackageName);
      if (package == nullptr) {
        native::Log("[BriefingSortTab] レイアウト %s がありません。\n", kPackageName);
        Finish(0);
        return;
      }
      if (!package->IsReady()) return;
      Build(package);
      ShowHelp();
      state_ = kInput;
      if (cursor_ < 0) {
        // Nothing can be chosen: the tab closes as if cancelled.
        Finish(0);
        return;
      }
      return;
    }
    case kInput:
      HandleInput(param.buttons, param.mouse);
      return;
    default:
      return;
  }
}

void BriefingSortTab::Draw() {
  if (state_ != kInput) return;
  if (LayoutAnime::LayAniPackage* package = Package()) package->Draw();
}

}  // namespace BriefingRoom
