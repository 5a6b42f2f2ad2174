#include "common/source/module/briefing/briefingroom/briefingexchange.h"

#include <string>

#include "common/source/module/briefing/briefingcommon/tutorialwindow.h"
#include "common/source/module/briefing/briefingroom/briefingdialog.h"
#include "common/source/module/briefing/briefingtask/briefinginterpolation.h"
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
constexpr int32_t kTutorialPriority = 4096;
constexpr int32_t kStatusPriority = 1000;
constexpr float kDimmed = 100.0f / 255.0f;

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
  package->SetVisible(true, kLayoutName);
  package->GetNodeBase(kLayoutName, "PicupCompare")->SetVisible(false, true);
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
  SetButtonsEnabled(false);
  ShowSource();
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
  package->GetNodeText(kStatusLayout, "BaseName")->SetTextString(NameOf(machine_->getName()), true);
  package->GetNodeText(kStatusLayout, "LevelNum")
      ->SetTextString(Language::ToFullWidthNumber(machine_->level, 2), true);
  package->GetNodeText(kStatusLayout, "ParamHP")
      ->SetTextString(Language::ToFullWidthNumber(machine_->getMaxHp()), true);
  package->GetNodeText(kStatusLayout, "ParamEN")
      ->SetTextString(Language::ToFullWidthNumber(machine_->getMaxEn()), true);
  package->GetNodeText(kStatusLayout, "ParamSize")
      ->SetTextString(GetSizeName(machine_->getSizeClass()), true);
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
  package->GetNodeBase(kLayoutName, "IconProduct")
      ->SetAlpha(
          Briefing::ProductListUnits::Get().ContainsMachine(offer.GetProductId()) ? 1.0f : kDimmed,
          true);
  package->GetNodeBase(kLayoutName, "IconProfile")
      ->SetAlpha(Briefing::ProfileListUnits::Get().Contains(offer.GetId()) ? 1.0f : kDimmed, true);
}

void BriefingExchange::SelectOffer() {
  if (cursor_ < 0 || cursor_ >= static_cast<int32_t>(offers_.size())) return;
  if (LayoutAnime::LayAniPackage* package = RoomPackage())
    package->GetNodeText(kLayoutName, "PicupName")
        ->SetTextString(NameOf(offers_[static_cast<size_t>(cursor_)].GetName()), true);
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
  text("SrcName", NameOf(machine_->getName()));
  text("SrcLV", Language::ToFullWidthNumber(machine_->level, 2));
  text("SrcHP", Language::ToFullWidthNumber(machine_->getMaxHp()));
  text("SrcEN", Language::ToFullWidthNumber(machine_->getMaxEn()));
  text("SrcSize", GetSizeName(machine_->getSizeClass()));
  text("DstName", NameOf(offer.GetName()));
  text("DstHP", Language::ToFullWidthNumber(static_cast<int64_t>(offer.GetBaseHp()) +
                                            offer.GetAbilityHpBonus(offer.GetBaseHp())));
  text("DstEN", Language::ToFullWidthNumber(static_cast<int16_t>(
                    offer.GetBaseEn() + offer.GetAbilityEnBonus(offer.GetBaseEn()))));
  text("DstSize", GetSizeName(offer.GetSizeClass()));
  package->GetNodeBase(kLayoutName, "PicupCompare")->SetVisible(true, true);
}

void BriefingExchange::OpenExchangeDialog() {
  SetButtonsEnabled(false);
  SetupCompare();
  ShowHelpMessage(kDialogHelp);
  PlaySe("sa00010.hqa");
  state_ = kDeclined;  // until the answer comes
  const std::string offer = cursor_ >= 0 && cursor_ < static_cast<int32_t>(offers_.size())
                                ? NameOf(offers_[static_cast<size_t>(cursor_)].GetName())
                                : std::string();
  GetManager()->AddTask(
      BriefingDialog::Open(FormatLayText(kQuestion, {NameOf(machine_->getName()), offer}),
                           [this](int32_t answer) { OnExchangeAnswer(answer); }),
      kScreenDialog, true, GetId());
}

void BriefingExchange::OnExchangeAnswer(int32_t answer) {
  if (answer == 1) {
    state_ = kExchanging;
    fade_->StartIPO(0, 0.0f, true);
    return;
  }
  if (LayoutAnime::LayAniPackage* package = RoomPackage())
    package->GetNodeBase(kLayoutName, "PicupCompare")->SetVisible(false, true);
  state_ = kBrowsing;
}

void BriefingExchange::OpenStatus() {
  if (cursor_ < 0 || cursor_ >= static_cast<int32_t>(offers_.size())) {
    state_ = kBrowsing;
    return;
  }
  GetManager()->AddTask(
      new BriefingStatusPanel(offers_[static_cast<size_t>(cursor_)].GetId(), kStatusPriority, 0),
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
      GetManager()->AddTask(new BriefingCommon::TutorialWindow(kTutorial, kTutorialPriority),
                            kScreenTutorial, true, GetId());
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
      if (!dialogOpen) EndTask(kSelf, -1);
      break;
    default:
      break;
  }
  const float alpha = fade_->CalcIPO(0, 0, 0.0f, 1.0f);
  RoomPackage()->GetNodeBase(kLayoutName, "Root")->SetAlpha(alpha, true);
  RoomPackage()->GetNodeBase(kStatusLayout, "Root")->SetAlpha(alpha, true);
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

BriefingExchange* CreateExchangeScreen(const ExchangePool& pool, uint8_t* exchanged) {
  for (int32_t slot = 0; slot < Briefing::BBUnitList::kCount; ++slot) {
    Military::Machine* machine = Briefing::BBUnitList::GetMachine(slot);
    if (machine != nullptr && !DrawOffers(machine, pool).empty())
      return new BriefingExchange(0, slot, exchanged, nullptr);
  }
  return nullptr;
}

}  // namespace BriefingRoom
