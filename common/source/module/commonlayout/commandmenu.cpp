#include "common/source/module/commonlayout/commandmenu.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "common/source/module/briefing/briefingtask/briefingcursor.h"
#include "common/source/module/briefing/briefingtask/briefinginterpolation.h"
#include "common/source/module/database/messagetext.h"
#include "common/source/system/input/pointerbuttons.h"
#include "common/source/system/language/fullwidthnumber.h"
#include "common/source/system/sound/sound.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layaniobject.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/shapenodes.h"
#include "common/source/utility/drawing/layoutanime/spritenodes.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"

namespace CommonLayout {
namespace {

struct CommandRow {
  int32_t nameId;
  int32_t informationId;  // -1: none
};

// The command table, by command index.
constexpr CommandRow kCommands[CommandMenu::kCommandCount] = {
    {100683, -1},   {100400, 4930}, {104550, -1},   {104650, 5390}, {104400, 4950}, {104690, 5430},
    {104691, 5431}, {104670, 5462}, {104670, 5463}, {104671, 5461}, {104750, 5380}, {104780, 5080},
    {104840, 5090}, {104672, 5450}, {104700, 5320}, {100440, 4929}, {100410, 4881}, {100410, -1},
    {100420, 4890}, {100430, -1},   {100440, -1},   {100450, -1},   {100460, -1},   {100544, -1},
    {100543, 5381}, {100470, -1},   {100480, 5130}, {100490, -1},   {100500, -1},   {100510, 2490},
    {100520, -1},   {100530, -1},   {100540, -1},   {100940, -1},   {100950, -1},   {102490, -1},
    {102500, -1},   {102510, -1},   {102520, -1},   {102580, -1},   {102590, -1},   {104420, 5310},
    {104430, 5410}, {104440, 5200}, {104450, 5210}, {104460, 5250}, {104470, 5260}, {104480, 5270},
    {104490, 5280}, {104500, 5220}, {104510, 5240}, {104501, 5230}, {104520, 5290}, {104530, 5300},
    {104540, -1},   {104570, -1},   {104580, -1},   {104590, -1},   {104600, -1},   {104630, -1},
    {104640, 5360}, {104680, 4900}, {104710, 5371}, {104720, 5340}, {104740, 5340}, {104760, 5470},
    {104790, -1},   {104800, 5490}, {104810, -1},   {104820, 5510}, {104830, 5500}, {104850, -1},
    {104860, -1},   {104870, -1},   {104880, -1},   {104781, -1},   {104560, -1},   {104660, 5400},
    {100541, -1},   {100942, -1},   {102250, -1},   {102264, -1},   {102265, -1},   {102591, -1},
    {102592, -1},   {104751, 4920}, {104752, 5110}, {100176, -1},   {100174, -1},   {100175, -1},
    {100975, -1},   {103040, 4600}, {103890, 4610}, {103060, 4620}, {103050, 4650}, {104000, 4740},
    {104010, 4750}, {104001, 4751}, {104040, 4760}, {104110, 4710}, {103980, 4680}, {104131, 4670},
    {104132, 4690}, {104130, 4660}, {100190, 4640}, {103080, 4630}, {104100, 4700}, {104119, 4720},
    {104134, 4730}, {103710, 4550}, {103623, 4560}, {103622, 4570}, {106960, 70},   {104771, 4883},
    {104118, 4731}, {102231, -1},   {102310, -1},   {107041, 3570}, {107040, 3580}, {107042, 3590},
};

using Input::kDown;
using Input::kFirstPointer;
using Input::kUp;
// The close button's sub-package, its node in the menu's layout and the
// layout of the sub-package's own button.
constexpr const char* kCloseButton = "Xmark_button";
// Added below the rows to the base's height.
constexpr float kBaseMargin = 10.0f;

bool InTable(int32_t command) { return command >= 0 && command < CommandMenu::kCommandCount; }

void PlaySe(const char* name) { Sound::Specific::GetSe().Play(name, nullptr); }

float RowInterval(LayoutAnime::LayAniPackage* package, const char* layout) {
  LayoutAnime::LayoutNodeLoop* loop = package->GetNodeLoop(layout, "CommandListLoop");
  return loop != nullptr ? loop->GetItemInterval().y : 0.0f;
}

float RectHeight(LayoutAnime::LayAniPackage* package, const char* layout) {
  LayoutAnime::LayoutNodeFillRect* rect = package->GetNodeFillRect(layout, "CommandRectSize");
  return rect != nullptr ? rect->GetSize().height : 0.0f;
}

}  // namespace

CommandMenu::CommandMenu(float x, float y, int32_t priority) : priority_(priority), x_(x), y_(y) {}

CommandMenu::~CommandMenu() {
  // Another menu drawing the package binds its own again.
  if (!bound_) return;
  if (LayoutAnime::LayAniPackage* package = FindReadyPackage()) BindCallbacks(package, true);
}

void CommandMenu::AddCommand(int32_t command, bool unavailable, int32_t value, int32_t textId) {
  if (!InTable(command)) return;
  for (const Entry& entry : entries_) {
    if (entry.command == command) return;
  }
  entries_.push_back({command, unavailable, value, textId});
}

void CommandMenu::AddCommandByKey(int32_t nameId, bool unavailable) {
  for (int32_t command = 0; command < kCommandCount; ++command) {
    if (kCommands[command].nameId == nameId) {
      AddCommand(command, unavailable, 0, -1);
      return;
    }
  }
}

int32_t CommandMenu::GetCommand(int index) const {
  if (index == -1) index = cursor_;
  if (index < 0 || static_cast<size_t>(index) >= entries_.size()) return 0;
  return entries_[static_cast<size_t>(index)].command;
}

int32_t CommandMenu::GetTextId(int index) const {
  if (index == -1) index = cursor_;
  if (index < 0 || static_cast<size_t>(index) >= entries_.size()) return -1;
  const Entry& entry = entries_[static_cast<size_t>(index)];
  return entry.textId != -1 ? entry.textId : GetInformationIdOf(entry.command);
}

std::string CommandMenu::GetCommandText(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= entries_.size()) return std::string();
  return GetCommandTextOf(entries_[static_cast<size_t>(index)].command);
}

std::string CommandMenu::GetCommandTextOf(int32_t command) {
  if (!InTable(command)) return std::string();
  const char* text = Database::GetMessageText(kCommands[command].nameId);
  return text != nullptr ? std::string(text) : std::string();
}

int32_t CommandMenu::GetInformationIdOf(int32_t command) {
  return InTable(command) ? kCommands[command].informationId : -1;
}

int32_t CommandMenu::GetNameIdOf(int32_t command) {
  return InTable(command) ? kCommands[command].nameId : 0;
}

LayoutAnime::LayAniPackage* CommandMenu::FindReadyPackage() const {
  LayoutAnime::LayAniPackage* package = LayoutAnime::GetGlobalManager().FindPackage(layoutName_);
  return package != nullptr && package->IsReady() ? package : nullptr;
}

float CommandMenu::GetHeight() const {
  LayoutAnime::LayAniPackage* package = FindReadyPackage();
  if (package == nullptr) return 0.0f;
  return RectHeight(package, layoutName_) +
         static_cast<float>(entries_.size()) * RowInterval(package, layoutName_) + kBaseMargin;
}

float CommandMenu::GetWidth() const {
  LayoutAnime::LayAniPackage* package = FindReadyPackage();
  if (package == nullptr) return 0.0f;
  LayoutAnime::LayoutNodeSprite* base = package->GetNodeSprite(layoutName_, "CommandBaseTex");
  return base != nullptr ? base->GetSize().width : 0.0f;
}

void CommandMenu::SetCloseButtonVisible(bool visible) {
  LayoutAnime::LayAniPackage* package = FindReadyPackage();
  if (package == nullptr) return;
  if (LayoutAnime::LayoutNodeBase* node = package->GetNodeBase(layoutName_, kCloseButton)) {
    node->SetVisible(visible, false);
  }
}

void CommandMenu::ResetCloseButton() {
  LayoutAnime::LayAniPackage* package = FindReadyPackage();
  LayoutAnime::LayAniPackage* close =
      package != nullptr ? package->FindSubPackage(kCloseButton) : nullptr;
  if (close == nullptr) return;
  if (LayoutAnime::LayoutNodeButton* button = close->GetNodeButton(kCloseButton, "Button")) {
    button->SetButtonState(LayoutAnime::LayoutNodeButton::kNormal);
  }
}

void CommandMenu::Update(float dt, const Input::ButtonState* buttons) {
  if (entries_.empty()) return;
  const int count = static_cast<int>(entries_.size());
  if (buttons != nullptr) {
    int step = 0;
    if (buttons->repeat & kUp) {
      if (cursor_ > 0 || (buttons->triggered & kUp)) step = -1;
    } else if (buttons->repeat & kDown) {
      if (cursor_ < count - 1 || (buttons->triggered & kDown)) step = 1;
    }
    previousCursor_ = cursor_;
    cursor_ = (count + cursor_ + step) % count;
    if (step != 0 && count > 1) PlaySe(kCursorSound);
  }

  LayoutAnime::LayAniPackage* package = FindReadyPackage();
  if (package == nullptr) return;
  if (!built_) Build(package);

  if (LayoutAnime::LayoutNodeBase* root = package->GetNodeBase(layoutName_, "Root")) {
    root->SetPriority(priority_, false);
    root->SetPosition(x_, y_, false);
  }

  if (!highlightStarted_) {
    highlightStarted_ = true;
    Highlight(cursor_, true);
    highlightedRow_ = cursor_;
  } else if (cursor_ != highlightedRow_) {
    Highlight(cursor_, true);
    Highlight(highlightedRow_, false);
    highlightedRow_ = cursor_;
  }
  highlight_->Update(dt);
}

void CommandMenu::Build(LayoutAnime::LayAniPackage* package) {
  built_ = true;
  highlightedRow_ = cursor_;
  package->StartAnime(0, nullptr, 1.0f, false);
  const float rows = static_cast<float>(entries_.size());
  if (LayoutAnime::LayoutNodeSprite* base = package->GetNodeSprite(layoutName_, "CommandBaseTex")) {
    base->SetSize(base->GetSize().width, rows * RowInterval(package, layoutName_) +
                                             RectHeight(package, layoutName_) + kBaseMargin);
  }
  if (LayoutAnime::LayoutNodeLoop* loop = package->GetNodeLoop(layoutName_, "CommandListLoop")) {
    loop->SetLoopCount(static_cast<int>(entries_.size()), false);
  }
  BindCallbacks(package, false);
  if (LayoutAnime::LayAniPackage* close = package->FindSubPackage(kCloseButton)) {
    if (LayoutAnime::LayoutNodeButton* button = close->GetNodeButton(kCloseButton, "Button")) {
      button->SetAutoState(true);
    }
  }
  if (LayoutAnime::LayAniPackage* cursor = package->FindSubPackage("cursor_anime")) {
    cursor->SetAnime(0, nullptr, 0.0f, true, true, 1.0f, false);
  }
  highlight_ = std::make_unique<BriefingTask::BriefingIPOGroupManager>();
  for (int row = 0; row < static_cast<int>(entries_.size()); ++row) {
    highlight_->CreateGroup(row, kHighlightSeconds);
    highlight_->AddInterpolation(row, BriefingTask::kCurveLinear, 0.0f, kHighlightSeconds, false);
    highlight_->AddInterpolation(row, BriefingTask::kCurveLinear, 0.0f, kOneFrameSeconds, false);
    highlight_->StartIPO(row, kHighlightRestTime, true);
  }
}

void CommandMenu::BindCallbacks(LayoutAnime::LayAniPackage* package, bool unbind) {
  bound_ = !unbind;
  LayoutAnime::LayoutNodeLoop* loop = package->GetNodeLoop(layoutName_, "CommandListLoop");
  if (loop != nullptr) {
    loop->SetItemCallback(unbind ? std::function<void(LayoutAnime::LayoutNodeFolder*)>{}
                                 : [this, package, loop](LayoutAnime::LayoutNodeFolder*) {
                                     FillRow(package, loop->GetCurrentIndex());
                                   });
  }
  if (LayoutAnime::LayoutNodeButton* button =
          package->GetNodeButton(layoutName_, "CommandButton")) {
    if (unbind) {
      button->SetCursorEnterCallback({});
      button->SetReleaseCallback({});
    } else {
      button->SetCursorEnterCallback([this, loop](LayoutAnime::LayoutNodeButton*) {
        OnFocus(loop != nullptr ? loop->GetCurrentIndex() : 0);
      });
      button->SetReleaseCallback([this](LayoutAnime::LayoutNodeButton*, unsigned int mask) {
        if (mask == kFirstPointer) decided = true;
      });
    }
  }
  if (LayoutAnime::LayAniPackage* close = package->FindSubPackage(kCloseButton)) {
    if (LayoutAnime::LayoutNodeButton* button = close->GetNodeButton(kCloseButton, "Button")) {
      if (unbind) {
        button->SetReleaseCallback({});
      } else {
        button->SetReleaseCallback([this](LayoutAnime::LayoutNodeButton*, unsigned int mask) {
          if (mask == kFirstPointer) closeRequested = true;
        });
      }
    }
  }
}

void CommandMenu::Highlight(int row, bool forward) {
  if (highlight_ == nullptr) return;
  BriefingTask::BriefingIPOGroup* group = highlight_->FindGroup(row);
  if (group == nullptr) return;
  // A row fading in shows its cost one highlight later; a row fading out
  // loses both at once.
  group->SetStagger(forward ? kHighlightSeconds : 0.0f);
  highlight_->ResetInterpolation(row, 0, BriefingTask::kCurveLinear, 0.0f, kHighlightSeconds,
                                 false);
  highlight_->ResetInterpolation(row, 1, BriefingTask::kCurveLinear, 0.0f, kOneFrameSeconds, false);
  highlight_->StartIPO(row, 0.0f, !forward);
}

void CommandMenu::OnFocus(int row) {
  if (row >= 0 && row < static_cast<int>(entries_.size()) && row != cursor_) {
    previousCursor_ = cursor_;
    cursor_ = row;
    if (built_ && highlightStarted_) {
      Highlight(cursor_, true);
      Highlight(highlightedRow_, false);
      highlightedRow_ = cursor_;
    }
  }
  PlaySe(kCursorSound);
}

float CommandMenu::GetRowHighlight(int row) const {
  return highlight_ != nullptr ? highlight_->CalcIPO(row, 0, 0.0f, 1.0f) : 0.0f;
}

void CommandMenu::FillRow(LayoutAnime::LayAniPackage* package, int row) {
  if (row < 0 || static_cast<size_t>(row) >= entries_.size()) return;
  const Entry& entry = entries_[static_cast<size_t>(row)];
  const char* layout = layoutName_;
  const bool cursorRow = row == cursor_;
  if (LayoutAnime::LayoutNodeText* name = package->GetNodeText(layout, "CommandName")) {
    name->SetText(GetCommandTextOf(entry.command).c_str(), false);
  }
  if (LayoutAnime::LayoutNodeButton* button = package->GetNodeButton(layout, "CommandButton")) {
    button->SetButtonState(cursorRow ? LayoutAnime::LayoutNodeButton::kFocused
                                     : LayoutAnime::LayoutNodeButton::kNormal);
  }
  if (LayoutAnime::LayoutNodeBase* mark = package->GetNodeBase(layout, "UnavailableCommand")) {
    mark->SetVisible(entry.unavailable, false);
  }
  LayoutAnime::LayoutNodeBase* cost = package->GetNodeBase(layout, "ENConsumption");
  if (cost == nullptr) return;
  const bool showCost = cursorRow && entry.value != 0;
  cost->SetVisible(showCost, false);
  if (!showCost) return;
  const bool counts = entry.command == kSkillCountCommand;
  if (LayoutAnime::LayoutNodeSwitch* kind =
          package->GetNodeSwitch(layout, "CosumptionTextSwitch")) {
    kind->SetSwitchIndex(counts ? 1 : 0, false);
  }
  auto write = [&](const char* node, int32_t value) {
    if (LayoutAnime::LayoutNodeText* text = package->GetNodeText(layout, node)) {
      text->SetText(Language::ToFullWidthNumber(value, 0, false, true).c_str(), false);
    }
  };
  if (counts) {
    write("UsableSkillCount", entry.value >> 4);
    write("MaxSkillCount", entry.value % 16);
  } else {
    write("ENValueText", entry.value);
  }
  if (LayoutAnime::LayoutNodeBase* mark =
          package->GetNodeBase(layout, "ENConsumptionUnavailable")) {
    mark->SetVisible(entry.unavailable, false);
  }
  const float alpha = std::floor(GetRowHighlight(row) * 255.0f) / 255.0f;
  cost->SetAlpha(alpha, false);
}

void CommandMenu::Draw() {
  if (!built_) return;
  if (LayoutAnime::LayAniPackage* package = FindReadyPackage()) {
    BindCallbacks(package, false);
    package->Draw();
  }
}

}  // namespace CommonLayout
