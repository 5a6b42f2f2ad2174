#include "common/source/module/tmap/window/menu/variouswindow.h"

#include <iterator>

#include "common/source/module/flow/configparameter.h"
#include "common/source/module/tmap/core/data/mapglobals.h"
#include "common/source/module/tmap/core/task/tutorialrequest.h"
#include "common/source/module/tmap/playerturn/input/firstcommandoperation.h"
#include "common/source/module/tmap/window/menu/informationpanels.h"
#include "common/source/module/tmap/window/troopsinformation.h"
#include "common/source/module/tmap/window/tutorial/tutorialdialog.h"
#include "common/source/system/sound/sound.h"

namespace TMap {

namespace {

// The options fields of the four modified shoulder buttons' shortcuts.
constexpr size_t kCycleShortcutOptionFirst = 28;
constexpr const char* kCycleOpenSound = "sa00010.hqa";
constexpr int32_t kCycleQuestListPriority = 3000;
// Help lines: the troops information (of the opening event battle), the
// quest list, the captured units and the tutorial list.
constexpr int32_t kCycleHelpTroops = 4780;
constexpr int32_t kCycleHelpTroopsOpening = 4790;
constexpr int32_t kCycleHelpQuests = 60;
constexpr int32_t kCycleHelpCaptures = 4770;
constexpr int32_t kCycleHelpTutorials = 3770;
constexpr int32_t kCycleOpeningStageDigit = 1;

void PlayCycleOpen() { Sound::Specific::GetSe().Play(kCycleOpenSound, nullptr); }

// Adds the window with its input off: the cycle keeps the input.
void AddCycleWindow(Task* window) {
  window->SetInputEnabled(false);
  if (TaskRegistry* root = GetRoot()) {
    root->AddTask(window, Task::kPriorityLast);
  } else {
    delete window;
  }
}

template <typename T>
T* LiveCycleWindow(uint16_t type) {
  TaskRegistry* root = GetRoot();
  Task* task = root != nullptr ? root->FindTask(type) : nullptr;
  return task != nullptr && task->GetState() != Task::kEnded ? dynamic_cast<T*>(task) : nullptr;
}

}  // namespace

VariousWindow::VariousWindow() : Task(TaskType::kNone, true) {}

uint16_t VariousWindow::WindowType(int s) {
  switch (s) {
    case kTroops:
      return TroopsInformation::kTypeId;
    case kQuests:
      return QuestList::kTypeId;
    case kCaptures:
      return CaptureList::kTypeId;
    case kAbilities:
      return CharacterAbilityList::kTypeId;
    case kTutorials:
      return Tutorial::kTypeId;
    default:
      return TaskType::kNone;
  }
}

void VariousWindow::Initialize(const TaskParam& param) {
  Task::Initialize(param);
  AddCycleWindow(new TroopsInformation(false));
  PlayCycleOpen();
  step = kTroops;
}

bool VariousWindow::SwitchPressed(const TaskParam& param) {
  const SystemBuffer::ConfigParameter& config = SystemBuffer::GetConfigParameter();
  for (size_t i = 0; i < std::size(kSwitchButtons); ++i) {
    if ((param.buttons->triggered & kSwitchButtons[i]) != 0 &&
        config.Get(kCycleShortcutOptionFirst + i) == kShortcut) {
      return true;
    }
  }
  return false;
}

void VariousWindow::Advance() {
  switch (step) {
    case kTroops:
      if (auto* w = LiveCycleWindow<TroopsInformation>(TroopsInformation::kTypeId);
          w != nullptr && w->RequestClose()) {
        AddCycleWindow(new QuestList(true, 0, kCycleQuestListPriority, 0));
        PlayCycleOpen();
        step = kQuests;
      }
      break;
    case kQuests:
      if (auto* w = LiveCycleWindow<QuestList>(QuestList::kTypeId);
          w != nullptr && w->RequestClose()) {
        AddCycleWindow(new CharacterAbilityList);
        step = kAbilities;
      }
      break;
    case kAbilities:
      if (auto* w = LiveCycleWindow<CharacterAbilityList>(CharacterAbilityList::kTypeId);
          w != nullptr && w->RequestClose()) {
        AddCycleWindow(new CaptureList);
        PlayCycleOpen();
        step = kCaptures;
      }
      break;
    case kCaptures:
      if (auto* w = LiveCycleWindow<CaptureList>(CaptureList::kTypeId);
          w != nullptr && w->RequestClose()) {
        AddCycleWindow(new Tutorial);
        PlayCycleOpen();
        step = kTutorials;
      }
      break;
    case kTutorials:
      // The last window: the cycle stops and the list closes itself.
      if (auto* w = LiveCycleWindow<Tutorial>(Tutorial::kTypeId); w != nullptr && w->RequestClose())
        End();
      break;
    default:
      break;
  }
}

void VariousWindow::Update(const TaskParam& param) {
  TaskRegistry* root = GetRoot();
  if (root != nullptr && root->FindTask(kScreenFadeType) != nullptr) return;
  if ((param.buttons->held & kHoldButton) != 0) {
    if (SwitchPressed(param)) Advance();
    return;
  }
  // Released: the window on screen takes over.
  if (root != nullptr) {
    if (Task* shown = root->FindTask(WindowType(step)); shown != nullptr) {
      shown->SetInputEnabled(true);
    }
    if (auto* first = dynamic_cast<FirstCommandOperation*>(
            root->FindTask(TaskType::kFirstCommandOperation))) {
      first->ClearShortcutLatch();
    }
  }
  End();
}

void VariousWindow::GetInformationMessageId(int32_t* messageId, int32_t* hideCount) {
  (void)hideCount;
  switch (step) {
    case kTroops:
      *messageId = GetCurrentStageRecord().stageNumber % 10 == kCycleOpeningStageDigit
                       ? kCycleHelpTroopsOpening
                       : kCycleHelpTroops;
      break;
    case kQuests:
      *messageId = kCycleHelpQuests;
      break;
    case kCaptures:
      *messageId = kCycleHelpCaptures;
      break;
    case kTutorials:
      *messageId = kCycleHelpTutorials;
      break;
    default:
      break;
  }
}

}  // namespace TMap
