#include "common/source/module/tmap/playerturn/skill/skillwindow.h"

#include "common/source/module/commonlayout/skillset.h"
#include "common/source/module/tmap/core/task/tutorialrequest.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/playerturn/command/unitcommandlist.h"
#include "common/source/module/tmap/playerturn/input/mapcontrolleroperation.h"
#include "common/source/module/tmap/playerturn/skill/selectskilltarget.h"

namespace TMap {

SkillWindow::SkillWindow(Unit* user) : Task(kTypeId, true), user_(user) {}

SkillWindow::~SkillWindow() = default;

Task* SkillWindow::Make(Unit* subject, Unit* other, uintptr_t data) {
  (void)other;
  (void)data;
  return subject != nullptr ? new SkillWindow(subject) : nullptr;
}

namespace {
constexpr int32_t kSkillTutorial = 600190;
constexpr int32_t kHelpTextBase = 300000;
}  // namespace

void SkillWindow::InstallCommandTask() {
  MapControllerOperation::SetCommandTaskFactory(UnitCommand::kSkillSet, &SkillWindow::Make);
}

void SkillWindow::Initialize(const TaskParam& param) {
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

void SkillWindow::Update(const TaskParam& param) {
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
  if (!going) End();
}

void SkillWindow::Draw(const TaskParam& param) {
  (void)param;
  if (panel_ != nullptr) panel_->Draw();
}

void SkillWindow::GetInformationMessageId(int32_t* messageId, int32_t* hideCount) {
  (void)hideCount;
  if (messageId == nullptr || panel_ == nullptr) return;
  // The panel names its help text by message id; the help line takes the
  // line number below the help texts' base.
  const int32_t id = panel_->GetHelpMessageId();
  *messageId = id > kHelpTextBase ? id - kHelpTextBase : id;
}

void SkillWindow::Reopen() {
  if (panel_ != nullptr) panel_->Reopen();
}

void SkillWindow::OnSkillChosen(const Military::SkillRef& skill) {
  TaskRegistry* root = GetRoot();
  if (root == nullptr || user_ == nullptr) return;
  root->AddTask(new SelectSkillTarget(skill, user_), kPriorityLast);
  Suspend();
}

}  // namespace TMap
