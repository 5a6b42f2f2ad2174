#include "common/source/module/briefing/briefingroom/briefingproduct.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <numeric>
#include <utility>

#include "common/source/module/briefing/briefingcommon/tutorialwindow.h"
#include "common/source/module/briefing/briefingroom/briefingdialog.h"
#include "common/source/module/briefing/briefingroom/briefinglist.h"
#include "common/source/module/briefing/briefingroom/briefingunitops.h"
#include "common/source/module/briefing/briefingtask/briefinginterpolation.h"
#include "common/source/module/commonlayout/commonscrollbar.h"
#include "common/source/module/commonlayout/formchange.h"
#include "common/source/module/database/abilityspec.h"
#include "common/source/module/database/briefingbuffers.h"
#include "common/source/module/database/campaignlists.h"
#include "common/source/module/database/machinespec.h"
#include "common/source/module/database/messagetext.h"
#include "common/source/module/database/militarybuffers.h"
#include "common/source/module/database/misctables.h"
#include "common/source/module/database/records.h"
#include "common/source/module/database/stagelist.h"
#include "common/source/module/database/statusrecords.h"
#include "common/source/module/flow/gameflags.h"
#include "common/source/system/drawing/texturecache.h"
#include "common/source/system/input/pointerbuttons.h"
#include "common/source/system/language/fullwidthnumber.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutnode.h"
#include "common/source/utility/drawing/layoutanime/spritenodes.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "native/log.h"

namespace BriefingRoom {
namespace {

using LayoutAnime::kWhite;
constexpr LayoutAnime::Color4 kColorRed{1.0f, 0.0f, 0.0f, 1.0f};
constexpr LayoutAnime::Color4 kColorGrey{128.0f / 255.0f, 128.0f / 255.0f, 128.0f / 255.0f, 1.0f};

constexpr int32_t kTutorialId = 600270;
constexpr uint32_t kProductTutorialPriority = 4096;
constexpr int32_t kProductionQuest = 6520;
constexpr int kQuestFreeWord = 4;
constexpr int32_t kQuestBit = 4;
// The production help line of the sort tab's labels; 0x1 opens the tab.
constexpr uint32_t kSortButton = Input::kCallFunction;
constexpr uint32_t kReverseButton = Input::kSwitch;
// The sub-packages of the list layout: the order toggle, with its marks
// and the mark that turns, and the page bar to the neighbouring screens.
constexpr const char* kOrderToggle = "ascending_descending_01";
constexpr const char* kOrderTurnMark = "switch_mark";
constexpr const char* kPageBar = "ProductSwitch";
constexpr std::pair<const char*, int32_t> kPageArrows[] = {{"list_cursor2_L", -1},
                                                           {"list_cursor2_R", 1}};
// The first GameFlags word of each kind's view state (filter, cursor,
// page).
constexpr int kViewWords[] = {51, 54, 60, 57, 63};
// Largest size class a slot can take without a size check.
constexpr int32_t kMaxSize = 6;

std::string IdText(const Database::SpecId& id) { return Database::formatSpecId(id); }

int32_t Aptitude(const Database::MachineSpec& spec, int terrain) {
  return spec.GetAptitude(terrain);
}

int32_t HpWithBonus(const Database::MachineSpec& s) {
  return s.GetBaseHp() + s.GetAbilityHpBonus(100);
}
int32_t EnWithBonus(const Database::MachineSpec& s) {
  return s.GetBaseEn() + s.GetAbilityEnBonus(s.GetBaseEn());
}
int32_t AttackWithBonus(const Database::MachineSpec& s) {
  return s.GetBaseAttack() + s.GetAbilityAttackBonus(s.GetBaseAttack());
}
int32_t DefenseWithBonus(const Database::MachineSpec& s) {
  return s.GetBaseDefense() + s.GetAbilityDefenseBonus(s.GetBaseDefense());
}
int32_t MobilityWithBonus(const Database::MachineSpec& s) {
  return s.GetBaseMobility() + s.GetAbilityMobilityBonus(s.GetBaseMobility());
}
int32_t StatTotal(const Database::MachineSpec& s) {
  return HpWithBonus(s) / 100 + EnWithBonus(s) + AttackWithBonus(s) + DefenseWithBonus(s) +
         MobilityWithBonus(s) + s.GetMove();
}

// The fitting kind of a part (bits 3..5 of its target word): parts of
// kind 4 exclude one another on a machine.
class PartKindView : public Database::AbilitySpec {
 public:
  explicit PartKindView(const Database::AbilitySpec& spec) : Database::AbilitySpec(spec) {}
  uint8_t GetKind() const { return static_cast<uint8_t>((U16(36) >> 3) & 7u); }
};
constexpr uint8_t kExclusiveKind = 4;

// The part's cost: its 16-bit cost value times 100.
int32_t PartCost(const Database::AbilitySpec& spec) {
  return spec ? static_cast<int32_t>(spec.GetPriceValue()) * 100 : 0;
}

// The machines of a production list, each with its "new" mark.
std::vector<ProductItem> MachineItems(const Briefing::SpecIdList& list) {
  std::vector<ProductItem> items;
  for (int i = 0; i < list.GetCount(); ++i) items.push_back({list.GetId(i), list.IsNew(i), 0xFFFF});
  return items;
}

}  // namespace

// ---- BriefingProductBase -------------------------------------------------------------

BriefingProductBase::BriefingProductBase(int32_t mode, int32_t kind, int32_t destination)
    : mode_(mode), kind_(kind), destination_(destination) {}

BriefingProductBase::~BriefingProductBase() = default;

void BriefingProductBase::RestoreViewState() {
  const int word = kViewWords[std::clamp(kind_, 0, 4)];
  uint32_t filter = GameFlags::GetWord(word);
  uint32_t cursor = GameFlags::GetWord(word + 1);
  uint32_t page = GameFlags::GetWord(word + 2);
  if (filter == 0 && cursor == 0 && page == 0) {
    filter = kFilterCost;
    cursor = 0x10000;
  }
  filter_[0] = static_cast<int32_t>(filter);
  section_ = static_cast<int32_t>(cursor & 0xFFFFu);
  ascending_ = (cursor & 0x10000u) != 0;
  seriesTab_ = static_cast<int32_t>(cursor >> 24);
  pageRow_ = static_cast<int32_t>(page & 0xFFFFu);
  pageTop_ = static_cast<int32_t>(page >> 16);
}

void BriefingProductBase::SaveViewState() const {
  const int word = kViewWords[std::clamp(kind_, 0, 4)];
  GameFlags::SetWord(word, static_cast<uint32_t>(filter_[0]));
  GameFlags::SetWord(word + 1, static_cast<uint32_t>(section_ & 0xFFFF) |
                                   (ascending_ ? 0x10000u : 0u) |
                                   (static_cast<uint32_t>(seriesTab_ & 0xFF) << 24));
  GameFlags::SetWord(word + 2, static_cast<uint32_t>(pageRow_ & 0xFFFF) |
                                   (static_cast<uint32_t>(pageTop_ & 0xFFFF) << 16));
}

void BriefingProductBase::Start() {
  RestoreViewState();
  bool hasNew = false;
  for (const ProductItem& item : [this] {
         BuildSections(kFilterNew);
         return sections_.empty() ? std::vector<ProductItem>{} : sections_[0];
       }())
    hasNew = hasNew || item.IsNew();
  if (!hasNew && filter_[0] == kFilterNew) filter_[0] = kFilterCost;
  BuildSections(kFilterContentPack);
  contentPackTab_ =
      (kind_ == kUnits || kind_ == kWarships) && !sections_.empty() && !sections_[0].empty();
  fade_ = std::make_unique<BriefingTask::BriefingIPOGroupManager>();
  fade_->CreateGroup(0, 0.0f);
  fade_->AddInterpolation(0, BriefingTask::kCurveSmoothStep, 0.0f, 0.2f, false);
  StartFade(false);
  LayoutAnime::LayAniPackage* package = ProductPackage();
  if (package != nullptr) {
    for (const char* layout : {kBaseLayout, kStatusLayout, kFilterLayout})
      package->SetVisible(true, layout);
    // The page buttons lead to the neighbouring screens from the menu only.
    if (LayoutAnime::LayAniPackage* bar = package->FindSubPackage(kPageBar)) {
      for (const char* mark : {"L2", "R2"})
        bar->GetNodeBase(kPageBar, mark)->SetVisible(mode_ == kModeTop, true);
      ShowPageNames(bar);
    }
    BindPageArrows(true);
    if (LayoutAnime::LayAniPackage* order = package->FindSubPackage(kOrderToggle)) {
      if (LayoutAnime::LayAniPackage* mark = order->FindSubPackage(kOrderTurnMark))
        mark->SetAnime(1, nullptr, 0.0f, false, false, 1.0f, false);
    }
    package->GetNodeLoop(kBaseLayout, "ItemLoop")
        ->SetItemCallback([this, package](LayoutAnime::LayoutNodeFolder* loop) {
          const int32_t row =
              pageTop_ + static_cast<LayoutAnime::LayoutNodeLoop*>(loop)->GetCurrentIndex();
          const ProductItem item = GetListItem(-1, row);
          if (item.id.IsNone() && item.partId == 0xFFFF) return;
          const bool cursorRow = row == GetCursorRow();
          const int32_t cost = GetItemCost(item);
          const bool dear = cost > GetCapital();
          package->GetNodeBase(kBaseLayout, "FolItem")
              ->SetColor(!cursorRow && dear ? kColorGrey : kWhite, true);
          package->GetNodeButton(kBaseLayout, "ItemPanelBtn")->SetButtonState(cursorRow ? 2 : 0);
          package->GetNodeBase(kBaseLayout, "SelectCursor")
              ->SetVisible(cursorRow && cursorVisible_, true);
          package->GetNodeBase(kBaseLayout, "NEW")->SetVisible(item.IsNew(), true);
          LayoutAnime::LayoutNodeText* costText = package->GetNodeText(kBaseLayout, "CostNum");
          costText->SetTextString(Language::ToFullWidthNumber(cost), true);
          costText->SetColor(dear ? kColorRed : kWhite, true);
          package->GetNodeSwitch(kBaseLayout, "SwitchName")
              ->SetSwitchIndex(cursorRow ? 0 : 1, true);
          DrawRow(item, cursorRow);
        });
    BindButton(kBaseLayout, "return", [this](LayoutAnime::LayoutNodeButton* button, unsigned mask) {
      if (inputEnabled_) OnReturnButton(button, mask);
    });
    BindFilterTab(true);
    scrollBar_ =
        std::make_unique<CommonLayout::CommonScrollBar>(package->FindSubPackage("scrollBar"));
    // The detail panel's entrance, already a few frames in: the first
    // item's picture shows at once.
    package->SetAnime(kDetailAnime, kStatusLayout, kDetailOpeningTime, true, false, 1.0f, false);
  }
  setUp_ = package != nullptr;
  listRoom_ = RefreshListRoom();
  SetFilter(filter_[0], false);
  BuildSections(filter_[0]);
  ClampCursor();
  RefreshDetail();
  ShowHelp();
  SetInputEnabled(false);
  if (!setUp_) {
    // Without its layouts the screen cannot be used: it hands back to
    // its opener at once.
    native::Log("[BriefingRoom] production screen %d without its layouts\n", kind_);
    state_ = kStateEnded;
    EndTask(kSelf, -1);
  }
}

void BriefingProductBase::End() {
  // The production screens share their layouts: a screen that handed over
  // to its neighbour leaves them on show for it.
  LayoutAnime::LayAniPackage* package = ProductPackage();
  if (package != nullptr && switchTo_ < 0) {
    for (const char* layout : {kBaseLayout, kStatusLayout, kFilterLayout})
      package->SetVisible(false, layout);
    // Nothing of the layouts calls this screen back once it is gone (its
    // neighbour, when it handed over, has bound them to itself).
    package->GetNodeLoop(kBaseLayout, "ItemLoop")->SetItemCallback({});
    ReleaseDetailLoops();
    BindFilterTab(false);
    BindPageArrows(false);
  }
  SaveViewState();
}

void BriefingProductBase::ShowPageNames(LayoutAnime::LayAniPackage* bar) const {
  // The four production screens run in a ring (menu entries 20 to 23):
  // this one follows the one its previous-page key opens.
  constexpr int32_t kFirst = 20;
  constexpr int32_t kRing = 4;
  const int32_t previous = GetSwitchEntry(-1);
  const int32_t next = GetSwitchEntry(1);
  const int32_t current = kFirst + (previous - kFirst + 1) % kRing;
  // The middle entry names this screen; its neighbours name the screens
  // the page keys open, and stay empty where the keys turn no page.
  const bool paging = mode_ == kModeTop;
  const int32_t entries[] = {paging ? previous : -1, current, paging ? next : -1};
  for (int i = 0; i < 3; ++i) {
    const std::string index = std::to_string(i + 1);
    const int32_t entry = entries[i];
    const bool named = entry >= kFirst && entry < kFirst + kRing;
    if (LayoutAnime::LayoutNodeText* text =
            bar->GetNodeText(kPageBar, ("TextList" + index).c_str())) {
      text->SetTextString(
          named ? Database::GetMessageText(BriefingTop::kEntryNames[entry - kFirst]) : "", true);
      text->SetColor(i == 1 ? kWhite : kColorGrey, true);
    }
    if (LayoutAnime::LayoutNodeButton* button =
            bar->GetNodeButton(kPageBar, ("BtnList" + index).c_str())) {
      button->SetAutoState(false);
      button->SetButtonState(i == 1 ? 2 : 0);
      button->SetVisible(named, true);
    }
  }
}

void BriefingProductBase::BindPageArrows(bool bind) {
  LayoutAnime::LayAniPackage* package = ProductPackage();
  LayoutAnime::LayAniPackage* bar =
      package != nullptr ? package->FindSubPackage(kPageBar) : nullptr;
  if (bar == nullptr) return;
  const bool takes = bind && mode_ == kModeTop;
  for (const auto& [name, step] : kPageArrows) {
    LayoutAnime::LayAniPackage* arrow = bar->FindSubPackage(name);
    LayoutAnime::LayoutNodeButton* button =
        arrow != nullptr ? arrow->FindNodeOfClass<LayoutAnime::LayoutNodeButton>(name, "Button")
                         : nullptr;
    if (button == nullptr) continue;
    button->SetButtonState(0);
    button->SetAutoState(takes);
    if (!takes) {
      button->SetClickCallback({});
      continue;
    }
    button->SetClickCallback([this, step = step](LayoutAnime::LayoutNodeButton*, unsigned mask) {
      // As the page keys: only the list taking input turns the page, in
      // its next update (the neighbour binds these very buttons).
      if (mask == 1 && inputEnabled_ && state_ == kStateInput && IsActive()) pageStep_ = step;
    });
  }
}

void BriefingProductBase::BindFilterTab(bool bind) {
  LayoutAnime::LayAniPackage* package = ProductPackage();
  if (package == nullptr) return;
  for (const auto& [node, tab] : {std::pair{"L1Button", 0}, std::pair{"R1Button", 2}}) {
    LayoutAnime::LayoutNodeButton* button =
        package->FindNodeOfClass<LayoutAnime::LayoutNodeButton>(kFilterLayout, node);
    if (button == nullptr) continue;
    button->SetAutoState(bind);
    if (bind) {
      button->SetClickCallback([this, tab = tab](LayoutAnime::LayoutNodeButton*, unsigned mask) {
        OnFilterTabClick(tab, mask);
      });
    } else {
      button->SetClickCallback({});
    }
  }
}

void BriefingProductBase::OnFilterTabClick(int32_t tab, uint32_t mask) {
  // Only the list taking input steps: a notice, the sort tab or a title
  // still turning hold the tab as they hold the keys.
  if (mask != 1 || !inputEnabled_ || state_ != kStateInput || !IsActive() || sections_.size() < 2)
    return;
  seriesTab_ = tab;
  tabClicked_ = true;
  SetInputEnabled(false);
  state_ = kStateTabClick;
}

void BriefingProductBase::ReleaseDetailLoops() {
  LayoutAnime::LayAniPackage* package = ProductPackage();
  if (package == nullptr) return;
  for (const auto& [layout, node] :
       {std::pair{kStatusLayout, "AptiLoop"}, std::pair{kStatusLayout, "IconStatusLoop"},
        std::pair{kBaseLayout, "IconStatusLoop"}}) {
    LayoutAnime::LayoutNodeLoop* loop = package->GetNodeLoop(layout, node);
    loop->SetLoopCount(0, true);
    loop->SetItemCallback({});
  }
}

void BriefingProductBase::OnSuspend() {
  if (LayoutAnime::LayAniPackage* package = ProductPackage())
    for (const char* layout : {kBaseLayout, kStatusLayout, kFilterLayout})
      package->SetVisible(false, layout);
}

void BriefingProductBase::OnResume() {
  if (LayoutAnime::LayAniPackage* package = ProductPackage())
    for (const char* layout : {kBaseLayout, kStatusLayout, kFilterLayout})
      package->SetVisible(true, layout);
  BindFilterTab(true);
  RefreshList();
}

void BriefingProductBase::StartFade(bool reverse) {
  if (fade_ != nullptr) fade_->StartIPO(0, 0.0f, reverse);
}

bool BriefingProductBase::IsFadeEnded() const { return fade_ == nullptr || fade_->IsEnd(0); }

void BriefingProductBase::ShowHelp() { ShowHelpMessage(GetHelpId()); }

void BriefingProductBase::Update(BriefingTask::BriefingTaskParam* param) {
  switch (state_) {
    case kStateOpening:
      if (IsFadeEnded()) {
        GetManager()->AddTask(
            new BriefingCommon::TutorialWindow(kTutorialId, kProductTutorialPriority),
            kScreenTutorial, true, GetId());
        state_ = kStateTutorial;
      }
      break;
    case kStateTutorial:
      if (GetTask(kScreenTutorial) == nullptr) state_ = kStateResume;
      break;
    case kStateInput:
      if (inputEnabled_ && IsActive()) {
        UpdateScroll();
        // A page arrow's click turns the page; the pointer's second
        // button is the list's cancel.
        const int32_t pageStep = std::exchange(pageStep_, 0);
        if (pageStep != 0)
          SwitchScreen(pageStep);
        else if ((param->mouse.triggered & Input::kSecondPointer) != 0)
          OnReturnButton(nullptr, 1);
        else
          HandleInput(param->buttons);
      }
      break;
    case kStateTabClick:
      // The clicked tab steps toward its side; the tab's place goes back
      // to 0 until the next click.
      state_ = kStateFilterTab;
      if (tabClicked_) {
        tabClicked_ = false;
        const int32_t clicked = seriesTab_;
        seriesTab_ = 0;
        StepSection(clicked == 0 ? -1 : 1);
      }
      [[fallthrough]];
    case kStateFilterTab:
      if (!UpdateFilterTab()) {
        SetInputEnabled(true);
        state_ = kStateInput;
      }
      break;
    case kStateChild:
      if ((child_ < 0 || GetTask(child_) == nullptr) && IsFadeEnded()) {
        child_ = -1;
        state_ = nextState_;
      }
      break;
    case kStateFade:
      if (IsFadeEnded()) state_ = nextState_;
      if (state_ == kStateStatus) OpenStatusPanel();
      if (state_ == kStateResultList) OpenResultList();
      break;
    case kStateClosing:
      if (IsFadeEnded()) {
        state_ = kStateEnded;
        EndTask(kSelf, switchTo_);
      }
      break;
    default:
      break;
  }
  if (state_ == kStateResume) {
    ShowHelp();
    RefreshDetail();
    SetInputEnabled(true);
    state_ = kStateInput;
  }
  if (fade_ != nullptr) fade_->Update(param->deltaTime);
  if (scrollBar_ != nullptr) {
    scrollBar_->enabled = inputEnabled_ && state_ == kStateInput;
    scrollBar_->Update(pageTop_, param->deltaTime);
  }
  if (LayoutAnime::LayAniPackage* package = ProductPackage()) {
    package->GetNodeText(kFilterLayout, "Text_all")
        ->SetTextString(GetSectionTitleText(section_), true);
  }
  if (setUp_ && state_ != kStateEnded) UpdatePicture(param->deltaTime);
}

void BriefingProductBase::UpdatePicture(float) {
  if (LayoutAnime::LayAniPackage* package = ProductPackage())
    for (const char* folder : {"MS", "WS", "SFS"})
      package->GetNodeBase(kStatusLayout, folder)->SetVisible(false, true);
}

const std::string& BriefingProductBase::GetSectionTitleText(int32_t section) const {
  static const std::string kNone;
  if (titleTexts_.empty()) return kNone;
  return titleTexts_[static_cast<size_t>(
      std::clamp(section, 0, static_cast<int32_t>(titleTexts_.size()) - 1))];
}

void BriefingProductBase::OnReturnButton(LayoutAnime::LayoutNodeButton*, uint32_t mask) {
  if (mask != 1) return;
  StartFade(true);
  state_ = kStateClosing;
  SetInputEnabled(false);
  PlaySe("sa00040.hqa");
}

ProductItem BriefingProductBase::GetListItem(int32_t section, int32_t row) const {
  if (section < 0) section = section_;
  if (row < 0) row = GetCursorRow();
  if (section >= static_cast<int32_t>(sections_.size())) return {};
  const std::vector<ProductItem>& items = sections_[static_cast<size_t>(section)];
  if (row >= static_cast<int32_t>(items.size())) return {};
  return items[static_cast<size_t>(row)];
}

void BriefingProductBase::SetFilter(int32_t filter, bool resetCursor) {
  switch (filter) {
    case kFilterNew:
      titles_ = {kFilterNew};
      break;
    case kFilterTerrain:
      titles_ = {101100, 100290, 100300, 100310, 100320, 100330};
      break;
    case kFilterStats:
      titles_ = {107075, 100560, 100570, 100580, 100590, 100600, 100610};
      break;
    case kFilterSize:
      titles_ = {101231, 101241, 101251, 101261, 101271};
      break;
    case kFilterSortKey:
      titles_ = {kFilterSortKey};
      break;
    case kFilterPartTarget:
      titles_ = {100151, 102540, 102650};
      break;
    case kFilterPartCategory:
      titles_ = {107065, 107066, 107067, 107068, 107069, 102710};
      break;
    case kFilterContentPack:
      titles_ = {kFilterContentPack};
      break;
    case kFilterSeries:
      // One section per series of the series table, in table order; the
      // two reserved codes have none.
      titles_.clear();
      titleTexts_.clear();
      for (int32_t i = 0; i < Database::GetSeriesCount(); ++i) {
        const Database::Series series = Database::GetSeries(i);
        const std::string code = Database::formatSeriesCode(series.GetWord());
        if (code == "G9982" || code == "G9983") continue;
        titles_.push_back(static_cast<int32_t>(series.GetWord()));
        titleTexts_.emplace_back(Database::GetSeriesName(series));
      }
      break;
    default:
      titles_ = {kFilterCost};
      break;
  }
  if (filter != kFilterSeries) {
    titleTexts_.clear();
    for (int32_t id : titles_) titleTexts_.emplace_back(Database::GetMessageText(id));
  }
  if (resetCursor) {
    section_ = 0;
    pageTop_ = 0;
    pageRow_ = 0;
    seriesTab_ = 1;
  }
  if (LayoutAnime::LayAniPackage* package = ProductPackage()) {
    package->GetNodeSwitch(kFilterLayout, "SWFilterTab")
        ->SetSwitchIndex(filter == kFilterSeries ? 1
                         : titles_.size() > 1    ? 0
                                                 : 2,
                         true);
    package->GetNodeBase(kFilterLayout, "L1")->SetVisible(titles_.size() > 1, true);
    package->GetNodeBase(kFilterLayout, "R1")->SetVisible(titles_.size() > 1, true);
  }
}

void BriefingProductBase::ClampCursor() {
  if (seriesTab_ < 0 || seriesTab_ > 2 || filter_[0] != kFilterSeries) seriesTab_ = 1;
  if (section_ < 0 || section_ >= static_cast<int32_t>(sections_.size())) section_ = 0;
  RefreshList();
}

void BriefingProductBase::SortSections(
    const std::function<std::vector<int64_t>(const ProductItem&)>& keys) {
  for (std::vector<ProductItem>& items : sections_) {
    std::vector<std::pair<std::vector<int64_t>, ProductItem>> keyed;
    keyed.reserve(items.size());
    for (const ProductItem& item : items) keyed.emplace_back(keys(item), item);
    std::stable_sort(keyed.begin(), keyed.end(), [this](const auto& a, const auto& b) {
      return ascending_ ? a.first < b.first : b.first < a.first;
    });
    for (size_t i = 0; i < items.size(); ++i) items[i] = keyed[i].second;
  }
  RefreshList();
}

void BriefingProductBase::SetSortDirection(bool ascending, bool animate) {
  if (ascending != ascending_) {
    ascending_ = ascending;
    for (std::vector<ProductItem>& items : sections_) std::reverse(items.begin(), items.end());
  }
  LayoutAnime::LayAniPackage* package = ProductPackage();
  LayoutAnime::LayAniPackage* order =
      package != nullptr ? package->FindSubPackage(kOrderToggle) : nullptr;
  if (order == nullptr) return;
  order->GetNodeBase(kOrderToggle, "Text_up")->SetVisible(ascending_, true);
  order->GetNodeBase(kOrderToggle, "Text_down")->SetVisible(!ascending_, true);
  if (animate) {
    if (LayoutAnime::LayAniPackage* mark = order->FindSubPackage(kOrderTurnMark))
      mark->PlayAnime(1, true, nullptr, false, false, 0.0f, 1.0f);
  }
}

void BriefingProductBase::RefreshList() {
  const int32_t count = section_ < static_cast<int32_t>(sections_.size())
                            ? static_cast<int32_t>(sections_[static_cast<size_t>(section_)].size())
                            : 0;
  // Page top and row back inside the section.
  pageTop_ = std::clamp(pageTop_, 0, std::max(0, count - kRowsPerPage));
  pageRow_ = std::clamp(pageRow_, 0, std::max(0, std::min(kRowsPerPage, count - pageTop_) - 1));
  if (LayoutAnime::LayAniPackage* package = ProductPackage()) {
    package->GetNodeLoop(kBaseLayout, "ItemLoop")
        ->SetLoopCount(std::min(kRowsPerPage, count - pageTop_), true);
    package->GetNodeSwitch(kBaseLayout, "ItemSwitch")->SetSwitchIndex(count == 0 ? 1 : 0, true);
  }
  if (scrollBar_ != nullptr && scrollBar_->GetTotal() != count)
    scrollBar_->SetRange(count, kRowsPerPage, kScrollBarLength, kScrollBarThumb, 1.0f);
}

void BriefingProductBase::UpdateScroll() {
  if (scrollBar_ == nullptr) return;
  const int32_t top = scrollBar_->CheckInput().resultTop;
  if (top == pageTop_ || top < 0) return;
  const int32_t cursor = GetCursorRow();
  const int32_t row = std::clamp(cursor, top, top + kRowsPerPage - 1);
  if (row != cursor) RestartDetail();
  pageTop_ = top;
  pageRow_ = row - top;
  RefreshList();
  if (row != cursor) RefreshDetail();
}

void BriefingProductBase::HandleInput(const Input::ButtonState& buttons) {
  if (buttons.IsTriggered(Input::kAccelerate) && ChangeForm()) return;
  if (mode_ == kModeTop) {
    const bool left = (buttons.triggered & Input::kLeft2) != 0;
    const bool right = (buttons.triggered & Input::kRight2) != 0;
    if (left != right) {
      SwitchScreen(left ? -1 : 1);
      return;
    }
  }
  if (buttons.IsTriggered(Input::kConfirm)) {
    if (CanPurchase()) {
      OpenConfirmDialog();
      PlaySe("sa00010.hqa");
    }
    return;
  }
  if (buttons.IsTriggered(Input::kCancel)) {
    OnReturnButton(nullptr, 1);
    return;
  }
  if (buttons.IsTriggered(Input::kShowDetail)) {
    if (OpenStatus()) PlaySe("sa00010.hqa");
    return;
  }
  if (buttons.IsTriggered(kSortButton)) {
    PlaySe("sa00110.hqa");
    SetInputEnabled(false);
    OpenSortTab();
    return;
  }
  if (buttons.IsTriggered(kReverseButton)) {
    SetSortDirection(!ascending_, true);
    RefreshList();
    RefreshDetail();
    return;
  }
  const bool prevSection = (buttons.triggered & Input::kLeft1) != 0;
  const bool nextSection = (buttons.triggered & Input::kRight1) != 0;
  const int32_t sectionCount = static_cast<int32_t>(sections_.size());
  if (prevSection != nextSection && sectionCount > 1) {
    StepSection(prevSection ? -1 : 1);
    return;
  }
  const bool up = (buttons.repeat & Input::kUp) != 0;
  const bool down = (buttons.repeat & Input::kDown) != 0;
  if (up == down) return;
  const int32_t count = section_ < sectionCount
                            ? static_cast<int32_t>(sections_[static_cast<size_t>(section_)].size())
                            : 0;
  const int32_t row = GetCursorRow();
  const int32_t next = row + (up ? -1 : 1);
  if (count == 0 || next < 0 || next >= count) return;
  RestartDetail();
  if (next < pageTop_) {
    pageTop_ = next;
  } else if (next >= pageTop_ + kRowsPerPage) {
    pageTop_ = next - kRowsPerPage + 1;
  }
  pageRow_ = next - pageTop_;
  RefreshList();
  RefreshDetail();
  PlaySe("sa00080.hqa");
}

void BriefingProductBase::StepSection(int32_t step) {
  const int32_t sectionCount = static_cast<int32_t>(sections_.size());
  if (sectionCount < 2) return;
  RestartDetail();
  section_ = (section_ + (step < 0 ? sectionCount - 1 : 1)) % sectionCount;
  pageTop_ = pageRow_ = 0;
  RefreshList();
  RefreshDetail();
  PlaySe("sa00080.hqa");
  // The title turns to the new section; the list waits for it.
  if (LayoutAnime::LayAniPackage* package = ProductPackage()) {
    package->SetAnime(kFilterTabAnime, kFilterLayout, 0.0f, true, false, 1.0f, step < 0);
    SetInputEnabled(false);
    state_ = kStateFilterTab;
  }
}

bool BriefingProductBase::UpdateFilterTab() const {
  LayoutAnime::LayAniPackage* package = ProductPackage();
  return package != nullptr && package->IsAnimePlaying(kFilterLayout);
}

void BriefingProductBase::RestartDetail() {
  leftItem_ = GetListItem();
  hasLeftItem_ = true;
  if (LayoutAnime::LayAniPackage* package = ProductPackage())
    package->SetAnime(kDetailAnime, kStatusLayout, 0.0f, true, false, 1.0f, false);
}

Database::SpecId BriefingProductBase::GetPictureSpec() const {
  // The item left keeps its picture while the panel's entrance is in its
  // first frames.
  LayoutAnime::LayAniPackage* package = ProductPackage();
  if (hasLeftItem_ && package != nullptr &&
      package->GetPlayedFrames(kStatusLayout) <= kDetailPictureDelay)
    return leftItem_.id;
  return GetSelectedSpec();
}

void BriefingProductBase::OpenConfirmDialog() {
  const ProductItem item = GetListItem();
  const bool isNew = (!item.id.IsNone() || item.partId != 0xFFFF) && item.IsNew();
  GetManager()->AddTask(
      new BriefingProductDialog(GetSelectedName(), GetItemCost(item), isNew,
                                [this](int32_t answer) { OnConfirmResult(answer); }),
      kScreenProductDialog, true, GetId());
  child_ = kScreenProductDialog;
  SetInputEnabled(false);
  state_ = kStateChild;
  nextState_ = kStateResume;
}

void BriefingProductBase::OnConfirmResult(int32_t answer) {
  if (answer != 1) return;
  if (PurchaseCursor() < 0) {
    PlaySe("sa00070.hqa");
    return;
  }
  PlaySe("sa00010.hqa");
  // From the top menu the kind's roster opens on the new record once the
  // list has faded out; opened for a slot or an entry, the screen closes.
  StartFade(true);
  if (mode_ == kModeTop) {
    state_ = kStateFade;
    nextState_ = kStateResultList;
  } else {
    nextState_ = kStateClosing;
    state_ = kStateClosing;
  }
  listRoom_ = RefreshListRoom();
  MarkProductionQuest();
  RefreshList();
  RefreshDetail();
}

void BriefingProductBase::OpenResultList() {
  nextState_ = kStateResume;
  state_ = kStateChild;
  int16_t id = -1;
  BriefingTask::BriefingTaskHandler* list = CreateResultList(&id);
  if (list == nullptr) {
    StartFade(false);
    return;
  }
  GetManager()->AddTask(list, id, true, GetId());
  child_ = id;
  SuspendTask(kSelf, -1);
  StartFade(false);
}

void BriefingProductBase::MarkProductionQuest() {
  if (!Database::QuestExists(kProductionQuest)) return;
  const int32_t word = Briefing::QuestStatusBuffer::GetFreeBuffer(kQuestFreeWord);
  Briefing::QuestStatusBuffer::SetFreeBuffer(kQuestFreeWord, word | kQuestBit);
}

void BriefingProductBase::ShowNotice(const std::string& text, bool disableInput) {
  GetManager()->AddTask(BriefingDialog::OpenText(text, [this](int32_t) { SetInputEnabled(true); }),
                        kScreenDialog, true, GetId());
  if (disableInput) SetInputEnabled(false);
}

void BriefingProductBase::OpenSortTab() {
  std::vector<BriefingSortTab::Entry> entries;
  for (const auto& [filter, label] : GetSortTabEntries()) entries.push_back({filter, label, 1});
  GetManager()->AddTask(new BriefingSortTabScreen(std::move(entries), filter_,
                                                  [this](const int32_t* values, int32_t count) {
                                                    OnSortTabDecided(values, count);
                                                  }),
                        kScreenSortTab, true, GetId());
  cursorVisible_ = false;
}

void BriefingProductBase::OnSortTabDecided(const int32_t* values, int32_t count) {
  cursorVisible_ = true;
  SetInputEnabled(true);
  ShowHelp();
  if (values == nullptr || values[0] == 0) return;
  for (int32_t i = 0; i < std::min(count, 3); ++i) filter_[i] = values[i];
  GameFlags::SetWord(kViewWords[std::clamp(kind_, 0, 4)], static_cast<uint32_t>(values[0]));
  SetFilter(values[0], true);
  BuildSections(values[0]);
  ClampCursor();
  RefreshDetail();
}

void BriefingProductBase::SwitchScreen(int32_t step) {
  auto* top = dynamic_cast<BriefingTop*>(GetTask(kScreenTop));
  BriefingTask::BriefingTaskHandler* next =
      top != nullptr ? top->OpenMenuEntry(GetSwitchEntry(step)) : nullptr;
  // The new screen takes over activity; this one fades out and ends
  // behind it, handing activity on to it rather than to the menu.
  switchTo_ = next != nullptr ? next->GetId() : -1;
  StartFade(true);
  SetInputEnabled(false);
  state_ = kStateClosing;
  PlaySe("sa00010.hqa");
}

bool BriefingProductBase::OpenStatus() {
  if (kind_ == kOptionParts || GetSelectedSpec().IsNone()) return false;
  StartFade(true);
  state_ = kStateFade;
  nextState_ = kStateStatus;
  SetInputEnabled(false);
  return true;
}

void BriefingProductBase::OpenStatusPanel() {
  const Database::SpecId spec = GetSelectedSpec();
  nextState_ = kStateResume;
  state_ = kStateChild;
  if (spec.IsNone()) return;
  GetManager()->AddTask(new BriefingStatusPanel(spec, 1000, 0), kScreenStatus, true, GetId());
  child_ = kScreenStatus;
  SuspendTask(kSelf, -1);
  StartFade(false);
}

void BriefingProductBase::SetProductName(const std::string& name) {
  if (LayoutAnime::LayAniPackage* package = ProductPackage()) {
    package->GetNodeText(kBaseLayout, "ProductName")->SetTextString(name, true);
  }
}

void BriefingProductBase::SetParamText(const char* node, const std::string& text) {
  if (LayoutAnime::LayAniPackage* package = ProductPackage())
    package->GetNodeText(kStatusLayout, node)->SetTextString(text, true);
}

void BriefingProductBase::SetParamNumber(const char* node, int32_t value) {
  SetParamText(node, Language::ToFullWidthNumber(value));
}

void BriefingProductBase::ClearParams() {
  const std::string none = Database::GetMessageText(kNoValueText);
  for (const char* node :
       {"ParamHP", "ParamEN", "ParamAtk", "ParamDef", "ParamMob", "ParamMov", "ParamSize"})
    SetParamText(node, none);
}

// ---- BriefingProductMachine ----------------------------------------------------------

std::vector<int32_t> StatusIconKinds(const Database::MachineSpec& spec) {
  std::vector<int32_t> kinds;
  if (!spec) return kinds;
  if (CommonLayout::HasSpecConversionB(spec.GetId())) kinds.push_back(1);
  if (CommonLayout::HasSpecConversionA(spec.GetId())) kinds.push_back(5);
  if (spec.HasExtraAction()) kinds.push_back(2);
  if (spec.HasConversion(5)) kinds.push_back(3);
  if (spec.IsSfsCapable()) kinds.push_back(4);
  return kinds;
}

BriefingProductMachine::BriefingProductMachine(Military::Machine** resultOut, int32_t mode,
                                               int32_t kind, int32_t destination)
    : BriefingProductBase(mode, kind, destination), resultOut_(resultOut) {}

int32_t BriefingProductMachine::GetItemCost(const ProductItem& item) const {
  const Database::MachineSpec spec = Database::FindMachineSpec(item.id);
  return spec ? spec.GetPrice() : 0;
}

void BriefingProductMachine::BuildSections(int32_t filter) {
  if (!IsFilterKnown(filter)) {
    // A view this kind does not offer lists everything by cost, under
    // that view's title.
    filter = kFilterCost;
    titles_ = {kFilterCost};
    titleTexts_ = {Database::GetMessageText(kFilterCost)};
  }
  const std::vector<ProductItem> all = ReadProducts();
  auto spec = [](const ProductItem& item) { return Database::FindMachineSpec(item.id); };
  auto known = [&](const ProductItem& item) { return !item.id.IsNone() && spec(item); };
  sections_.clear();
  // Ties: cost, then the list order number.
  auto ties = [&](const ProductItem& item) -> std::vector<int64_t> {
    const Database::MachineSpec s = spec(item);
    return {s.GetPrice(), s.GetListOrder()};
  };
  std::function<std::vector<int64_t>(const ProductItem&)> keys = ties;
  switch (filter) {
    case kFilterNew: {
      std::vector<ProductItem> fresh;
      for (const ProductItem& item : all)
        if (item.IsNew()) fresh.push_back(item);
      sections_ = {fresh};
      keys = [&](const ProductItem& item) -> std::vector<int64_t> {
        return {item.extra & 0xFFu, spec(item).GetListOrder()};
      };
      break;
    }
    case kFilterTerrain: {
      sections_.assign(6, {});
      for (const ProductItem& item : all) {
        if (!known(item)) continue;
        const Database::MachineSpec s = spec(item);
        if (Aptitude(s, 0) > 2 && (Aptitude(s, 1) > 2 || Aptitude(s, 2) > 2))
          sections_[0].push_back(item);
        for (int t = 0; t < 5; ++t)
          if (Aptitude(s, t) != 0) sections_[static_cast<size_t>(t + 1)].push_back(item);
      }
      // Each section by its own key: sorted one at a time.
      const bool ascending = ascending_;
      for (size_t i = 0; i < sections_.size(); ++i) {
        std::stable_sort(sections_[i].begin(), sections_[i].end(),
                         [&, i](const ProductItem& a, const ProductItem& b) {
                           auto key = [&, i](const ProductItem& x) -> std::vector<int64_t> {
                             const Database::MachineSpec s = spec(x);
                             const int64_t k =
                                 i == 0 ? Aptitude(s, 0) + Aptitude(s, 1) + Aptitude(s, 2)
                                        : Aptitude(s, static_cast<int>(i) - 1);
                             return {k, s.GetPrice(), s.GetListOrder()};
                           };
                           return ascending ? key(a) < key(b) : key(b) < key(a);
                         });
      }
      SetSortDirection(ascending_);
      RefreshList();
      return;
    }
    case kFilterStats: {
      sections_.assign(7, all);
      static const std::function<int32_t(const Database::MachineSpec&)> kStats[] = {
          StatTotal,
          HpWithBonus,
          EnWithBonus,
          AttackWithBonus,
          DefenseWithBonus,
          MobilityWithBonus,
          [](const Database::MachineSpec& s) { return int32_t{s.GetMove()}; }};
      const bool ascending = ascending_;
      for (size_t i = 0; i < sections_.size(); ++i) {
        std::stable_sort(sections_[i].begin(), sections_[i].end(),
                         [&, i](const ProductItem& a, const ProductItem& b) {
                           auto key = [&, i](const ProductItem& x) -> std::vector<int64_t> {
                             const Database::MachineSpec s = spec(x);
                             return {kStats[i](s), s.GetPrice(), s.GetListOrder()};
                           };
                           return ascending ? key(a) < key(b) : key(b) < key(a);
                         });
      }
      SetSortDirection(ascending_);
      RefreshList();
      return;
    }
    case kFilterSize: {
      static constexpr int kClasses[] = {1, 2, 3, 5, 6};
      sections_.assign(5, {});
      for (const ProductItem& item : all) {
        const int size = spec(item).GetSizeClass();
        for (size_t i = 0; i < 5; ++i)
          if (kClasses[i] == size) sections_[i].push_back(item);
      }
      break;
    }
    case kFilterSortKey:
      sections_ = {all};
      keys = [&](const ProductItem& item) -> std::vector<int64_t> {
        const Database::MachineSpec s = spec(item);
        return {s.GetSortKey(), s.GetListOrder()};
      };
      break;
    case kFilterSeries: {
      sections_.assign(titles_.size(), {});
      for (const ProductItem& item : all) {
        if (!known(item)) continue;
        const auto at =
            std::find(titles_.begin(), titles_.end(), static_cast<int32_t>(item.id.series));
        if (at == titles_.end()) {
          native::Log("DBに無いシリーズが指定されました。%s: %s\n", IdText(item.id).c_str(),
                      Database::formatSeriesCode(item.id.series).c_str());
          continue;
        }
        sections_[static_cast<size_t>(at - titles_.begin())].push_back(item);
      }
      keys = [&](const ProductItem& item) -> std::vector<int64_t> {
        return {spec(item).GetListOrder()};
      };
      break;
    }
    case kFilterContentPack: {
      std::vector<ProductItem> pack;
      for (const ProductItem& item : all)
        if (known(item) && spec(item).GetContentPack() != 0) pack.push_back(item);
      sections_ = {pack};
      keys = [&](const ProductItem& item) -> std::vector<int64_t> {
        return {spec(item).GetListOrder()};
      };
      break;
    }
    default:
      sections_ = {all};
      break;
  }
  SortSections(keys);
  SetSortDirection(ascending_);
}

std::vector<std::pair<int32_t, int32_t>> BriefingProductMachine::GetSortTabEntries() const {
  std::vector<std::pair<int32_t, int32_t>> entries = {
      {kFilterNew, 301180},   {kFilterCost, 301190},   {kFilterTerrain, 301201},
      {kFilterStats, 301210}, {kFilterSeries, 301231}, {kFilterSortKey, 301240}};
  if (contentPackTab_ && kind_ != kSfs) entries.emplace_back(kFilterContentPack, 301241);
  return entries;
}
std::string BriefingProductMachine::GetSelectedName() const {
  const Database::MachineSpec spec = Database::FindMachineSpec(selectedId_);
  return spec ? spec.GetName() : "";
}

std::string BriefingProductMachine::GetAptitudeRankText(int terrain) const {
  const Database::MachineSpec spec = Database::FindMachineSpec(selectedId_);
  return GetRankName(spec ? Aptitude(spec, terrain) : 0);
}

void BriefingProductMachine::RefreshDetail() {
  const ProductItem item = GetListItem();
  if (item.id.IsNone()) {
    selectedId_ = {};
    SetProductName("");
    ClearParams();
    if (LayoutAnime::LayAniPackage* package = ProductPackage()) {
      package->GetNodeBase(kStatusLayout, "HPGauge")->SetVisible(false, true);
      package->GetNodeBase(kStatusLayout, "ENGauge")->SetVisible(false, true);
    }
    DrawAptitudes();
    DrawTeams(Database::MachineSpec());
    DrawStatusIcons(Database::MachineSpec());
    return;
  }
  const Database::MachineSpec spec = Database::FindMachineSpec(item.id);
  if (!spec) {
    selectedId_ = {};
    return;
  }
  selectedId_ = item.id;
  SetProductName(spec.GetName());
  const std::string none = Database::GetMessageText(kNoValueText);
  SetParamNumber("ParamHP", HpWithBonus(spec));
  SetParamNumber("ParamMov", spec.GetMove());
  if (kind_ == kSfs) {
    // A carrier platform shows its HP and move only.
    for (const char* node : {"ParamEN", "ParamAtk", "ParamDef", "ParamMob", "ParamSize"})
      SetParamText(node, none);
  } else {
    SetParamNumber("ParamEN", EnWithBonus(spec));
    SetParamNumber("ParamAtk", AttackWithBonus(spec));
    SetParamNumber("ParamDef", DefenseWithBonus(spec));
    SetParamNumber("ParamMob", MobilityWithBonus(spec));
    SetParamText("ParamSize", GetSizeName(spec.GetSizeClass()));
  }
  if (LayoutAnime::LayAniPackage* package = ProductPackage()) {
    package->GetNodeBase(kStatusLayout, "HPGauge")->SetVisible(true, true);
    package->GetNodeBase(kStatusLayout, "ENGauge")->SetVisible(kind_ != kSfs, true);
  }
  DrawAptitudes();
  DrawTeams(spec);
  DrawStatusIcons(spec);
}

void BriefingProductMachine::UpdatePicture(float dt) {
  LayoutAnime::LayAniPackage* package = ProductPackage();
  if (package == nullptr) return;
  // One picture shows at a time: the store keeps the few last ones.
  constexpr int kPictureClass = 0;
  const char* folder = kind_ == kWarships ? "WS" : kind_ == kSfs ? "SFS" : "MS";
  const std::string image = std::string("Image") + folder;
  for (const char* other : {"MS", "WS", "SFS"})
    if (std::string(other) != folder)
      package->GetNodeBase(kStatusLayout, other)->SetVisible(false, true);
  UpdateCharaImages(dt);
  const Database::SpecId shown = GetPictureSpec();
  const auto [texture, alpha] = shown.IsNone()
                                    ? CommonLayout::PictureStore::Picture{nullptr, 0.0f}
                                    : LoadUnitImage(shown, kUnitStatusImage, kPictureClass);
  LayoutAnime::LayoutNodeBase* pictures = package->GetNodeBase(kStatusLayout, folder);
  pictures->SetVisible(texture != nullptr, true);
  pictures->SetAlpha(alpha, true);
  for (const std::string& node : {image, image + "_Shadow"})
    package->GetNodeSprite(kStatusLayout, node.c_str())->SetTexture(texture, alpha, true);
}

void BriefingProductMachine::DrawStatusIcons(const Database::MachineSpec& spec) {
  statusIcons_ = kind_ == kSfs ? std::vector<int32_t>{} : StatusIconKinds(spec);
  LayoutAnime::LayAniPackage* package = ProductPackage();
  if (package == nullptr) return;
  LayoutAnime::LayoutNodeLoop* icons = package->GetNodeLoop(kStatusLayout, "IconStatusLoop");
  icons->SetLoopCount(static_cast<int32_t>(statusIcons_.size()), true);
  icons->SetItemCallback([this, package, icons](LayoutAnime::LayoutNodeFolder*) {
    const int32_t i = icons->GetCurrentIndex();
    if (i < 0 || i >= static_cast<int32_t>(statusIcons_.size())) return;
    package->GetNodeSwitch(kStatusLayout, "SWIcon")
        ->SetSwitchIndex(statusIcons_[static_cast<size_t>(i)], true);
  });
}

void BriefingProductMachine::DrawRowIcons(const Database::MachineSpec& spec) {
  LayoutAnime::LayAniPackage* package = ProductPackage();
  if (package == nullptr) return;
  if (kind_ == kSfs) {
    // Carrier platforms show no row icons.
    LayoutAnime::LayoutNodeLoop* icons = package->GetNodeLoop(kBaseLayout, "IconStatusLoop");
    icons->SetLoopCount(0, true);
    icons->SetItemCallback({});
    return;
  }
  itemIcons_ = StatusIconKinds(spec);
  LayoutAnime::LayoutNodeLoop* icons = package->GetNodeLoop(kBaseLayout, "IconStatusLoop");
  icons->SetLoopCount(static_cast<int32_t>(itemIcons_.size()), true);
  icons->SetItemCallback([this, package, icons](LayoutAnime::LayoutNodeFolder*) {
    const int32_t i = icons->GetCurrentIndex();
    if (i < 0 || i >= static_cast<int32_t>(itemIcons_.size())) return;
    package->GetNodeSwitch(kBaseLayout, "SWIListcon")
        ->SetSwitchIndex(itemIcons_[static_cast<size_t>(i)], true);
  });
}

void BriefingProductMachine::DrawAptitudes() {
  LayoutAnime::LayAniPackage* package = ProductPackage();
  if (package == nullptr) return;
  LayoutAnime::LayoutNodeLoop* rows = package->GetNodeLoop(kStatusLayout, "AptiLoop");
  rows->SetLoopCount(kind_ == kSfs ? 0 : 5, true);
  rows->SetItemCallback([this, package, rows](LayoutAnime::LayoutNodeFolder*) {
    const int terrain = rows->GetCurrentIndex();
    const Database::MachineSpec spec = Database::FindMachineSpec(selectedId_);
    const int rank = spec ? Aptitude(spec, terrain) : 0;
    package->GetNodeText(kStatusLayout, "AptiName")->SetTextString(GetTerrainName(terrain), true);
    package->GetNodeText(kStatusLayout, "AptiRank")->SetTextString(GetRankName(rank), true);
    package->GetNodeBase(kStatusLayout, "Aptitude")->SetAlpha(rank != 0 ? 1.0f : 0.5f, true);
  });
}

void BriefingProductMachine::DrawTeams(const Database::MachineSpec& spec) {
  if (kind_ != kWarships) return;
  LayoutAnime::LayAniPackage* package = ProductPackage();
  auto* bg = dynamic_cast<BriefingBG*>(GetTask(kScreenBG));
  if (package == nullptr || bg == nullptr) return;
  const int teams = spec ? spec.GetTeamsCarried() : 0;
  package->GetNodeBase(kStatusLayout, "TeamNum1")
      ->SetColor(teams >= 1 ? bg->GetTeamEnabledColor() : bg->GetTeamDisabledColor(), true);
  package->GetNodeBase(kStatusLayout, "TeamNum2")
      ->SetColor(teams >= 2 ? bg->GetTeamEnabledColor() : bg->GetTeamDisabledColor(), true);
}

void BriefingProductMachine::DrawRow(const ProductItem& item, bool cursorRow) {
  LayoutAnime::LayAniPackage* package = ProductPackage();
  const Database::MachineSpec spec = Database::FindMachineSpec(item.id);
  if (package == nullptr || !spec) return;
  package->GetNodeBase(kBaseLayout, "StatusIcon")->SetVisible(cursorRow, true);
  package->GetNodeBase(kBaseLayout, "ChangeIcon")->SetVisible(false, true);
  if (kind_ == kUnits) {
    // The change mark stands on the cursor row of a unit with other forms.
    const bool chain = CommonLayout::HasSpecConversionB(item.id);
    const bool forms = chain || CommonLayout::HasSpecConversionA(item.id);
    package->GetNodeBase(kBaseLayout, "ChangeIcon")->SetVisible(forms && cursorRow, true);
    if (forms)
      package->GetNodeSwitch(kBaseLayout, "SWTransform")->SetSwitchIndex(chain ? 0 : 1, true);
  }
  DrawRowIcons(spec);
  package->GetNodeText(kBaseLayout, "ItemName_T")->SetTextString(spec.GetName(), true);
  package->GetNodeText(kBaseLayout, "ItemName_F")->SetTextString(spec.GetName(), true);
  // The kind's icon sprite shows the machine's icon when the resident
  // dictionary has one; the other kinds' sprites stay hidden.
  const char* chip = kind_ == kWarships ? "WSChip" : kind_ == kSfs ? "SFSChip" : "MSChip";
  for (const char* name : {"MSChip", "WSChip", "SFSChip", "OPChip"})
    if (name != chip) package->GetNodeSprite(kBaseLayout, name)->SetVisible(false, true);
  const Drawing::TextureCache::Entry icon =
      Drawing::TextureCache::Get(Database::formatSpecId(item.id));
  LayoutAnime::LayoutNodeSprite* sprite = package->GetNodeSprite(kBaseLayout, chip);
  sprite->SetVisible(icon.index >= 0, true);
  if (icon.index >= 0) sprite->SetTextureRef(icon, true);
}

bool BriefingProductMachine::CanPurchase() {
  if (selectedId_.IsNone()) return false;
  if (!listRoom_) {
    ShowNotice(GetListFullText());
    PlaySe("sa00070.hqa");
    return false;
  }
  if (!CheckSize()) return false;
  if (GetCapital() >= GetItemCost(GetListItem())) return true;
  PlaySe("sa00070.hqa");
  return false;
}

int32_t BriefingProductMachine::PurchaseCursor() {
  const ProductItem item = GetListItem();
  return Purchase(item.id, item.extra);
}

int32_t BriefingProductMachine::Purchase(const Database::SpecId& id, uint32_t) {
  const Database::MachineSpec spec = FindKindSpec(id);
  if (!spec) {
    native::Log("%s or IDが不正です(ID:%s)\n", kind_ == kWarships ? "WsSpec" : "MsSpec",
                IdText(id).c_str());
    return -2;
  }
  const int32_t index = CreateAddList(spec);
  if (index < 0) {
    native::Log("生産先に空きがありません\n");
    return -1;
  }
  // The new record is looked up before the capital is charged: a list
  // entry whose record cannot be found costs nothing.
  Military::Machine* machine = GetMachine(index);
  if (machine == nullptr) {
    const char* list = kind_ == kWarships ? "戦艦リスト"
                       : kind_ == kSfs    ? "SFSリスト"
                                          : "ユニットリスト";
    native::Log("%sに対象が見つかりません(index:%d)\n", list, index);
    return -1;
  }
  SetCapital(GetCapital() - spec.GetPrice());
  newMachine_ = machine;
  // A machine of a fixed-form spec is bought with its form locked (in the
  // lock byte; bit 0 of the flag byte marks the record in use).
  if (kind_ == kUnits && spec.FollowsPilot()) newMachine_->lock |= kFormLockBit;
  if (resultOut_ != nullptr) *resultOut_ = newMachine_;
  return 1;
}

bool BriefingProductMachine::RefreshListRoom() {
  switch (kind_) {
    case kWarships:
      return Briefing::BBWarshipList::HasFree();
    case kSfs:
      return Briefing::BBSFSList::HasFree();
    default:
      return Briefing::BBUnitList::HasFree();
  }
}

BriefingTask::BriefingTaskHandler* BriefingProductMachine::CreateResultList(int16_t* id) {
  if (newMachine_ == nullptr) return nullptr;
  switch (kind_) {
    case kWarships:
      *id = kScreenListWarship;
      return new BriefingListWarship(BriefingListBase::kModeRecord, newMachine_);
    case kSfs:
      *id = kScreenListSFS;
      return new BriefingListSFS(BriefingListBase::kModeRecord, newMachine_);
    default:
      *id = kScreenListUnit;
      return new BriefingListUnit(BriefingListBase::kModeRecord, newMachine_);
  }
}

// ---- BriefingProductUnit ------------------------------------------------------------

BriefingProductUnit::BriefingProductUnit(Military::Machine** resultOut, int32_t group, int32_t team,
                                         int32_t slot, int32_t mode, int32_t destination)
    : BriefingProductMachine(resultOut, mode, kUnits, destination),
      group_(group),
      team_(team),
      slot_(slot) {}

BriefingProductUnit::BriefingProductUnit(int32_t mode, int32_t destination)
    : BriefingProductMachine(nullptr, mode, kUnits, destination) {}

std::vector<ProductItem> BriefingProductUnit::ReadProducts() const {
  if (!candidatesRead_) {
    // Entries whose spec is unknown are left out.
    const Briefing::SpecIdList list = Briefing::ProductListUnits::Get();
    for (int i = 0; i < list.GetCount(); ++i) {
      const Database::SpecId id = list.GetId(i);
      if (Database::FindMachineSpec(id)) candidates_.push_back({0, id, list.IsNew(i)});
    }
    candidatesRead_ = true;
  }
  std::vector<ProductItem> items;
  items.reserve(candidates_.size());
  for (const Candidate& c : candidates_) items.push_back({c.id, c.extra, 0xFFFF});
  return items;
}

bool BriefingProductUnit::ChangeForm() {
  if (!NextForm()) return false;
  PlaySe("sb10240.hqa");
  RefreshDetail();
  return true;
}

bool BriefingProductUnit::NextForm() {
  const ProductItem item = GetListItem();
  if (item.id.IsNone()) return false;
  const Database::MachineSpec shown = Database::FindMachineSpec(item.id);
  const Database::MachineSpec base =
      shown ? Database::FindMachineSpec(shown.GetProductId()) : Database::MachineSpec();
  if (!shown || !base) return false;
  std::vector<std::pair<int32_t, Database::MachineSpec>> forms;
  auto add = [&forms](int32_t kind, const Database::MachineSpec& spec) {
    if (!spec) return false;
    for (const auto& form : forms)
      if (form.second.GetId() == spec.GetId()) return false;
    forms.emplace_back(kind, spec);
    native::Log("%s: %s\n", IdText(spec.GetId()).c_str(), spec.GetName());
    return true;
  };
  auto collect = [&add](const Database::MachineSpec& spec) {
    bool grew = false;
    if (CommonLayout::HasSpecConversionB(spec.GetId())) grew = add(16, spec.GetConversion(16));
    if (CommonLayout::HasSpecConversionA(spec.GetId())) {
      for (uint8_t kind = 2; kind <= 4; ++kind)
        if (spec.HasConversion(kind)) grew = add(kind, spec.GetConversion(kind)) || grew;
    }
    return grew;
  };
  if (collect(base)) {
    // Passes over the forms found so far until one adds nothing; every
    // form adds at most once, so the family bounds the passes.
    for (bool grew = true; grew;) {
      grew = false;
      const size_t count = forms.size();
      for (size_t i = count >= 2 ? 1 : 0; i < count; ++i) {
        const Database::MachineSpec form = forms[i].second;
        grew = collect(form) || grew;
      }
    }
  }
  if (CommonLayout::HasSpecConversionA(base.GetId())) add(255, base);
  if (forms.empty()) return false;
  const auto candidate = std::find_if(candidates_.begin(), candidates_.end(),
                                      [&base](const Candidate& c) { return c.id == base.GetId(); });
  if (candidate == candidates_.end()) return false;
  native::Log("------------------------------------------------------\n");
  const size_t count = forms.size();
  for (size_t i = 0; i < count; ++i) {
    native::Log("%3d: %s\n", static_cast<int>(i), forms[i].second.GetName());
    if (forms[i].second.GetId() == shown.GetId())
      candidate->formCounter = static_cast<uint16_t>((i + 1) % count);
  }
  if (candidate->formCounter >= count) candidate->formCounter = 0;
  // Only the row of the current view changes; the purchase buys the form
  // it shows.
  sections_[static_cast<size_t>(section_)][static_cast<size_t>(GetCursorRow())].id =
      forms[candidate->formCounter].second.GetId();
  candidate->formCounter = static_cast<uint16_t>((candidate->formCounter + 1) % count);
  return true;
}

std::vector<std::pair<int32_t, int32_t>> BriefingProductUnit::GetSortTabEntries() const {
  std::vector<std::pair<int32_t, int32_t>> entries = {
      {kFilterNew, 301180},    {kFilterCost, 301190}, {kFilterTerrain, 301201},
      {kFilterStats, 301210},  {kFilterSize, 301221}, {kFilterSeries, 301231},
      {kFilterSortKey, 301240}};
  if (contentPackTab_) entries.emplace_back(kFilterContentPack, 301241);
  return entries;
}

std::string BriefingProductUnit::SizeNoticeText(int32_t size) const {
  const int label = size < 5 ? 3 : size == 5 ? 5 : 6;
  // The message is a format with one "%s": the label goes in its place
  // literally (the table's text is never handed to a printf format).
  std::string text = Database::GetMessageText(200195);
  const size_t at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, GetSizeName(label));
  return text;
}

bool BriefingProductUnit::CheckSize() {
  int32_t allowed = kMaxSize;
  if (group_ >= 0 && team_ >= 0 && slot_ >= 0) {
    const Military::Buffers* pool = Military::Buffers::get(0);
    const Military::Group* group =
        pool != nullptr ? pool->getGroup(static_cast<uint16_t>(group_)) : nullptr;
    if (group == nullptr) return false;
    // The group's free team slots (both teams, from the target's) plus
    // those the target slot's present member takes: 7 for none.
    allowed = group->getMaxSizeClass(team_, slot_, nullptr);
    if (allowed == Database::MachineSpec::kNoSize) {
      ShowNotice(SizeNoticeText(allowed));
      PlaySe("sa00070.hqa");
      return false;
    }
  }
  if (allowed < Database::FindMachineSpec(selectedId_).GetSizeClass()) {
    ShowNotice(SizeNoticeText(allowed));
    PlaySe("sa00070.hqa");
    return false;
  }
  return true;
}

int32_t BriefingProductUnit::CreateAddList(const Database::MachineSpec& spec) {
  return Briefing::BBUnitList::CreateAddList(spec, destination_, true);
}

Military::Machine* BriefingProductUnit::GetMachine(int32_t index) const {
  return Briefing::BBUnitList::GetMachine(index);
}

Database::MachineSpec BriefingProductUnit::FindKindSpec(const Database::SpecId& id) const {
  return Database::FindUnitSpec(id);
}

// ---- BriefingProductWarship ---------------------------------------------------------

BriefingProductWarship::BriefingProductWarship(Military::Machine** resultOut, int32_t mode,
                                               int32_t destination)
    : BriefingProductMachine(resultOut, mode, kWarships, destination) {}

BriefingProductWarship::BriefingProductWarship(int32_t mode, int32_t destination)
    : BriefingProductMachine(nullptr, mode, kWarships, destination) {}

std::vector<ProductItem> BriefingProductWarship::ReadProducts() const {
  return MachineItems(Briefing::ProductListWSs::Get());
}

bool BriefingProductWarship::IsFilterKnown(int32_t filter) const { return filter != kFilterSize; }

int32_t BriefingProductWarship::CreateAddList(const Database::MachineSpec& spec) {
  return Briefing::BBWarshipList::CreateAddList(spec, destination_, true);
}

Military::Machine* BriefingProductWarship::GetMachine(int32_t index) const {
  return Briefing::BBWarshipList::GetMachine(index);
}

Database::MachineSpec BriefingProductWarship::FindKindSpec(const Database::SpecId& id) const {
  return Database::FindWarshipSpec(id);
}

// ---- BriefingProductSFS -------------------------------------------------------------

BriefingProductSFS::BriefingProductSFS(Military::Machine** resultOut, int32_t mode,
                                       int32_t destination)
    : BriefingProductMachine(resultOut, mode, kSfs, destination) {}

BriefingProductSFS::BriefingProductSFS(int32_t mode, int32_t destination)
    : BriefingProductMachine(nullptr, mode, kSfs, destination) {}

std::vector<ProductItem> BriefingProductSFS::ReadProducts() const {
  return MachineItems(Briefing::ProductListSFSs::Get());
}

bool BriefingProductSFS::IsFilterKnown(int32_t filter) const {
  return filter != kFilterSize && filter != kFilterContentPack;
}

int32_t BriefingProductSFS::CreateAddList(const Database::MachineSpec& spec) {
  return Briefing::BBSFSList::CreateAddList(spec, destination_, true);
}

Military::Machine* BriefingProductSFS::GetMachine(int32_t index) const {
  return Briefing::BBSFSList::GetMachine(index);
}

Database::MachineSpec BriefingProductSFS::FindKindSpec(const Database::SpecId& id) const {
  return Database::FindUnitSpec(id);
}

// ---- BriefingProductOParts ----------------------------------------------------------

BriefingProductOParts::BriefingProductOParts(Military::Machine* targetMachine, int32_t mode,
                                             int32_t destination)
    : BriefingProductBase(mode, kOptionParts, destination), target_(targetMachine) {}

BriefingProductOParts::BriefingProductOParts(int32_t mode, int32_t destination)
    : BriefingProductBase(mode, kOptionParts, destination), target_(nullptr) {}

int32_t BriefingProductOParts::GetItemCost(const ProductItem& item) const {
  return PartCost(Database::FindAbilitySpec(item.partId));
}

void BriefingProductOParts::BuildSections(int32_t filter) {
  std::vector<ProductItem> all;
  for (int i = 0; i < Briefing::ProductListOPs::GetCount(); ++i) {
    const uint16_t id = Briefing::ProductListOPs::GetId(i);
    if (id != 0xFFFF) all.push_back({Database::SpecId(), Briefing::ProductListOPs::IsNew(i), id});
  }
  auto spec = [](const ProductItem& item) { return Database::FindAbilitySpec(item.partId); };
  std::function<std::vector<int64_t>(const ProductItem&)> keys =
      [&](const ProductItem& item) -> std::vector<int64_t> {
    return {PartCost(spec(item)), item.partId};
  };
  switch (filter) {
    case kFilterNew: {
      std::vector<ProductItem> fresh;
      for (const ProductItem& item : all)
        if (item.IsNew()) fresh.push_back(item);
      sections_ = {fresh};
      keys = [](const ProductItem& item) -> std::vector<int64_t> {
        return {item.extra & 0xFFu, item.partId};
      };
      break;
    }
    case kFilterSortKey:
      sections_ = {all};
      keys = [&](const ProductItem& item) -> std::vector<int64_t> {
        return {spec(item).GetLanguageValue(), item.partId};
      };
      break;
    case kFilterPartTarget: {
      sections_.assign(3, {});
      for (const ProductItem& item : all) {
        const Database::AbilitySpec s = spec(item);
        if (!s) continue;
        const uint8_t target = s.GetPlacement();
        if (target < 1 || target > 3) {
          native::Log("仕様に無い装備対象が指定されました。%s: 0x%08x\n", s.GetName(),
                      static_cast<unsigned>(target));
          continue;
        }
        sections_[static_cast<size_t>(target - 1)].push_back(item);
      }
      keys = [](const ProductItem& item) -> std::vector<int64_t> { return {item.partId}; };
      break;
    }
    case kFilterPartCategory: {
      // A part stands in the section of every category bit its
      // description carries.
      static constexpr uint16_t kCategoryBits[] = {0x04, 0x08, 0x10, 0x20, 0x40, 0x80};
      sections_.assign(std::size(kCategoryBits), {});
      for (const ProductItem& item : all) {
        const Database::AbilitySpec s = spec(item);
        if (!s) continue;
        for (size_t i = 0; i < std::size(kCategoryBits); ++i)
          if (s.testBits(kCategoryBits[i])) sections_[i].push_back(item);
      }
      keys = [](const ProductItem& item) -> std::vector<int64_t> { return {item.partId}; };
      break;
    }
    default:
      sections_ = {all};
      break;
  }
  SortSections(keys);
  SetSortDirection(ascending_);
}

std::vector<std::pair<int32_t, int32_t>> BriefingProductOParts::GetSortTabEntries() const {
  return {{kFilterNew, 301260},
          {kFilterCost, 301270},
          {kFilterPartCategory, 301281},
          {kFilterPartTarget, 301291},
          {kFilterSortKey, 301881}};
}

void BriefingProductOParts::RefreshDetail() {
  // Parts have no aptitudes or status icons, nor a machine's stats: the
  // panel shared with the machine screens shows none of those last seen.
  ReleaseDetailLoops();
  ClearParams();
  LayoutAnime::LayAniPackage* package = ProductPackage();
  if (package != nullptr) {
    for (const char* gauge : {"HPGauge", "ENGauge"})
      package->GetNodeBase(kStatusLayout, gauge)->SetVisible(false, true);
  }
  const ProductItem item = GetListItem();
  if (item.partId == 0xFFFF) {
    selected_ = 0xFFFF;
    SetProductName("");
    if (package != nullptr) {
      package->GetNodeText(kStatusLayout, "OPName")->SetTextString("", true);
      package->GetNodeText(kStatusLayout, "OPDetail")->SetTextString("", true);
    }
    return;
  }
  const Database::AbilitySpec spec = Database::FindAbilitySpec(item.partId);
  if (!spec) return;
  selected_ = item.partId;
  SetProductName(spec.GetName());
  if (package != nullptr) {
    package->GetNodeText(kStatusLayout, "OPName")->SetTextString(spec.GetName(), true);
    package->GetNodeText(kStatusLayout, "OPDetail")->SetTextString(spec.GetDescriptionText(), true);
  }
}

void BriefingProductOParts::DrawRow(const ProductItem& item, bool) {
  LayoutAnime::LayAniPackage* package = ProductPackage();
  const Database::AbilitySpec spec = Database::FindAbilitySpec(item.partId);
  if (package == nullptr || !spec) return;
  package->GetNodeText(kBaseLayout, "ItemName_T")->SetTextString(spec.GetName(), true);
  package->GetNodeText(kBaseLayout, "ItemName_F")->SetTextString(spec.GetName(), true);
  for (const char* mark : {"StatusIcon", "ChangeIcon"})
    package->GetNodeBase(kBaseLayout, mark)->SetVisible(false, true);
  for (const char* name : {"MSChip", "WSChip", "SFSChip"})
    package->GetNodeSprite(kBaseLayout, name)->SetVisible(false, true);
  const Drawing::TextureCache::Entry icon = Drawing::TextureCache::GetOptionPartIcon(item.partId);
  LayoutAnime::LayoutNodeSprite* sprite = package->GetNodeSprite(kBaseLayout, "OPChip");
  sprite->SetVisible(icon.index >= 0, true);
  if (icon.index >= 0) sprite->SetTextureRef(icon, true);
}

std::string BriefingProductOParts::GetSelectedName() const {
  const Database::AbilitySpec spec = Database::FindAbilitySpec(selected_);
  return spec ? spec.GetName() : "";
}

bool BriefingProductOParts::CanPurchase() {
  if (selected_ == 0xFFFF) return false;
  if (!listRoom_) {
    ShowNotice(GetListFullText());
    PlaySe("sa00070.hqa");
    return false;
  }
  if (Briefing::BBOPartsList::IsAtOwnLimit(selected_)) {
    // Like every notice, it holds the list's buttons until it is closed.
    ShowNotice("d00200");
    PlaySe("sa00070.hqa");
    return false;
  }
  if (target_ != nullptr) {
    const Database::AbilitySpec spec = Database::FindAbilitySpec(selected_);
    const uint8_t placement = spec.GetPlacement();
    const char* refusal = nullptr;
    if ((placement == 1 && target_->isWarship()) || (placement == 2 && !target_->isWarship())) {
      refusal = target_->isWarship() ? "d00183" : "d00184";
    } else if (target_->hasOptionPart(selected_)) {
      refusal = "d00220";
    } else if (PartKindView(spec).GetKind() == kExclusiveKind) {
      for (int slot = 0; slot < Military::Machine::kPartSlots && refusal == nullptr; ++slot) {
        const Military::OptionPart* part = target_->getOptionPart(slot);
        if (part != nullptr &&
            PartKindView(Database::FindAbilitySpec(part->getAbilityId())).GetKind() ==
                kExclusiveKind)
          refusal = "d00221";
      }
    }
    // The machine's own acceptance: an ability it already has through
    // another part, or a second team part.
    if (refusal == nullptr && !target_->canTakeAbility(spec)) refusal = "d00881";
    if (refusal != nullptr) {
      ShowNotice(refusal);
      PlaySe("sa00070.hqa");
      return false;
    }
  }
  if (GetCapital() >= GetItemCost(GetListItem())) return true;
  PlaySe("sa00070.hqa");
  return false;
}

int32_t BriefingProductOParts::PurchaseCursor() {
  const ProductItem item = GetListItem();
  return PurchasePart(item.partId);
}

int32_t BriefingProductOParts::PurchasePart(uint16_t id) {
  const Database::AbilitySpec spec = Database::FindAbilitySpec(id);
  if (!spec) {
    native::Log("OptionPartsSpec or IDが不正です(ID:%d)\n", static_cast<int>(id));
    return -2;
  }
  const int32_t index = Briefing::BBOPartsList::CreateAddList(spec, destination_);
  if (index < 0) {
    native::Log("生産先に空きがありません\n");
    return -1;
  }
  Military::OptionPart* part = Briefing::BBOPartsList::GetOptionPart(index);
  if (part == nullptr) {
    native::Log("オプションパーツリストに対象が見つかりません(index:%d)\n", index);
    return -1;
  }
  SetCapital(GetCapital() - PartCost(spec));
  newPart_ = part;
  return 1;
}

bool BriefingProductOParts::RefreshListRoom() { return Briefing::BBOPartsList::HasFree(); }

BriefingTask::BriefingTaskHandler* BriefingProductOParts::CreateResultList(int16_t* id) {
  if (newPart_ == nullptr) return nullptr;
  *id = kScreenListOParts;
  return new BriefingListOParts(1, newPart_);
}

// ---- Screen factory -----------------------------------------------------------------

BriefingProductBase* CreateProductScreen(int32_t entry) {
  switch (entry) {
    case 20:
      return new BriefingProductUnit(BriefingProductBase::kModeTop);
    case 21:
      return new BriefingProductWarship(BriefingProductBase::kModeTop);
    case 22:
      return new BriefingProductSFS(BriefingProductBase::kModeTop);
    case 23:
      return new BriefingProductOParts(BriefingProductBase::kModeTop);
    default:
      return nullptr;
  }
}

int16_t ProductScreenId(int32_t entry) {
  switch (entry) {
    case 20:
      return kScreenProductUnit;
    case 21:
      return kScreenProductWarship;
    case 22:
      return kScreenProductSFS;
    case 23:
      return kScreenProductOParts;
    default:
      return -1;
  }
}

}  // namespace BriefingRoom
