#include "common/source/module/commonlayout/rightsubwindow.h"

#include <algorithm>
#include <string>

#include "common/source/module/database/mapinterface.h"
#include "common/source/module/database/messagetext.h"
#include "common/source/system/drawing/texturecache.h"
#include "common/source/system/language/fullwidthnumber.h"
#include "common/source/system/sound/sound.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutnode.h"
#include "common/source/utility/drawing/layoutanime/spritenodes.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"

namespace CommonLayout {

namespace {

using LayoutAnime::LayoutNodeFolder;
using LayoutAnime::LayoutNodeLoop;

constexpr const char* kWeapon = RightSubWindow::kWeaponLayout;
constexpr const char* kList = RightSubWindow::kListLayout;
constexpr const char* kRoot = RightSubWindow::kPackage;
constexpr int kTitleOf[] = {0, 1, 2, 3, 4, 5};
constexpr float kMainNameWidth = 784.0f;
constexpr float kCharacterMainNameWidth = 550.0f;
constexpr float kMainNameHeight = 22.0f;
constexpr int kSkillIcons = 10;

void PlaySound(const char* name) { Sound::Specific::GetSe().Play(name, nullptr); }

std::string FullWidth(int32_t value) { return Language::ToFullWidthNumber(value, 0, false, true); }

// The message of `id` with its integer conversion filled in, cut to 63
// bytes.
std::string FormatMessage(int32_t id, int value) {
  std::string text(Database::GetMessageText(id));
  const size_t at = text.find("%d");
  if (at != std::string::npos) text.replace(at, 2, std::to_string(value));
  if (text.size() > 63) text.resize(63);
  return text;
}

int LoopIndex(LayoutNodeFolder* folder) {
  LayoutNodeLoop* loop = folder != nullptr ? folder->AsLoop() : nullptr;
  return loop != nullptr ? loop->GetCurrentIndex() : 0;
}

}  // namespace

RightSubWindow::RightSubWindow(int32_t priority) : priority_(priority) {}

RightSubWindow::~RightSubWindow() {
  LayoutAnime::LayAniPackage* package = Package();
  if (package == nullptr) return;
  package->GetNodeSprite(kWeapon, "RangeSprite")
      ->SetTexture(static_cast<dav::Texture*>(nullptr), 0.0f, false);
  package->GetNodeLoop(kWeapon, "TerrainLoop")->SetItemCallback(nullptr);
  package->GetNodeLoop(kList, "SkillListLoop")->SetItemCallback(nullptr);
  package->GetNodeLoop(kList, "DetailLoop")->SetItemCallback(nullptr);
}

LayoutAnime::LayAniPackage* RightSubWindow::Package() const {
  LayoutAnime::LayAniManager& manager = LayoutAnime::GetGlobalManager();
  return manager.IsPackageReady(kRoot) ? manager.FindPackage(kRoot) : nullptr;
}

void RightSubWindow::Setup(LayoutAnime::LayAniPackage* package) {
  package->GetNodeBase(kRoot, "WeaponAnimationExternal")->SetAlpha(0.0f, false);

  package->GetNodeBase(kWeapon, "Root")->SetPriority(priority_, false);
  package->GetNodeLoop(kWeapon, "TerrainLoop")->SetItemCallback([this](LayoutNodeFolder* loop) {
    FillTerrainItem(loop);
  });
  package->GetNodeButton(kWeapon, "DummyButton")
      ->SetWheelCallback([](LayoutAnime::LayoutNodeButton*, float) {});
  weaponBar_ = CommonScrollBar(package->FindSubPackage("scrollBar"));

  package->GetNodeBase(kList, "Root")->SetPriority(priority_, false);
  listBar_ = CommonScrollBar(package->FindSubPackage("scrollBar"));
  listBar_.hideWhenAllFits = true;
  package->GetNodeLoop(kList, "SkillListLoop")->SetItemCallback([this](LayoutNodeFolder* loop) {
    FillSkillIconItem(loop);
  });
  LayoutAnime::LayoutNodeButton* skillButton = package->GetNodeButton(kList, "SkillButton");
  skillButton->SetAutoState(false);
  skillButton->SetClickCallback([this](LayoutAnime::LayoutNodeButton* button, unsigned mask) {
    if (mask != 1) return;
    LayoutAnime::LayoutNodeBase* parent = button->GetParent();
    int index = 0;
    for (; parent != nullptr; parent = parent->GetParent()) {
      if (LayoutNodeLoop* loop = parent->AsLoop()) {
        index = loop->GetCurrentIndex();
        break;
      }
    }
    Step(skillTop_ + index - selected_);
  });
  package->GetNodeButton(kList, "DetailButton")
      ->SetCursorEnterCallback([this](LayoutAnime::LayoutNodeButton* button) {
        int index = 0;
        for (LayoutAnime::LayoutNodeBase* p = button->GetParent(); p != nullptr;
             p = p->GetParent()) {
          if (LayoutNodeLoop* loop = p->AsLoop()) {
            index = loop->GetCurrentIndex();
            break;
          }
        }
        Step(listTop_ + index - selected_);
      });
  package->GetNodeBase(kList, "IsVisibleL1")->SetVisible(false, false);
  package->GetNodeBase(kList, "IsVisibleR1")->SetVisible(false, false);
  for (const char* name : {"L1Button", "R1Button"}) {
    LayoutAnime::LayoutNodeButton* button = package->GetNodeButton(kList, name);
    button->SetAutoState(true);
    button->SetClickCallback([this](LayoutAnime::LayoutNodeButton* b, unsigned mask) {
      if (mask == 1) Step(b->GetButtonNumber() == 0 ? -1 : 1);
    });
  }
  state_ = kReady;
}

void RightSubWindow::Update(float dt, bool anyInput) {
  LayoutAnime::LayAniPackage* package = Package();
  switch (state_) {
    case kNotSet:
      if (package != nullptr) Setup(package);
      break;
    case kReady:
      PointerScroll(anyInput);
      break;
    case kSlidingOut: {
      timer_ += dt;
      if (package != nullptr) {
        package->GetNodeBase(kWeapon, "AnimationFolder")
            ->SetAlpha(std::max(0.0f, 1.0f - timer_ / kSlideSeconds), false);
      }
      if (timer_ >= kSlideSeconds) {
        shownWeapon_ = pendingWeapon_;
        ShowWeaponDetail();
        timer_ = 0.0f;
        PlaySound(kStepSound);
        state_ = kSlidingIn;
      }
      break;
    }
    case kSlidingIn: {
      timer_ += dt;
      const float a = std::min(1.0f, timer_ / kSlideSeconds);
      if (package != nullptr) {
        LayoutAnime::LayoutNodeBase* folder = package->GetNodeBase(kWeapon, "AnimationFolder");
        folder->SetAlpha(a, false);
        folder->SetPositionY((1.0f - a) * kSlideDistance, false);
      }
      if (timer_ >= kSlideSeconds) {
        timer_ = 0.0f;
        state_ = kReady;
      }
      break;
    }
    default:
      break;
  }
}

void RightSubWindow::ShowWeapons(const Military::Machine* machine, int row,
                                 const std::vector<Military::MachineWeapon>& weapons) {
  machine_ = machine;
  weapons_ = weapons;
  pendingWeapon_ = row >= 0 && row < static_cast<int>(weapons_.size())
                       ? weapons_[static_cast<size_t>(row)]
                       : Military::MachineWeapon();
  selected_ = row;
  if (machine == nullptr || state_ != kReady) return;
  const int total = static_cast<int>(weapons_.size());
  weaponBar_.SetRange(total, 1, 848.0f, 12.0f, 1.0f);
  shownWeapon_ = pendingWeapon_;
  count_ = total;
  if (shownWeapon_ && machine_ != nullptr) ShowWeaponDetail();
}

void RightSubWindow::ShowWeaponDetail() {
  LayoutAnime::LayAniPackage* package = Package();
  if (package == nullptr) return;
  LayoutAnime::LayoutNodeSprite* chip = package->GetNodeSprite(kWeapon, "WeaponChip");
  const Military::MachineWeapon& weapon = shownWeapon_;
  if (!weapon || machine_ == nullptr) {
    chip->SetVisible(false, false);
    chip->SetTexture(static_cast<dav::Texture*>(nullptr), 0.0f, false);
    return;
  }
  package->GetNodeSwitch(kRoot, "SubWindowSwitch")->SetSwitchIndex(1, false);
  weaponBar_.Update(selected_, 0.0f);
  isOpen_ = 1;
  weaponMode_ = 1;

  const GameState::MapUnit* unit = machine_->getUnit();
  chip->SetTextureRef(Drawing::TextureCache::GetWeaponIcon(weapon.getIconKind()), true);
  chip->SetVisible(true, false);
  package->GetNodeText(kWeapon, "WeaponName")->SetText(weapon.spec.GetName(), false);
  const uint8_t tension = weapon.spec.GetTensionRequirement();
  const bool waived = unit != nullptr && (unit->GetAbilityStateWord() & GameState::kTensionWaived);
  LayoutAnime::LayoutNodeText* tensionText = package->GetNodeText(kWeapon, "TensionWeapon");
  tensionText->SetVisible(tension != 0 && !waived, false);
  tensionText->SetStringId(tension == 5 ? 105740 : 105730, false);
  package->GetNodeBase(kWeapon, "MapWeapon")->SetVisible(false, false);
  const bool mapWeapon = weapon.isMapWeapon();
  package->GetNodeBase(kWeapon, "RangeTextFolder")->SetVisible(!mapWeapon, false);
  if (!mapWeapon) {
    package->GetNodeText(kWeapon, "MinRange")
        ->SetTextString(FullWidth(weapon.getMinRange()), false);
    package->GetNodeText(kWeapon, "MaxRange")
        ->SetTextString(FullWidth(weapon.getMaxRange()), false);
  }
  LayoutAnime::LayoutNodeText* random = package->GetNodeText(kWeapon, "RandomWeapon");
  const bool isRandom = mapWeapon && weapon.getMapWeaponType() == 1;
  if (isRandom) random->SetTextString(FormatMessage(100685, weapon.getMapWeaponSubType()), false);
  random->SetVisible(isRandom, false);
  package->GetNodeText(kWeapon, "PowerValue")
      ->SetTextString(
          FullWidth(std::min(weapon.getPower(false), Military::MachineWeapon::kMaxPower)), false);
  package->GetNodeText(kWeapon, "ConsumeEN")
      ->SetTextString(FullWidth(weapon.getConsumeEn()), false);
  package->GetNodeText(kWeapon, "ConsumeMP")
      ->SetTextString(FullWidth(weapon.getConsumeMp()), false);
  package->GetNodeText(kWeapon, "AttributeName")->SetText(weapon.getKindName(), false);
  int32_t accuracy = mapWeapon ? 100 : weapon.spec.GetHitValue();
  if (unit != nullptr) {
    if (const GameState::WeaponUpgrade* upgrade = unit->FindWeaponUpgrade(weapon.getWeaponNumber()))
      accuracy += upgrade->hitBonus;
  }
  package->GetNodeText(kWeapon, "Accuracy")->SetTextString(FullWidth(accuracy), false);
  package->GetNodeText(kWeapon, "Critical")
      ->SetTextString(FullWidth(weapon.getCriticalRate()), false);
  const auto texts = weapon.getAttributeText();
  package->GetNodeText(kWeapon, "EffectName")->SetText(texts.first, false);
  package->GetNodeText(kWeapon, "EffectDetail")->SetText(texts.second, false);

  // The diagram: the machine's own cells in red, the range in force over
  // them in white.
  rangeDiagram_.Draw(RangeDiagram::CellsOf(machine_->spec.GetFootprint()),
                     RangeDiagram::CellsOf(weapon.getRangeShape()));
  LayoutAnime::LayoutNodeSprite* sprite = package->GetNodeSprite(kWeapon, "RangeSprite");
  sprite->SetTexture(rangeDiagram_.GetTexture(), sprite->GetColor().a, false);
}

void RightSubWindow::FillTerrainItem(LayoutNodeFolder* loop) {
  LayoutAnime::LayAniPackage* package = Package();
  if (package == nullptr) return;
  const int n = LoopIndex(loop);
  package->GetNodeText(kWeapon, "UseTerrainName")->SetStringId(100290 + 10 * n, false);
  package->GetNodeText(kWeapon, "EnableTerrainName")->SetStringId(100290 + 10 * n, false);
  package->GetNodeBase(kWeapon, "UseTerrainText")
      ->SetVisible(shownWeapon_.hasTerrainFlag(n), false);
  package->GetNodeSwitch(kWeapon, "EnableTerrainSwitch")
      ->SetSwitchIndex(shownWeapon_.canUseOnTerrain(n) & 3, false);
}

void RightSubWindow::OpenList(ListKind kind, int total, int visible, float barLength, int row,
                              bool clampTop) {
  LayoutAnime::LayAniPackage* package = Package();
  if (package == nullptr) return;
  listKind_ = kind;
  weaponMode_ = 0;
  package->GetNodeSwitch(kRoot, "SubWindowSwitch")->SetSwitchIndex(2, false);
  package->GetNodeSwitch(kList, "TitleSwitch")
      ->SetSwitchIndex(kTitleOf[static_cast<int>(kind)], false);
  LayoutNodeLoop* loop = package->GetNodeLoop(kList, "DetailLoop");
  loop->SetItemCallback([this](LayoutNodeFolder* folder) { FillDetailItem(folder); });
  loop->SetLoopCount(visible, false);
  listBar_.SetRange(total, visible, barLength, 12.0f, 1.0f);
  count_ = total;
  selected_ = row;
  listTop_ = clampTop ? std::max(0, std::min(row, total - visible)) : 0;
  package->GetNodeBase(kList, "IsVisibleCharacterAbility")
      ->SetVisible(kind == ListKind::kCharacterAbilities, false);
  package->GetNodeText(kList, "MainName")
      ->SetTextAreaSize(
          kind == ListKind::kCharacterAbilities ? kCharacterMainNameWidth : kMainNameWidth,
          kMainNameHeight, false);
  isOpen_ = 1;
}

void RightSubWindow::ShowOptionParts(const Military::Machine* machine, int row) {
  machine_ = machine;
  character_ = nullptr;
  if (state_ != kReady || machine == nullptr) return;
  OpenList(ListKind::kOptionParts, Military::Machine::kPartSlots, Military::Machine::kPartSlots,
           848.0f, row, false);
}

void RightSubWindow::ShowUnitAbilities(const Military::Machine* machine, int row) {
  machine_ = machine;
  character_ = nullptr;
  if (state_ != kReady || machine == nullptr) return;
  const int n = machine->countActiveAbilities();
  OpenList(ListKind::kUnitAbilities, n, std::min(n, 5), 848.0f, row, true);
}

void RightSubWindow::ShowMachineSkills(const Military::Machine* machine, int row) {
  machine_ = machine;
  character_ = nullptr;
  if (state_ != kReady || machine == nullptr) return;
  const GameState::MapUnit* unit = machine->getUnit();
  if (unit == nullptr) return;
  extraAbilities_.clear();
  unit->CollectExtraAbilities(&extraAbilities_);
  const int n = static_cast<int>(extraAbilities_.size());
  OpenList(ListKind::kMachineSkills, n, std::min(n, 4), 756.0f, row, true);
  LayoutAnime::LayAniPackage* package = Package();
  package->GetNodeLoop(kList, "SkillListLoop")->SetLoopCount(std::min(n, kSkillIcons), false);
  skillTop_ = std::max(0, std::min(row, n - kSkillIcons));
  const bool more = n > kSkillIcons;
  package->GetNodeBase(kList, "IsVisibleL1")->SetVisible(more, false);
  package->GetNodeBase(kList, "IsVisibleR1")->SetVisible(more, false);
}

void RightSubWindow::ShowCharacterAbilities(const Military::Character* character, int row) {
  character_ = character;
  machine_ = nullptr;
  if (state_ != kReady || character == nullptr) return;
  const int total = std::max(5, character->countInnateSkills() + Military::GetAbilitySlotCount());
  OpenList(ListKind::kCharacterAbilities, total, 5, 848.0f, row, true);
}

void RightSubWindow::ShowCharacterSkills(const Military::Character* character, int row) {
  character_ = character;
  machine_ = nullptr;
  if (state_ != kReady || character == nullptr) return;
  const int skills = character->countLearnedSkills();
  OpenList(ListKind::kCharacterSkills, std::max(4, skills), skills < 5 ? 4 : 5, 848.0f, row, true);
}

void RightSubWindow::ShowHoldAbilities(const Military::Character* character, int row) {
  character_ = character;
  machine_ = nullptr;
  if (state_ != kReady || character == nullptr) return;
  const GameState::MapUnit* unit = character->getUnit();
  if (unit == nullptr || unit->GetHoldAbilityCount() < 1) return;
  const int h = unit->GetHoldAbilityCount();
  OpenList(ListKind::kHoldAbilities, h, h, 848.0f, row, false);
}

void RightSubWindow::FillDetailItem(LayoutNodeFolder* loop) {
  LayoutAnime::LayAniPackage* package = Package();
  if (package == nullptr) return;
  const int r = listTop_ + LoopIndex(loop);
  package->GetNodeBase(kList, "IsSelected")->SetVisible(r == selected_, false);
  const char* name = nullptr;
  const char* detail = nullptr;
  LayoutAnime::LayoutNodeSprite* icon = package->GetNodeSprite(kList, "IconTex");
  LayoutAnime::LayoutNodeBase* specific = package->GetNodeBase(kList, "SpecifixAbilityTex");
  specific->SetVisible(false, false);
  icon->SetVisible(false, false);
  switch (listKind_) {
    case ListKind::kOptionParts: {
      const Military::OptionPart* part = machine_ != nullptr ? machine_->getOptionPart(r) : nullptr;
      if (part != nullptr) {
        name = part->getName();
        detail = part->getDescriptionText();
        icon->SetTextureRef(Drawing::TextureCache::GetOptionPartIcon(part->getAbilityId()), true);
        icon->SetVisible(true, false);
      }
      break;
    }
    case ListKind::kUnitAbilities: {
      const Military::OptionPart ability =
          machine_ != nullptr ? machine_->getActiveAbility(r + 1) : Military::OptionPart();
      if (ability.spec) {
        name = ability.getName();
        detail = ability.getDescriptionText();
        const uint16_t id = ability.getAbilityId();
        package->GetNodeSwitch(kList, "IconStatusSwitch")
            ->SetSwitchIndex(id == 20   ? 1
                             : id == 30 ? 2
                             : id == 40 ? 3
                                        : 0,
                             false);
      }
      break;
    }
    case ListKind::kMachineSkills:
      if (r >= 0 && r < static_cast<int>(extraAbilities_.size())) {
        const uint16_t code = extraAbilities_[static_cast<size_t>(r)].GetCode();
        const Database::AbilityEffectSpec effect = Database::FindAbilityEffect(code);
        name = effect.GetName();
        detail = effect.GetText();
        icon->SetTextureRef(Drawing::TextureCache::GetSkillIcon(code), true);
        icon->SetVisible(true, false);
      }
      break;
    case ListKind::kCharacterAbilities: {
      if (character_ == nullptr) break;
      const int own = character_->countInnateSkills();
      const Military::SkillRef ability = r < own ? character_->getInnateSkillByNumber(r + 1)
                                                 : character_->getEquippedAbility(r - own);
      int status = 0;
      if (ability) {
        name = ability.getName();
        detail = ability.getDescriptionText();
        status = r < own ? 2 : 1;
      }
      package->GetNodeSwitch(kList, "CharacterAbilityStatus")->SetSwitchIndex(status, false);
      package->GetNodeBase(kList, "IsDisabledAbility")
          ->SetVisible(ability && character_->getMember() != nullptr && !ability.isEffective(),
                       false);
      break;
    }
    case ListKind::kCharacterSkills: {
      const Military::SkillRef skill =
          character_ != nullptr ? character_->getLearnedSkill(r) : Military::SkillRef();
      if (skill) {
        name = skill.getName();
        detail = skill.getDescriptionText();
        icon->SetTextureRef(Drawing::TextureCache::GetSkillIcon(skill.getEffectCode()), true);
        icon->SetVisible(true, false);
      }
      break;
    }
    case ListKind::kHoldAbilities: {
      const GameState::MapUnit* unit = character_ != nullptr ? character_->getUnit() : nullptr;
      if (unit != nullptr) {
        const Database::AbilityRecord hold = unit->GetHoldAbility(r == 0 ? 0 : 1);
        if (hold) {
          const Database::AbilityEffectSpec effect = Database::FindAbilityEffect(hold.GetId());
          name = effect.GetName();
          detail = effect.GetText();
        }
      }
      break;
    }
  }
  const bool has = name != nullptr;
  package->GetNodeSwitch(kList, "IsEmpty")->SetSwitchIndex(has ? 1 : 0, false);
  LayoutAnime::LayoutNodeText* mainName = package->GetNodeText(kList, "MainName");
  mainName->SetVisible(has, false);
  if (has) {
    mainName->SetText(name, false);
    package->GetNodeText(kList, "DetailName")->SetText(detail != nullptr ? detail : "", false);
  }
}

void RightSubWindow::FillSkillIconItem(LayoutNodeFolder* loop) {
  LayoutAnime::LayAniPackage* package = Package();
  if (package == nullptr) return;
  const int i = skillTop_ + LoopIndex(loop);
  LayoutAnime::LayoutNodeSprite* tex = package->GetNodeSprite(kList, "SkillTex");
  const bool inList = i >= 0 && i < static_cast<int>(extraAbilities_.size());
  const uint16_t code = inList ? extraAbilities_[static_cast<size_t>(i)].GetCode() : 0;
  if (code != 0) tex->SetTextureRef(Drawing::TextureCache::GetSkillIcon(code), true);
  tex->SetVisible(code != 0, false);
  package->GetNodeButton(kList, "SkillButton")->SetButtonState(i == selected_ ? 2 : 0);
}

void RightSubWindow::StartSlide() {
  timer_ = 0.0f;
  state_ = kSlidingOut;
}

void RightSubWindow::Step(int step) {
  if (step == 0 || Package() == nullptr) return;
  if (weaponMode_ && state_ == kReady) {
    if (count_ <= 0) return;
    const int next = ((selected_ + count_ + step) % count_ + count_) % count_;
    if (next == selected_) return;
    StartSlide();
    const std::vector<Military::MachineWeapon> weapons = weapons_;
    selected_ = next;
    ShowWeapons(machine_, next, weapons);
    return;
  }
  LayoutAnime::LayAniPackage* package = Package();
  const int visible = package->GetNodeLoop(kList, "DetailLoop")->GetLoopCount();
  const int icons = package->GetNodeLoop(kList, "SkillListLoop")->GetLoopCount();
  const int before = selected_;
  selected_ += step;
  if (selected_ < 0) {
    selected_ = count_ - 1;
    listTop_ = std::max(0, count_ - visible);
    skillTop_ = std::max(0, count_ - icons);
  } else if (selected_ >= count_) {
    selected_ = 0;
    listTop_ = 0;
    skillTop_ = 0;
  } else {
    auto follow = [&](int32_t* top, int window) {
      if (window <= 0) return;
      if (selected_ >= *top + window) *top = selected_ - window + 1;
      if (selected_ < *top) *top = selected_;
    };
    follow(&listTop_, visible);
    follow(&skillTop_, icons);
  }
  if (selected_ != before) PlaySound(kStepSound);
}

void RightSubWindow::PointerScroll(bool anyInput) {
  if (!isOpen_) return;
  if (weaponMode_) {
    const CommonScrollBar::State& input = weaponBar_.CheckInput();
    // Only a top the pointer moved counts (the keys move the selection
    // without the bar).
    if (!anyInput && input.resultTop != weaponBar_.GetTop() && input.resultTop != selected_ &&
        count_ > 0) {
      const int next = std::clamp(input.resultTop, 0, count_ - 1);
      if (next != selected_) {
        StartSlide();
        const std::vector<Military::MachineWeapon> weapons = weapons_;
        ShowWeapons(machine_, next, weapons);
      }
    }
    weaponBar_.Update(selected_, 0.0f);
    return;
  }
  listBar_.Update(listTop_, 0.0f);
  const CommonScrollBar::State& input = listBar_.CheckInput();
  if (!anyInput && input.resultTop != listBar_.GetTop() && input.resultTop != listTop_) {
    listTop_ = input.resultTop;
    const int visible =
        Package() != nullptr ? Package()->GetNodeLoop(kList, "DetailLoop")->GetLoopCount() : 1;
    if (selected_ < listTop_) selected_ = listTop_;
    if (selected_ > listTop_ + visible - 1) selected_ = listTop_ + visible - 1;
  }
}

void RightSubWindow::Close() {
  if (state_ == kReady) {
    if (LayoutAnime::LayAniPackage* package = Package()) {
      package->GetNodeSwitch(kRoot, "SubWindowSwitch")->SetSwitchIndex(0, false);
      package->GetNodeText(kList, "MainName")
          ->SetTextAreaSize(kMainNameWidth, kMainNameHeight, false);
    }
  }
  isOpen_ = 0;
}

void RightSubWindow::DrawListBar() {
  if (isOpen_ && !weaponMode_) listBar_.Draw();
}

}  // namespace CommonLayout
