#include "common/source/module/topmenu/stagestart.h"

#include <algorithm>

#include "common/source/module/briefing/briefingtask/briefingcursor.h"
#include "common/source/module/commonlayout/scrolltext.h"
#include "common/source/module/commonlayout/unitgauge.h"
#include "common/source/module/database/abilityspec.h"
#include "common/source/module/database/campaignlists.h"
#include "common/source/module/database/characterspec.h"
#include "common/source/module/database/specid.h"
#include "common/source/module/database/statusrecords.h"
#include "common/source/module/flow/flowids.h"
#include "common/source/module/flow/gameflags.h"
#include "common/source/module/topmenu/screens_internal.h"
#include "common/source/module/topmenu/seriesselect.h"
#include "common/source/module/topmenu/topmenubg.h"
#include "common/source/module/topmenu/topmenusaveload.h"
#include "common/source/system/input/pointerbuttons.h"
#include "common/source/system/language/fullwidthnumber.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layouttexture.h"
#include "common/source/utility/drawing/layoutanime/shapenodes.h"
#include "common/source/utility/drawing/layoutanime/spritenodes.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "native/log.h"

namespace TopMenu {
namespace {

using Screens::kDecideSound;
constexpr const char* kStartSound = "sa00020.hqa";
using Input::kDown;
using Input::kLeft;
using Input::kRight;
using Input::kStart;
using Input::kUp;
using Screens::kCancelSound;
using Screens::kCursorSound;
using Screens::kPageSound;
constexpr uint32_t kConfirmMask = 0x80;
using Input::kCancel;
using Input::kFirstPointer;
using Input::kLeft1;
using Input::kRight1;
using Input::kSecondPointer;
using Screens::kAnyLevel;

const char* const kPagingButtons[] = {"BtnGetL1", "BtnGetR1", "BtnAbilityLArrow",
                                      "BtnAbilityRArrow"};
using Screens::kMarqueeSpeed;
constexpr const char* kPopupPackage = "popupName";

TopMenuStageStart::ConfirmationFactory g_confirmation;
const char* const kOtherButtons[] = {"BtnGetUnit", "BtnAbility", "BtnDifficulty"};

}  // namespace

float GetGaugeFill(const Database::MachineSpec& spec, uint8_t kind) {
  const bool owned = Briefing::IsInProductList(spec.GetId(), false);
  if (kind == 2) return owned ? 1.0f : 0.0f;
  const int32_t points = Briefing::BBGetGaugePointList::GetPoint(spec.GetId());
  const int32_t maximum = Database::FindGuestUnitIndex(spec.GetId());
  if (owned || maximum <= 0 || maximum < points) return 1.0f;
  return static_cast<float>(points) / static_cast<float>(maximum);
}

void ShowGetGauge(LayoutAnime::LayAniPackage* package, const char* layout,
                  const Database::MachineSpec& spec, uint8_t kind, bool cleared) {
  if (package == nullptr || (kind != 1 && kind != 2)) return;
  const float fill = GetGaugeFill(spec, kind);
  if (auto* gauge = package->GetNodeBase(layout, "get_gauge"))
    gauge->SetVisible(kind == 1 ? cleared : cleared && fill >= 1.0f, false);
  if (auto* sw = package->GetNodeSwitch(layout, "SWGaugeMax"))
    sw->SetSwitchIndex(fill < 1.0f ? 1 : 0, false);
  if (kind != 1) return;
  auto* size = package->GetNodeFillRect(layout, "GetGaugeSize");
  auto* bar = package->GetNodeFillRect(layout, "GetGauge");
  if (size == nullptr || bar == nullptr) return;
  const float width = size->GetSize().width;
  const float filled = fill >= 1.0f ? width
                                    : CommonLayout::GaugeFillWidth(
                                          Briefing::BBGetGaugePointList::GetPoint(spec.GetId()),
                                          Database::FindGuestUnitIndex(spec.GetId()), width);
  bar->SetSize(filled, bar->GetSize().height, false);
}

void TopMenuStageStart::SetConfirmationFactory(ConfirmationFactory factory) {
  g_confirmation = std::move(factory);
}

TopMenuStageStart::TopMenuStageStart(int stageIndex, const Database::Stage& stage)
    : stageIndex_(stageIndex), stage_(stage) {}

TopMenuStageStart::~TopMenuStageStart() = default;

std::vector<int> TopMenuStageStart::HolderOrder(int count, int* centre) {
  std::vector<int> order;
  int c = 0;
  if (count == 1) {
    order = {0};
  } else if (count == 2) {
    order = {0, 1};
  } else if (count >= 3) {
    c = count % 2 != 0 ? count / 2 : count / 2 - 1;
    order.assign(static_cast<size_t>(count), 0);
    for (int i = 0; i < count; ++i) order[static_cast<size_t>((i + c) % count)] = i;
  }
  if (centre != nullptr) *centre = c;
  return order;
}

int32_t TopMenuStageStart::GetBonus() const { return stage_ ? stage_.GetBonus(level_) : 0; }

int TopMenuStageStart::GetCentreEntry() const {
  if (holderOrder_.empty()) return -1;
  return holderOrder_[static_cast<size_t>(holderIndex_)];
}

void TopMenuStageStart::Start() {
  cleared_ = stage_ && Briefing::StageClearBuffer::IsCleared(stage_.GetId(), kAnyLevel);
  if (auto* bg = static_cast<TopMenuBG*>(GetTask(kScreenBG))) {
    bg->SetMenuTitle(TopMenuBG::kTitleNone);
    bg->SetBackgroundCode(190);
  }
  if (auto* base = static_cast<TopMenuBase*>(GetTask(kScreenBase)))
    base->PlayMenuAnime(5, 0.0f, true, false);
  package_ = Task()->GetPackage();
  if (package_ == nullptr) {
    SetTaskEmergency(kSelf, -1);
    return;
  }
  layout_ = package_->FindLayout(kLayoutName);
  package_->SetVisible(true, kLayoutName);
  package_->SetAnime(1, kLayoutName, 0.0f, true, false, 1.0f, false);
  BindLayout();
  RefreshPowerUpPanel();
  UpdateView();
}

void TopMenuStageStart::BindLayout() {
  levelCount_ = GameFlags::GetWord(kAllClearBonusWord) != 0 ? 4 : 3;
  // The level of the last stage started, kept within the levels offered.
  level_ = static_cast<int>(
      std::min<uint32_t>(GameFlags::GetWord(kLevelWord), static_cast<uint32_t>(levelCount_ - 1)));
  BindReturnButton(TopMenuSeriesSelect::kTour, "return",
                   [this](LayoutAnime::LayoutNodeButton*, unsigned int mask) {
                     if (mask == kFirstPointer) Back();
                   });
  for (const char* name : kPagingButtons) {
    if (auto* button = package_->GetNodeButton(kLayoutName, name)) {
      button->SetAutoState(true);
      button->SetClickCallback([this](LayoutAnime::LayoutNodeButton* b, unsigned int mask) {
        OnPageButton(b->GetButtonNumber(), mask);
      });
      button->SetHitTestEnabled(false);
    }
  }
  if (auto* loop = package_->GetNodeLoop(kLayoutName, "difficulty")) {
    loop->SetLoopCount(levelCount_, true);
    loop->SetItemCallback([this](LayoutAnime::LayoutNodeFolder* node) {
      const int i = node->AsLoop()->GetCurrentIndex();
      if (auto* cursor = package_->GetNodeBase(kLayoutName, "DiffCursor"))
        cursor->SetVisible(i == level_ && difficultyActive_, false);
      if (auto* anime = package_->GetNodeBase(kLayoutName, "DiffAnime"))
        anime->SetVisible(i == level_, false);
      if (auto* button = package_->GetNodeButton(kLayoutName, "BtnDifficulty"))
        button->SetButtonState(i == level_ || i == hoveredLevel_ ? 2 : 0);
      if (auto* text = package_->GetNodeText(kLayoutName, "DifficultyTxt")) {
        if (i >= 0 && i < 4) text->SetStringId(kLevelNames[i], false);
        const bool clearedAt = stage_ && Briefing::StageClearBuffer::IsCleared(stage_.GetId(), i);
        text->SetVertexColor(0, {1.0f, 1.0f, clearedAt ? 0.0f : 1.0f, 1.0f}, false);
      }
    });
  }
  if (auto* button = package_->GetNodeButton(kLayoutName, "BtnDifficulty")) {
    button->SetCursorEnterCallback([this](LayoutAnime::LayoutNodeButton*) {
      hoveredLevel_ = package_->GetNodeLoop(kLayoutName, "difficulty")->GetCurrentIndex();
      PlaySe(kCursorSound);
    });
    button->SetCursorLeaveCallback([this](LayoutAnime::LayoutNodeButton*) { hoveredLevel_ = -1; });
    button->SetClickCallback([this](LayoutAnime::LayoutNodeButton*, unsigned int mask) {
      if (mask != kFirstPointer || state_ != kInput || hoveredLevel_ < 0) return;
      if (hoveredLevel_ == level_) {
        state_ = kConfirm;
        hoveredLevel_ = -1;
        SetButtonsEnabled(false);
        startConfirmed_ = 0;
        package_->SetAnime(0, kLayoutName, 0.0f, true, false, 1.0f, false);
        PlaySe(kStartSound);
        return;
      }
      SetLevel(hoveredLevel_);
      PlaySe(kDecideSound);
    });
  }
  if (auto* loop = package_->GetNodeLoop(kLayoutName, "AptitudeLoop")) {
    loop->SetItemCallback([this](LayoutAnime::LayoutNodeFolder* node) {
      const int i = node->AsLoop()->GetCurrentIndex();
      if (i < 0 || i >= 5) return;
      for (const char* name : {"AptiON", "AptiOFF"})
        if (auto* text = package_->GetNodeText(kLayoutName, name))
          text->SetStringId(kAptitudeNames[i], false);
      if (auto* sw = package_->GetNodeSwitch(kLayoutName, "AptiSwitch"))
        sw->SetSwitchIndex(stage_ && (stage_.GetAptitudeBits() & (1u << i)) != 0 ? 0 : 1, false);
    });
  }
  BindRows();
  if (auto* number = package_->GetNodeText(kLayoutName, "Stage_No"))
    number->SetText(Language::ToFullWidthNumber(stageIndex_ + 1, 2, true, false).c_str(), true);
  BuildUnitList();
  BuildPowerUps(true);
  package_->SetVisible(!powerUps_.empty(), kHolderLayout);
  if (!powerUps_.empty()) {
    package_->SetAnime(2, kHolderLayout, 0.0f, true, false, 1.0f, false);
    if (auto* sw = package_->GetNodeSwitch(kHolderLayout, "SWDispType"))
      sw->SetSwitchIndex(std::min<int>(static_cast<int>(powerUps_.size()), 3) - 1, true);
  }
}

void TopMenuStageStart::BindRows() {
  if (auto* loop = package_->GetNodeLoop(kLayoutName, "UnitLoop"))
    loop->SetItemCallback([this](LayoutAnime::LayoutNodeFolder* node) {
      OnUnitItem(node->AsLoop()->GetCurrentIndex());
    });
  if (auto* button = package_->GetNodeButton(kLayoutName, "BtnGetUnit")) {
    button->SetCursorEnterCallback([this](LayoutAnime::LayoutNodeButton*) {
      OnUnitEnter(package_->GetNodeLoop(kLayoutName, "UnitLoop")->GetCurrentIndex());
    });
    button->SetCursorLeaveCallback([this](LayoutAnime::LayoutNodeButton*) { OnUnitLeave(); });
    button->SetClickCallback(
        [this](LayoutAnime::LayoutNodeButton*, unsigned int mask) { OnUnitClick(mask); });
  }
  if (auto* loop = package_->GetNodeLoop(kLayoutName, "AbiHolderLoop"))
    loop->SetItemCallback([this](LayoutAnime::LayoutNodeFolder* node) {
      const int i = node->AsLoop()->GetCurrentIndex();
      package_->GetNodeButton(kLayoutName, "BtnAbility")
          ->SetButtonState(i == holderIndex_ || i == hoveredHolder_ ? 2 : 0);
    });
  if (auto* button = package_->GetNodeButton(kLayoutName, "BtnAbility")) {
    button->SetCursorEnterCallback([this](LayoutAnime::LayoutNodeButton*) {
      OnHolderEnter(package_->GetNodeLoop(kLayoutName, "AbiHolderLoop")->GetCurrentIndex());
    });
    button->SetCursorLeaveCallback([this](LayoutAnime::LayoutNodeButton*) { OnHolderLeave(); });
    button->SetClickCallback(
        [this](LayoutAnime::LayoutNodeButton*, unsigned int mask) { OnHolderClick(mask); });
  }
  for (const char* external : {"PopName", "DiffCursor"}) {
    LayoutAnime::LayAniPackage* sub =
        package_->GetNodeExternal(kLayoutName, external)->GetPackage();
    if (sub == nullptr) continue;
    sub->SetFollowsHost(false);
    sub->SetAnime(0, nullptr, 0.0f, true, true, 1.0f, false);
  }
}

void TopMenuStageStart::OnUnitItem(int r) {
  for (const char* name : {"GetUnit", "UnitBaseS", "UnitBase"})
    package_->GetNodeBase(kLayoutName, name)->SetRenderParameter250(static_cast<uint32_t>(r + 30));
  package_->GetNodeBase(kLayoutName, "PopName")->SetVisible(cleared_ && r == unitCursor_, false);
  const bool focused = cleared_ && (r == unitCursor_ || r == hoveredUnit_);
  package_->GetNodeButton(kLayoutName, "BtnGetUnit")->SetButtonState(focused ? 2 : 0);
  package_->GetNodeSwitch(kLayoutName, "UnitSwitch")->SetSwitchIndex(focused ? 0 : 1, false);
  const int u = unitScroll_ + r;
  if (u < 0 || u >= static_cast<int>(units_.size())) return;
  const auto& [spec, kind] = units_[static_cast<size_t>(u)];
  SetSpriteTexture(package_->GetNodeSprite(kLayoutName, "GetUnit"), Task()->GetLayoutTexture(),
                   Database::formatSpecId(spec.GetId()) + "_get");
  package_->GetNodeSwitch(kLayoutName, "SWUnitOpen")->SetSwitchIndex(cleared_ ? 0 : 1, false);
  ShowGetGauge(package_, kLayoutName, spec, kind, cleared_);
}

void TopMenuStageStart::OnUnitEnter(int row) {
  hoveredUnit_ = row;
  PlaySe(kPageSound);
}

void TopMenuStageStart::OnUnitClick(unsigned int mask) {
  if (mask != kFirstPointer || state_ != kInput || hoveredUnit_ < 0) return;
  if (hoveredUnit_ == unitCursor_) return;
  unitCursor_ = hoveredUnit_;
  RefreshPowerUpPanel();
  PlaySe(kDecideSound);
}

void TopMenuStageStart::OnHolderEnter(int holder) {
  hoveredHolder_ = holder;
  PlaySe(kPageSound);
}

void TopMenuStageStart::OnHolderClick(unsigned int mask) {
  if (mask != kFirstPointer || state_ != kInput || hoveredHolder_ < 0) return;
  if (hoveredHolder_ == holderIndex_ || hoveredHolder_ >= static_cast<int>(powerUps_.size()))
    return;
  holderIndex_ = hoveredHolder_;
  RefreshPowerUpPanel();
  PlaySe(kDecideSound);
}

void TopMenuStageStart::BuildUnitList() {
  units_.clear();
  if (stage_) stage_.CollectUnits(&units_);
  unitCursor_ = unitScroll_ = 0;
  if (auto* loop = package_->GetNodeLoop(kLayoutName, "UnitLoop"))
    loop->SetLoopCount(std::min<int>(static_cast<int>(units_.size()), kVisibleUnits), true);
  LayoutAnime::LayoutTexture* textures = Task()->GetLayoutTexture();
  if (textures == nullptr) return;
  for (const auto& [spec, kind] : units_) {
    const std::string text = Database::formatSpecId(spec.GetId());
    const std::string path = "data/images/ms_get/" + text + "_get.txd";
    textures->AddTxdFile(path.c_str(), false, false, 0, 0.0f);
  }
}

void TopMenuStageStart::BuildPowerUps(bool reset) {
  if (!stage_) return;
  Task()->GetPowerUps(stage_.GetId(), level_, &powerUps_);
  const int n = static_cast<int>(powerUps_.size());
  int centre = 0;
  holderOrder_ = HolderOrder(n, &centre);
  if (n == 0) {
    holderIndex_ = 0;
  } else if (reset) {
    holderIndex_ = centre;
  } else if (holderIndex_ >= n) {
    // A level with fewer power-ups: the index is brought back into range.
    holderIndex_ = n - 1;
  }
  if (package_ != nullptr) {
    if (auto* holder = package_->GetNodeBase(kLayoutName, "ability_holder"))
      holder->SetVisible(n > 0, true);
    if (auto* loop = package_->GetNodeLoop(kLayoutName, "AbiHolderLoop"))
      loop->SetLoopCount(n, true);
  }
  LayoutAnime::LayoutTexture* textures = Task()->GetLayoutTexture();
  if (textures == nullptr) return;
  for (const TMap::PowerUpRecord& record : powerUps_) {
    const std::string name = record.specText + "_pu";
    if (textures->HasTexture(name.c_str())) continue;
    textures->AddTxdFile(("data/images/chara_pick_up/" + name + ".txd").c_str(), false, false, 0,
                         0.0f);
  }
}

std::string TopMenuStageStart::CharacterName(const TMap::PowerUpRecord& record) const {
  const Database::SpecId id = Database::ParseSpecId(record.specText.c_str());
  if (!cleared_ && GameFlow::IsListedCharacter(id)) return {};
  const Database::CharacterSpec spec = Database::FindCharacterSpec(id);
  const char* name = spec ? spec.GetName() : nullptr;
  return name != nullptr ? name : "";
}

void TopMenuStageStart::RefreshPowerUpPanel() {
  if (package_ == nullptr) return;
  const int n = static_cast<int>(powerUps_.size());
  if (n > 0) {
    const int e = GetCentreEntry();
    if (n == 1) {
      holders_[0] = -1, holders_[1] = 0, holders_[2] = -1;
    } else if (n == 2) {
      holders_[0] = 0, holders_[1] = 1, holders_[2] = -1;
    } else {
      std::copy(holders_, holders_ + 3, shown_);
      const auto at = [this](int i) { return holderOrder_[static_cast<size_t>(i)]; };
      holders_[0] = at(holderIndex_ == 0 ? n - 1 : holderIndex_ - 1);
      holders_[1] = at(holderIndex_);
      holders_[2] = at(holderIndex_ + 1 >= n ? 0 : holderIndex_ + 1);
      std::copy(holders_, holders_ + 3, pending_);
    }
    package_->GetNodeButton(kLayoutName, "BtnAbility")
        ->SetPositionX(87.5f - static_cast<float>(n) * 18.0f * 0.5f, true);
    auto* holder = package_->GetNodeBase(kLayoutName, "ability_holder");
    if (e < 0 || e >= n) {
      holder->SetVisible(false, true);
    } else {
      holder->SetVisible(true, true);
      const TMap::PowerUpRecord& record = powerUps_[static_cast<size_t>(e)];
      LayoutAnime::LayoutNodeText* name = package_->GetNodeText(kLayoutName, "Chara_Name");
      const Database::SpecId id = Database::ParseSpecId(record.specText.c_str());
      if (!cleared_ && GameFlow::IsListedCharacter(id)) {
        name->SetStringId(kMaskedName, true);
      } else {
        name->SetText(CharacterName(record).c_str(), true);
      }
      charaName_ = std::make_unique<CommonLayout::ScrollText>(name, kMarqueeSpeed, false);
      charaName_->Setup(0.0f);
      charaName_->Reset();
      const Database::AbilityEffectSpec ability = Database::FindAbilityEffect(record.extraA);
      package_->GetNodeText(kLayoutName, "Ability_Name")
          ->SetText(ability && ability.GetName() != nullptr ? ability.GetName() : "", true);
      const bool special = record.extraB != 0;
      package_->GetNodeBase(kLayoutName, "FolAbilitySP")->SetVisible(special, true);
      if (special) {
        const Database::AbilityEffectSpec sp = Database::FindAbilityEffect(record.extraB);
        package_->GetNodeText(kLayoutName, "AbilitySP_Name")
            ->SetText(sp && sp.GetName() != nullptr ? sp.GetName() : "", true);
      }
      const float offset = special ? 36.0f : 0.0f;
      package_->GetNodeBase(kLayoutName, "FolCharaName")->SetPositionY(offset, true);
      LayoutAnime::LayoutNodeFillRect* base = package_->GetNodeFillRect(kLayoutName, "info_base");
      base->SetSize(base->GetSize().width, 108.0f + offset, true);
    }
  }
  const bool unitArrows = units_.size() >= 2 && cleared_;
  for (const char* arrow : {"UnitLArrow", "UnitRArrow"})
    package_->GetNodeBase(kLayoutName, arrow)->SetVisible(unitArrows, true);
  LayoutAnime::LayAniPackage* popup =
      package_->GetNodeExternal(kLayoutName, "PopName")->GetPackage();
  if (popup == nullptr) popup = package_->FindSubPackage(kPopupPackage);
  if (popup == nullptr) return;
  LayoutAnime::LayoutNodeText* text = popup->GetNodeText(kPopupPackage, "Text");
  const int unit = unitScroll_ + unitCursor_;
  if (units_.empty() || unit < 0 || unit >= static_cast<int>(units_.size())) {
    text->SetVisible(false, true);
    unitName_.reset();
    return;
  }
  text->SetVisible(true, true);
  const char* name = units_[static_cast<size_t>(unit)].first.GetName();
  text->SetText(name != nullptr ? name : "", true);
  text->SetPosition(0.0f, 0.0f, true);
  text->SetAlpha(1.0f, true);
  unitName_ = std::make_unique<CommonLayout::ScrollText>(text, kMarqueeSpeed, false);
  unitName_->Setup(0.0f);
  unitName_->Reset();
}

void TopMenuStageStart::UpdateView() {
  if (auto* title = package_->GetNodeText(kLayoutName, "stage_title")) {
    const char* text = stage_ ? Database::GetStageTitle(stage_) : nullptr;
    title->SetText(text != nullptr ? text : "", true);
  }
  if (auto* bonus = package_->GetNodeText(kLayoutName, "Bonus"))
    bonus->SetText(Language::ToFullWidthNumber(GetBonus(), 0, false, false).c_str(), true);
  if (!stage_) return;
  LayoutAnime::LayoutTexture* textures = Task()->GetLayoutTexture();
  const std::string picture = "st_bg" + StageCode(stage_.GetId()) + "_l";
  if (auto* image = package_->GetNodeSprite(kLayoutName, "StageImage")) {
    const bool held = textures != nullptr && textures->HasTexture(picture.c_str());
    image->SetVisible(held, true);
    if (held) SetSpriteTexture(image, textures, picture);
  }
  UpdateHolders();
}

void TopMenuStageStart::UpdateHolders() {
  const int n = static_cast<int>(powerUps_.size());
  if (n == 0) return;
  LayoutAnime::LayoutTexture* textures = Task()->GetLayoutTexture();
  struct Picture {
    dav::Texture* texture = nullptr;
    float alpha = 0.0f;
    bool masked = false;
  };
  auto pictureOf = [&](int entry) {
    Picture p;
    if (entry < 0 || entry >= n || textures == nullptr) return p;
    const TMap::PowerUpRecord& record = powerUps_[static_cast<size_t>(entry)];
    const auto [texture, alpha] = textures->GetTexture((record.specText + "_pu").c_str(), {});
    p.texture = texture;
    p.alpha = alpha;
    p.masked =
        !cleared_ && GameFlow::IsListedCharacter(Database::ParseSpecId(record.specText.c_str()));
    return p;
  };
  // A holder sprite shows its picture exactly when it exists; with
  // withAlpha the picture's alpha goes with it.
  auto showSprite = [&](const char* name, const Picture& p, bool withAlpha) {
    LayoutAnime::LayoutNodeSprite* sprite = package_->GetNodeSprite(kHolderLayout, name);
    sprite->SetVisible(p.texture != nullptr, true);
    if (p.texture == nullptr) return;
    sprite->SetTexture(p.texture, p.alpha, withAlpha);
  };
  auto setSwitch = [&](const char* name, const Picture& p) {
    package_->GetNodeSwitch(kHolderLayout, name)->SetSwitchIndex(p.masked ? 1 : 0, true);
  };
  if (n == 1) {
    const Picture p = pictureOf(holders_[1]);
    showSprite("ImgHolder", p, true);
    showSprite("ImgHolderShadow", p, false);
    package_->GetNodeSprite(kHolderLayout, "ImgHolderShadow")
        ->SetVisible(p.texture != nullptr && !p.masked, true);
    setSwitch("SWHolder1", p);
    return;
  }
  if (n == 2) {
    const Picture left = pictureOf(0);
    const Picture right = pictureOf(1);
    package_->GetNodeSwitch(kHolderLayout, "SWHolderL")
        ->SetSwitchIndex(holderIndex_ == 0 ? 0 : 1, true);
    package_->GetNodeSwitch(kHolderLayout, "SWHolderR")
        ->SetSwitchIndex(holderIndex_ == 1 ? 0 : 1, true);
    showSprite("ImgHolderL", left, false);
    showSprite("ImgHolderR", right, false);
    package_->GetNodeBase(kHolderLayout, "Left2")
        ->SetAlpha(left.alpha * (holderIndex_ == 0 ? 1.0f : 0.5f), true);
    package_->GetNodeBase(kHolderLayout, "Right2")
        ->SetAlpha(right.alpha * (holderIndex_ == 1 ? 1.0f : 0.5f), true);
    showSprite("ImgHolderLShadow", left, false);
    package_->GetNodeSprite(kHolderLayout, "ImgHolderLShadow")
        ->SetVisible(left.texture != nullptr && !left.masked, true);
    showSprite("ImgHolderRShadow", right, false);
    setSwitch("SWHolder2L", left);
    setSwitch("SWHolder2R", right);
    return;
  }
  // The shown triple follows the pending one half-way through the slide.
  if (package_->GetPlayedFrames(kHolderLayout) > 15) std::copy(pending_, pending_ + 3, shown_);
  const char* numbers[] = {"Num3L", "Num3C", "Num3R"};
  const char* switches[] = {"SWHolder3L", "SWHolder3C", "SWHolder3R"};
  for (int side = 0; side < 3; ++side) {
    const int entry = shown_[side];
    if (entry < 0 || entry >= n) continue;
    package_->GetNodeText(kHolderLayout, numbers[side])
        ->SetText(std::to_string(entry + 1).c_str(), true);
    const Picture p = pictureOf(entry);
    if (side == 1) {
      showSprite("ImgHolder3C", p, true);
      showSprite("ImgHolder3CShadow", p, false);
    } else {
      const char* name = side == 0 ? "ImgHolder3L" : "ImgHolder3R";
      showSprite(name, p, false);
      package_->GetNodeSprite(kHolderLayout, name)->SetAlpha(p.alpha * 0.5f, true);
    }
    setSwitch(switches[side], p);
  }
}

void TopMenuStageStart::SetLevel(int level) {
  if (level < 0 || level >= levelCount_ || level == level_) return;
  level_ = level;
  BuildPowerUps(false);
  RefreshPowerUpPanel();
}

void TopMenuStageStart::SetButtonsEnabled(bool on) {
  if (returnButton_ != nullptr) returnButton_->SetHitTestEnabled(on);
  for (const char* name : kPagingButtons)
    if (auto* button = package_->GetNodeButton(kLayoutName, name)) button->SetHitTestEnabled(on);
  for (const char* name : kOtherButtons)
    if (auto* button = package_->GetNodeButton(kLayoutName, name)) button->SetHitTestEnabled(on);
}

void TopMenuStageStart::OnPageButton(int id, unsigned int mask) {
  if (mask != kFirstPointer || state_ != kInput) return;
  bool moved = false;
  const int n = static_cast<int>(powerUps_.size());
  switch (id) {
    case kUnitLeft:
    case kUnitRight:
      moved = BriefingTask::StepIndexValueScroll(id == kUnitLeft ? -1 : 1, &unitCursor_,
                                                 &unitScroll_, static_cast<int>(units_.size()),
                                                 kVisibleUnits, true, kPageSound);
      break;
    case kHolderLeft:
    case kHolderRight:
      moved = BriefingTask::StepIndexValue(id == kHolderLeft ? -1 : 1, &holderIndex_, n, true,
                                           kPageSound);
      if (moved && n >= 3)
        package_->SetAnime(id == kHolderLeft ? 1 : 0, kHolderLayout, 0.0f, true, false, 1.0f,
                           false);
      break;
    default:
      return;
  }
  if (moved) RefreshPowerUpPanel();
}

void TopMenuStageStart::HandleInput(const BriefingTask::BriefingTaskParam& param) {
  int level = level_;
  if (BriefingTask::MoveCursorIndex(param.buttons, kDown, kUp, &level, levelCount_, true, true,
                                    false, kCursorSound) != 0) {
    SetLevel(level);
    return;
  }
  const int n = static_cast<int>(powerUps_.size());
  const int step = BriefingTask::MoveCursorIndex(param.buttons, kLeft, kRight, &holderIndex_, n,
                                                 true, true, false, kPageSound);
  if (step != 0) {
    if (n >= 3) package_->SetAnime(step < 0 ? 1 : 0, kHolderLayout, 0.0f, true, false, 1.0f, false);
    RefreshPowerUpPanel();
    return;
  }
  if (cleared_ &&
      BriefingTask::MoveCursorIndexScroll(param.buttons, kLeft1, kRight1, &unitCursor_,
                                          &unitScroll_, static_cast<int>(units_.size()),
                                          kVisibleUnits, true, true, false, kPageSound) != 0) {
    RefreshPowerUpPanel();
    return;
  }
  const uint32_t pressed = param.buttons.triggered;
  if ((pressed & kStart) != 0) return;
  if ((pressed & kConfirmMask) != 0) {
    state_ = kConfirm;
    SetButtonsEnabled(false);
    package_->SetAnime(0, kLayoutName, 0.0f, true, false, 1.0f, false);
    PlaySe(kStartSound);
  } else if ((pressed & kCancel) != 0 || (param.mouse.triggered & kSecondPointer) != 0) {
    Back();
  }
}

void TopMenuStageStart::Back() {
  SetButtonsEnabled(false);
  package_->SetAnime(2, kLayoutName, 0.0f, true, false, 1.0f, false);
  package_->SetAnime(7, TopMenuSeriesSelect::kLogo, 0.0f, true, false, 1.0f, true);
  package_->SetAnime(3, TopMenuSeriesSelect::kTour, 0.0f, true, false, 1.0f, true);
  package_->SetAnime(3, kHolderLayout, 0.0f, true, false, 1.0f, false);
  if (auto* base = static_cast<TopMenuBase*>(GetTask(kScreenBase)))
    base->PlayMenuAnime(5, 0.0f, true, true);
  if (auto* bg = static_cast<TopMenuBG*>(GetTask(kScreenBG)))
    bg->SetMenuTitle(TopMenuBG::kTitleNone);
  state_ = kBack;
  PlaySe(kCancelSound);
}

void TopMenuStageStart::StartStage() {
  GameFlags::SetWord(kStartedWord, 1);
  GameFlags::SetWord(kStageWord, static_cast<uint32_t>(stage_.GetId()));
  GameFlags::SetWord(kLevelWord, static_cast<uint32_t>(level_));
  Task()->StartFade(false, 0.5f, true);
  native::Log("Stage:%s, Level:%d\n", stage_.GetFolderName().c_str(), level_);
  state_ = kFadeOut;
  BriefingTask::StopBgm(-1.0f);
  Briefing::ProductListUnits::Get().ClearNew();
  Briefing::ProductListWSs::Get().ClearNew();
  Briefing::ProductListSFSs::Get().ClearNew();
  Briefing::ProductListCharas::Get().ClearNew();
  Briefing::ProductListOPs::ClearNew();
  Briefing::BBGetGaugePointList::ClearNew();
  Briefing::BBAbilityStockList::ClearNew();
  Briefing::StageClearBuffer::ClearNewFlags();
}

void TopMenuStageStart::Update(BriefingTask::BriefingTaskParam* param) {
  if (package_ == nullptr) return;
  switch (state_) {
    case kIntro:
      if (package_->IsAnimePlaying(kLayoutName)) break;
      package_->SetAnime(0, kLayoutName, 0.0f, false, false, 1.0f, false);
      RefreshPowerUpPanel();
      SetButtonsEnabled(true);
      for (const char* side : {"AbiLFol", "AbiRFol"})
        package_->GetNodeBase(kHolderLayout, side)->SetVisible(powerUps_.size() >= 2, true);
      state_ = kInput;
      break;
    case kInput:
      HandleInput(*param);
      break;
    case kConfirm:
      difficultyActive_ = false;
      if (package_->IsAnimePlaying(kLayoutName)) break;
      startConfirmed_ = 0;
      Task()->AddTask(g_confirmation ? g_confirmation(&startConfirmed_)
                                     : new TopMenuSaveRemove(&startConfirmed_),
                      kScreenSaveRemove, true, GetId());
      state_ = kConfirmWait;
      break;
    case kConfirmWait:
      if (GetTask(kScreenSaveRemove) != nullptr) break;
      if (startConfirmed_ != 0 && stage_) {
        StartStage();
      } else {
        SetButtonsEnabled(true);
        difficultyActive_ = true;
        state_ = kInput;
      }
      break;
    case kFadeOut:
      if (!Task()->IsFadeDone()) break;
      if (auto* bg = static_cast<TopMenuBG*>(GetTask(kScreenBG))) bg->SetBackgroundCode(-3);
      EndTask(kScreenEffectBG, kScreenStageStart);
      Task()->GetPackage()->SetVisible(false, nullptr);
      Task()->StartFade(true, 0.2f, true);
      state_ = kLeaveScene;
      break;
    case kLeaveScene:
      if (!Task()->IsFadeDone()) break;
      Task()->SetNextScene(TopMenuTask::kNextStageStart);
      state_ = kEnded;
      break;
    case kBack:
      if (package_->IsAnimePlaying(kLayoutName)) break;
      state_ = kEnded;
      EndTask(kSelf, -1);
      break;
    default:
      break;
  }
  if (charaName_ != nullptr) charaName_->Update(param->deltaTime);
  if (unitName_ != nullptr) unitName_->Update(param->deltaTime);
  UpdateView();
}

void TopMenuStageStart::End() {
  if (package_ == nullptr) return;
  package_->SetVisible(false, kLayoutName);
  package_->SetVisible(false, kHolderLayout);
}

}  // namespace TopMenu
