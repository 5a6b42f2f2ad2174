#include "common/source/module/groupdispatch/resultform.h"

#include <algorithm>
#include <cmath>

#include "common/source/module/database/abilityspec.h"
#include "common/source/module/database/machinespec.h"
#include "common/source/module/database/messagetext.h"
#include "common/source/module/groupdispatch/chipservice.h"
#include "common/source/module/groupdispatch/dispatchreport.h"
#include "common/source/module/groupdispatch/dispatchrules.h"
#include "common/source/module/groupdispatch/layouthelpers.h"
#include "common/source/system/input/inputstate.h"
#include "common/source/system/language/fullwidthnumber.h"
#include "common/source/system/sound/sound.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutnode.h"
#include "common/source/utility/drawing/layoutanime/spritenodes.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"

namespace GroupDispatch {
namespace {

void PlaySe(const char* name) { Sound::Specific::GetSe().Play(name, nullptr); }

// The rate of `points` of a mission with `full` points, 0..1; a mission
// without full points has no rate (0), never a division by zero.
float RateOf(int64_t points, int64_t full) {
  if (full <= 0) return 0.0f;
  return std::clamp(static_cast<float>(points) / static_cast<float>(full), 0.0f, 1.0f);
}

}  // namespace

namespace Parts::Result {

// ---- ReportBase -------------------------------------------------------------------

ReportBase::ReportBase() { fader_.SetDurations(kFadeSeconds); }

void ReportBase::Attach(LayoutAnime::LayAniPackage* package, const char* layout) {
  package_ = package;
  layout_ = layout;
}

void ReportBase::StartFade() {
  fader_.Reset();
  fader_.StartFadeIn();
}

void ReportBase::SetResult(const DispatchReport* report) {
  if (report == report_) return;
  report_ = report;
  Refresh();
}

void ReportBase::SetText(const char* node, const std::string& text) const {
  if (package_ == nullptr) return;
  if (LayoutAnime::LayoutNodeText* t = package_->GetNodeText(layout_, node))
    t->SetTextString(text, true);
}

// ---- ExperienceReport ---------------------------------------------------------------

void ExperienceReport::Refresh() {
  experience_ = report_ != nullptr ? std::max(0, report_->GetExperience()) : 0;
}

void ExperienceReport::Update(float dt) {
  ReportBase::Update(dt);
  SetText("exp_value", Language::ToFullWidthNumber(static_cast<int64_t>(
                           std::trunc(fader_.GetValue() * static_cast<float>(experience_)))));
}

// ---- AchievementReport --------------------------------------------------------------

void AchievementReport::Refresh() {
  rewards_.clear();
  if (report_ != nullptr && report_->HasMission())
    rewards_ = GetRewardCandidates(report_->GetMission(), 0);
  Recompute();
}

void AchievementReport::SetPointsBefore(int64_t points) {
  pointsBefore_ = std::max<int64_t>(0, points);
  Recompute();
}

void AchievementReport::Recompute() {
  const int64_t full =
      report_ != nullptr && report_->HasMission() ? report_->GetMission().GetReference() : 0;
  const int64_t gained = report_ != nullptr ? std::max(0, report_->GetPoints()) : 0;
  rateBefore_ = RateOf(pointsBefore_, full);
  rateAfter_ = RateOf(pointsBefore_ + gained, full);
  MarkAcquiredRewards(rewards_, rateBefore_);
}

void AchievementReport::MarkByNewRate() { MarkAcquiredRewards(rewards_, rateAfter_); }

void AchievementReport::StartFade() {
  ReportBase::StartFade();
  if (rateBefore_ == rateAfter_) {
    fader_.Reset();
    fader_.SetValue(1.0f);
  }
}

void AchievementReport::Update(float dt) {
  ReportBase::Update(dt);
  const float shown = rateBefore_ + (rateAfter_ - rateBefore_) * fader_.GetValue();
  SetText("current_mission_achievement", FormatRate(shown));
  if (package_ == nullptr) return;
  if (LayoutAnime::LayoutNodeBase* gauge =
          package_->GetNodeBase(layout_, "achievement_gauge_value"))
    gauge->SetScaleX(shown);
}

// ---- RewardReport -------------------------------------------------------------------

void RewardReport::Refresh() {
  entries_.clear();
  if (report_ == nullptr) return;
  for (const Database::SpecId& id : report_->GetMachines())
    entries_.emplace_back(Database::FindMachineSpec(id));
  for (uint16_t part : report_->GetOptionParts())
    entries_.emplace_back(RewardItem::kOptionPart, Database::FindAbilitySpec(part));
  for (uint16_t ability : report_->GetAbilities())
    entries_.emplace_back(RewardItem::kAbility, Database::FindAbilitySpec(ability));
  for (int32_t i = 0; i < report_->GetItemCount(); ++i)
    entries_.emplace_back(RewardItem::kItems, 1);
}

void RewardReport::Update(float dt) {
  ReportBase::Update(dt);
  const int32_t capital = report_ != nullptr ? std::max(0, report_->GetCapital()) : 0;
  SetText("capital_value", Language::ToFullWidthNumber(static_cast<int64_t>(
                               std::trunc(fader_.GetValue() * static_cast<float>(capital)))));
}

}  // namespace Parts::Result

// ---- GroupDispatchResultForm ----------------------------------------------------------

GroupDispatchResultForm::GroupDispatchResultForm()
    : Design::Form(MakeLayoutPath(kLayoutName).c_str(), kLayoutName) {
  SetPriority(kDrawPriority);
}

void GroupDispatchResultForm::ShowResult(std::optional<int32_t> group, const DispatchReport* report,
                                         int64_t pointsBefore) {
  group_ = group;
  report_ = report;
  experience_.SetResult(report);
  achievement_.SetResult(report);
  reward_.SetResult(report);
  achievement_.SetPointsBefore(pointsBefore);
  const int64_t from = std::max<int64_t>(0, pointsBefore);
  announce_.SetRewards(report != nullptr && report->HasMission()
                           ? GetNewlyReachedRewards(report->GetMission(), from,
                                                    from + std::max(0, report->GetPoints()))
                           : std::vector<RewardItem>{});
  Open();
}

bool GroupDispatchResultForm::UpdateLoading(float dt) {
  const bool announceLoading = announce_.UpdateLoading(dt);
  return Design::Form::UpdateLoading(dt) || announceLoading;
}

bool GroupDispatchResultForm::Update(const TaskUpdateParam& param) {
  announce_.Update(param);
  return Design::Form::Update(param);
}

void GroupDispatchResultForm::Draw() {
  announce_.Draw();
  Design::Form::Draw();
}

bool GroupDispatchResultForm::Open() {
  page_ = kTitleEntered;
  transition_ = false;
  announced_ = false;
  if (LayoutAnime::LayAniPackage* package = GetReadyPackage()) {
    package->SetAnime(1, kLayoutName, 0.0f, false, false, 1.0f, false);
    if (auto* ok = package->GetNodeBase(kLayoutName, "ok_text")) ok->SetAlpha(0.0f, true);
    if (auto* next = package->GetNodeBase(kLayoutName, "next_text")) next->SetAlpha(1.0f, true);
  }
  return Design::Form::Open();
}

void GroupDispatchResultForm::OnOpened() {
  Design::Form::OnOpened();
  if (LayoutAnime::LayAniPackage* package = GetReadyPackage())
    package->SetAnime(1, kLayoutName, 0.0f, true, false, 1.0f, false);
  transition_ = true;
}

void GroupDispatchResultForm::OnClosed(System::EventArgs args) {
  group_.reset();
  report_ = nullptr;
  for (Parts::Result::ReportBase* part :
       std::initializer_list<Parts::Result::ReportBase*>{&experience_, &achievement_, &reward_})
    part->SetResult(nullptr);
  Design::ComponentBase::OnClosed(args);
}

void GroupDispatchResultForm::OnReady(LayoutAnime::LayAniObject* layout) {
  Design::Form::OnReady(layout);
  LayoutAnime::LayAniPackage* package = GetReadyPackage();
  for (Parts::Result::ReportBase* part :
       std::initializer_list<Parts::Result::ReportBase*>{&experience_, &achievement_, &reward_})
    part->Attach(package, kLayoutName);
  if (package == nullptr) return;
  auto bind = [this, package](const char* name, bool forward) {
    auto* button = package->FindNodeOfClass<LayoutAnime::LayoutNodeButton>(kLayoutName, name);
    if (button == nullptr) return;
    button->SetAutoState(true);
    button->SetClickCallback([this, forward](LayoutAnime::LayoutNodeButton*, unsigned int) {
      if (!IsOpened() || IsInputConsumed() || !TakesInput()) return;
      SetPointerHandled();
      if (forward) {
        Advance(page_);
      } else {
        Back(page_);
      }
    });
  };
  bind("back_button", false);
  bind("next_ok_button", true);
  if (auto* message = package->GetNodeText(kLayoutName, "return_message")) {
    message->SetStringId(0, true);
    message->SetTextString("", true);
  }
}

bool GroupDispatchResultForm::IsCumulative() const {
  return report_ != nullptr && report_->HasMission() && IsCumulativeMission(report_->GetMission());
}

bool GroupDispatchResultForm::TakesInput() const {
  const bool page =
      page_ == kTitle || page_ == kExperience || page_ == kAchievement || page_ == kRewards;
  return page && !transition_ && !experience_.IsFading() && !achievement_.IsFading() &&
         !reward_.IsFading();
}

void GroupDispatchResultForm::PlayPage(int32_t animation, bool loop, bool reverse) {
  if (LayoutAnime::LayAniPackage* package = GetReadyPackage())
    package->SetAnime(animation, kLayoutName, reverse ? 1.0e6f : 0.0f, true, loop, 1.0f, reverse);
}

void GroupDispatchResultForm::Advance(int32_t from) {
  switch (from) {
    case kTitle:
      PlayPage(2, false, false);
      experience_.SetPhase(0);
      experience_.ResetFade();
      page_ = 2;
      break;
    case kExperience:
      PlayPage(3, false, false);
      if (IsCumulative()) {
        achievement_.ResetFade();
        page_ = 9;
      } else {
        reward_.ResetFade();
        page_ = 14;
      }
      break;
    case kAchievement:
      PlayPage(3, false, false);
      reward_.ResetFade();
      page_ = 14;
      break;
    case kRewards:
      PlayPage(4, false, false);
      if (LayoutAnime::LayAniPackage* package = GetReadyPackage())
        package->SetVisible(true, kLayoutName);
      page_ = kClosing;
      break;
    default:
      return;
  }
  PlaySe(Design::kDecideSound);
  transition_ = true;
}

void GroupDispatchResultForm::Back(int32_t from) {
  switch (from) {
    case kExperience:
      PlayPage(2, false, true);
      experience_.SetPhase(0);
      page_ = kTitleEntered;
      break;
    case kAchievement:
      PlayPage(3, false, true);
      experience_.SetPhase(1);
      page_ = kExperienceLanding;
      break;
    case kRewards:
      PlayPage(3, false, true);
      if (IsCumulative()) {
        page_ = kAchievementLanding;
      } else {
        experience_.SetPhase(1);
        page_ = kExperienceLanding;
      }
      break;
    default:
      return;
  }
  PlaySe(Design::kCancelSound);
  transition_ = true;
}

void GroupDispatchResultForm::OnInput(float dt, Design::ButtonInput* input) {
  for (Parts::Result::ReportBase* part :
       std::initializer_list<Parts::Result::ReportBase*>{&experience_, &achievement_, &reward_})
    part->Update(dt);
  StepPages(input);
  // The buttons take clicks exactly while the pad does, from the frame the
  // page settles on.
  SetPackageInput(TakesInput());
}

void GroupDispatchResultForm::StepPages(Design::ButtonInput* input) {
  // The form answers cancel by paging back, never by closing.
  if (transition_) {
    LayoutAnime::LayAniPackage* package = GetReadyPackage();
    transition_ = package != nullptr && package->IsAnimePlaying(kLayoutName);
    return;
  }
  if (experience_.IsFading() || achievement_.IsFading() || reward_.IsFading() ||
      announce_.IsOpened())
    return;
  const uint32_t pressed =
      input != nullptr && input->buttons != nullptr ? input->buttons->triggered : 0;
  const bool decide = (pressed & Design::kDecideButton) != 0;
  const bool cancel = (pressed & Design::kCancelButton) != 0;
  auto take = [input] {
    if (input != nullptr) input->consumed = true;
  };
  switch (page_) {
    case kTitleEntered:
      PlayPage(0, true, false);
      page_ = kTitle;
      break;
    case kTitle:
      if (decide) {
        Advance(kTitle);
        take();
      }
      break;
    case 2:
      experience_.StartFade();
      page_ = 3;
      break;
    case 3:
    case 4:
    case 5:
    case 6:
      // The level marks of the members have no rows to show yet: the page
      // settles at once.
      experience_.SetPhase(4);
      page_ = kExperience;
      break;
    case kExperience:
    case kAchievement:
    case kRewards:
      if (page_ == kAchievement || page_ == kRewards) {
        Parts::Result::ReportBase& part =
            page_ == kAchievement ? static_cast<Parts::Result::ReportBase&>(achievement_)
                                  : static_cast<Parts::Result::ReportBase&>(reward_);
        if (input != nullptr && input->buttons != nullptr && part.HandlePadInput(*input->buttons)) {
          PlaySe("sa00140.hqa");
          take();
          break;
        }
      }
      if (decide) {
        Advance(page_);
        take();
      } else if (cancel) {
        Back(page_);
        take();
      }
      break;
    case kExperienceLanding:
      page_ = kExperience;
      break;
    case 9:
      achievement_.StartFade();
      page_ = announced_ ? kAchievement : (announce_.HasRewards() ? 10 : 11);
      break;
    case 10:
      announce_.Open();
      page_ = 11;
      break;
    case 11:
      announced_ = true;
      achievement_.MarkByNewRate();
      page_ = kAchievement;
      break;
    case kAchievementLanding:
      page_ = kAchievement;
      break;
    case 14:
      reward_.StartFade();
      page_ = kRewards;
      break;
    case kClosing:
      if (IsOpened()) CloseWithResult(Design::kResultDecide);
      break;
    default:
      break;
  }
}

void GroupDispatchResultForm::SetVisible(const char* node, bool visible) const {
  if (LayoutAnime::LayAniPackage* package = GetReadyPackage())
    if (auto* n = package->GetNodeBase(kLayoutName, node)) n->SetVisible(visible, true);
}

void GroupDispatchResultForm::ApplyToRoot(LayoutAnime::LayAniObject* layout) {
  Design::Form::ApplyToRoot(layout);
  LayoutAnime::LayAniPackage* package = GetReadyPackage();
  if (package == nullptr) return;
  if (auto* name = package->GetNodeText(kLayoutName, "group_name"))
    name->SetStringId(GetGroupHeadingId(group_), true);
  if (report_ == nullptr) return;
  const Database::GroupSendingMission& mission = report_->GetMission();
  if (auto* image = package->GetNodeSprite(kLayoutName, "mission_image")) {
    const Chip chip =
        report_->HasMission() ? GetChipService().GetMissionImageLarge(mission.GetId()) : Chip{};
    image->SetVisible(chip.texture != nullptr, true);
    if (chip.texture != nullptr) {
      image->SetTexture(chip.texture, 0.0f, false);
      image->SetAlpha(chip.alpha, true);
    }
  }
  const char* missionName = report_->HasMission() ? mission.GetName() : nullptr;
  const std::string name = missionName != nullptr ? missionName : "";
  if (auto* text = package->GetNodeText(kLayoutName, "mission_name_text"))
    text->SetTextString(name, true);
  const char* message = Database::GetMessageText(kReturnMessage);
  if (auto* text = package->GetNodeText(kLayoutName, "return_message"); text && *message)
    text->SetTextString(FormatName(message, name), true);
  if (auto* rate = package->GetNodeText(kLayoutName, "rate"))
    rate->SetTextString(
        FormatPercent(static_cast<int64_t>(std::trunc(report_->GetFinalRate() * 100.0)), false),
        true);
  const bool cumulative = IsCumulative();
  SetVisible("group_dispatch_result_01", page_ >= 2 && page_ <= 9);
  SetVisible("group_dispatch_result_dlc_from", cumulative && page_ >= 12 && page_ <= 14);
  SetVisible("group_dispatch_result_dlc_to", cumulative && page_ >= 8 && page_ <= 12);
  SetVisible("group_dispatch_result_02", page_ >= 13 && page_ <= 15);
  const bool okShown = page_ == (cumulative ? kAchievementLanding : kExperienceLanding) ||
                       (page_ >= 14 && page_ <= 16);
  auto* ok = package->GetNodeBase(kLayoutName, "ok_text");
  auto* next = package->GetNodeBase(kLayoutName, "next_text");
  auto* okAnime = package->GetNodeBase(kLayoutName, "ok_text_animation");
  auto* nextAnime = package->GetNodeBase(kLayoutName, "next_text_animation");
  if (ok != nullptr)
    ok->SetAlpha(okShown && okAnime != nullptr ? okAnime->GetColor().a : 0.0f, true);
  if (next != nullptr)
    next->SetAlpha(okShown ? (nextAnime != nullptr ? nextAnime->GetColor().a : 0.0f) : 1.0f, true);
}

}  // namespace GroupDispatch
