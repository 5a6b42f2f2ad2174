#include "common/source/module/tmap/window/menu/systemcommandmenu.h"

#include <algorithm>
#include <string>

#include "common/source/module/commonlayout/commandmenu.h"
#include "common/source/module/database/briefingbuffers.h"
#include "common/source/module/flow/configparameter.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/task/autosavestate.h"
#include "common/source/module/tmap/core/task/layouttask.h"
#include "common/source/module/tmap/core/utility/maptext.h"
#include "common/source/module/tmap/listcursor.h"
#include "common/source/module/tmap/playerturn/input/mapcontrolleroperation.h"
#include "common/source/module/tmap/window/menu/turnlimit.h"
#include "common/source/system/input/pointerbuttons.h"
#include "common/source/system/sound/sound.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/spritenodes.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "native/log.h"

namespace TMap {

namespace {

using LayoutAnime::LayAniPackage;
using LayoutAnime::LayoutNodeButton;

constexpr const char* kLayout = SystemCommandMenu::kLayoutName;
constexpr const char* kCloseButton = "Xmark_button";
constexpr int32_t kDrawPriority = 3400;
// The panel's height: rows and margins.
constexpr float kRowHeight = 44.0f;
constexpr float kPanelMargins = 75.0f;
constexpr float kSubPanelMargins = 39.0f;
// The pad and pointer bits the menu reads.
constexpr uint32_t kPadUp = MapControllerOperation::kPadUp;
constexpr uint32_t kPadDown = 0x10;
constexpr uint32_t kPadDecide = MapControllerOperation::kPadDecide;
constexpr uint32_t kPadCancel = MapControllerOperation::kPadCancel;
constexpr uint32_t kPointerCancel = Input::kSecondPointer;
// The pad button that opens the stage's quest list from the menu.
constexpr uint32_t kPadQuestList = 0x40;
constexpr uint16_t kQuestListCommand = 9;
// The decide's data for the quest button and the pad: the list of the
// stage's quests (the command's own row lists them all).
constexpr uintptr_t kQuestListStageQuests = 1;
// Save and load, refused while an auto-save runs.
constexpr uint16_t kSaveLoadCommand = 18;
constexpr const char* kCursorNode = "CursorExternal";

struct SubRow {
  uint16_t command;
  int32_t row;
};
// The table rows that label the sub-lists' commands.
constexpr SubRow kSubRows[] = {{4, 95},  {5, 96},   {6, 97},   {7, 98},  {9, 106},
                               {10, 99}, {11, 107}, {12, 114}, {13, 108}};

void PlaySe(const char* name) { Sound::Specific::GetSe().Play(name, nullptr); }

// The conditions' panel of the map, when it runs.
TurnLimit* FindTurnLimit() {
  TaskRegistry* root = GetRoot();
  return root != nullptr ? dynamic_cast<TurnLimit*>(root->FindTask(TurnLimit::kTypeId)) : nullptr;
}

bool Cancelled(const TaskParam& param) {
  return (param.buttons->triggered & kPadCancel) != 0 ||
         (param.mouse->released & kPointerCancel) != 0;
}

}  // namespace

int32_t SystemCommandMenu::GetSubCommandRow(uint16_t command) {
  for (const SubRow& sub : kSubRows) {
    if (sub.command == command) return sub.row;
  }
  return 0;
}

SystemCommandMenu::SystemCommandMenu(Listener* listener, bool sortiePhase)
    : CommandMenu(0.0f, 0.0f, listener, false) {
  SetTypeId(kTypeId);
  if (sortiePhase) systemFlags_ |= kFlagSortiePhase;
}

SystemCommandMenu::~SystemCommandMenu() {
  LayoutAnime::GetGlobalManager().RemoveLayout(kLayout, false);
}

void SystemCommandMenu::AddCommand(uint16_t id, bool enabled,
                                   const std::vector<uint16_t>& subCommands) {
  AddItem(id, enabled, 0, 0, 0, -1);
  commands_.push_back({id, enabled, subCommands});
}

LayAniPackage* SystemCommandMenu::Package() const {
  LayoutAnime::LayAniManager& layouts = LayoutAnime::GetGlobalManager();
  return layouts.IsPackageReady(kLayout) ? layouts.FindPackage(kLayout) : nullptr;
}

void SystemCommandMenu::Initialize(const TaskParam& param) {
  (void)param;
  // The camera stays where it is.
  SetMenuFlags(kFlagZoomDone);
  if (commands_.empty()) {
    End();
    return;
  }
  AddMapLayoutPackage(kLayout);
}

void SystemCommandMenu::Update(const TaskParam& param) {
  if (commands_.empty()) {
    End();
    return;
  }
  switch (state_) {
    case kSetUp:
      if (SetUp()) {
        fadeTime_ = 0.0f;
        state_ = kOpening;
        // The conditions' panel shows its expanded form beside the menu.
        if (TurnLimit* panel = FindTurnLimit()) panel->SetCompact(false);
      }
      break;
    case kOpening:
      rootAlpha_ = std::min(1.0f, fadeTime_ / kFadeSeconds);
      if (StepFade(param.deltaTime)) {
        rootAlpha_ = 1.0f;
        state_ = kCommands;
      }
      break;
    case kCommands:
      UpdateCommandList(param);
      break;
    case kSubOpening:
      subAlpha_ = std::min(1.0f, fadeTime_ / kFadeSeconds);
      if (StepFade(param.deltaTime)) {
        subAlpha_ = 1.0f;
        state_ = kSubCommands;
      }
      break;
    case kSubCommands:
      UpdateSubCommandList(param);
      break;
    case kSubClosing:
      subAlpha_ = 1.0f - std::min(1.0f, fadeTime_ / kFadeSeconds);
      if (StepFade(param.deltaTime)) {
        subAlpha_ = 0.0f;
        systemFlags_ &= static_cast<uint8_t>(~kFlagSubListOpen);
        state_ = kCommands;
      }
      break;
    case kClose:
      fadeTime_ = 0.0f;
      state_ = kClosing;
      // Back to the compact form when the options ask for it.
      if (SystemBuffer::GetConfigParameter().Get(TurnLimit::kOptionByte) == 1) {
        if (TurnLimit* panel = FindTurnLimit()) panel->SetCompact(true);
      }
      [[fallthrough]];
    case kClosing: {
      const float left = 1.0f - std::min(1.0f, fadeTime_ / kFadeSeconds);
      rootAlpha_ = std::min(rootAlpha_, left);
      subAlpha_ = std::min(subAlpha_, left);
      if (StepFade(param.deltaTime)) {
        if (Listener* listener = GetListener()) listener->OnMenuClose(this);
        End();
        return;
      }
      break;
    }
    default:
      break;
  }
  ApplyAlpha();
}

bool SystemCommandMenu::StepFade(float seconds) {
  fadeTime_ += seconds;
  if (fadeTime_ < kFadeSeconds) return false;
  fadeTime_ = 0.0f;
  return true;
}

bool SystemCommandMenu::SetUp() {
  LayoutAnime::LayAniManager& layouts = LayoutAnime::GetGlobalManager();
  LayAniPackage* package = Package();
  if (package == nullptr) {
    // A menu nobody can read would still take the player's input: without
    // its layout it closes as cancelled.
    if (layouts.IsPackageUnavailable(kLayout)) {
      native::Log("## SystemCommandMenu: the layout %s cannot be had; the menu closes\n", kLayout);
      SetMenuFlags(kFlagCancelled);
      state_ = kClose;
    }
    return false;
  }
  if ((systemFlags_ & kFlagSetUp) == 0) {
    systemFlags_ |= kFlagSetUp;
    BindNodes(package);
  }
  return true;
}

void SystemCommandMenu::BindNodes(LayAniPackage* package) {
  package->SetVisible(true, kLayout);
  package->SetLoop(true, kLayout);
  package->StartAnime(0, kLayout, 1.0f, false);
  const int count = static_cast<int>(commands_.size());
  if (LayoutAnime::LayoutNodeBase* root = package->GetNodeBase(kLayout, "Root")) {
    root->SetPriority(kDrawPriority, false);
  }
  if (auto* base = package->GetNodeSprite(kLayout, "SystemCommandBaseTex")) {
    base->SetSize(base->GetSize().width, static_cast<float>(count) * kRowHeight + kPanelMargins);
  }
  LayoutAnime::LayoutNodeLoop* rows = package->GetNodeLoop(kLayout, "CommandLoop");
  if (rows != nullptr) {
    rows->SetLoopCount(count, false);
    rows->SetItemCallback(
        [this, rows](LayoutAnime::LayoutNodeFolder*) { SetupCommandRow(rows->GetCurrentIndex()); });
  }
  LayoutAnime::LayoutNodeLoop* subRows = package->GetNodeLoop(kLayout, "SubCommandLoop");
  if (subRows != nullptr) {
    subRows->SetItemCallback([this, subRows](LayoutAnime::LayoutNodeFolder*) {
      SetupSubCommandRow(subRows->GetCurrentIndex());
    });
  }
  if (LayoutNodeButton* button = package->GetNodeButton(kLayout, "CommandButton")) {
    button->SetCursorEnterCallback([this, rows](LayoutNodeButton*) {
      if (state_ != kCommands || rows == nullptr) return;
      const int row = rows->GetCurrentIndex();
      if (row == GetCursor()) return;
      SetCursor(row);
      if (Listener* listener = GetListener())
        listener->OnCommandFocus(this, commands_[static_cast<size_t>(row)].id, nullptr);
      PlaySe(kCursorSound);
    });
    button->SetReleaseCallback([this](LayoutNodeButton*, unsigned int mask) {
      if (state_ == kCommands && mask == Input::kFirstPointer) systemFlags_ |= kFlagRowReleased;
    });
  }
  if (LayoutNodeButton* button = package->GetNodeButton(kLayout, "SubCommandButton")) {
    button->SetCursorEnterCallback([this, subRows](LayoutNodeButton*) {
      const Entry* open = OpenEntry();
      if (state_ != kSubCommands || subRows == nullptr || open == nullptr) return;
      const int row = subRows->GetCurrentIndex();
      if (row == subCursor_ || row < 0 || row >= static_cast<int>(open->subCommands.size())) {
        return;
      }
      subCursor_ = row;
      if (Listener* listener = GetListener())
        listener->OnCommandFocus(this, open->subCommands[static_cast<size_t>(row)], nullptr);
      PlaySe(kCursorSound);
    });
    button->SetReleaseCallback([this](LayoutNodeButton*, unsigned int mask) {
      if (state_ == kSubCommands && mask == Input::kFirstPointer) {
        systemFlags_ |= kFlagSubRowReleased;
      }
    });
  }
  if (LayAniPackage* close = package->FindSubPackage(kCloseButton)) {
    if (LayoutNodeButton* button = close->GetNodeButton(kCloseButton, "Button")) {
      button->SetAutoState(true);
      button->SetButtonEnabled(true);
      button->SetReleaseCallback([this](LayoutNodeButton*, unsigned int mask) {
        if (mask == Input::kFirstPointer) systemFlags_ |= kFlagCloseReleased;
      });
    }
  }
  if (LayoutNodeButton* button = package->GetNodeButton(kLayout, "QuestButton")) {
    button->SetButtonEnabled(true);
    button->SetReleaseCallback([this](LayoutNodeButton*, unsigned int mask) {
      if (state_ == kCommands && mask == Input::kFirstPointer) OpenQuestList();
    });
  }
  if (LayAniPackage* cursor = package->FindSubPackage("cursor_anime")) {
    cursor->SetAnime(0, nullptr, 0.0f, true, true, 1.0f, false);
  }
  ShowInformation(package);
  ApplyAlpha();
}

void SystemCommandMenu::ShowInformation(LayAniPackage* package) {
  if (package->GetNodeBase(kLayout, "informationDisplay") == nullptr) return;
  const TaskRegistry* root = GetRoot();
  const auto* stage =
      root != nullptr ? dynamic_cast<const Stage*>(root->FindTask(TaskType::kStage)) : nullptr;
  const int32_t quests = CountTargetQuests();
  if (LayoutAnime::LayoutNodeBase* target = package->GetNodeBase(kLayout, "TargetQuest")) {
    target->SetVisible(quests != 0, false);
  }
  const auto write = [package](const char* node, int32_t value) {
    if (LayoutAnime::LayoutNodeText* text = package->GetNodeText(kLayout, node)) {
      text->SetText(ToFullWidthNumber(value, 0).c_str(), false);
    }
  };
  write("TurnText", stage != nullptr ? stage->GetTurn() : 0);
  write("CapitalText", Briefing::GetCapital());
  write("ScoreText", root != nullptr ? root->GetScore() : 0);
  write("QuestCount", quests);
  if (auto* level = package->GetNodeSwitch(kLayout, "DifficultSwitch")) {
    level->SetSwitchIndex(stage != nullptr ? stage->GetDifficulty() : 0, false);
  }
}

const SystemCommandMenu::Entry* SystemCommandMenu::OpenEntry() const {
  const int cursor = GetCursor();
  if (cursor < 0 || cursor >= static_cast<int>(commands_.size())) return nullptr;
  return &commands_[static_cast<size_t>(cursor)];
}

void SystemCommandMenu::SetupCommandRow(int row) {
  LayAniPackage* package = Package();
  if (package == nullptr || row < 0 || row >= static_cast<int>(commands_.size())) return;
  const Entry& entry = commands_[static_cast<size_t>(row)];
  if (LayoutNodeButton* button = package->GetNodeButton(kLayout, "CommandButton")) {
    // While a sub-list is open the rows show dimmed (their input is off).
    const bool on = button->IsButtonEnabled();
    const bool focused = row == GetCursor();
    button->SetButtonState(
        focused ? (on ? LayoutNodeButton::kFocused : LayoutNodeButton::kFocusedDisabled)
                : (on ? LayoutNodeButton::kNormal : LayoutNodeButton::kDisabled));
  }
  if (LayoutAnime::LayoutNodeBase* band = package->GetNodeBase(kLayout, "DisableTex")) {
    band->SetVisible(!IsSelectable(entry), false);
  }
  if (LayoutAnime::LayoutNodeText* name = package->GetNodeText(kLayout, "CommandName")) {
    name->SetText(CommonLayout::CommandMenu::GetCommandTextOf(GetCommandRow(entry.id)).c_str(),
                  false);
  }
}

void SystemCommandMenu::SetupSubCommandRow(int row) {
  LayAniPackage* package = Package();
  const Entry* open = OpenEntry();
  if (package == nullptr || open == nullptr || row < 0 ||
      row >= static_cast<int>(open->subCommands.size())) {
    return;
  }
  if (LayoutNodeButton* button = package->GetNodeButton(kLayout, "SubCommandButton")) {
    button->SetButtonState(row == subCursor_ ? LayoutNodeButton::kFocused
                                             : LayoutNodeButton::kNormal);
  }
  if (LayoutAnime::LayoutNodeText* name = package->GetNodeText(kLayout, "SubCommandName")) {
    const uint16_t id = open->subCommands[static_cast<size_t>(row)];
    name->SetText(CommonLayout::CommandMenu::GetCommandTextOf(GetSubCommandRow(id)).c_str(), false);
  }
}

void SystemCommandMenu::UpdateCommandList(const TaskParam& param) {
  const int count = static_cast<int>(commands_.size());
  int cursor = GetCursor();
  if (StepListCursor(&cursor, count, *param.buttons, kPadUp, kPadDown, false) != 0) {
    SetCursor(cursor);
    if (Listener* listener = GetListener()) {
      listener->OnCommandFocus(this, commands_[static_cast<size_t>(cursor)].id, nullptr);
    }
    PlaySe(kCursorSound);
    return;
  }
  if (Cancelled(param) || (systemFlags_ & kFlagCloseReleased) != 0) {
    systemFlags_ &= static_cast<uint8_t>(~kFlagCloseReleased);
    StartClosing(true, kCancelSound);
    return;
  }
  if ((param.buttons->triggered & kPadDecide) == 0 && (systemFlags_ & kFlagRowReleased) == 0) {
    if ((param.buttons->triggered & kPadQuestList) != 0) {
      OpenQuestList();
    } else if ((param.mouse->held & Input::kFirstPointer) == 0) {
      MapControllerOperation::ScrollCamera(param, false, false);
    }
    return;
  }
  systemFlags_ &= static_cast<uint8_t>(~kFlagRowReleased);
  const Entry* entry = OpenEntry();
  if (entry == nullptr) return;
  if (!IsSelectable(*entry)) {
    PlaySe(kRefusedSound);
    return;
  }
  if (!entry->subCommands.empty()) {
    subCursor_ = 0;
    systemFlags_ |= kFlagSubListOpen;
    fadeTime_ = 0.0f;
    subAlpha_ = 0.0f;
    PlaySe(kSubListSound);
    SetCommandListInput(false);
    state_ = kSubOpening;
    return;
  }
  if (Listener* listener = GetListener()) {
    listener->OnCommandDecide(this, entry->id, nullptr,
                              GetItems()[static_cast<size_t>(GetCursor())].data);
  }
  StartClosing(false, kDecideSound);
}

void SystemCommandMenu::UpdateSubCommandList(const TaskParam& param) {
  const Entry* open = OpenEntry();
  if (open == nullptr) return;
  const int count = static_cast<int>(open->subCommands.size());
  if (StepListCursor(&subCursor_, count, *param.buttons, kPadUp, kPadDown, false) != 0) {
    if (Listener* listener = GetListener()) {
      listener->OnCommandFocus(this, open->subCommands[static_cast<size_t>(subCursor_)], nullptr);
    }
    PlaySe(kCursorSound);
    return;
  }
  if (Cancelled(param) || (systemFlags_ & kFlagCloseReleased) != 0) {
    // Cancel and the close button close the sub-list only.
    systemFlags_ &= static_cast<uint8_t>(~kFlagCloseReleased);
    PlaySe(kCancelSound);
    fadeTime_ = 0.0f;
    SetCommandListInput(true);
    state_ = kSubClosing;
    return;
  }
  if ((param.buttons->triggered & kPadDecide) == 0 && (systemFlags_ & kFlagSubRowReleased) == 0) {
    if ((param.mouse->held & Input::kFirstPointer) == 0) {
      MapControllerOperation::ScrollCamera(param, false, false);
    }
    return;
  }
  systemFlags_ &= static_cast<uint8_t>(~kFlagSubRowReleased);
  if (subCursor_ < 0 || subCursor_ >= count) return;
  if (Listener* listener = GetListener()) {
    listener->OnCommandDecide(this, open->subCommands[static_cast<size_t>(subCursor_)], nullptr, 0);
  }
  StartClosing(false, kDecideSound);
}

bool SystemCommandMenu::IsSelectable(const Entry& entry) {
  return entry.enabled && !(entry.id == kSaveLoadCommand && IsAutoSaveRunning());
}

void SystemCommandMenu::SetCommandListInput(bool on) {
  LayAniPackage* package = Package();
  if (package == nullptr) return;
  if (LayoutNodeButton* button = package->GetNodeButton(kLayout, "CommandButton")) {
    button->SetButtonEnabled(on);
  }
  if (LayoutAnime::LayoutNodeBase* cursor = package->FindNode(kLayout, kCursorNode)) {
    cursor->SetVisible(on, false);
  }
}

int32_t SystemCommandMenu::CountTargetQuests() {
  const TaskRegistry* root = GetRoot();
  const auto* stage =
      root != nullptr ? dynamic_cast<const Stage*>(root->FindTask(TaskType::kStage)) : nullptr;
  return stage != nullptr ? static_cast<int32_t>(stage->GetQuests().size()) : 0;
}

void SystemCommandMenu::OpenQuestList() {
  // Without quests of the stage there is no list to show.
  if (CountTargetQuests() == 0) return;
  if (Listener* listener = GetListener())
    listener->OnCommandDecide(this, kQuestListCommand, nullptr, kQuestListStageQuests);
  // Closed as cancelled: the owner does nothing more than for a cancel.
  StartClosing(true, kDecideSound);
}

void SystemCommandMenu::StartClosing(bool cancelled, const char* sound) {
  if (cancelled) SetMenuFlags(kFlagCancelled);
  PlaySe(sound);
  state_ = kClose;
}

void SystemCommandMenu::ApplyAlpha() {
  LayAniPackage* package = (systemFlags_ & kFlagSetUp) != 0 ? Package() : nullptr;
  if (package == nullptr) return;
  if (LayoutAnime::LayoutNodeBase* root = package->GetNodeBase(kLayout, "Root")) {
    root->SetAlpha(rootAlpha_, false);
  }
  const bool subOpen = (systemFlags_ & kFlagSubListOpen) != 0;
  if (LayoutAnime::LayoutNodeBase* sub = package->GetNodeBase(kLayout, "SubCommandFolder")) {
    sub->SetVisible(subOpen, false);
    sub->SetAlpha(subAlpha_, false);
  }
  const Entry* open = OpenEntry();
  if (!subOpen || open == nullptr) return;
  const int subCount = static_cast<int>(open->subCommands.size());
  if (auto* loop = package->GetNodeLoop(kLayout, "SubCommandLoop"))
    loop->SetLoopCount(subCount, false);
  if (auto* base = package->GetNodeSprite(kLayout, "SubCommandBaseTex")) {
    base->SetSize(base->GetSize().width,
                  static_cast<float>(subCount) * kRowHeight + kSubPanelMargins);
  }
}

void SystemCommandMenu::Draw(const TaskParam& param) {
  (void)param;
  if ((systemFlags_ & kFlagSetUp) == 0) return;
  if (LayAniPackage* package = Package()) package->Draw();
}

void SystemCommandMenu::End() { Task::End(); }

void SystemCommandMenu::GetInformationMessageId(int32_t* messageId, int32_t* hideCount) {
  (void)hideCount;
  *messageId = -1;
  const Entry* entry = OpenEntry();
  if (entry == nullptr) return;
  if (state_ == kCommands) {
    *messageId = GetCommandHelpId(entry->id);
  } else if (state_ == kSubCommands || state_ == kSubClosing) {
    if (subCursor_ >= 0 && subCursor_ < static_cast<int>(entry->subCommands.size())) {
      *messageId = GetCommandHelpId(entry->subCommands[static_cast<size_t>(subCursor_)]);
    }
  }
}

}  // namespace TMap
