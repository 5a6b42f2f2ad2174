#include "common/source/module/tmap/window/selectweapon/groupattackpanel.h"

#include <cstdio>

#include "common/source/module/database/messagetext.h"
#include "common/source/module/tmap/core/data/mapglobals.h"
#include "common/source/module/tmap/core/timing/timingmanager.h"
#include "common/source/module/tmap/core/utility/maptext.h"
#include "common/source/system/drawing/texturecache.h"
#include "common/source/utility/drawing/layoutanime/layaniobject.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/spritenodes.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"

namespace TMap {

namespace {

using LayoutAnime::LayAniPackage;
using LayoutAnime::LayoutNodeBase;
using LayoutAnime::LayoutNodeSprite;
using LayoutAnime::LayoutNodeText;

constexpr const char* kGroupAttackPanelLayout = PlayerGroupAttackPanel::kLayoutName;
// The weapon-category icon the panel shows.
constexpr int kWeaponIcon = 8;

static_assert(PlayerGroupAttackPanel::kSlideDistance == kDesignWidth - 1230.0f,
              "the panel slides in to the sortie panels' edge");

}  // namespace

PlayerGroupAttackPanel::PlayerGroupAttackPanel(Unit* unit, int32_t power, int32_t lock,
                                               int32_t minRange, int32_t maxRange, bool ranged)
    : LayoutTask(kTypeId, false, false),
      power_(power),
      lock_(lock),
      minRange_(minRange),
      maxRange_(maxRange),
      x_(kDesignWidth),
      ranged_(ranged),
      unit_(unit) {}

void PlayerGroupAttackPanel::OnUpdate(const TaskParam& param) {
  (void)param;
  if (state_ == kClosing) {
    TaskRegistry* root = GetRoot();
    if (root == nullptr || !root->IsTimingActive(kTimingClose, this)) End();
    return;
  }
  if (state_ != kSetUp || GetLayoutState() != kLayoutReady) return;
  LayAniPackage* package = GetPackage();
  if (LayoutNodeBase* root = GetLayout() != nullptr ? GetLayout()->GetRoot() : nullptr)
    root->SetPriority(kRootPriority, false);
  SetRootX(x_);
  if (auto* name =
          package->FindNodeOfClass<LayoutNodeText>(kGroupAttackPanelLayout, "WeaponName")) {
    const char* label = Database::GetMessageText(ranged_ ? kWarshipLabel : kRaidLabel);
    if (label != nullptr && label[0] != '\0') name->SetText(label, false);
  }
  SetNumber("PowerValue", ShownPower(power_));
  SetNumber("LockValue", lock_);
  SetNumber("MinRange", minRange_);
  SetNumber("MaxRange", maxRange_);
  if (LayoutNodeBase* range = package->FindNode(kGroupAttackPanelLayout, "RangeFolder"))
    range->SetVisible(ranged_, false);
  state_ = kShown;
  SlideIn();
}

void PlayerGroupAttackPanel::OnLayoutFailed(const TaskParam& param) {
  (void)param;
  // Nothing to show; the panel waits to be closed like a shown one.
  state_ = kShown;
}

void PlayerGroupAttackPanel::OnDrawLayout(const TaskParam& param) {
  (void)param;
  if (state_ == kSetUp) return;
  LayAniPackage* package = GetPackage();
  if (package == nullptr) return;
  if (auto* chip =
          package->FindNodeOfClass<LayoutNodeSprite>(kGroupAttackPanelLayout, "WeaponChip")) {
    char icon[8];
    std::snprintf(icon, sizeof(icon), "wp%02d", kWeaponIcon);
    chip->SetTextureRef(Drawing::TextureCache::Get(icon), true);
  }
}

void PlayerGroupAttackPanel::OnTerminate(const TaskParam& param) {
  (void)param;
  if (TaskRegistry* root = GetRoot()) root->CancelTimings(this);
}

void PlayerGroupAttackPanel::SlideIn() {
  TaskRegistry* root = GetRoot();
  if (root == nullptr) return;
  root->CancelTimings(this);
  root->StartTiming(kTimingSlideIn, 0.0f, kSlideSeconds, this, false, true);
}

void PlayerGroupAttackPanel::SlideOut() {
  TaskRegistry* root = GetRoot();
  if (root == nullptr) return;
  root->CancelTimings(this);
  root->StartTiming(kTimingSlideOut, 0.0f, kSlideSeconds, this, false, true);
}

void PlayerGroupAttackPanel::Close() {
  if (state_ == kClosing) return;
  state_ = kClosing;
  TaskRegistry* root = GetRoot();
  if (root == nullptr) return;
  // The slide stops where it is; the panel fades from there.
  root->CancelTimings(this);
  root->StartTiming(kTimingClose, 0.0f, kSlideSeconds, this, false, true);
}

void PlayerGroupAttackPanel::SetLockValue(int32_t lock, int32_t power) {
  // Kept before the set-up too: a layout that arrives late shows the
  // values of that moment.
  lock_ = lock;
  if (power >= 0) power_ = power;
  if (state_ == kSetUp) return;
  SetNumber("LockValue", lock_);
  SetNumber("PowerValue", ShownPower(power_));
}

void PlayerGroupAttackPanel::OnTiming(TimingParameter* timing) {
  const float v = timing->progress;
  switch (timing->key.id) {
    case kTimingSlideIn:
      SetRootX(kDesignWidth - v * kSlideDistance);
      break;
    case kTimingSlideOut:
      SetRootX(kDesignWidth - (1.0f - v) * kSlideDistance);
      break;
    case kTimingClose:
      if (LayoutNodeBase* root = GetLayout() != nullptr ? GetLayout()->GetRoot() : nullptr)
        root->SetAlpha(1.0f - v, false);
      break;
    default:
      break;
  }
}

void PlayerGroupAttackPanel::SetRootX(float x) {
  x_ = x;
  if (LayoutNodeBase* root = GetLayout() != nullptr ? GetLayout()->GetRoot() : nullptr)
    root->SetPositionX(x, false);
}

void PlayerGroupAttackPanel::SetNumber(const char* node, int32_t value) {
  LayAniPackage* package = GetPackage();
  if (package == nullptr) return;
  if (auto* text = package->FindNodeOfClass<LayoutNodeText>(kGroupAttackPanelLayout, node))
    text->SetText(ToFullWidthNumber(value, 0).c_str(), false);
}

}  // namespace TMap
