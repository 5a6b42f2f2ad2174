#include "common/source/module/topmenu/allclearbonus.h"

#include "common/source/module/briefing/briefingcommon/tutorialwindow.h"
#include "common/source/module/commonlayout/commondialog.h"
#include "common/source/module/database/briefingbuffers.h"
#include "common/source/module/database/campaignlists.h"
#include "common/source/module/database/machinespec.h"
#include "common/source/module/database/statusrecords.h"
#include "common/source/module/database/tutorialflags.h"
#include "common/source/module/flow/flowids.h"
#include "common/source/module/flow/gameflags.h"
#include "common/source/system/input/pointerbuttons.h"
#include "common/source/system/sound/sound.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"

namespace TopMenu {
namespace {

using Input::kConfirm;
using Input::kFirstPointer;
constexpr int8_t kOk = 1;
// Source kind of an acquisition granted by a stage clear or this bonus.
constexpr int32_t kSourceBonus = 1;

}  // namespace

TopAllClearBonus::TopAllClearBonus() = default;
TopAllClearBonus::~TopAllClearBonus() = default;

CommonLayout::TutorialDialog* TopAllClearBonus::GetTutorial() const {
  auto* window = dynamic_cast<BriefingCommon::TutorialWindow*>(GetTask(kScreenTutorial));
  return window != nullptr ? window->GetDialog() : nullptr;
}

void TopAllClearBonus::Start() {
  const bool due = GameFlags::GetWord(kBonusWord) == 1;
  GameFlags::SetWord(kBonusWord, 2);
  package_ = Task()->GetPackage();
  if (!due || package_ == nullptr) {
    SetTaskEmergency(kSelf, -1);
    return;
  }
  package_->SetAnime(0, kRevealLayout, 0.0f, false, false, 1.0f, false);
  package_->SetAnime(0, kBackdropLayout, 0.0f, true, true, 1.0f, false);
  package_->SetVisible(true, kRevealLayout);
  package_->SetVisible(true, kBackdropLayout);
  Task()->StartFade(true, 0.0f, false);
  state_ = kFirstMessage;
}

void TopAllClearBonus::ShowDialog(const char* message, int32_t next) {
  dialog_ = std::make_unique<CommonLayout::CommonDialog>(
      kDialogPriority, message, kOk, kConfirm, CommonLayout::CommonDialog::DefaultPosition,
      CommonLayout::CommonDialog::DefaultPosition, true, true);
  next_ = next;
  state_ = kWait;
}

void TopAllClearBonus::Grant() {
  const Database::SpecId& unit = GameFlow::kCompletionBonusUnit;
  const Database::MachineSpec spec = Database::FindUnitSpec(unit);
  if (Briefing::BBUnitList::HasFree()) {
    if (!Briefing::IsUnitInProductList(unit) && spec)
      Briefing::BBUnitList::CreateAddList(spec, -1, true);
    state_ = kOffer;
    return;
  }
  // A full unit list: the unit is paid out at 100 times its worth.
  PlaySe(kPaidOutSound);
  ShowDialog("d00023", kOffer);
  if (spec) Briefing::SetCapital(Briefing::GetCapital() + spec.GetPrice());
}

void TopAllClearBonus::Update(BriefingTask::BriefingTaskParam* param) {
  if (package_ == nullptr) return;
  switch (state_) {
    case kFirstMessage:
      ShowDialog("d00540", kTutorial);
      return;
    case kTutorial:
      // The page comes once, the first time; from now on the tutorial list
      // offers it.
      Task()->AddTask(new BriefingCommon::TutorialWindow(kTutorialId, kTutorialLayout),
                      kScreenTutorial, true, GetId());
      Tutorials::SetAvailable(kTutorialId, true);
      next_ = kSecondMessage;
      state_ = kWait;
      return;
    case kSecondMessage:
      ShowDialog("d00532", kEntrance);
      return;
    case kEntrance:
      package_->SetAnime(0, kRevealLayout, 0.0f, true, false, 1.0f, false);
      state_ = kReveal;
      return;
    case kReveal:
      if (!Task()->IsFadeDone() || package_->IsAnimePlaying(kRevealLayout)) return;
      PlaySe(kRevealSound);
      package_->SetAnime(1, kRevealLayout, 0.0f, true, false, 1.0f, false);
      state_ = kJingleWait;
      [[fallthrough]];
    case kJingleWait:
      if (package_->GetPlayedFrames(kRevealLayout) < kJingleFrame &&
          package_->IsAnimePlaying(kRevealLayout)) {
        return;
      }
      Sound::Specific::GetBgm().PlayFile(kJingle);
      state_ = kWaitDecide;
      return;
    case kWaitDecide: {
      if (package_->IsAnimePlaying(kRevealLayout)) return;
      const bool decide = (param->buttons.triggered & kConfirm) != 0 ||
                          (param->mouse.triggered & kFirstPointer) != 0;
      if (decide) Grant();
      return;
    }
    case kOffer:
      Task()->StartFade(false, 0.5f, false);
      Briefing::AddPendingSpec(GameFlow::kCompletionBonusUnit, kSourceBonus, 0);
      state_ = kFadeOut;
      return;
    case kFadeOut:
      if (Task()->IsFadeDone()) state_ = kDone;
      return;
    case kWait: {
      if (dialog_ != nullptr) {
        if (dialog_->UpdateMain(param->buttons, param->mouse, param->deltaTime) == 0) return;
        dialog_.reset();
      }
      if (GetTask(kScreenTutorial) != nullptr) return;
      state_ = next_;
      return;
    }
    case kDone:
      package_->SetVisible(false, kRevealLayout);
      EndTask(kSelf, -1);
      state_ = kEnded;
      return;
    default:
      return;
  }
}

void TopAllClearBonus::Draw() {
  if (dialog_ != nullptr) dialog_->Draw();
}

void TopAllClearBonus::End() {
  if (package_ == nullptr) return;
  package_->SetVisible(false, kRevealLayout);
  package_->SetVisible(false, kBackdropLayout);
}

}  // namespace TopMenu
