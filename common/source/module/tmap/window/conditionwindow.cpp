#include "common/source/module/tmap/window/conditionwindow.h"

#include <algorithm>

#include "common/source/module/tmap/core/data/mapglobals.h"
#include "common/source/module/tmap/core/task/layouttask.h"
#include "common/source/module/tmap/event/stageconditions.h"
#include "common/source/module/tmap/window/conditionlines.h"
#include "common/source/system/input/inputstate.h"
#include "common/source/system/input/pointerbuttons.h"
#include "common/source/system/sound/sound.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/scriptnode.h"
#include "native/log.h"

namespace TMap {

namespace {

constexpr uint32_t kPadDecide = 0x80;
constexpr uint32_t kPadCancel = 0x100;
constexpr int kMultiSlots = 3;
// The victory window lays its single list lower down.
constexpr float kSingleListY = 424.0f;
constexpr float kEventUpperY = 96.0f;

bool IsEventBattle() {
  return StageConditions::IsEventBattleStage(GetCurrentStageRecord().stageNumber);
}

void PlaySe(const char* name) { Sound::Specific::GetSe().Play(name, nullptr); }

}  // namespace

ConditionWindow::ConditionWindow(uint16_t typeId, const char* layout, bool fadeOut)
    : Task(typeId, true), layout_(layout), fadeOut_(fadeOut) {}

ConditionWindow::~ConditionWindow() {
  LayoutAnime::GetGlobalManager().RemoveLayout(layout_, false);
}

LayoutAnime::LayAniPackage* ConditionWindow::Package() const {
  LayoutAnime::LayAniManager& layouts = LayoutAnime::GetGlobalManager();
  return layouts.IsPackageReady(layout_) ? layouts.FindPackage(layout_) : nullptr;
}

void ConditionWindow::Initialize(const TaskParam& param) {
  (void)param;
  AddMapLayoutPackage(layout_);
  TaskRegistry* root = GetRoot();
  Collect(root != nullptr ? root->GetConditions() : nullptr);
}

void ConditionWindow::SetAlpha(float alpha) {
  if (LayoutAnime::LayAniPackage* package = Package()) {
    package->GetNodeBase(layout_, "Root")->SetAlpha(alpha, false);
  }
}

void ConditionWindow::Update(const TaskParam& param) {
  switch (state_) {
    case kWaiting: {
      LayoutAnime::LayAniPackage* package = Package();
      if (package == nullptr) {
        // A window nobody can read would hold the player's input.
        if (LayoutAnime::GetGlobalManager().IsPackageUnavailable(layout_)) {
          native::Log("## ConditionWindow: the layout %s cannot be had; the window closes\n",
                      layout_);
          End();
        }
        return;
      }
      package->SetVisible(true, layout_);
      ConditionLines::Show(package, layout_, false, &upper_);
      ConditionLines::Show(package, layout_, true, &lower_);
      Fill(package);
      SetAlpha(0.0f);
      PlaySe(kOpenSound);
      fadeTime_ = 0.0f;
      state_ = kFadingIn;
      break;
    }
    case kFadingIn:
      fadeTime_ += param.deltaTime;
      SetAlpha(std::min(1.0f, fadeTime_ / kFadeSeconds));
      if (fadeTime_ >= kFadeSeconds) state_ = kOpen;
      break;
    case kOpen:
      if ((param.buttons->triggered & (kPadDecide | kPadCancel)) != 0 ||
          (param.mouse->triggered & (Input::kFirstPointer | Input::kSecondPointer)) != 0) {
        PlaySe(kCloseSound);
        if (!fadeOut_) {
          End();
          return;
        }
        fadeTime_ = 0.0f;
        state_ = kClosing;
      }
      break;
    case kClosing:
      fadeTime_ += param.deltaTime;
      SetAlpha(1.0f - std::min(1.0f, fadeTime_ / kFadeSeconds));
      if (fadeTime_ >= kFadeSeconds) End();
      break;
    default:
      break;
  }
}

void ConditionWindow::Draw(const TaskParam& param) {
  (void)param;
  if (state_ == kWaiting) return;
  if (LayoutAnime::LayAniPackage* package = Package()) package->Draw();
}

void ConditionWindow::GetInformationMessageId(int32_t* messageId, int32_t* hideCount) {
  (void)hideCount;
  *messageId = kHelpLine;
}

void VictoryCondition::Collect(const StageConditions* conditions) {
  if (conditions == nullptr) return;
  const bool eventBattle = IsEventBattle();
  if (!eventBattle) {
    mode_ =
        conditions->GetStatus(StageConditions::kEvent, StageConditions::kCurrentSet) != 0 ? 2 : 1;
  }
  challengeStatus_ =
      conditions->GetStatus(StageConditions::kChallenge, StageConditions::kCurrentSet);
  if (mode_ == 1) {
    upper_.push_back(ConditionLines::Text(*conditions, StageConditions::kEvent, 0));
    mainStatus_ = conditions->GetStatus(StageConditions::kEvent, StageConditions::kCurrentSet);
    lower_.push_back(ConditionLines::Text(*conditions, StageConditions::kChallenge, 0));
    return;
  }
  for (int slot = 0; slot < kMultiSlots; ++slot) {
    const StageConditionRecord* record = conditions->GetRecord(StageConditions::kVictory, slot);
    const std::string text = ConditionLines::Text(*conditions, StageConditions::kVictory, slot);
    if (record != nullptr && record->open && !text.empty()) upper_.push_back(text);
  }
  if (mode_ == 0)
    lower_.push_back(ConditionLines::Text(*conditions, StageConditions::kChallenge, 0));
}

void VictoryCondition::Fill(LayoutAnime::LayAniPackage* package) {
  const char* layout = Layout();
  package->GetNodeSwitch(layout, "EventTypeSwitch")->SetSwitchIndex(mode_, false);
  package->GetNodeBase(layout, "IsVisibleLowerText")->SetVisible(mode_ < 2, false);
  if (mode_ == 2) {
    LayoutAnime::LayoutNodeBase* upper = package->GetNodeBase(layout, "UpperText");
    upper->SetPositionY(kSingleListY, false);
  }
  package->GetNodeSwitch(layout, "MainEventStatus")->SetSwitchIndex(mainStatus_, false);
  package->GetNodeSwitch(layout, "ChallengeEventStatus")->SetSwitchIndex(challengeStatus_, false);
}

void EventCondition::Collect(const StageConditions* conditions) {
  eventBattle_ = IsEventBattle();
  if (conditions == nullptr) return;
  for (int slot = 0; slot < kMultiSlots; ++slot) {
    for (const int kind : {StageConditions::kVictory, StageConditions::kDefeat}) {
      const StageConditionRecord* record = conditions->GetRecord(kind, slot);
      const std::string text = ConditionLines::Text(*conditions, kind, slot);
      if (record == nullptr || !record->open || text.empty()) continue;
      (kind == StageConditions::kVictory ? upper_ : lower_).push_back(text);
    }
  }
  challengeStatus_ =
      conditions->GetStatus(StageConditions::kChallenge, StageConditions::kCurrentSet);
  if (eventBattle_) {
    eventStatus_ = challengeStatus_;
    eventText_ = ConditionLines::Text(*conditions, StageConditions::kChallenge, 0);
  } else {
    eventStatus_ = conditions->GetStatus(StageConditions::kEvent, StageConditions::kCurrentSet);
    eventText_ = ConditionLines::Text(*conditions, StageConditions::kEvent, 0);
    challengeText_ = ConditionLines::Text(*conditions, StageConditions::kChallenge, 0);
  }
}

void EventCondition::Fill(LayoutAnime::LayAniPackage* package) {
  const char* layout = Layout();
  package->GetNodeSwitch(layout, "IsEventBattle")->SetSwitchIndex(eventBattle_ ? 0 : 1, false);
  package->GetNodeBase(layout, "IsVisibleLowerText")->SetVisible(!eventBattle_, false);
  if (!eventBattle_) package->GetNodeBase(layout, "UpperText")->SetPositionY(kEventUpperY, false);
  package->GetNodeSwitch(layout, "EventStatus")->SetSwitchIndex(eventStatus_, false);
  package->GetNodeSwitch(layout, "ChallengeStatus")->SetSwitchIndex(challengeStatus_, false);
  const auto text = [&](const char* name, const std::string& value) {
    LayoutAnime::LayoutNodeScript* node = package->GetNodeScript(layout, name);
    node->visibleLength = ConditionLines::kLowerVisibleLength;
    node->ApplyText(value.c_str());
  };
  text("EventText", eventText_);
  if (!eventBattle_) text("ChallengeText", challengeText_);
}

}  // namespace TMap
