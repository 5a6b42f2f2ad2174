#include "common/source/module/briefing/briefingroom/briefingtrainchara.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

#include "common/source/module/briefing/briefingcommon/commandmenu.h"
#include "common/source/module/briefing/briefingcommon/tutorialwindow.h"
#include "common/source/module/briefing/briefingroom/briefingdialog.h"
#include "common/source/module/briefing/briefingtask/briefingcursor.h"
#include "common/source/module/briefing/briefingtask/briefinginterpolation.h"
#include "common/source/module/commonlayout/commandmenu.h"
#include "common/source/module/commonlayout/commonscrollbar.h"
#include "common/source/module/commonlayout/scrolltext.h"
#include "common/source/module/database/abilityspec.h"
#include "common/source/module/database/briefingbuffers.h"
#include "common/source/module/database/calctable.h"
#include "common/source/module/database/messagetext.h"
#include "common/source/system/drawing/texturecache.h"
#include "common/source/system/language/fullwidthnumber.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutnode.h"
#include "common/source/utility/drawing/layoutanime/layouttexture.h"
#include "common/source/utility/drawing/layoutanime/shapenodes.h"
#include "common/source/utility/drawing/layoutanime/spritenodes.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "native/log.h"

namespace BriefingRoom {
namespace {

using LayoutAnime::kWhite;
constexpr LayoutAnime::Color4 kRed{1.0f, 0.0f, 0.0f, 1.0f};
constexpr LayoutAnime::Color4 kYellow{1.0f, 1.0f, 0.0f, 1.0f};

// Pane table: tab text, info folder, input state.
constexpr int32_t kPaneTexts[3] = {107020, 100480, 102258};
constexpr const char* kPaneFolders[3] = {"StatusInfo", "SkillInfo", "AbilityInfo"};
constexpr int32_t kPaneStates[3] = {BriefingTrainChara::kStateStatus,
                                    BriefingTrainChara::kStateSkill,
                                    BriefingTrainChara::kStateAbilityTutorial};
constexpr int32_t kStatNames[BriefingTrainCharaBase::kStatRows] = {
    100780, 100790, 100800, 100810, 100820, 100830, 100840, 100841, 100842, 100843, 100850};
constexpr int32_t kStatHelp[BriefingTrainCharaBase::kStatRows] = {
    301540, 301550, 301560, 301570, 301580, 301590, 301600, 301610, 301620, 301630, 301640};
constexpr int32_t kOkHelp = 301697;
constexpr int32_t kSkillHelp = 301680;
constexpr int32_t kEquipHelp = 301694;
constexpr int32_t kStockHelp = 301692;
constexpr int32_t kEmptySlotText = 100923;
// The equip row's command list: its commands with their help texts, and
// its place (beside the row).
constexpr int32_t kCommandEquip = 115;
constexpr int32_t kCommandRemove = 82;
constexpr int32_t kReplaceHelp = 301660;
constexpr int32_t kRemoveHelp = 301696;
constexpr int32_t kEquipFromStockHelp = 301695;
constexpr float kCommandMenuX = 1580.0f;
constexpr float kCommandMenuY = 255.0f;
// The category tabs: their bits and texts.
constexpr uint16_t kCategoryBits[9] = {0x1, 0x2, 0x4, 0x8, 0x10, 0x20, 0x40, 0x100, 0x80};
constexpr uint16_t kKindlessBit = 0x100;
constexpr uint32_t kHeldMany = 0x200;
constexpr uint32_t kPointerCancel = 0x2;
// A stat row's step buttons.
constexpr const char* kStepButtons[] = {"Minus10Btn", "MinusBtn", "PlusBtn", "Plus10Btn"};
// The stock panel's tab strip, in the room package.
constexpr const char* kFilterLayout = "FilterTab";
constexpr const char* kSideTabs[] = {"BtnTabL2", "BtnTabL1", "BtnTabR1", "BtnTabR2"};
// The side tabs are numbered 23 + their step; "BtnAll" is 31; the list
// cursors 1 (previous) and 2 (next).
constexpr int kSideTabBase = 23;
constexpr int kAllButton = 31;
constexpr const char* kListCursors[] = {"list_cursor_L", "list_cursor_R"};
constexpr const char* kTabTextNodes[] = {"Text_tab_l2M", "Text_tab_l1M", "Text_tab_m1M",
                                         "Text_tab_r1M", "Text_tab_r2M"};
constexpr const char* kOrderToggle = "ascending_descending_01";
constexpr LayoutAnime::Color4 kDisabledGrey{105.0f / 255.0f, 105.0f / 255.0f, 105.0f / 255.0f,
                                            1.0f};
constexpr float kMarqueeSpeed = 100.0f;
// The character's picture: its status picture, from a registry of its own.
constexpr int kPictureClass = 1;
constexpr int32_t kSummaryRows = 6;
// The sub-state of the stock selection while the tab strip slides.
constexpr int32_t kSubStateSlide = 110;
// The stat rows stand in three groups (0, 1..5, 6..10) with this gap
// between groups.
constexpr float kStatGroupGap = 44.0f;
// The gap above a stat row: what the groups before it add to where a
// plain loop would put it.
float StatGroupOffset(int row) {
  return (row >= 1 ? kStatGroupGap : 0.0f) + (row >= 6 ? kStatGroupGap : 0.0f);
}

// The stock list's sort kind, tab with direction, and row with scroll
// offset, kept while the program runs.
int32_t gSavedList[3] = {0, 0, 0};

// The fields of an ability record that the stock list reads beyond the
// shared ones: the price in hundreds (int16 at 18) and the kind byte (20).
class StockAbility : public Database::AbilityEffectSpec {
 public:
  explicit StockAbility(const Database::AbilityEffectSpec& spec)
      : Database::AbilityEffectSpec(spec) {}
  int16_t GetPriceHundreds() const { return r_ ? S16(18) : 0; }
  uint8_t GetKind() const { return r_ ? U8(20) : 0; }
};

std::string Name(const Military::SkillRef& ref) {
  if (ref.isEmpty()) return {};
  // A learned skill's record may carry no name: the effect of its code
  // has it.
  const char* name = ref.getName();
  if (name == nullptr || *name == '\0')
    name = Database::FindAbilityEffect(ref.getEffectCode()).GetName();
  return name != nullptr ? name : "";
}

std::string DescriptionText(const Military::SkillRef& ref) {
  if (ref.isEmpty()) return {};
  const char* text = ref.getDescription().GetText();
  return text != nullptr ? text : "";
}

bool Pressed(const Input::ButtonState& b, uint32_t mask) { return (b.triggered & mask) != 0; }

// The button of a node that is either a button or an external package
// whose "Button" is the control.
LayoutAnime::LayoutNodeButton* ButtonOf(LayoutAnime::LayAniPackage* package, const char* layout,
                                        const char* node) {
  if (LayoutAnime::LayAniPackage* sub = package->FindSubPackage(node))
    return sub->GetNodeButton(node, "Button");
  // An external node of another name: the "Button" of the package it shows.
  LayoutAnime::LayoutNodeBase* base = package->GetNodeBase(layout, node);
  if (base->GetNodeType() == LayoutAnime::kNodeExternal) {
    LayoutAnime::LayAniPackage* shown =
        static_cast<LayoutAnime::LayoutNodeExternal*>(base)->GetPackage();
    if (shown != nullptr) return shown->GetNodeButton(shown->GetName(), "Button");
  }
  return package->GetNodeButton(layout, node);
}

}  // namespace

// ---- BriefingTrainCharaBase ------------------------------------------------------------

BriefingTrainCharaBase::BriefingTrainCharaBase(Military::Character* character)
    : character_(character) {}

BriefingTrainCharaBase::~BriefingTrainCharaBase() = default;

int32_t BriefingTrainCharaBase::GetAfter(int row) const {
  const size_t i = static_cast<size_t>(row);
  return before_[i] + (gauge_[i] + pending_[i]) / kGaugeSteps;
}

void BriefingTrainCharaBase::LoadEditState() {
  if (character_ == nullptr) return;
  before_.assign(kStatRows, 0);
  gauge_.assign(kStatRows, 0);
  pending_.assign(kStatRows, 0);
  for (int i = 0; i < kStatRows; ++i) {
    before_[static_cast<size_t>(i)] = character_->getBaseStat(kRowStats[i]);
    // A stored remainder outside the gauge (a damaged save) counts as
    // the nearest gauge value.
    gauge_[static_cast<size_t>(i)] =
        std::clamp(Briefing::BBCharaList::GetGrowthParam(i, character_), 0, kGaugeSteps - 1);
  }
  initialSkill_ = character_->getLearnedSkill(character_->selectedSkill);
  initialEquipment_.clear();
  for (int s = 0; s < slotCount_; ++s)
    initialEquipment_.push_back(character_->getEquippedAbility(s));
  trainingCapital_ = 0;
  chosenSkill_ = initialSkill_;
  equipment_ = initialEquipment_;
  placed_.assign(static_cast<size_t>(slotCount_), Military::SkillRef());
  CompactEquipList();
  stock_ = Briefing::BBAbilityStockList::ListStock();
  tabs_.clear();
}

void BriefingTrainCharaBase::CompactEquipList() {
  summary_.clear();
  for (const Military::SkillRef& ref : equipment_)
    if (!ref.isEmpty()) summary_.push_back(ref);
  summary_.resize(equipment_.size());
}

bool BriefingTrainCharaBase::HasChanges() const {
  if (trainingCapital_ > 0) return true;
  // A step bought for nothing is still a change the player made.
  for (int32_t p : pending_)
    if (p > 0) return true;
  if (chosenSkill_.getEffectCode() != initialSkill_.getEffectCode()) return true;
  for (size_t s = 0; s < equipment_.size(); ++s)
    if (equipment_[s].getEffectCode() != initialEquipment_[s].getEffectCode()) return true;
  return false;
}

int32_t BriefingTrainCharaBase::GetStepCost(int row, int direction) const {
  const size_t i = static_cast<size_t>(row);
  const int32_t t = gauge_[i] + pending_[i];
  int32_t value = before_[i] + t / kGaugeSteps;
  if (!(direction < 0 && t % kGaugeSteps == 0 && t / kGaugeSteps > 0)) value += 1;
  const int16_t cost = static_cast<int16_t>(Database::CalcTable::GetValue8(value));
  return cost < 0 ? -1 : cost;
}

bool BriefingTrainCharaBase::StepStat(int row, int direction, bool* completed) {
  if (completed != nullptr) *completed = false;
  if (row < 0 || row >= kStatRows || before_.empty()) return false;
  const size_t i = static_cast<size_t>(row);
  if (direction > 0 && GetAfter(row) >= kStatCap) return false;
  if (direction < 0 && pending_[i] == 0) return false;
  const int32_t cost = GetStepCost(row, direction);
  if (cost < 0) return false;
  const int64_t wanted = static_cast<int64_t>(trainingCapital_) + direction * cost;
  if (static_cast<int64_t>(GetCapital()) < wanted) return false;
  trainingCapital_ = static_cast<int32_t>(std::max<int64_t>(0, wanted));
  pending_[i] += direction;
  if (completed != nullptr)
    *completed = direction > 0 && (gauge_[i] + pending_[i]) % kGaugeSteps == 0;
  return true;
}

int BriefingTrainCharaBase::StepStatMany(int row, int direction, int n) {
  if (row < 0 || row >= kStatRows || before_.empty()) return 0;
  if (direction < 0) n = std::min(n, pending_[static_cast<size_t>(row)]);
  int made = 0;
  while (made < n && StepStat(row, direction)) ++made;
  return made;
}

int32_t BriefingTrainCharaBase::GetAbilityPrice(uint16_t id) {
  const StockAbility ability(Database::FindAbilityEffect(id));
  // A negative price would pay the player for taking an ability.
  return std::max<int32_t>(0, ability.GetPriceHundreds()) * 100;
}

bool BriefingTrainCharaBase::HoldsStoredAbility(int slot) const {
  if (slot < 0 || slot >= slotCount_) return false;
  const size_t s = static_cast<size_t>(slot);
  return !initialEquipment_[s].isEmpty() &&
         equipment_[s].getEffectCode() == initialEquipment_[s].getEffectCode() &&
         placed_[s].isEmpty();
}

int BriefingTrainCharaBase::CheckStockEntry(const StockEntry& entry) const {
  const Database::AbilityEffectSpec record = Database::FindAbilityEffect(entry.id);
  if (!record || character_ == nullptr) return 1;
  if (GetCapital() - trainingCapital_ < GetAbilityPrice(entry.id) || entry.count <= 0) return 1;
  for (const Military::SkillRef& ref : equipment_)
    if (ref.getEffectCode() == entry.id) return 2;
  if (!character_->findInnateSkill(entry.id).isEmpty() ||
      !character_->findEquippedAbility(entry.id).isEmpty())
    return 2;
  if (!character_->canEquip(record)) return 3;
  return 0;
}

bool BriefingTrainCharaBase::SetAbilityFromStock(const StockEntry* entry, int slot) {
  if (entry == nullptr || slot < 0 || slot >= slotCount_ || CheckStockEntry(*entry) != 0)
    return false;
  const Database::AbilityEffectSpec record = Database::FindAbilityEffect(entry->id);
  const size_t s = static_cast<size_t>(slot);
  if (!equipment_[s].isEmpty()) SetRemoveAbility(slot);
  for (StockEntry& e : stock_) {
    if (&e != entry) continue;
    e.count = static_cast<int16_t>(e.count - 1);
    trainingCapital_ += GetAbilityPrice(e.id);
  }
  placed_[s] = equipment_[s] = character_->makeSkillRef(record);
  CompactEquipList();
  Refresh();
  return true;
}

void BriefingTrainCharaBase::SetRemoveAbility(int slot) {
  if (slot < 0 || slot >= slotCount_) return;
  const size_t s = static_cast<size_t>(slot);
  if (equipment_[s].isEmpty()) return;
  if (!placed_[s].isEmpty()) {
    const uint16_t id = equipment_[s].getEffectCode();
    for (StockEntry& e : stock_) {
      if (e.id != id) continue;
      const int32_t most = Database::FindAbilityEffect(id).GetStockMax();
      e.count = static_cast<int16_t>(std::clamp<int32_t>(e.count + 1, 0, std::max(0, most)));
      break;
    }
    trainingCapital_ -= GetAbilityPrice(id);
    if (trainingCapital_ < 0) {
      native::Log(
          "error: BriefingTrainChara::SetRemoveAbility:育成キャピタルが負数になりました。(%d)\n",
          trainingCapital_);
      trainingCapital_ = 0;
    }
  }
  equipment_[s].clear();
  CompactEquipList();
  Refresh();
}

int32_t BriefingTrainCharaBase::GetShownTab() const {
  const int32_t count = sortKind_ == kSortPrice ? 2 : static_cast<int32_t>(tabTexts_.size());
  return count > 0 ? ((tabIndex_ % count) + count) % count : 0;
}

void BriefingTrainCharaBase::SetSortKind(int32_t kind) {
  switch (kind) {
    case kSortNew:
    case kSortName:
      tabTexts_ = {kind};
      break;
    case kSortCategory:
      tabTexts_.clear();
      for (int32_t i = 0; i < 8; ++i) tabTexts_.push_back(107063 + i);
      tabTexts_.push_back(102710);
      break;
    default:
      kind = kSortPrice;
      tabTexts_ = {kSortPrice};
      break;
  }
  sortKind_ = kind;
  tabIndex_ = 0;
}

void BriefingTrainCharaBase::BuildStockLists() {
  auto key = [this](const StockEntry* e) -> int64_t {
    const StockAbility ability(Database::FindAbilityEffect(e->id));
    switch (sortKind_) {
      case kSortNew:
        return e->isNew != 0 ? 1 : 0;
      case kSortPrice:
        return GetAbilityPrice(e->id);
      case kSortName:
        return ability.GetSortValue();
      default:
        return 0;
    }
  };
  auto less = [this, &key](const StockEntry* a, const StockEntry* b) {
    const bool aKnown = static_cast<bool>(Database::FindAbilityEffect(a->id));
    const bool bKnown = static_cast<bool>(Database::FindAbilityEffect(b->id));
    // A record missing from the master data never sorts first.
    if (!aKnown) return false;
    if (!bKnown) return true;
    const std::pair<int64_t, int64_t> ka{key(a), a->id};
    const std::pair<int64_t, int64_t> kb{key(b), b->id};
    return ascending_ ? ka < kb : kb < ka;
  };
  tabs_.clear();
  auto inStock = [](const StockEntry& e) { return e.count > 0; };
  if (sortKind_ == kSortCategory) {
    for (uint16_t bit : kCategoryBits) {
      std::vector<const StockEntry*> tab;
      for (const StockEntry& e : stock_) {
        const StockAbility ability(Database::FindAbilityEffect(e.id));
        const uint16_t bits = ability.GetDescription().GetMenuBits();
        if (inStock(e) && ((bits & bit) != 0 || (bit == kKindlessBit && ability.GetKind() == 0)))
          tab.push_back(&e);
      }
      tabs_.push_back(std::move(tab));
    }
  } else if (sortKind_ == kSortPrice) {
    std::vector<const StockEntry*> all, stocked;
    for (const StockEntry& e : stock_) {
      all.push_back(&e);
      if (inStock(e)) stocked.push_back(&e);
    }
    tabs_.push_back(std::move(all));
    tabs_.push_back(std::move(stocked));
  } else {
    std::vector<const StockEntry*> tab;
    for (const StockEntry& e : stock_)
      if (inStock(e)) tab.push_back(&e);
    tabs_.push_back(std::move(tab));
  }
  for (std::vector<const StockEntry*>& tab : tabs_) std::stable_sort(tab.begin(), tab.end(), less);
}

void BriefingTrainCharaBase::SetAscending(bool ascending) {
  if (ascending == ascending_) return;
  ascending_ = ascending;
  for (std::vector<const StockEntry*>& tab : tabs_) std::reverse(tab.begin(), tab.end());
}

void BriefingTrainCharaBase::Apply() {
  if (character_ == nullptr) return;
  SetCapital(GetCapital() - trainingCapital_, true);
  for (int i = 0; i < kStatRows; ++i) {
    const int32_t t = pending_[static_cast<size_t>(i)] + gauge_[static_cast<size_t>(i)];
    Briefing::BBCharaList::SetGrowthParam(i, character_, t % kGaugeSteps);
    character_->addTraining(kRowStats[i], static_cast<int16_t>(t / kGaugeSteps));
  }
  for (int j = 0; j < Military::Character::kLearnedSkills; ++j) {
    const Military::SkillRef skill = character_->getLearnedSkill(j);
    if (skill.isEmpty()) break;
    if (skill.getEffectCode() == chosenSkill_.getEffectCode()) {
      character_->selectedSkill = static_cast<uint8_t>(j);
      break;
    }
  }
  for (int s = 0; s < slotCount_; ++s) character_->removeAbilityAt(0);
  for (const Military::SkillRef& ref : equipment_)
    if (!ref.isEmpty() && Database::FindAbilityEffect(ref.getEffectCode()))
      character_->equipAbility(ref.getEffectCode());
  for (const StockEntry& e : stock_) Briefing::BBAbilityStockList::SetAbilityNum(e.id, e.count);
  LoadEditState();
  BuildStockLists();
}

// ---- BriefingTrainChara ----------------------------------------------------------------

BriefingTrainChara::BriefingTrainChara(Military::Character* character)
    : BriefingTrainCharaBase(character) {}

BriefingTrainChara::~BriefingTrainChara() = default;

LayoutAnime::LayAniPackage* BriefingTrainChara::TrainPackage() const {
  return Package(kPackageName);
}

bool BriefingTrainChara::TakesInput() const {
  const LayoutAnime::LayAniPackage* package = TrainPackage();
  if (state_ == kStateStatus && package != nullptr && package->IsAnimePlaying(kGaugeUpLayout))
    return false;
  return buttonsEnabled_ && IsActive() &&
         (state_ == kStateStatus || state_ == kStateSkill || state_ == kStateAbility ||
          (state_ == kStateSubStep && !equipListMode_ && subState_ == 100));
}

void BriefingTrainChara::Start() {
  if (character_ == nullptr) {
    SetTaskEmergency(-1, -1);
    state_ = kStateEnded;
    return;
  }
  slotCount_ = Military::GetAbilitySlotCount();
  personalCount_ = 0;
  for (int i = 0; i < 3; ++i) personalCount_ += character_->getInnateSkill(i).isEmpty() ? 0 : 1;
  for (int i = 0; i < Military::Character::kLearnedSkills; ++i) {
    if (character_->getLearnedSkill(i).isEmpty()) break;
    skillCount_ = i + 1;
  }
  LoadEditState();
  fade_ = std::make_unique<BriefingTask::BriefingIPOGroupManager>();
  fade_->CreateGroup(0, 0.0f);
  fade_->AddInterpolation(0, 0, 0.0f, 0.2f, false);
  fade_->StartIPO(0, 1.0f, true);
  // The stock list as the player left it; nothing saved yet means by
  // price, ascending, the first tab.
  if (gSavedList[0] == 0 && gSavedList[1] == 0 && gSavedList[2] == 0) {
    gSavedList[0] = kSortPrice;
    gSavedList[1] = 0x10000;
  }
  sortKind_ = gSavedList[0];
  ascending_ = (gSavedList[1] & 0x10000) != 0;
  stockRow_ = gSavedList[2] & 0xFFFF;
  stockTop_ = (gSavedList[2] >> 16) & 0xFFFF;
  bool hasNew = false;
  for (const StockEntry& e : stock_) hasNew = hasNew || e.isNew != 0;
  if (!hasNew && sortKind_ == kSortNew) sortKind_ = kSortPrice;
  sortSelection_[0] = sortKind_;
  SetSortKind(sortKind_);
  ShowHelpMessage(0);
  LayoutAnime::LayAniManager& manager = LayoutAnime::GetGlobalManager();
  if (manager.FindPackage(kPackageName) != nullptr) {
    state_ = kStateSetup;
    fade_->StartIPO(0, 0.0f, false);
  } else {
    const std::string path = std::string(BriefingRoomTask::kPackageFolder) + kPackageName + ".zip";
    manager.AddLayoutFile(path.c_str(), 1, nullptr, true);
    loadRequested_ = true;
    state_ = kStateLoading;
  }
}

void BriefingTrainChara::End() {
  if (LayoutAnime::LayAniPackage* package = TrainPackage()) {
    package->SetVisible(false, nullptr);
    // The picture's dictionary goes with the screen.
    for (const char* node : {"CharaImage", "CharaShadow"})
      package->GetNodeSprite(kLayoutName, node)
          ->SetTexture(static_cast<dav::Texture*>(nullptr), 0.0f, true);
  }
  ReleaseCharaImages();
  showPicture_ = false;
  if (LayoutAnime::LayAniPackage* room = RoomPackage()) room->SetVisible(false, kFilterLayout);
  gSavedList[0] = sortKind_;
  gSavedList[1] = (tabIndex_ & 0xFFFF) | (ascending_ ? 0x10000 : 0);
  gSavedList[2] = (stockRow_ & 0xFFFF) | ((stockTop_ & 0xFFFF) << 16);
  // The package is the screen's own: it goes with it.
  if (Task() != nullptr) Task()->RemoveDrawPackage(kPackageName);
  if (loadRequested_) LayoutAnime::GetGlobalManager().RemoveLayout(kPackageName, true);
}

void BriefingTrainChara::OnSuspend() {
  if (LayoutAnime::LayAniPackage* package = TrainPackage()) package->SetVisible(false, nullptr);
  if (LayoutAnime::LayAniPackage* room = RoomPackage()) room->SetVisible(false, kFilterLayout);
}

void BriefingTrainChara::OnResume() {
  if (LayoutAnime::LayAniPackage* package = TrainPackage()) {
    package->SetVisible(true, kLayoutName);
  }
  if (LayoutAnime::LayAniPackage* room = RoomPackage()) room->SetVisible(true, kFilterLayout);
}

void BriefingTrainChara::Update(BriefingTask::BriefingTaskParam* param) {
  if (fade_ != nullptr) fade_->Update(param->deltaTime);
  const Input::ButtonState& buttons = param->buttons;
  const Input::MouseState& mouse = param->mouse;
  if (equipCommand_ != kNoCommand && IsActive() && GetTask(kScreenCommandMenu) == nullptr)
    OnEquipCommand(std::exchange(equipCommand_, kNoCommand));
  // While the equip row's list is open the help line tells what its
  // cursor's command does.
  if (auto* list = dynamic_cast<BriefingCommon::CommandMenu*>(GetTask(kScreenCommandMenu));
      list != nullptr && list->GetMenu() != nullptr && !list->IsAnswered()) {
    const int32_t help = list->GetMenu()->GetTextId(-1);
    if (help > 0 && help != commandHelp_) ShowHelpMessage(help);
    commandHelp_ = help;
  } else {
    commandHelp_ = 0;
  }
  const bool input = buttonsEnabled_ && IsActive();
  switch (state_) {
    case kStateLoading: {
      LayoutAnime::LayAniManager& manager = LayoutAnime::GetGlobalManager();
      if (!manager.IsPackageReady(kPackageName) && !manager.IsPackageFailed(kPackageName)) break;
      if (manager.IsPackageFailed(kPackageName)) {
        // The screen still works with do-nothing nodes and can be left.
        native::Log("[BriefingRoom] %s%s.zip could not be loaded\n",
                    BriefingRoomTask::kPackageFolder, kPackageName);
        manager.RemoveLayout(kPackageName, true);
        loadRequested_ = false;
      }
      fade_->StartIPO(0, 0.0f, false);
      state_ = kStateSetup;
      [[fallthrough]];
    }
    case kStateSetup:
      SetupLayout();
      state_ = kStateFadeIn;
      [[fallthrough]];
    case kStateFadeIn:
      if (!fade_->IsEnd(0)) break;
      state_ = kStateEnable;
      [[fallthrough]];
    case kStateEnable:
      if (!fade_->IsEnd(0)) break;
      SetButtonsEnabled(true);
      state_ = kStateStatus;
      break;
    case kStateStatus:
      if (input && !HandlePaneKeys(buttons)) {
        LayoutAnime::LayAniPackage* package = TrainPackage();
        if (package == nullptr || !package->IsAnimePlaying(kGaugeUpLayout))
          HandleStatusInput(buttons, mouse);
      }
      break;
    case kStateSkill:
      if (input && !HandlePaneKeys(buttons)) HandleSkillInput(buttons, mouse);
      break;
    case kStateAbilityTutorial:
      SetButtonsEnabled(false);
      if (!tutorialShown_) {
        tutorialShown_ = true;
        GetManager()->AddTask(new BriefingCommon::TutorialWindow(kTutorialId, 4096),
                              kScreenTutorial, true, GetId());
      }
      state_ = kStateAbilityWait;
      break;
    case kStateAbilityWait:
      if (GetTask(kScreenTutorial) != nullptr) break;
      SetButtonsEnabled(true);
      state_ = kStateAbility;
      break;
    case kStateAbility:
      if (input && !HandlePaneKeys(buttons)) {
        cursorVisible_ = true;
        HandleEquipListInput(buttons, mouse);
      }
      break;
    case kStateSubStep:
      // A pop-up of the step (a question, the sort tab) holds it.
      if (!IsActive()) break;
      if (subStep_ && subStep_(*param)) break;
      subStep_ = nullptr;
      Refresh();
      state_ = returnState_;
      returnState_ = kStateStatus;
      break;
    case kStateEnded:
      if (fade_->IsEnd(0) && !endRequested_) {
        endRequested_ = true;
        EndTask(kSelf, -1);
      }
      break;
    default:
      break;
  }
  if (setUp_) UpdateDisplay(param->deltaTime);
}

void BriefingTrainChara::SetupLayout() {
  setUp_ = true;
  LayoutAnime::LayAniPackage* package = TrainPackage();
  if (package != nullptr) {
    Task()->AddDrawPackage(kPackageName);
    package->SetVisible(false, nullptr);
    package->SetVisible(true, kLayoutName);
    // The screen's own animation loops from its first frame.
    package->SetAnime(0, kLayoutName, 0.0f, true, true, 1.0f, false);
    // The level-up mark plays only when a step completes a point.
    package->SetAnime(0, kGaugeUpLayout, 0.0f, false, false, 1.0f, false);
    package->GetNodeLoop(kLayoutName, "TypeLoop")
        ->SetItemCallback([this, package](LayoutAnime::LayoutNodeFolder* loop) {
          const int i = static_cast<LayoutAnime::LayoutNodeLoop*>(loop)->GetCurrentIndex();
          if (i < 0 || i >= 3) return;
          package->GetNodeText(kLayoutName, "TypeText")
              ->SetTextString(Database::GetMessageText(kPaneTexts[i]), true);
          package->GetNodeButton(kLayoutName, "TypeBtn")
              ->SetButtonState(i == pane_ || i == hoveredTab_ ? 2 : 0);
        });
    package->GetNodeLoop(kLayoutName, "TypeLoop")->SetLoopCount(3, true);
    auto bindLoop = [this, package](const char* name, void (BriefingTrainChara::*draw)(int)) {
      package->GetNodeLoop(kLayoutName, name)
          ->SetItemCallback([this, draw](LayoutAnime::LayoutNodeFolder* loop) {
            (this->*draw)(static_cast<LayoutAnime::LayoutNodeLoop*>(loop)->GetCurrentIndex());
          });
    };
    bindLoop("StatusLoop", &BriefingTrainChara::DrawStatusRow);
    bindLoop("SkillLoop", &BriefingTrainChara::DrawSkillRow);
    bindLoop("AbilityEquipLoop", &BriefingTrainChara::DrawEquipRow);
    bindLoop("AbilityStockLoop", &BriefingTrainChara::DrawStockRow);
    package->GetNodeLoop(kLayoutName, "StatusLoop")->SetLoopCount(kStatRows, true);
    package->GetNodeLoop(kLayoutName, "SkillLoop")
        ->SetLoopCount(std::min(skillCount_, kSkillRows), true);
    package->GetNodeLoop(kLayoutName, "AbilityEquipLoop")
        ->SetLoopCount(slotCount_ + personalCount_, true);
    package->GetNodeLoop(kLayoutName, "AbilityLoop")
        ->SetItemCallback([this, package](LayoutAnime::LayoutNodeFolder* loop) {
          const int i = static_cast<LayoutAnime::LayoutNodeLoop*>(loop)->GetCurrentIndex();
          if (i < 0 || i >= static_cast<int>(summary_.size())) return;
          const Military::SkillRef& ref = summary_[static_cast<size_t>(i)];
          package->GetNodeSwitch(kLayoutName, "SWAbilityExist")
              ->SetSwitchIndex(ref.isEmpty() ? 1 : 0, true);
          int32_t type = 0;
          if (!ref.isEmpty())
            type = StockAbility(Database::FindAbilityEffect(ref.getEffectCode())).GetKind() != 0
                       ? 1
                       : 2;
          package->GetNodeSwitch(kLayoutName, "SWPersonalAbiType")->SetSwitchIndex(type, true);
          LayoutAnime::LayoutNodeText* text = package->GetNodeText(kLayoutName, "AbilityName");
          const std::string name = Name(ref);
          text->SetTextString(name, true);
          if (static_cast<size_t>(i) >= summaryMarquees_.size()) return;
          // A row's marquee starts again when its row shows another name.
          CommonLayout::ScrollText& marquee = *summaryMarquees_[static_cast<size_t>(i)];
          if (summaryNames_[static_cast<size_t>(i)] != name) {
            summaryNames_[static_cast<size_t>(i)] = name;
            marquee.SetupWithText(0.0f, name.c_str());
            marquee.Reset();
          }
          text->SetPositionX(marquee.GetCurrentX(), false);
        });
    package->GetNodeLoop(kLayoutName, "AbilityLoop")->SetLoopCount(slotCount_, true);
    // The character's status picture, read in the background.
    LoadCharaImage(character_->getPictureId(), kCharaStatusImage, kPictureClass);
    showPicture_ = true;
    package->GetNodeText(kLayoutName, "LevelNum")
        ->SetTextString(Language::ToFullWidthNumber(character_->level), true);
    const char* name = character_->getName();
    LayoutAnime::LayoutNodeText* nameNode = package->GetNodeText(kLayoutName, "CharaName");
    nameNode->SetTextString(name ? name : "", true);
    RestartMarquee(&nameMarquee_, nameNode, name ? name : "");
    // The summary rows share one text node: their marquees only count.
    summaryMarquees_.clear();
    summaryNames_.assign(kSummaryRows, std::string(1, '\0'));
    for (int i = 0; i < kSummaryRows; ++i)
      summaryMarquees_.push_back(std::make_unique<CommonLayout::ScrollText>(
          package->GetNodeText(kLayoutName, "AbilityName"), kMarqueeSpeed, true));
    for (const char* decoration : {"cursol_3", "cursor_anime", "icon_new", "TrainHeaderAnime"})
      if (LayoutAnime::LayAniPackage* sub = package->FindSubPackage(decoration))
        sub->SetAnime(0, nullptr, 0.0f, true, true, 1.0f, false);
    if (LayoutAnime::LayAniPackage* order = package->FindSubPackage(kOrderToggle))
      if (LayoutAnime::LayAniPackage* mark = order->FindSubPackage("switch_mark"))
        mark->SetAnime(1, nullptr, 0.0f, false, false, 1.0f, false);
    if (slotCount_ >= 6) {
      LayoutAnime::LayoutNodeFillRect* base = package->GetNodeFillRect(kLayoutName, "InfoBase");
      const LayoutAnime::Size2 size = base->GetSize();
      base->SetSize(size.width, size.height + 52.0f, true);
    }
    package->GetNodeBase(kLayoutName, "LOCK")->SetVisible(false, true);
    for (const char* arrow : {"list_cursor2_L", "list_cursor2_R"})
      ButtonOf(package, kLayoutName, arrow)->SetButtonState(0);
    BindButton(kLayoutName, "return", [this](LayoutAnime::LayoutNodeButton* button, unsigned mask) {
      if (buttonsEnabled_) OnReturnButton(button, mask);
    });
    BindPointer(package);
    SetupFilterTab(package);
  }
  ShowSortKind();
  RequestPane(0);
  Refresh();
  SetButtonsEnabled(false);
}

void BriefingTrainChara::SetButtonsEnabled(bool enabled) {
  buttonsEnabled_ = enabled;
  LayoutAnime::LayAniPackage* package = TrainPackage();
  if (package == nullptr) return;
  // While a stock entry is being chosen only the stock panel takes the
  // pointer; otherwise the stock panel takes none.
  const bool stock = !equipListMode_;
  const bool screen = enabled && !stock;
  const bool panel = enabled && stock;
  for (const char* name : {"return", "OKBtn", "TypeBtn"})
    package->GetNodeButton(kLayoutName, name)->SetButtonEnabled(screen);
  for (const char* name : {"LCursorExt", "RCursorExt"})
    ButtonOf(package, kLayoutName, name)->SetButtonEnabled(screen);
  package->GetNodeButton(kLayoutName, "AbilityEquipBtn")->SetButtonEnabled(screen);
  package->GetNodeButton(kLayoutName, "AbilityStockBtn")->SetButtonEnabled(panel);
  ButtonOf(package, kLayoutName, kOrderToggle)->SetButtonEnabled(panel);
  package->GetNodeButton(kLayoutName, "BtnFilter")->SetButtonEnabled(panel);
  package->GetNodeBase(kLayoutName, "filter")->SetColor(panel ? kWhite : kDisabledGrey, true);
  if (scrollBar_ != nullptr && pane_ == 2) scrollBar_->enabled = panel;
  LayoutAnime::LayAniPackage* room = RoomPackage();
  if (room == nullptr) return;
  for (const char* name : kListCursors) {
    LayoutAnime::LayoutNodeButton* button = ButtonOf(room, kFilterLayout, name);
    button->SetButtonEnabled(panel);
    if (!panel) button->SetButtonState(0);
  }
  for (const char* name : kSideTabs) {
    LayoutAnime::LayoutNodeButton* button = room->GetNodeButton(kFilterLayout, name);
    button->SetButtonEnabled(panel);
    if (!panel) button->SetButtonState(0);
  }
  for (const char* name : {"BtnAll", "BtnZero"})
    room->GetNodeButton(kFilterLayout, name)->SetButtonEnabled(panel);
}

LayoutAnime::LayAniPackage* BriefingTrainChara::RoomPackage() const {
  return Package(BriefingRoomTask::kRoomPackage);
}

void BriefingTrainChara::SetupFilterTab(LayoutAnime::LayAniPackage* train) {
  LayoutAnime::LayoutNodeButton* order = ButtonOf(train, kLayoutName, kOrderToggle);
  order->SetAutoState(false);
  order->SetClickCallback(
      [this](LayoutAnime::LayoutNodeButton*, unsigned int mask) { OnOrderToggleClick(mask); });
  LayoutAnime::LayoutNodeButton* filter = train->GetNodeButton(kLayoutName, "BtnFilter");
  filter->SetAutoState(true);
  filter->SetClickCallback([this](LayoutAnime::LayoutNodeButton* button, unsigned int mask) {
    OnFilterClick(button, mask);
  });
  train->GetNodeBase(kLayoutName, "AbilityScroll")->SetVisible(false, true);
  train->GetNodeBase(kLayoutName, "SkillScroll")->SetVisible(false, true);
  LayoutAnime::LayAniPackage* room = RoomPackage();
  if (room == nullptr) return;
  // The strip stands over the ability pane.
  LayoutAnime::LayoutNodeBase* root = room->GetNodeBase(kFilterLayout, "Root");
  const LayoutAnime::Vec2 at = train->GetNodeBase(kLayoutName, "FilterPos")->GetPosition();
  root->SetPosition(at.x, at.y, true);
  root->SetPriority(train->GetNodeBase(kLayoutName, "AbilityInfo")->GetPriority() +
                        train->GetNodeBase(kLayoutName, "Root")->GetPriority() + 10,
                    true);
  root->SetVisible(false, true);
  room->SetVisible(true, kFilterLayout);
  for (const char* decoration : {"icon_new", "list_cursor_L", "list_cursor_R"})
    if (LayoutAnime::LayAniPackage* sub = room->FindSubPackage(decoration))
      sub->SetAnime(0, nullptr, 0.0f, true, true, 1.0f, false);
  for (const char* name : kSideTabs) {
    LayoutAnime::LayoutNodeButton* tab = room->GetNodeButton(kFilterLayout, name);
    tab->SetAutoState(true);
    tab->SetClickCallback([this](LayoutAnime::LayoutNodeButton* button, unsigned int mask) {
      OnSideTabClick(button, mask);
    });
  }
  for (const char* name : {"BtnAll", "BtnZero"}) {
    LayoutAnime::LayoutNodeButton* pair = room->GetNodeButton(kFilterLayout, name);
    pair->SetAutoState(true);
    pair->SetCursorEnterCallback(
        [this](LayoutAnime::LayoutNodeButton* button) { OnAllZeroEnter(button); });
    pair->SetCursorLeaveCallback([this](LayoutAnime::LayoutNodeButton*) { OnAllZeroLeave(); });
    pair->SetClickCallback([this](LayoutAnime::LayoutNodeButton* button, unsigned int mask) {
      OnAllZeroClick(button, mask);
    });
  }
  for (const char* name : kListCursors) {
    LayoutAnime::LayoutNodeButton* cursor = ButtonOf(room, kFilterLayout, name);
    cursor->SetAutoState(true);
    cursor->SetClickCallback([this](LayoutAnime::LayoutNodeButton* button, unsigned int mask) {
      OnListCursorClick(button, mask);
    });
  }
}

void BriefingTrainChara::ShowSortKind() {
  targetTab_ = 0;
  hoveredAllZero_ = -1;
  LayoutAnime::LayAniPackage* room = RoomPackage();
  if (room == nullptr) return;
  int32_t look = 2;
  if (sortKind_ == kSortCategory) look = 0;
  if (sortKind_ == kSortPrice) look = 3;
  room->GetNodeSwitch(kFilterLayout, "SWFilterTab")->SetSwitchIndex(look, true);
  const bool steps = sortKind_ == kSortCategory || sortKind_ == kSortPrice;
  room->GetNodeBase(kFilterLayout, "L1")->SetVisible(steps, true);
  room->GetNodeBase(kFilterLayout, "R1")->SetVisible(steps, true);
  room->SetAnime(1, kFilterLayout, 0.0f, false, false, 1.0f, false);
  room->GetNodeText(kFilterLayout, "Text_all")
      ->SetTextString(tabTexts_.empty() ? "" : Database::GetMessageText(tabTexts_[0]), true);
  SetTabTexts();
}

void BriefingTrainChara::SetTabTexts() {
  LayoutAnime::LayAniPackage* room = RoomPackage();
  const int32_t n = static_cast<int32_t>(tabTexts_.size());
  if (room == nullptr || n == 0) return;
  for (int32_t i = 0; i < 5; ++i) {
    const int32_t at = (((tabIndex_ + i - 2) % n) + n) % n;
    room->GetNodeText(kFilterLayout, kTabTextNodes[i])
        ->SetTextString(Database::GetMessageText(tabTexts_[static_cast<size_t>(at)]), true);
  }
}

int32_t BriefingTrainChara::ShownTabSize() const {
  return tabs_.empty() ? 0 : static_cast<int32_t>(tabs_[static_cast<size_t>(GetShownTab())].size());
}

void BriefingTrainChara::StepTab(int step, bool animate) {
  LayoutAnime::LayAniPackage* room = RoomPackage();
  if (room != nullptr && room->IsAnimePlaying(kFilterLayout)) return;
  const int32_t count = sortKind_ == kSortPrice ? 2 : static_cast<int32_t>(tabTexts_.size());
  if (count <= 0 || tabs_.size() < static_cast<size_t>(count)) return;
  PlaySe("sa00080.hqa");
  targetTab_ = (((GetShownTab() + step) % count) + count) % count;
  if (animate && sortKind_ != kSortPrice && room != nullptr) {
    // The tab changes half-way through the slide.
    room->PlayAnime(1, true, kFilterLayout, step < 0, false, 0.0f, 1.0f);
    slideBack_ = step < 0;
    subState_ = kSubStateSlide;
    SetButtonsEnabled(false);
    return;
  }
  tabIndex_ = targetTab_;
  RebuildStockScroll();
  Refresh();
}

bool BriefingTrainChara::UpdateTabSlide() {
  LayoutAnime::LayAniPackage* room = RoomPackage();
  const bool playing = room != nullptr && room->IsAnimePlaying(kFilterLayout);
  if (targetTab_ != tabIndex_) {
    bool half = !playing;
    if (playing) {
      const LayoutAnime::LayoutNodeBase* root = room->GetNodeBase(kFilterLayout, "Root");
      const int32_t start = root->GetStartFrame();
      const int32_t length = root->GetEndFrame() - start;
      const int32_t frame = room->GetCurrentFrame(kFilterLayout) - start;
      half = 2 * (slideBack_ ? length - frame : frame) >= length;
    }
    if (half) {
      tabIndex_ = targetTab_;
      RebuildStockScroll();
      Refresh();
    }
  }
  SetButtonsEnabled(true);
  return playing;
}

void BriefingTrainChara::RebuildStockScroll() {
  const int32_t count = ShownTabSize();
  if (stockRow_ + stockTop_ >= count) stockRow_ = stockTop_ = 0;
  scrollBar_.reset();
  drawBar_ = false;
  LayoutAnime::LayAniPackage* package = TrainPackage();
  if (package == nullptr) return;
  package->GetNodeLoop(kLayoutName, "AbilityStockLoop")
      ->SetLoopCount(std::min(count, kStockRows), true);
  auto* place =
      package->FindNodeOfClass<LayoutAnime::LayoutNodeFillRect>(kLayoutName, "AbilityScroll");
  if (place == nullptr) return;
  const LayoutAnime::Vec2 at = place->GetPosition();
  scrollBar_ = std::make_unique<CommonLayout::CommonScrollBar>(
      place->GetPriority(), at.x, at.y, count, kStockRows, place->GetSize().height, 12.0f, 1.0f);
  scrollBar_->enabled = !equipListMode_ && buttonsEnabled_;
  drawBar_ = true;
  place->SetVisible(false, true);
}

void BriefingTrainChara::ToggleOrder() {
  SetAscending(!ascending_);
  if (LayoutAnime::LayAniPackage* package = TrainPackage())
    if (LayoutAnime::LayAniPackage* order = package->FindSubPackage(kOrderToggle))
      if (LayoutAnime::LayAniPackage* mark = order->FindSubPackage("switch_mark"))
        mark->PlayAnime(1, true, nullptr, false, false, 0.0f, 1.0f);
  RebuildStockScroll();
  Refresh();
}

bool BriefingTrainChara::StockTakesPointer() const { return TakesInput() && !equipListMode_; }

void BriefingTrainChara::OnAllZeroEnter(LayoutAnime::LayoutNodeButton* button) {
  hoveredAllZero_ = button->GetButtonNumber() == kAllButton ? 0 : 1;
}

void BriefingTrainChara::OnAllZeroLeave() {
  hoveredAllZero_ = -1;
  Refresh();
}

void BriefingTrainChara::OnAllZeroClick(LayoutAnime::LayoutNodeButton* button, uint32_t mask) {
  if (mask != 1 || !StockTakesPointer()) return;
  StepTab(button->GetButtonNumber() == kAllButton ? -1 : 1, true);
}

void BriefingTrainChara::OnSideTabClick(LayoutAnime::LayoutNodeButton* button, uint32_t mask) {
  if (mask != 1 || !StockTakesPointer()) return;
  StepTab(button->GetButtonNumber() - kSideTabBase, true);
  button->SetButtonState(0);
}

void BriefingTrainChara::OnListCursorClick(LayoutAnime::LayoutNodeButton* button, uint32_t mask) {
  if (mask != 1 || !StockTakesPointer()) return;
  StepTab(button->GetButtonNumber() == 1 ? -1 : 1, true);
}

void BriefingTrainChara::OnFilterClick(LayoutAnime::LayoutNodeButton* button, uint32_t mask) {
  if (mask != 1 || !StockTakesPointer()) return;
  PlaySe("sa00110.hqa");
  OpenSortTab();
  button->SetButtonState(0);
}

void BriefingTrainChara::OnOrderToggleClick(uint32_t mask) {
  if (mask == 1 && StockTakesPointer()) ToggleOrder();
}

void BriefingTrainChara::RestartMarquee(std::unique_ptr<CommonLayout::ScrollText>* marquee,
                                        LayoutAnime::LayoutNodeText* node,
                                        const std::string& text) {
  StopMarquee(marquee);
  node->SetTextString(text, true);
  *marquee = std::make_unique<CommonLayout::ScrollText>(node, kMarqueeSpeed, false);
  (*marquee)->SetupWithText(0.0f, text.c_str());
  (*marquee)->Reset();
}

void BriefingTrainChara::StopMarquee(std::unique_ptr<CommonLayout::ScrollText>* marquee) {
  if (*marquee != nullptr) (*marquee)->Reset();
  marquee->reset();
}

void BriefingTrainChara::Draw() {
  if (drawBar_ && scrollBar_ != nullptr) scrollBar_->Draw();
}

void BriefingTrainChara::BindPointer(LayoutAnime::LayAniPackage* package) {
  for (const char* name : {"LCursorExt", "RCursorExt"}) {
    LayoutAnime::LayoutNodeButton* arrow = ButtonOf(package, kLayoutName, name);
    arrow->SetAutoState(true);
    arrow->SetClickCallback([this](LayoutAnime::LayoutNodeButton* button, unsigned int mask) {
      OnPaneArrowClick(button, mask);
    });
  }
  // The tab, OK and row buttons show the screen's cursor, not the pointer.
  LayoutAnime::LayoutNodeLoop* tabs = package->GetNodeLoop(kLayoutName, "TypeLoop");
  LayoutAnime::LayoutNodeButton* tab = package->GetNodeButton(kLayoutName, "TypeBtn");
  tab->SetAutoState(false);
  tab->SetCursorEnterCallback(
      [this, tabs](LayoutAnime::LayoutNodeButton*) { hoveredTab_ = tabs->GetCurrentIndex(); });
  tab->SetCursorLeaveCallback([this](LayoutAnime::LayoutNodeButton*) { hoveredTab_ = -1; });
  tab->SetClickCallback(
      [this](LayoutAnime::LayoutNodeButton*, unsigned int mask) { OnPaneTabClick(mask); });
  LayoutAnime::LayoutNodeButton* ok = package->GetNodeButton(kLayoutName, "OKBtn");
  ok->SetAutoState(false);
  ok->SetCursorEnterCallback([this](LayoutAnime::LayoutNodeButton*) { OnOkEnter(); });
  ok->SetClickCallback(
      [this](LayoutAnime::LayoutNodeButton*, unsigned int mask) { OnOkClick(mask); });
  LayoutAnime::LayoutNodeLoop* rows = package->GetNodeLoop(kLayoutName, "AbilityStockLoop");
  LayoutAnime::LayoutNodeButton* row = package->GetNodeButton(kLayoutName, "AbilityStockBtn");
  row->SetAutoState(false);
  row->SetCursorEnterCallback(
      [this, rows](LayoutAnime::LayoutNodeButton*) { OnStockRowEnter(rows->GetCurrentIndex()); });
  row->SetClickCallback(
      [this](LayoutAnime::LayoutNodeButton*, unsigned int mask) { OnStockRowClick(mask); });

  LayoutAnime::LayoutNodeLoop* stats = package->GetNodeLoop(kLayoutName, "StatusLoop");
  LayoutAnime::LayoutNodeButton* panel = package->GetNodeButton(kLayoutName, "StatusPanel");
  panel->SetAutoState(false);
  panel->SetCursorEnterCallback([this, stats](LayoutAnime::LayoutNodeButton* button) {
    OnStatusRowEnter(button, stats->GetCurrentIndex());
  });
  for (const char* name : kStepButtons) {
    LayoutAnime::LayoutNodeButton* step = package->GetNodeButton(kLayoutName, name);
    step->SetAutoState(false);
    step->SetCursorEnterCallback([this, stats](LayoutAnime::LayoutNodeButton* button) {
      OnStatusRowEnter(button, stats->GetCurrentIndex());
    });
    step->SetPressCallback([this](LayoutAnime::LayoutNodeButton* button, unsigned int mask) {
      OnStepButtonPress(button, mask);
    });
    step->SetHoldCallback([this](LayoutAnime::LayoutNodeButton* button, unsigned int mask) {
      OnStepButtonHold(button, mask);
    });
    step->SetReleaseCallback(
        [this](LayoutAnime::LayoutNodeButton*, unsigned int mask) { OnStepButtonRelease(mask); });
    step->SetCursorLeaveCallback([this](LayoutAnime::LayoutNodeButton*) { OnStepButtonLeave(); });
  }
  LayoutAnime::LayoutNodeLoop* skills = package->GetNodeLoop(kLayoutName, "SkillLoop");
  LayoutAnime::LayoutNodeButton* skill = package->GetNodeButton(kLayoutName, "SkillBtn");
  skill->SetAutoState(false);
  skill->SetCursorEnterCallback([this, skills](LayoutAnime::LayoutNodeButton*) {
    OnSkillRowEnter(skills->GetCurrentIndex());
  });
  skill->SetClickCallback(
      [this](LayoutAnime::LayoutNodeButton*, unsigned int mask) { OnSkillRowClick(mask); });
  LayoutAnime::LayoutNodeLoop* equips = package->GetNodeLoop(kLayoutName, "AbilityEquipLoop");
  LayoutAnime::LayoutNodeButton* equip = package->GetNodeButton(kLayoutName, "AbilityEquipBtn");
  equip->SetAutoState(false);
  equip->SetCursorEnterCallback([this, equips](LayoutAnime::LayoutNodeButton*) {
    OnEquipRowEnter(equips->GetCurrentIndex());
  });
  equip->SetClickCallback(
      [this](LayoutAnime::LayoutNodeButton*, unsigned int mask) { OnEquipRowClick(mask); });
}

bool BriefingTrainChara::StatusTakesPointer() const {
  return state_ == kStateStatus && pane_ == 0 && TakesInput();
}

void BriefingTrainChara::OnStatusRowEnter(LayoutAnime::LayoutNodeButton* button, int row) {
  if (!StatusTakesPointer() || row < 0 || row >= kStatRows) return;
  if (row != statusRow_) {
    PlaySe("sa00140.hqa");
    statusRow_ = row;
    hoveredStep_ = -1;
    stepLook_ = 0;
    pressConsumed_ = false;
    Refresh();
  }
  // A step button (its id is not 0) takes the focused look.
  const int id = button->GetButtonNumber();
  if (id != 0) {
    hoveredStep_ = id;
    stepLook_ = 2;
    pressConsumed_ = false;
  }
}

void BriefingTrainChara::StepByButton(LayoutAnime::LayoutNodeButton* button, bool refusalSound) {
  const int id = button->GetButtonNumber();
  switch (id) {
    case kStepMinus10:
      StepRun(-1, refusalSound, 10);
      break;
    case kStepMinus:
      StepOnce(-1, refusalSound);
      break;
    case kStepPlus:
      StepOnce(+1, refusalSound);
      break;
    case kStepPlus10:
      StepRun(+1, refusalSound, 10);
      break;
    default:
      break;
  }
}

void BriefingTrainChara::OnStepButtonPress(LayoutAnime::LayoutNodeButton* button, uint32_t mask) {
  if (mask != 1 || !StatusTakesPointer()) return;
  stepLook_ = 4;
  StepByButton(button, true);
  pressConsumed_ = true;
}

void BriefingTrainChara::OnStepButtonHold(LayoutAnime::LayoutNodeButton* button, uint32_t mask) {
  if (mask != 1 || !StatusTakesPointer()) return;
  // The frame of the press has stepped already.
  if (pressConsumed_) {
    pressConsumed_ = false;
    return;
  }
  StepByButton(button, false);
}

void BriefingTrainChara::OnStepButtonRelease(uint32_t mask) {
  if (mask != 1) return;
  pressConsumed_ = false;
  stepLook_ = 2;
}

void BriefingTrainChara::OnStepButtonLeave() {
  hoveredStep_ = -1;
  pressConsumed_ = false;
  stepLook_ = 0;
}

void BriefingTrainChara::OnSkillRowEnter(int row) {
  if (state_ != kStateSkill || !TakesInput() || row < 0 || row >= std::min(skillCount_, kSkillRows))
    return;
  if (row != skillRow_ || skillOk_) PlaySe("sa00140.hqa");
  skillOk_ = false;
  skillRow_ = row;
  Refresh();
}

void BriefingTrainChara::OnSkillRowClick(uint32_t mask) {
  if (mask != 1 || state_ != kStateSkill || !TakesInput() || skillOk_) return;
  const Military::SkillRef skill = character_->getLearnedSkill(skillRow_ + skillTop_);
  if (skill.isEmpty()) return;
  chosenSkill_ = skill;
  PlaySe("sa00010.hqa");
  Refresh();
}

void BriefingTrainChara::OnEquipRowEnter(int row) {
  if (state_ != kStateAbility || !TakesInput() || !equipListMode_ || row < 0 ||
      row >= slotCount_ + personalCount_)
    return;
  if (row != equipRow_) PlaySe("sa00140.hqa");
  equipRow_ = row;
  Refresh();
}

void BriefingTrainChara::OnEquipRowClick(uint32_t mask) {
  if (mask != 1 || state_ != kStateAbility || !TakesInput() || !equipListMode_ ||
      equipRow_ >= slotCount_ + personalCount_)
    return;
  DecideEquipRow();
}

bool BriefingTrainChara::PaneTakesPointer() const {
  return buttonsEnabled_ && IsActive() &&
         (state_ == kStateStatus || state_ == kStateSkill || state_ == kStateAbility);
}

void BriefingTrainChara::OnPaneArrowClick(LayoutAnime::LayoutNodeButton* button, uint32_t mask) {
  if (mask != 1 || !PaneTakesPointer()) return;
  const int id = button->GetButtonNumber();
  if (id == 1 || id == 2) RequestPane((pane_ + (id == 1 ? 2 : 1)) % 3);
}

void BriefingTrainChara::OnPaneTabClick(uint32_t mask) {
  if (mask != 1 || !PaneTakesPointer() || hoveredTab_ < 0 || hoveredTab_ >= 3) return;
  RequestPane(hoveredTab_);
}

void BriefingTrainChara::OnOkEnter() {
  if (!PaneTakesPointer()) return;
  bool moved = false;
  if (pane_ == 0) {
    moved = statusRow_ != kOkRow;
    statusRow_ = kOkRow;
  } else if (pane_ == 1) {
    moved = !skillOk_;
    skillOk_ = true;
  } else if (equipListMode_) {
    const int32_t okRow = slotCount_ + personalCount_;
    moved = equipRow_ != okRow;
    equipRow_ = okRow;
  }
  if (moved) PlaySe("sa00140.hqa");
  Refresh();
}

void BriefingTrainChara::OnOkClick(uint32_t mask) {
  if (mask == 1 && PaneTakesPointer()) OnDecide();
}

void BriefingTrainChara::OnStockRowEnter(int row) {
  // Only while a stock entry is being chosen (the list takes keys).
  if (!TakesInput() || equipListMode_ || row < 0 || row >= kStockRows) return;
  if (row != stockRow_) PlaySe("sa00140.hqa");
  stockRow_ = row;
  Refresh();
}

void BriefingTrainChara::OnStockRowClick(uint32_t mask) {
  if (mask == 1 && TakesInput() && !equipListMode_) ChooseStockEntry();
}

bool BriefingTrainChara::HandlePaneKeys(const Input::ButtonState& buttons) {
  const bool previous = Pressed(buttons, Input::kLeft2);
  const bool next = Pressed(buttons, Input::kRight2);
  if (!previous && !next) return false;
  RequestPane((pane_ + (previous ? 2 : 1)) % 3);
  return true;
}

void BriefingTrainChara::RequestPane(int32_t pane) {
  if (pane == pane_) {
    ShowPane();
    return;
  }
  requestedPane_ = pane;
  subState_ = 0;
  SetButtonsEnabled(false);
  PlaySe("sa00080.hqa");
  subStep_ = [this](const BriefingTask::BriefingTaskParam&) {
    if (subState_ == 0) {
      pane_ = requestedPane_;
      subState_ = 10;
      return true;
    }
    ShowPane();
    SetButtonsEnabled(true);
    return false;
  };
  state_ = kStateSubStep;
}

void BriefingTrainChara::ShowPane() {
  returnState_ = kPaneStates[pane_];
  scrollBar_.reset();
  drawBar_ = false;
  LayoutAnime::LayAniPackage* package = TrainPackage();
  if (pane_ == 0 && package != nullptr) {
    RestartMarquee(&skillNameMarquee_, package->GetNodeText(kLayoutName, "SkillName"),
                   Name(chosenSkill_));
  } else if (pane_ == 1 && package != nullptr) {
    auto* place =
        package->FindNodeOfClass<LayoutAnime::LayoutNodeFillRect>(kLayoutName, "SkillScroll");
    if (place != nullptr) {
      const LayoutAnime::Vec2 at = place->GetPosition();
      scrollBar_ = std::make_unique<CommonLayout::CommonScrollBar>(
          place->GetPriority(), at.x, at.y, skillCount_, kSkillRows, place->GetSize().height, 12.0f,
          1.0f);
      drawBar_ = true;
      place->SetVisible(false, true);
    }
  } else if (pane_ == 2) {
    equipListMode_ = true;
    BuildStockLists();
    RebuildStockScroll();
  }
  if (package != nullptr) {
    for (int i = 0; i < 3; ++i)
      package->GetNodeBase(kLayoutName, kPaneFolders[i])->SetVisible(i == pane_, true);
    package->GetNodeBase(kLayoutName, "StockHeader")->SetVisible(false, true);
    package->GetNodeBase(kLayoutName, "EquipHeader")->SetVisible(true, true);
  }
  if (LayoutAnime::LayAniPackage* room = RoomPackage())
    room->GetNodeBase(kFilterLayout, "Root")->SetVisible(pane_ == 2, true);
  Refresh();
}

int32_t BriefingTrainChara::GetHelpId() const { return equipListMode_ ? kEquipHelp : kStockHelp; }

void BriefingTrainChara::Refresh() {
  LayoutAnime::LayAniPackage* package = TrainPackage();
  switch (pane_) {
    case 0:
      scrollBar_.reset();
      drawBar_ = false;
      if (statusRow_ == kOkRow) {
        ShowHelpMessage(kOkHelp);
        break;
      }
      PlaceGaugeUp();
      ShowHelpMessage(kStatHelp[statusRow_]);
      break;
    case 1: {
      const Military::SkillRef skill = character_->getLearnedSkill(skillRow_ + skillTop_);
      const bool shown = !skillOk_ && !skill.isEmpty();
      ShowHelpMessage(shown ? kSkillHelp : kOkHelp);
      if (package != nullptr) {
        if (shown)
          RestartMarquee(&skillListMarquee_, package->GetNodeText(kLayoutName, "SkillListName_SCR"),
                         Name(skill));
        else
          StopMarquee(&skillListMarquee_);
        package->GetNodeText(kLayoutName, "SkillListName_SCR")
            ->SetTextString(shown ? Name(skill) : "", true);
        package->GetNodeText(kLayoutName, "SkillEffect")
            ->SetTextString(shown ? DescriptionText(skill) : "", true);
        // Its type and the range of its targets.
        const char* type = shown ? skill.getCategoryText() : nullptr;
        package->GetNodeText(kLayoutName, "SkillType")->SetTextString(type ? type : "", true);
        package->GetNodeText(kLayoutName, "SkillTarget")
            ->SetTextString(shown ? skill.getKindText() : std::string(), true);
      }
      break;
    }
    default: {
      const StockEntry* entry = nullptr;
      if (!tabs_.empty()) {
        const std::vector<const StockEntry*>& tab = tabs_[static_cast<size_t>(GetShownTab())];
        const size_t at = static_cast<size_t>(stockRow_ + stockTop_);
        if (at < tab.size()) entry = tab[at];
      }
      const bool okRow = equipListMode_ && equipRow_ == slotCount_ + personalCount_;
      ShowHelpMessage(okRow ? kOkHelp : GetHelpId());
      if (package == nullptr) break;
      const Military::SkillRef stockRef =
          entry != nullptr ? character_->makeSkillRef(Database::FindAbilityEffect(entry->id))
                           : Military::SkillRef();
      if (stockRef.isEmpty())
        StopMarquee(&stockMarquee_);
      else
        RestartMarquee(&stockMarquee_, package->GetNodeText(kLayoutName, "AbilityStockNameSCR"),
                       Name(stockRef));
      package->GetNodeText(kLayoutName, "AbilityStockNameSCR")->SetTextString(Name(stockRef), true);
      package->GetNodeText(kLayoutName, "AbilityStockEffect")
          ->SetTextString(DescriptionText(stockRef), true);
      Military::SkillRef row;
      if (equipRow_ < slotCount_)
        row = equipment_[static_cast<size_t>(equipRow_)];
      else if (equipRow_ < slotCount_ + personalCount_)
        row = character_->getInnateSkillByNumber(equipRow_ - slotCount_ + 1);
      if (equipRow_ < slotCount_ + personalCount_)
        RestartMarquee(&equipMarquee_, package->GetNodeText(kLayoutName, "AbilityEquipNameSCR"),
                       row.isEmpty() && equipRow_ < slotCount_
                           ? Database::GetMessageText(kEmptySlotText)
                           : Name(row));
      else
        StopMarquee(&equipMarquee_);
      package->GetNodeText(kLayoutName, "AbilityEquipEffect")
          ->SetTextString(DescriptionText(row), true);
      const int32_t count = tabs_.empty() ? 0 : static_cast<int32_t>(tabs_[GetShownTab()].size());
      package->GetNodeLoop(kLayoutName, "AbilityStockLoop")
          ->SetLoopCount(std::min(count - stockTop_, kStockRows), true);
      SetTabTexts();
      if (LayoutAnime::LayAniPackage* room = RoomPackage();
          room != nullptr && sortKind_ == kSortPrice) {
        const bool inStock = GetShownTab() == 1;
        room->GetNodeButton(kFilterLayout, "BtnAll")
            ->SetButtonState(inStock && hoveredAllZero_ != 0 ? 0 : 2);
        room->GetNodeButton(kFilterLayout, "BtnZero")
            ->SetButtonState(inStock || hoveredAllZero_ == 1 ? 2 : 0);
      }
      // The order marks stand in the order toggle's package.
      if (LayoutAnime::LayAniPackage* order = package->FindSubPackage(kOrderToggle)) {
        for (const char* mark : {"Text_up", "Text_down"})
          order->GetNodeBase(kOrderToggle, mark)->SetVisible(ascending_ == (mark[5] == 'u'), true);
      }
      break;
    }
  }
}

void BriefingTrainChara::UpdateDisplay(float dt) {
  LayoutAnime::LayAniPackage* package = TrainPackage();
  if (package == nullptr) return;
  const float fade = fade_->CalcIPO(0, 0, 0.0f, 1.0f);
  package->GetNodeBase(kLayoutName, "Root")->SetAlpha(fade, true);
  if (LayoutAnime::LayAniPackage* room = RoomPackage())
    room->GetNodeBase(kFilterLayout, "Root")->SetAlpha(fade, true);
  if (nameMarquee_ != nullptr) nameMarquee_->Update(dt);
  package->GetNodeSprite(kLayoutName, "SkillIcon")
      ->SetTextureRef(Drawing::TextureCache::GetSkillIcon(chosenSkill_.getEffectCode()), true);
  if (pane_ == 0) {
    if (skillNameMarquee_ != nullptr) skillNameMarquee_->Update(dt);
    for (const auto& marquee : summaryMarquees_) marquee->Update(dt);
  } else if (pane_ == 1) {
    if (skillListMarquee_ != nullptr) skillListMarquee_->Update(dt);
  } else {
    if (equipMarquee_ != nullptr) equipMarquee_->Update(dt);
    if (stockMarquee_ != nullptr) stockMarquee_->Update(dt);
  }
  if (scrollBar_ != nullptr) {
    // The bar follows the list, and a list the pointer scrolled on the bar
    // follows the bar: the cursor keeps its entry where it can.
    int32_t* top = pane_ == 1 ? &skillTop_ : &stockTop_;
    int32_t* row = pane_ == 1 ? &skillRow_ : &stockRow_;
    const int32_t visible = pane_ == 1 ? kSkillRows : kStockRows;
    scrollBar_->alpha = fade;
    scrollBar_->Update(*top, dt);
    const int32_t next = scrollBar_->CheckInput().resultTop;
    if (next != *top && next >= 0 && TakesInput()) {
      *row = std::clamp(*top + *row - next, 0, visible - 1);
      *top = next;
      Refresh();
    }
  }
  if (!package->IsAnimePlaying(kGaugeUpLayout)) package->SetVisible(false, kGaugeUpLayout);
  if (showPicture_) {
    // The picture fades in as its dictionary comes.
    UpdateCharaImages(dt);
    const auto [texture, alpha] =
        LoadCharaImage(character_->getPictureId(), kCharaStatusImage, kPictureClass);
    package->GetNodeBase(kLayoutName, "ImageFolder")->SetAlpha(alpha, true);
    for (const char* node : {"CharaImage", "CharaShadow"})
      package->GetNodeSprite(kLayoutName, node)->SetTexture(texture, alpha, true);
  }
  LayoutAnime::LayoutNodeText* capital = package->GetNodeText(kLayoutName, "CapitalNum");
  capital->SetTextString(Language::ToFullWidthNumber(trainingCapital_), true);
  package->GetNodeBase(kLayoutName, "CapitalFolder")
      ->SetColor(trainingCapital_ < 0 ? kRed : kWhite, true);
  bool ok = false;
  if (pane_ == 0) ok = statusRow_ == kOkRow;
  if (pane_ == 1) ok = skillOk_;
  if (pane_ == 2) ok = equipListMode_ && equipRow_ == slotCount_ + personalCount_;
  package->GetNodeButton(kLayoutName, "OKBtn")->SetButtonState(ok ? 2 : 0);
}

void BriefingTrainChara::PlaceGaugeUp() {
  LayoutAnime::LayAniPackage* package = TrainPackage();
  if (package == nullptr) return;
  // The level-up mark stands over the status row's gauge: the anchor of
  // the first row, moved down by the rows and the group gaps above it.
  const LayoutAnime::LayoutNodeBase* anchor = package->GetNodeBase(kLayoutName, "NullGaugePos");
  const LayoutAnime::Vec2 at = anchor->GetPosition();
  const float step = package->GetNodeLoop(kLayoutName, "StatusLoop")->GetItemInterval().y;
  LayoutAnime::LayoutNodeBase* root = package->GetNodeBase(kGaugeUpLayout, "Root");
  root->SetPosition(
      at.x, at.y + StatGroupOffset(statusRow_) + static_cast<float>(statusRow_) * step, true);
  root->SetPriority(anchor->GetPriority(), true);
  package->SetAnime(0, kGaugeUpLayout, 0.0f, false, false, 1.0f, false);
}

void BriefingTrainChara::DrawStatusRow(int b) {
  LayoutAnime::LayAniPackage* package = TrainPackage();
  if (package == nullptr || b < 0 || b >= kStatRows) return;
  const size_t i = static_cast<size_t>(b);
  const bool cursor = b == statusRow_;
  // The loop moves down by a group's gap before the first row of a group.
  LayoutAnime::LayoutNodeLoop* rows = package->GetNodeLoop(kLayoutName, "StatusLoop");
  if (b == 0) rows->SetPositionY(0.0f, false);
  if (b == 1 || b == 6) rows->SetPositionY(rows->GetPosition().y + kStatGroupGap, false);
  package->GetNodeText(kLayoutName, "ParamName")
      ->SetTextString(Database::GetMessageText(kStatNames[b]), true);
  package->GetNodeBase(kLayoutName, "StatusCursor")->SetVisible(cursor, true);
  package->GetNodeButton(kLayoutName, "StatusPanel")->SetButtonState(cursor ? 2 : 0);
  for (const char* name : kStepButtons) {
    LayoutAnime::LayoutNodeButton* step = package->GetNodeButton(kLayoutName, name);
    step->SetButtonState(cursor && step->GetButtonNumber() == hoveredStep_ ? stepLook_ : 0);
  }
  package->GetNodeText(kLayoutName, "ParamBefore")
      ->SetTextString(Language::ToFullWidthNumber(before_[i]), true);
  LayoutAnime::LayoutNodeText* after = package->GetNodeText(kLayoutName, "ParamAfter");
  after->SetTextString(Language::ToFullWidthNumber(GetAfter(b)), true);
  after->SetColor(pending_[i] < 1 ? kWhite : kYellow, true);
  const int16_t next = static_cast<int16_t>(Database::CalcTable::GetValue8(GetAfter(b) + 1));
  LayoutAnime::LayoutNodeText* cost = package->GetNodeText(kLayoutName, "ParamCapital");
  cost->SetTextString(Language::ToFullWidthNumber(std::max<int32_t>(0, next)), true);
  cost->SetColor(GetCapital() < next + trainingCapital_ ? kRed : kWhite, true);
  // The five gauge cells: 0 empty, 1 stored, 2 bought.
  const int32_t s = gauge_[i];
  const int32_t t = s + pending_[i];
  LayoutAnime::LayoutNodeLoop* cells = package->GetNodeLoop(kLayoutName, "GaugeLoop");
  cells->SetLoopCount(kGaugeSteps, true);
  // While the level-up mark plays over the status row, its gauge still
  // shows the point being completed.
  const bool rising = cursor && package->IsAnimePlaying(kGaugeUpLayout);
  cells->SetItemCallback([this, package, b, s, t, rising](LayoutAnime::LayoutNodeFolder* loop) {
    const int a = static_cast<LayoutAnime::LayoutNodeLoop*>(loop)->GetCurrentIndex();
    int look = 0;
    if (rising)
      look = a < s && t < 6 ? 1 : 2;
    else if (t > 4)
      look = a < t % kGaugeSteps ? 2 : 0;
    else
      look = a < s ? 1 : a < t ? 2 : 0;
    package->GetNodeSwitch(kLayoutName, "GaugeSwitch")->SetSwitchIndex(look, true);
    if (a >= 0 && a < kGaugeSteps)
      drawnGauge_[static_cast<size_t>(b * kGaugeSteps + a)] = static_cast<int8_t>(look);
  });
}

void BriefingTrainChara::DrawSkillRow(int b) {
  LayoutAnime::LayAniPackage* package = TrainPackage();
  if (package == nullptr || b < 0) return;
  const Military::SkillRef skill = character_->getLearnedSkill(b + skillTop_);
  const bool cursor = !skillOk_ && b == skillRow_;
  package->GetNodeBase(kLayoutName, "SkillCursor")->SetVisible(cursor, true);
  package->GetNodeButton(kLayoutName, "SkillBtn")->SetButtonState(cursor ? 2 : 0);
  LayoutAnime::LayoutNodeSwitch* look = package->GetNodeSwitch(kLayoutName, "SkillNameSwitch");
  look->SetSwitchIndex(cursor ? 0 : 1, true);
  const uint16_t code = skill.getEffectCode();
  look->SetColor(code == initialSkill_.getEffectCode() &&
                         chosenSkill_.getEffectCode() != initialSkill_.getEffectCode()
                     ? kYellow
                     : kWhite,
                 true);
  package->GetNodeText(kLayoutName, "SkillListName")->SetTextString(Name(skill), true);
  package->GetNodeSprite(kLayoutName, "SkillListIcon")
      ->SetTextureRef(Drawing::TextureCache::GetSkillIcon(code), true);
  package->GetNodeBase(kLayoutName, "SetIcon")
      ->SetVisible(code != 0 && code == chosenSkill_.getEffectCode(), true);
}

void BriefingTrainChara::DrawEquipRow(int a) {
  LayoutAnime::LayAniPackage* package = TrainPackage();
  if (package == nullptr || a < 0 || a >= slotCount_ + personalCount_) return;
  const bool cursor = a == equipRow_;
  // Hidden while the row's command list is open.
  package->GetNodeBase(kLayoutName, "AbiEqCursor")
      ->SetVisible(
          cursor && equipListMode_ && cursorVisible_ && GetTask(kScreenCommandMenu) == nullptr,
          true);
  LayoutAnime::LayoutNodeSwitch* look = package->GetNodeSwitch(kLayoutName, "AbiEquipNameSwitch");
  look->SetSwitchIndex(cursor ? 0 : 1, true);
  Military::SkillRef ref;
  LayoutAnime::Color4 tint = kWhite;
  if (a < slotCount_) {
    const size_t s = static_cast<size_t>(a);
    ref = equipment_[s];
    package->GetNodeSwitch(kLayoutName, "SWAbiType")->SetSwitchIndex(1, true);
    if (ref.getEffectCode() != initialEquipment_[s].getEffectCode() ||
        (!initialEquipment_[s].isEmpty() && !placed_[s].isEmpty()))
      tint = kYellow;
  } else {
    ref = character_->getInnateSkillByNumber(a - slotCount_ + 1);
    package->GetNodeSwitch(kLayoutName, "SWAbiType")->SetSwitchIndex(2, true);
  }
  look->SetColor(tint, true);
  package->GetNodeSwitch(kLayoutName, "SWEquipAbiExist")
      ->SetSwitchIndex(ref.isEmpty() ? 1 : 0, true);
  package->GetNodeText(kLayoutName, "AbilityEquipName")->SetTextString(Name(ref), true);
}

void BriefingTrainChara::DrawStockRow(int r) {
  LayoutAnime::LayAniPackage* package = TrainPackage();
  if (package == nullptr || r < 0 || tabs_.empty()) return;
  const std::vector<const StockEntry*>& tab = tabs_[static_cast<size_t>(GetShownTab())];
  const size_t index = static_cast<size_t>(r + stockTop_);
  if (index >= tab.size()) return;
  const StockEntry& entry = *tab[index];
  const Database::AbilityEffectSpec record = Database::FindAbilityEffect(entry.id);
  if (!record) return;
  const bool cursor = !equipListMode_ && r == stockRow_;
  package->GetNodeBase(kLayoutName, "AbilityStockCursor")
      ->SetVisible(cursor && cursorVisible_, true);
  package->GetNodeBase(kLayoutName, "AbilityNEW")->SetVisible(entry.isNew != 0, true);
  const char* name = record.GetName();
  package->GetNodeText(kLayoutName, "AbilityStockName")->SetTextString(name ? name : "", true);
  package->GetNodeSwitch(kLayoutName, "AbiStockNameSwitch")->SetSwitchIndex(cursor ? 0 : 1, true);
  LayoutAnime::LayoutNodeText* count = package->GetNodeText(kLayoutName, "AbilityStockNum");
  count->SetTextString(Language::ToFullWidthNumber(entry.count), true);
  count->SetColor(entry.count != 0 ? kWhite : kRed, true);
  const int32_t price = GetAbilityPrice(entry.id);
  LayoutAnime::LayoutNodeText* cost = package->GetNodeText(kLayoutName, "AbilityStockPrice");
  cost->SetTextString(Language::ToFullWidthNumber(price), true);
  cost->SetColor(GetCapital() - trainingCapital_ < price ? kRed : kWhite, true);
}

void BriefingTrainChara::HandleStatusInput(const Input::ButtonState& buttons,
                                           const Input::MouseState& mouse) {
  const bool useHeld = (buttons.held & kHeldMany) != 0;
  if (BriefingTask::MoveCursorIndex(buttons, Input::kUp, Input::kDown, &statusRow_, kOkRow + 1,
                                    true, true, useHeld, "sa00140.hqa") != 0) {
    OnStepButtonLeave();
    Refresh();
    return;
  }
  if (Pressed(buttons, Input::kStart)) {
    statusRow_ = kOkRow;
    OnStepButtonLeave();
    Refresh();
    return;
  }
  const uint32_t r = buttons.repeat;
  const uint32_t h = buttons.held;
  const bool sound =
      Pressed(buttons, Input::kLeft1 | Input::kRight1 | Input::kLeft | Input::kRight);
  const int n = useHeld ? 50 : 10;
  if (statusRow_ != kOkRow && ((r & Input::kLeft1) != 0 || h == (Input::kLeft1 | kHeldMany))) {
    StepRun(-1, sound, n);
    return;
  }
  if (statusRow_ != kOkRow && ((r & Input::kRight1) != 0 || h == (Input::kRight1 | kHeldMany))) {
    StepRun(+1, sound, n);
    return;
  }
  const uint32_t axisMask = useHeld ? h : r;
  const bool left = (axisMask & Input::kLeft) != 0;
  const bool right = (axisMask & Input::kRight) != 0;
  if (left != right && statusRow_ != kOkRow) {
    StepOnce(right ? 1 : -1, sound);
    return;
  }
  if (Pressed(buttons, Input::kCancel) || (mouse.triggered & kPointerCancel) != 0) {
    OnBack();
  } else if (Pressed(buttons, Input::kConfirm) && statusRow_ == kOkRow) {
    OnDecide();
  }
}

void BriefingTrainChara::StepOnce(int direction, bool refusalSound) {
  if (statusRow_ < 0 || statusRow_ >= kStatRows) return;
  const bool nothingPending = direction < 0 && pending_[static_cast<size_t>(statusRow_)] == 0;
  bool completed = false;
  if (StepStat(statusRow_, direction, &completed)) {
    if (completed) {
      if (LayoutAnime::LayAniPackage* package = TrainPackage()) {
        // Shown while it plays (a hidden layout does not advance).
        package->SetVisible(true, kGaugeUpLayout);
        package->PlayAnime(0, true, kGaugeUpLayout, false, false, 0.0f, 1.0f);
      }
      PlaySe("sa00210.hqa");
    } else {
      PlaySe("sa00130.hqa");
    }
  } else if (!nothingPending && refusalSound) {
    // A step down with nothing pending is refused silently.
    PlaySe("sa00070.hqa");
  }
  // No refresh: it would put the level-up mark back at rest. The rows draw
  // the new values themselves.
}

void BriefingTrainChara::StepRun(int direction, bool refusalSound, int n) {
  if (statusRow_ < 0 || statusRow_ >= kStatRows) return;
  if (direction < 0) {
    const int32_t p = pending_[static_cast<size_t>(statusRow_)];
    if (p > 0 || GetAfter(statusRow_) < kStatCap) {
      if (StepStatMany(statusRow_, -1, n) > 0) PlaySe("sa00130.hqa");
    } else if (refusalSound) {
      PlaySe("sa00070.hqa");
    }
  } else if (GetAfter(statusRow_) < kStatCap && StepStatMany(statusRow_, +1, n) > 0) {
    PlaySe("sa00210.hqa");
  } else if (refusalSound) {
    PlaySe("sa00070.hqa");
  }
  Refresh();
}

void BriefingTrainChara::HandleSkillInput(const Input::ButtonState& buttons,
                                          const Input::MouseState& mouse) {
  const bool useHeld = (buttons.held & kHeldMany) != 0;
  if (!skillOk_ && BriefingTask::MoveCursorIndexScroll(
                       buttons, Input::kUp, Input::kDown, &skillRow_, &skillTop_, skillCount_,
                       kSkillRows, false, false, useHeld, "sa00140.hqa") != 0) {
    Refresh();
    return;
  }
  if (Pressed(buttons, Input::kStart)) {
    skillOk_ = true;
    Refresh();
  } else if (Pressed(buttons, Input::kUp)) {
    skillOk_ = !skillOk_;
    if (skillCount_ >= 10) {
      skillRow_ = kSkillRows - 1;
      skillTop_ = skillCount_ - kSkillRows;
    } else {
      skillRow_ = std::max(0, skillCount_ - 1);
      skillTop_ = 0;
    }
    Refresh();
    PlaySe("sa00140.hqa");
  } else if (Pressed(buttons, Input::kDown)) {
    if (skillOk_) {
      skillRow_ = skillTop_ = 0;
      skillOk_ = false;
    } else {
      skillOk_ = true;
    }
    Refresh();
    PlaySe("sa00140.hqa");
  } else if (Pressed(buttons, Input::kCancel) || (mouse.triggered & kPointerCancel) != 0) {
    OnBack();
  } else if (Pressed(buttons, Input::kConfirm)) {
    if (skillOk_) {
      OnDecide();
    } else {
      const Military::SkillRef skill = character_->getLearnedSkill(skillRow_ + skillTop_);
      if (!skill.isEmpty()) {
        chosenSkill_ = skill;
        PlaySe("sa00010.hqa");
        Refresh();
      }
    }
  }
}

void BriefingTrainChara::HandleEquipListInput(const Input::ButtonState& buttons,
                                              const Input::MouseState& mouse) {
  const bool useHeld = (buttons.held & kHeldMany) != 0;
  const int rows = slotCount_ + personalCount_ + 1;
  if (BriefingTask::MoveCursorIndex(buttons, Input::kUp, Input::kDown, &equipRow_, rows, true, true,
                                    useHeld, "sa00140.hqa") != 0) {
    Refresh();
    return;
  }
  if (Pressed(buttons, Input::kStart)) {
    equipRow_ = rows - 1;
    Refresh();
  } else if (Pressed(buttons, Input::kConfirm)) {
    if (equipRow_ == rows - 1)
      OnDecide();
    else
      DecideEquipRow();
  } else if (Pressed(buttons, Input::kShowDetail) && equipRow_ < slotCount_) {
    if (!equipment_[static_cast<size_t>(equipRow_)].isEmpty())
      RemoveEquipped();
    else
      PlaySe("sa00070.hqa");
  } else if (Pressed(buttons, Input::kCancel) || (mouse.triggered & kPointerCancel) != 0) {
    OnBack();
  }
}

void BriefingTrainChara::DecideEquipRow() {
  if (equipRow_ >= slotCount_) {
    PlaySe("sa00070.hqa");  // a personal ability stays
  } else if (!stock_.empty() || !equipment_[static_cast<size_t>(equipRow_)].isEmpty()) {
    OpenEquipCommandMenu();
  } else {
    ShowNotice("Inventory list is empty.");
  }
}

void BriefingTrainChara::OpenEquipCommandMenu() {
  auto* menu = new BriefingCommon::CommandMenu;
  if (!equipment_[static_cast<size_t>(equipRow_)].isEmpty()) {
    if (!stock_.empty()) menu->AddEntry(kCommandEquip, kReplaceHelp);
    menu->AddEntry(kCommandRemove, kRemoveHelp);
  } else {
    menu->AddEntry(kCommandEquip, kEquipFromStockHelp);
  }
  SetButtonsEnabled(false);
  const float step =
      TrainPackage() != nullptr
          ? TrainPackage()->GetNodeLoop(kLayoutName, "AbilityEquipLoop")->GetItemInterval().y
          : 0.0f;
  menu->Open(kCommandMenuX, kCommandMenuY + step * static_cast<float>(equipRow_),
             [this](int32_t command) {
               // Taken up in this screen's update, once the list has gone.
               equipCommand_ = command;
               EndTask(kScreenCommandMenu, -1);
             });
  GetManager()->AddTask(menu, kScreenCommandMenu, true, GetId());
}

void BriefingTrainChara::OnEquipCommand(int32_t command) {
  if (command == kCommandRemove) {
    RemoveEquipped();
  } else if (command == kCommandEquip) {
    BeginStockSelection();
  } else {
    SetButtonsEnabled(true);
    ShowHelpMessage(GetHelpId());
  }
}

void BriefingTrainChara::RemoveEquipped() {
  const int slot = equipRow_;
  if (!HoldsStoredAbility(slot)) {
    SetRemoveAbility(slot);
    SetButtonsEnabled(true);
    return;
  }
  SetButtonsEnabled(false);
  PlaySe("sa00160.hqa");
  GetManager()->AddTask(BriefingDialog::Open("d00870",
                                             [this, slot](int32_t answer) {
                                               SetButtonsEnabled(true);
                                               ShowHelpMessage(GetHelpId());
                                               if (answer == 1) SetRemoveAbility(slot);
                                             }),
                        kScreenDialog, true, GetId());
}

void BriefingTrainChara::ShowNotice(const char* text) {
  SetButtonsEnabled(false);
  PlaySe("sa00160.hqa");
  GetManager()->AddTask(
      BriefingDialog::OpenText(text, [this](int32_t) { SetButtonsEnabled(true); }), kScreenDialog,
      true, GetId());
}

void BriefingTrainChara::BeginStockSelection() {
  returnState_ = state_;
  subState_ = 0;
  equipListMode_ = false;
  if (LayoutAnime::LayAniPackage* package = TrainPackage()) {
    package->GetNodeBase(kLayoutName, "StockHeader")->SetVisible(true, true);
    package->GetNodeBase(kLayoutName, "EquipHeader")->SetVisible(false, true);
  }
  subStep_ = [this](const BriefingTask::BriefingTaskParam& param) {
    return StepStockSelection(param.buttons, param.mouse);
  };
  state_ = kStateSubStep;
  Refresh();
}

bool BriefingTrainChara::StepStockSelection(const Input::ButtonState& buttons,
                                            const Input::MouseState& mouse) {
  switch (subState_) {
    case 0:
      subState_ = 10;
      if (HoldsStoredAbility(equipRow_)) {
        SetButtonsEnabled(false);
        PlaySe("sa00160.hqa");
        GetManager()->AddTask(BriefingDialog::Open("d00880",
                                                   [this](int32_t answer) {
                                                     SetButtonsEnabled(true);
                                                     subState_ = answer == 1 ? 100 : -1;
                                                     ShowHelpMessage(GetHelpId());
                                                   }),
                              kScreenDialog, true, GetId());
      } else {
        subState_ = 100;
        cursorVisible_ = true;
        SetButtonsEnabled(true);
        ShowHelpMessage(GetHelpId());
      }
      return true;
    case 10:
      return true;
    case 100:
      if (buttonsEnabled_) HandleStockListInput(buttons, mouse);
      break;
    case kSubStateSlide:
      if (!UpdateTabSlide()) subState_ = 100;
      break;
    default:
      if (LayoutAnime::LayAniPackage* package = TrainPackage()) {
        package->GetNodeBase(kLayoutName, "StockHeader")->SetVisible(false, true);
        package->GetNodeBase(kLayoutName, "EquipHeader")->SetVisible(true, true);
      }
      equipListMode_ = true;
      SetButtonsEnabled(true);
      return false;
  }
  SetTabTexts();
  return true;
}

void BriefingTrainChara::HandleStockListInput(const Input::ButtonState& buttons,
                                              const Input::MouseState& mouse) {
  const int32_t count = tabs_.empty() ? 0 : static_cast<int32_t>(tabs_[GetShownTab()].size());
  const bool useHeld = (buttons.held & kHeldMany) != 0;
  if (BriefingTask::MoveCursorIndexScroll(buttons, Input::kUp, Input::kDown, &stockRow_, &stockTop_,
                                          count, kStockRows, true, true, useHeld,
                                          "sa00140.hqa") != 0) {
    Refresh();
    return;
  }
  if (Pressed(buttons, Input::kConfirm) && count > 0) {
    ChooseStockEntry();
  } else if (Pressed(buttons, Input::kCallFunction)) {
    PlaySe("sa00110.hqa");
    OpenSortTab();
  } else if (Pressed(buttons, Input::kSwitch)) {
    ToggleOrder();
  } else if (const uint32_t tabKeys = useHeld ? buttons.held : buttons.repeat;
             ((tabKeys & Input::kLeft1) != 0) != ((tabKeys & Input::kRight1) != 0)) {
    // A held 0x200 steps every frame, without the slide.
    StepTab((tabKeys & Input::kLeft1) != 0 ? -1 : 1, !useHeld);
  } else if (Pressed(buttons, Input::kCancel) || (mouse.triggered & kPointerCancel) != 0) {
    subState_ = -1;
    PlaySe("sa00040.hqa");
  }
}

void BriefingTrainChara::ChooseStockEntry() {
  if (tabs_.empty()) return;
  const std::vector<const StockEntry*>& tab = tabs_[static_cast<size_t>(GetShownTab())];
  const size_t at = static_cast<size_t>(stockRow_ + stockTop_);
  if (at >= tab.size()) return;
  const StockEntry* entry = tab[at];
  switch (CheckStockEntry(*entry)) {
    case 0:
      SetAbilityFromStock(entry, equipRow_);
      subState_ = -1;
      PlaySe("sa00010.hqa");
      break;
    case 2:
      SetButtonsEnabled(false);
      PlaySe("sa00070.hqa");
      GetManager()->AddTask(
          BriefingDialog::OpenText("d00881", [this](int32_t) { SetButtonsEnabled(true); }),
          kScreenDialog, true, GetId());
      break;
    default:
      PlaySe("sa00070.hqa");
      break;
  }
}

void BriefingTrainChara::OpenSortTab() {
  bool hasNew = false;
  for (const StockEntry& e : stock_) hasNew = hasNew || e.isNew != 0;
  std::vector<BriefingSortTab::Entry> entries = {
      {kSortNew, 301261, hasNew ? uint8_t{1} : uint8_t{0}},
      {kSortPrice, 301271, 1},
      {kSortCategory, 301281, 1},
      {kSortName, 301882, 1}};
  cursorVisible_ = false;
  SetButtonsEnabled(false);
  GetManager()->AddTask(
      new BriefingSortTabScreen(std::move(entries), sortSelection_,
                                [this](const int32_t* values, int32_t count) {
                                  SetButtonsEnabled(true);
                                  ShowHelpMessage(GetHelpId());
                                  cursorVisible_ = true;
                                  if (values == nullptr || count <= 0 || values[0] == 0) return;
                                  for (int32_t i = 0; i < std::min(count, 3); ++i)
                                    sortSelection_[i] = values[i];
                                  SetSortKind(values[0]);
                                  ShowSortKind();
                                  BuildStockLists();
                                  RebuildStockScroll();
                                  Refresh();
                                }),
      kScreenSortTab, true, GetId());
}

void BriefingTrainChara::OnReturnButton(LayoutAnime::LayoutNodeButton*, uint32_t mask) {
  if (mask == 1) OnBack();
}

void BriefingTrainChara::StartFadeOut() {
  fade_->StartIPO(0, 0.0f, true);
  state_ = kStateEnded;
}

void BriefingTrainChara::OnBack() {
  SetButtonsEnabled(false);
  if (!HasChanges()) {
    StartFadeOut();
    PlaySe("sa00040.hqa");
    return;
  }
  PlaySe("sa00160.hqa");
  GetManager()->AddTask(BriefingDialog::Open("d00204",
                                             [this](int32_t answer) {
                                               if (answer == 1)
                                                 StartFadeOut();
                                               else
                                                 SetButtonsEnabled(true);
                                             }),
                        kScreenDialog, true, GetId());
}

void BriefingTrainChara::OnDecide() {
  SetButtonsEnabled(false);
  if (!HasChanges()) {
    StartFadeOut();
    PlaySe("sa00040.hqa");
    return;
  }
  PlaySe("sa00160.hqa");
  GetManager()->AddTask(BriefingDialog::Open("d00205",
                                             [this](int32_t answer) {
                                               SetButtonsEnabled(true);
                                               if (answer != 1) return;
                                               Apply();
                                               stockRow_ = stockTop_ = 0;
                                               ShowPane();
                                             }),
                        kScreenDialog, true, GetId());
}

// ---- Opening from the menu -------------------------------------------------------------

BriefingTrainChara* CreateTrainingScreen() {
  for (int32_t slot = 0; slot < Briefing::BBCharaList::kCount; ++slot) {
    if (Military::Character* character = Briefing::BBCharaList::GetCharacter(slot))
      return new BriefingTrainChara(character);
  }
  return nullptr;
}

}  // namespace BriefingRoom
