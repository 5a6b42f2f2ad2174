#include "common/source/module/battle/hud/uipanels.h"

#include <algorithm>
#include <cstdlib>

#include "common/source/module/battle/hud/uiresources.h"
#include "common/source/module/battle/scene/scenerecord.h"
#include "common/source/module/battle/scenerequest.h"
#include "common/source/module/database/machinespec.h"
#include "common/source/module/database/voicekey.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/effecttextnode.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/spritenodes.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"

namespace Btl {

namespace {

constexpr int32_t kPanelPriority = 8000000;
constexpr int kCrewChips = 5;

std::string PanelIdText(uint32_t packed) { return Database::PackedSpecId{packed}.ToString(); }

// The kind letter of a spec id's text ('U', 'W', ...); 0 for none.
char KindLetter(const std::string& text) { return text.size() > 5 ? text[5] : '\0'; }

}  // namespace

std::string FormatHudNumber(int64_t value, bool sign) {
  static const char* const kDigits[] = {"０", "１", "２", "３", "４", "５", "６", "７", "８", "９"};
  uint64_t magnitude = value < 0 ? 0u - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  std::string digits;
  do {
    digits.insert(0, kDigits[magnitude % 10]);
    magnitude /= 10;
  } while (magnitude != 0);
  if (sign && value > 0) return "＋" + digits;
  if (sign && value < 0) return "－" + digits;
  return digits;
}

std::string FormatHpText(int64_t hp) {
  return hp < 100000 ? FormatHudNumber(hp, false) : std::string("？？？？？？");
}

float HpRatio(int32_t hp, int32_t maxHp) {
  return maxHp > 0 ? static_cast<float>(hp) / static_cast<float>(maxHp) : 0.0f;
}

std::string SideName(const char* name, bool is1P) {
  std::string text(name);
  if (!is1P && text.rfind("1P", 0) == 0) text[0] = '2';
  return text;
}

void UiHpBar::Bind(LayoutAnime::LayAniPackage* external, float ratio) {
  if (external != nullptr) {
    red = external->GetNodeSprite("hp_bar", "red");
    green = external->GetNodeSprite("hp_bar", "green");
    // The green bar (HP now) lies over the red one (HP lost until the
    // result).
    green->SetPriority(red->GetPriority() + 1, true);
  }
  target = greenRatio = redRatio = ratio;
  rate = 0.0f;
  ApplyBoth();
}

void UiHpBar::ApplyGreen() {
  if (green != nullptr) green->SetScaleX(greenRatio);
}

void UiHpBar::ApplyBoth() {
  ApplyGreen();
  if (red != nullptr) red->SetScaleX(redRatio);
}

void UiHpBar::Step(float dt, bool result) {
  if (result) {
    if (target < redRatio) {
      redRatio = std::max(redRatio - rate * dt, target);
      ApplyBoth();
    }
  } else if (target < greenRatio) {
    greenRatio = std::max(greenRatio - rate * dt, target);
    ApplyGreen();
  }
}

UiMainPanel::UiMainPanel(const Slate& slate, bool showsSide0, bool uses1P, bool namesHidden,
                         LayoutAnime::LayAniPackage* package)
    : showsSide0_(showsSide0), uses1P_(uses1P), namesHidden_(namesHidden), package_(package) {
  const int side = showsSide0 ? 0 : 1;
  support_ = !showsSide0 && slate.supportIndex != 0;
  if (slate.requests[side].empty()) return;
  request_ = &slate.requests[side].front();
  const SceneRequest& q = *request_;
  currentHp_ = q.hp;
  displayed_ = numberTarget_ = static_cast<float>(q.hp);
  if (package_ == nullptr) return;
  const char* lay = GetLayoutName();
  layout_ = package_->FindLayout(lay);
  if (layout_ == nullptr) return;
  layout_->SetLoop(true);
  layout_->SetPlaying(false);
  if (layout_->GetRoot() != nullptr) layout_->GetRoot()->SetPriority(kPanelPriority, true);

  bar_.Bind(package_->GetNodeExternal(lay, "HP_bar")->GetPackage(), HpRatio(q.hp, q.maxHp));

  warship_ = (q.unitId >> 30) == 1u;
  if (q.slotUnitId != 0) {
    const std::string text = PanelIdText(q.slotUnitId);
    const Database::MachineSpec machine = Database::FindMachineSpecByText(text.c_str());
    package_->GetNodeFolder(lay, Name("1P_main_unit_name").c_str())
        ->SetVisible(!namesHidden_, true);
    const char* name = machine ? machine.GetName() : "";
    package_->GetNodeEffectText(lay, "unit_name")->SetText(name != nullptr ? name : "", true);
    dav::Texture* chip = GetUiChips(side, 0).unit;
    package_->GetNodeSprite(lay, KindLetter(text) == 'U' ? "chip" : "chip_2")
        ->SetTexture(chip, 1.0f, false);
  }
  if (q.pilotPictureId != 0) {
    package_->GetNodeFolder(lay, Name("1P_main_chara_name").c_str())
        ->SetVisible(!namesHidden_, true);
    package_->GetNodeEffectText(lay, "chara_name")->SetText(GetRequestCrewName(q, 0).c_str(), true);
    dav::Texture* chip = GetUiChips(side, 0).character;
    if (!warship_) {
      package_->GetNodeSprite(lay, "chip_1")->SetTexture(chip, 1.0f, false);
      package_->GetNodeFolder(lay, Name("1P_unit").c_str())->SetVisible(true, true);
      package_->GetNodeFolder(lay, Name("1P_warship").c_str())->SetVisible(false, true);
    } else {
      package_->GetNodeSprite(lay, "chip_3")->SetTexture(chip, 1.0f, false);
      for (int i = 0; i < kCrewChips; ++i) crew_[i] = GetUiCrewChip(side, i);
      LayoutAnime::LayoutNodeLoop* loop =
          package_->GetNodeLoop(lay, Name("1P_main_chara_chip_stuff").c_str());
      crewLoop_ = loop;
      crewFrame_ = package_->GetNodeSprite(lay, "chip_base_4");
      crewChip_ = package_->GetNodeSprite(lay, "chip_4");
      // Each repetition numbers its frame and chip from the frame's own
      // value, which the destructor puts back for the next battle's panel.
      crewBase_ = crewFrame_->GetStencilRef();
      loop->SetItemCallback([this](LayoutAnime::LayoutNodeFolder* self) {
        const int i = static_cast<LayoutAnime::LayoutNodeLoop*>(self)->GetCurrentIndex();
        crewFrame_->SetRenderParameter250(crewBase_ + static_cast<uint32_t>(i));
        crewChip_->SetRenderParameter250(crewBase_ + static_cast<uint32_t>(i));
        dav::Texture* texture = i >= 0 && i < kCrewChips ? crew_[i] : nullptr;
        if (texture != nullptr) crewChip_->SetTexture(texture, 1.0f, false);
        crewChip_->SetVisible(texture != nullptr, false);
      });
      package_->GetNodeFolder(lay, Name("1P_warship").c_str())->SetVisible(true, true);
      package_->GetNodeFolder(lay, Name("1P_unit").c_str())->SetVisible(false, true);
    }
  }

  // The weapon's name, or the defence the side takes.
  const char* weaponFolder = warship_ ? "1P_main_wepon_name_1" : "1P_main_wepon_name";
  const bool noWeapon =
      namesHidden_ || (showsSide0 && (slate.battleKind == 1 || slate.battleKind == 2));
  if (noWeapon) {
    package_->GetNodeFolder(lay, Name("1P_main_wepon_name").c_str())->SetVisible(false, true);
    package_->GetNodeFolder(lay, Name("1P_main_wepon_name_1").c_str())->SetVisible(false, true);
  } else {
    package_->GetNodeFolder(lay, Name(weaponFolder).c_str())->SetVisible(true, true);
    int index = 0;
    if ((!showsSide0 && slate.defenseKind != 0) || q.weaponNo < 1) {
      switch (slate.defenseKind) {
        case 1:
          index = 2;
          break;
        case 2:
          index = 1;
          break;
        case 3:
          index = 3;
          break;
        default:
          index = 4;
          break;
      }
    } else {
      const Database::MachineSpec unit =
          Database::FindMachineSpecByText(PanelIdText(q.sceneUnitId).c_str());
      const Database::WeaponSpec weapon =
          unit ? unit.FindWeapon(static_cast<uint8_t>(q.weaponNo)) : Database::WeaponSpec();
      const char* name = weapon ? weapon.GetName() : nullptr;
      const bool unitKind = KindLetter(PanelIdText(q.slotUnitId)) == 'U';
      package_->GetNodeEffectText(lay, unitKind ? "wepon_name" : "wepon_name_1")
          ->SetText(name != nullptr ? name : "", true);
    }
    package_->GetNodeSwitch(lay, warship_ ? "wepon_name_text_1" : "wepon_name_text")
        ->SetSwitchIndex(index, true);
  }

  SetHpText(q.hp);
  package_->GetNodeText(lay, "HP_MAX")->SetText(FormatHpText(q.maxHp).c_str(), true);

  LayoutAnime::LayoutNodeSprite* colour =
      package_->GetNodeSprite(lay, Name("1P_main_color").c_str());
  for (int animation = 0; animation < 2; ++animation) {
    layout_->SetAnime(animation, 0.0f, true, false, 1.0f, false);
    colour->SetColor({q.color[0], q.color[1], q.color[2], q.color[3]}, false);
  }
  // The talk effects belong to voice scenes of their own; the panel keeps
  // them hidden.
  for (const char* talk : {"1P_talk_efe_main", "1P_talk_efe_main_1", "1P_talk_efe_sub"}) {
    if (LayoutAnime::LayoutNodeBase* node = package_->FindNode(lay, Name(talk).c_str()))
      node->SetVisible(false, true);
  }
  layout_->SetAnime(0, 0.0f, false, true, 1.0f, false);
}

UiMainPanel::~UiMainPanel() {
  if (crewLoop_ == nullptr) return;
  crewLoop_->SetItemCallback({});
  // The repetitions wrote their numbers into the animations drawn; the
  // package stays loaded for later battles, whose panels read the base
  // again.
  if (layout_ == nullptr) return;
  for (int animation = 0; animation < layout_->GetAnimeCount(); ++animation) {
    layout_->SetAnime(animation, 0.0f, false, false, 1.0f, false);
    crewFrame_->SetRenderParameter250(crewBase_);
    crewChip_->SetRenderParameter250(crewBase_);
  }
  layout_->SetAnime(0, 0.0f, false, false, 1.0f, false);
}

void UiMainPanel::SetHpText(int32_t hp) {
  if (package_ == nullptr || layout_ == nullptr) return;
  package_->GetNodeText(GetLayoutName(), "HP")->SetText(FormatHpText(hp).c_str(), true);
}

void UiMainPanel::TakeDamage(int32_t damage) {
  if (damage <= 0 || request_ == nullptr) return;
  currentHp_ = std::max(currentHp_ - damage, 0);
  bar_.target = HpRatio(currentHp_, request_->maxHp);
  bar_.rate = (bar_.greenRatio - bar_.target) / kUiGreenDrainSeconds;
  numberTarget_ = static_cast<float>(currentHp_);
  numberRate_ = (displayed_ - numberTarget_) / kUiGreenDrainSeconds;
}

void UiMainPanel::Update(float dt, bool result) {
  if (request_ == nullptr) return;
  bar_.Step(dt, result);
  if (displayed_ > numberTarget_) {
    displayed_ = std::max(displayed_ - numberRate_ * dt, numberTarget_);
    SetHpText(static_cast<int32_t>(displayed_));
  }
}

void UiMainPanel::StartResult() {
  if (request_ == nullptr) return;
  const int32_t final = std::max(request_->hp - request_->damage, 0);
  numberTarget_ = static_cast<float>(final);
  numberRate_ = (displayed_ - numberTarget_) / kUiGreenDrainSeconds;
  bar_.target = bar_.greenRatio = HpRatio(final, request_->maxHp);
  bar_.rate = (bar_.redRatio - bar_.target) / kUiRedDrainSeconds;
  bar_.ApplyGreen();
  if (layout_ != nullptr) {
    layout_->SetTime(0.0f);
    layout_->SetPlaying(false);
  }
}

void UiMainPanel::SetShown(bool shown) {
  if (layout_ == nullptr || layout_->IsVisible() == shown) return;
  const int current = layout_->GetAnimeIndex();
  const bool playing = layout_->IsPlaying();
  for (int animation = 0; animation < layout_->GetAnimeCount(); ++animation) {
    layout_->SetAnime(animation, 0.0f, true, false, 1.0f, false);
    layout_->SetVisible(shown);
  }
  layout_->SetAnime(current, 0.0f, playing && shown, true, 1.0f, false);
}

void UiMainPanel::PrepareScene(const Scene::SceneRecord& record) {
  if (layout_ == nullptr) return;
  // The target panel shows the side the scene aims at.
  const bool target = showsSide0_ == (record.side != 0);
  const auto& unit = record.units[warship_ ? 19 : 10];
  const uint32_t kind = record.sceneKind;
  const bool struckKind = kind == 3 || kind == 4 || kind == 5 || kind == 7 || kind == 10;
  if (target && unit.unitId != 0 && unit.requestIndex == 0 && struckKind) {
    layout_->SetAnime(1, 0.0f, true, true, 1.0f, false);
    return;
  }
  bool acting = record.isGroupBattle != 0;
  for (int i = 0; i < 10 && !acting; ++i) {
    acting = record.units[i].unitId != 0 && record.units[i].requestIndex == 0;
  }
  if (!target && kind != 11 && acting) {
    layout_->SetAnime(0, 0.0f, true, true, 1.0f, false);
    return;
  }
  if (kind != 3 && kind != 7 && kind != 10) {
    layout_->SetTime(0.0f);
    layout_->SetPlaying(false);
  }
}

void UiMainPanel::SetOffsetX(float x) {
  if (layout_ != nullptr && layout_->GetRoot() != nullptr)
    layout_->GetRoot()->SetPositionX(x, true);
}

}  // namespace Btl
