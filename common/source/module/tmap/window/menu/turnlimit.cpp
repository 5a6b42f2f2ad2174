#include "common/source/module/tmap/window/menu/turnlimit.h"

#include <algorithm>
#include <string>

#include "common/source/module/commonlayout/scrolltext.h"
#include "common/source/module/flow/configparameter.h"
#include "common/source/module/tmap/core/data/mapglobals.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/task/layouttask.h"
#include "common/source/module/tmap/core/utility/maptext.h"
#include "common/source/module/tmap/eventscriptrunner.h"
#include "common/source/system/language/language.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/scriptnode.h"
#include "common/source/utility/drawing/layoutanime/scriptstring.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "native/log.h"

namespace TMap {

namespace {

constexpr const char* kLayout = TurnLimit::kLayoutName;
// The layout's animation between the two forms (the expanded form at its
// end).
constexpr int kFormAnimation = 1;
constexpr float kScrollSpeed = 100.0f;
constexpr const char* kConditionTexts[TurnLimit::kKinds] = {
    "VictoryConditionText", "DefeatConditionText", "EventConditionText", "ChallengeConditionText"};
// A limit is set while it lies in 0 .. kUnlimited - 1; a shown number
// starts at 1.
constexpr int32_t kLastLimit = StageConditions::kUnlimited - 1;
constexpr uint8_t kOptionCompact = 1;
constexpr uint8_t kOptionHidden = 2;

// The windows and scenes that take the screen from the panel. The unit
// sortie window (117) opens over the panel's corner with a see-through
// plate: the panel's rows would read through the window's own. The battle
// forecast (4) asks its animation question where the panel's expanded
// rows stand, on every way into a battle: the weapon windows (91, 92) are
// live only while the player's own attack is chosen, not when a
// computer's attack on him is answered.
constexpr uint16_t kCoveringTasks[] = {5,   142, 27,  33,  44,  69,  79,  91,  92,
                                       105, 104, 107, 145, 116, 119, 139, 117, 4};

bool IsSet(int32_t limit) { return limit >= 0 && limit <= kLastLimit; }
bool IsShownNumber(int32_t limit) { return limit >= 1 && limit <= kLastLimit; }

StageConditions* Conditions() {
  TaskRegistry* root = GetRoot();
  return root != nullptr ? root->GetConditions() : nullptr;
}

int32_t CurrentTurn() {
  TaskRegistry* root = GetRoot();
  const auto* stage =
      root != nullptr ? dynamic_cast<const Stage*>(root->FindTask(TaskType::kStage)) : nullptr;
  return stage != nullptr ? stage->GetTurn() : -1;
}

bool IsEventBattle() {
  return StageConditions::IsEventBattleStage(GetCurrentStageRecord().stageNumber);
}

uint8_t PanelOption() { return SystemBuffer::GetConfigParameter().Get(TurnLimit::kOptionByte); }

}  // namespace

TurnLimit::TurnLimit() : Task(kTypeId, false) {}

TurnLimit::~TurnLimit() { LayoutAnime::GetGlobalManager().RemoveLayout(kLayout, false); }

LayoutAnime::LayAniPackage* TurnLimit::Package() const {
  LayoutAnime::LayAniManager& layouts = LayoutAnime::GetGlobalManager();
  return layouts.IsPackageReady(kLayout) ? layouts.FindPackage(kLayout) : nullptr;
}

void TurnLimit::Initialize(const TaskParam& param) {
  (void)param;
  AddMapLayoutPackage(kLayout);
}

StageConditions::Limits TurnLimit::ConditionLimits(int32_t kind) const {
  const StageConditions* conditions = Conditions();
  if (conditions == nullptr) return {};
  return conditions->GetLimits(kind, CurrentTurn());
}

StageConditions::Limits TurnLimit::EffectiveLimits(int32_t kind) const {
  StageConditions::Limits limits = ConditionLimits(kind);
  const auto k = static_cast<size_t>(kind);
  if (firstOverride_[k] >= 0) limits.turns = firstOverride_[k];
  if (secondOverride_[k] >= 0) limits.count = secondOverride_[k];
  return limits;
}

void TurnLimit::SetConditionShown(int32_t kind, bool show) {
  if (kind < 0 || kind >= kKinds) return;
  const auto value = static_cast<uint8_t>(kind);
  const auto at = std::find(kinds_.begin(), kinds_.end(), value);
  bool changed = false;
  if (show && at == kinds_.end()) {
    kinds_.insert(std::upper_bound(kinds_.begin(), kinds_.end(), value), value);
    changed = true;
  } else if (!show && at != kinds_.end()) {
    kinds_.erase(at);
    changed = true;
  }
  if (changed) RefreshTexts();
  UpdateLoops();
}

void TurnLimit::SetLimitOverride(int32_t kind, int32_t first, int32_t second) {
  if (kind < 0 || kind >= kKinds) return;
  firstOverride_[static_cast<size_t>(kind)] = first;
  secondOverride_[static_cast<size_t>(kind)] = second;
  DecideVisibility(kind);
}

uint8_t TurnLimit::GetLimitByte(int32_t kind, int32_t which) const {
  if (kind < 0 || kind >= kKinds) return 0;
  const StageConditions::Limits limits = ConditionLimits(kind);
  return static_cast<uint8_t>((which == 0 ? limits.turns : limits.count) & 0xFF);
}

void TurnLimit::HideReachedLimits() {
  for (int32_t kind = 0; kind < kKinds; ++kind) {
    if (ConditionLimits(kind).turns == 0) SetConditionShown(kind, false);
  }
}

void TurnLimit::RefreshCondition(int32_t kind) {
  if (kind >= 0 && kind < kKinds) DecideVisibility(kind);
}

void TurnLimit::DecideVisibility(int32_t kind) {
  const StageConditions* conditions = Conditions();
  if (conditions == nullptr) return;
  // The expanded form always lists the challenge and, outside the opening
  // event battle, the event condition.
  const bool forced = compact_ == 0 && (kind == StageConditions::kChallenge ||
                                        (kind == StageConditions::kEvent && !IsEventBattle()));
  const uint8_t status = conditions->GetStatus(kind, StageConditions::kCurrentSet);
  const StageConditions::Limits limits = EffectiveLimits(kind);
  if (status == StageConditions::kAchieved || status == StageConditions::kFailed) {
    SetConditionShown(kind, false);
  } else if (status == StageConditions::kPending) {
    SetConditionShown(kind, IsSet(limits.turns) || IsSet(limits.count) || forced);
  }
}

void TurnLimit::SetCompact(bool compactForm) {
  LayoutAnime::LayAniPackage* package = Package();
  if (package == nullptr || state_ == kSetUp || (compact_ != 0) == compactForm) return;
  compact_ = compactForm ? 1 : 0;
  package->SetAnime(kFormAnimation, kLayout, 0.0f, true, false, 1.0f, compactForm);
  for (int32_t kind = 0; kind < kKinds; ++kind) {
    firstOverride_[static_cast<size_t>(kind)] = -1;
    secondOverride_[static_cast<size_t>(kind)] = -1;
    DecideVisibility(kind);
  }
}

void TurnLimit::ApplyOption() { SetCompact(PanelOption() == kOptionCompact); }

std::string TurnLimit::ShownText(int32_t kind) const {
  const StageConditions* conditions = Conditions();
  if (conditions == nullptr || kind < 0 || kind >= kKinds) return {};
  // Victory: the first open slot of three; defeat: of slots 1 and 2 (slot
  // 0 is not summarised); the last one tried when none is open.
  const StageConditionRecord* record = nullptr;
  if (kind == StageConditions::kVictory || kind == StageConditions::kDefeat) {
    for (int32_t slot = kind == StageConditions::kVictory ? 0 : 1; slot < 3; ++slot) {
      record = conditions->GetRecord(kind, slot);
      if (record != nullptr && record->open) break;
    }
  } else {
    record = conditions->GetRecord(kind, 0);
  }
  const auto language = static_cast<size_t>(Language::GetLanguage());
  if (record == nullptr || language >= record->shortTexts.size()) return {};
  // Files without short texts summarise with the full text.
  return !record->shortTexts[language].empty() ? record->shortTexts[language]
                                               : record->texts[language];
}

StageConditions::Limits TurnLimit::GetShownLimits(int32_t kind) const {
  const StageConditions* conditions = Conditions();
  if (conditions == nullptr || kind < 0 || kind >= kKinds) return {};
  StageConditions::Limits limits = ConditionLimits(kind);
  // A condition the script decides shows the limits the script gave.
  if (conditions->IsScriptCondition(kind)) {
    limits.turns = firstOverride_[static_cast<size_t>(kind)];
    limits.count = secondOverride_[static_cast<size_t>(kind)];
  }
  // The script's numbers in the text stand for the row's counts.
  const std::string text = ShownText(kind);
  if (text.find("$i") == std::string::npos) return limits;
  const std::vector<int32_t> numbers = CollectScriptVariables(text.c_str());
  if (numbers.size() >= 2) {
    limits.turns = numbers[0];
    limits.count = numbers[1];
  } else if (numbers.size() == 1) {
    (IsShownNumber(limits.turns) ? limits.turns : limits.count) = numbers[0];
  }
  return limits;
}

void TurnLimit::RefreshTexts() {
  LayoutAnime::LayAniPackage* package = Package();
  if (package == nullptr || Conditions() == nullptr) return;
  for (const uint8_t kind : kinds_) {
    const std::string text = ShownText(kind);
    LayoutAnime::LayoutNodeScript* node = package->GetNodeScript(kLayout, kConditionTexts[kind]);
    node->ApplyText(text.c_str());
    auto& scroller = scrollers_[kind];
    if (scroller == nullptr) {
      scroller = std::make_unique<CommonLayout::ScrollScriptString>(node, kScrollSpeed, false);
    }
    scroller->Setup(0.0f);
    scroller->Reset();
  }
}

int32_t TurnLimit::KindOfEntry(int entry) const {
  const int count = static_cast<int>(kinds_.size());
  if (entry < 0 || entry >= count) return -1;
  return kinds_[static_cast<size_t>(count - 1 - entry)];
}

void TurnLimit::UpdateLoops() {
  LayoutAnime::LayAniPackage* package = Package();
  if (package == nullptr || state_ == kSetUp) return;
  const int count = static_cast<int>(kinds_.size());
  package->GetNodeLoop(kLayout, "LongLoop")->SetLoopCount(count, false);
  package->GetNodeLoop(kLayout, "ShortLoop")->SetLoopCount(count, false);
  const int child = IsEventBattle() ? 0 : 1;
  package->GetNodeSwitch(kLayout, "IsEventBattleLong")->SetSwitchIndex(child, false);
  package->GetNodeSwitch(kLayout, "IsEventBattleShort")->SetSwitchIndex(child, false);
}

void TurnLimit::SetupLongRow(int entry) {
  LayoutAnime::LayAniPackage* package = Package();
  const int32_t kind = KindOfEntry(entry);
  if (package == nullptr || kind < 0) return;
  package->GetNodeSwitch(kLayout, "LongSwitch")->SetSwitchIndex(kind, false);
  package->GetNodeSwitch(kLayout, "LongStrSwitch")->SetSwitchIndex(kind, false);
}

void TurnLimit::SetupShortRow(int entry) {
  LayoutAnime::LayAniPackage* package = Package();
  const int32_t kind = KindOfEntry(entry);
  if (package == nullptr || Conditions() == nullptr || kind < 0) return;
  const StageConditions::Limits limits = GetShownLimits(kind);
  package->GetNodeSwitch(kLayout, "ShortSwitch")->SetSwitchIndex(kind, false);
  const auto number = [&](const char* name, int32_t value) {
    LayoutAnime::LayoutNodeText* text = package->GetNodeText(kLayout, name);
    text->SetVisible(IsShownNumber(value), false);
    if (IsShownNumber(value)) text->SetText(ToFullWidthNumber(value, 0).c_str(), false);
  };
  number("VictoryTurn", limits.turns);
  number("VictoryUnit", limits.count);
}

bool TurnLimit::ShouldHide() const {
  TaskRegistry* root = GetRoot();
  if (root == nullptr || PanelOption() == kOptionHidden) return true;
  const auto* runner =
      dynamic_cast<const EventScriptRunner*>(root->FindTask(TaskType::kEventScriptExecuter));
  if (runner != nullptr && runner->IsLongEvent()) return true;
  for (const uint16_t type : kCoveringTasks) {
    if (root->FindTask(type) != nullptr) return true;
  }
  return false;
}

void TurnLimit::Update(const TaskParam& param) {
  switch (state_) {
    case kSetUp: {
      LayoutAnime::LayAniPackage* package = Package();
      if (package == nullptr) {
        if (!layoutReported_ && LayoutAnime::GetGlobalManager().IsPackageUnavailable(kLayout)) {
          layoutReported_ = true;
          native::Log("## TurnLimit: the layout %s cannot be had; the panel stays hidden\n",
                      kLayout);
        }
        break;
      }
      package->SetVisible(true, kLayout);
      alpha_ = 0.0f;
      ApplyAlpha();
      for (const char* name : {"LongLoop", "ShortLoop"}) {
        LayoutAnime::LayoutNodeLoop* loop = package->GetNodeLoop(kLayout, name);
        loop->SetLoopCount(0, false);
        const bool isLong = name[0] == 'L';
        loop->SetItemCallback([this, loop, isLong](LayoutAnime::LayoutNodeFolder*) {
          if (isLong) {
            SetupLongRow(loop->GetCurrentIndex());
          } else {
            SetupShortRow(loop->GetCurrentIndex());
          }
        });
      }
      package->SetAnime(kFormAnimation, kLayout, 0.0f, false, false, 1.0f, false);
      state_ = kHidden;
      UpdateLoops();
      RefreshTexts();
      SetCompact(PanelOption() == kOptionCompact);
      break;
    }
    case kHidden:
      if (!ShouldHide()) {
        state_ = kFading;
        fadingIn_ = true;
        fadeTime_ = 0.0f;
      }
      break;
    case kShown:
      if (ShouldHide()) {
        state_ = kFading;
        fadingIn_ = false;
        fadeTime_ = 0.0f;
      }
      break;
    case kFading: {
      fadeTime_ += param.deltaTime;
      const float t = std::min(1.0f, fadeTime_ / kFadeSeconds);
      alpha_ = fadingIn_ ? t : 1.0f - t;
      if (t >= 1.0f) state_ = fadingIn_ ? kShown : kHidden;
      ApplyAlpha();
      break;
    }
    default:
      break;
  }
  for (auto& scroller : scrollers_) {
    if (scroller != nullptr) scroller->Update(param.deltaTime);
  }
}

void TurnLimit::ApplyAlpha() {
  if (LayoutAnime::LayAniPackage* package = Package()) {
    package->GetNodeBase(kLayout, "Root")->SetAlpha(alpha_, false);
  }
}

void TurnLimit::Draw(const TaskParam& param) {
  (void)param;
  if (state_ <= kHidden) return;
  if (LayoutAnime::LayAniPackage* package = Package()) package->Draw();
}

}  // namespace TMap
