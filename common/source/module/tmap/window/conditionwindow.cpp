#include "common/source/module/tmap/window/conditionwindow.h"

#include <algorithm>

#include "common/source/module/tmap/core/data/mapglobals.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/task/layouttask.h"
#include "common/source/module/tmap/event/stageconditions.h"
#include "common/source/module/tmap/eventscriptrunner.h"
#include "common/source/module/tmap/window/conditionlines.h"
#include "common/source/system/input/inputstate.h"
#include "common/source/system/input/pointerbuttons.h"
#include "common/source/system/script/luastate.h"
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

// The stages of group 50010 but its first keep the challenge's progress in
// the script's saved table: while their triggered event runs, the window
// writes the challenge's status there and starts its enemy count again.
constexpr int32_t kChallengeTableGroup = 50010;

void WriteChallengeToSaveTable(const StageConditions& conditions) {
  const int32_t stage = GetCurrentStageRecord().stageNumber;
  if (stage / 10 * 10 != kChallengeTableGroup || stage == kChallengeTableGroup + 1) return;
  TaskRegistry* root = GetRoot();
  auto* runner =
      root != nullptr
          ? dynamic_cast<EventScriptRunner*>(root->FindTask(TaskType::kEventScriptExecuter))
          : nullptr;
  if (runner == nullptr || !conditions.IsTriggeredEvent()) return;
  lua_State* thread = runner->CreateGlobalsThread();
  if (thread == nullptr) return;
  // Raw reads and writes: no script code runs outside its instruction budget.
  PushGlobalRaw(thread, "SaveTable");
  if (lua_istable(thread, -1)) {
    lua_pushstring(thread, "Challenge_flag");
    lua_pushinteger(
        thread, conditions.GetStatus(StageConditions::kChallenge, StageConditions::kCurrentSet));
    lua_rawset(thread, -3);
    lua_pushstring(thread, "challenge_ene");
    lua_pushinteger(thread, 0);
    lua_rawset(thread, -3);
  }
  lua_settop(thread, 0);
  runner->ReleaseFunctionThread(thread);
}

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

void VictoryCondition::Collect(StageConditions* conditions) {
  if (conditions == nullptr) return;
  WriteChallengeToSaveTable(*conditions);
  const bool eventBattle = IsEventBattle();
  if (!eventBattle) {
    mode_ =
        conditions->GetStatus(StageConditions::kEvent, StageConditions::kCurrentSet) != 0 ? 2 : 1;
  }
  challengeStatus_ =
      conditions->GetStatus(StageConditions::kChallenge, StageConditions::kCurrentSet);
  if (mode_ == 1) {
    // The event and the challenge are judged again as the window opens.
    const TaskRegistry* root = GetRoot();
    const auto* stage =
        root != nullptr ? dynamic_cast<const Stage*>(root->FindTask(TaskType::kStage)) : nullptr;
    const int32_t turn = stage != nullptr ? stage->GetTurn() : -1;
    mainStatus_ = conditions->Check(StageConditions::kEvent, false, turn);
    challengeStatus_ = conditions->Check(StageConditions::kChallenge, false, turn);
    upper_.push_back(ConditionLines::Text(*conditions, StageConditions::kEvent, 0));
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

void EventCondition::Collect(StageConditions* conditions) {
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
