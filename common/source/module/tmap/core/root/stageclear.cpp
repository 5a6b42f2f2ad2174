#include "common/source/module/tmap/core/root/stageclear.h"

#include <algorithm>
#include <climits>
#include <string>
#include <utility>

#include "common/source/module/database/army.h"
#include "common/source/module/database/briefingbuffers.h"
#include "common/source/module/database/stagelist.h"
#include "common/source/module/database/statusrecords.h"
#include "common/source/module/tmap/core/data/mapglobals.h"
#include "common/source/module/tmap/core/root/roottask.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/core/utility/maptext.h"
#include "common/source/system/input/inputstate.h"
#include "common/source/system/input/pointerbuttons.h"
#include "common/source/system/sound/sound.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"

namespace TMap {

namespace {

using LayoutAnime::LayAniPackage;
using LayoutAnime::LayoutNodeBase;
using LayoutAnime::LayoutNodeButton;
using LayoutAnime::LayoutNodeLoop;
using LayoutAnime::LayoutNodeSwitch;
using LayoutAnime::LayoutNodeText;

constexpr const char* kLayout = StageClear::kLayoutName;
constexpr uint8_t kPlayerArmy = 0;
constexpr int32_t kStageBlock = 10;
constexpr int32_t kWarshipRole = 100000;
constexpr int32_t kMasterRole = 10000;
constexpr int32_t kMaxDestroyed = 999999;
constexpr float kBonusFolderX = 49.0f;

void PlaySe(const char* name) { Sound::Specific::GetSe().Play(name, nullptr); }

void SetText(LayAniPackage* package, const char* node, int32_t value) {
  if (auto* t = package->FindNodeOfClass<LayoutNodeText>(kLayout, node))
    t->SetText(ToFullWidthNumber(value, 0).c_str(), false);
}

void ShowNode(LayAniPackage* package, const char* node, bool visible) {
  if (LayoutNodeBase* n = package->FindNode(kLayout, node)) {
    n->SetVisible(visible, false);
    n->SetAlpha(visible ? 1.0f : 0.0f, false);
  }
}

const Stage* FindStage() {
  TaskRegistry* root = GetRoot();
  return root != nullptr ? dynamic_cast<const Stage*>(root->FindTask(TaskType::kStage)) : nullptr;
}

void FadeOutMusic(float seconds) {
  Sound::Specific::Bgm& bgm = Sound::Specific::GetBgm();
  bgm.PushParams();
  bgm.GetParams().fadeTime = seconds;
  bgm.StopAll();
  bgm.PopParams();
}

}  // namespace

std::vector<size_t> StageClear::RankMvp(const std::vector<MvpKey>& keys) {
  // Each pass takes the best key below the previous pick (keys compare
  // element by element, the first difference deciding), so equal keys
  // give one rank and the ranks fall strictly.
  std::vector<size_t> picked;
  MvpKey previous;
  previous.fill(INT32_MAX);
  while (picked.size() < static_cast<size_t>(kMvpRanks)) {
    MvpKey best{};
    size_t bestIndex = keys.size();
    for (size_t c = 0; c < keys.size(); ++c) {
      if (keys[c] > best && keys[c] < previous) {
        best = keys[c];
        bestIndex = c;
      }
    }
    if (bestIndex == keys.size()) break;
    picked.push_back(bestIndex);
    previous = best;
  }
  return picked;
}

int32_t StageClear::ClampMoney(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, 0, Briefing::kCapitalMax));
}

StageClear::StageClear() : LayoutTask(kTypeId, true, false) {}

StageClear::~StageClear() = default;

void StageClear::GetInformationMessageId(int32_t* messageId, int32_t* hideCount) {
  (void)hideCount;
  *messageId = -3;
}

void StageClear::Draw(const TaskParam& param) {
  if (step_ >= kFadingIn) LayoutTask::Draw(param);
}

void StageClear::OnInitialize(const TaskParam& param) {
  (void)param;
  const Stage* stage = FindStage();
  const int32_t number = GetCurrentStageRecord().stageNumber;
  const int32_t baseId = number / kStageBlock * kStageBlock;
  const int32_t difficulty = stage != nullptr ? stage->GetDifficulty() : 0;
  Briefing::StageClearBuffer::SetClear(baseId, difficulty);
  // The ranking: the player's units that destroyed an enemy, in map order.
  std::vector<Unit*> candidates;
  std::vector<MvpKey> keys;
  if (stage != nullptr) {
    for (const auto& unit : stage->GetUnits()) {
      if (unit == nullptr || Army::indexOf(unit->GetForce()) != kPlayerArmy) continue;
      if (unit->battleTotal == 0) continue;
      const int32_t role =
          unit->IsWarship() ? kWarshipRole : (unit->IsGroupMaster() ? kMasterRole : 0);
      candidates.push_back(unit.get());
      keys.push_back({static_cast<int32_t>(std::min<uint32_t>(unit->battleTotal, kMaxDestroyed)),
                      static_cast<int32_t>(std::min<uint32_t>(unit->value32B, INT32_MAX)),
                      unit->value16C, role});
    }
  }
  for (size_t i : RankMvp(keys)) mvpUnits_.push_back(candidates[i]);
  auto* root = dynamic_cast<RootTask*>(GetRoot());
  for (size_t r = 0; r < mvpUnits_.size(); ++r) {
    expBonus_[r] =
        root != nullptr ? root->GetExperienceBonus(static_cast<int32_t>(r) + 1, false) : 0;
  }
  const Database::Stage record = Database::FindStage(number, true);
  scoreBonus_ = ClampMoney(GetRoot() != nullptr ? GetRoot()->GetScore() : 0);
  clearBonus_ = record ? record.GetBonus(difficulty) : 0;
  totalBonus_ = ClampMoney(static_cast<int64_t>(scoreBonus_) + clearBonus_);
  capitalBefore_ = Briefing::GetCapital();
  capitalAfter_ = ClampMoney(static_cast<int64_t>(totalBonus_) + capitalBefore_);
}

void StageClear::OnLayoutFailed(const TaskParam& param) {
  (void)param;
  // Without the screen the clear still counts and the map still ends.
  step_ = kCommit;
}

void StageClear::OnLayoutReady(const TaskParam& param) {
  (void)param;
  LayAniPackage* package = GetPackage();
  package->SetVisible(true, nullptr);
  if (LayoutNodeBase* root = package->FindNode(kLayout, "Root")) {
    root->SetPriority(kRootPriority, false);
    root->SetAlpha(0.0f, false);
  }
  SetText(package, "TotalCapital", capitalBefore_);
  for (const char* text : {"ScoreBonus", "ClearBonus", "TotalBonus"}) SetText(package, text, 0);
  if (auto* loop = package->FindNodeOfClass<LayoutNodeLoop>(kLayout, "MVPLoop")) {
    loop->SetItemCallback(
        [this, loop](LayoutAnime::LayoutNodeFolder*) { ShowMvpRow(loop->GetCurrentIndex()); });
  }
  if (auto* ok = package->FindNodeOfClass<LayoutNodeButton>(kLayout, "OKButton")) {
    ok->SetReleaseCallback([this](LayoutNodeButton*, unsigned int mask) {
      if (mask == Input::kFirstPointer) okPressed_ = true;
    });
  }
  if (auto* back = package->FindNodeOfClass<LayoutNodeButton>(kLayout, "BackButton")) {
    back->SetReleaseCallback([this](LayoutNodeButton*, unsigned int mask) {
      if (mask == Input::kFirstPointer) backPressed_ = true;
    });
  }
  ShowPage(false);
  if (TaskRegistry* root = GetRoot())
    root->StartTiming(kTimingFadeIn, 0.0f, kFadeInSeconds, this, false, false);
  Sound::Specific::GetBgm().Play(kMusic);
  PlaySe("sa00230.hqa");
  step_ = kFadingIn;
}

void StageClear::ShowPage(bool scorePage) {
  LayAniPackage* package = GetLayoutState() == kLayoutReady ? GetPackage() : nullptr;
  if (package == nullptr) return;
  ShowNode(package, "MVPRanking", !scorePage);
  ShowNode(package, "ScoreResult", scorePage);
  ShowNode(package, "StageReward", false);
  ShowNode(package, "IsVisibleOK", true);
  ShowNode(package, "IsVisibleBack", scorePage);
  if (auto* ok = package->FindNodeOfClass<LayoutNodeSwitch>(kLayout, "IsTextOK"))
    ok->SetSwitchIndex(scorePage ? 0 : 1, false);
  SetText(package, "TotalCapital", scorePage ? capitalAfter_ : capitalBefore_);
  if (!scorePage) return;
  SetText(package, "ScoreBonus", scoreBonus_);
  SetText(package, "ClearBonus", clearBonus_);
  SetText(package, "TotalBonus", totalBonus_);
  for (const char* folder : {"ScoreBonusFolder", "ClearBonusFolder", "TotalBonusFolder"}) {
    if (LayoutNodeBase* f = package->FindNode(kLayout, folder))
      f->SetPositionX(kBonusFolderX, false);
  }
}

void StageClear::ShowMvpRow(int row) {
  LayAniPackage* package = GetLayoutState() == kLayoutReady ? GetPackage() : nullptr;
  if (package == nullptr || row < 0 || row >= kMvpRanks) return;
  const bool ranked = static_cast<size_t>(row) < mvpUnits_.size();
  ShowNode(package, "NoEntry", !ranked);
  ShowNode(package, "ExpFolder", ranked);
  if (auto* rank = package->FindNodeOfClass<LayoutNodeSwitch>(kLayout, "RankSwitch"))
    rank->SetSwitchIndex(row, false);
  const Unit* unit = ranked ? mvpUnits_[static_cast<size_t>(row)] : nullptr;
  if (auto* chips = package->FindNodeOfClass<LayoutNodeLoop>(kLayout, "CharacterLoop"))
    chips->SetLoopCount(unit == nullptr ? 0 : 1, false);
  if (unit == nullptr) return;
  SetText(package, "ExpBonus", expBonus_[static_cast<size_t>(row)]);
  SetText(package, "DestroyNum",
          static_cast<int32_t>(std::min<uint32_t>(unit->battleTotal, kMaxDestroyed)));
}

void StageClear::OnUpdate(const TaskParam& param) {
  const bool decide =
      (param.buttons->triggered & Input::kConfirm) != 0 || std::exchange(okPressed_, false);
  const bool cancel = (param.buttons->triggered & Input::kCancel) != 0 ||
                      (param.mouse->released & Input::kSecondPointer) != 0 ||
                      std::exchange(backPressed_, false);
  const bool click = (param.mouse->released & Input::kFirstPointer) != 0;
  switch (step_) {
    case kFadingIn:
      if (!decide && !click) break;
      if (TaskRegistry* root = GetRoot()) root->CancelTimings(this);
      if (LayAniPackage* package = GetPackage()) {
        if (LayoutNodeBase* r = package->FindNode(kLayout, "Root")) r->SetAlpha(1.0f, false);
      }
      step_ = kMvpPage;
      break;
    case kMvpPage:
      if (!decide) break;
      PlaySe("sa00010.hqa");
      ShowPage(true);
      step_ = kScorePage;
      break;
    case kScorePage:
      if (decide) {
        PlaySe("sa00010.hqa");
        step_ = kCommit;
      } else if (cancel) {
        PlaySe("sa00040.hqa");
        ShowPage(false);
        step_ = kMvpPage;
      }
      break;
    default:
      break;
  }
  if (step_ == kCommit) Commit();
}

void StageClear::OnTiming(TimingParameter* timing) {
  if (timing->key.id != kTimingFadeIn) return;
  LayAniPackage* package = GetLayoutState() == kLayoutReady ? GetPackage() : nullptr;
  if (LayoutNodeBase* root = package != nullptr ? package->FindNode(kLayout, "Root") : nullptr)
    root->SetAlpha(timing->progress, false);
  if (timing->IsFinished() && step_ == kFadingIn) step_ = kMvpPage;
}

void StageClear::Commit() {
  TaskRegistry* root = GetRoot();
  if (root == nullptr) return;
  Briefing::SetCapital(capitalAfter_);
  auto* fade = new Fade(Fade::kFadeOut, kFadeOutSeconds, false);
  fade->priority = kFadePriority;
  fade->listener = this;
  root->AddTask(fade, kPriorityLast);
  FadeOutMusic(kFadeOutSeconds);
  step_ = kLeaving;
}

void StageClear::OnFadeOutEnd(Fade* fade) {
  (void)fade;
  if (auto* root = dynamic_cast<RootTask*>(GetRoot())) root->EndScene(RootTask::kExitStageClear);
}

}  // namespace TMap
