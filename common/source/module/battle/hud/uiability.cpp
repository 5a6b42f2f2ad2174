#include "common/source/module/battle/hud/uiability.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "common/source/module/battle/hud/uihitdamage.h"
#include "common/source/module/battle/hud/uipanels.h"
#include "common/source/module/battle/hud/uiresources.h"
#include "common/source/module/battle/scenerequest.h"
#include "common/source/module/battle/wipes.h"
#include "common/source/module/database/abilityspec.h"
#include "common/source/system/language/language.h"
#include "common/source/system/language/stringtable.h"
#include "common/source/system/sound/sound.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/effecttextnode.h"
#include "common/source/utility/drawing/layoutanime/layaniobject.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutnode.h"
#include "common/source/utility/drawing/layoutanime/spritenodes.h"

namespace Btl {
namespace {

constexpr const char* kText = "chara_ability_text";
constexpr const char* kList = "chara_ability";
constexpr const char* kDecision = "chara_ability_decision";
constexpr int32_t kPriority = 8000020;
constexpr int kRows = 14;
constexpr int kDigitNodes = 7;
// The timeline at the HUD's 59.94 frames a second: the list at 60
// frames, the sound at 80, the decision at 110, the count over 30.
constexpr float kListTime = 1.0009999f;
constexpr float kSoundTime = 1.3346666f;
constexpr float kDecisionTime = 1.8351666f;
constexpr float kCountSeconds = 0.50049996f;
constexpr float kDigitWidth = 24.0f;
// The name shown for an ability effect the table does not hold.
constexpr uint32_t kUnknownAbility = 105855;

const char* const kDigits[2][kDigitNodes] = {
    {"Number_1", "Number_1_1", "Number_1_1_1", "Number_1_1_1_1", "Number_1_1_1_1_1",
     "Number_1_1_1_1_1_1", "Number_1_1_1_1_1_1_1"},
    {"Number_1_2", "Number_1_1_2", "Number_1_1_1_2", "Number_1_1_1_1_2", "Number_1_1_1_1_1_2",
     "Number_1_1_1_1_1_1_2", "Number_1_1_1_1_1_1_1_1"}};
const char* const kTotal[2] = {"total_damage_1P", "total_damage_2P"};
const char* const kPlusFlash[2] = {"flash_effect_plus", "flash_effect_plus_1"};
const char* const kMinusFlash[2] = {"flash_effect_minus", "flash_effect_minus_1"};
const char* const kPlus[2] = {"plus_tex", "plus_tex_1"};
const char* const kMinus[2] = {"minus_tex", "minus_tex_1"};

void PlaySound(const char* name) { Sound::Specific::GetSe().Play(name, nullptr); }

bool HasPrefix(const char* name, const char* prefix) {
  return std::strncmp(name, prefix, std::strlen(prefix)) == 0;
}

// The node of the folder's direct children whose name begins with the
// prefix; null without one.
LayoutAnime::LayoutNodeBase* ChildWithPrefix(const LayoutAnime::LayoutNodeBase* folder,
                                             const char* prefix) {
  for (LayoutAnime::LayoutNodeBase* child : folder->GetChildren()) {
    if (child != nullptr && HasPrefix(child->GetName(), prefix)) return child;
  }
  return nullptr;
}

// The rows of a row group: each folder below it (depth first, children
// before their parent) that directly holds a name or number node.
void CollectRows(const LayoutAnime::LayoutNodeBase* node, int level,
                 std::vector<const LayoutAnime::LayoutNodeBase*>& out) {
  if (level > 64) return;  // layouts are shallow; the bound guards a cycle
  for (const LayoutAnime::LayoutNodeBase* child : node->GetChildren()) {
    if (child != nullptr) CollectRows(child, level + 1, out);
  }
  if (level == 0) return;
  for (const char* prefix :
       {"ability_name_1", "ability_name_2", "damage_number_1", "damage_number_2"}) {
    if (ChildWithPrefix(node, prefix) != nullptr) {
      out.push_back(node);
      return;
    }
  }
}

void SetVisible(LayoutAnime::LayoutNodeBase* node, bool visible) {
  if (node != nullptr) node->SetVisible(visible, true);
}

void SetText(LayoutAnime::LayoutNodeBase* node, const std::string& text) {
  if (auto* effect = LayoutAnime::AsNodeOfClass<LayoutAnime::LayoutNodeEffectText>(node)) {
    effect->SetText(text.c_str(), true);
  }
}

std::string AbilityName(uint32_t id) {
  const Database::AbilityEffectSpec effect =
      Database::FindAbilityEffect(static_cast<uint16_t>(id & 0xFFFFu));
  if (effect && effect.GetName() != nullptr) return effect.GetName();
  const Language::StringTable* messages = Language::FindTable("messagestring");
  const char* text = messages != nullptr ? messages->Find(kUnknownAbility) : nullptr;
  return text != nullptr ? text : "";
}

}  // namespace

UiAbilityDisplay::UiAbilityDisplay(LayoutAnime::LayAniPackage* package, UiHitDamage* owner)
    : package_(package), owner_(owner) {
  if (package_ == nullptr) return;
  text_ = package_->FindLayout(kText);
  list_ = package_->FindLayout(kList);
  decision_ = package_->FindLayout(kDecision);
  base_ = GetUiEffect(UiEffect::kBase);
  if (base_ != nullptr && !base_->Exists()) base_ = nullptr;
  if (text_ != nullptr) {
    text_->SetVisible(false);
    if (text_->GetRoot() != nullptr) {
      text_->GetRoot()->SetPriority(kPriority, true);
      text_->GetRoot()->SetPosition(960.0f, 720.0f, true);
    }
  }
  if (base_ != nullptr) {
    base_->SetPriority(kPriority);
    base_->Place(960.0f, -720.0f, 7.5f);
    base_->Show(false);
  }
  if (list_ != nullptr) {
    list_->SetVisible(false);
    if (list_->GetRoot() != nullptr) list_->GetRoot()->SetPriority(kPriority, true);
    for (int n = 1; n <= kRows; ++n) {
      const std::string name = "damage_" + std::to_string(n);
      LayoutAnime::LayoutNodeBase* group = package_->FindNode(kList, name.c_str());
      if (group == nullptr) continue;
      std::vector<const LayoutAnime::LayoutNodeBase*> folders;
      CollectRows(group, 0, folders);
      for (const LayoutAnime::LayoutNodeBase* folder : folders) {
        Row row;
        row.name[0] = ChildWithPrefix(folder, "ability_name_1");
        row.name[1] = ChildWithPrefix(folder, "ability_name_2");
        row.number[0] = ChildWithPrefix(folder, "damage_number_1");
        row.number[1] = ChildWithPrefix(folder, "damage_number_2");
        groups_[n - 1].push_back(row);
      }
    }
  }
  if (decision_ != nullptr) {
    package_->GetNodeEffectText(kDecision, "base_2p")->SetVisible(false, true);
    package_->GetNodeEffectText(kDecision, "base")->SetVisible(false, true);
    decision_->SetVisible(false);
    if (decision_->GetRoot() != nullptr) decision_->GetRoot()->SetPriority(kPriority, true);
  }
}

void UiAbilityDisplay::Start(const SceneRequest& request, bool struck1P, float x, float y) {
  request_ = &request;
  struck1P_ = struck1P;
  x_ = x;
  y_ = y;
  changed_ = request.attackDamage != request.baseDamage;
  running_ = true;
  if (text_ != nullptr) {
    text_->SetVisible(true);
    text_->Start(0.0f, 1.0f, false);
  }
  if (base_ != nullptr) {
    base_->ForceFrame(0);
    base_->Show(false);
  }
  elapsed_ = 0.0f;
  soundPlayed_ = false;
}

bool UiAbilityDisplay::IsListShown() const { return list_ != nullptr && list_->IsVisible(); }

bool UiAbilityDisplay::IsDecisionShown() const {
  return decision_ != nullptr && decision_->IsVisible();
}

void UiAbilityDisplay::Update(float dt) {
  if (!running_) return;
  elapsed_ += dt;
  if (base_ != nullptr) base_->Step(dt);
  // Without its list (or, for a changed damage, its decision) layout the
  // display ends where that part would have played.
  if ((elapsed_ > kListTime && list_ == nullptr) ||
      (changed_ && elapsed_ > kDecisionTime && decision_ == nullptr)) {
    Finish();
    return;
  }
  if (elapsed_ > kListTime) {
    if (!IsListShown()) {
      ShowList();
    } else if (!changed_) {
      if (!list_->IsPlaying()) Finish();
      return;
    }
  }
  if (changed_) {
    if (elapsed_ > kSoundTime && !soundPlayed_) {
      PlaySound("sd42735.hqa");
      soundPlayed_ = true;
    }
    if (elapsed_ > kDecisionTime && !IsDecisionShown()) ShowDecision();
    UpdateDecision(dt);
  }
  const LayoutAnime::LayoutNodeBase* flash =
      text_ != nullptr ? package_->FindNode(kText, "3d_base_flash") : nullptr;
  if (text_ != nullptr && text_->IsVisible() && flash != nullptr && flash->IsVisible() &&
      base_ != nullptr && !base_->IsShown()) {
    base_->Restart();
    PlaySound("sb10180.hqa");
  }
}

void UiAbilityDisplay::ShowList() {
  if (list_ == nullptr || request_ == nullptr) return;
  list_->SetVisible(true);
  list_->Start(0.0f, 1.0f, false);
  for (int n = 1; n <= kRows; ++n) {
    const std::string name = "damage_" + std::to_string(n);
    package_->GetNodeFolder(kList, name.c_str())->SetVisible(false, true);
  }
  if (list_->GetRoot() != nullptr) list_->GetRoot()->SetPosition(x_, y_, true);
  int count = 0;
  for (int32_t value : request_->fxDamage) count += value != 0 ? 1 : 0;
  if (count > 0) {
    const std::string name = "damage_" + std::to_string(count);
    package_->GetNodeFolder(kList, name.c_str())->SetVisible(true, true);
  }
  const std::vector<Row>& rows = count > 0 ? groups_[count - 1] : groups_[0];
  int64_t sum = 0;
  for (size_t i = 0; i < request_->fxDamage.size() && request_->fxDamage[i] != 0; ++i) {
    const int32_t value = request_->fxDamage[i];
    sum += value;
    if (count == 0 || i >= rows.size()) continue;
    const Row& row = rows[i];
    const int shown = value > 0 ? 0 : 1;
    SetVisible(row.name[shown], true);
    SetVisible(row.number[shown], true);
    SetVisible(row.name[1 - shown], false);
    SetVisible(row.number[1 - shown], false);
    SetText(row.number[shown], FormatHudNumber(value, true));
    SetText(row.name[shown], AbilityName(request_->fxIds[i]));
  }
  // The attacker's screen side shows the total.
  const int side = struck1P_ ? 1 : 0;
  package_->GetNodeFolder(kList, kTotal[side])->SetVisible(true, true);
  package_->GetNodeFolder(kList, kTotal[1 - side])->SetVisible(false, true);
  const bool plus = sum >= 0;
  SetVisible(package_->GetNodeBase(kList, kPlusFlash[side]), plus);
  SetVisible(package_->GetNodeBase(kList, kPlus[side]), plus);
  SetVisible(package_->GetNodeBase(kList, kMinusFlash[side]), !plus);
  SetVisible(package_->GetNodeBase(kList, kMinus[side]), !plus);
  LayoutAnime::LayoutNodeNumber* digits[kDigitNodes];
  for (int d = 0; d < kDigitNodes; ++d) {
    digits[d] = package_->FindNodeOfClass<LayoutAnime::LayoutNodeNumber>(kList, kDigits[side][d]);
    SetVisible(digits[d], false);
  }
  uint64_t magnitude = sum < 0 ? 0u - static_cast<uint64_t>(sum) : static_cast<uint64_t>(sum);
  if (magnitude == 0) {
    if (digits[kDigitNodes - 1] != nullptr) {
      digits[kDigitNodes - 1]->SetValue(0, true);
      digits[kDigitNodes - 1]->SetVisible(true, true);
    }
  } else {
    const int c = std::min(HudDigitCount(static_cast<int64_t>(magnitude)), kDigitNodes);
    // The units digit in the first of the last c nodes, the highest in
    // digit 7.
    for (int k = 0; k < c; ++k) {
      LayoutAnime::LayoutNodeNumber* node = digits[kDigitNodes - c + k];
      if (node != nullptr) {
        node->SetValue(static_cast<int>(magnitude % 10), true);
        node->SetVisible(true, true);
      }
      magnitude /= 10;
    }
  }
  PlaySound("sa00020.hqa");
}

void UiAbilityDisplay::ShowDecision() {
  if (decision_ == nullptr || request_ == nullptr) return;
  const int32_t a = request_->attackDamage;
  const int32_t v = request_->baseDamage;
  decision_->SetVisible(true);
  package_->GetNodeFolder(kDecision, "2P")->SetVisible(struck1P_, true);
  package_->GetNodeFolder(kDecision, "1P")->SetVisible(!struck1P_, true);
  if (decision_->GetRoot() != nullptr) {
    decision_->GetRoot()->SetPosition(x_ - kDigitWidth * static_cast<float>(HudDigitCount(a)), y_,
                                      true);
  }
  baseX_ = x_;
  displayed_ = static_cast<float>(v);
  target_ = static_cast<float>(a);
  rate_ = static_cast<float>(v - a) / kCountSeconds;
  package_->GetNodeEffectText(kDecision, struck1P_ ? "base_2p" : "base")
      ->SetText(FormatHudNumber(v, false).c_str(), true);
  const std::string final = FormatHudNumber(a, false);
  for (const char* name : {"glow1", "glow2", "glow3", "glow4", "overwrite"}) {
    const std::string node = struck1P_ ? std::string(name) + "_2p" : std::string(name);
    package_->GetNodeEffectText(kDecision, node.c_str())->SetText(final.c_str(), true);
  }
  if (owner_ != nullptr) owner_->HideDigits();
  decision_->Start(0.0f, 1.0f, false);
}

void UiAbilityDisplay::UpdateDecision(float dt) {
  if (!IsDecisionShown()) return;
  if (!decision_->IsPlaying()) {
    Finish();
    return;
  }
  if (displayed_ == target_) return;
  const float before = displayed_;
  displayed_ -= rate_ * dt;
  if ((before - target_) * (displayed_ - target_) <= 0.0f) {
    displayed_ = target_;
    decision_->Start(-1.0f, 1.0f, false);
  }
  const int64_t shown = static_cast<int64_t>(displayed_);
  package_->GetNodeEffectText(kDecision, struck1P_ ? "base_2p" : "base")
      ->SetText(FormatHudNumber(shown, false).c_str(), true);
  if (decision_->GetRoot() != nullptr) {
    decision_->GetRoot()->SetPositionX(
        baseX_ - kDigitWidth * static_cast<float>(HudDigitCount(shown)), true);
  }
}

void UiAbilityDisplay::Finish() {
  running_ = false;
  if (owner_ != nullptr) owner_->FinishDeferred();
}

void UiAbilityDisplay::Hide() {
  if (text_ != nullptr) text_->SetVisible(false);
  if (base_ != nullptr) base_->Show(false);
  if (list_ != nullptr) list_->SetVisible(false);
  if (decision_ != nullptr) decision_->SetVisible(false);
  running_ = false;
}

void UiAbilityDisplay::Draw() {
  if (!running_ || text_ == nullptr || !text_->IsVisible()) return;
  if (base_ != nullptr) base_->Draw();
}

}  // namespace Btl
