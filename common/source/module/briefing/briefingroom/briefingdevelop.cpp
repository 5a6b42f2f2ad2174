#include "common/source/module/briefing/briefingroom/briefingdevelop.h"

#include <optional>
#include <string>

#include "common/source/module/briefing/briefingcommon/tutorialwindow.h"
#include "common/source/module/briefing/briefingroom/briefingdialog.h"
#include "common/source/module/briefing/briefingroom/briefingunitops.h"
#include "common/source/module/briefing/briefingtask/briefinginterpolation.h"
#include "common/source/module/database/campaignlists.h"
#include "common/source/module/database/records.h"
#include "common/source/module/database/stagelist.h"
#include "common/source/module/database/statusrecords.h"

namespace BriefingRoom {
namespace {

constexpr int32_t kStatusPriority = 2000;
constexpr uint32_t kDevelopTutorialPriority = 4096;
// Where the question's pickup stands in its box: below the question, above
// the buttons.
constexpr float kPickupX = 40.0f;
constexpr float kPickupY = 120.0f;

}  // namespace

BriefingDevelop::BriefingDevelop(Military::Machine* machine, uint8_t* developed,
                                 uint8_t* seatResult)
    : UnitDevelopBase(machine, 200, nullptr, 0), developed_(developed), seatResult_(seatResult) {
  if (developed_ != nullptr) *developed_ = 0;
  if (seatResult_ != nullptr) *seatResult_ = 0;
  hadMember_ = machine != nullptr && machine->getMember() != nullptr;
}

void BriefingDevelop::Start() {
  if (state_ < 0 || fades_ == nullptr || pictures_ == nullptr || machine_ == nullptr)
    SetTaskEmergency(-1, -1);
}

void BriefingDevelop::OnResume() {
  if (package_ != nullptr) BindButtons();
}

void BriefingDevelop::Decide() {
  const std::optional<Target> target = GetTarget(cursor_);
  if (!target.has_value() || target->requiredLevel > machine_->level) {
    PlaySe("sa00180.hqa");
    return;
  }
  UnitDevelopBase::SetButtonsEnabled(false);
  state_ = kWaitingForDialog;
  PlaySe("sa00010.hqa");
  ShowHelpMessage(kDialogHelp);
  BriefingDialog* dialog = BriefingDialog::Open(
      FormatLayText(kQuestion, {NameOf(machine_->getName()),
                                NameOf(target->spec ? target->spec.GetName() : nullptr)}),
      [this](int32_t answer) { OnDevelopAnswer(answer); });
  // Right of the target list, which stays in view under the question.
  dialog->SetPosition(685.0f, 381.0f);
  // The target in the question's pickup, marked NEW while its product is
  // not yet on the production list.
  const bool isNew = target->spec && !Briefing::IsUnitInProductList(target->spec.GetProductId());
  dialog->SetPickupUnit(target->id, BriefingDialog::kPickupMachine, isNew, kPickupX, kPickupY);
  GetManager()->AddTask(dialog, kScreenDialog, true, GetId());
}

void BriefingDevelop::OnDevelopAnswer(int32_t answer) {
  const std::optional<Target> target = GetTarget(cursor_);
  if (answer != 1 || !target.has_value()) {
    if (developed_ != nullptr) *developed_ = 0;
    state_ = kFadingIn;  // browsing again, the panel stays shown
    return;
  }
  // A target missing from the spec table still closes the screen, with
  // nothing registered or changed.
  if (ConfirmDevelopment({target->id, target->requiredLevel}) && developed_ != nullptr)
    *developed_ = 1;
  fades_->StartIPO(0, 0.0f, true);
  state_ = kApplying;
  if (Database::FindQuest(static_cast<uint16_t>(kDevelopQuest)))
    Briefing::QuestStatusBuffer::SetFreeBuffer(
        kQuestWord, Briefing::QuestStatusBuffer::GetFreeBuffer(kQuestWord) | 1);
}

void BriefingDevelop::AfterDevelopCheck() {
  if (hadMember_ && machine_->getMember() == nullptr) {
    PlaySe("sa00070.hqa");
    state_ = kWaitingForDialog;
    GetManager()->AddTask(
        BriefingDialog::OpenText("d01228", [this](int32_t) { state_ = kClosing; }), kScreenDialog,
        true, GetId());
    return;
  }
  state_ = kClosing;
}

bool BriefingDevelop::ReadyForInput() {
  if (tutorialAsked_) return true;
  // The window decides by itself whether the tutorial is still unseen and
  // ends at once otherwise; the panel waits while it exists.
  tutorialAsked_ = true;
  GetManager()->AddTask(new BriefingCommon::TutorialWindow(kTutorial, kDevelopTutorialPriority),
                        kScreenTutorial, true, GetId());
  state_ = kTutorialOpen;
  return false;
}

void BriefingDevelop::UpdateInformation() {
  const std::optional<Target> target = GetTarget(cursor_);
  if (!target.has_value()) return;
  ShowHelpMessage(target->requiredLevel > machine_->level ? kLevelTooLow : kLevelReached);
}

void BriefingDevelop::OpenTarget() {
  state_ = kWaitingForDetail;
  const std::optional<Target> target = GetTarget(cursor_);
  if (!target.has_value() || target->id.IsNone()) return;
  GetManager()->AddTask(new BriefingStatusPanel(target->id, kStatusPriority, 0), kScreenStatus,
                        true, GetId());
  // The faded-out panel takes no frames while the status panel is up; the
  // status panel hands back through OnResume, which binds the buttons again.
  SuspendTask(kSelf, -1);
}

void BriefingDevelop::Update(BriefingTask::BriefingTaskParam* param) {
  if (IsEnded()) return;
  if (fades_ == nullptr || pictures_ == nullptr || machine_ == nullptr) {
    EndTask(kSelf, -1);
    return;
  }
  switch (state_) {
    case kWaitingForDialog:
      fades_->Update(param->deltaTime);
      return;
    case kApplying:
      fades_->Update(param->deltaTime);
      if (!fades_->IsEnd(0)) return;
      state_ = kClosing;
      if (developed_ != nullptr && *developed_ != 0) {
        const std::optional<Target> target = GetTarget(cursor_);
        const uint8_t seat =
            target.has_value() ? ApplyDevelopment(machine_, target->id) : kSeatNone;
        if (seatResult_ != nullptr) *seatResult_ = seat;
      }
      AfterDevelopCheck();
      return;
    case kWaitingForDetail:
      if (GetTask(kScreenStatus) != nullptr) return;
      break;
    case kTutorialOpen:
      if (GetTask(kScreenTutorial) == nullptr) state_ = kFadingIn;
      break;
    default:
      break;
  }
  if (!UnitDevelopBase::Update(param->buttons, param->mouse, param->deltaTime)) EndTask(kSelf, -1);
}

}  // namespace BriefingRoom
