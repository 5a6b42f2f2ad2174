#include "common/source/module/commonlayout/questlist.h"

#include <algorithm>

#include "common/source/module/briefing/briefingroom/briefingsorttab.h"
#include "common/source/module/commonlayout/commonscrollbar.h"
#include "common/source/module/commonlayout/informationmessage.h"
#include "common/source/module/commonlayout/scrolltext.h"
#include "common/source/module/commonlayout/tutorialdialog.h"
#include "common/source/module/database/misctables.h"
#include "common/source/module/database/specid.h"
#include "common/source/module/database/stagelist.h"
#include "common/source/module/database/tutorialflags.h"
#include "common/source/system/input/inputstate.h"
#include "common/source/system/language/fullwidthnumber.h"
#include "common/source/system/sound/sound.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layaniobject.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutnode.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"

namespace CommonLayout {
namespace {

// The sorts the sort tab offers, each with its information-line text.
const std::vector<BriefingRoom::BriefingSortTab::Entry> kFullSortEntries = {
    {kSortBySeries, 302930, 1},
    {kSortByPlace, 302940, 1},
    {kSortByReward, 302950, 1},
    {kSortByStatus, 302960, 1}};
const std::vector<BriefingRoom::BriefingSortTab::Entry> kStageSortEntries = {
    {kStageAll, 302990, 1},
    {kStageStages, 302970, 1},
    {kStageSeries, 302981, 1},
    {kStageSpecial, 302980, 1}};

QuestListBase::Source& SharedSource() {
  static QuestListBase::Source source;
  return source;
}

}  // namespace

void QuestListBase::SetSource(Source source) { SharedSource() = std::move(source); }
const QuestListBase::Source& QuestListBase::GetSource() { return SharedSource(); }

QuestListBase::QuestListBase(int32_t priority, std::string layout, int32_t visibleRows,
                             float scrollBarLength)
    : priority_(priority),
      layout_(std::move(layout)),
      visibleRows_(visibleRows),
      scrollBarLength_(scrollBarLength) {
  titleMarquees_[0].node = titleMarquees_[1].node = "TopicsText";
  nameMarquee_.node = "QuestName";
}

QuestListBase::~QuestListBase() = default;

void QuestListBase::SetStageQuests(std::vector<uint16_t> ids) {
  stageIds_ = std::move(ids);
  flags_ |= kStageMode;
}

int32_t QuestListBase::GetNameMarqueeRow() const {
  return nameMarquee_.scroll != nullptr ? nameMarquee_.row : -1;
}

void QuestListBase::CaptureRest(RowMarquee* marquee) const {
  LayoutAnime::LayAniPackage* package = Package();
  if (package == nullptr) return;
  auto* text =
      package->FindNodeOfClass<LayoutAnime::LayoutNodeText>(layout_.c_str(), marquee->node);
  if (text == nullptr) return;
  marquee->restX = marquee->x = text->GetPosition().x;
  marquee->restY = text->GetPosition().y;
  marquee->restAlpha = marquee->alpha = text->GetColor().a;
}

void QuestListBase::StopMarquee(RowMarquee* marquee) {
  marquee->scroll.reset();
  marquee->row = -1;
  marquee->x = marquee->restX;
  marquee->alpha = marquee->restAlpha;
}

void QuestListBase::PlaceMarquee(RowMarquee* marquee, int32_t index, bool runs,
                                 const std::string& text) {
  LayoutAnime::LayAniPackage* package = Package();
  auto* node = package != nullptr ? package->FindNodeOfClass<LayoutAnime::LayoutNodeText>(
                                        layout_.c_str(), marquee->node)
                                  : nullptr;
  if (node == nullptr) return;
  if (runs && marquee->scroll == nullptr) {
    node->SetPosition(marquee->restX, marquee->restY, false);
    node->SetAlpha(marquee->restAlpha, false);
    marquee->row = index;
    marquee->scroll = std::make_unique<ScrollText>(node, kMarqueeSpeed, false);
    marquee->scroll->SetupWithText(0.0f, text.c_str());
    marquee->scroll->Reset();
  }
  const bool moving = runs && marquee->row == index;
  node->SetPosition(moving ? marquee->x : marquee->restX, marquee->restY, false);
  node->SetAlpha(moving ? marquee->alpha : marquee->restAlpha, false);
}

void QuestListBase::UpdateMarquee(RowMarquee* marquee, float dt) {
  if (marquee->scroll == nullptr) return;
  LayoutAnime::LayAniPackage* package = Package();
  auto* node = package != nullptr ? package->FindNodeOfClass<LayoutAnime::LayoutNodeText>(
                                        layout_.c_str(), marquee->node)
                                  : nullptr;
  if (node == nullptr) return;
  node->SetPosition(marquee->x, marquee->restY, false);
  node->SetAlpha(marquee->alpha, false);
  marquee->scroll->Update(dt);
  marquee->x = node->GetPosition().x;
  marquee->alpha = node->GetColor().a;
}

void QuestListBase::SetNamesShown(bool shown) {
  if (shown == ((flags_ & kNamesShown) != 0)) return;
  flags_ ^= kNamesShown;
  if (LayoutAnime::LayAniPackage* package = Package())
    if (LayoutAnime::LayAniPackage* mark = package->FindSubPackage("switch_mark"))
      mark->SetAnime(1, nullptr, 0.0f, true, false, 1.0f, false);
}

void QuestListBase::ShowInformation(int32_t id) const {
  if (information_ != nullptr) information_->SetMessageId(id);
}

void QuestListBase::OpenSortTab() {
  const bool stageMode = (flags_ & kStageMode) != 0;
  const int32_t keys[3] = {sortType_, 0, 0};
  InformationMessage* information = information_;
  sortTab_ = std::make_unique<BriefingRoom::BriefingSortTab>(
      stageMode ? kStageSortEntries : kFullSortEntries, keys, stageMode ? 2 : 1, priority_ + 60,
      [this](const int32_t* chosen, int32_t count) { OnSortDecided(chosen, count); },
      [information](int32_t id) {
        if (information != nullptr) information->SetMessageId(id);
      });
  if (LayoutAnime::LayAniPackage* package = Package())
    package->SetInputEnable(false, true, layout_.c_str());
  state_ = kSortTab;
}

void QuestListBase::OnSortDecided(const int32_t* keys, int32_t /*count*/) {
  if (LayoutAnime::LayAniPackage* package = Package())
    package->SetInputEnable(true, true, layout_.c_str());
  if (keys != nullptr && keys[0] != 0 && keys[0] != sortType_) {
    sortType_ = keys[0];
    RebuildRows(GetSelectedQuest());
  }
  ShowInformation(kInformationId);
}

void QuestListBase::OnRowReleased(uint32_t mask) {
  if (mask != 1 || state_ != kList || hovered_ < 0) return;
  const int32_t row = top_ + hovered_;
  if (row >= static_cast<int32_t>(rows_.size()) || rows_[static_cast<size_t>(row)].title) return;
  if (row == cursor_) return;
  cursor_ = row;
  RefreshDetail();
  PlaySound("sa00140.hqa");
}

void QuestListBase::OnTabButton(int32_t id, uint32_t mask) {
  if (mask != 1 || state_ != kList || (flags_ & kHasAdditional) == 0) return;
  const bool additional = id == 0;
  if (additional == ((flags_ & kAdditionalTab) != 0)) return;
  SwitchTab();
}

void QuestListBase::SwitchTab() {
  flags_ ^= kAdditionalTab;
  ShowTab();
  RebuildRows(nullptr);
  PlaySound("sa00010.hqa");
}

void QuestListBase::ShowTab() const {
  LayoutAnime::LayAniPackage* package = Package();
  if (package == nullptr) return;
  const int32_t index = (flags_ & kAdditionalTab) != 0 ? 0 : 1;
  package->GetNodeSwitch(layout_.c_str(), "MainPartSwitch")->SetSwitchIndex(index, true);
  package->GetNodeSwitch(layout_.c_str(), "ClearTextSwitch")->SetSwitchIndex(index, true);
}

void QuestListBase::BindButtons(LayoutAnime::LayAniPackage* package) {
  const char* layout = layout_.c_str();
  if (LayoutAnime::LayoutNodeButton* row = package->GetNodeButton(layout, "QuestListButton")) {
    row->SetAutoState(false);
    LayoutAnime::LayoutNodeLoop* loop = package->GetNodeLoop(layout, "QuestListLoop");
    row->SetCursorEnterCallback(
        [this, loop](LayoutAnime::LayoutNodeButton*) { SetHoveredRow(loop->GetCurrentIndex()); });
    row->SetCursorLeaveCallback([this](LayoutAnime::LayoutNodeButton*) { SetHoveredRow(-1); });
    row->SetReleaseCallback(
        [this](LayoutAnime::LayoutNodeButton*, unsigned int mask) { OnRowReleased(mask); });
  }
  const std::pair<const char*, int32_t> tabs[] = {{"DLCButton", 0}, {"MainPartButton", 1}};
  for (const auto& [name, id] : tabs) {
    if (LayoutAnime::LayoutNodeButton* tab = package->GetNodeButton(layout, name)) {
      tab->SetAutoState(true);
      tab->SetClickCallback([this, id = id](LayoutAnime::LayoutNodeButton*, unsigned int mask) {
        OnTabButton(id, mask);
      });
    }
  }
  if (LayoutAnime::LayoutNodeButton* sort = package->GetNodeButton(layout, "SortButton")) {
    sort->SetAutoState(true);
    sort->SetClickCallback([this](LayoutAnime::LayoutNodeButton*, unsigned int mask) {
      if (mask == 1 && state_ == kList) OpenSortTab();
    });
  }
  if (LayoutAnime::LayoutNodeButton* names =
          package->GetNodeButton(layout, "VisibleQuestNameButton")) {
    names->SetAutoState(true);
    names->SetClickCallback([this](LayoutAnime::LayoutNodeButton*, unsigned int mask) {
      if (mask != 1 || state_ != kList) return;
      SetNamesShown((flags_ & kNamesShown) == 0);
      PlaySound("sa00010.hqa");
    });
  }
}

LayoutAnime::LayAniPackage* QuestListBase::Package() const {
  return LayoutAnime::GetGlobalManager().FindPackage(layout_.c_str());
}

void QuestListBase::PlaySound(const char* name) const {
  Sound::Specific::GetSe().Play(name, nullptr);
}

const QuestInfo* QuestListBase::GetSelectedQuest() const {
  if (cursor_ < 0 || cursor_ >= static_cast<int32_t>(rows_.size())) return nullptr;
  return rows_[static_cast<size_t>(cursor_)].quest;
}

void QuestListBase::Start() {
  const Source& source = GetSource();
  if (source.loadSettings) settings_ = source.loadSettings();
  if (settings_.namesHidden) flags_ &= static_cast<uint8_t>(~kNamesShown);
  quests_ = source.quests ? source.quests() : std::vector<QuestInfo>();
  int32_t mainNumber = 0, additionalNumber = 0;
  for (QuestInfo& q : quests_) {
    q.number = q.contentPack == 0 ? ++mainNumber : ++additionalNumber;
    (q.contentPack == 0 ? main_ : additional_).push_back(&q);
  }
  if (!additional_.empty()) flags_ |= kHasAdditional;
  for (uint16_t id : stageIds_) {
    for (const QuestInfo& q : quests_) {
      if (q.id != id) continue;
      stage_.push_back(&q);
      break;
    }
  }
}

void QuestListBase::RebuildRows(const QuestInfo* keep) {
  const QuestListTexts& texts = GetSource().texts;
  const bool stageMode = (flags_ & kStageMode) != 0;
  const bool additional = (flags_ & kAdditionalTab) != 0;
  const std::vector<const QuestInfo*>& list = additional ? additional_ : main_;
  const std::vector<const QuestInfo*> source =
      stageMode ? FilterStageQuests(stage_, sortType_, texts) : list;
  rows_ = stageMode ? BuildStageQuestRows(stage_, sortType_, texts)
                    : BuildQuestRows(list, sortType_, texts);
  total_ = static_cast<int32_t>(source.size());
  cleared_ =
      static_cast<int32_t>(std::count_if(source.begin(), source.end(), [&](const QuestInfo* q) {
        return texts.status && texts.status(q->id) == 2;
      }));
  cursor_ = FindCursorRow(rows_, keep);
  top_ = PlaceTopRow(cursor_, static_cast<int32_t>(rows_.size()), visibleRows_);
  RefreshDetail();
  ShowInformation(kInformationId);
  const int32_t count = static_cast<int32_t>(rows_.size());
  if (scrollBar_ != nullptr)
    scrollBar_->SetRange(count, visibleRows_, scrollBarLength_, kMinimumThumb, 1.0f);
  if (LayoutAnime::LayAniPackage* package = Package())
    if (auto* external = package->FindNodeOfClass<LayoutAnime::LayoutNodeBase>(layout_.c_str(),
                                                                               "ScrollBarExternal"))
      external->SetVisible(count > visibleRows_, true);
}

void QuestListBase::RefreshDetail() {
  // The name marquee starts again on the new cursor row; the title
  // marquees only when the cursor's group changes its title rows.
  StopMarquee(&nameMarquee_);
  int32_t titles[2] = {-1, -1};
  for (int32_t r = std::min(cursor_, static_cast<int32_t>(rows_.size()) - 1); r >= 0; --r) {
    if (!rows_[static_cast<size_t>(r)].title) continue;
    titles[0] = r;
    break;
  }
  if (sortType_ == kSortByPlace && titles[0] >= 2) {
    for (int32_t r = titles[0] - 1; r >= 0; --r) {
      const QuestRow& row = rows_[static_cast<size_t>(r)];
      if (!row.title || row.text.empty()) continue;
      titles[1] = r;
      break;
    }
  }
  if (titles[0] != titleRows_[0] || titles[1] != titleRows_[1]) {
    StopMarquee(&titleMarquees_[0]);
    StopMarquee(&titleMarquees_[1]);
    titleRows_[0] = titles[0];
    titleRows_[1] = titles[1];
  }
  LayoutAnime::LayAniPackage* package = Package();
  const QuestInfo* quest = GetSelectedQuest();
  if (package != nullptr) {
    const char* layout = layout_.c_str();
    package->GetNodeBase(layout, "Detail")->SetVisible(!rows_.empty(), true);
    if (quest != nullptr) {
      const QuestDetail detail = DescribeQuest(*quest, GetSource().texts);
      package->GetNodeText(layout, "StageTitle")->SetTextString(detail.stageTitle, true);
      package->GetNodeText(layout, "ConditionText")->SetTextString(detail.condition, true);
      package->GetNodeText(layout, "RewardText")->SetTextString(detail.reward, true);
      package->GetNodeSwitch(layout, "RewardSwitch")->SetSwitchIndex(detail.rewardSwitch, true);
    }
    const std::string sortName =
        GetSource().texts.message ? GetSource().texts.message(sortType_) : std::string();
    package->GetNodeText(layout, "SortName")->SetTextString(sortName, true);
  }
  OnDetailShown();
  OnRewardShown();
}

bool QuestListBase::MoveCursor(const Input::ButtonState& buttons) {
  const int32_t count = static_cast<int32_t>(rows_.size());
  if (count < 2) return false;
  const bool fast = (buttons.held & Input::kAccelerate) != 0;
  const uint32_t mask = fast ? buttons.held : buttons.repeat;
  int step = 0;
  if ((mask & Input::kUp) != 0) {
    if (cursor_ > 0 || (buttons.triggered & Input::kUp) != 0) step = -1;
  } else if ((mask & Input::kDown) != 0) {
    if (cursor_ < count - 1 || (buttons.triggered & Input::kDown) != 0) step = 1;
  }
  if (step == 0) return false;
  const int32_t before = cursor_;
  int32_t next = (cursor_ + step + count) % count;
  for (int guard = 0; guard < count && rows_[static_cast<size_t>(next)].title; ++guard)
    next = (next + step + count) % count;
  if (rows_[static_cast<size_t>(next)].title) return true;
  const bool wrapped = step > 0 ? next < before : next > before;
  if (step < 0 && fast && next <= 1 && !wrapped) {
    cursor_ = std::min(1, count - 1);
    top_ = 0;
  } else if (step > 0 && wrapped) {
    cursor_ = next;
    top_ = 0;
  } else if (step < 0 && wrapped && top_ > 0) {
    top_ = 0;  // the first title row comes into view before the wrap
  } else {
    cursor_ = next;
    if (cursor_ >= top_ + visibleRows_) top_ = cursor_ - visibleRows_ + 1;
    if (cursor_ < top_) top_ = cursor_;
  }
  if (cursor_ != before) {
    RefreshDetail();
    PlaySound("sa00140.hqa");
  }
  return true;
}

// The bar moved the window: the cursor comes into the new page and off
// the title rows in the direction of the scroll.
void QuestListBase::ApplyScrollBar(const CommonScrollBar& bar) {
  const int32_t count = static_cast<int32_t>(rows_.size());
  const int32_t newTop = bar.GetState().resultTop;
  if (newTop == top_ || count == 0) return;
  const int step = newTop > top_ ? 1 : -1;
  top_ = newTop;
  int32_t cursor = std::clamp(cursor_, top_, std::min(top_ + visibleRows_, count) - 1);
  for (int guard = 0; guard < count && rows_[static_cast<size_t>(cursor)].title; ++guard)
    cursor = (cursor + step + count) % count;
  if (rows_[static_cast<size_t>(cursor)].title) return;
  cursor_ = cursor;
  RefreshDetail();
  PlaySound("sa00140.hqa");
}

bool QuestListBase::RequestClose() {
  if (state_ != kFadingIn && state_ != kList && state_ != kSortTab) return false;
  sortTab_.reset();
  state_ = kFadingOut;
  return true;
}

void QuestListBase::HandleInput(const Input::ButtonState& buttons, const Input::MouseState* mouse) {
  const uint32_t pressed = buttons.triggered;
  if ((pressed & Input::kCancel) != 0 || (mouse != nullptr && (mouse->released & 2u) != 0) ||
      (flags_ & kCloseRequested) != 0) {
    PlaySound("sa00040.hqa");
    state_ = kFadingOut;
    return;
  }
  if ((pressed & Input::kShowDetail) != 0) {
    SetNamesShown((flags_ & kNamesShown) == 0);
    PlaySound("sa00010.hqa");
    return;
  }
  if ((pressed & Input::kCallFunction) != 0) {
    OpenSortTab();
    return;
  }
  if ((pressed & (Input::kLeft2 | Input::kRight2)) != 0) {
    const int32_t to = JumpGroup(rows_, cursor_, (pressed & Input::kLeft2) != 0 ? -1 : 1);
    if (to != cursor_) {
      cursor_ = to;
      top_ = PlaceTopRow(cursor_, static_cast<int32_t>(rows_.size()), visibleRows_);
      RefreshDetail();
    }
    return;
  }
  if ((pressed & Input::kLeft1) != 0) {
    OnPreviousReward();
    return;
  }
  if ((pressed & Input::kRight1) != 0) {
    OnNextReward();
    return;
  }
  if ((pressed & Input::kSwitch) != 0) {
    if ((flags_ & kHasAdditional) != 0) SwitchTab();
    return;
  }
  const bool stepped = MoveCursor(buttons);
  if (scrollBar_ != nullptr) {
    scrollBar_->CheckInput();
    if (!stepped && !rows_.empty()) ApplyScrollBar(*scrollBar_);
  }
}

void QuestListBase::FillRow(LayoutAnime::LayoutNodeFolder* folder) {
  auto* loop = static_cast<LayoutAnime::LayoutNodeLoop*>(folder);
  const int32_t index = top_ + loop->GetCurrentIndex();
  LayoutAnime::LayAniPackage* package = Package();
  if (package == nullptr) return;
  // The loop repeats the same nodes for every row: a row past the end of
  // the list hides them (else it shows the last row again), a filled row
  // shows them once more.
  const bool filled = index >= 0 && index < static_cast<int32_t>(rows_.size());
  for (LayoutAnime::LayoutNodeBase* child : loop->GetChildren()) child->SetVisible(filled, true);
  if (!filled) return;
  const QuestRow& row = rows_[static_cast<size_t>(index)];
  const char* layout = layout_.c_str();
  package->GetNodeSwitch(layout, "IsQuestTitle")->SetSwitchIndex(row.title ? 1 : 0, true);
  if (row.title) {
    // A topic's title has no quest: no cursor, clear or new mark.
    for (const char* mark : {"IsSelectedQuest", "IsVisibleClear", "IsVisibleNew"})
      package->GetNodeBase(layout, mark)->SetVisible(false, true);
    package->GetNodeText(layout, "TopicsText")->SetTextString(row.text, true);
    bool placed = false;
    for (int i = 0; i < 2; ++i) {
      if (titleRows_[i] != index || row.text.empty()) continue;
      PlaceMarquee(&titleMarquees_[i], index, true, row.text);
      placed = true;
    }
    if (!placed) PlaceMarquee(&titleMarquees_[0], index, false, row.text);
    return;
  }
  const QuestListTexts& texts = GetSource().texts;
  package->GetNodeText(layout, "QuestId")
      ->SetTextString(Language::ToFullWidthNumber(row.number, 3, true, false), true);
  const bool names = (flags_ & kNamesShown) != 0;
  const std::string name = names ? QuestRowName(*row.quest, texts) : row.text;
  package->GetNodeText(layout, "QuestName")->SetTextString(name, true);
  PlaceMarquee(&nameMarquee_, index, index == cursor_, name);
  package->GetNodeBase(layout, "IsSelectedQuest")->SetVisible(index == cursor_, true);
  package->GetNodeButton(layout, "QuestListButton")
      ->SetButtonState(loop->GetCurrentIndex() == hovered_ ? 2 : 0);
  const bool cleared = texts.status && texts.status(row.quest->id) == 2;
  package->GetNodeBase(layout, "IsVisibleClear")->SetVisible(cleared, true);
  package->GetNodeBase(layout, "IsVisibleNew")->SetVisible(row.isNew, true);
}

void QuestListBase::Build(LayoutAnime::LayAniPackage* package) {
  const char* layout = layout_.c_str();
  package->GetNodeBase(layout, "Root")->SetPriority(priority_, true);
  package->GetNodeBase(layout, "Root")->SetAlpha(0.0f, true);
  sortType_ = (flags_ & kStageMode) != 0
                  ? (settings_.stageSort != 0 ? settings_.stageSort : kStageAll)
                  : (settings_.sort != 0 ? settings_.sort : kSortBySeries);
  if ((flags_ & kStageMode) != 0) flags_ &= static_cast<uint8_t>(~kHasAdditional);
  if (settings_.additionalTab && (flags_ & kHasAdditional) != 0) flags_ |= kAdditionalTab;
  ShowTab();
  package->GetNodeLoop(layout, "QuestListLoop")
      ->SetItemCallback([this](LayoutAnime::LayoutNodeFolder* l) { FillRow(l); });
  package->GetNodeLoop(layout, "QuestListLoop")->SetLoopCount(visibleRows_, true);
  BindButtons(package);
  if (LayoutAnime::LayAniPackage* cursor = package->FindSubPackage("cursor_anime")) {
    cursor->SetFollowsHost(false);
    cursor->SetAnime(0, nullptr, 0.0f, true, true, 1.0f, false);
  }
  if (LayoutAnime::LayAniPackage* mark = package->FindSubPackage("switch_mark")) {
    mark->SetFollowsHost(false);
    mark->SetAnime(0, nullptr, 0.0f, false, false, 1.0f, false);
  }
  CaptureRest(&titleMarquees_[0]);
  CaptureRest(&titleMarquees_[1]);
  CaptureRest(&nameMarquee_);
  scrollBar_ = std::make_unique<CommonScrollBar>(package->FindSubPackage("scrollBar"));
  const int32_t remembered = (flags_ & kStageMode) != 0 ? settings_.stageCursor : settings_.cursor;
  RebuildRows(nullptr);
  if (remembered >= 0 && remembered < static_cast<int32_t>(rows_.size()) &&
      !rows_[static_cast<size_t>(remembered)].title) {
    cursor_ = remembered;
    top_ = PlaceTopRow(cursor_, static_cast<int32_t>(rows_.size()), visibleRows_);
    RefreshDetail();
  }
  // The animation the form chose loops from its start.
  const LayoutAnime::LayAniObject* object = package->FindLayout(layout);
  package->SetAnime(object != nullptr ? object->GetAnimeIndex() : 0, layout, 0.0f, true, true, 1.0f,
                    false);
}

void QuestListBase::UpdateTutorial(const TaskUpdateParam& param) {
  const bool failed = LayoutAnime::GetGlobalManager().IsPackageFailed(kTutorialDialogPackage);
  if (tutorial_ != nullptr && !failed && tutorial_->GetState() != TutorialDialog::kFinished) {
    tutorial_->Update(param);
    return;
  }
  tutorial_.reset();
  if (LayoutAnime::LayAniPackage* package = Package())
    package->SetInputEnable(true, true, layout_.c_str());
  state_ = kList;
}

void QuestListBase::Update(const TaskUpdateParam& param) {
  LayoutAnime::LayAniPackage* package = Package();
  const char* layout = layout_.c_str();
  switch (state_) {
    case kLoading:
      if (package == nullptr || !package->IsReady()) return;
      Build(package);
      state_ = kFadingIn;
      return;
    case kFadingIn:
      fade_ = std::min(1.0f, fade_ + param.deltaTime / kFadeSeconds);
      if (fade_ < 1.0f) break;
      state_ = kList;
      // The first time, the tutorial explains the list (only one the
      // tutorial table knows).
      if (Database::FindTutorial(kTutorialId) && !Tutorials::IsSeen(kTutorialId)) {
        TutorialDialog::LoadLayout();
        tutorial_ = std::make_unique<TutorialDialog>(priority_ + 1000, kTutorialId);
        tutorialShown_ = true;
        if (package != nullptr) package->SetInputEnable(false, true, layout);
        state_ = kTutorial;
      }
      break;
    case kTutorial:
      UpdateTutorial(param);
      break;
    case kList:
      if (param.buttons != nullptr) HandleInput(*param.buttons, param.mouse);
      break;
    case kSortTab:
      if (sortTab_ != nullptr) sortTab_->Update(param);
      if (sortTab_ == nullptr || sortTab_->IsFinished()) {
        sortTab_.reset();
        state_ = kList;
      }
      break;
    case kFadingOut:
      fade_ = std::max(0.0f, fade_ - param.deltaTime / kFadeSeconds);
      if (fade_ <= 0.0f) state_ = kFinished;
      break;
    default:
      break;
  }
  if (package == nullptr) return;
  // A row button drops its hover without a leave while the list takes no
  // pointer input (under the tutorial or the sort tab): the row is then no
  // longer shown as the pointer's.
  LayoutAnime::LayoutNodeButton* row = package->GetNodeButton(layout, "QuestListButton");
  if (row != nullptr && !row->IsHovered()) hovered_ = -1;
  if (scrollBar_ != nullptr && (state_ == kFadingIn || state_ == kList || state_ == kFadingOut)) {
    scrollBar_->Update(top_, param.deltaTime);
  }
  UpdateMarquee(&titleMarquees_[0], param.deltaTime);
  UpdateMarquee(&titleMarquees_[1], param.deltaTime);
  UpdateMarquee(&nameMarquee_, param.deltaTime);
  package->GetNodeBase(layout, "Root")->SetAlpha(fade_, true);
  package->GetNodeText(layout, "ClearNum")
      ->SetTextString(Language::ToFullWidthNumber(cleared_, 1, false, false), true);
  package->GetNodeText(layout, "TotalNum")
      ->SetTextString(Language::ToFullWidthNumber(total_, 1, false, false), true);
  package->GetNodeSwitch(layout, "IsVisibleQuestName")
      ->SetSwitchIndex((flags_ & kNamesShown) != 0 ? 0 : 1, true);
}

void QuestListBase::Draw() {
  if (state_ == kLoading) return;
  if (LayoutAnime::LayAniPackage* package = Package()) package->Draw();
  if (sortTab_ != nullptr) sortTab_->Draw();
  if (tutorial_ != nullptr) tutorial_->Draw();
}

void QuestListBase::End() {
  QuestListSettings settings = settings_;
  const bool stageMode = (flags_ & kStageMode) != 0;
  (stageMode ? settings.stageSort : settings.sort) = sortType_;
  (stageMode ? settings.stageCursor : settings.cursor) = cursor_;
  settings.namesHidden = (flags_ & kNamesShown) == 0;
  settings.additionalTab = (flags_ & kAdditionalTab) != 0;
  if (GetSource().saveSettings) GetSource().saveSettings(settings);
  tutorial_.reset();
  if (tutorialShown_) TutorialDialog::UnloadLayout();
}

std::vector<QuestInfo> CollectDatabaseQuests() {
  std::vector<QuestInfo> quests;
  const int32_t count = Database::GetQuestCount();
  for (int32_t i = 0; i < count; ++i) {
    const Database::Quest record = Database::GetQuest(i);
    if (!record) continue;
    QuestInfo q;
    q.id = record.GetId();
    q.contentPack = record.GetContentPack();
    q.place = static_cast<int32_t>(record.GetSeriesValue());
    q.series = record.GetSeries();
    // The rewards: the uint16 reward list (special items 1..3 and
    // option parts), the machine and character lists, the second uint16
    // list (ability effects) and the item reward byte as the count value.
    for (int32_t i = 0; i < record.GetU16ACount(); ++i) q.items.push_back(record.GetU16A(i));
    for (int32_t i = 0; i < record.GetIdListCount(4); ++i) q.units.push_back(record.GetIdList4(i));
    for (int32_t i = 0; i < record.GetIdListCount(5); ++i)
      q.characters.push_back(record.GetIdList5(i));
    for (int32_t i = 0; i < record.GetU16BCount(); ++i)
      q.abilityEffects.push_back(record.GetU16B(i));
    q.countValue = static_cast<int8_t>(record.GetItemReward());
    q.nameText = record.GetNameTextIndex();
    q.rewardText = record.GetRewardTextIndex();
    q.conditionText = record.GetTextIndex();
    q.hidden = record.GetHiddenFlag();
    quests.push_back(std::move(q));
  }
  return quests;
}

}  // namespace CommonLayout
