#include "common/source/module/tmap/window/menu/informationpanels.h"

#include <algorithm>
#include <vector>

#include "common/source/module/commonlayout/capturelist.h"
#include "common/source/module/commonlayout/characterabilitylist.h"
#include "common/source/module/commonlayout/mapquestlist.h"
#include "common/source/module/commonlayout/warrecords.h"
#include "common/source/module/database/questconditions.h"
#include "common/source/module/database/stagelist.h"
#include "common/source/module/tmap/backlog/mapbacklog.h"
#include "common/source/module/tmap/battle/restorationbuffer.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/task/layouttask.h"
#include "common/source/module/tmap/playerturn/input/mapcontrolleroperation.h"
#include "common/source/module/tmap/window/menu/announcewindow.h"
#include "common/source/module/tmap/window/menu/informationmessage.h"
#include "common/source/module/tmap/window/troopsinformation.h"
#include "common/source/system/task/basetaskhandler.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "native/log.h"

namespace TMap {

namespace {

TaskUpdateParam PanelParam(const TaskParam& param) {
  return TaskUpdateParam{param.buttons, param.mouse, param.deltaTime};
}

void NoPackage(const char* task, const char* package) {
  native::Log("## %s: the layout %s is not loaded; the panel closes\n", task, package);
}

// Panels that show their own help lines keep the map's line as they set it.
constexpr int32_t kKeepHelpLine = -2;

// A panel still waiting for a layout that will never come.
bool LayoutLost(const char* task, const char* layout) {
  if (!LayoutAnime::GetGlobalManager().IsPackageUnavailable(layout)) return false;
  native::Log("## %s: the layout %s cannot be had; the panel closes\n", task, layout);
  return true;
}

// Notes a quest in one of the restoration buffer's lists: once, and only
// while the quest table has its record.
constexpr uint16_t kSystemQuestList = 9;
// The quest list the message log opens draws over the log.
constexpr int32_t kQuestListOverLog = 100000;
constexpr uint16_t kSystemWarRecords = 16;
constexpr uint16_t kSystemTroopsInformation = 11;

}  // namespace

CommonLayout::InformationMessage* MapHelpLine() {
  const TaskRegistry* root = GetRoot();
  auto* line = root != nullptr
                   ? dynamic_cast<InformationMessage*>(root->FindTask(InformationMessage::kTypeId))
                   : nullptr;
  return line != nullptr ? &line->GetLine() : nullptr;
}

static_assert(QuestList::kTypeId == Backlog::kQuestListType);

void InstallInformationPanelTasks() {
  QuestList::InstallMapSource();
  // The message log's quest list: all quests, drawn over the log.
  Backlog::SetQuestListFactory([](int32_t quest) -> Task* {
    return new QuestList(false, static_cast<uint16_t>(quest), kQuestListOverLog, 1);
  });
  MapControllerOperation::SetCommandTaskFactory(
      kSystemQuestList, [](Unit*, Unit*, uintptr_t stageMode) -> Task* {
        return new QuestList(stageMode != 0, 0, QuestList::kPriority, 0);
      });
  MapControllerOperation::SetCommandTaskFactory(
      kSystemWarRecords, [](Unit*, Unit*, uintptr_t) -> Task* { return new WarRecordsPanel; });
  MapControllerOperation::SetCommandTaskFactory(
      kSystemTroopsInformation,
      [](Unit*, Unit*, uintptr_t) -> Task* { return new TroopsInformation; });
  MapControllerOperation::SetCommandTaskFactory(
      kSystemCaptureList, [](Unit*, Unit*, uintptr_t) -> Task* { return new CaptureList; });
  MapControllerOperation::SetCommandTaskFactory(
      kSystemAbilityList,
      [](Unit*, Unit*, uintptr_t) -> Task* { return new CharacterAbilityList; });
}

QuestList::QuestList(bool stageMode, uint16_t value, int32_t priority, uint16_t value2)
    : Task(kTypeId, true),
      panel_(std::make_unique<CommonLayout::MapQuestList>(priority, MapHelpLine())) {
  (void)value;
  (void)value2;
  panel_->SetStageMode(stageMode);
}

QuestList::~QuestList() = default;

bool QuestList::IsStageMode() const { return panel_->IsStageMode(); }

bool QuestList::RequestClose() { return panel_->RequestClose(); }

bool QuestList::CheckQuestProgress() {
  std::vector<Database::Quest> achieved;
  std::vector<Database::Quest> opened;
  Quests::checkQuestConditions(&achieved, &opened);
  BriefingRestorationBuffer* buffer = GetRestorationBuffer();
  const TaskRegistry* root = GetRoot();
  auto* announce = root != nullptr
                       ? dynamic_cast<AnnounceWindow*>(root->FindTask(AnnounceWindow::kTypeId))
                       : nullptr;
  // A retry or a give-up undoes what the stage achieved and opened, shown
  // or not.
  for (const Database::Quest& quest : achieved) {
    if (announce != nullptr) announce->Announce(AnnounceWindow::kKindQuest, quest.GetId());
    if (buffer != nullptr) buffer->AddAchievedQuest(quest.GetId());
  }
  if (buffer != nullptr) {
    for (const Database::Quest& quest : opened) buffer->AddUpdatedQuest(quest.GetId());
  }
  return !achieved.empty() || !opened.empty();
}

void QuestList::InstallMapSource() {
  CommonLayout::MapQuestList::MapSource source;
  source.loadLayoutPackage = [](const char* name) { return AddMapLayoutPackage(name); };
  source.stageQuests = [] {
    const TaskRegistry* root = GetRoot();
    const auto* stage =
        root != nullptr ? dynamic_cast<const Stage*>(root->FindTask(TaskType::kStage)) : nullptr;
    return stage != nullptr ? stage->GetQuests() : std::vector<uint16_t>();
  };
  CommonLayout::MapQuestList::SetMapSource(std::move(source));
}

void QuestList::Initialize(const TaskParam& param) {
  (void)param;
  panel_->Start();
}

void QuestList::Update(const TaskParam& param) {
  if (panel_->GetState() == CommonLayout::QuestListBase::kLoading &&
      LayoutLost("TMap::QuestList", CommonLayout::MapQuestList::kLayoutName)) {
    End();
    return;
  }
  panel_->Update(PanelParam(param));
  if (panel_->GetState() == CommonLayout::QuestListBase::kFinished) End();
}

void QuestList::Draw(const TaskParam& param) {
  (void)param;
  panel_->Draw();
}

void QuestList::Terminate(const TaskParam& param) {
  Task::Terminate(param);
  panel_->End();
}

void QuestList::GetInformationMessageId(int32_t* messageId, int32_t* hideCount) {
  (void)hideCount;
  *messageId = panel_->GetState() == CommonLayout::QuestListBase::kSortTab
                   ? -2
                   : CommonLayout::QuestListBase::kInformationId;
}

WarRecordsPanel::WarRecordsPanel() : Task(kTypeId, true) {}

WarRecordsPanel::~WarRecordsPanel() = default;

void WarRecordsPanel::Initialize(const TaskParam& param) {
  (void)param;
  panel_ = std::make_unique<CommonLayout::WarRecordsPanel>(kPriority, MapHelpLine());
}

void WarRecordsPanel::Update(const TaskParam& param) {
  if (panel_ == nullptr) {
    End();
    return;
  }
  if (panel_->GetState() == CommonLayout::WarRecordsPanel::kSetUp &&
      LayoutLost("TMap::WarRecordsPanel", CommonLayout::WarRecordsPanel::kPackageName)) {
    End();
    return;
  }
  panel_->Update(PanelParam(param));
  if (panel_->GetState() == CommonLayout::WarRecordsPanel::kFinished) End();
}

void WarRecordsPanel::Draw(const TaskParam& param) {
  (void)param;
  if (panel_ != nullptr) panel_->Draw();
}

void WarRecordsPanel::Terminate(const TaskParam& param) {
  if (panel_ != nullptr) panel_->Close();
  panel_.reset();
  Task::Terminate(param);
}

void WarRecordsPanel::GetInformationMessageId(int32_t* messageId, int32_t* hideCount) {
  (void)hideCount;
  *messageId = kHelpLine;
}

CaptureList::CaptureList()
    : Task(kTypeId, true),
      panel_(std::make_unique<CommonLayout::CaptureList>(kPriority, MapHelpLine())) {}

CaptureList::~CaptureList() = default;

bool CaptureList::RequestClose() {
  if (panel_ == nullptr) return false;
  panel_->RequestClose();
  return true;
}

void CaptureList::Update(const TaskParam& param) {
  using Panel = CommonLayout::CaptureList;
  const TaskUpdateParam panelParam = PanelParam(param);
  if (panel_->Update(&panelParam)) return;
  // Still in its set-up: its package is not loaded.
  if (panel_->GetState() == Panel::kSetup) NoPackage("TMap::CaptureList", Panel::kPackageName);
  End();
}

void CaptureList::Draw(const TaskParam& param) {
  (void)param;
  panel_->Draw();
}

void CaptureList::GetInformationMessageId(int32_t* messageId, int32_t* hideCount) {
  (void)hideCount;
  *messageId = kKeepHelpLine;
}

CharacterAbilityList::CharacterAbilityList()
    : Task(kTypeId, true),
      panel_(std::make_unique<CommonLayout::CharacterAbilityList>(kPriority, MapHelpLine(), 1)) {}

CharacterAbilityList::~CharacterAbilityList() = default;

bool CharacterAbilityList::RequestClose() {
  using Panel = CommonLayout::CharacterAbilityList;
  if (panel_ == nullptr) return false;
  if (panel_->GetState() != Panel::kFadingIn && panel_->GetState() != Panel::kInput) return false;
  panel_->Close();
  return true;
}

void CharacterAbilityList::Update(const TaskParam& param) {
  using Panel = CommonLayout::CharacterAbilityList;
  const TaskUpdateParam panelParam = PanelParam(param);
  if (panel_->Update(&panelParam)) return;
  // Still in its set-up: its package is not loaded.
  if (panel_->GetState() == Panel::kSetup)
    NoPackage("TMap::CharacterAbilityList", Panel::kPackageName);
  End();
}

void CharacterAbilityList::Draw(const TaskParam& param) {
  (void)param;
  panel_->Draw();
}

void CharacterAbilityList::GetInformationMessageId(int32_t* messageId, int32_t* hideCount) {
  (void)hideCount;
  *messageId = kKeepHelpLine;
}

}  // namespace TMap
