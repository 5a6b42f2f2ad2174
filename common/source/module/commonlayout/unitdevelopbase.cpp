#include "common/source/module/commonlayout/unitdevelopbase.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>

#include "common/source/module/briefing/briefingtask/briefingcursor.h"
#include "common/source/module/briefing/briefingtask/briefinginterpolation.h"
#include "common/source/module/commonlayout/formchange.h"
#include "common/source/module/commonlayout/informationmessage.h"
#include "common/source/module/commonlayout/scrolltext.h"
#include "common/source/module/database/campaignlists.h"
#include "common/source/module/database/messagetext.h"
#include "common/source/system/input/pointerbuttons.h"
#include "common/source/system/language/fullwidthnumber.h"
#include "common/source/system/sound/sound.h"
#include "common/source/system/task/basetaskhandler.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutnode.h"
#include "common/source/utility/drawing/layoutanime/layouttexture.h"
#include "common/source/utility/drawing/layoutanime/shapenodes.h"
#include "common/source/utility/drawing/layoutanime/spritenodes.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"

namespace CommonLayout {
namespace {

using LayoutAnime::Color4;

constexpr int kLinearCurve = 0;
using Input::kLeft;
using Input::kRight;
constexpr uint32_t kDetailKey = 0x40;
using Input::kCancel;
using Input::kConfirm;
using Input::kSecondPointer;
constexpr int kItemButton = 0;
constexpr int kProfileButton = 1;
constexpr float kMarqueeSpeed = 100.0f;
constexpr float kFaded = 100.0f / 255.0f;
constexpr int32_t kPlusSign = 109082;
constexpr int32_t kMinusSign = 100922;
constexpr int32_t kAptitudeNames = 100290;
constexpr int32_t kRankLabels = 100914;
constexpr const char* kPictureFolder = "data/images/unit_orga/m/";
constexpr const char* kRefused = "sa00180.hqa";
using LayoutAnime::kWhite;

void PlaySound(const char* name) { Sound::Specific::GetSe().Play(name, nullptr); }

Database::MachineDevelop FindRecord(const Database::MachineSpec& spec) {
  return spec ? Database::MachineDevelopList::Find(spec.GetProductId())
              : Database::MachineDevelop();
}

int LoopIndex(LayoutAnime::LayoutNodeFolder* loop) {
  return static_cast<LayoutAnime::LayoutNodeLoop*>(loop)->GetCurrentIndex();
}

std::string PictureName(const Database::SpecId& id) { return Database::formatSpecId(id) + "_m"; }

std::string Text(int32_t id) {
  const char* text = Database::GetMessageText(id);
  return text != nullptr ? text : "";
}

}  // namespace

bool HasDevelopTargets(const Military::Machine* machine) {
  return machine != nullptr && HasDevelopTargetsForSpec(machine->spec);
}

bool HasDevelopTargetsForSpec(const Database::MachineSpec& spec) {
  return FindRecord(spec).GetEntryCount() > 0;
}

bool CanDevelopAny(const Military::Machine* machine) {
  if (machine == nullptr) return false;
  const Database::MachineDevelop record = FindRecord(machine->spec);
  for (int i = 0; i < record.GetEntryCount(); ++i) {
    const uint8_t* entry = record.GetEntry(i);
    if (entry != nullptr && entry[8] <= machine->level) return true;
  }
  return false;
}

Color4 MakeColor(int r, int g, int b, int a) {
  return {static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f,
          static_cast<float>(b) / 255.0f, static_cast<float>(a) / 255.0f};
}

std::vector<int> DevelopStatusIcons(const Database::MachineSpec& spec,
                                    const Military::Machine* machine) {
  std::vector<int> icons;
  if (!spec) return icons;
  if (HasSpecConversionB(spec.GetId())) icons.push_back(1);
  if (HasSpecConversionA(spec.GetId())) icons.push_back(5);
  if (machine != nullptr ? machine->hasExtraAction() : spec.HasExtraAction()) icons.push_back(2);
  if (spec.HasConversion(5)) icons.push_back(3);
  if (spec.IsSfsCapable()) icons.push_back(4);
  return icons;
}

UnitDevelopBase::UnitDevelopBase(Military::Machine* machine, int32_t priority,
                                 InformationMessage* information, int32_t mapFlag)
    : priority_(priority),
      mapFlag_(mapFlag),
      fades_(std::make_unique<BriefingTask::BriefingIPOGroupManager>()),
      pictures_(std::make_unique<LayoutAnime::LayoutTexture>(kRegistryMiB)),
      information_(information),
      machine_(machine) {}

UnitDevelopBase::UnitDevelopBase(const Database::MachineSpec& spec, int32_t priority,
                                 InformationMessage* information, int32_t mapFlag)
    : priority_(priority),
      mapFlag_(mapFlag),
      fades_(std::make_unique<BriefingTask::BriefingIPOGroupManager>()),
      pictures_(std::make_unique<LayoutAnime::LayoutTexture>(kRegistryMiB)),
      information_(information),
      spec_(spec) {}

UnitDevelopBase::~UnitDevelopBase() {
  if (detail_ != nullptr) detail_->Close();
}

std::optional<UnitDevelopBase::Target> UnitDevelopBase::GetTarget(int index) const {
  // Nothing is read outside the record: a source without targets has none.
  if (index < 0 || index >= targetCount_) return std::nullopt;
  const uint8_t* entry = record_.GetEntry(index);
  if (entry == nullptr) return std::nullopt;
  Target target;
  target.id = Database::ReadSpecId(entry, 0);
  target.spec = Database::FindMachineSpec(target.id);
  target.requiredLevel = entry[8];
  if (target.id.IsNone()) return std::nullopt;
  return target;
}

bool UnitDevelopBase::IsReachable(int index) const {
  const std::optional<Target> target = GetTarget(index);
  return target.has_value() && SourceLevel() >= target->requiredLevel;
}

bool UnitDevelopBase::IsProfileRegistered(const Database::MachineSpec& spec) const {
  return spec && Briefing::ProfileListUnits::Get().Contains(spec.GetProfileId());
}

bool UnitDevelopBase::IsProducible(const Database::MachineSpec& spec) const {
  return spec && Briefing::ProductListUnits::Get().Contains(spec.GetProductId());
}

int32_t UnitDevelopBase::GetSizeLabel(int sizeClass) {
  switch (sizeClass > 6 ? 2 : sizeClass) {
    case 2:
      return 101241;
    case 3:
      return 101251;
    case 5:
      return 101261;
    case 6:
      return 101271;
    default:
      return 101231;
  }
}

float UnitDevelopBase::GetFadeValue() const {
  return fades_ != nullptr ? fades_->CalcIPO(0, 0, 0.0f, 1.0f) : 0.0f;
}

void UnitDevelopBase::Setup() {
  using namespace LayoutAnime;
  package_ = GetGlobalManager().FindPackage(kPackageName);
  if (package_ == nullptr || !SourceSpec()) {
    package_ = nullptr;
    state_ = kClosing;
    return;
  }
  package_->SetVisible(true, kLayout);
  package_->GetNodeBase(kLayout, "Root")->SetPriority(priority_, true);
  package_->SetLoop(true, kLayout);
  package_->StartAnime(0, kLayout, 1.0f, false);
  for (const char* name : {"cursor_anime", "develop_lv"}) {
    if (LayAniPackage* sub = package_->FindSubPackage(name)) {
      sub->SetFollowsHost(false);
      sub->PlayAnime(0, true, nullptr, false, true, 0.0f, 1.0f);
    }
  }
  BindButtons();
  SetButtonsEnabled(false);

  const Database::MachineSpec source = SourceSpec();
  pictures_->AddTxd((kPictureFolder + Database::formatSpecId(source.GetId()) + "_m.txd").c_str(), 2,
                    true);
  record_ = FindRecord(source);
  targetCount_ = record_.GetEntryCount();
  for (int i = 0; i < targetCount_; ++i) {
    const std::optional<Target> target = GetTarget(i);
    if (target.has_value() && target->spec)
      pictures_->AddTxd((kPictureFolder + Database::formatSpecId(target->id) + "_m.txd").c_str(), 2,
                        true);
  }
  SetupNodes();
  fades_->CreateGroup(0, 0.0f);
  fades_->AddInterpolation(0, kLinearCurve, 0.0f, kFadeSeconds, false);
  fades_->StartIPO(0, 0.0f, false);
}

void UnitDevelopBase::BindButtons() {
  using namespace LayoutAnime;
  if (LayAniPackage* back = package_->FindSubPackage("return_button")) {
    if (LayoutNodeButton* button =
            back->FindNodeOfClass<LayoutNodeButton>("return_button", "Button")) {
      button->SetAutoState(true);
      button->SetClickCallback(
          [this](LayoutNodeButton*, unsigned int mask) { OnReturnClick(mask); });
    }
  }
  for (const char* name : {"ItemBtn", "BtnProfile"}) {
    LayoutNodeButton* button = package_->GetNodeButton(kLayout, name);
    button->SetPressCallback([this](LayoutNodeButton* b, unsigned int mask) {
      OnItemPress(b->GetButtonNumber(), mask);
    });
    button->SetClickCallback([this](LayoutNodeButton* b, unsigned int mask) {
      OnItemClick(b->GetButtonNumber(), mask);
    });
    button->SetCursorEnterCallback([this](LayoutNodeButton* b) {
      OnItemEnter(b->GetButtonNumber(),
                  package_->GetNodeLoop(kLayout, "ItemListLoop")->GetCurrentIndex());
    });
    button->SetCursorLeaveCallback([this](LayoutNodeButton*) { OnItemLeave(); });
  }
}

void UnitDevelopBase::SetButtonsEnabled(bool enabled) {
  if (package_ == nullptr) return;
  if (LayoutAnime::LayAniPackage* back = package_->FindSubPackage("return_button")) {
    if (auto* button =
            back->FindNodeOfClass<LayoutAnime::LayoutNodeButton>("return_button", "Button"))
      button->SetHitTestEnabled(enabled);
  }
  for (const char* name : {"ItemBtn", "BtnProfile"})
    package_->GetNodeButton(kLayout, name)->SetHitTestEnabled(enabled);
}

void UnitDevelopBase::OnItemPress(int id, unsigned int mask) {
  if (mask == 1) pressedId_ = id;
}

void UnitDevelopBase::OnItemClick(int id, unsigned int mask) {
  if (mask != 1 || id != pressedId_) return;
  if (id == kItemButton) {
    pressedId_ = -1;
    Decide();
  } else if (id == kProfileButton) {
    OnProfileRequest();
  }
}

void UnitDevelopBase::OnItemEnter(int id, int repetition) {
  if (id == kItemButton) MoveCursor(repetition);
}

void UnitDevelopBase::OnReturnClick(unsigned int mask) {
  if (mask != 1) return;
  SetButtonsEnabled(false);
  Cancel();
}

void UnitDevelopBase::MoveCursor(int cursor) {
  if (cursor < 0 || cursor >= targetCount_ || cursor == cursor_) return;
  cursor_ = cursor;
  RefreshTarget(true);
  PlaySound("sa00080.hqa");
}

void UnitDevelopBase::SetupNodes() {
  using namespace LayoutAnime;
  package_->GetNodeBase(kLayout, "Root")->SetPriority(priority_, true);
  package_->GetNodeSwitch(kLayout, "SWBG")->SetSwitchIndex(mapFlag_ != 0 ? 1 : 0, true);
  package_->GetNodeLoop(kLayout, "SrcAptiLoop")->SetItemCallback([this](LayoutNodeFolder* loop) {
    FillAptitude(loop, true);
  });
  package_->GetNodeLoop(kLayout, "DstAptiLoop")->SetItemCallback([this](LayoutNodeFolder* loop) {
    FillAptitude(loop, false);
  });
  LayoutNodeLoop* items = package_->GetNodeLoop(kLayout, "ItemListLoop");
  items->SetItemCallback([this](LayoutNodeFolder* loop) { FillTarget(loop); });
  items->SetLoopCount(targetCount_, true);
  package_->GetNodeLoop(kLayout, "SrcIconLoop")->SetItemCallback([this](LayoutNodeFolder* loop) {
    FillIcon(loop, true);
  });
  package_->GetNodeLoop(kLayout, "DstIconLoop")->SetItemCallback([this](LayoutNodeFolder* loop) {
    FillIcon(loop, false);
  });
  RefreshSource();
  RefreshTarget(true);
}

void UnitDevelopBase::FillTarget(LayoutAnime::LayoutNodeFolder* loop) {
  using namespace LayoutAnime;
  const int i = LoopIndex(loop);
  const std::optional<Target> target = GetTarget(i);
  if (!target.has_value() || !target->spec) return;
  const Database::MachineSpec spec = target->spec;
  const bool registered = IsProfileRegistered(spec);
  const bool producible = IsProducible(spec);
  const bool reachable = SourceLevel() >= target->requiredLevel;
  const bool onCursor = i == cursor_;
  const int required = target->requiredLevel;

  package_->GetNodeBase(kLayout, "ItemCursor")->SetVisible(onCursor, true);
  package_->GetNodeButton(kLayout, "ItemBtn")
      ->SetButtonState(static_cast<int16_t>((onCursor ? 2 : 0) + (reachable ? 0 : 1)));
  package_->GetNodeBase(kLayout, "ItemNew")->SetVisible(!producible, true);

  LayoutNodeSprite* image = package_->GetNodeSprite(kLayout, "ItemImage");
  const auto [texture, alpha] = pictures_->GetTexture(PictureName(target->id).c_str());
  image->SetVisible(texture != nullptr, true);
  if (texture != nullptr) image->SetTexture(texture, alpha, true);
  const Color4 tint = reachable    ? Color4{1.0f, 1.0f, 1.0f, alpha}
                      : registered ? Color4{64.0f / 255.0f, 64.0f / 255.0f, 64.0f / 255.0f, alpha}
                                   : Color4{0.0f, 0.0f, 0.0f, alpha};
  image->SetColor(tint, true);

  package_->GetNodeText(kLayout, "ItemNum")
      ->SetTextString(Language::ToFullWidthNumber(i + 1, 2, true, false), true);
  if (LayAniPackage* level = package_->FindSubPackage("develop_lv")) {
    for (const char* name : {"Text_develop_lv_num", "Text_develop_lv_num_anime"})
      if (auto* text = level->FindNodeOfClass<LayoutNodeText>("develop_lv", name))
        text->SetTextString(Language::ToFullWidthNumber(required, 2, true, false), true);
  }
  package_->GetNodeText(kLayout, "ItemSize")->SetStringId(GetSizeLabel(spec.GetSizeClass()), true);
  package_->GetNodeBase(kLayout, "ItemProduct")->SetAlpha(producible ? 1.0f : kFaded, true);
  package_->GetNodeBase(kLayout, "ItemProfile")->SetAlpha(registered ? 1.0f : kFaded, true);
  package_->GetNodeBase(kLayout, "ItemProfileFolder")
      ->SetVisible(onCursor && mayGoDeeper_ && (reachable || registered), true);
}

void UnitDevelopBase::FillAptitude(LayoutAnime::LayoutNodeFolder* loop, bool source) {
  const int n = LoopIndex(loop);
  const std::string side = source ? "Src" : "Dst";
  int rank = 0;
  if (source) {
    rank = machine_ != nullptr ? machine_->getAptitude(n, false) : spec_.GetAptitude(n);
  } else if (const std::optional<Target> target = GetTarget(cursor_);
             target.has_value() && target->spec) {
    rank = target->spec.GetAptitude(n);
  }
  package_->GetNodeText(kLayout, (side + "AptiName").c_str())
      ->SetStringId(kAptitudeNames + 10 * n, true);
  package_->GetNodeText(kLayout, (side + "AptiRank").c_str())
      ->SetStringId(kRankLabels + std::clamp(rank, 0, 5), true);
  package_->GetNodeBase(kLayout, (side + "AptiFolder").c_str())
      ->SetAlpha(rank > 0 ? 1.0f : 0.5f, true);
}

void UnitDevelopBase::FillIcon(LayoutAnime::LayoutNodeFolder* loop, bool source) {
  const std::vector<int>& icons = source ? sourceIcons_ : targetIcons_;
  const int i = LoopIndex(loop);
  if (i < 0 || i >= static_cast<int>(icons.size())) return;
  package_->GetNodeSwitch(kLayout, source ? "SrcSWIcon" : "DstSWIcon")
      ->SetSwitchIndex(icons[static_cast<size_t>(i)], true);
}

// A stat with its bonus: the value (clamped to 10..999 with a bonus), the
// folder tinted by the bonus's sign and the bonus under it.
void UnitDevelopBase::ShowStat(const char* side, const char* stat, int32_t base, int32_t bonus,
                               bool withSub) {
  const std::string stem = std::string(side) + stat;
  const Color4 plus = package_->GetNodeFillRect(kLayout, "Col_Plus")->GetColor();
  const Color4 minus = package_->GetNodeFillRect(kLayout, "Col_Minus")->GetColor();
  LayoutAnime::LayoutNodeBase* folder = package_->GetNodeBase(kLayout, (stem + "Folder").c_str());
  LayoutAnime::LayoutNodeBase* sub = package_->GetNodeBase(kLayout, (stem + "SubFolder").c_str());
  int32_t value = base + bonus;
  if (bonus != 0) {
    folder->SetColor(bonus > 0 ? plus : minus, true);
    sub->SetVisible(true, true);
    if (withSub)
      package_->GetNodeText(kLayout, (stem + "Sub").c_str())
          ->SetTextString(Text(bonus > 0 ? kPlusSign : kMinusSign) +
                              Language::ToFullWidthNumber(std::abs(bonus), 3, false, false),
                          true);
    value = std::clamp(value, 10, 999);
  } else {
    folder->SetColor(kWhite, true);
    sub->SetVisible(false, true);
  }
  package_->GetNodeText(kLayout, stem.c_str())
      ->SetTextString(Language::ToFullWidthNumber(value, 1, false, true), true);
}

void UnitDevelopBase::RefreshSource() {
  const Database::MachineSpec spec = SourceSpec();
  sourceIcons_ = DevelopStatusIcons(spec, machine_);
  package_->GetNodeLoop(kLayout, "SrcIconLoop")
      ->SetLoopCount(static_cast<int>(sourceIcons_.size()), true);
  LayoutAnime::LayoutNodeText* name = package_->GetNodeText(kLayout, "SrcName");
  name->SetTextString(spec.GetName() != nullptr ? spec.GetName() : "", true);
  name->SetPositionX(0.0f, true);
  sourceMarquee_ = std::make_unique<ScrollText>(name, kMarqueeSpeed, false);
  sourceMarquee_->Setup(0.0f);
  sourceMarquee_->Reset();
  package_->GetNodeBase(kLayout, "SrcProduct")->SetAlpha(IsProducible(spec) ? 1.0f : kFaded, true);
  package_->GetNodeBase(kLayout, "SrcProfile")
      ->SetAlpha(IsProfileRegistered(spec) ? 1.0f : kFaded, true);
  package_->GetNodeText(kLayout, "SrcSize")->SetStringId(GetSizeLabel(spec.GetSizeClass()), true);
  auto text = [this](const char* node, int32_t value) {
    package_->GetNodeText(kLayout, node)
        ->SetTextString(Language::ToFullWidthNumber(value, 1, false, true), true);
  };
  if (machine_ != nullptr) {
    package_->GetNodeText(kLayout, "SrcLV")
        ->SetTextString(Language::ToFullWidthNumber(machine_->level, 2, false, false), true);
    text("SrcHP", machine_->getMaxHp());
    text("SrcEN", machine_->getMaxEn());
    ShowStat("Src", "Atk", machine_->getBaseAttack(), machine_->getAttackBonus(), true);
    ShowStat("Src", "Def", machine_->getBaseDefense(), machine_->getDefenseBonus(), true);
    ShowStat("Src", "Agi", machine_->getBaseMobility(), machine_->getMobilityBonus(), true);
    ShowStat("Src", "Mov", machine_->getBaseMove(), machine_->getMoveBonus(), false);
  } else {
    package_->GetNodeText(kLayout, "SrcLV")->SetTextString("\u3000\uff11", true);
    text("SrcHP", spec.GetBaseHp() + spec.GetAbilityHpBonus(spec.GetBaseHp()));
    text("SrcEN", spec.GetBaseEn() + spec.GetAbilityEnBonus(spec.GetBaseEn()));
    ShowStat("Src", "Atk", spec.GetBaseAttack(), spec.GetAbilityAttackBonus(spec.GetBaseAttack()),
             true);
    ShowStat("Src", "Def", spec.GetBaseDefense(),
             spec.GetAbilityDefenseBonus(spec.GetBaseDefense()), true);
    ShowStat("Src", "Agi", spec.GetBaseMobility(),
             spec.GetAbilityMobilityBonus(spec.GetBaseMobility()), true);
    ShowStat("Src", "Mov", spec.GetMove(), 0, false);
  }
}

void UnitDevelopBase::RefreshTarget(bool information) {
  const std::optional<Target> target = GetTarget(cursor_);
  if (!target.has_value() || package_ == nullptr) return;
  if (information) UpdateInformation();
  const Database::MachineSpec spec = target->spec;
  targetIcons_ = DevelopStatusIcons(spec, nullptr);
  package_->GetNodeLoop(kLayout, "DstIconLoop")
      ->SetLoopCount(static_cast<int>(targetIcons_.size()), true);
  const bool registered = IsProfileRegistered(spec);
  const bool producible = IsProducible(spec);
  const bool known = SourceLevel() >= target->requiredLevel || registered || producible;
  LayoutAnime::LayoutNodeText* name = package_->GetNodeText(kLayout, "DstName");
  if (known && spec.GetName() != nullptr) {
    name->SetTextString(spec.GetName(), true);
  } else if (known) {
    name->SetTextString("", true);
  } else {
    name->SetTextString(Text(kUnknownName), true);
  }
  package_->GetNodeBase(kLayout, "DstImage")
      ->SetColor(known ? kWhite : Color4{0.0f, 0.0f, 0.0f, 1.0f}, true);
  package_->GetNodeBase(kLayout, "DstIsNew")->SetVisible(!producible, true);
  package_->GetNodeBase(kLayout, "DstProduct")->SetAlpha(producible ? 1.0f : kFaded, true);
  package_->GetNodeBase(kLayout, "DstProfile")->SetAlpha(registered ? 1.0f : kFaded, true);
  name->SetPositionX(0.0f, true);
  targetMarquee_ = std::make_unique<ScrollText>(name, kMarqueeSpeed, false);
  targetMarquee_->Setup(0.0f);
  targetMarquee_->Reset();
  package_->GetNodeText(kLayout, "DstLV")->SetTextString("\u3000\uff11", true);
  package_->GetNodeText(kLayout, "DstSize")->SetStringId(GetSizeLabel(spec.GetSizeClass()), true);
  package_->GetNodeText(kLayout, "DstHP")
      ->SetTextString(
          Language::ToFullWidthNumber(spec.GetBaseHp() + spec.GetAbilityHpBonus(spec.GetBaseHp()),
                                      1, false, true),
          true);
  package_->GetNodeText(kLayout, "DstEN")
      ->SetTextString(
          Language::ToFullWidthNumber(spec.GetBaseEn() + spec.GetAbilityEnBonus(spec.GetBaseEn()),
                                      1, false, true),
          true);
  ShowStat("Dst", "Atk", spec.GetBaseAttack(), spec.GetAbilityAttackBonus(spec.GetBaseAttack()),
           true);
  ShowStat("Dst", "Def", spec.GetBaseDefense(), spec.GetAbilityDefenseBonus(spec.GetBaseDefense()),
           true);
  ShowStat("Dst", "Agi", spec.GetBaseMobility(),
           spec.GetAbilityMobilityBonus(spec.GetBaseMobility()), true);
  ShowStat("Dst", "Mov", spec.GetMove(), 0, false);
}

void UnitDevelopBase::UpdateInformation() {
  if (information_ == nullptr) return;
  const std::optional<Target> target = GetTarget(cursor_);
  if (detail_ != nullptr || machine_ == nullptr || !target.has_value()) {
    information_->SetMessageId(0);
    return;
  }
  information_->SetMessageId(machine_->level < target->requiredLevel ? kLevelTooLow
                                                                     : kLevelReached);
}

void UnitDevelopBase::ShowPicture(const char* node, const Database::SpecId& id) {
  LayoutAnime::LayoutNodeSprite* sprite = package_->GetNodeSprite(kLayout, node);
  const auto [texture, alpha] = pictures_->GetTexture(PictureName(id).c_str());
  sprite->SetVisible(texture != nullptr, true);
  if (texture != nullptr) sprite->SetTexture(texture, alpha, true);
}

void UnitDevelopBase::UpdateWidgets(float dt) {
  if (detail_ != nullptr) {
    Input::ButtonState buttons{};
    Input::MouseState mouse{};
    detail_->Update(buttons, mouse, dt);
    if (detail_->GetState() == StatusBase::kEnded) {
      detail_->Close();
      detail_.reset();
    }
  }
  if (package_ == nullptr) return;
  package_->GetNodeBase(kLayout, "Top")->SetAlpha(GetFadeValue(), true);
  ShowPicture("SrcImage", SourceSpec().GetId());
  if (const std::optional<Target> target = GetTarget(cursor_)) ShowPicture("DstImage", target->id);
}

void UnitDevelopBase::HandleInput(const Input::ButtonState& buttons,
                                  const Input::MouseState& mouse) {
  const uint32_t axis = (buttons.triggered | buttons.repeat) & (kLeft | kRight);
  if (axis != 0) {
    int cursor = cursor_;
    if (BriefingTask::MoveCursorIndex(buttons, kLeft, kRight, &cursor, targetCount_, true, true,
                                      false, nullptr) != 0) {
      cursor_ = cursor;
      RefreshTarget(true);
      PlaySound("sa00080.hqa");
    }
  } else if ((buttons.triggered & kConfirm) != 0) {
    Decide();
  } else if ((buttons.triggered & kDetailKey) != 0) {
    OnProfileRequest();
  } else if ((buttons.triggered & kCancel) != 0 || (mouse.triggered & kSecondPointer) != 0) {
    SetButtonsEnabled(false);
    Cancel();
  }
}

void UnitDevelopBase::Cancel() {
  PlaySound("sa00040.hqa");
  Close(true);
}

bool UnitDevelopBase::RequestTarget() {
  const std::optional<Target> target = GetTarget(cursor_);
  if (!mayGoDeeper_ || !target.has_value() || !target->spec ||
      (SourceLevel() < target->requiredLevel && !IsProfileRegistered(target->spec))) {
    PlaySound(kRefused);
    return false;
  }
  state_ = kOpening;
  SetButtonsEnabled(false);
  return true;
}

void UnitDevelopBase::OpenTarget() {
  if (const std::optional<Target> target = GetTarget(cursor_); target.has_value() && target->spec) {
    // A fresh scratch machine stands at level 1.
    chosen_ = Military::PrepareScratchMachine(target->spec, 0);
  }
  Close(true);
}

void UnitDevelopBase::Close(bool fade) {
  if (fade) fades_->StartIPO(0, 0.0f, true);
  state_ = kClosing;
}

bool UnitDevelopBase::Update(const Input::ButtonState& buttons, const Input::MouseState& mouse,
                             float dt) {
  TaskUpdateParam param{&buttons, &mouse, dt};
  return Update(&param);
}

bool UnitDevelopBase::Update(const TaskUpdateParam* param) {
  if (fades_ == nullptr || pictures_ == nullptr || !SourceSpec()) return false;
  const float dt = param->deltaTime;
  fades_->Update(dt);
  switch (state_) {
    case kSetup:
      Setup();
      if (package_ == nullptr) return false;
      state_ = kFadingIn;
      [[fallthrough]];
    case kFadingIn:
      if (!fades_->IsEnd(0) || !ReadyForInput()) break;
      state_ = kInput;
      SetButtonsEnabled(true);
      UpdateInformation();
      HandleInput(*param->buttons, *param->mouse);
      break;
    case kInput:
      HandleInput(*param->buttons, *param->mouse);
      break;
    case kOpening:
      if (fades_->IsEnd(0)) OpenTarget();
      break;
    case kWaitingForDetail:
      if (detail_ != nullptr) break;
      fades_->StartIPO(0, 0.0f, false);
      SetupNodes();
      state_ = kFadingIn;
      break;
    case kClosing:
      if (fades_->IsEnd(0)) return false;
      break;
    default:
      break;
  }
  UpdateWidgets(dt);
  if (sourceMarquee_ != nullptr) sourceMarquee_->Update(dt);
  if (targetMarquee_ != nullptr) targetMarquee_->Update(dt);
  pictures_->Update(dt);
  if (information_ != nullptr) information_->Update(dt);
  return true;
}

void UnitDevelopBase::Draw() {
  if (package_ != nullptr && package_->IsReady()) package_->Draw();
  if (information_ != nullptr) information_->Draw();
  if (detail_ != nullptr) detail_->Draw();
}

}  // namespace CommonLayout
