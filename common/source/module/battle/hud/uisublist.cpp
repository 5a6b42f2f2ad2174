#include "common/source/module/battle/hud/uisublist.h"

#include <algorithm>

#include "common/source/module/battle/hud/uiresources.h"
#include "common/source/module/battle/scene/scenerecord.h"
#include "common/source/module/battle/scenerequest.h"
#include "common/source/module/database/machinespec.h"
#include "common/source/module/database/voicekey.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/effecttextnode.h"
#include "common/source/utility/drawing/layoutanime/layaniobject.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/spritenodes.h"

namespace Btl {

namespace {

constexpr int32_t kBarPriority = 8000000;
constexpr int32_t kSubPanelPriority = 8000041;
constexpr int kSubSlots = 9;
constexpr const char* kMarkers = "btl_ui_no_external";

std::string IdText(uint32_t packed) { return Database::PackedSpecId{packed}.ToString(); }

const char* MachineName(uint32_t packed) {
  const Database::MachineSpec machine = Database::FindMachineSpecByText(IdText(packed).c_str());
  const char* name = machine ? machine.GetName() : nullptr;
  return name != nullptr ? name : "";
}

const char* WeaponName(uint32_t unit, int32_t weaponNo) {
  const Database::MachineSpec machine = Database::FindMachineSpecByText(IdText(unit).c_str());
  const Database::WeaponSpec weapon =
      machine ? machine.FindWeapon(static_cast<uint8_t>(weaponNo)) : Database::WeaponSpec();
  const char* name = weapon ? weapon.GetName() : nullptr;
  return name != nullptr ? name : "";
}

const std::vector<SceneRequest>& SideRequests(const Slate& slate, int side) {
  return slate.requests[side != 0 ? 1 : 0];
}

}  // namespace

// ---- information bars ------------------------------------------------------

UiInfoBar::UiInfoBar(LayoutAnime::LayAniPackage* package, const char* layout, int kind, bool is1P,
                     const float colour[4], float baseX, float baseY)
    : direction_(is1P ? 1.0f : -1.0f), baseX_(baseX), baseY_(baseY) {
  if (package == nullptr) return;
  layout_ = package->FindLayout(layout);
  if (layout_ == nullptr) return;
  if (kind < 0) {
    layout_->SetVisible(false);
    layout_ = nullptr;
    return;
  }
  layout_->SetVisible(true);
  layout_->SetPlaying(false);
  layout_->SetLoop(true);
  if (layout_->GetRoot() != nullptr) layout_->GetRoot()->SetPriority(kBarPriority, true);
  package->GetNodeSprite(layout, "color_bar")
      ->SetColor({colour[0], colour[1], colour[2], colour[3]}, true);
  package->GetNodeSwitch(layout, "text")->SetSwitchIndex(kind, true);
  if (is1P) package->GetNodeFolder(layout, "pinpoint_attack_bar")->SetVisible(false, true);
  Place();
}

void UiInfoBar::Place() {
  if (layout_ == nullptr || layout_->GetRoot() == nullptr) return;
  layout_->GetRoot()->SetPosition(baseX_ + offset_ + extraX_, baseY_, true);
}

void UiInfoBar::SlideOut() {
  if (moving_ || static_cast<float>(movingDirection_) == direction_) return;
  time_ = 0.0f;
  moving_ = true;
  movingDirection_ = static_cast<int>(direction_);
  if (layout_ != nullptr) {
    layout_->SetTime(0.0f);
    layout_->SetPlaying(false);
  }
}

void UiInfoBar::SlideIn() {
  if (moving_ || static_cast<float>(movingDirection_) == -direction_) return;
  time_ = kUiInfoBarSeconds;
  moving_ = true;
  movingDirection_ = -static_cast<int>(direction_);
  if (layout_ != nullptr) {
    layout_->SetTime(0.0f);
    layout_->SetPlaying(false);
  }
}

void UiInfoBar::Play() {
  if (layout_ != nullptr) layout_->Start(0.0f, 1.0f, false);
}

void UiInfoBar::Stop() {
  if (layout_ == nullptr) return;
  layout_->SetTime(0.0f);
  layout_->SetPlaying(false);
}

void UiInfoBar::Update(float dt) {
  if (moving_) {
    time_ += static_cast<float>(movingDirection_) * dt * direction_;
    if (time_ <= 0.0f || time_ >= kUiInfoBarSeconds) {
      time_ = std::clamp(time_, 0.0f, kUiInfoBarSeconds);
      moving_ = false;
    }
  }
  offset_ = time_ / kUiInfoBarSeconds * kUiInfoBarTravel * direction_;
  Place();
}

void UiInfoBar::SetShown(bool shown) {
  if (layout_ != nullptr) layout_->SetVisible(shown);
}

// ---- sub panels -------------------------------------------------------------

UiSubPanel::UiSubPanel(const Slate& slate, int side, int requestIndex, bool is1P, bool namesHidden,
                       LayoutAnime::LayAniPackage* package)
    : slate_(slate),
      side_(side),
      requestIndex_(requestIndex),
      is1P_(is1P),
      namesShown_(!namesHidden),
      package_(package) {
  const std::vector<SceneRequest>& requests = SideRequests(slate, side);
  if (requestIndex < 0 || requestIndex >= static_cast<int>(requests.size())) return;
  request_ = &requests[requestIndex];
  const SceneRequest& q = *request_;
  currentHp_ = q.hp;
  bar_.target = bar_.greenRatio = bar_.redRatio = HpRatio(q.hp, q.maxHp);
  if (package_ == nullptr) return;
  layoutName_ = package_->GetName();
  layout_ = package_->FindLayout(layoutName_.c_str());
  if (layout_ == nullptr) return;
  const char* lay = layoutName_.c_str();
  const UiChips chips = GetUiChips(side, requestIndex);
  // The list starts its own animations; the panel plays its own.
  package_->SetFollowsHost(false);
  if (layout_->GetRoot() != nullptr) layout_->GetRoot()->SetPriority(kSubPanelPriority, true);

  LayoutAnime::LayoutNodeSprite* colour =
      package_->GetNodeSprite(lay, Name("1P_sub_color").c_str());
  for (int animation = 0; animation < 5; ++animation) {
    layout_->SetAnime(animation, 0.0f, false, false, 1.0f, false);
    colour->SetColor({q.color[0], q.color[1], q.color[2], q.color[3]}, false);
  }
  Show("1P_talk_efe_sub", false);
  package_->GetNodeEffectText(lay, "chara_name")->SetText(GetRequestCrewName(q, 0).c_str(), true);
  package_->GetNodeEffectText(lay, "unit_name")->SetText(MachineName(q.slotUnitId), true);
  if (q.weaponNo > 0 && slate.battleKind == 0) {
    package_->GetNodeEffectText(lay, "wepon_name")
        ->SetText(WeaponName(q.sceneUnitId, q.weaponNo), true);
  }

  bar_.Bind(package_->GetNodeExternal(lay, "HP_bar")->GetPackage(), HpRatio(q.hp, q.maxHp));
  Show(is1P_ ? "sub_hit&damage" : "sub_hit&damage_1", false);

  int32_t hits = 0;
  if (q.isSupportDefender != 0) {
    hits = slate.hitTotals[0];
  } else if (side != 0 && slate.battleKind != 0) {
    const std::vector<SceneRequest>& side0 = slate.requests[0];
    if (requestIndex < static_cast<int>(side0.size())) hits = side0[requestIndex].hitCount;
  }
  package_->GetNodeEffectText(lay, is1P_ ? "hit_number" : "hit_number_1")
      ->SetText(FormatHudNumber(hits, false).c_str(), true);
  const std::string damage = FormatHudNumber(q.damage, false);
  const char* damageNode = is1P_ ? "damage_number" : "damage_number_1";
  Show("damage_number_2", true);
  Show(damageNode, false);
  package_->GetNodeEffectText(lay, "damage_number_2")->SetText(damage.c_str(), true);
  package_->GetNodeEffectText(lay, damageNode)->SetText(damage.c_str(), true);
  Show("sub_over_kill", false);

  package_->GetNodeSprite(lay, "chip_2")->SetTexture(chips.character, 1.0f, false);
  Show("1P_sub_chara_name", namesShown_);
  const bool warship = (q.unitId >> 30) == 1u;
  Show("1P_sub_unit_chip", !warship);
  Show("1P_sub_warship_chip", warship);
  package_->GetNodeSprite(lay, warship ? "chip_1" : "chip")->SetTexture(chips.unit, 1.0f, false);
  Show("1P_sub_unit_name", namesShown_);
  Show("1P_sub_wepon_name", false);

  layout_->SetAnime(0, 0.0f, false, false, 1.0f, false);
  Show("VMiddleExtend", true);
  Show("sub_no_damage", false);
}

void UiSubPanel::Show(const char* node, bool shown) {
  if (package_ == nullptr || layout_ == nullptr) return;
  const std::string name = Name(node);
  if (LayoutAnime::LayoutNodeBase* found = package_->FindNode(layoutName_.c_str(), name.c_str()))
    found->SetVisible(shown, true);
}

bool UiSubPanel::IsShown(const char* node) const {
  if (package_ == nullptr || layout_ == nullptr) return false;
  const std::string name = Name(node);
  LayoutAnime::LayoutNodeBase* found = package_->FindNode(layoutName_.c_str(), name.c_str());
  return found != nullptr && found->IsVisible();
}

bool UiSubPanel::IsLeft() const {
  return layout_ != nullptr && layout_->GetAnimeIndex() == 1 && layout_->IsReverse();
}

void UiSubPanel::HideHitDamage() { Show(is1P_ ? "sub_hit&damage" : "sub_hit&damage_1", false); }

void UiSubPanel::TakeDamage(int32_t damage) {
  if (request_ == nullptr) return;
  currentHp_ = std::max(currentHp_ - std::max(damage, 0), 0);
  bar_.target = HpRatio(currentHp_, request_->maxHp);
  bar_.rate = (bar_.greenRatio - bar_.target) / kUiGreenDrainSeconds;
  if (slate_.battleKind != 0 && side_ != 0)
    Show(is1P_ ? "sub_hit&damage" : "sub_hit&damage_1", true);
}

void UiSubPanel::Enter(const Scene::SceneRecord& record) {
  if (layout_ == nullptr || request_ == nullptr) return;
  if (IsLeft()) {
    if (record.isGroupBattle == 0 && namesShown_) {
      Show("1P_sub_chara_name", request_->isSupportDefender != 0);
      Show("1P_sub_wepon_name", request_->isSupportDefender == 0);
      Show("1P_sub_unit_name", true);
    }
    layout_->SetAnime(1, 0.0f, true, false, 1.0f, false);
    return;
  }
  if (layout_->IsPlaying()) return;
  const bool acting = (record.side != 0) == (side_ != 0);
  if (!acting) {
    layout_->SetAnime(2, 0.0f, true, true, 1.0f, false);
  } else if (record.isGroupBattle != 0) {
    layout_->SetAnime(0, 0.0f, true, true, 1.0f, false);
  } else {
    layout_->SetAnime(3, 0.0f, true, false, 1.0f, false);
    if (namesShown_) Show("1P_sub_wepon_name", true);
  }
}

void UiSubPanel::Leave() {
  if (layout_ == nullptr || IsLeft()) return;
  layout_->SetAnime(1, 0.0f, true, false, 1.0f, true);
}

void UiSubPanel::Update(float dt, bool result, const Scene::SceneRecord* record) {
  bar_.Step(dt, result);
  if (layout_ == nullptr || layout_->IsPlaying()) return;
  const int animation = layout_->GetAnimeIndex();
  if (animation == 1) {
    if (!layout_->IsReverse()) {
      const bool targeted = record != nullptr && (record->side != 0) != (side_ != 0);
      layout_->SetAnime(targeted ? 2 : 0, 0.0f, !result, true, 1.0f, false);
    } else if (IsShown("1P_sub_unit_name")) {
      Show("1P_sub_unit_name", false);
      Show("1P_sub_chara_name", false);
      Show("1P_sub_wepon_name", false);
    }
  } else if (animation == 3 || animation == 4) {
    layout_->SetAnime(0, 0.0f, !result, true, 1.0f, false);
    if (namesShown_) {
      Show("1P_sub_chara_name", animation == 4);
      Show("1P_sub_wepon_name", animation == 3);
    }
  }
}

void UiSubPanel::StartResult() {
  if (request_ == nullptr) return;
  if (layout_ != nullptr) {
    if (IsLeft()) {
      layout_->SetAnime(1, 0.0f, true, false, 1.0f, false);
    } else if (IsShown("1P_sub_wepon_name")) {
      layout_->SetAnime(4, 0.0f, true, false, 1.0f, false);
    }
    if (namesShown_) {
      Show("1P_sub_unit_name", true);
      Show("1P_sub_chara_name", true);
      if (layout_->GetAnimeIndex() == 1) Show("1P_sub_wepon_name", false);
    }
    Show("VMiddleExtend", false);
  }
  const SceneRequest& q = *request_;
  const bool supportAtIndex =
      q.isSupportDefender != 0 && requestIndex_ == static_cast<int>(slate_.supportIndex);
  if (supportAtIndex || (slate_.battleKind != 0 && side_ != 0)) {
    Show(is1P_ ? "sub_hit&damage" : "sub_hit&damage_1", q.damage > 0);
    Show("damage_number_2", false);
    Show(is1P_ ? "damage_number" : "damage_number_1", true);
    Show("sub_over_kill", q.stateFlagA != 0);
    Show("sub_no_damage", q.damage <= 0);
  }
  bar_.target = bar_.greenRatio = HpRatio(std::max(q.hp - q.damage, 0), q.maxHp);
  bar_.rate = (bar_.redRatio - bar_.target) / kUiRedDrainSeconds;
  bar_.ApplyGreen();
}

// ---- sub lists --------------------------------------------------------------

void UiSubList::HideSide(LayoutAnime::LayAniPackage* package, bool is1P) {
  if (package == nullptr) return;
  for (const char* name : {"1P_sub_list", "1P_information_bar", "1P_information_bar_2"}) {
    if (LayoutAnime::LayAniObject* layout = package->FindLayout(SideName(name, is1P).c_str()))
      layout->SetVisible(false);
  }
}

UiSubList::UiSubList(const Slate& slate, bool is1P, bool side0, bool namesHidden,
                     LayoutAnime::LayAniPackage* package)
    : slate_(slate), is1P_(is1P), side0_(side0) {
  const int side = side0 ? 0 : 1;
  const std::vector<SceneRequest>& requests = SideRequests(slate, side);
  const std::string listName = SideName("1P_sub_list", is1P);
  if (package != nullptr) layout_ = package->FindLayout(listName.c_str());
  if (layout_ != nullptr) {
    layout_->SetVisible(true);
    if (layout_->GetRoot() != nullptr) baseX_ = layout_->GetRoot()->GetPosition().x;
  }

  // The information bars.
  const bool supportDefender = !side0 && slate.LastDefenderIsSupport();
  int kinds[2] = {-1, -1};
  if (slate.battleKind != 0) {
    if (side0) kinds[0] = slate.battleKind != 1 ? 1 : 0;
  } else if (supportDefender) {
    kinds[0] = 3;
    support_ = true;
    if (requests.size() > 2) kinds[1] = 2;
  } else if (!requests.empty()) {
    kinds[0] = 2;
  }
  float x = 0.0f, y = 0.0f, step = 0.0f;
  if (package != nullptr && package->FindLayout(kMarkers) != nullptr) {
    x = package->GetNodeFolder(kMarkers, SideName("1P_information_bar", is1P).c_str())
            ->GetPosition()
            .x;
    y = package->GetNodeFolder(kMarkers, "1P_information_bar")->GetPosition().y;
    step = package->GetNodeLoop(kMarkers, "Loop")->GetItemInterval().y;
  }
  const float* colour = requests.empty() ? nullptr : requests.front().color.data();
  const float none[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  const char* barLayouts[2] = {"1P_information_bar", "1P_information_bar_2"};
  for (int i = 0; i < 2; ++i) {
    bars_[i] = std::make_unique<UiInfoBar>(package, SideName(barLayouts[i], is1P).c_str(), kinds[i],
                                           is1P, colour != nullptr ? colour : none, x,
                                           y + step * static_cast<float>(i));
  }

  // The entries: a support defender takes the first slot, the others
  // follow in order.
  const int n = static_cast<int>(requests.size()) - 1;
  const bool supportOrder = supportDefender && n - 1 > 0;
  int k = supportOrder ? n : 1;
  for (int i = 0; i < kSubSlots; ++i) {
    const std::string node = "sub_" + std::to_string(i + 1);
    LayoutAnime::LayoutNodeExternal* external =
        layout_ != nullptr ? package->GetNodeExternal(listName.c_str(), node.c_str()) : nullptr;
    const bool hidden = i >= n + (supportOrder ? 1 : 0) || (supportOrder && i == 1);
    if (external != nullptr) external->SetVisible(!hidden, true);
    if (hidden) continue;
    entries_.push_back(std::make_unique<UiSubPanel>(
        slate, side, k, is1P, namesHidden, external != nullptr ? external->GetPackage() : nullptr));
    k = k == n ? 1 : k + 1;
  }
  if (supportDefender && !entries_.empty()) supportEntry_ = entries_.front().get();
}

void UiSubList::TakeDamage(int32_t damage, int requestIndex) {
  for (auto& entry : entries_) {
    if (entry->GetRequestIndex() == requestIndex) {
      entry->TakeDamage(damage);
      return;
    }
  }
}

bool UiSubList::HasRequest(const Scene::SceneRecord& record, int first, int last, int index) const {
  for (int u = first; u <= last && u < Scene::SceneRecord::kUnitCount; ++u) {
    const Scene::SceneUnitEntry& unit = record.units[u];
    if (unit.unitId != 0 && unit.requestIndex == index) return true;
  }
  return false;
}

void UiSubList::SlideOutBars() {
  for (auto& bar : bars_) bar->SlideOut();
}

void UiSubList::SupportOrder() {
  if (support_) {
    bars_[0]->SlideIn();
    bars_[0]->Play();
  } else {
    bars_[0]->SlideOut();
  }
  bars_[1]->SlideOut();
}

void UiSubList::ActingOrder() {
  if (support_) {
    bars_[0]->SlideOut();
    bars_[1]->SlideIn();
    bars_[1]->Play();
  } else {
    bars_[0]->SlideIn();
    bars_[0]->Play();
  }
}

void UiSubList::PrepareScene(const Scene::SceneRecord& record) {
  for (auto& entry : entries_) entry->HideHitDamage();
  const uint32_t kind = record.sceneKind;
  const bool targets = side0_ == (record.side != 0);
  if (targets) {
    if (kind == 7) {
      for (auto& entry : entries_) entry->Enter(record);
      return;
    }
    if (kind == 10) {
      for (auto& entry : entries_) {
        if (HasRequest(record, 10, 19, entry->GetRequestIndex())) {
          entry->Enter(record);
        } else {
          entry->Leave();
        }
      }
      return;
    }
    if (slate_.supportIndex != 0 && kind != 11) {
      SupportOrder();
      if (supportEntry_ != nullptr) supportEntry_->Enter(record);
    } else {
      SlideOutBars();
      if (supportEntry_ != nullptr) supportEntry_->Leave();
    }
    for (auto& entry : entries_) {
      if (entry.get() != supportEntry_) entry->Leave();
    }
    return;
  }
  if (side0_ && record.isGroupBattle != 0) {
    for (auto& bar : bars_) bar->Play();
    for (auto& entry : entries_) entry->Enter(record);
    return;
  }
  const bool takesPart =
      record.isReaction != 0 || (record.targetIndex < Scene::SceneRecord::kUnitCount &&
                                 record.units[record.targetIndex].requestIndex != 0);
  if (!takesPart || kind == 5) {
    SlideOutBars();
    for (auto& entry : entries_) entry->Leave();
    return;
  }
  if (kind == 11 && supportEntry_ != nullptr) {
    LayoutAnime::LayAniObject* layout = supportEntry_->GetLayout();
    if (layout != nullptr && layout->GetAnimeIndex() != 1) {
      layout->SetTime(0.0f);
      layout->SetPlaying(false);
    }
    for (auto& bar : bars_) bar->Stop();
    return;
  }
  if (kind == 3) {
    for (auto& entry : entries_) {
      bool shoots = false;
      for (const Scene::ShotEntry& bullet : record.shots.hitBullets)
        shoots = shoots || (bullet.key != 0 && bullet.unitIndex == entry->GetRequestIndex());
      for (const Scene::ShotEntry& bullet : record.shots.missBullets)
        shoots = shoots || (bullet.key != 0 && bullet.unitIndex == entry->GetRequestIndex());
      if (shoots) {
        entry->Enter(record);
      } else {
        entry->Leave();
      }
    }
    return;
  }
  bool acting = false;
  for (auto& entry : entries_) {
    if (HasRequest(record, 0, 9, entry->GetRequestIndex())) {
      entry->Enter(record);
      acting = true;
    } else {
      entry->Leave();
    }
  }
  if (acting) ActingOrder();
}

void UiSubList::StartResult() {
  for (auto& entry : entries_) entry->StartResult();
  for (auto& bar : bars_) bar->SlideIn();
}

void UiSubList::Update(float dt, bool result, const Scene::SceneRecord* record) {
  for (auto& bar : bars_) bar->Update(dt);
  for (auto& entry : entries_) entry->Update(dt, result, record);
}

void UiSubList::SetShown(bool shown) {
  if (layout_ != nullptr) layout_->SetVisible(shown);
  for (auto& bar : bars_) bar->SetShown(shown);
}

void UiSubList::SetOffsetX(float x) {
  if (layout_ != nullptr && layout_->GetRoot() != nullptr)
    layout_->GetRoot()->SetPositionX(baseX_ + x, true);
  for (auto& bar : bars_) bar->SetExtraX(x);
}

// ---- pinpoint bar -----------------------------------------------------------

UiPinpointBar::UiPinpointBar(LayoutAnime::LayAniPackage* package) {
  if (package == nullptr) return;
  layout_ = package->FindLayout("1P_information_bar_2");
  if (layout_ == nullptr) return;
  package->GetNodeFolder("1P_information_bar_2", "pinpoint_attack_bar")->SetVisible(false, true);
  LayoutAnime::Vec2 base{};
  if (package->FindLayout(kMarkers) != nullptr)
    base = package->GetNodeFolder(kMarkers, "pinpoint_attack_bar")->GetPosition();
  layout_->SetVisible(true);
  if (layout_->GetRoot() != nullptr) {
    layout_->GetRoot()->SetPriority(kBarPriority, true);
    layout_->GetRoot()->SetPosition(base.x, base.y, true);
  }
  package->GetNodeFolder("1P_information_bar_2", "1P_information_bar")->SetVisible(false, true);
  layout_->SetLoop(true);
}

void UiPinpointBar::SetShown(bool shown) {
  if (layout_ != nullptr) layout_->SetVisible(shown);
}

bool UiPinpointBar::IsShown() const { return layout_ != nullptr && layout_->IsVisible(); }

}  // namespace Btl
