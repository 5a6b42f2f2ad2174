#include "common/source/module/battle/hud/uihitdamage.h"

#include <algorithm>

#include "common/source/module/battle/hud/uiability.h"
#include "common/source/module/battle/hud/uipanels.h"
#include "common/source/module/battle/hud/uiresources.h"
#include "common/source/module/battle/packedids.h"
#include "common/source/module/battle/scene/scenerecord.h"
#include "common/source/module/battle/scenerequest.h"
#include "common/source/module/battle/wipes.h"
#include "common/source/module/database/machinespec.h"
#include "common/source/module/database/voicekey.h"
#include "common/source/system/language/language.h"
#include "common/source/system/language/stringtable.h"
#include "common/source/system/sound/sound.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/effecttextnode.h"
#include "common/source/utility/drawing/layoutanime/layaniobject.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutnode.h"
#include "native/log.h"

namespace Btl {

namespace {

constexpr const char* kMarkers = "btl_ui_no_external";
constexpr const char* kHitDamage = "hit_damage";
constexpr int32_t kHitPriority = 8000000;
constexpr int32_t kCriticalPriority = 8000030;
constexpr int32_t kOverPriority = 8000010;
constexpr int kMaxDigits = 7;
// A full-width digit is three bytes of UTF-8.
constexpr size_t kDigitBytes = 3;
constexpr const char* kCriticalSound = "sb10180.hqa";
// The reduction's text; the next message when the attack's weapon is of
// the kinds 3 or 4.
constexpr int32_t kReductionMessage = 105801;
// The scale the HUD's effects are made at.
constexpr float kEffectScale = 7.5f;

void PlaySound(const char* name) { Sound::Specific::GetSe().Play(name, nullptr); }

LayoutAnime::LayAniObject* FindLayout(LayoutAnime::LayAniPackage* package, const char* name) {
  return package != nullptr ? package->FindLayout(name) : nullptr;
}

bool IsPlaying(const WipeEffect* effect) {
  return effect != nullptr && effect->IsShown() && !effect->IsFinished();
}

}  // namespace

int HudDigitCount(int64_t value) {
  uint64_t magnitude = value < 0 ? 0u - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  int digits = 1;
  while (magnitude >= 10) {
    magnitude /= 10;
    ++digits;
  }
  return digits;
}

// ---- Critical banners ---------------------------------------------------------

UiCritical::UiCritical(LayoutAnime::LayAniPackage* package) {
  const struct {
    const char* layout;
    UiEffect effect;
  } sources[2] = {{"critical", UiEffect::kCritical}, {"super_critical", UiEffect::kSuperCritical}};
  for (int i = 0; i < 2; ++i) {
    LayoutAnime::LayAniObject* layout = FindLayout(package, sources[i].layout);
    WipeEffect* effect = GetUiEffect(sources[i].effect);
    if (layout != nullptr) layout->SetVisible(false);
    // A banner without its layout or its effect stays out.
    if (layout == nullptr || effect == nullptr || !effect->Exists()) continue;
    if (layout->GetRoot() != nullptr) {
      layout->GetRoot()->SetPriority(kCriticalPriority, true);
      layout->GetRoot()->SetPosition(960.0f, 540.0f, true);
    }
    effect->SetPriority(kCriticalPriority);
    effect->Place(0.0f, 0.0f, kEffectScale);
    effect->Show(false);
    entries_[i] = {layout, effect};
  }
}

void UiCritical::Show(bool super) {
  const int i = super ? 1 : 0;
  Entry& entry = entries_[i];
  if (entry.layout == nullptr || shown_[i]) return;
  shown_[i] = true;
  entry.layout->SetVisible(true);
  entry.layout->Start(0.0f, 1.0f, false);
  entry.effect->Restart();
  PlaySound(kCriticalSound);
}

void UiCritical::Hide() {
  for (Entry& entry : entries_) {
    if (entry.layout == nullptr) continue;
    entry.layout->SetVisible(false);
    entry.effect->Show(false);
  }
}

void UiCritical::Update(float dt) {
  for (Entry& entry : entries_) {
    if (entry.effect != nullptr) entry.effect->Step(dt);
  }
}

void UiCritical::Draw() {
  for (Entry& entry : entries_) {
    if (entry.layout != nullptr && entry.layout->IsVisible()) entry.effect->Draw();
  }
}

bool UiCritical::IsShown(bool super) const {
  const Entry& entry = entries_[super ? 1 : 0];
  return entry.layout != nullptr && entry.layout->IsVisible() && IsPlaying(entry.effect);
}

// ---- Hit figure -----------------------------------------------------------------

UiHitDamage::UiHitDamage(const Slate& slate, LayoutAnime::LayAniPackage* package)
    : slate_(slate), package_(package), critical_(package) {
  ability_ = std::make_unique<UiAbilityDisplay>(package, this);
  blue_ = GetUiEffect(UiEffect::kBlue);
  if (blue_ != nullptr && !blue_->Exists()) blue_ = nullptr;
  if (blue_ != nullptr) {
    blue_->SetPriority(kHitPriority);
    blue_->Place(0.0f, 0.0f, kEffectScale);
    blue_->Show(false);
  }
  layout_ = FindLayout(package_, kHitDamage);
  if (layout_ == nullptr) return;
  position1P_ = package_->GetNodeFolder(kMarkers, "1P_hit_damage")->GetPosition();
  position2P_ = package_->GetNodeFolder(kMarkers, "2P_hit_damage")->GetPosition();
  digitPackage_ = package_->GetNodeExternal(kHitDamage, "damage_number")->GetPackage();
  if (digitPackage_ != nullptr) {
    // The display starts the digits itself.
    digitPackage_->SetFollowsHost(false);
    // A missing or mistyped node is reported by the lookup and answers a
    // node that ignores what it is given.
    digit_ = digitPackage_->GetNodeEffectText("damage_number", "EffectText");
  } else {
    native::Log("指定のレイアウト・ノードが見つかりません[Z]。Layout:%s Node:%s\n", "damage_number",
                "EffectText");
  }
  layout_->SetVisible(false);
  for (int n = 1; n <= kMaxDigits; ++n) {
    const std::string name = "damage_text_" + std::to_string(n);
    package_->GetNodeEffectText(kHitDamage, name.c_str())->SetVisible(false, true);
  }
  package_->GetNodeEffectText(kHitDamage, "armed_effect_text")->SetVisible(true, true);
  if (digit_ != nullptr) digit_->SetPositionX(0.0f, true);
  loop_ = package_->GetNodeLoop(kHitDamage, "Loop");
  loop_->SetItemCallback([this](LayoutAnime::LayoutNodeFolder* self) {
    if (digit_ == nullptr) return;
    const int i = static_cast<LayoutAnime::LayoutNodeLoop*>(self)->GetCurrentIndex();
    // The figure's digits are full-width: three bytes each.
    const int n = static_cast<int>(damageText_.size() / kDigitBytes);
    if (i < 0 || i >= n) {
      digit_->SetVisible(false, false);
      return;
    }
    const size_t at = static_cast<size_t>(n - 1 - i) * kDigitBytes;
    digit_->SetText(damageText_.substr(at, kDigitBytes).c_str(), false);
    digit_->SetVisible(true, false);
  });
}

UiHitDamage::~UiHitDamage() {
  if (loop_ != nullptr) loop_->SetItemCallback({});
}

void UiHitDamage::Show(const Scene::SceneRecord& record, bool struck1P, const HitInfo& info,
                       int unitIndex) {
  if (layout_ == nullptr) return;
  // The reduction's animations (1 and 2) belong to the defence's ability
  // effects; a plain hit plays animation 0.
  const auto& requests = slate_.requests[record.side != 0 ? 1 : 0];
  int animation = 0;
  if (unitIndex >= 0 && unitIndex < static_cast<int>(requests.size())) {
    const SceneRequest& q = requests[unitIndex];
    const Database::MachineSpec machine =
        Database::FindMachineSpecByText(Database::PackedSpecId{q.sceneUnitId}.ToString().c_str());
    if (HasAbilityFx(q.abilityFx.data()) && machine) {
      animation = IsAbilityFxFlagged(q.abilityFx.data()) ? 2 : 1;
      const Database::WeaponSpec weapon = machine.FindWeapon(static_cast<uint8_t>(q.weaponNo));
      const int32_t id = kReductionMessage + (weapon && weapon.IsKind34() ? 1 : 0);
      const Language::StringTable* messages = Language::FindTable("messagestring");
      const char* text = messages != nullptr ? messages->Find(static_cast<uint32_t>(id)) : nullptr;
      package_->GetNodeEffectText(kHitDamage, "reduction_effect_text")
          ->SetText(text != nullptr ? text : "", true);
    }
  }
  if (animation >= layout_->GetAnimeCount()) animation = 0;
  layout_->SetAnime(animation, 0.0f, false, false, 1.0f, false);

  const LayoutAnime::Vec2 at{struck1P ? position1P_.x : position2P_.x,
                             position1P_.y + (record.isGroupBattle != 0 ? 50.0f : 0.0f)};
  layout_->SetVisible(true);
  if (layout_->GetRoot() != nullptr) layout_->GetRoot()->SetPosition(at.x, at.y, true);

  const int32_t shown = info.ability ? info.baseDamage : info.damage;
  damageText_ = FormatHudNumber(shown, false);
  digits_ =
      std::max(static_cast<int>(damageText_.size() / kDigitBytes), HudDigitCount(info.damage));
  const int word = std::clamp(digits_, 1, kMaxDigits);
  for (int n = 1; n <= kMaxDigits; ++n) {
    const std::string name = "damage_text_" + std::to_string(n);
    package_->GetNodeEffectText(kHitDamage, name.c_str())->SetVisible(n == word, true);
  }
  loop_->SetVisible(true, true);
  loop_->SetPositionX(-static_cast<float>(digits_ - 1) * loop_->GetItemInterval().x, true);
  if (digitPackage_ != nullptr) digitPackage_->StartAnime(0, nullptr, 1.0f, false);

  const bool hits = info.hitCount > 0;
  if (hits) {
    package_->GetNodeEffectText(kHitDamage, "hit_number")
        ->SetText(FormatHudNumber(info.hitCount, false).c_str(), true);
  }
  package_->GetNodeEffectText(kHitDamage, "hit_number")->SetVisible(hits, true);
  package_->GetNodeFolder(kHitDamage, "hit")->SetVisible(hits, true);
  package_->GetNodeFolder(kHitDamage, "armed_effect")->SetVisible(info.armedText != nullptr, true);
  if (info.armedText != nullptr) {
    package_->GetNodeEffectText(kHitDamage, "armed_effect_text")->SetText(info.armedText, true);
  }
  if (layout_->GetRoot() != nullptr) layout_->GetRoot()->SetPriority(kHitPriority, true);

  // An attack with ability modifiers explains them after its figure, eight
  // frames later per digit past the first, and flashes blue 12 frames
  // after that.
  pending_ = info.ability;
  delay_ = static_cast<float>(std::max(digits_ - 1, 0)) * kUiDigitDelay;
  if (info.ability) {
    pendingStruck1P_ = struck1P;
    pendingUnit_ = unitIndex;
    pendingRecord_ = &record;
    const std::string wordNode = "damage_text_" + std::to_string(word);
    abilityOffset_ =
        package_->GetNodeEffectText(kHitDamage, wordNode.c_str())->GetPosition().x - 100.0f;
  }
  elapsed_ = 0.0f;
  abilityStarted_ = false;
  deferred_ = false;
  layout_->Start(0.0f, 1.0f, false);
  ability_->Hide();
  if (blue_ != nullptr) {
    blue_->ForceFrame(0);
    blue_->Show(false);
  }
  if (info.hitResult != 0) critical_.Show(info.hitResult == 2);
}

void UiHitDamage::Update(float dt) {
  elapsed_ += dt;
  ability_->Update(dt);
  critical_.Update(dt);
  if (blue_ != nullptr) blue_->Step(dt);
  if (!pending_) return;
  if (elapsed_ > delay_ && !abilityStarted_) {
    // The attacking request, of the record's side, as the hit's own.
    const auto& requests =
        slate_.requests[pendingRecord_ != nullptr && pendingRecord_->side != 0 ? 1 : 0];
    if (pendingUnit_ >= 0 && pendingUnit_ < static_cast<int>(requests.size()) &&
        layout_ != nullptr && layout_->GetRoot() != nullptr) {
      const LayoutAnime::Vec2 at = layout_->GetRoot()->GetPosition();
      ability_->Start(requests[static_cast<size_t>(pendingUnit_)], pendingStruck1P_,
                      at.x + abilityOffset_, at.y);
    }
    abilityStarted_ = true;
    PlaySound("sb10130.hqa");
  }
  if (elapsed_ > delay_ + kUiBlueFlashDelay && !IsPlaying(blue_)) {
    if (blue_ != nullptr) blue_->Restart();
    pending_ = false;
  }
}

void UiHitDamage::Reset() {
  if (pending_ || abilityStarted_) {
    deferred_ = true;
  } else {
    HideAll();
  }
  critical_.Clear();
}

void UiHitDamage::HideAll() {
  if (layout_ != nullptr) layout_->SetVisible(false);
  ability_->Hide();
  critical_.Hide();
  if (blue_ != nullptr) blue_->Show(false);
}

void UiHitDamage::HideDigits() {
  if (loop_ != nullptr) loop_->SetVisible(false, true);
}

void UiHitDamage::FinishDeferred() {
  if (deferred_) HideAll();
  deferred_ = false;
  abilityStarted_ = false;
}

void UiHitDamage::Draw() {
  if (layout_ == nullptr || !layout_->IsVisible()) return;
  if (blue_ != nullptr) blue_->Draw();
  ability_->Draw();
  critical_.Draw();
}

bool UiHitDamage::IsShown() const { return layout_ != nullptr && layout_->IsVisible(); }

bool UiHitDamage::IsBlueFlashPlaying() const { return IsPlaying(blue_); }

// ---- Over kill --------------------------------------------------------------------

UiOverKill::UiOverKill(LayoutAnime::LayAniPackage* package) {
  layout_ = FindLayout(package, "main_over_kill");
  if (layout_ == nullptr) return;
  base_ = package->GetNodeFolder(kMarkers, "2P_over_kill")->GetPosition();
  layout_->SetVisible(false);
  if (layout_->GetRoot() != nullptr) {
    layout_->GetRoot()->SetPriority(kHitPriority, true);
    layout_->GetRoot()->SetPosition(base_.x, base_.y, true);
  }
  effect_ = GetUiEffect(UiEffect::kOver);
  if (effect_ != nullptr && !effect_->Exists()) effect_ = nullptr;
  if (effect_ == nullptr) return;
  const float thunder = package->GetNodeFolder("main_over_kill", "thunder")->GetScale().y;
  scale_ = thunder * kUiOverEffectScale;
  effect_->Place(base_.x, -base_.y, scale_);
  effect_->SetPriority(kOverPriority);
  effect_->Show(false);
}

UiOverKill::~UiOverKill() {
  if (effect_ != nullptr) {
    effect_->Show(false);
    effect_->ForceFrame(0);
  }
}

void UiOverKill::Show() {
  if (layout_ == nullptr) return;
  layout_->SetVisible(true);
  layout_->SetLoop(true);
  layout_->Start(0.0f, 1.0f, false);
  if (effect_ != nullptr) effect_->Restart();
}

void UiOverKill::SetOffset(float x) {
  if (layout_ == nullptr) return;
  if (layout_->GetRoot() != nullptr) layout_->GetRoot()->SetPositionX(base_.x + x, true);
  if (effect_ != nullptr) effect_->Place(base_.x + x, -base_.y, scale_);
}

void UiOverKill::Update(float dt) {
  if (effect_ != nullptr) effect_->Step(dt);
}

void UiOverKill::Draw() {
  if (layout_ != nullptr && layout_->IsVisible() && effect_ != nullptr) effect_->Draw();
}

bool UiOverKill::IsShown() const {
  return layout_ != nullptr && layout_->IsVisible() && IsPlaying(effect_);
}

}  // namespace Btl
