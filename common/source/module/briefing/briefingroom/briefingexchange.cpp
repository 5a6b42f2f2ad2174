#include "common/source/module/briefing/briefingroom/briefingexchange.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "common/source/module/briefing/briefingcommon/tutorialwindow.h"
#include "common/source/module/briefing/briefingroom/briefingdialog.h"
#include "common/source/module/briefing/briefingroom/briefingparamrow.h"
#include "common/source/module/briefing/briefingtask/briefinginterpolation.h"
#include "common/source/module/commonlayout/formchange.h"
#include "common/source/module/commonlayout/scrolltext.h"
#include "common/source/module/database/campaignlists.h"
#include "common/source/module/database/records.h"
#include "common/source/system/input/inputstate.h"
#include "common/source/system/language/fullwidthnumber.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutnode.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"

namespace BriefingRoom {
namespace {

constexpr float kFadeSeconds = 0.2f;
constexpr int32_t kExchangeTutorialPriority = 4096;
constexpr int32_t kExchangeStatusPriority = 1000;
constexpr float kDimmed = 100.0f / 255.0f;
constexpr float kExchangeMarqueeSpeed = 100.0f;
constexpr float kStatusEntranceTime = 1.0f / 12.0f;
constexpr int kExchangeTerrains = 5;
constexpr int32_t kExchangeMaxLevel = 99;
// Group 1 of the animation manager fades the comparison panel.
constexpr int kCompareFade = 1;

// The marks of a machine's status, in their order on the screen: a form
// change of kinds 16-18 (1), one of kinds 2-4 (5), an extra action (2), a
// conversion of kind 5 (3), a carrier platform it can carry (4).
std::vector<int> MachineIcons(const Military::Machine* machine) {
  std::vector<int> icons;
  if (CommonLayout::HasUnitConversionB(machine)) icons.push_back(1);
  if (CommonLayout::HasUnitConversionA(machine)) icons.push_back(5);
  if (machine->hasExtraAction()) icons.push_back(2);
  if (machine->getConversion(5)) icons.push_back(3);
  if (machine->spec.IsSfsCapable()) icons.push_back(4);
  return icons;
}

// The marks an offered spec carries by its forms.
std::vector<int> SpecIcons(const Database::MachineSpec& spec) {
  std::vector<int> icons;
  if (CommonLayout::HasSpecConversionB(spec.GetId())) icons.push_back(1);
  if (CommonLayout::HasSpecConversionA(spec.GetId())) icons.push_back(5);
  if (spec.GetConversion(5)) icons.push_back(3);
  if (spec.IsSfsCapable()) icons.push_back(4);
  return icons;
}

}  // namespace

BriefingExchange::BriefingExchange(int32_t priority, int32_t unitIndex, uint8_t* exchanged,
                                   uint8_t* seatResult)
    : priority_(priority), unitIndex_(unitIndex), exchanged_(exchanged), seatResult_(seatResult) {
  if (exchanged_ != nullptr) *exchanged_ = 0;
  if (seatResult_ != nullptr) *seatResult_ = 0;
}

BriefingExchange::~BriefingExchange() = default;

LayoutAnime::LayAniPackage* BriefingExchange::RoomPackage() const {
  return Package(BriefingRoomTask::kRoomPackage);
}

void BriefingExchange::Start() {
  machine_ = Briefing::BBUnitList::GetMachine(unitIndex_);
  if (machine_ == nullptr || RoomPackage() == nullptr || Task() == nullptr) {
    SetTaskEmergency(-1, -1);
    return;
  }
  fade_ = std::make_unique<BriefingTask::BriefingIPOGroupManager>();
  fade_->CreateGroup(0, 0.0f);
  fade_->AddInterpolation(0, 0, 0.0f, kFadeSeconds, false);
  fade_->StartIPO(0, 0.0f, false);
  // The comparison panel stands faded out until an offer is asked about.
  fade_->CreateGroup(kCompareFade, 0.0f);
  fade_->AddInterpolation(kCompareFade, 0, 0.0f, kFadeSeconds, false);
  fade_->StartIPO(kCompareFade, 1.0f, true);
  offers_ = DrawOffers(machine_, Task()->GetExchangePool());
  if (offers_.empty()) {
    SetTaskEmergency(-1, -1);
    return;
  }
  SetupLayouts();
  SelectOffer();
  ShowHelpMessage(kHelp);
}

void BriefingExchange::SetupLayouts() {
  LayoutAnime::LayAniPackage* package = RoomPackage();
  package->SetVisible(true, kStatusLayout);
  // The machine's status enters once, a few frames in.
  package->SetAnime(1, kStatusLayout, kStatusEntranceTime, true, false, 1.0f, false);
  package->SetVisible(true, kLayoutName);
  package->GetNodeBase(kLayoutName, "PicupCompare")->SetVisible(false, true);
  package->GetNodeBase(kLayoutName, "PicupCompare")->SetAlpha(0.0f, true);
  package->GetNodeBase(kLayoutName, "Root")->SetPriority(priority_, true);
  package->GetNodeBase(kStatusLayout, "Root")->SetPriority(priority_, true);
  BindReturn();
  LayoutAnime::LayoutNodeLoop* rows = package->GetNodeLoop(kLayoutName, "ExchangeLoop");
  rows->SetLoopCount(static_cast<int>(offers_.size()), true);
  rows->SetItemCallback(
      [this, rows](LayoutAnime::LayoutNodeFolder*) { OnOfferRow(rows->GetCurrentIndex()); });
  for (const char* name : {"ExchangeListBtn", "BtnProfile"}) {
    LayoutAnime::LayoutNodeButton* button = package->GetNodeButton(kLayoutName, name);
    button->SetCursorEnterCallback(
        [this](LayoutAnime::LayoutNodeButton* b) { OnListButtonEnter(b); });
    button->SetPressCallback(
        [this](LayoutAnime::LayoutNodeButton* b, unsigned int) { OnListButtonPress(b); });
    button->SetClickCallback([this](LayoutAnime::LayoutNodeButton* b, unsigned int mask) {
      OnListButtonClick(b, mask);
    });
  }
  const auto aptitudes = [this, package](const char* layout, const char* loopName,
                                         const char* folder, const char* name, const char* rank,
                                         bool offer) {
    LayoutAnime::LayoutNodeLoop* loop = package->GetNodeLoop(layout, loopName);
    loop->SetLoopCount(kExchangeTerrains, true);
    loop->SetItemCallback([=, this](LayoutAnime::LayoutNodeFolder*) {
      const int terrain = loop->GetCurrentIndex();
      if (!offer) {
        ShowAptitude(layout, folder, name, rank, terrain, machine_->getAptitude(terrain, false));
      } else if (cursor_ >= 0 && cursor_ < static_cast<int32_t>(offers_.size())) {
        ShowAptitude(layout, folder, name, rank, terrain,
                     offers_[static_cast<size_t>(cursor_)].GetAptitude(terrain));
      }
    });
  };
  aptitudes(kStatusLayout, "AptiLoop", "Aptitude", "AptiName", "AptiRank", false);
  aptitudes(kLayoutName, "AptiSrcLoop", "AptitudeSrc", "AptiSrcName", "AptiSrcRank", false);
  aptitudes(kLayoutName, "AptiDstLoop", "AptitudeDst", "AptiDstName", "AptiDstRank", true);
  sourceIcons_ = MachineIcons(machine_);
  struct IconLoop {
    const char* layout;
    const char* loop;
    const std::vector<int>* icons;
  };
  for (const IconLoop& entry : {IconLoop{kStatusLayout, "IconStatusLoop", &sourceIcons_},
                                IconLoop{kLayoutName, "IconStatusLoop", &sourceIcons_},
                                IconLoop{kLayoutName, "IconStatusLoop_1", &offerIcons_}}) {
    LayoutAnime::LayoutNodeLoop* node = package->GetNodeLoop(entry.layout, entry.loop);
    node->SetLoopCount(static_cast<int>(entry.icons->size()), true);
    node->SetItemCallback([this, entry](LayoutAnime::LayoutNodeFolder*) {
      ShowIcon(entry.layout, entry.loop, *entry.icons);
    });
  }
  SetButtonsEnabled(false);
  ShowSource();
}

void BriefingExchange::ShowAptitude(const char* layout, const char* folder, const char* name,
                                    const char* rank, int terrain, int value) const {
  LayoutAnime::LayAniPackage* package = RoomPackage();
  if (package == nullptr) return;
  package->GetNodeText(layout, name)->SetTextString(GetTerrainName(terrain), true);
  package->GetNodeText(layout, rank)->SetTextString(GetRankName(value), true);
  package->GetNodeBase(layout, folder)->SetAlpha(value != 0 ? 1.0f : 0.5f, true);
}

void BriefingExchange::ShowIcon(const char* layout, const char* loop,
                                const std::vector<int>& icons) const {
  LayoutAnime::LayAniPackage* package = RoomPackage();
  if (package == nullptr) return;
  const int row = package->GetNodeLoop(layout, loop)->GetCurrentIndex();
  if (row < 0 || row >= static_cast<int>(icons.size())) return;
  // The mark's switch sits in the loop's row; the offer's loop names its
  // own after the loop.
  const char* icon = std::string_view(loop) == "IconStatusLoop_1" ? "SWIcon_1" : "SWIcon";
  package->GetNodeSwitch(layout, icon)->SetSwitchIndex(icons[static_cast<size_t>(row)], true);
}

void BriefingExchange::BindReturn() {
  BindButton(kLayoutName, "return",
             [this](LayoutAnime::LayoutNodeButton* button, unsigned int mask) {
               OnReturnButton(button, mask);
             });
}

void BriefingExchange::SetButtonsEnabled(bool enabled) {
  LayoutAnime::LayAniPackage* package = RoomPackage();
  if (package == nullptr) return;
  for (const char* name : {"return", "ExchangeListBtn", "BtnProfile"})
    package->GetNodeButton(kLayoutName, name)->SetHitTestEnabled(enabled);
}

void BriefingExchange::OnListButtonEnter(LayoutAnime::LayoutNodeButton* button) {
  if (state_ != kInput || button->GetButtonNumber() != 1) return;
  // The button is drawn once per row: the loop's current repetition is the
  // row under the pointer.
  LayoutAnime::LayAniPackage* package = RoomPackage();
  const int row = package->GetNodeLoop(kLayoutName, "ExchangeLoop")->GetCurrentIndex();
  if (row < 0 || row >= static_cast<int>(offers_.size()) || row == cursor_) return;
  cursor_ = row;
  PlaySe("sa00130.hqa");
  SelectOffer();
}

void BriefingExchange::OnListButtonPress(LayoutAnime::LayoutNodeButton* button) {
  if (state_ == kInput) pressedId_ = button->GetButtonNumber();
}

void BriefingExchange::OnListButtonClick(LayoutAnime::LayoutNodeButton* button, uint32_t mask) {
  const int id = button->GetButtonNumber();
  if (state_ != kInput || mask != 1 || id != pressedId_) return;
  pressedId_ = -1;
  if (id == 1) {
    OpenExchangeDialog();
  } else if (id == 2) {
    SetButtonsEnabled(false);
    fade_->StartIPO(0, 0.0f, true);
    state_ = kOpeningStatus;
  }
}

void BriefingExchange::ShowSource() {
  LayoutAnime::LayAniPackage* package = RoomPackage();
  SetName(0, kStatusLayout, "BaseName", machine_->getName());
  package->GetNodeText(kStatusLayout, "LevelNum")
      ->SetTextString(Language::ToFullWidthNumber(machine_->level, 2), true);
  package->GetNodeText(kStatusLayout, "ParamHP")
      ->SetTextString(Language::ToFullWidthNumber(machine_->getMaxHp()), true);
  package->GetNodeText(kStatusLayout, "ParamEN")
      ->SetTextString(Language::ToFullWidthNumber(machine_->getMaxEn()), true);
  package->GetNodeText(kStatusLayout, "ParamHPMax")
      ->SetTextString(Language::ToFullWidthNumber(machine_->getMaxHp()), true);
  package->GetNodeText(kStatusLayout, "ParamENMax")
      ->SetTextString(Language::ToFullWidthNumber(machine_->getMaxEn()), true);
  package->GetNodeBase(kStatusLayout, "HPGauge")->SetVisible(true, true);
  package->GetNodeBase(kStatusLayout, "ENGauge")->SetVisible(true, true);
  ShowParamRow(package, kStatusLayout,
               {"AttackParam", "SubAtk", nullptr, "ParamAtk", "ParamSubAtk"},
               machine_->getBaseAttack(), machine_->getAttackBonus(), kStatMin, kStatMax);
  ShowParamRow(package, kStatusLayout,
               {"DefenseParam", "SubDef", nullptr, "ParamDef", "ParamSubDef"},
               machine_->getBaseDefense(), machine_->getDefenseBonus(), kStatMin, kStatMax);
  ShowParamRow(package, kStatusLayout, {"MobParam", "SubMob", nullptr, "ParamMob", "ParamSubMob"},
               machine_->getBaseMobility(), machine_->getMobilityBonus(), kStatMin, kStatMax);
  ShowParamRow(package, kStatusLayout, {"MovParam", "SubMov", nullptr, "ParamMov", "ParamSubMov"},
               machine_->getBaseMove(), machine_->getMoveBonus(), kMoveMin, kMoveMax);
  package->GetNodeText(kStatusLayout, "ParamSize")
      ->SetTextString(GetSizeName(machine_->getSizeClass()), true);
  // At the top level there is no next level: both read 0 and the gauge
  // stands empty.
  const bool top = machine_->level >= kExchangeMaxLevel;
  const int32_t exp = top ? 0 : machine_->experience;
  const int32_t next = top ? 0 : machine_->getNextLevelExp();
  package->GetNodeText(kStatusLayout, "ParamEXP")
      ->SetTextString(Language::ToFullWidthNumber(exp), true);
  package->GetNodeText(kStatusLayout, "ParamEXPMax")
      ->SetTextString(Language::ToFullWidthNumber(next), true);
  LayoutAnime::LayoutNodeBase* gauge = package->GetNodeBase(kStatusLayout, "EXPGauge");
  gauge->SetVisible(true, true);
  gauge->SetScaleX(
      next > 0 ? std::clamp(static_cast<float>(exp) / static_cast<float>(next), 0.0f, 1.0f) : 0.0f);
  package->GetNodeText(kStatusLayout, "EnhancedPoint")
      ->SetTextString(
          Language::ToFullWidthNumber(Briefing::BBUnitList::GetRemainingPoint(machine_)), true);
}

void BriefingExchange::OnOfferRow(int row) {
  LayoutAnime::LayAniPackage* package = RoomPackage();
  if (package == nullptr || row < 0 || row >= static_cast<int>(offers_.size())) return;
  const Database::MachineSpec& offer = offers_[static_cast<size_t>(row)];
  const bool selected = row == cursor_;
  package->GetNodeBase(kLayoutName, "SelectCursor")->SetVisible(selected, true);
  package->GetNodeBase(kLayoutName, "ProfileBtnFolder")->SetVisible(selected, true);
  package->GetNodeButton(kLayoutName, "ExchangeListBtn")->SetButtonState(selected ? 2 : 0);
  package->GetNodeSwitch(kLayoutName, "ListNameSW")->SetSwitchIndex(selected ? 0 : 1, true);
  package->GetNodeBase(kLayoutName, "ListNew")
      ->SetVisible(!Briefing::ProfileListUnits::Get().Contains(offer.GetId()), true);
  package->GetNodeText(kLayoutName, "ListNameNormal")->SetTextString(NameOf(offer.GetName()), true);
  // Each row's name draws only inside its own row's name box.
  for (const char* node : {"ListNameNormal", "ListNameScroll", "ListNameBase"})
    package->GetNodeBase(kLayoutName, node)
        ->SetRenderParameter250(static_cast<uint32_t>(row) + 10u);
  package->GetNodeBase(kLayoutName, "IconProduct")
      ->SetAlpha(
          Briefing::ProductListUnits::Get().ContainsMachine(offer.GetProductId()) ? 1.0f : kDimmed,
          true);
  package->GetNodeBase(kLayoutName, "IconProfile")
      ->SetAlpha(Briefing::ProfileListUnits::Get().Contains(offer.GetId()) ? 1.0f : kDimmed, true);
  pictures_.Show(package->GetNodeSprite(kLayoutName, "ListImage"), UnitPictures::kOrganisation,
                 offer.GetId());
}

void BriefingExchange::SelectOffer() {
  if (cursor_ < 0 || cursor_ >= static_cast<int32_t>(offers_.size())) return;
  SetName(1, kLayoutName, "PicupName", offers_[static_cast<size_t>(cursor_)].GetName());
  SetName(4, kLayoutName, "ListNameScroll", offers_[static_cast<size_t>(cursor_)].GetName());
}

void BriefingExchange::SetName(size_t slot, const char* layout, const char* node,
                               const char* name) {
  LayoutAnime::LayAniPackage* package = RoomPackage();
  if (package == nullptr || slot >= marquees_.size()) return;
  // The old marquee puts the node back where it rests before the new one
  // reads that place.
  if (marquees_[slot] != nullptr) marquees_[slot]->Reset();
  LayoutAnime::LayoutNodeText* text = package->GetNodeText(layout, node);
  text->SetTextString(NameOf(name), true);
  marquees_[slot] = std::make_unique<CommonLayout::ScrollText>(text, kExchangeMarqueeSpeed, false);
  marquees_[slot]->Setup(0.0f);
  marquees_[slot]->Reset();
}

void BriefingExchange::HandleInput(const BriefingTask::BriefingTaskParam& param) {
  const Input::ButtonState& buttons = param.buttons;
  const int32_t count = static_cast<int32_t>(offers_.size());
  const bool left = (buttons.repeat & Input::kLeft) != 0;
  const bool right = (buttons.repeat & Input::kRight) != 0;
  if (left != right && count > 1) {
    cursor_ = (cursor_ + (left ? count - 1 : 1)) % count;
    PlaySe("sa00130.hqa");
    SelectOffer();
  } else if (buttons.IsTriggered(Input::kConfirm)) {
    OpenExchangeDialog();
  } else if (buttons.IsTriggered(Input::kShowDetail)) {
    SetButtonsEnabled(false);
    fade_->StartIPO(0, 0.0f, true);
    state_ = kOpeningStatus;
  } else if (buttons.IsTriggered(Input::kCancel) || (param.mouse.triggered & 2u) != 0) {
    OnReturnButton(nullptr, 1);
  }
}

void BriefingExchange::SetupCompare() {
  LayoutAnime::LayAniPackage* package = RoomPackage();
  if (package == nullptr || cursor_ < 0 || cursor_ >= static_cast<int32_t>(offers_.size())) return;
  const Database::MachineSpec& offer = offers_[static_cast<size_t>(cursor_)];
  const auto text = [package](const char* node, const std::string& value) {
    package->GetNodeText(kLayoutName, node)->SetTextString(value, true);
  };
  SetName(2, kLayoutName, "SrcName", machine_->getName());
  text("SrcLV", Language::ToFullWidthNumber(machine_->level, 2));
  text("SrcHP", Language::ToFullWidthNumber(machine_->getMaxHp()));
  text("SrcEN", Language::ToFullWidthNumber(machine_->getMaxEn()));
  text("SrcSize", GetSizeName(machine_->getSizeClass()));
  const Briefing::SpecIdList products = Briefing::ProductListUnits::Get();
  const Briefing::SpecIdList profiles = Briefing::ProfileListUnits::Get();
  const auto mark = [package](const char* node, bool lit) {
    package->GetNodeBase(kLayoutName, node)->SetAlpha(lit ? 1.0f : kDimmed, true);
  };
  mark("SrcIconProduct", products.ContainsMachine(machine_->getProductId()));
  mark("SrcIconProfile", profiles.Contains(machine_->getSpecId()));
  mark("DstIconProduct", products.ContainsMachine(offer.GetProductId()));
  mark("DstIconProfile", profiles.Contains(offer.GetId()));
  // Each side's row of a stat: "<side><stat>" with its folder
  // "<side><stat>Param", sub folder "Sub<stat><side>" and sub text
  // "<side>Sub<stat>".
  const auto row = [package](const char* side, const char* stat, int32_t base, int32_t bonus,
                             int32_t lo, int32_t hi) {
    const std::string folder = std::string(side) + stat + "Param";
    const std::string sub = std::string("Sub") + stat + side;
    const std::string value = std::string(side) + stat;
    const std::string subText = std::string(side) + "Sub" + stat;
    ShowParamRow(package, kLayoutName,
                 {folder.c_str(), sub.c_str(), nullptr, value.c_str(), subText.c_str()}, base,
                 bonus, lo, hi);
  };
  row("Src", "Atk", machine_->getBaseAttack(), machine_->getAttackBonus(), kStatMin, kStatMax);
  row("Src", "Def", machine_->getBaseDefense(), machine_->getDefenseBonus(), kStatMin, kStatMax);
  row("Src", "Mob", machine_->getBaseMobility(), machine_->getMobilityBonus(), kStatMin, kStatMax);
  row("Src", "Mov", machine_->getBaseMove(), machine_->getMoveBonus(), kMoveMin, kMoveMax);
  row("Dst", "Atk", offer.GetBaseAttack(), offer.GetAbilityAttackBonus(offer.GetBaseAttack()),
      kStatMin, kStatMax);
  row("Dst", "Def", offer.GetBaseDefense(), offer.GetAbilityDefenseBonus(offer.GetBaseDefense()),
      kStatMin, kStatMax);
  row("Dst", "Mob", offer.GetBaseMobility(), offer.GetAbilityMobilityBonus(offer.GetBaseMobility()),
      kStatMin, kStatMax);
  row("Dst", "Mov", static_cast<int8_t>(offer.GetMove()), 0, kMoveMin, kMoveMax);
  offerIcons_ = SpecIcons(offer);
  package->GetNodeLoop(kLayoutName, "IconStatusLoop_1")
      ->SetLoopCount(static_cast<int>(offerIcons_.size()), true);
  SetName(3, kLayoutName, "DstName", offer.GetName());
  text("DstHP", Language::ToFullWidthNumber(static_cast<int64_t>(offer.GetBaseHp()) +
                                            offer.GetAbilityHpBonus(offer.GetBaseHp())));
  text("DstEN", Language::ToFullWidthNumber(static_cast<int16_t>(
                    offer.GetBaseEn() + offer.GetAbilityEnBonus(offer.GetBaseEn()))));
  text("DstSize", GetSizeName(offer.GetSizeClass()));
  package->GetNodeBase(kLayoutName, "PicupCompare")->SetVisible(true, true);
  fade_->StartIPO(kCompareFade, 0.0f, false);
}

void BriefingExchange::OpenExchangeDialog() {
  SetButtonsEnabled(false);
  SetupCompare();
  ShowHelpMessage(kDialogHelp);
  PlaySe("sa00010.hqa");
  state_ = kAsking;
  const std::string offer = cursor_ >= 0 && cursor_ < static_cast<int32_t>(offers_.size())
                                ? NameOf(offers_[static_cast<size_t>(cursor_)].GetName())
                                : std::string();
  GetManager()->AddTask(
      BriefingDialog::Open(FormatLayText(kQuestion, {NameOf(machine_->getName()), offer}),
                           [this](int32_t answer) { OnExchangeAnswer(answer); })
          // Below the comparison, which stays in view under the question.
          ->SetPosition(680.0f, 680.0f),
      kScreenDialog, true, GetId());
}

void BriefingExchange::OnExchangeAnswer(int32_t answer) {
  if (answer == 1) {
    state_ = kExchanging;
    fade_->StartIPO(0, 0.0f, true);
    fade_->StartIPO(kCompareFade, 0.0f, true);
    return;
  }
  // Back to the offers once the comparison has faded out.
  fade_->StartIPO(kCompareFade, 0.0f, true);
  state_ = kDeclined;
}

void BriefingExchange::OpenStatus() {
  if (cursor_ < 0 || cursor_ >= static_cast<int32_t>(offers_.size())) {
    state_ = kBrowsing;
    return;
  }
  GetManager()->AddTask(new BriefingStatusPanel(offers_[static_cast<size_t>(cursor_)].GetId(),
                                                kExchangeStatusPriority, 0),
                        kScreenStatus, true, GetId());
  state_ = kStatusOpen;
  // The panel draws over the room on its own; this screen's layouts and
  // its frame work stay out until the panel hands back (OnResume).
  SuspendTask(kSelf, -1);
}

void BriefingExchange::OnReturnButton(LayoutAnime::LayoutNodeButton* /*button*/, uint32_t mask) {
  if (mask != 1 || state_ != kInput) return;
  state_ = kCancelling;
  fade_->StartIPO(0, 0.0f, true);
  PlaySe("sa00040.hqa");
}

void BriefingExchange::Update(BriefingTask::BriefingTaskParam* param) {
  if (IsEnded()) return;
  if (fade_ == nullptr || RoomPackage() == nullptr) {
    EndTask(kSelf, -1);
    return;
  }
  fade_->Update(param->deltaTime);
  const bool dialogOpen = GetTask(kScreenDialog) != nullptr;
  switch (state_) {
    case kFadingIn:
      if (!fade_->IsEnd(0)) break;
      GetManager()->AddTask(
          new BriefingCommon::TutorialWindow(kTutorial, kExchangeTutorialPriority), kScreenTutorial,
          true, GetId());
      state_ = kTutorialOpen;
      break;
    case kTutorialOpen:
      if (GetTask(kScreenTutorial) != nullptr) break;
      [[fallthrough]];
    case kBrowsing:
      ShowHelpMessage(kHelp);
      SetButtonsEnabled(true);
      state_ = kInput;
      [[fallthrough]];
    case kInput:
      if (IsActive()) HandleInput(*param);
      break;
    case kOpeningStatus:
      if (fade_->IsEnd(0)) OpenStatus();
      break;
    case kStatusOpen:
      if (GetTask(kScreenStatus) != nullptr) break;
      fade_->StartIPO(0, 0.0f, false);
      state_ = kBrowsing;
      break;
    case kDeclined:
      if (!fade_->IsEnd(kCompareFade)) break;
      RoomPackage()->GetNodeBase(kLayoutName, "PicupCompare")->SetVisible(false, true);
      state_ = kBrowsing;
      break;
    case kExchanging:
      if (!fade_->IsEnd(0) || dialogOpen) break;
      if (exchanged_ != nullptr) *exchanged_ = 1;
      {
        const uint8_t seat = ApplyExchange(machine_, offers_[static_cast<size_t>(cursor_)]);
        seated_ = seat != kSeatNone;
        if (seatResult_ != nullptr) *seatResult_ = seat;
      }
      if (!seated_) {
        GetManager()->AddTask(BriefingDialog::OpenText("d00189", nullptr), kScreenDialog, true,
                              GetId());
        PlaySe("sa00070.hqa");
      }
      state_ = kClosing;
      break;
    case kCancelling:
      if (fade_->IsEnd(0) && !dialogOpen) state_ = kClosing;
      break;
    case kClosing:
      if (dialogOpen) break;
      // The layouts outlive the screen: their rows call back into it no
      // more.
      for (const auto& [layout, loop] :
           {std::pair{kStatusLayout, "AptiLoop"}, std::pair{kStatusLayout, "IconStatusLoop"},
            std::pair{kLayoutName, "ExchangeLoop"}, std::pair{kLayoutName, "AptiSrcLoop"},
            std::pair{kLayoutName, "AptiDstLoop"}, std::pair{kLayoutName, "IconStatusLoop"},
            std::pair{kLayoutName, "IconStatusLoop_1"}})
        RoomPackage()->GetNodeLoop(layout, loop)->SetItemCallback(nullptr);
      EndTask(kSelf, -1);
      break;
    default:
      break;
  }
  const float alpha = fade_->CalcIPO(0, 0, 0.0f, 1.0f);
  RoomPackage()->GetNodeBase(kLayoutName, "Root")->SetAlpha(alpha, true);
  RoomPackage()->GetNodeBase(kStatusLayout, "Root")->SetAlpha(alpha, true);
  RoomPackage()
      ->GetNodeBase(kLayoutName, "PicupCompare")
      ->SetAlpha(fade_->CalcIPO(kCompareFade, 0, 0.0f, 1.0f), true);
  ShowPictures(param->deltaTime);
}

void BriefingExchange::ShowPictures(float dt) {
  for (const auto& marquee : marquees_)
    if (marquee != nullptr) marquee->Update(dt);
  LayoutAnime::LayAniPackage* package = RoomPackage();
  pictures_.Update(dt);
  const auto sprite = [package](const char* layout, const char* node) {
    return package->GetNodeSprite(layout, node);
  };
  // The status pictures, each over its shadow at a quarter of its alpha.
  const Database::SpecId own = machine_->getSpecId();
  pictures_.Show(sprite(kStatusLayout, "ImageL"), UnitPictures::kStatus, own);
  pictures_.Show(sprite(kStatusLayout, "ImageL_Shadow"), UnitPictures::kStatus, own, 0.25f);
  const bool selected = cursor_ >= 0 && cursor_ < static_cast<int32_t>(offers_.size());
  const Database::SpecId offer =
      selected ? offers_[static_cast<size_t>(cursor_)].GetId() : Database::SpecId{};
  pictures_.Show(sprite(kLayoutName, "PicupImage"), UnitPictures::kStatus, offer);
  pictures_.Show(sprite(kLayoutName, "PicupShadow"), UnitPictures::kStatus, offer, 0.25f);
  if (package->GetNodeBase(kLayoutName, "PicupCompare")->IsVisible()) {
    pictures_.Show(sprite(kLayoutName, "SrcChip"), UnitPictures::kOrganisation, own);
    pictures_.Show(sprite(kLayoutName, "DstChip"), UnitPictures::kOrganisation, offer);
  }
}

void BriefingExchange::End() {
  if (LayoutAnime::LayAniPackage* package = RoomPackage()) {
    package->SetVisible(false, kLayoutName);
    package->SetVisible(false, kStatusLayout);
  }
}

void BriefingExchange::OnResume() {
  if (LayoutAnime::LayAniPackage* package = RoomPackage()) {
    package->SetVisible(true, kLayoutName);
    package->SetVisible(true, kStatusLayout);
    BindReturn();
  }
}

}  // namespace BriefingRoom
