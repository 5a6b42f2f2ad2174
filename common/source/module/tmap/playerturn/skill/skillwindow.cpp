#include "common/source/module/tmap/playerturn/skill/skillwindow.h"

#include "common/source/module/commonlayout/skillset.h"
#include "common/source/module/tmap/core/task/tutorialrequest.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/playerturn/command/unitcommandlist.h"
#include "common/source/module/tmap/playerturn/input/mapcontrolleroperation.h"
#include "common/source/module/tmap/playerturn/skill/selectskilltarget.h"

namespace TMap {

SkillSet::SkillSet(Unit* user) : Task(kTypeId, true), user_(user) {}

SkillSet::~SkillSet() = default;

Task* SkillSet::Make(Unit* subject, Unit* other, uintptr_t data) {
  (void)other;
  (void)data;
  return subject != nullptr ? new SkillSet(subject) : nullptr;
}

namespace {
constexpr int32_t kSkillTutorial = 600190;
constexpr int32_t kHelpTextBase = 300000;
}  // namespace

void SkillSet::InstallCommandTask() {
  MapControllerOperation::SetCommandTaskFactory(UnitCommand::kSkillSet, &SkillSet::Make);
}

void SkillSet::Initialize(const TaskParam& param) {
  Task::Initialize(param);
  Military::Character* pilot = user_ != nullptr ? user_->GetCharacter(0) : nullptr;
  if (pilot == nullptr) {
    End();
    return;
  }
  panel_ = std::make_unique<CommonLayout::SkillSet>(pilot, kPanelPriority, false);
  panel_->SetDecideCallback([this](const Military::SkillRef& skill) { OnSkillChosen(skill); });
  panel_->Open();
}

void SkillSet::Update(const TaskParam& param) {
  if (panel_ == nullptr || param.buttons == nullptr || param.mouse == nullptr) return;
  const bool going = panel_->Update(param.deltaTime, *param.buttons, *param.mouse);
  switch (tutorial_) {
    case kTutorialOpening:
      // The first use explains skills once the rows are up; the panel
      // ignores the pointer while the explanation shows.
      if (panel_->GetMode() < CommonLayout::SkillSet::kChoosingRow) break;
      if (IsTutorialShown(kSkillTutorial)) {
        tutorial_ = kTutorialDone;
        break;
      }
      RequestTutorial(kSkillTutorial);
      panel_->SetInputEnabled(false);
      tutorial_ = kTutorialShowing;
      break;
    case kTutorialShowing: {
      const TaskRegistry* root = GetRoot();
      if (root != nullptr && root->FindTask(TaskType::kTutorialDialog) != nullptr) return;
      panel_->SetInputEnabled(true);
      tutorial_ = kTutorialDone;
      return;
    }
    default:
      break;
  }
  if (going) return;
  // The panel has slid its rows out: on to the target choice with the
  // chosen skill, or done without one.
  TaskRegistry* root = GetRoot();
  if (chosenSkill_ && root != nullptr && user_ != nullptr) {
    root->AddTask(new SelectSkillTarget(chosenSkill_, user_), kPriorityLast);
    Suspend();
    return;
  }
  End();
}

void SkillSet::Draw(const TaskParam& param) {
  (void)param;
  if (panel_ != nullptr) panel_->Draw();
}

void SkillSet::GetInformationMessageId(int32_t* messageId, int32_t* hideCount) {
  (void)hideCount;
  if (messageId == nullptr || panel_ == nullptr) return;
  // The panel names its help text by message id; the help line takes the
  // line number below the help texts' base.
  const int32_t id = panel_->GetHelpMessageId();
  *messageId = id > kHelpTextBase ? id - kHelpTextBase : id;
}

void SkillSet::Resume() {
  Task::Resume();
  ReopenPanel();
  chosenSkill_.clear();
}

void SkillSet::ReopenPanel() {
  if (panel_ != nullptr) panel_->Reopen();
}

void SkillSet::OnSkillChosen(const Military::SkillRef& skill) { chosenSkill_ = skill; }

}  // namespace TMap
