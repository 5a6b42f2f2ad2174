#include "common/source/module/commonlayout/unitlevelup.h"

#include <algorithm>
#include <cstdlib>

#include "common/source/module/commonlayout/commondialog.h"
#include "common/source/module/commonlayout/scrolltext.h"
#include "common/source/module/commonlayout/statusimage.h"
#include "common/source/module/database/briefingbuffers.h"
#include "common/source/module/database/campaignlists.h"
#include "common/source/module/database/machinespec.h"
#include "common/source/module/database/records.h"
#include "common/source/module/database/stagelist.h"
#include "common/source/module/database/statusrecords.h"
#include "common/source/module/tmap/listcursor.h"
#include "common/source/system/input/pointerbuttons.h"
#include "common/source/system/language/fullwidthnumber.h"
#include "common/source/system/sound/sound.h"
#include "common/source/system/task/basetaskhandler.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layaniobject.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutnode.h"
#include "common/source/utility/drawing/layoutanime/layouttexture.h"
#include "common/source/utility/drawing/layoutanime/spritenodes.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"

namespace CommonLayout {
namespace {

using LayoutAnime::LayoutNodeBase;
using LayoutAnime::LayoutNodeButton;
using LayoutAnime::LayoutNodeLoop;
using LayoutAnime::LayoutNodeSprite;
using LayoutAnime::LayoutNodeSwitch;
using LayoutAnime::LayoutNodeText;

constexpr const char* kLevelupLayout = UnitLevelup::kPackageName;
constexpr const char* kEffectLayout = UnitLevelup::kEffectPackageName;
using Input::kAccelerate;
using Input::kCancel;
using Input::kConfirm;
using Input::kDown;
using Input::kLeft;
using Input::kLeft1;
using Input::kReset;
using Input::kRight;
using Input::kRight1;
using Input::kSecondPointer;
using Input::kUp;
constexpr float kFadeSeconds = 0.3f;
constexpr float kHoldSeconds = 5.0f;
constexpr float kBackgroundAlpha = 0.275f;
constexpr int32_t kHpMaximum = 99900;
constexpr int32_t kOtherMaximum = 999;
constexpr int kResetFrame = 15;
constexpr int kQuestWord = 4;
constexpr int32_t kQuestBit = 2;
// Point buttons: names by button id and their bits.
constexpr const char* kPointButtons[4] = {"L2Button", "LeftButton", "RightButton", "R2Button"};
constexpr uint8_t kPointBits[4] = {UnitLevelup::kL2Bit, UnitLevelup::kLeftBit,
                                   UnitLevelup::kRightBit, UnitLevelup::kR2Bit};
// Hold timer order: Right, Left, R2, L2.
constexpr uint8_t kTimerBits[4] = {UnitLevelup::kRightBit, UnitLevelup::kLeftBit,
                                   UnitLevelup::kR2Bit, UnitLevelup::kL2Bit};

void PlayLevelupSound(const char* name) { Sound::Specific::GetSe().Play(name, nullptr); }

std::string LevelupNumber(int32_t value) {
  return Language::ToFullWidthNumber(value, 1, false, true);
}

}  // namespace

UnitLevelup::UnitLevelup(Military::Machine* machine, int32_t levelBefore, int32_t priority,
                         bool onMap)
    : machine_(machine), levelBefore_(levelBefore), priority_(priority), onMap_(onMap) {}

UnitLevelup::~UnitLevelup() = default;

int32_t UnitLevelup::CurrentValue(int p) const {
  if (machine_ == nullptr) return 0;
  switch (p) {
    case 0:
      return machine_->getBaseHp();
    case 1:
      return machine_->getBaseEn();
    case 2:
      return machine_->getBaseAttack();
    case 3:
      return machine_->getBaseDefense();
    case 4:
      return machine_->getBaseMobility();
    default:
      return 0;
  }
}

int32_t UnitLevelup::SpecValue(int p) const {
  if (machine_ == nullptr || !machine_->spec) return 0;
  const Database::MachineSpec& spec = machine_->spec;
  switch (p) {
    case 0:
      return spec.GetBaseHp();
    case 1:
      return spec.GetBaseEn();
    case 2:
      return spec.GetBaseAttack();
    case 3:
      return spec.GetBaseDefense();
    case 4:
      return spec.GetBaseMobility();
    default:
      return 0;
  }
}

int32_t UnitLevelup::Allocation(int p) const {
  return Briefing::GetMachineGrowthPoint(p, machine_);
}

void UnitLevelup::SetAllocation(int p, int32_t value) {
  Briefing::SetMachineGrowthPoint(p, machine_, value);
}

bool UnitLevelup::AtMaximum(int p) const {
  const int32_t most = p == 0 ? kHpMaximum : kOtherMaximum;
  return CurrentValue(p) + steps_[p] * perStep_[p] >= most;
}

int32_t UnitLevelup::Removable(int p) const {
  return resetFlags_[p] ? Allocation(p) : Allocation(p) - initialAllocation_[p];
}

std::pair<int32_t, int32_t> UnitLevelup::GetParameterValue(int p) const {
  if (p < 0 || p >= kParameters) return {0, 0};
  const int32_t spec = SpecValue(p);
  return {spec, CurrentValue(p) + steps_[p] * perStep_[p] - spec};
}

int32_t UnitLevelup::GetStepCost(int p) const {
  if (p < 0 || p >= kParameters) return 1;
  int32_t value = CurrentValue(p) + steps_[p] * perStep_[p];
  if (p == 0) value /= 100;
  return Database::GetLevelBonusValue(value);
}

int32_t UnitLevelup::GetPartialPoints(int p, int32_t points) const {
  if (p < 0 || p >= kParameters) return 0;
  int32_t value = SpecValue(p);
  int32_t step = perStep_[p];
  if (p == 0) {
    value /= 100;
    step /= 100;
  }
  int32_t sum = 0;
  int32_t cost = 0;
  while (sum < points) {
    cost = Database::GetLevelBonusValue(value);
    // A cost list that gives nothing would never reach the points.
    if (cost <= 0) return points - sum;
    value += step;
    sum += cost;
  }
  return sum != points ? points - (sum - cost) : 0;
}

void UnitLevelup::SetNumber(const char* node, int32_t value) {
  if (auto* text = package_->FindNodeOfClass<LayoutNodeText>(kLevelupLayout, node))
    text->SetTextString(LevelupNumber(value), false);
}

void UnitLevelup::SetRootAlpha(float alpha) {
  if (LayoutNodeBase* root = package_->FindNode(kLevelupLayout, "Root"))
    root->SetAlpha(alpha, false);
}

void UnitLevelup::AddPoints(int32_t amount) {
  if (cursor_ < 0 || cursor_ >= kParameters) return;
  const int p = cursor_;
  if (amount > 0 && AtMaximum(p)) return;
  PlayLevelupSound("sa00130.hqa");
  const int d = amount > 0 ? 1 : -1;
  workingStepCost_ = shownStepCost_[p];
  workingPartial_ = shownPartial_[p];
  const int16_t startSteps = steps_[p];
  bool gained = false;
  while (amount != 0) {
    const int32_t allocation = Allocation(p);
    if ((d < 0 && allocation == 0) || (d > 0 && remaining_ <= 0)) break;
    if (static_cast<uint32_t>(std::abs(startSteps - steps_[p])) >=
        static_cast<uint32_t>(stepLimit_))
      break;
    remaining_ -= d;
    workingPartial_ += d;
    SetAllocation(p, allocation + d);
    if (workingPartial_ == workingStepCost_) {
      ++steps_[p];
      workingStepCost_ = GetStepCost(p);
      workingPartial_ = 0;
      gained = true;
      if (AtMaximum(p)) break;
    } else if (workingPartial_ < 0) {
      --steps_[p];
      workingStepCost_ = GetStepCost(p);
      workingPartial_ = workingStepCost_ - 1;
    }
    amount -= d;
  }
  if (package_ != nullptr) SetNumber("PointValue", remaining_);
  if (!gained) {
    shownStepCost_[p] = workingStepCost_;
    shownPartial_[p] = workingPartial_;
    return;
  }
  // The effect shows the step being completed; its gauge is full until
  // the effect ends.
  --steps_[p];
  shownStepCost_[p] = GetStepCost(p);
  if (effect_ != nullptr) {
    if (LayoutNodeBase* root = effect_->FindNode(kEffectLayout, "Root"))
      root->SetPosition(436.0f, 639.0f + 48.0f * static_cast<float>(p), false);
    if (auto* loop = effect_->FindNodeOfClass<LayoutNodeLoop>(kEffectLayout, "EffectLoop"))
      loop->SetLoopCount(shownStepCost_[p], false);
    effect_->StartAnime(0, kEffectLayout, 1.0f, false);
  }
  if (workingPartial_ == 0) shownPartial_[p] = shownStepCost_[p];
  effectRow_ = p;
  state_ = kEffect;
}

void UnitLevelup::UpdateHoldTimers(float dt) {
  activeHoldBit_ = 0;
  for (int i = 0; i < 4; ++i) {
    if ((heldBits_ & kTimerBits[i]) == 0) continue;
    activeHoldBit_ = kTimerBits[i];
    holdTimers_[i] += dt;
    for (int j = 0; j < 4; ++j)
      if (j != i) holdTimers_[j] = 0.0f;
    return;
  }
}

bool UnitLevelup::Open() {
  LayoutAnime::LayAniManager& manager = LayoutAnime::GetGlobalManager();
  LayoutAnime::LayAniPackage* package = manager.FindPackage(kPackageName);
  LayoutAnime::LayAniPackage* effect = manager.FindPackage(kEffectPackageName);
  if (package == nullptr || effect == nullptr || !package->IsReady() || !effect->IsReady())
    return false;
  package_ = package;
  effect_ = effect;

  package_->SetLoop(true, nullptr);
  package_->SetAnime(0, nullptr, 0.0f, false, true, 1.0f, false);
  package_->StartAnime(-1, nullptr, 1.0f, false);
  if (LayoutNodeBase* root = package_->FindNode(kLevelupLayout, "Root")) {
    root->SetPriority(priority_, false);
    root->SetAlpha(0.0f, false);
  }
  LayoutNodeText* name = package_->FindNodeOfClass<LayoutNodeText>(kLevelupLayout, "UnitName");
  if (name != nullptr && machine_ != nullptr)
    name->SetTextString(machine_->getName() != nullptr ? machine_->getName() : "", false);
  marquee_ = std::make_unique<ScrollText>(name, 100.0f, false);
  marquee_->Setup(20.0f);
  marquee_->Reset();

  const int32_t level = machine_ != nullptr ? machine_->level : 0;
  if (auto* map = package_->FindNodeOfClass<LayoutNodeSwitch>(kLevelupLayout, "IsMap"))
    map->SetSwitchIndex(onMap_ ? 0 : 1, false);
  SetNumber("BeforeLevel", levelBefore_);
  SetNumber("BriefingLevel", level);
  if (level != levelBefore_) SetNumber("AfterLevel", level);
  for (const char* node : {"LevelupHeader", "AfterLevelFolder"})
    if (LayoutNodeBase* folder = package_->FindNode(kLevelupLayout, node))
      folder->SetVisible(levelBefore_ < level, false);
  if (LayoutNodeBase* scale = package_->FindNode(kLevelupLayout, "ScaleFolder"))
    scale->SetScale(1.0f, 1.0f);
  if (LayoutNodeBase* animation = package_->FindNode(kLevelupLayout, "LevelupAnimation"))
    animation->SetVisible(false, false);

  const Database::MachineGrowthRow growth =
      machine_ != nullptr ? machine_->getGrowthRow(true) : Database::MachineGrowthRow();
  perStep_[0] = static_cast<int16_t>(growth.GetHp());
  perStep_[1] = growth.GetEn();
  perStep_[2] = growth.GetAttack();
  perStep_[3] = growth.GetDefense();
  perStep_[4] = growth.GetMobility();
  const bool warship = machine_ != nullptr && machine_->isWarship();
  remaining_ = warship ? Briefing::BBWarshipList::GetUnitGetPoint(machine_)
                       : Briefing::BBUnitList::GetUnitGetPoint(machine_);
  resetCost_ = 0;
  for (int i = 0; i < kParameters; ++i) {
    steps_[i] = 0;
    resetFlags_[i] = false;
    initialAllocation_[i] = Allocation(i);
    remaining_ -= initialAllocation_[i];
    resetCost_ += kResetPricePerPoint * initialAllocation_[i];
    initialPartial_[i] = shownPartial_[i] = GetPartialPoints(i, initialAllocation_[i]);
    shownStepCost_[i] = GetStepCost(i);
  }

  SetNumber("PointValue", remaining_);
  if (auto* rows = package_->FindNodeOfClass<LayoutNodeLoop>(kLevelupLayout, "StatusLoop"))
    rows->SetItemCallback([this](LayoutAnime::LayoutNodeFolder* loop) {
      OnStatusItem(static_cast<LayoutNodeLoop*>(loop)->GetCurrentIndex());
    });
  if (auto* pips = package_->FindNodeOfClass<LayoutNodeLoop>(kLevelupLayout, "GaugeLoop"))
    pips->SetItemCallback([this](LayoutAnime::LayoutNodeFolder* loop) {
      auto* rows = package_->FindNodeOfClass<LayoutNodeLoop>(kLevelupLayout, "StatusLoop");
      OnGaugeItem(rows != nullptr ? rows->GetCurrentIndex() : 0,
                  static_cast<LayoutNodeLoop*>(loop)->GetCurrentIndex());
    });
  if (auto* picture = package_->FindNodeOfClass<LayoutNodeSwitch>(kLevelupLayout, "UnitTexSwitch"))
    picture->SetSwitchIndex(warship ? 0 : 1, false);

  if (LayoutNodeBase* backdrop = package_->FindNode(kLevelupLayout, "R3Dialog")) {
    backdrop->SetVisible(true, false);
    backdrop->SetAlpha(0.0f, false);
  }
  const int32_t capital = Briefing::GetCapital();
  const bool short_ = capital < resetCost_;
  if (auto* enable = package_->FindNodeOfClass<LayoutNodeSwitch>(kLevelupLayout, "IsEnableReset"))
    enable->SetSwitchIndex(short_ ? 1 : 0, false);
  if (short_) {
    SetNumber("RedCost", resetCost_);
    SetNumber("RemainCapital", capital);
  } else {
    SetNumber("Cost", resetCost_);
    SetNumber("RemainCapital", capital - resetCost_);
  }

  if (auto* next = package_->FindNodeOfClass<LayoutNodeButton>(kLevelupLayout, "NextButton")) {
    next->SetAutoState(true);
    next->SetReleaseCallback([this](LayoutNodeButton*, unsigned int mask) { OnNextRelease(mask); });
    next->SetCursorEnterCallback([this](LayoutNodeButton*) { OnNextEnter(); });
  }
  if (auto* status = package_->FindNodeOfClass<LayoutNodeButton>(kLevelupLayout, "StatusButton")) {
    status->SetAutoState(false);
    status->SetCursorEnterCallback([this](LayoutNodeButton*) {
      if (auto* rows = package_->FindNodeOfClass<LayoutNodeLoop>(kLevelupLayout, "StatusLoop"))
        OnStatusEnter(rows->GetCurrentIndex());
    });
  }
  if (auto* reset = package_->FindNodeOfClass<LayoutNodeButton>(kLevelupLayout, "R3Button")) {
    reset->SetClickCallback([this](LayoutNodeButton*, unsigned int mask) { OnResetClick(mask); });
    reset->SetAutoState(true);
    reset->SetButtonEnabled(resetCost_ >= 1);
    reset->SetHitTestEnabled(resetCost_ >= 1);
  }
  for (int id = 0; id < 4; ++id) {
    auto* button = package_->FindNodeOfClass<LayoutNodeButton>(kLevelupLayout, kPointButtons[id]);
    if (button == nullptr) continue;
    button->SetAutoState(false);
    button->SetHoldCallback(
        [this, id](LayoutNodeButton*, unsigned int mask) { OnPointButtonHold(id, mask); });
    button->SetReleaseCallback(
        [this](LayoutNodeButton*, unsigned int mask) { OnPointButtonRelease(mask); });
    button->SetCursorLeaveCallback([this](LayoutNodeButton*) { OnPointButtonLeave(); });
  }
  if (LayoutAnime::LayAniPackage* close = package_->FindSubPackage("Xmark_button")) {
    for (const auto& [layoutName, layout] : close->GetLayouts()) {
      if (auto* button = close->FindNodeOfClass<LayoutNodeButton>(layoutName.c_str(), "Button")) {
        button->SetReleaseCallback(
            [this](LayoutNodeButton*, unsigned int mask) { OnCloseRelease(mask); });
        button->SetAutoState(true);
      }
    }
  }
  if (LayoutAnime::LayAniPackage* cursor = package_->FindSubPackage("cursor_anime")) {
    cursor->SetFollowsHost(false);
    cursor->SetAnime(0, nullptr, 0.0f, false, true, 1.0f, false);
    cursor->SetLoop(true, nullptr);
    cursor->StartAnime(-1, nullptr, 1.0f, false);
  }
  if (LayoutNodeBase* root = effect_->FindNode(kEffectLayout, "Root"))
    root->SetPriority(priority_ + 100, false);
  effect_->SetLoop(false, nullptr);
  effect_->StopAnime(nullptr);
  PlayLevelupSound("sa00200.hqa");

  pictures_ = std::make_unique<LayoutAnime::LayoutTexture>(50.0f);
  if (machine_ != nullptr) {
    const StatusImageKind kind = warship ? 12 : 0;
    pictureName_ = GetStatusImageName(kind, machine_->getSpecId());
    picturePath_ = GetStatusImagePath(kind, machine_->getSpecId());
    pictures_->AddTxd(picturePath_.c_str(), 1, true);
  }
  state_ = kPicture;
  return true;
}

void UnitLevelup::LoadPicture(float dt) {
  pictures_->Update(dt);
  const auto [texture, opacity] = pictures_->GetTexture(pictureName_.c_str());
  if (texture == nullptr) {
    // Still loading while its dictionary is neither loaded nor failed.
    const std::string key = LayoutAnime::DictionaryKey(picturePath_);
    const std::string file =
        LayoutAnime::DictionaryKey(picturePath_.substr(picturePath_.find_last_of('/') + 1));
    for (const std::string& k : {key, file}) {
      if (!pictures_->HasDictionary(k)) continue;
      LayoutAnime::DecorateTexture* dictionary = pictures_->FindDictionary(k);
      if (!dictionary->IsLoaded() && !dictionary->IsFailed()) return;
    }
  } else {
    const bool warship = machine_->isWarship();
    if (auto* front = package_->FindNodeOfClass<LayoutNodeSprite>(kLevelupLayout,
                                                                  warship ? "WsTxd" : "MsTxd"))
      front->SetTexture(texture, front->GetColor().a, false);
    if (auto* back = package_->FindNodeOfClass<LayoutNodeSprite>(kLevelupLayout,
                                                                 warship ? "WsTxdBg" : "MsTxdBg"))
      back->SetTexture(texture, kBackgroundAlpha, true);
  }
  state_ = kFadingIn;
}

void UnitLevelup::OpenDialog(const char* text, bool twoButtons, int32_t state) {
  if (twoButtons) {
    dialog_ = std::make_unique<CommonDialog>(priority_ + 1000, text, 1, kConfirm, 2, kCancel,
                                             CommonDialog::DefaultPosition,
                                             CommonDialog::DefaultPosition, true, true);
  } else {
    dialog_ = std::make_unique<CommonDialog>(priority_ + 1000, text, 1, kConfirm,
                                             CommonDialog::DefaultPosition,
                                             CommonDialog::DefaultPosition, true, true);
  }
  state_ = state;
}

void UnitLevelup::HandleInput(const TaskUpdateParam& param) {
  const Input::ButtonState buttons =
      param.buttons != nullptr ? *param.buttons : Input::ButtonState{};
  const Input::MouseState mouse = param.mouse != nullptr ? *param.mouse : Input::MouseState{};
  UpdateHoldTimers(param.deltaTime);
  const bool accelerate = (buttons.held & kAccelerate) != 0;
  auto take = [](uint8_t* bits, uint8_t bit) {
    const bool set = (*bits & bit) != 0;
    *bits = static_cast<uint8_t>(*bits & ~bit);
    return set;
  };

  if (TMap::StepListCursor(&cursor_, kNextPlace + 1, buttons, kUp, kDown, false) != 0) {
    PlayLevelupSound("sa00140.hqa");
  } else if ((buttons.IsTriggered(kReset) || take(&clickRequests_, kResetClick)) && !onMap_ &&
             resetCost_ >= 1) {
    const bool enough = Briefing::GetCapital() >= resetCost_;
    OpenDialog(enough ? kResetQuestion : kNoCapitalNotice, enough,
               enough ? kResetDialog : kNoCapitalDialog);
    PlayLevelupSound("sa00010.hqa");
  } else if (buttons.IsTriggered(kCancel) || (mouse.released & kSecondPointer) != 0 ||
             take(&clickRequests_, kCloseClick)) {
    bool unchanged = true;
    for (int i = 0; i < kParameters; ++i)
      unchanged = unchanged && Allocation(i) == initialAllocation_[i];
    if (!onMap_ && unchanged) {
      state_ = kClosing;
    } else {
      OpenDialog(kCancelQuestion, true, kCancelDialog);
    }
    PlayLevelupSound("sa00040.hqa");
  } else if (cursor_ < kParameters) {
    const int p = cursor_;
    const int32_t removable = Removable(p);
    if ((buttons.repeat & kRight) != 0 || take(&holdRequests_, kRightBit)) {
      const bool fast = holdTimers_[0] > kHoldSeconds || accelerate;
      stepLimit_ = fast ? 1 : -1;
      AddPoints(fast ? remaining_ : 1);
    } else if ((buttons.repeat & kLeft) != 0 || take(&holdRequests_, kLeftBit)) {
      const bool fast = holdTimers_[1] > kHoldSeconds || accelerate;
      stepLimit_ = fast ? 1 : -1;
      if (removable >= 1) AddPoints(fast ? -removable : -std::min(removable, 1));
    } else if ((buttons.repeat & kRight1) != 0 || take(&holdRequests_, kR2Bit)) {
      stepLimit_ = holdTimers_[2] > kHoldSeconds || accelerate ? 100 : 10;
      AddPoints(remaining_);
    } else if ((buttons.repeat & kLeft1) != 0 || take(&holdRequests_, kL2Bit)) {
      stepLimit_ = holdTimers_[3] > kHoldSeconds || accelerate ? 100 : 10;
      if (removable > 0) AddPoints(-removable);
    } else if (buttons.IsTriggered(kConfirm)) {
      cursor_ = kNextPlace;
    }
  } else if (buttons.IsTriggered(kConfirm) || take(&clickRequests_, kNextClick)) {
    cancelled_ = false;
    PlayLevelupSound("sa00010.hqa");
    state_ = kClosing;
  }
  if (package_ != nullptr)
    if (auto* next = package_->FindNodeOfClass<LayoutNodeButton>(kLevelupLayout, "NextButton"))
      next->SetButtonState(cursor_ == kNextPlace ? 2 : 0);
}

void UnitLevelup::StartReset() {
  if (auto* reset = package_->FindNodeOfClass<LayoutNodeButton>(kLevelupLayout, "R3Button")) {
    reset->SetButtonState(1);
    reset->SetButtonEnabled(false);
    reset->SetHitTestEnabled(false);
  }
  package_->SetLoop(false, kLevelupLayout);
  package_->SetAnime(1, kLevelupLayout, 0.0f, true, false, 1.0f, false);
  package_->StartAnime(0, kLevelupLayout, 1.0f, false);
  if (LayoutNodeBase* backdrop = package_->FindNode(kLevelupLayout, "R3Dialog"))
    backdrop->SetVisible(false, false);
  if (auto* text = package_->FindNodeOfClass<LayoutNodeText>(kLevelupLayout, "EffectText"))
    text->SetTextString(LevelupNumber(remaining_), false);
  resetApplied_ = true;
  state_ = kResetAnimation;
}

void UnitLevelup::RunDialog(const TaskUpdateParam& param) {
  if (dialog_ == nullptr) {
    // A missing dialog counts as answered.
    if (state_ == kCancelDialog) {
      cancelled_ = true;
      state_ = kClosing;
    } else {
      state_ = kInput;
    }
    return;
  }
  if (state_ != kCancelDialog)
    if (LayoutNodeBase* backdrop = package_->FindNode(kLevelupLayout, "R3Dialog"))
      backdrop->SetAlpha(dialog_->GetFadeRate(), false);
  const int8_t answer = dialog_->Update(param);
  if (answer == 0) return;
  dialog_.reset();
  switch (state_) {
    case kCancelDialog:
      if (answer == 1) {
        cancelled_ = true;
        state_ = kClosing;
      } else {
        state_ = kInput;
      }
      break;
    case kResetDialog:
      if (answer == 1) {
        StartReset();
      } else {
        state_ = kInput;
      }
      break;
    default:
      state_ = kInput;
      break;
  }
}

void UnitLevelup::Apply() {
  if (cancelled_) {
    for (int i = 0; i < kParameters; ++i) SetAllocation(i, initialAllocation_[i]);
    return;
  }
  if (resetApplied_) {
    stepLimit_ = -1;
    const int cursor = cursor_;
    for (int i = 0; i < kParameters; ++i) {
      cursor_ = i;
      AddPoints(-Allocation(i));
      resetFlags_[i] = true;
    }
    cursor_ = cursor;
    Briefing::SetCapital(Briefing::GetCapital() - resetCost_);
    resetCost_ = 0;
    // Taking points back never plays a step effect.
    state_ = kClosing;
  }
  if (machine_ != nullptr) {
    machine_->setHp(machine_->hpPoints + steps_[0] * perStep_[0]);
    machine_->setEn(machine_->enPoints + steps_[1] * perStep_[1]);
    machine_->attackPoints += steps_[2] * perStep_[2];
    machine_->defensePoints += steps_[3] * perStep_[3];
    machine_->mobilityPoints += steps_[4] * perStep_[4];
  }
  bool changed = false;
  for (int i = 0; i < kParameters; ++i) changed = changed || Allocation(i) != initialAllocation_[i];
  if (changed && Database::FindQuest(kQuestId)) {
    Briefing::QuestStatusBuffer::SetFreeBuffer(
        kQuestWord, Briefing::QuestStatusBuffer::GetFreeBuffer(kQuestWord) | kQuestBit);
  }
}

void UnitLevelup::Close(float dt) {
  timer_ += dt;
  SetRootAlpha(std::max(0.0f, 1.0f - timer_ / kFadeSeconds));
  if (!cancelled_ && !resetApplied_)
    if (LayoutNodeBase* scale = package_->FindNode(kLevelupLayout, "ScaleFolder")) {
      const float s = 1.0f + timer_ * 0.5f / kFadeSeconds;
      scale->SetScale(s, s);
    }
  if (timer_ <= kFadeSeconds) return;
  timer_ = 0.0f;
  SetRootAlpha(0.0f);
  Apply();
  state_ = kFinished;
}

void UnitLevelup::Update(const TaskUpdateParam* param) {
  const TaskUpdateParam none{};
  const TaskUpdateParam& frame = param != nullptr ? *param : none;
  const float dt = frame.deltaTime;
  if (marquee_ != nullptr) marquee_->Update(dt);
  switch (state_) {
    case kWaiting:
      Open();
      break;
    case kPicture:
      LoadPicture(dt);
      if (state_ != kFadingIn) break;
      [[fallthrough]];
    case kFadingIn:
      timer_ += dt;
      SetRootAlpha(std::min(1.0f, timer_ / kFadeSeconds));
      if (timer_ > kFadeSeconds) {
        SetRootAlpha(1.0f);
        timer_ = 0.0f;
        state_ = kInput;
      }
      break;
    case kInput:
      HandleInput(frame);
      break;
    case kClosing:
      Close(dt);
      break;
    case kEffect:
      if (effect_ == nullptr || !effect_->IsAnimePlaying(kEffectLayout)) {
        ++steps_[effectRow_];
        shownStepCost_[effectRow_] = GetStepCost(effectRow_);
        shownPartial_[effectRow_] = workingPartial_;
        state_ = kInput;
      }
      break;
    case kCancelDialog:
    case kResetDialog:
    case kNoCapitalDialog:
      RunDialog(frame);
      break;
    case kResetAnimation:
      if (package_->IsAnimePlaying(kLevelupLayout) &&
          package_->GetCurrentFrame(kLevelupLayout) < kResetFrame)
        break;
      timer_ = 0.0f;
      package_->SetAnime(0, kLevelupLayout, 0.0f, true, false, 1.0f, false);
      {
        int32_t free = remaining_;
        for (int i = 0; i < kParameters; ++i) free += Allocation(i);
        SetNumber("PointValue", free);
      }
      state_ = kClosing;
      break;
    default:
      break;
  }
}

void UnitLevelup::OnStatusItem(int r) {
  if (package_ == nullptr || r < 0 || r >= kParameters) return;
  if (auto* status = package_->FindNodeOfClass<LayoutNodeButton>(kLevelupLayout, "StatusButton"))
    status->SetButtonState(r == cursor_ ? 2 : 0);
  if (LayoutNodeBase* folder = package_->FindNode(kLevelupLayout, "ResetFolder"))
    folder->SetVisible(false, false);
  for (int id = 0; id < 4; ++id) {
    auto* button = package_->FindNodeOfClass<LayoutNodeButton>(kLevelupLayout, kPointButtons[id]);
    if (button == nullptr) continue;
    const bool pressed = r == cursor_ && ((activeHoldBit_ | heldBits_) & kPointBits[id]) != 0;
    button->SetButtonState(pressed ? 4 : 0);
  }
  SetNumber("InputPointValue", Allocation(r));
  const auto [spec, increase] = GetParameterValue(r);
  const int32_t value = spec + increase;
  const int32_t level = perStep_[r] < 1 ? 0 : increase / perStep_[r];
  for (const char* node : {"IsEnableParameter", "IsParameterUp"})
    if (auto* choice = package_->FindNodeOfClass<LayoutNodeSwitch>(kLevelupLayout, node))
      choice->SetSwitchIndex(steps_[r] < 1 ? 1 : 0, false);
  const int32_t before = value - steps_[r] * perStep_[r];
  if (steps_[r] < 1) {
    SetNumber("StatusNormal", before);
    SetNumber("BaseStatus", value);
    SetNumber("NormalValuePerLevel", level);
  } else {
    SetNumber("StatusTotal", before);
    SetNumber("AddStatus", value);
    SetNumber("AddValuePerLevel", level);
  }
}

void UnitLevelup::OnGaugeItem(int r, int i) {
  if (package_ == nullptr || r < 0 || r >= kParameters) return;
  auto* pip = package_->FindNodeOfClass<LayoutNodeSwitch>(kLevelupLayout, "GaugeSwitch");
  if (pip == nullptr) return;
  int child = 0;
  if (i >= shownPartial_[r]) {
    child = i < shownStepCost_[r] ? 1 : 0;
  } else if (resetFlags_[r] || steps_[r] > 0) {
    child = 3;
  } else if (steps_[r] == 0) {
    child = i >= initialPartial_[r] ? 3 : 2;
  } else {
    child = 2;
  }
  pip->SetSwitchIndex(child, false);
}

void UnitLevelup::OnStatusEnter(int row) {
  if (state_ == kInput && row >= 0 && row < kParameters) cursor_ = row;
}

void UnitLevelup::OnNextEnter() {
  if (state_ == kInput) cursor_ = kNextPlace;
}

void UnitLevelup::OnNextRelease(uint32_t mask) {
  if (state_ == kInput && mask == 1) clickRequests_ |= kNextClick;
}

void UnitLevelup::OnResetClick(uint32_t mask) {
  if (state_ == kInput && mask == 1 && !onMap_) clickRequests_ |= kResetClick;
}

void UnitLevelup::OnCloseRelease(uint32_t mask) {
  if (state_ == kInput && mask == 1) clickRequests_ |= kCloseClick;
}

void UnitLevelup::OnPointButtonHold(int buttonId, uint32_t mask) {
  if (state_ != kInput || mask != 1 || buttonId < 0 || buttonId > 3) return;
  heldBits_ |= kPointBits[buttonId];
  holdRequests_ |= kPointBits[buttonId];
}

void UnitLevelup::OnPointButtonRelease(uint32_t mask) {
  if (mask != 1) return;
  heldBits_ = 0;
  for (float& timer : holdTimers_) timer = 0.0f;
}

void UnitLevelup::OnPointButtonLeave() { heldBits_ = 0; }

void UnitLevelup::Draw() {
  if (package_ != nullptr && state_ > kPicture) package_->Draw();
  if (effect_ != nullptr && state_ == kEffect) effect_->Draw();
  if (dialog_ != nullptr) dialog_->Draw();
}

void UnitLevelup::Release() {
  if (package_ != nullptr && package_->IsReady()) {
    for (const char* node : {"WsTxd", "MsTxd"})
      if (auto* sprite = package_->FindNodeOfClass<LayoutNodeSprite>(kLevelupLayout, node))
        sprite->SetTexture(static_cast<dav::Texture*>(nullptr), sprite->GetColor().a, false);
    for (const char* node : {"WsTxdBg", "MsTxdBg"})
      if (auto* sprite = package_->FindNodeOfClass<LayoutNodeSprite>(kLevelupLayout, node))
        sprite->SetTexture(static_cast<dav::Texture*>(nullptr), kBackgroundAlpha, true);
  }
  if (marquee_ != nullptr) marquee_->Reset();
  pictures_.reset();
  marquee_.reset();
  dialog_.reset();
}

}  // namespace CommonLayout
