#include "common/source/module/tmap/battle/groupforecastpanel.h"

#include <cstring>
#include <string>

#include "common/source/module/tmap/battle/battleconfirmation.h"
#include "common/source/module/tmap/battle/battleunitstack.h"
#include "common/source/module/tmap/core/task/layouttask.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/core/utility/maptext.h"
#include "common/source/system/input/pointerbuttons.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "native/log.h"

namespace TMap {

namespace {

using LayoutAnime::LayAniPackage;
using LayoutAnime::LayoutNodeBase;
using LayoutAnime::LayoutNodeButton;

constexpr const char* kLayout = GroupForecastPanel::kLayoutName;
constexpr const char* kPercentSign = "％";

LayoutNodeBase* FindGroupNode(LayoutNodeBase* parent, const char* name) {
  if (parent == nullptr) return nullptr;
  for (LayoutNodeBase* child : parent->GetChildren()) {
    if (child == nullptr) continue;
    if (std::strcmp(child->GetName(), name) == 0) return child;
    if (LayoutNodeBase* found = FindGroupNode(child, name)) return found;
  }
  return nullptr;
}

void SetGroupText(LayoutNodeBase* parent, const char* name, const std::string& text) {
  if (auto* node =
          LayoutAnime::AsNodeOfClass<LayoutAnime::LayoutNodeText>(FindGroupNode(parent, name)))
    node->SetTextString(text, false);
}

const BattleStackEntry* SideEntry(const BattleUnitStack* stack, bool attackers, int i) {
  return attackers ? stack->GetAttackerSideEntry(i) : stack->GetTargetSideEntry(i);
}

int SideCount(const BattleUnitStack* stack, bool attackers) {
  int n = 0;
  while (SideEntry(stack, attackers, n) != nullptr) ++n;
  return n;
}

}  // namespace

GroupForecastPanel::GroupForecastPanel(BattleConfirmation* window, const BattleUnitStack* stack,
                                       bool swapped)
    : window_(window), stack_(stack), swapped_(swapped) {}

void GroupForecastPanel::BindButtons(bool bind) {
  LayAniPackage* package = Package();
  if (package == nullptr) return;
  BattleConfirmation* window = window_;
  for (const char* name : {"OnButton", "OffButton", "OnOffButton"}) {
    auto* button = package->FindNodeOfClass<LayoutNodeButton>(kLayout, name);
    if (button == nullptr) continue;
    if (!bind) {
      button->SetReleaseCallback(nullptr);
      continue;
    }
    button->SetButtonEnabled(true);
    button->SetReleaseCallback([window](LayoutNodeButton* pressed, unsigned int mask) {
      if (mask == Input::kFirstPointer)
        window->SetAnimationFromPanel(pressed->GetButtonNumber() == 0);
    });
  }
  if (LayAniPackage* close = package->FindSubPackage("Xmark_button")) {
    if (auto* button = close->FindNodeOfClass<LayoutNodeButton>("Xmark_button", "Button")) {
      if (!bind) {
        button->SetReleaseCallback(nullptr);
      } else {
        button->SetButtonEnabled(true);
        button->SetReleaseCallback([window](LayoutNodeButton*, unsigned int mask) {
          if (mask == Input::kFirstPointer) window->OnCloseButton();
        });
      }
    }
  }
}

GroupForecastPanel::~GroupForecastPanel() {
  // The package stays with the layout manager: its loops may not call
  // back into this panel once it is gone.
  LayAniPackage* package = setUp_ ? Package() : nullptr;
  if (package == nullptr) return;
  for (const char* loop : {"MainLoop", "PlayerSupportLoop", "EnemySupportLoop"}) {
    if (auto* node = package->FindNodeOfClass<LayoutAnime::LayoutNodeLoop>(kLayout, loop))
      node->SetItemCallback(nullptr);
  }
  BindButtons(false);
  package->SetVisible(false, kLayout);
}

LayAniPackage* GroupForecastPanel::Package() const {
  LayoutAnime::LayAniManager& layouts = LayoutAnime::GetGlobalManager();
  return layouts.IsPackageReady(kLayout) ? layouts.FindPackage(kLayout) : nullptr;
}

bool GroupForecastPanel::Prepare() {
  if (setUp_) return true;
  if (!requested_) {
    requested_ = true;
    available_ = AddMapLayoutPackage(kLayout);
    if (!available_) {
      native::Log("[TMap::GroupForecastPanel] layout %s cannot be had\n", kLayout);
    }
  }
  if (!available_) return true;
  LayAniPackage* package = Package();
  if (package == nullptr) return false;
  setUp_ = true;
  package->SetVisible(true, kLayout);
  package->SetLoop(true, kLayout);
  package->StartAnime(0, kLayout, 1.0f, false);
  if (LayoutNodeBase* root = package->FindNode(kLayout, "Root")) {
    root->SetPriority(kRootPriority, false);
    root->SetAlpha(0.0f, false);
  }
  // Without a battle scene the battle is shown on the map only.
  if (auto* animation = LayoutAnime::AsNodeOfClass<LayoutAnime::LayoutNodeSwitch>(
          FindGroupNode(package->FindNode(kLayout, "selectBattleAnimation"), "IsEnableAnimation")))
    animation->SetSwitchIndex(
        (stack_->GetFlags2() & BattleUnitStack::kFlag2SceneAvailable) != 0 ? 0 : 1, false);
  BindButtons(true);
  if (auto* loop = package->FindNodeOfClass<LayoutAnime::LayoutNodeLoop>(kLayout, "MainLoop")) {
    loop->SetItemCallback([this](LayoutAnime::LayoutNodeFolder*) {
      FillMain(true);
      FillMain(false);
    });
  }
  for (const bool playerHalf : {true, false}) {
    auto* loop = package->FindNodeOfClass<LayoutAnime::LayoutNodeLoop>(
        kLayout, playerHalf ? "PlayerSupportLoop" : "EnemySupportLoop");
    if (loop == nullptr) continue;
    const bool attackers = playerHalf != swapped_;
    const int count = SideCount(stack_, attackers);
    loop->SetLoopCount(count > 0 ? count - 1 : 0, false);
    loop->SetItemCallback([this, loop, playerHalf](LayoutAnime::LayoutNodeFolder*) {
      FillSupport(playerHalf, loop->GetCurrentIndex());
    });
  }
  return true;
}

void GroupForecastPanel::FillMain(bool playerHalf) {
  LayAniPackage* package = Package();
  if (package == nullptr) return;
  const BattleStackEntry* entry = SideEntry(stack_, playerHalf != swapped_, 0);
  const auto* unit = entry != nullptr ? dynamic_cast<const Unit*>(entry->unit) : nullptr;
  if (unit == nullptr) return;
  LayoutNodeBase* half = package->FindNode(kLayout, playerHalf ? "playerMain" : "enemyMain");
  const bool armed = static_cast<bool>(entry->weapon);
  const char* weapon = armed ? entry->weapon.spec.GetName() : nullptr;
  SetGroupText(half, "WeaponName", weapon != nullptr ? weapon : "");
  SetGroupText(half, "PowerValue",
               armed ? ToFullWidthNumber(entry->weapon.getPower(false), 0) : std::string());
  SetGroupText(half, "Accuracy",
               armed ? ToFullWidthNumber(entry->shownOwnHitRate, 0) + kPercentSign : std::string());
  SetGroupText(half, "CommandName",
               armed ? std::string() : BattleUnitStack::GetActionText(unit, entry->action));
  SetGroupText(half, "HPValue", ToFullWidthNumber(unit->GetHp(), 0));
  SetGroupText(half, "ENValue", ToFullWidthNumber(unit->GetEn(), 0));
}

void GroupForecastPanel::FillSupport(bool playerHalf, int index) {
  LayAniPackage* package = Package();
  if (package == nullptr || index < 0) return;
  const BattleStackEntry* entry = SideEntry(stack_, playerHalf != swapped_, index + 1);
  const auto* unit = entry != nullptr ? dynamic_cast<const Unit*>(entry->unit) : nullptr;
  if (unit == nullptr) return;
  LayoutNodeBase* item =
      package->FindNode(kLayout, playerHalf ? "PlayerSupportLoop" : "EnemySupportLoop");
  SetGroupText(item, "GroupNumber", ToFullWidthNumber(index + 2, 0));
  SetGroupText(item, "HPValue", ToFullWidthNumber(unit->GetHp(), 0));
  SetGroupText(
      item, "Accuracy",
      entry->weapon ? ToFullWidthNumber(entry->shownOwnHitRate, 0) + kPercentSign : std::string());
}

void GroupForecastPanel::SetAlpha(float alpha) {
  LayAniPackage* package = setUp_ ? Package() : nullptr;
  if (package == nullptr) return;
  if (LayoutNodeBase* root = package->FindNode(kLayout, "Root")) root->SetAlpha(alpha, false);
}

void GroupForecastPanel::Draw() {
  if (LayAniPackage* package = setUp_ ? Package() : nullptr) package->Draw();
}

void GroupForecastPanel::Hide() {
  if (LayAniPackage* package = setUp_ ? Package() : nullptr) package->SetVisible(false, kLayout);
}

}  // namespace TMap
