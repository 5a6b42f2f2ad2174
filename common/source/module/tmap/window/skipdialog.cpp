#include "common/source/module/tmap/window/skipdialog.h"

#include <algorithm>

#include "common/source/module/commonlayout/nowloading.h"
#include "common/source/module/database/stagelist.h"
#include "common/source/module/database/statusrecords.h"
#include "common/source/module/tmap/core/data/mapglobals.h"
#include "common/source/module/tmap/core/task/layouttask.h"
#include "common/source/module/tmap/event/stageconditions.h"
#include "common/source/module/tmap/eventscriptrunner.h"
#include "common/source/module/tmap/listcursor.h"
#include "common/source/system/input/inputstate.h"
#include "common/source/system/input/pointerbuttons.h"
#include "common/source/system/sound/sound.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "native/log.h"

namespace TMap {

namespace {

constexpr uint16_t kScriptRunnerType = TaskType::kEventScriptExecuter;
constexpr uint8_t kVictoryAchieved = 1;
// The layouts whose pointer input the dialog holds while it is open.
constexpr const char* kTalkLayouts[] = {"talkWindow", "telopWindow"};

void PlaySe(const char* name) { Sound::Specific::GetSe().Play(name, nullptr); }

uint16_t Row(uint8_t kind, bool enabled) {
  return static_cast<uint16_t>(kind | (enabled ? SkipDialog::kRowEnabled : 0));
}

bool IsEventBattle(int32_t stage) { return StageConditions::IsEventBattleStage(stage); }

void SetTalkPointerInput(bool enabled) {
  LayoutAnime::LayAniManager& layouts = LayoutAnime::GetGlobalManager();
  for (const char* name : kTalkLayouts) {
    if (LayoutAnime::LayAniPackage* package = layouts.FindPackage(name))
      package->SetInputEnable(enabled, true, name);
  }
}

const SkipDialog::TalkSubject* g_talk = nullptr;

}  // namespace

void SkipDialog::SetTalkSubject(const TalkSubject* subject) { g_talk = subject; }

SkipDialog::~SkipDialog() = default;

bool SkipDialog::CollectTalkRows(const TalkSubject& talk) {
  if (talk.seriesEnding) return false;
  // A stage with an announcement offers the talk's skip, and the skip of
  // every later event once its opening has been watched; one without
  // offers the latter only. A stage the list does not know offers neither.
  const Database::Stage record = Database::FindStage(talk.stageId, false);
  bool skip = false;
  bool skipAll = false;
  if (record) {
    skip = record.GetField16() > 0;
    skipAll = !skip || Briefing::StageClearBuffer::IsWatchedStartEvent(talk.stageId);
  }
  rows_.push_back(Row(kRowSkip, skip));
  rows_.push_back(Row(kRowSkipAll, skipAll));
  return true;
}

LayoutAnime::LayAniPackage* SkipDialog::Package() const {
  LayoutAnime::LayAniManager& layouts = LayoutAnime::GetGlobalManager();
  return layouts.IsPackageReady(kLayout) ? layouts.FindPackage(kLayout) : nullptr;
}

bool SkipDialog::CollectRows() {
  if (g_talk != nullptr) return CollectTalkRows(*g_talk);
  TaskRegistry* root = GetRoot();
  if (root == nullptr) return false;
  const int32_t stage = GetCurrentStageRecord().stageNumber;
  const auto* runner = dynamic_cast<const EventScriptRunner*>(root->FindTask(kScriptRunnerType));
  if (runner != nullptr && !runner->IsStageStarted()) {
    // The opening event: skip it, or every event of an opening battle
    // whose opening has been seen before. An opening battle (a number
    // ending in 1) shares the record of its stage (the number ending in 0).
    if (const Database::Stage record = Database::FindStage(stage, true)) {
      const bool first = record.GetField16() > 0 && IsEventBattle(stage);
      const bool watched =
          Briefing::StageClearBuffer::IsWatchedStartEvent(stage / 10 * 10) || !first;
      rows_.push_back(Row(kRowSkip, first));
      rows_.push_back(Row(kRowSkipAll, watched));
    }
  } else {
    const StageConditions* conditions = root->GetConditions();
    if (conditions == nullptr ||
        conditions->GetStatus(StageConditions::kVictory, StageConditions::kCurrentSet) !=
            kVictoryAchieved) {
      return false;
    }
    if (IsEventBattle(stage)) {
      rows_.push_back(Row(kRowSkip, false));
      rows_.push_back(Row(kRowSkipAll, true));
    } else {
      rows_.push_back(Row(kRowSkipToEnd, true));
    }
  }
  root->SetExclusiveTask(this);
  return true;
}

void SkipDialog::Initialize(const TaskParam& param) {
  (void)param;
  const CommonLayout::NowLoading* loading = CommonLayout::NowLoading::Get();
  if (loading != nullptr && loading->GetState() != CommonLayout::NowLoading::kHidden) {
    End();
    return;
  }
  const bool ask = CollectRows();
  rows_.push_back(Row(kRowBack, true));
  if (!ask) {
    result_ = kResultNothingToAsk;
    state_ = kDone;
    return;
  }
  SetTalkPointerInput(false);
  if (g_talk == nullptr) {
    AddMapLayoutPackage(kLayout);
  } else if (LayoutAnime::GetGlobalManager().FindPackage(kLayout) == nullptr) {
    LayoutAnime::GetGlobalManager().AddLayoutFile(kLayoutPath);
  }
}

void SkipDialog::BindNodes(LayoutAnime::LayAniPackage* package) {
  bound_ = true;
  if (LayoutAnime::LayoutNodeBase* root = package->GetNodeBase(kLayout, "Root")) {
    root->SetPriority(kRootPriority, false);
    root->SetAlpha(0.0f, false);
  }
  LayoutAnime::LayoutNodeLoop* rows = package->GetNodeLoop(kLayout, "CommandLoop");
  if (rows != nullptr) {
    rows->SetLoopCount(static_cast<int>(rows_.size()), false);
    rows->SetItemCallback(
        [this, rows](LayoutAnime::LayoutNodeFolder*) { SetupRow(rows->GetCurrentIndex()); });
  }
  if (auto* button = package->GetNodeButton(kLayout, "CommandButton")) {
    button->SetCursorEnterCallback([this, rows](LayoutAnime::LayoutNodeButton*) {
      if (state_ == kChoosing && rows != nullptr) cursor_ = rows->GetCurrentIndex();
    });
    button->SetReleaseCallback([this](LayoutAnime::LayoutNodeButton*, unsigned int mask) {
      if (state_ == kChoosing && mask == Input::kFirstPointer) pointerDecide_ = true;
    });
  }
  package->SetVisible(true, kLayout);
  package->SetLoop(true, kLayout);
  package->StartAnime(0, kLayout, 1.0f, false);
  if (LayoutAnime::LayAniPackage* cursor = package->FindSubPackage("cursor_anime")) {
    cursor->SetAnime(0, nullptr, 0.0f, true, true, 1.0f, false);
  }
}

void SkipDialog::SetupRow(int row) {
  LayoutAnime::LayAniPackage* package = Package();
  if (package == nullptr || row < 0 || row >= static_cast<int>(rows_.size())) return;
  const uint16_t value = rows_[static_cast<size_t>(row)];
  if (auto* kind = package->GetNodeSwitch(kLayout, "CommandSwitch"))
    kind->SetSwitchIndex(value & 0xFF, false);
  if (LayoutAnime::LayoutNodeBase* refused = package->GetNodeBase(kLayout, "IsDisable"))
    refused->SetVisible(value < kRowEnabled, false);
  if (auto* button = package->GetNodeButton(kLayout, "CommandButton"))
    button->SetButtonState(row == cursor_ ? LayoutAnime::LayoutNodeButton::kFocused
                                          : LayoutAnime::LayoutNodeButton::kNormal);
}

void SkipDialog::SetAlpha(float alpha) {
  if (LayoutAnime::LayAniPackage* package = Package()) {
    if (LayoutAnime::LayoutNodeBase* root = package->GetNodeBase(kLayout, "Root"))
      root->SetAlpha(alpha, false);
  }
}

void SkipDialog::Choose(const TaskParam& param) {
  const int count = static_cast<int>(rows_.size());
  if (StepListCursor(&cursor_, count, *param.buttons, Input::kUp, Input::kDown, false) != 0) {
    PlaySe(kMoveSound);
    return;
  }
  const bool cancel = (param.buttons->triggered & Input::kCancel) != 0 ||
                      (param.mouse->triggered & Input::kSecondPointer) != 0;
  const bool decide = (param.buttons->triggered & Input::kConfirm) != 0 || pointerDecide_;
  if (decide && cursor_ >= 0 && cursor_ < count) {
    pointerDecide_ = false;
    const uint16_t value = rows_[static_cast<size_t>(cursor_)];
    if (value < kRowEnabled) {
      PlaySe(kRefuseSound);
      return;
    }
    result_ = value;
    PlaySe((value & 0xFF) == kRowBack ? kBackSound : kDecideSound);
  } else if (cancel) {
    result_ = kRowBack;
    PlaySe(kBackSound);
  } else {
    return;
  }
  fadeTime_ = 0.0f;
  state_ = kFadingOut;
}

void SkipDialog::Update(const TaskParam& param) {
  switch (state_) {
    case kWaiting: {
      LayoutAnime::LayAniPackage* package = Package();
      if (package == nullptr) {
        // A dialog nobody can read would hold the event for good.
        if (LayoutAnime::GetGlobalManager().IsPackageUnavailable(kLayout)) {
          native::Log("## SkipDialog: the layout %s cannot be had; the event goes on\n", kLayout);
          result_ = kRowBack;
          End();
        }
        return;
      }
      BindNodes(package);
      fadeTime_ = 0.0f;
      state_ = kFadingIn;
      break;
    }
    case kFadingIn:
      fadeTime_ = std::min(kFadeSeconds, fadeTime_ + param.deltaTime);
      SetAlpha(fadeTime_ / kFadeSeconds);
      if (fadeTime_ >= kFadeSeconds) state_ = kChoosing;
      break;
    case kChoosing:
      Choose(param);
      break;
    case kFadingOut:
      fadeTime_ = std::min(kFadeSeconds, fadeTime_ + param.deltaTime);
      SetAlpha(1.0f - fadeTime_ / kFadeSeconds);
      if (fadeTime_ >= kFadeSeconds) state_ = kDone;
      break;
    default:
      End();
      break;
  }
}

void SkipDialog::Draw(const TaskParam& param) {
  (void)param;
  if (state_ == kWaiting || state_ == kDone) return;
  if (LayoutAnime::LayAniPackage* package = Package()) package->Draw();
}

void SkipDialog::Terminate(const TaskParam& param) {
  Task::Terminate(param);
  if (bound_ || LayoutAnime::GetGlobalManager().FindPackage(kLayout) != nullptr)
    LayoutAnime::GetGlobalManager().RemoveLayout(kLayout, false);
  SetTalkPointerInput(true);
}

}  // namespace TMap
