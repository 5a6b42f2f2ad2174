#include "common/source/module/briefing/briefingroom/briefingdesign.h"

#include <algorithm>
#include <string>

#include "common/source/module/briefing/briefingcommon/tutorialwindow.h"
#include "common/source/module/briefing/briefingroom/briefingdialog.h"
#include "common/source/module/briefing/briefingroom/briefingparamrow.h"
#include "common/source/module/briefing/briefingtask/briefinginterpolation.h"
#include "common/source/module/commonlayout/scrolltext.h"
#include "common/source/module/database/campaignlists.h"
#include "common/source/module/database/campaignrecords.h"
#include "common/source/module/database/messagetext.h"
#include "common/source/module/database/records.h"
#include "common/source/module/database/specid.h"
#include "common/source/system/drawing/texturecache.h"
#include "common/source/system/input/inputstate.h"
#include "common/source/system/language/fullwidthnumber.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutnode.h"
#include "common/source/utility/drawing/layoutanime/spritenodes.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"

namespace BriefingRoom {
namespace {

constexpr float kFadeSeconds = 0.2f;
constexpr float kSlideSeconds = 0.1f;
constexpr float kDesignMarqueeSpeed = 100.0f;
constexpr int32_t kDialogPriority = 2000;
// Where the dialogs stand: the question below the units' panel, the
// notices at the lower left, both clear of the designed unit.
constexpr float kDesignQuestionX = 256.0f;
constexpr float kDesignQuestionY = 700.0f;
constexpr float kDesignNoticeX = 64.0f;
constexpr float kDesignNoticeY = 623.0f;
constexpr int32_t kTutorialPriority = 4096;
constexpr float kDimmed = 100.0f / 255.0f;
// Row offsets of the carousel relative to the cursor.
constexpr int32_t kRowOffsets[BriefingDesignAll::kRows] = {-2, -1, 0, 1, 2, 3};

}  // namespace

// ---- BriefingDesignBase -------------------------------------------------------------

BriefingDesignBase::BriefingDesignBase(int32_t priority) : priority_(priority) {}
BriefingDesignBase::~BriefingDesignBase() = default;

LayoutAnime::LayAniPackage* BriefingDesignBase::RoomPackage() const {
  return Package(BriefingRoomTask::kRoomPackage);
}

void BriefingDesignBase::SetText(const char* node, const std::string& text) const {
  if (LayoutAnime::LayAniPackage* package = RoomPackage())
    package->GetNodeText(kLayoutName, node)->SetTextString(text, true);
}

bool BriefingDesignBase::SetupLayout(int32_t sourceSwitch) {
  fade_ = std::make_unique<BriefingTask::BriefingIPOGroupManager>();
  fade_->CreateGroup(0, 0.0f);
  fade_->AddInterpolation(0, 0, 0.0f, kFadeSeconds, false);
  fade_->StartIPO(0, 0.0f, false);
  LayoutAnime::LayAniPackage* package = RoomPackage();
  if (package == nullptr) {
    SetTaskEmergency(-1, -1);
    return false;
  }
  package->SetVisible(true, kLayoutName);
  package->GetNodeBase(kLayoutName, "Root")->SetPriority(priority_, true);
  package->GetNodeSwitch(kLayoutName, "SrcSwitch")->SetSwitchIndex(sourceSwitch, true);
  LayoutAnime::LayoutNodeLoop* aptitudes = package->GetNodeLoop(kLayoutName, "AptiLoop");
  aptitudes->SetLoopCount(5, true);
  aptitudes->SetItemCallback([this, package, aptitudes](LayoutAnime::LayoutNodeFolder*) {
    if (!shown_) return;
    const int terrain = aptitudes->GetCurrentIndex();
    const int rank = shown_.GetAptitude(terrain);
    package->GetNodeText(kLayoutName, "AptiName")->SetTextString(GetTerrainName(terrain), true);
    package->GetNodeText(kLayoutName, "AptiRank")->SetTextString(GetRankName(rank), true);
    package->GetNodeBase(kLayoutName, "Aptitude")->SetAlpha(rank != 0 ? 1.0f : 0.5f, true);
  });
  return true;
}

void BriefingDesignBase::ShowStat(const char* folder, const char* sub, const char* upDown,
                                  const char* value, const char* subText, int32_t base,
                                  int32_t bonus) {
  ShowParamRow(RoomPackage(), kLayoutName, {folder, sub, upDown, value, subText}, base, bonus,
               kStatMin, kStatMax);
}

void BriefingDesignBase::ShowResult(const Database::MachineSpec& result) {
  shown_ = result;
  LayoutAnime::LayAniPackage* package = RoomPackage();
  if (package == nullptr || !result) return;
  const Briefing::SpecIdList products = Briefing::ProductListUnits::Get();
  const bool producible = products.ContainsMachine(result.GetProductId());
  SetName(2, "DstName", result.GetName());
  package->GetNodeBase(kLayoutName, "IsNew")->SetVisible(!producible, true);
  package->GetNodeBase(kLayoutName, "IconProduct")->SetAlpha(producible ? 1.0f : kDimmed, true);
  package->GetNodeBase(kLayoutName, "IconProfile")
      ->SetAlpha(Briefing::ProfileListUnits::Get().Contains(result.GetId()) ? 1.0f : kDimmed, true);
  SetText("DstLVNum", Language::ToFullWidthNumber(1, 2));
  SetText("ParamHP", Language::ToFullWidthNumber(static_cast<int64_t>(result.GetBaseHp()) +
                                                 result.GetAbilityHpBonus(result.GetBaseHp())));
  const int16_t en =
      static_cast<int16_t>(result.GetBaseEn() + result.GetAbilityEnBonus(result.GetBaseEn()));
  SetText("ParamEN", Language::ToFullWidthNumber(en));
  ShowStat("AttackParam", "SubAtk", "AtkUpDown", "ParamAtk", "ParamSubAtk", result.GetBaseAttack(),
           result.GetAbilityAttackBonus(result.GetBaseAttack()));
  ShowStat("DefenseParam", "SubDef", "DefUpDown", "ParamDef", "ParamSubDef",
           result.GetBaseDefense(), result.GetAbilityDefenseBonus(result.GetBaseDefense()));
  ShowStat("MobParam", "SubMob", "MobUpDown", "ParamMob", "ParamSubMob", result.GetBaseMobility(),
           result.GetAbilityMobilityBonus(result.GetBaseMobility()));
  ShowStat("MovParam", "SubMov", "MovUpDown", "ParamMov", "ParamSubMov",
           static_cast<int8_t>(result.GetMove()), 0);
  SetText("DstSize", GetSizeName(result.GetSizeClass()));
}

void BriefingDesignBase::OpenDialog(BriefingTaskHandler* dialog) {
  GetManager()->AddTask(dialog, kScreenDialog, true, GetId());
}

void BriefingDesignBase::ShowChip(const char* node, const Military::Machine* machine) const {
  LayoutAnime::LayAniPackage* package = RoomPackage();
  if (package == nullptr) return;
  LayoutAnime::LayoutNodeSprite* sprite = package->GetNodeSprite(kLayoutName, node);
  const Drawing::TextureCache::Entry icon =
      machine != nullptr && machine->spec
          ? Drawing::TextureCache::Get(Database::formatSpecId(machine->getSpecId()))
          : Drawing::TextureCache::Entry{};
  // Without an icon in the dictionary the chip stays out rather than
  // showing the previous unit's.
  sprite->SetVisible(icon.index >= 0, true);
  if (icon.index >= 0) sprite->SetTextureRef(icon, true);
}

void BriefingDesignBase::SetName(size_t slot, const char* node, const char* name) {
  LayoutAnime::LayAniPackage* package = RoomPackage();
  if (package == nullptr || slot >= marquees_.size()) return;
  // The old marquee puts the node back where it rests before the new one
  // reads that place.
  if (marquees_[slot] != nullptr) marquees_[slot]->Reset();
  LayoutAnime::LayoutNodeText* text = package->GetNodeText(kLayoutName, node);
  text->SetTextString(NameOf(name), true);
  marquees_[slot] = std::make_unique<CommonLayout::ScrollText>(text, kDesignMarqueeSpeed, false);
  marquees_[slot]->Setup(0.0f);
  marquees_[slot]->Reset();
}

void BriefingDesignBase::ShowPicture(float dt) {
  for (const auto& marquee : marquees_)
    if (marquee != nullptr) marquee->Update(dt);
  LayoutAnime::LayAniPackage* package = RoomPackage();
  if (package == nullptr) return;
  pictures_.Update(dt);
  pictures_.Show(package->GetNodeSprite(kLayoutName, "DstImage"), UnitPictures::kOrganisation,
                 shown_ ? shown_.GetId() : Database::SpecId{});
}

void BriefingDesignBase::Close() {
  state_ = kClosing;
  if (fade_ != nullptr) fade_->StartIPO(0, 0.0f, true);
}

void BriefingDesignBase::SetDialogButtonsEnabled(bool enabled) {
  if (auto* dialog = dynamic_cast<BriefingDialog*>(GetTask(kScreenDialog)))
    dialog->SetButtonsEnabled(enabled);
}

bool BriefingDesignBase::StepCommon() {
  switch (state_) {
    case kFadingIn:
      if (!fade_->IsEnd(0)) return true;
      ShowHelpMessage(kHelp);
      GetManager()->AddTask(new BriefingCommon::TutorialWindow(kTutorial, kTutorialPriority),
                            kScreenTutorial, true, kScreenDialog);
      SetDialogButtonsEnabled(false);
      state_ = kTutorialOpen;
      return true;
    case kTutorialOpen:
      if (GetTask(kScreenTutorial) != nullptr) return true;
      SetDialogButtonsEnabled(true);
      state_ = kBrowsing;
      return false;
    case kClosing:
      if (!fade_->IsEnd(0) || GetTask(kScreenDialog) != nullptr) return true;
      // The layout outlives the screen: its rows call back into it no more.
      if (LayoutAnime::LayAniPackage* package = RoomPackage()) {
        for (const char* loop : {"AptiLoop", "DesignLoop"})
          package->GetNodeLoop(kLayoutName, loop)->SetItemCallback(nullptr);
      }
      EndTask(kSelf, -1);
      return true;
    default:
      return false;
  }
}

void BriefingDesignBase::End() {
  if (LayoutAnime::LayAniPackage* package = RoomPackage()) package->SetVisible(false, kLayoutName);
}

void BriefingDesignBase::OnResume() {
  if (LayoutAnime::LayAniPackage* package = RoomPackage()) package->SetVisible(true, kLayoutName);
}

// ---- BriefingDesign -----------------------------------------------------------------

BriefingDesign::BriefingDesign(int32_t priority, int32_t indexA, int32_t indexB, uint8_t* result)
    : BriefingDesignBase(priority), indexA_(indexA), indexB_(indexB) {
  if (result != nullptr) *result = 0;
}

void BriefingDesign::Start() {
  machineA_ = Briefing::BBUnitList::GetMachine(indexA_);
  machineB_ = Briefing::BBUnitList::GetMachine(indexB_);
  // A design whose unit is missing from the spec table ends the screen
  // like a pair without design: there is nothing to show or register.
  result_ = FindDesignResult(machineA_, machineB_);
  if (!result_) {
    SetTaskEmergency(-1, -1);
    return;
  }
  if (!SetupLayout(0)) return;
  SetName(0, "S_SrcA_Name", machineA_->getName());
  SetName(1, "S_SrcB_Name", machineB_->getName());
  ShowResult(result_);
  OpenFirstDialog();
}

void BriefingDesign::OpenFirstDialog() {
  if (IsDesignRegistered(result_)) {
    OpenDialog(BriefingDialog::OpenText("d00185", [this](int32_t a) {
                 OnNoticeClosed(a);
               })->SetPosition(kDesignNoticeX, kDesignNoticeY));
  } else {
    OpenDialog(BriefingDialog::Open(FormatLayText(kQuestion, {NameOf(result_.GetName())}),
                                    [this](int32_t a) { OnRegisterAnswer(a); })
                   ->SetPosition(kDesignQuestionX, kDesignQuestionY));
  }
}

void BriefingDesign::OnRegisterAnswer(int32_t answer) {
  if (answer == 1 && RegisterDesignResult(result_)) {
    Achievement::OnDesignRegistered(Briefing::GetCampaignRecords());
    state_ = kRegistered;
    return;
  }
  Close();
}

void BriefingDesign::OnNoticeClosed(int32_t /*answer*/) {
  Achievement::CheckAllProductionRegistered(Briefing::GetCampaignRecords());
  Close();
}

void BriefingDesign::Update(BriefingTask::BriefingTaskParam* param) {
  if (fade_ == nullptr || IsEnded()) return;
  fade_->Update(param->deltaTime);
  if (!StepCommon()) {
    switch (state_) {
      case kBrowsing:
        state_ = kWaiting;
        break;
      case kRegistered:
        OpenDialog(BriefingDialog::OpenText("d00181", [this](int32_t a) {
                     OnNoticeClosed(a);
                   })->SetPosition(kDesignNoticeX, kDesignNoticeY));
        state_ = kWaiting;
        break;
      default:
        break;
    }
  }
  if (LayoutAnime::LayAniPackage* package = RoomPackage())
    package->GetNodeBase(kLayoutName, "Root")->SetAlpha(fade_->CalcIPO(0, 0, 0.0f, 1.0f), true);
  ShowChip("S_SrcA_Chip", machineA_);
  ShowChip("S_SrcB_Chip", machineB_);
  ShowPicture(param->deltaTime);
}

// ---- BriefingDesignAll --------------------------------------------------------------

BriefingDesignAll::BriefingDesignAll(int32_t priority) : BriefingDesignBase(priority) {}

void BriefingDesignAll::Start() {
  entries_ = BuildDesignEntries();
  if (entries_.empty()) {
    SetTaskEmergency(-1, -1);
    return;
  }
  if (!SetupLayout(1)) return;
  fade_->CreateGroup(1, 0.0f);
  fade_->AddInterpolation(1, 0, 0.0f, kSlideSeconds, false);
  fade_->StartIPO(1, 1.0f, false);
  cursor_ = entries_.size() == 2 || entries_.size() == 3 ? 1 : 0;
  LayoutAnime::LayAniPackage* package = RoomPackage();
  LayoutAnime::LayoutNodeLoop* rows = package->GetNodeLoop(kLayoutName, "DesignLoop");
  rows->SetLoopCount(kRows, true);
  rows->SetItemCallback(
      [this, rows](LayoutAnime::LayoutNodeFolder*) { OnRowItem(rows->GetCurrentIndex()); });
  for (const char* name : {"BtnUp", "BtnDown"}) {
    if (LayoutAnime::LayoutNodeButton* button = package->GetNodeButton(kLayoutName, name)) {
      const int32_t step = name[3] == 'U' ? -1 : 1;
      button->SetClickCallback([this, step](LayoutAnime::LayoutNodeButton*, unsigned int mask) {
        if (mask == 1 && fade_->IsEnd(1)) Step(step, false);
      });
    }
  }
  SetButtonsEnabled(false);
  SetupDetail();
  // The question is the active screen while the list is browsed: this
  // screen keeps the frame's buttons too.
  BriefingTask::TaskCommand takeInput;
  takeInput.kind = BriefingTask::TaskCommand::kTakeInput;
  takeInput.flag = 1;
  takeInput.targetId = GetId();
  GetManager()->QueueCommand(takeInput);
  const std::string question =
      entries_.size() == 1 ? FormatLayText(kQuestion, {NameOf(entries_.front().result.GetName())})
                           : FormatLayText(kQuestionAll, {std::to_string(entries_.size())});
  OpenDialog(BriefingDialog::Open(question, [this](int32_t a) {
               OnRegisterAllAnswer(a);
             })->SetPosition(kDesignQuestionX, kDesignQuestionY));
}

void BriefingDesignAll::SetButtonsEnabled(bool enabled) {
  if (LayoutAnime::LayAniPackage* package = RoomPackage()) {
    package->GetNodeButton(kLayoutName, "BtnUp")->SetButtonEnabled(enabled);
    package->GetNodeButton(kLayoutName, "BtnDown")->SetButtonEnabled(enabled);
  }
}

void BriefingDesignAll::SetupDetail() {
  if (cursor_ < 0 || cursor_ >= static_cast<int32_t>(entries_.size())) return;
  const DesignEntry& entry = entries_[static_cast<size_t>(cursor_)];
  if (LayoutAnime::LayAniPackage* package = RoomPackage()) {
    const bool arrows = entries_.size() > 1;
    package->GetNodeBase(kLayoutName, "UpArrow")->SetVisible(arrows, true);
    package->GetNodeBase(kLayoutName, "DownArrow")->SetVisible(arrows, true);
  }
  SetName(0, "L_SrcA_Name", entry.machineA->getName());
  SetName(1, "L_SrcB_Name", entry.machineB->getName());
  ShowResult(entry.result);
}

void BriefingDesignAll::OnRowItem(int row) {
  LayoutAnime::LayAniPackage* package = RoomPackage();
  if (package == nullptr || row < 0 || row >= kRows) return;
  const int32_t e = kRowOffsets[row] + cursor_;
  LayoutAnime::LayoutNodeBase* folder = package->GetNodeBase(kLayoutName, "SRCFolder");
  if (e < 0 || e >= static_cast<int32_t>(entries_.size())) {
    folder->SetVisible(false, true);
    return;
  }
  const float t = fade_->CalcIPO(1, 0, 0.0f, 1.0f);
  const int s = lastStep_;
  float alpha = 1.0f;
  switch (row) {
    case 0:
      alpha = s < 0 ? 0.0f : 1.0f - t;
      break;
    case 1:
      alpha = s < 0 ? t : 1.0f;
      break;
    case 3:
      alpha = s > 0 ? 0.5f * t + 0.5f : 1.0f;
      break;
    case 4:
      alpha = s < 0 ? 0.5f * (1.0f - t) + 0.5f : 0.5f * t;
      break;
    case 5:
      alpha = s < 0 ? 0.5f * (1.0f - t) : 0.5f * t;
      break;
    default:
      break;
  }
  folder->SetVisible(true, true);
  folder->SetAlpha(alpha, true);
  const DesignEntry& entry = entries_[static_cast<size_t>(e)];
  package->GetNodeText(kLayoutName, "L_SrcA_Name_1")
      ->SetTextString(entry.machineA->getName() != nullptr ? entry.machineA->getName() : "", true);
  package->GetNodeText(kLayoutName, "L_SrcB_Name_1")
      ->SetTextString(entry.machineB->getName() != nullptr ? entry.machineB->getName() : "", true);
  const int child = e == cursor_ ? 0 : 1;
  package->GetNodeSwitch(kLayoutName, "UnitAName")->SetSwitchIndex(child, true);
  package->GetNodeSwitch(kLayoutName, "UnitBName")->SetSwitchIndex(child, true);
  // The cursor row reads as focused once it has glided into place.
  package->GetNodeButton(kLayoutName, "SrcBtns")
      ->SetButtonState(e == cursor_ && fade_->IsEnd(1) ? 2 : 0);
  ShowChip("L_SrcA_Chip", entry.machineA);
  ShowChip("L_SrcB_Chip", entry.machineB);
}

void BriefingDesignAll::Step(int32_t step, bool instant) {
  const int32_t count = static_cast<int32_t>(entries_.size());
  lastStep_ = step;
  if (step == 0 || count < 2) return;
  const int32_t before = cursor_;
  cursor_ = ((cursor_ + step) % count + count) % count;
  if (cursor_ == before) return;
  PlaySe("sa00140.hqa");
  SetupDetail();
  const bool jump = std::abs(cursor_ - before) >= 2 ||
                    (count == 2 && ((before == 0 && step < 0) || (before == 1 && step > 0)));
  fade_->StartIPO(1, instant || jump ? 1.0f : 0.0f, false);
}

void BriefingDesignAll::HandleInput(const BriefingTask::BriefingTaskParam& param) {
  if (!fade_->IsEnd(1)) return;
  const Input::ButtonState& buttons = param.buttons;
  const bool fast = (buttons.held & Input::kAccelerate) != 0;
  const uint32_t mask = fast ? buttons.held : buttons.repeat;
  const bool up = (mask & Input::kUp) != 0;
  const bool down = (mask & Input::kDown) != 0;
  if (up == down) return;
  // A held key stops at either end; past it only a new press wraps.
  const int32_t last = static_cast<int32_t>(entries_.size()) - 1;
  const bool atEnd = up ? cursor_ == 0 : cursor_ == last;
  if (atEnd && !buttons.IsTriggered(up ? Input::kUp : Input::kDown)) return;
  Step(up ? -1 : 1, fast);
}

void BriefingDesignAll::OnRegisterAllAnswer(int32_t answer) {
  SetButtonsEnabled(false);
  if (answer == 1) {
    RegisterDesignResults(entries_);
    state_ = kRegistered;
    return;
  }
  Close();
}

void BriefingDesignAll::Update(BriefingTask::BriefingTaskParam* param) {
  if (fade_ == nullptr || IsEnded()) return;
  if (!StepCommon()) {
    switch (state_) {
      case kBrowsing:
        state_ = kWaiting;
        SetButtonsEnabled(true);
        HandleInput(*param);
        break;
      case kWaiting:
        HandleInput(*param);
        break;
      case kRegistered:
        OpenDialog(BriefingDialog::OpenText("d00181", [this](int32_t) {
                     Close();
                   })->SetPosition(kDesignNoticeX, kDesignNoticeY));
        state_ = kWaiting;
        break;
      default:
        break;
    }
  }
  fade_->Update(param->deltaTime);
  if (LayoutAnime::LayAniPackage* package = RoomPackage()) {
    package->GetNodeBase(kLayoutName, "Root")->SetAlpha(fade_->CalcIPO(0, 0, 0.0f, 1.0f), true);
    // After a step the rows start one row pitch away (the loop's own step)
    // and glide into place while the slide runs.
    const float pitch = package->GetNodeLoop(kLayoutName, "DesignLoop")->GetItemInterval().y;
    package->GetNodeBase(kLayoutName, "SRCFolder")
        ->SetPositionY(static_cast<float>(lastStep_) * (pitch != 0.0f ? pitch : kRowPitch) *
                           fade_->CalcIPO(1, 0, 1.0f, 0.0f),
                       true);
  }
  ShowPicture(param->deltaTime);
}

}  // namespace BriefingRoom
