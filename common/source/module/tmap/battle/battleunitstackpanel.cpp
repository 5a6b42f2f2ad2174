// The forecast panel of the battle unit stack: its set-up on the layout
// "battleConfirmation", the loop callbacks that fill it while it draws,
// and its fades; and the unit panel filler that the forecast shares with
// the reaction window (BattleConfirmation::FillSideInfo, FillAbilityRow).

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "common/source/module/commonlayout/scrolltext.h"
#include "common/source/module/database/army.h"
#include "common/source/module/database/specid.h"
#include "common/source/module/tmap/battle/battleconfirmation.h"
#include "common/source/module/tmap/battle/battleunitstack.h"
#include "common/source/module/tmap/core/timing/timingmanager.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/core/utility/maptext.h"
#include "common/source/system/drawing/texturecache.h"
#include "common/source/system/input/pointerbuttons.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/spritenodes.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"

namespace TMap {

namespace {

using LayoutAnime::LayAniPackage;
using LayoutAnime::LayoutNodeBase;
using LayoutAnime::LayoutNodeButton;

// The animation clocks of the panel and the arrows' blink.
constexpr float kClockASeconds = 1.0010f;
constexpr float kClockBSeconds = 1.5015f;
constexpr float kBlinkSeconds = 1.0010f;
// Alpha x 255 bounds of the fades.
constexpr float kOpaque = 255.0f;
constexpr float kSideShownAbove = 254.0f;
constexpr float kSideHiddenBelow = 1.0f;
// The battle-animation buttons' texture controllers.
constexpr int kOnButtonTexIndex = 0;
constexpr int kOffButtonTexIndex = 3;
// The hit rate's sign after the number.
constexpr const char* kPercentSign = "％";
constexpr uint8_t kAttackAction = Combat::kWeaponAttack;
// The unit name's marquee: layout units a second, and the gap left after
// the end of the name.
constexpr float kNameMarqueeSpeed = 100.0f;
constexpr float kNameMarqueeMargin = 0.0f;

const Unit* PanelUnit(const GameState::MapUnit* unit) { return dynamic_cast<const Unit*>(unit); }

Drawing::TextureCache::Entry ChipOf(const Database::SpecId& id) {
  return Drawing::TextureCache::Get(Database::formatSpecId(id));
}

// The first node of that name below `parent` (depth first), or null: the
// two halves share their nodes' names.
LayoutNodeBase* FindBelow(LayoutNodeBase* parent, const char* name) {
  if (parent == nullptr) return nullptr;
  for (LayoutNodeBase* child : parent->GetChildren()) {
    if (child == nullptr) continue;
    if (std::strcmp(child->GetName(), name) == 0) return child;
    if (LayoutNodeBase* found = FindBelow(child, name)) return found;
  }
  return nullptr;
}

template <typename T>
T* FindBelowAs(LayoutNodeBase* parent, const char* name) {
  return LayoutAnime::AsNodeOfClass<T>(FindBelow(parent, name));
}

void SetTextBelow(LayoutNodeBase* parent, const char* name, const std::string& text) {
  if (auto* node = FindBelowAs<LayoutAnime::LayoutNodeText>(parent, name))
    node->SetTextString(text, false);
}

void SetVisibleBelow(LayoutNodeBase* parent, const char* name, bool visible) {
  if (LayoutNodeBase* node = FindBelow(parent, name)) node->SetVisible(visible, false);
}

void SetSwitchBelow(LayoutNodeBase* parent, const char* name, int index) {
  if (auto* node = FindBelowAs<LayoutAnime::LayoutNodeSwitch>(parent, name))
    node->SetSwitchIndex(index, false);
}

void SetIconBelow(LayoutNodeBase* parent, const char* name,
                  const Drawing::TextureCache::Entry& icon) {
  if (auto* node = FindBelowAs<LayoutAnime::LayoutNodeSprite>(parent, name))
    node->SetTextureRef(icon, true);
}

// A gauge is its fill, scaled to the share left.
void SetGaugeBelow(LayoutNodeBase* parent, const char* name, int32_t value, int32_t max) {
  LayoutNodeBase* node = FindBelow(parent, name);
  if (node == nullptr) return;
  const float share =
      max > 0 ? std::clamp(static_cast<float>(value) / static_cast<float>(max), 0.0f, 1.0f) : 0.0f;
  node->SetScaleX(share);
}

std::string HitRateText(uint8_t rate) { return ToFullWidthNumber(rate, 0) + kPercentSign; }

uint8_t PanelArmyIndex(const Unit* unit) {
  return unit != nullptr ? Army::indexOf(unit->GetForce()) : Army::kNone;
}

const char* NameOf(const char* name) { return name != nullptr ? name : ""; }

BattleConfirmation* ForecastWindow() {
  TaskRegistry* root = GetRoot();
  return root != nullptr
             ? dynamic_cast<BattleConfirmation*>(root->FindTask(BattleConfirmation::kType))
             : nullptr;
}

}  // namespace

BattleUnitStack::~BattleUnitStack() {
  // The package stays with the layout manager: none of its callbacks may
  // reach this stack once it is gone.
  LayAniPackage* package = Panel();
  if (package == nullptr || (flags_ & kFlagPanelReady) == 0) return;
  const char* layout = GetLayoutName();
  for (const char* loop : {"MainLoop", "PlayerSupportLoop", "EnemySupportLoop"}) {
    if (auto* node = package->FindNodeOfClass<LayoutAnime::LayoutNodeLoop>(layout, loop))
      node->SetItemCallback(nullptr);
  }
  for (const char* info : {"playerSideInfo", "enemySideInfo"}) {
    if (auto* lines = FindBelowAs<LayoutAnime::LayoutNodeLoop>(package->FindNode(layout, info),
                                                               "AbilityLoop"))
      lines->SetItemCallback(nullptr);
  }
  for (const char* name : {"OnButton", "OffButton", "OnOffButton"}) {
    if (auto* button = package->FindNodeOfClass<LayoutNodeButton>(layout, name))
      button->SetReleaseCallback(nullptr);
  }
  if (LayAniPackage* close = package->FindSubPackage("Xmark_button")) {
    if (auto* button = close->FindNodeOfClass<LayoutNodeButton>("Xmark_button", "Button"))
      button->SetReleaseCallback(nullptr);
  }
}

LayAniPackage* BattleUnitStack::Panel() const {
  // The package bound, while the layout manager still holds it: another
  // owner may have dropped it.
  LayAniPackage* bound = GetPackage();
  const char* name = GetLayoutName();
  return bound != nullptr && name != nullptr &&
                 LayoutAnime::GetGlobalManager().FindPackage(name) == bound
             ? bound
             : nullptr;
}

const char* BattleUnitStack::GetLayoutName() const {
  if ((flags_ & kFlagPanelEnabled) == 0) return nullptr;
  return IsGroupForm() ? kGroupLayoutName : kLayoutName;
}

bool BattleUnitStack::IsGroupForm() const { return (flags_ & (kFlagGroupA | kFlagGroupB)) != 0; }

bool BattleUnitStack::IsPanelSetUp() const {
  return (flags_ & (kFlagPanelEnabled | kFlagPanelReady)) == (kFlagPanelEnabled | kFlagPanelReady);
}

void BattleUnitStack::SetSceneAvailable(bool available) {
  flags2_ = static_cast<uint8_t>(available ? flags2_ | kFlag2SceneAvailable
                                           : flags2_ & ~kFlag2SceneAvailable);
}

void BattleUnitStack::OnLayoutReady(const TaskParam& param) {
  (void)param;
  if ((flags_ & kFlagPanelEnabled) == 0 || (flags_ & kFlagPanelReady) != 0) return;
  SetUpPanel();
}

void BattleUnitStack::OnUpdate(const TaskParam& param) {
  if (Panel() == nullptr) return;
  if (playerInfoText_ != nullptr) playerInfoText_->Update(param.deltaTime);
  if (enemyInfoText_ != nullptr) enemyInfoText_->Update(param.deltaTime);
}

void BattleUnitStack::OnTerminate(const TaskParam& param) {
  (void)param;
  LayAniPackage* package = Panel();
  if (package == nullptr) return;
  package->SetVisible(false, GetLayoutName());
  // The package outlives the stack: the names go back to rest for the
  // next stack's marquees.
  if (playerInfoText_ != nullptr) playerInfoText_->Reset();
  if (enemyInfoText_ != nullptr) enemyInfoText_->Reset();
}

void BattleUnitStack::SetUpPanel() {
  LayAniPackage* package = Panel();
  if (package == nullptr) return;
  flags_ |= kFlagPanelReady;
  const char* layout = GetLayoutName();
  LayoutNodeBase* root = package->FindNode(layout, "Root");
  if (IsGroupForm()) {
    SetUpGroupPanel();
    return;
  }
  package->SetVisible(true, layout);
  package->SetLoop(true, layout);
  package->StartAnime(0, layout, 1.0f, false);
  if (root != nullptr) {
    root->SetAlpha(0.0f, false);
    root->SetPriority(kRootPriority, false);
  }
  // A forecast window that opened before the layout was ready has asked
  // for the player half already.
  SetNodeAlpha("PlayerSide", (flags_ & kFlagPlayerSideShown) != 0 ? 1.0f : 0.0f);
  SetNodeAlpha("EnemySide", 1.0f);
  if (auto* loop = package->FindNodeOfClass<LayoutAnime::LayoutNodeLoop>(layout, "MainLoop"))
    loop->SetItemCallback([this](LayoutAnime::LayoutNodeFolder*) { RefreshPanel(); });
  if (auto* loop =
          package->FindNodeOfClass<LayoutAnime::LayoutNodeLoop>(layout, "PlayerSupportLoop")) {
    loop->SetItemCallback([this, loop](LayoutAnime::LayoutNodeFolder*) {
      FillSupporter(true, loop->GetCurrentIndex());
    });
  }
  if (auto* loop =
          package->FindNodeOfClass<LayoutAnime::LayoutNodeLoop>(layout, "EnemySupportLoop")) {
    loop->SetItemCallback([this, loop](LayoutAnime::LayoutNodeFolder*) {
      FillSupporter(false, loop->GetCurrentIndex());
    });
  }
  // One ability line per entry of the opposite half; RefreshPanel sets the
  // counts.
  for (const bool playerHalf : {true, false}) {
    auto* lines = FindBelowAs<LayoutAnime::LayoutNodeLoop>(
        package->FindNode(layout, playerHalf ? "playerSideInfo" : "enemySideInfo"), "AbilityLoop");
    if (lines == nullptr) continue;
    lines->SetLoopCount(0, true);
    lines->SetItemCallback([this, lines, playerHalf](LayoutAnime::LayoutNodeFolder*) {
      FillAbilityLine(lines, playerHalf, lines->GetCurrentIndex());
    });
  }
  LayoutNodeBase* animation = package->FindNode(layout, "selectBattleAnimation");
  if (auto* on = FindBelowAs<LayoutAnime::LayoutNodeController>(animation, "OnButtonTex"))
    on->SetButtonId(kOnButtonTexIndex);
  if (auto* off = FindBelowAs<LayoutAnime::LayoutNodeController>(animation, "OffButtonTex"))
    off->SetButtonId(kOffButtonTexIndex);
  BindPanelButtons();
  if (TaskRegistry* registry = GetRoot()) {
    registry->StartTiming(kTimingClockA, 0.0f, kClockASeconds, this, true, true);
    registry->StartTiming(kTimingClockB, 0.0f, kClockBSeconds, this, true, true);
  }
  HideRoot(false);
}

void BattleUnitStack::SetUpGroupPanel() {
  LayAniPackage* package = Panel();
  const char* layout = GetLayoutName();
  package->SetVisible(true, layout);
  if (LayoutNodeBase* root = package->FindNode(layout, "Root")) {
    root->SetAlpha(0.0f, false);
    root->SetPriority(kRootPriority, false);
  }
  if (auto* loop = package->FindNodeOfClass<LayoutAnime::LayoutNodeLoop>(layout, "MainLoop"))
    loop->SetItemCallback([this](LayoutAnime::LayoutNodeFolder*) { RefreshGroupPanel(); });
  if (auto* lines = FindBelowAs<LayoutAnime::LayoutNodeLoop>(
          package->FindNode(layout, "enemySideInfo"), "AbilityLoop")) {
    lines->SetLoopCount(0, true);
    lines->SetItemCallback([this, lines](LayoutAnime::LayoutNodeFolder*) {
      FillAbilityLine(lines, false, lines->GetCurrentIndex());
    });
  }
  // One slot for each target after the first that the side may take,
  // chosen or not.
  if (auto* loop =
          package->FindNodeOfClass<LayoutAnime::LayoutNodeLoop>(layout, "EnemySupportLoop")) {
    loop->SetLoopCount(std::max(static_cast<int>(targetCapacity_) - 1, 0), true);
    loop->SetItemCallback(
        [this, loop](LayoutAnime::LayoutNodeFolder*) { FillGroupSlot(loop->GetCurrentIndex()); });
  }
  // A show asked for before the layout was ready fades the panel in now.
  if ((flags2_ & kFlag2PanelHidden) == 0) StartFade(kTimingRootShow);
}

void BattleUnitStack::RefreshGroupPanel() {
  LayAniPackage* package = Panel();
  if (package == nullptr) return;
  const char* layout = GetLayoutName();
  // The target side, whichever half the attacker takes in the forecast:
  // the targets chosen so far.
  const std::vector<BattleStackEntry>& targets = shownTargets_;
  const bool shown = !stack_.targets.empty() && !targets.empty();
  if (LayoutNodeBase* half = package->FindNode(layout, "EnemySide")) half->SetVisible(shown, false);
  if (!shown) return;
  const BattleStackEntry& main = targets.front();
  FillUnitInfo(package->FindNode(layout, "enemySideInfo"), main,
               static_cast<int>(shownAttackers_.size()), &enemyInfoText_);
  // The group's hit rate on the first target.
  if (auto* rate = FindBelowAs<LayoutAnime::LayoutNodeText>(
          package->FindNode(layout, "EnemyAccuracyFolder"), "EnemyAccuracy"))
    rate->SetTextString(HitRateText(main.shownHitRateAgainst), false);
  SetSwitchBelow(package->FindNode(layout, "arrowAnimationEnemyS"), "ArmyType",
                 PanelArmyIndex(PanelUnit(main.unit)));
}

void BattleUnitStack::FillGroupSlot(int index) {
  LayAniPackage* package = Panel();
  if (package == nullptr || index < 0) return;
  LayoutNodeBase* item = package->FindNode(GetLayoutName(), "EnemySupportLoop");
  const auto at = static_cast<size_t>(index) + 1;
  SetTextBelow(item, "GroupNumber", ToFullWidthNumber(index + 2, 0));
  const Unit* unit = at < shownTargets_.size() ? PanelUnit(shownTargets_[at].unit) : nullptr;
  SetSwitchBelow(item, "IsLock", unit != nullptr ? 1 : 0);
  if (unit == nullptr) return;
  const Military::Machine* machine = unit->GetUnitRecord();
  const Military::Character* pilot = unit->GetCharacter(0);
  SetSwitchBelow(item, "ArmyType", PanelArmyIndex(unit));
  if (machine != nullptr) SetIconBelow(item, "UnitChip", ChipOf(machine->getSpecId()));
  SetVisibleBelow(item, "IsVisibleCharacter", pilot != nullptr);
  if (pilot != nullptr) SetIconBelow(item, "CharacterChip", ChipOf(pilot->getSpecId()));
  SetTextBelow(item, "HPValue", ToFullWidthNumber(unit->GetHp(), 0));
  SetGaugeBelow(item, "HPGauge", unit->GetHp(), unit->GetMaxHp());
}

void BattleUnitStack::BindPanelButtons() {
  LayAniPackage* package = Panel();
  const char* layout = GetLayoutName();
  for (const char* name : {"OnButton", "OffButton", "OnOffButton"}) {
    auto* button = package->FindNodeOfClass<LayoutNodeButton>(layout, name);
    if (button == nullptr) continue;
    button->SetButtonEnabled(true);
    button->SetReleaseCallback([](LayoutNodeButton* pressed, unsigned int mask) {
      if (mask != Input::kFirstPointer) return;
      if (BattleConfirmation* window = ForecastWindow())
        window->SetAnimationFromPanel(pressed->GetButtonNumber() == 0);
    });
  }
  if (LayAniPackage* close = package->FindSubPackage("Xmark_button")) {
    if (auto* button = close->FindNodeOfClass<LayoutNodeButton>("Xmark_button", "Button")) {
      button->SetButtonEnabled(true);
      button->SetReleaseCallback([](LayoutNodeButton*, unsigned int mask) {
        if (mask != Input::kFirstPointer) return;
        if (BattleConfirmation* window = ForecastWindow()) window->OnCloseButton();
      });
    }
  }
}

void BattleUnitStack::Draw(const TaskParam& param) {
  if ((flags2_ & kFlag2PanelHidden) != 0 || !IsPanelSetUp() || Panel() == nullptr) return;
  PrepareDisplayLists();
  LayoutTask::Draw(param);
}

void BattleUnitStack::RefreshPanel() {
  LayAniPackage* package = Panel();
  if (package == nullptr) return;
  const char* layout = GetLayoutName();
  const std::vector<BattleStackEntry>& player = *playerSideList_;
  const std::vector<BattleStackEntry>& enemy = *enemySideList_;
  const bool playerShown = !player.empty() && (flags_ & kFlagPlayerSideShown) != 0;
  const bool enemyShown = !enemy.empty() && ((flags_ & kFlagForecastMode) != 0 ||
                                             (flags2_ & kFlag2AttackerOnPlayerSide) == 0);
  package->GetNodeBase(layout, "PlayerSide")->SetVisible(playerShown, false);
  package->GetNodeBase(layout, "EnemySide")->SetVisible(enemyShown, false);
  package->GetNodeBase(layout, "SelectAnimationWindow")
      ->SetVisible(ForecastWindow() != nullptr, false);
  LayoutNodeBase* animation = package->FindNode(layout, "selectBattleAnimation");
  SetSwitchBelow(animation, "IsEnableAnimation", (flags2_ & kFlag2SceneAvailable) == 0 ? 1 : 0);

  struct Half {
    bool shown;
    const std::vector<BattleStackEntry>* list;
    const char* info;
    const char* accuracyFolder;
    const char* accuracy;
    const char* arrow;
    const char* supportParent;
    const char* supportLoop;
  };
  const Half halves[] = {
      {playerShown, &player, "playerSideInfo", "PlayerAccuracyFolder", "PlayerAccuracy",
       "arrowAnimationPlayerS", nullptr, "PlayerSupportLoop"},
      {enemyShown, &enemy, "enemySideInfo", "EnemyAccuracyFolder", "EnemyAccuracy",
       "arrowAnimationEnemyS", "enemySupportAttack", "EnemySupportLoop"},
  };
  for (const Half& half : halves) {
    if (!half.shown) continue;
    const BattleStackEntry& main = half.list->front();
    // One ability line per entry of the opposite half.
    const std::vector<BattleStackEntry>& opposite = half.list == &player ? enemy : player;
    FillUnitInfo(package->FindNode(layout, half.info), main, static_cast<int>(opposite.size()),
                 half.list == &player ? &playerInfoText_ : &enemyInfoText_);
    const bool attacks = main.action == kAttackAction;
    package->GetNodeBase(layout, half.accuracyFolder)->SetVisible(attacks, false);
    if (attacks) {
      package->GetNodeText(layout, half.accuracy)
          ->SetTextString(HitRateText(main.shownOwnHitRate), false);
      SetSwitchBelow(package->FindNode(layout, half.arrow), "ArmyType",
                     PanelArmyIndex(PanelUnit(main.unit)));
    }
    LayoutNodeBase* supportParent = half.supportParent != nullptr
                                        ? package->FindNode(layout, half.supportParent)
                                        : package->FindNode(layout, "PlayerSide");
    // The player half shows the slot a support command is about to fill
    // while the command is under its menu's cursor.
    const int slots = static_cast<int>(half.list->size()) - 1 +
                      (half.list == &player && IsSupportPreview() ? 1 : 0);
    if (auto* loop = FindBelowAs<LayoutAnime::LayoutNodeLoop>(supportParent, half.supportLoop))
      loop->SetLoopCount(slots, false);
  }
}

void BattleUnitStack::FillUnitInfo(LayoutNodeBase* panel, const BattleStackEntry& entry, int rows,
                                   std::unique_ptr<CommonLayout::ScrollText>* marquee) {
  const Unit* unit = PanelUnit(entry.unit);
  if (panel == nullptr || unit == nullptr) return;
  BattleConfirmation::FillSideInfo(panel, unit, entry.weapon, rows, marquee);
  if (!entry.weapon) SetTextBelow(panel, "ActionName", GetActionText(unit, entry.action));
}

void BattleUnitStack::FillSupporter(bool playerHalf, int index) {
  const std::vector<BattleStackEntry>& list = playerHalf ? *playerSideList_ : *enemySideList_;
  const auto at = static_cast<size_t>(index) + 1;
  LayAniPackage* package = Panel();
  if (package == nullptr || index < 0) return;
  LayoutNodeBase* item =
      package->FindNode(GetLayoutName(), playerHalf ? "PlayerSupportLoop" : "EnemySupportLoop");
  // The items share their nodes: the empty slot's parts come back for the
  // next supporter.
  constexpr const char* kSlotParts[] = {"PlayerUnitChip", "PlayerCharacterChip",
                                        "PlayerSupportEnable", "HPValue", "HPGauge"};
  const bool emptySlot = playerHalf && at == list.size() && IsSupportPreview();
  if (playerHalf) {
    for (const char* part : kSlotParts) SetVisibleBelow(item, part, !emptySlot);
  }
  if (emptySlot) {
    SetTextBelow(item, "SupportNumber", ToFullWidthNumber(index + 1, 0));
    SetSwitchBelow(item, "PlayerSupportArmyType", PanelArmyIndex(PanelUnit(list.front().unit)));
    return;
  }
  if (at >= list.size()) return;
  const BattleStackEntry& entry = list[at];
  const Unit* unit = PanelUnit(entry.unit);
  if (unit == nullptr) return;
  const Military::Machine* machine = unit->GetUnitRecord();
  const Military::Character* pilot = unit->GetCharacter(0);
  const bool armed = static_cast<bool>(entry.weapon);
  const std::string number = ToFullWidthNumber(index + 1, 0);
  const std::string rate = HitRateText(entry.shownOwnHitRate);
  const std::string power = armed ? ToFullWidthNumber(entry.weapon.getPower(false), 0) : "";
  const char* effect = armed ? NameOf(entry.weapon.getAttributeText().first) : "";
  if (playerHalf) {
    SetTextBelow(item, "SupportNumber", number);
    SetVisibleBelow(item, "PlayerSupportEnable", armed);
    SetSwitchBelow(item, "IsSupportAttack", entry.action == kAttackAction ? 1 : 0);
    if (machine != nullptr) SetIconBelow(item, "PlayerUnitChip", ChipOf(machine->getSpecId()));
    if (pilot != nullptr) SetIconBelow(item, "PlayerCharacterChip", ChipOf(pilot->getSpecId()));
    SetSwitchBelow(item, "PlayerSupportArmyType", PanelArmyIndex(unit));
    SetTextBelow(item, "PlayerSupportAccuracy", rate);
    SetTextBelow(item, "PlayerWeaponEffectName", effect);
    SetGaugeBelow(item, "HPGauge", unit->GetHp(), unit->GetMaxHp());
    SetSwitchBelow(item, "IsUnknownHP", unit->IsHpShownUnknown() ? 0 : 1);
    SetTextBelow(item, "HPValue", ToFullWidthNumber(unit->GetHp(), 0));
  } else {
    SetTextBelow(item, "GroupNumber", number);
    if (machine != nullptr) SetIconBelow(item, "UnitChip", ChipOf(machine->getSpecId()));
    if (pilot != nullptr) SetIconBelow(item, "CharacterChip", ChipOf(pilot->getSpecId()));
    SetVisibleBelow(item, "PowerFolder", armed);
    SetVisibleBelow(item, "EnemyAccuracyFolder", entry.action == kAttackAction);
    SetSwitchBelow(item, "EnemySupportArmyType", PanelArmyIndex(unit));
    SetTextBelow(item, "EnemyAccuracy", rate);
    SetTextBelow(item, "WeaponEffectName", effect);
  }
  SetTextBelow(item, "PowerValue", power);
  if (armed)
    SetIconBelow(item, "WeaponChip",
                 Drawing::TextureCache::GetWeaponIcon(entry.weapon.getIconKind()));
}

namespace {

// Entry `index` of a half's list, or null past its end.
const BattleStackEntry* EntryAt(const std::vector<BattleStackEntry>& list, int index) {
  return index >= 0 && static_cast<size_t>(index) < list.size() ? &list[static_cast<size_t>(index)]
                                                                : nullptr;
}

}  // namespace

bool BattleUnitStack::IsAbilityLineEnabled(bool playerHalf, int index) const {
  const BattleStackEntry* other = EntryAt(playerHalf ? *enemySideList_ : *playerSideList_, index);
  return BattleConfirmation::IsAbilityRowEnabled(
      playerHalf ? playerSideDefender_ : enemySideDefender_, other, index);
}

void BattleUnitStack::FillAbilityLine(LayoutNodeBase* line, bool playerHalf, int index) {
  const BattleStackEntry* other = EntryAt(playerHalf ? *enemySideList_ : *playerSideList_, index);
  BattleConfirmation::FillAbilityRow(line, playerHalf ? playerSideDefender_ : enemySideDefender_,
                                     other, index);
}

// ---- The unit panel of one side ------------------------------------------

CommonLayout::ScrollText* BattleConfirmation::FillSideInfo(
    LayoutNodeBase* panel, const Unit* unit, const Military::MachineWeapon& weapon, int rows,
    std::unique_ptr<CommonLayout::ScrollText>* marquee) {
  CommonLayout::ScrollText* const none = marquee != nullptr ? marquee->get() : nullptr;
  if (panel == nullptr || unit == nullptr) return none;
  const Military::Machine* machine = unit->GetUnitRecord();
  const Military::Character* pilot = unit->GetCharacter(0);
  SetSwitchBelow(panel, "ArmyType", PanelArmyIndex(unit));
  SetGaugeBelow(panel, "HPGauge", unit->GetHp(), unit->GetMaxHp());
  const bool hasEn = unit->GetMaxEn() > 0;
  SetVisibleBelow(panel, "IsVisibleEN", hasEn);
  if (hasEn) SetGaugeBelow(panel, "ENGauge", unit->GetEn(), unit->GetMaxEn());
  if (machine != nullptr) SetIconBelow(panel, "UnitChip", ChipOf(machine->getSpecId()));
  SetVisibleBelow(panel, "IsVisibleCharacter", pilot != nullptr);
  if (pilot != nullptr) {
    SetTextBelow(panel, "CharacterName", NameOf(pilot->getName()));
    SetIconBelow(panel, "CharacterChip", ChipOf(pilot->getSpecId()));
  }
  SetTextBelow(panel, "HPValue", ToFullWidthNumber(unit->GetHp(), 0));
  SetTextBelow(panel, "ENValue", ToFullWidthNumber(unit->GetEn(), 0));
  const bool armed = static_cast<bool>(weapon);
  SetSwitchBelow(panel, "IsEnableWeapon", armed ? 1 : 0);
  if (armed) {
    SetTextBelow(panel, "WeaponName", NameOf(weapon.spec.GetName()));
    SetTextBelow(panel, "PowerValue", ToFullWidthNumber(weapon.getPower(false), 0));
    SetTextBelow(panel, "WeaponEffectName", NameOf(weapon.getAttributeText().first));
    SetIconBelow(panel, "WeaponChip", Drawing::TextureCache::GetWeaponIcon(weapon.getIconKind()));
  }
  if (auto* lines = FindBelowAs<LayoutAnime::LayoutNodeLoop>(panel, "AbilityLoop"))
    lines->SetLoopCount(std::max(rows, 0), false);
  // The mark of a unit whose loss loses the stage.
  SetVisibleBelow(panel, "IsBikkuri", (unit->settings.flags & Setting1::kFlagGameOverMark) != 0);

  auto* name = FindBelowAs<LayoutAnime::LayoutNodeText>(panel, "UnitName");
  if (name == nullptr) return none;
  const char* shown = NameOf(machine != nullptr ? machine->getName() : nullptr);
  bool changed = name->GetText() == nullptr || std::strcmp(name->GetText(), shown) != 0;
  if (changed) name->SetTextString(shown, false);
  if (marquee == nullptr) return nullptr;
  if (*marquee == nullptr || (*marquee)->GetNode() != name) {
    *marquee = std::make_unique<CommonLayout::ScrollText>(name, kNameMarqueeSpeed, false);
    changed = true;
  }
  // Measured again for another name (a form change, another unit on the
  // half), which starts from the beginning.
  if (changed) {
    (*marquee)->Setup(kNameMarqueeMargin);
    (*marquee)->Reset();
  }
  return marquee->get();
}

bool BattleConfirmation::IsAbilityRowEnabled(const BattleStackEntry* defender,
                                             const BattleStackEntry* attacker, int index) {
  constexpr uint32_t kStatusMarker = Unit::kStateStatusMarker;
  constexpr uint16_t kAbilitySeal = 730;
  if (defender == nullptr || attacker == nullptr || index < 0) return false;
  const Unit* unit = PanelUnit(defender->unit);
  const Military::Machine* machine = unit != nullptr ? unit->GetUnitRecord() : nullptr;
  if (machine == nullptr) return false;
  // The area actions cost EN only for a warship's crew attack or the main
  // entry's whole-side attack; a defender that is not its side's main
  // entry guards, which costs nothing either way.
  const int32_t enCost =
      Combat::GetActionEnCost(defender->weapon, defender->action, machine->isWarship(), true);
  if (!machine->hasAbilityFor(attacker->weapon, enCost, defender->action == Combat::kGuard))
    return false;
  if (index == 0 && attacker->unit != nullptr) {
    if ((unit->state & kStatusMarker) != 0) return false;
    if (attacker->unit->HasExtraAbility(kAbilitySeal)) return false;
  }
  return true;
}

void BattleConfirmation::FillAbilityRow(LayoutNodeBase* row, const BattleStackEntry* defender,
                                        const BattleStackEntry* attacker, int index) {
  if (row == nullptr || index < 0) return;
  const std::string number = ToFullWidthNumber(index + 1, 0);
  SetTextBelow(row, "AbilityNumber0", number);
  SetTextBelow(row, "AbilityNumber1", number);
  SetSwitchBelow(row, "IsEnableAbility", IsAbilityRowEnabled(defender, attacker, index) ? 1 : 0);
}

// ---- Fades ---------------------------------------------------------------

void BattleUnitStack::SetNodeAlpha(const char* node, float alpha) {
  LayAniPackage* package = Panel();
  if (package == nullptr) return;
  if (LayoutNodeBase* n = package->FindNode(GetLayoutName(), node)) n->SetAlpha(alpha, false);
}

float BattleUnitStack::NodeAlpha255(const char* node) const {
  LayAniPackage* package = Panel();
  LayoutNodeBase* n = package != nullptr ? package->FindNode(GetLayoutName(), node) : nullptr;
  return n != nullptr ? n->GetColor().a * kOpaque : 0.0f;
}

void BattleUnitStack::StartFade(int32_t id) {
  TaskRegistry* registry = GetRoot();
  if (registry == nullptr || registry->IsTimingActive(id, this)) return;
  // A fade that has run out starts again from its beginning.
  registry->StartTiming(id, 0.0f, kFadeSeconds, this, false, true);
}

void BattleUnitStack::HideRoot(bool hide) {
  if (!IsPanelSetUp()) {
    flags2_ =
        static_cast<uint8_t>(hide ? flags2_ | kFlag2PanelHidden : flags2_ & ~kFlag2PanelHidden);
    return;
  }
  const float alpha = NodeAlpha255("Root");
  if (hide ? alpha <= 0.0f : alpha >= kOpaque) return;
  StartFade(hide ? kTimingRootHide : kTimingRootShow);
}

void BattleUnitStack::ShowPlayerSide(bool show) {
  if (IsGroupForm() || !IsPanelSetUp()) {
    flags_ =
        static_cast<uint8_t>(show ? flags_ | kFlagPlayerSideShown : flags_ & ~kFlagPlayerSideShown);
    return;
  }
  // The latest wish wins: a fade the other way stops (its alpha has not
  // moved yet in the frame both were asked for).
  if (TaskRegistry* registry = GetRoot())
    registry->StopTiming(show ? kTimingSideHide : kTimingSideShow, this);
  const float alpha = NodeAlpha255("PlayerSide");
  if (show ? alpha > kSideShownAbove : alpha < kSideHiddenBelow) {
    flags_ =
        static_cast<uint8_t>(show ? flags_ | kFlagPlayerSideShown : flags_ & ~kFlagPlayerSideShown);
    return;
  }
  StartFade(show ? kTimingSideShow : kTimingSideHide);
}

void BattleUnitStack::SetForecastMode(bool on) {
  if ((flags_ & kFlagPanelEnabled) == 0) return;
  TaskRegistry* registry = GetRoot();
  const bool current = (flags_ & kFlagForecastMode) != 0;
  const int32_t changing[] = {kTimingForecastOn, kTimingForecastOff};
  if (registry != nullptr && current != on && !registry->IsAnyTimingActive(this, changing)) {
    registry->StartTiming(on ? kTimingForecastOn : kTimingForecastOff, 0.0f, kFadeSeconds, this,
                          false, true);
    StartArrowBlink(on);
  }
  LayAniPackage* package = Panel();
  if (package == nullptr || IsGroupForm()) return;
  if (LayAniPackage* close = package->FindSubPackage("Xmark_button")) {
    if (auto* button = close->FindNodeOfClass<LayoutNodeButton>("Xmark_button", "Button"))
      button->SetButtonState(LayoutNodeButton::kNormal);
  }
}

void BattleUnitStack::StartArrowBlink(bool on) {
  TaskRegistry* registry = GetRoot();
  if (registry == nullptr) return;
  TimingParameter* blink = registry->GetTiming(kTimingBlink, this);
  if (blink != nullptr && !blink->IsFinished()) {
    blink->flags = static_cast<uint8_t>(on ? blink->flags | TimingParameter::kLoop
                                           : blink->flags & ~TimingParameter::kLoop);
    return;
  }
  if (on) registry->StartTiming(kTimingBlink, 0.0f, kBlinkSeconds, this, true, true);
}

bool BattleUnitStack::IsForecastModeChanging() const {
  TaskRegistry* registry = GetRoot();
  const int32_t ids[] = {kTimingForecastOn, kTimingForecastOff};
  return (flags_ & kFlagPanelEnabled) != 0 && registry != nullptr &&
         registry->IsAnyTimingActive(this, ids);
}

bool BattleUnitStack::IsRootFading() const {
  TaskRegistry* registry = GetRoot();
  const int32_t ids[] = {kTimingRootShow, kTimingRootHide};
  return IsPanelSetUp() && registry != nullptr && registry->IsAnyTimingActive(this, ids);
}

void BattleUnitStack::OnTiming(TimingParameter* timing) {
  if (timing == nullptr) return;
  const float t = timing->GetEased();
  switch (timing->key.id) {
    case kTimingForecastOn:
      if (timing->IsNew()) flags_ |= kFlagForecastMode;
      break;
    case kTimingForecastOff:
      if (timing->IsFinished()) flags_ = static_cast<uint8_t>(flags_ & ~kFlagForecastMode);
      break;
    case kTimingRootShow:
      if (timing->IsNew()) flags2_ = static_cast<uint8_t>(flags2_ & ~kFlag2PanelHidden);
      SetNodeAlpha("Root", t);
      break;
    case kTimingRootHide:
      SetNodeAlpha("Root", 1.0f - t);
      if (timing->IsFinished()) flags2_ |= kFlag2PanelHidden;
      break;
    case kTimingSideShow:
      if (timing->IsNew()) flags_ |= kFlagPlayerSideShown;
      SetNodeAlpha("PlayerSide", t);
      break;
    case kTimingSideHide:
      SetNodeAlpha("PlayerSide", 1.0f - t);
      if (timing->IsFinished()) flags_ = static_cast<uint8_t>(flags_ & ~kFlagPlayerSideShown);
      break;
    default:
      // The animation and blink clocks: the layout's own animation plays
      // the arrows.
      break;
  }
}

}  // namespace TMap
