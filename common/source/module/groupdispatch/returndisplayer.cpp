#include "common/source/module/groupdispatch/returndisplayer.h"

#include <algorithm>
#include <string>

#include "common/source/module/commonlayout/scrolltext.h"
#include "common/source/module/groupdispatch/dispatchrecord.h"
#include "common/source/module/groupdispatch/layouthelpers.h"
#include "common/source/module/groupdispatch/observers.h"
#include "common/source/system/language/fullwidthnumber.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layaniobject.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"

namespace GroupDispatch {
namespace {

constexpr const char* kReturnText = "return_text";
constexpr const char* kGroupFolder = "group";
constexpr const char* kGroupCurrent = "group_current";
constexpr const char* kGroupNext = "group_next";
constexpr const char* kNumberNode = "number_of_returned_groups";
constexpr const char* kCurrentNum = "current_num_text";
constexpr const char* kCurrentNumGlow = "current_num_text_glow";
constexpr const char* kNextNumAppear = "next_num_text_appear";
constexpr const char* kNextNumFlash = "next_num_text_flash";

LayoutAnime::LayoutNodeText* FindText(LayoutAnime::LayAniObject* layout, const char* name) {
  return layout != nullptr
             ? LayoutAnime::AsNodeOfClass<LayoutAnime::LayoutNodeText>(layout->FindNode(name))
             : nullptr;
}

void SetNumberText(LayoutAnime::LayoutNodeText* node, int32_t count) {
  if (node != nullptr) node->SetTextString(Language::ToFullWidthNumber(count), true);
}

bool Contains(const std::vector<int32_t>& list, int32_t group) {
  return std::find(list.begin(), list.end(), group) != list.end();
}

}  // namespace

GroupDispatchReturnDisplayer::GroupDispatchReturnDisplayer() {
  manager_.AddLayoutFile(MakeLayoutPath(kLayoutName).c_str(), 1, nullptr, true);
  fader_.SetValue(1.0f);
  fader_.GetFadeOutDoneEvent().Add(
      System::CreateLambdaHandler([this](void*, System::EventArgs) { OnNamesFadedOut(); }));
}

GroupDispatchReturnDisplayer::~GroupDispatchReturnDisplayer() = default;

void GroupDispatchReturnDisplayer::Initialize() {
  IStateObserver& states = GetStateObserver();
  states.Refresh();
  shownCount_ = lastCount_ = states.CountReturned();
}

void GroupDispatchReturnDisplayer::OnReady(LayoutAnime::LayAniObject* layout) {
  layout_ = layout;
  returnText_ = FindText(layout, kReturnText);
  marquee_ = std::make_unique<CommonLayout::ScrollText>(returnText_, kMarqueeSpeed, false);
  marquee_->Setup(0.0f);
  marquee_->Reset();
  groupFolder_ = layout->FindNode(kGroupFolder);
  groupCurrent_ = FindText(layout, kGroupCurrent);
  groupNext_ = FindText(layout, kGroupNext);
  auto* number =
      LayoutAnime::AsNodeOfClass<LayoutAnime::LayoutNodeExternal>(layout->FindNode(kNumberNode));
  numberPackage_ = number != nullptr ? number->GetPackage() : nullptr;
  numberLayout_ = number != nullptr ? number->GetLayout(nullptr) : nullptr;
  currentNum_ = FindText(numberLayout_, kCurrentNum);
  currentNumGlow_ = FindText(numberLayout_, kCurrentNumGlow);
  nextNumAppear_ = FindText(numberLayout_, kNextNumAppear);
  nextNumFlash_ = FindText(numberLayout_, kNextNumFlash);
  if (numberPackage_ != nullptr) {
    // The number runs its own animations, whatever the root plays.
    numberPackage_->SetFollowsHost(false);
    numberPackage_->SetLoop(true, nullptr);
    numberPackage_->StartAnime(0, nullptr, 1.0f, false);
    numberPackage_->SetAnime(kNumberRest, nullptr, 0.0f, true, true, 1.0f, false);
  }
  const bool returned = shownCount_ > 0;
  SetRootAnime(returned ? kRootShown : kRootAppear, returned);
  phase_ = returned ? kAppearing : kNothingReturned;
  SetNumberText(currentNum_, shownCount_);
  UpdateNames(true);
}

bool GroupDispatchReturnDisplayer::Update(const TaskUpdateParam& param) {
  if (UpdateLoading(param.deltaTime)) return false;
  if (layout_ != nullptr) {
    GetStateObserver().Refresh();
    fader_.Update(param.deltaTime);
    switch (phase_) {
      case kNothingReturned: {
        const int32_t count = GetStateObserver().CountReturned();
        shownCount_ = lastCount_ = count;
        if (count > 0) {
          SetNumberText(currentNum_, count);
          UpdateNames(true);
          RestartRoot();
          phase_ = kAppearing;
        }
        break;
      }
      case kAppearing:
        if (!IsRootPlaying()) {
          SetRootAnime(kRootCycle, groups_.size() > 1);
          phase_ = kRunning;
        }
        break;
      default:
        StepRunning(param.deltaTime);
        break;
    }
  }
  manager_.UpdatePackages(param.deltaTime);
  return false;
}

bool GroupDispatchReturnDisplayer::UpdateLoading(float dt) {
  if (ready_) return false;
  // The packages only: the pointer record of the layout engine is shared
  // with the menu under the notice, and this component takes no pointer.
  if (manager_.UpdatePackages(dt)) return true;
  ready_ = true;
  if (LayoutAnime::LayAniObject* layout = GetLayout()) OnReady(layout);
  return false;
}

void GroupDispatchReturnDisplayer::StepRunning(float dt) {
  if (marquee_ != nullptr) marquee_->Update(dt);
  const int32_t count = GetStateObserver().CountReturned();
  if (count != lastCount_) {
    queue_.emplace_back(lastCount_, count);
    lastCount_ = count;
  }
  if (!running_.has_value() && !queue_.empty()) StartNextChange();
  if (running_.has_value()) {
    if (IsNumberPlaying()) {
      ShowChange(*running_);
    } else {
      if (numberPackage_ != nullptr)
        numberPackage_->SetAnime(kNumberRest, nullptr, 0.0f, true, false, 1.0f, false);
      shownCount_ = running_->second;
      SetNumberText(currentNum_, shownCount_);
      running_.reset();
      if (groups_.size() > 1) RestartRoot();
      flashRunning_ = false;
    }
  }
  if (!flashRunning_ && !IsRootPlaying() && groups_.size() > 1) {
    UpdateNames(false);
    RestartRoot();
  }
}

void GroupDispatchReturnDisplayer::StartNextChange() {
  running_ = queue_.front();
  queue_.pop_front();
  float seconds = 0.0f;
  if (numberPackage_ != nullptr) {
    numberPackage_->SetAnime(kNumberChange, nullptr, 0.0f, true, false, 1.0f, false);
    if (numberLayout_ != nullptr)
      seconds = static_cast<float>(numberLayout_->GetEndFrame()) * LayoutAnime::kFrameSeconds;
  }
  // The headings fade out over the first half of the change and back in
  // over the second.
  fader_.SetDurations(seconds * 0.5f);
  fader_.StartFadeOut();
  flashRunning_ = true;
  ShowChange(*running_);
}

void GroupDispatchReturnDisplayer::ShowChange(const Change& change) {
  SetNumberText(currentNum_, change.first);
  SetNumberText(currentNumGlow_, change.first);
  SetNumberText(nextNumAppear_, change.second);
  SetNumberText(nextNumFlash_, change.second);
}

void GroupDispatchReturnDisplayer::OnNamesFadedOut() {
  UpdateNames(true);
  fader_.StartFadeIn();
  SetRootAnime(kRootCycle, false);
}

void GroupDispatchReturnDisplayer::UpdateNames(bool rebuild) {
  if (rebuild) {
    const std::vector<int32_t> old = groups_;
    groups_.clear();
    const IStateObserver& states = GetStateObserver();
    for (int32_t group = 0; group < kGroupCount; ++group)
      if (states.GetState(group) == kReturned) groups_.push_back(group);
    cycleIndex_ = 0;
    if (groups_.size() > old.size()) {
      // The first group that came or went: a newly returned one is shown
      // first.
      for (int32_t group = 0; group < kGroupCount; ++group) {
        const bool inNew = Contains(groups_, group);
        if (Contains(old, group) == inNew) continue;
        if (inNew)
          cycleIndex_ = static_cast<int32_t>(std::find(groups_.begin(), groups_.end(), group) -
                                             groups_.begin());
        break;
      }
    }
  }
  const int32_t n = static_cast<int32_t>(groups_.size());
  if (n == 0) {
    cycleIndex_ = 0;
    shownGroups_.reset();
  } else {
    const int32_t index = std::clamp(cycleIndex_, 0, n - 1);
    const int32_t current = groups_[static_cast<size_t>(index)];
    const int32_t next = groups_[static_cast<size_t>((index + 1) % n)];
    shownGroups_ = std::make_pair(current, next);
    cycleIndex_ = (index + 1) % n;
  }
  for (auto [node, group] :
       {std::pair{groupCurrent_,
                  shownGroups_.has_value() ? std::optional(shownGroups_->first) : std::nullopt},
        std::pair{groupNext_,
                  shownGroups_.has_value() ? std::optional(shownGroups_->second) : std::nullopt}}) {
    if (node == nullptr) continue;
    node->SetVisible(n > 0, true);
    node->SetStringId(group.has_value() ? GetGroupHeadingId(group) : 0, true);
  }
}

void GroupDispatchReturnDisplayer::Draw() {
  if (!shown_ || layout_ == nullptr) return;
  if (LayoutAnime::LayoutNodeRoot* root = layout_->GetRootNode()) root->SetAlpha(alpha_, false);
  if (groupFolder_ != nullptr) groupFolder_->SetAlpha(fader_.GetValue(), false);
  LayoutBase::Draw();
}

void GroupDispatchReturnDisplayer::ApplyToRoot(LayoutAnime::LayAniObject* layout) {
  if (LayoutAnime::LayoutNodeRoot* root = layout->GetRootNode())
    root->SetPriority(priority_, false);
}

void GroupDispatchReturnDisplayer::SetRootAnime(int index, bool play) {
  if (layout_ != nullptr) layout_->SetAnime(index, 0.0f, play, false, 1.0f, false);
}

void GroupDispatchReturnDisplayer::RestartRoot() {
  if (layout_ != nullptr) layout_->Start(0.0f, 1.0f, false);
}

bool GroupDispatchReturnDisplayer::IsRootPlaying() const {
  return layout_ != nullptr && layout_->IsPlaying();
}

bool GroupDispatchReturnDisplayer::IsNumberPlaying() const {
  return numberLayout_ != nullptr && numberLayout_->IsPlaying();
}

}  // namespace GroupDispatch
