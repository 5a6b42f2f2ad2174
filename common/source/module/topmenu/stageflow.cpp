#include "common/source/module/topmenu/stageflow.h"

#include <algorithm>
#include <cstdio>

#include "common/source/module/briefing/briefingtask/briefingcursor.h"
#include "common/source/module/briefing/briefingtask/briefinginterpolation.h"
#include "common/source/module/commonlayout/commonscrollbar.h"
#include "common/source/module/commonlayout/scrolltext.h"
#include "common/source/module/database/abilityspec.h"
#include "common/source/module/database/characterspec.h"
#include "common/source/module/database/messagetext.h"
#include "common/source/module/database/misctables.h"
#include "common/source/module/database/specid.h"
#include "common/source/module/database/stagelist.h"
#include "common/source/module/database/statusrecords.h"
#include "common/source/module/flow/flowids.h"
#include "common/source/module/flow/gameflags.h"
#include "common/source/module/topmenu/screens_internal.h"
#include "common/source/module/topmenu/stagestart.h"
#include "common/source/module/topmenu/topmenubg.h"
#include "common/source/module/topmenu/topmenutop.h"
#include "common/source/system/drawing/texturecache.h"
#include "common/source/system/input/pointerbuttons.h"
#include "common/source/system/language/fullwidthnumber.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layouttexture.h"
#include "common/source/utility/drawing/layoutanime/shapenodes.h"
#include "common/source/utility/drawing/layoutanime/splitnodes.h"
#include "common/source/utility/drawing/layoutanime/spritenodes.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "native/log.h"

namespace TopMenu {
namespace {

using Screens::kCancelSound;
using Screens::kDecideSound;
using Screens::kPageSound;
using Screens::kRefusedSound;
constexpr const char* kRowSound = "sa00140.hqa";
constexpr const char* kTypeSound = "sa00150.hqa";
using Input::kDown;
using Input::kUp;
constexpr uint32_t kPreviousColumn = 0x1020;  // Left | Left2
constexpr uint32_t kNextColumn = 0x2008;      // Right | Right2
using Input::kCancel;
using Input::kConfirm;
using Input::kFirstPointer;
using Input::kLeft1;
using Input::kRight1;
using Input::kSecondPointer;
using Input::kSwitch;
using Screens::kAllClearBonusWord;
using Screens::kAnyLevel;
using Screens::kFadeGroup;
using Screens::kMarqueeSpeed;
constexpr const char* kLayout = TopMenuStageFlow::kLayoutName;

const char* const kPageButtons[] = {"BtnSeriesL2", "BtnSeriesR2", "BtnL1", "BtnR1", "BtnGetType"};

}  // namespace

std::vector<StageFlowColumn> BuildStageFlowColumns(uint32_t completionWord) {
  std::vector<StageFlowColumn> columns;
  std::vector<uint32_t> keys;
  const int32_t count = Database::GetStageCount();
  for (int32_t i = 0; i < count; ++i) {
    const Database::Stage stage = Database::GetStageByIndex(i);
    if (!stage) continue;
    const int32_t id = stage.GetId();
    if (id == kHiddenStageId) continue;
    if (id == kFinalStageId && completionWord == 0) continue;
    if (!Briefing::StageClearBuffer::Contains(id)) continue;
    const uint32_t key = static_cast<uint32_t>(stage.GetField4());
    if (!Database::FindSeries(key)) continue;
    StageFlowEntry entry;
    entry.seriesKey = key;
    entry.stageId = id;
    const char* title = Database::GetStageTitle(stage);
    entry.title = title != nullptr ? title : "";
    entry.hasClear = true;
    for (int bit = 0; bit < 5; ++bit) entry.aptitude[bit] = (stage.GetAptitudeBits() >> bit) & 1u;
    const auto found = std::find(keys.begin(), keys.end(), key);
    if (found == keys.end()) {
      keys.push_back(key);
      columns.emplace_back();
      columns.back().push_back(std::move(entry));
    } else {
      columns[static_cast<size_t>(found - keys.begin())].push_back(std::move(entry));
    }
  }
  std::vector<size_t> order(columns.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return keys[a] < keys[b]; });
  std::vector<StageFlowColumn> sorted;
  sorted.reserve(columns.size());
  for (size_t i : order) sorted.push_back(std::move(columns[i]));
  return sorted;
}

void PlaceInWindow(int index, int count, int visible, int* cursor, int* scroll) {
  if (index < visible || count <= visible) {
    *cursor = std::max(index, 0);
    *scroll = 0;
  } else if (index < count - visible) {
    *cursor = 0;
    *scroll = index;
  } else {
    *scroll = count - visible;
    *cursor = index - count + visible;
  }
}

TopMenuStageFlow::TopMenuStageFlow(int32_t* result) : result_(result) {}
TopMenuStageFlow::~TopMenuStageFlow() = default;

const StageFlowEntry* TopMenuStageFlow::GetCursorEntry() const {
  const int column = columnScroll_ + columnCursor_;
  if (column < 0 || column >= ColumnCount()) return nullptr;
  const StageFlowColumn& cells = columns_[static_cast<size_t>(column)];
  const int row = rowScroll_ + rowCursor_;
  if (row < 0 || row >= static_cast<int>(cells.size())) return nullptr;
  return &cells[static_cast<size_t>(row)];
}

const std::vector<TMap::PowerUpRecord>& TopMenuStageFlow::GetPowerUps(int level) const {
  static const std::vector<TMap::PowerUpRecord> kNone;
  if (level < 0 || level >= static_cast<int>(powerUps_.size())) return kNone;
  return powerUps_[static_cast<size_t>(level)];
}

int TopMenuStageFlow::CurrentColumnSize() const {
  const int column = columnScroll_ + columnCursor_;
  if (column < 0 || column >= ColumnCount()) return 0;
  return static_cast<int>(columns_[static_cast<size_t>(column)].size());
}

bool TopMenuStageFlow::IsCursorOpened() const {
  const StageFlowEntry* entry = GetCursorEntry();
  return entry != nullptr && Briefing::StageClearBuffer::IsOpened(entry->stageId, kAnyLevel);
}

bool TopMenuStageFlow::IsCursorCleared() const {
  const StageFlowEntry* entry = GetCursorEntry();
  return entry != nullptr && Briefing::StageClearBuffer::IsCleared(entry->stageId, kAnyLevel);
}

bool TopMenuStageFlow::CanPageDetail() const {
  return detailType_ ? IsCursorOpened() : IsCursorCleared();
}

int TopMenuStageFlow::DetailCount() const {
  return detailType_ ? static_cast<int>(GetPowerUps(0).size()) : static_cast<int>(units_.size());
}

int TopMenuStageFlow::DetailVisible() const {
  return detailType_ ? kVisibleCharacters : kVisibleUnits;
}

bool TopMenuStageFlow::IsCharacterShown(const TMap::PowerUpRecord& record) const {
  if (!IsCursorOpened()) return false;
  return IsCursorCleared() ||
         !GameFlow::IsListedCharacter(Database::ParseSpecId(record.specText.c_str()));
}

int TopMenuStageFlow::MenuAnime() const { return GetReturnId() == kScreenStageSelect ? 7 : 6; }

void TopMenuStageFlow::Start() {
  const char* unknown = Database::GetMessageText(kUnknownText);
  unknownText_ = unknown != nullptr ? unknown : "";
  const char* masked = Database::GetMessageText(kMaskedText);
  maskedText_ = masked != nullptr ? masked : "";
  fade_ = std::make_unique<BriefingTask::BriefingIPOGroupManager>();
  fade_->CreateGroup(kFadeGroup, 0.0f);
  fade_->AddInterpolation(kFadeGroup, BriefingTask::kCurveSmoothStep, 0.0f, 0.2f, false);
  fade_->StartIPO(kFadeGroup, 0.0f, false);
  auto* bg = static_cast<TopMenuBG*>(GetTask(kScreenBG));
  if (bg != nullptr) bg->SetMenuTitle(TopMenuBG::kTitleNone);
  levelCount_ = GameFlags::GetWord(kAllClearBonusWord) != 0 ? 4 : 3;
  package_ = Task()->GetPackage();
  if (package_ == nullptr) {
    SetTaskEmergency(kSelf, -1);
    return;
  }
  columns_ = BuildStageFlowColumns(GameFlags::GetWord(GameFlags::kCompletionWord));
  BindLayout();
  RegisterChartPictures();
  size_t longest = 0;
  for (const StageFlowColumn& column : columns_) longest = std::max(longest, column.size());
  LayoutAnime::LayAniPackage* barPackage = nullptr;
  if (auto* external = package_->GetNodeExternal(kLayout, "ScrollBarExt"))
    barPackage = external->GetPackage();
  if (LayoutAnime::LayoutNodeFillRect* rect = package_->GetNodeFillRect(kLayout, "_ScrollBar")) {
    scrollBar_ = std::make_unique<CommonLayout::CommonScrollBar>(
        rect->GetPriority(), rect->GetPosition().x, rect->GetPosition().y,
        static_cast<int32_t>(longest), kVisibleRows, rect->GetSize().height, 12.0f, 1.0f,
        barPackage);
    rect->SetVisible(false, true);
  } else {
    scrollBar_ = std::make_unique<CommonLayout::CommonScrollBar>(barPackage);
    scrollBar_->SetRange(static_cast<int32_t>(longest), kVisibleRows, -1.0f, 12.0f, 1.0f);
  }
  PlaceCursor();
  SelectStage();
  if (bg != nullptr) bg->SetBackgroundCode(160);
}

void TopMenuStageFlow::BindLayout() {
  layout_ = package_->FindLayout(kLayout);
  package_->SetVisible(true, kLayout);
  if (auto* cursor = package_->GetNodeExternal(kLayout, "Cursor")) {
    if (LayoutAnime::LayAniPackage* sub = cursor->GetPackage()) {
      sub->SetFollowsHost(false);
      sub->SetAnime(0, nullptr, 0.0f, true, true, 1.0f, false);
    }
  }
  BindReturnButton(kLayout, "return", [this](LayoutAnime::LayoutNodeButton*, unsigned int mask) {
    if (mask == kFirstPointer && state_ == kInput) OnReturn();
  });
  for (const char* name : kPageButtons) {
    LayoutAnime::LayoutNodeButton* button = package_->GetNodeButton(kLayout, name);
    if (button == nullptr) continue;
    button->SetAutoState(true);
    button->SetClickCallback([this](LayoutAnime::LayoutNodeButton* b, unsigned int mask) {
      OnPageButton(b->GetButtonNumber(), mask);
    });
    button->SetHitTestEnabled(false);
  }
  BindLoops();
}

void TopMenuStageFlow::BindLoops() {
  auto bindLoop = [this](const char* name, auto callback) {
    if (auto* loop = package_->GetNodeLoop(kLayout, name))
      loop->SetItemCallback([callback](LayoutAnime::LayoutNodeFolder* node) {
        callback(node->AsLoop()->GetCurrentIndex());
      });
  };
  bindLoop("SeriesLoop", [this](int r) { OnColumnItem(r); });
  bindLoop("StageLoop", [this](int r) { OnCellItem(r); });
  bindLoop("GetUnitLoop", [this](int r) { OnUnitItem(r); });
  bindLoop("AbilityHolderLoop", [this](int r) { OnCharacterItem(r); });
  bindLoop("AbilityLVLoop", [this](int r) { OnPowerUpItem(r); });
  bindLoop("AptiLoop", [this](int i) {
    const StageFlowEntry* entry = GetCursorEntry();
    if (i < 0 || i >= 5) return;
    for (const char* name : {"AptiOn", "AptiOff"})
      if (auto* text = package_->GetNodeText(kLayout, name))
        text->SetStringId(TopMenuStageStart::kAptitudeNames[i], false);
    if (auto* sw = package_->GetNodeSwitch(kLayout, "AptiSwitch"))
      sw->SetSwitchIndex(entry != nullptr && entry->aptitude[i] != 0 ? 0 : 1, false);
  });
  bindLoop("ClearLoop", [this](int i) {
    const StageFlowEntry* entry = GetCursorEntry();
    if (auto* text = package_->GetNodeText(kLayout, "DifficultyTxt")) {
      if (i >= 0 && i < 4) text->SetStringId(TopMenuStageStart::kLevelNames[i], false);
      const bool cleared =
          entry != nullptr && Briefing::StageClearBuffer::IsCleared(entry->stageId, i);
      text->SetVertexColor(0, {1.0f, 1.0f, cleared ? 0.0f : 1.0f, 1.0f}, false);
    }
  });
  if (auto* loop = package_->GetNodeLoop(kLayout, "ClearLoop"))
    loop->SetLoopCount(levelCount_, true);
  if (auto* loop = package_->GetNodeLoop(kLayout, "AbilityLVLoop")) {
    loop->SetLoopCount(levelCount_, true);
    loop->SetItemIntervalY(kAbilityRowHeight);
  }
  if (auto* cell = package_->GetNodeButton(kLayout, "StageBtn")) {
    cell->SetAutoState(false);
    cell->SetCursorEnterCallback([this](LayoutAnime::LayoutNodeButton*) {
      auto* columns = package_->GetNodeLoop(kLayout, "SeriesLoop");
      auto* rows = package_->GetNodeLoop(kLayout, "StageLoop");
      OnCellEnter(columns != nullptr ? columns->GetCurrentIndex() : 0,
                  rows != nullptr ? rows->GetCurrentIndex() : 0);
    });
    cell->SetCursorLeaveCallback([this](LayoutAnime::LayoutNodeButton*) { OnCellLeave(); });
    cell->SetClickCallback(
        [this](LayoutAnime::LayoutNodeButton*, unsigned int mask) { OnCellClick(mask); });
  }
  for (const char* name : {"GetUnitBtn", "AbilityBtn"}) {
    auto* button = package_->GetNodeButton(kLayout, name);
    if (button == nullptr) continue;
    button->SetAutoState(false);
    button->SetCursorEnterCallback([this](LayoutAnime::LayoutNodeButton* b) {
      const char* loopName =
          b->GetButtonNumber() == kAbilityButton ? "AbilityHolderLoop" : "GetUnitLoop";
      auto* loop = package_->GetNodeLoop(kLayout, loopName);
      OnDetailEnter(loop != nullptr ? loop->GetCurrentIndex() : 0);
    });
    button->SetCursorLeaveCallback([this](LayoutAnime::LayoutNodeButton*) { OnDetailLeave(); });
    button->SetClickCallback(
        [this](LayoutAnime::LayoutNodeButton*, unsigned int mask) { OnDetailClick(mask); });
  }
}

void TopMenuStageFlow::RegisterChartPictures() {
  LayoutAnime::LayoutTexture* textures = Task()->GetLayoutTexture();
  if (textures == nullptr) return;
  for (const StageFlowColumn& column : columns_) {
    if (column.empty()) continue;
    const std::string logo =
        "data/images/series_logo_s/" + SeriesCode(column.front().seriesKey) + "_s" + ".txd";
    textures->AddTxdFile(logo.c_str(), true, true, 0, 0.0f);
    for (const StageFlowEntry& entry : column) {
      const std::string picture =
          "data/images/stage_img/s/st_bg" + StageCode(entry.stageId) + "_s" + ".txd";
      textures->AddTxdFile(picture.c_str(), true, true, 0, 0.0f);
    }
  }
}

void TopMenuStageFlow::PlaceCursor() {
  columnCursor_ = columnScroll_ = rowCursor_ = rowScroll_ = 0;
  if (result_ == nullptr || !Database::FindStage(*result_, false)) return;
  for (int c = 0; c < ColumnCount(); ++c) {
    const StageFlowColumn& column = columns_[static_cast<size_t>(c)];
    for (int r = 0; r < static_cast<int>(column.size()); ++r) {
      if (column[static_cast<size_t>(r)].stageId != *result_) continue;
      PlaceInWindow(c, ColumnCount(), kVisibleColumns, &columnCursor_, &columnScroll_);
      PlaceInWindow(r, static_cast<int>(column.size()), kVisibleRows, &rowCursor_, &rowScroll_);
      return;
    }
  }
}

void TopMenuStageFlow::SetMarquee(std::unique_ptr<CommonLayout::ScrollText>* marquee,
                                  const char* node, const std::string& text) {
  LayoutAnime::LayoutNodeText* textNode = package_->GetNodeText(kLayout, node);
  marquee->reset();
  if (textNode == nullptr) return;
  textNode->SetTextString(text, true);
  *marquee = std::make_unique<CommonLayout::ScrollText>(textNode, kMarqueeSpeed, false);
  (*marquee)->Setup(0.0f);
  (*marquee)->Reset();
}

void TopMenuStageFlow::SelectStage() {
  const StageFlowEntry* entry = GetCursorEntry();
  if (entry != nullptr && entry->hasClear)
    SetMarquee(&stageName_, "StageName", IsCursorOpened() ? entry->title : unknownText_);
  powerUps_.assign(static_cast<size_t>(levelCount_), {});
  if (entry != nullptr)
    for (int level = 0; level < levelCount_; ++level)
      Task()->GetPowerUps(entry->stageId, level, &powerUps_[static_cast<size_t>(level)]);
  if (auto* loop = package_->GetNodeLoop(kLayout, "AbilityHolderLoop"))
    loop->SetLoopCount(std::min(static_cast<int>(GetPowerUps(0).size()), kVisibleCharacters), true);
  units_.clear();
  const Database::Stage stage =
      entry != nullptr ? Database::FindStage(entry->stageId, false) : Database::Stage();
  if (stage) {
    stage.CollectUnits(&units_);
    if (auto* loop = package_->GetNodeLoop(kLayout, "GetUnitLoop"))
      loop->SetLoopCount(std::min(static_cast<int>(units_.size()), kVisibleUnits), true);
    detailCursor_ = detailScroll_ = 0;
    hoveredDetail_ = -1;
    if (LayoutAnime::LayoutTexture* textures = Task()->GetLayoutTexture()) {
      for (const auto& unit : units_) {
        const std::string path =
            "data/images/ms_get/" + Database::formatSpecId(unit.first.GetId()) + "_get" + ".txd";
        native::Log("[%s]\n", path.c_str());
        textures->AddTxdFile(path.c_str(), true, true, 0, 0.0f);
      }
    }
  } else if (auto* loop = package_->GetNodeLoop(kLayout, "GetUnitLoop")) {
    loop->SetLoopCount(0, true);
  }
  RefreshDetail();
}

void TopMenuStageFlow::RefreshDetail() {
  const bool opened = IsCursorOpened();
  const bool cleared = IsCursorCleared();
  const bool returnOn = returnButton_ != nullptr && returnButton_->IsHitTestEnabled();
  for (const char* name : {"PickUpSwitch", "GetTypeSwitch"})
    if (auto* sw = package_->GetNodeSwitch(kLayout, name))
      sw->SetSwitchIndex(detailType_ ? 0 : 1, true);
  auto show = [this](const char* name, bool visible) {
    if (auto* node = package_->GetNodeBase(kLayout, name)) node->SetVisible(visible, true);
  };
  LayoutAnime::LayoutTexture* textures = Task()->GetLayoutTexture();
  const int index = detailScroll_ + detailCursor_;
  if (!detailType_) {
    const bool any = !units_.empty();
    show("Get_unit_list", any);
    show("L1", any && cleared);
    show("R1", any && cleared);
    if (auto* sw = package_->GetNodeSwitch(kLayout, "SWPUUnit"))
      sw->SetSwitchIndex(cleared ? 0 : 1, true);
    if (auto* button = package_->GetNodeButton(kLayout, "GetUnitBtn"))
      button->SetHitTestEnabled(cleared && returnOn);
    if (index >= 0 && index < static_cast<int>(units_.size())) {
      const Database::MachineSpec& spec = units_[static_cast<size_t>(index)].first;
      const char* name = spec.GetName();
      SetMarquee(&detailName_, "UnitName", cleared ? (name != nullptr ? name : "") : maskedText_);
      const std::string picture = Database::formatSpecId(spec.GetId()) + "_pu";
      if (textures != nullptr && !textures->HasTexture(picture.c_str()))
        textures->AddTxdFile(("data/images/ms_pick_up/" + picture + ".txd").c_str(), true, true, 0,
                             0.0f);
    } else {
      detailName_.reset();
    }
    return;
  }
  const std::vector<TMap::PowerUpRecord>& first = GetPowerUps(0);
  show("pic_up_chara", !first.empty());
  show("L1", !first.empty() && opened);
  show("R1", !first.empty() && opened);
  if (auto* button = package_->GetNodeButton(kLayout, "AbilityBtn"))
    button->SetHitTestEnabled(opened && returnOn);
  bool special = false;
  if (index >= 0 && index < static_cast<int>(first.size())) {
    const TMap::PowerUpRecord& record = first[static_cast<size_t>(index)];
    const bool shown = IsCharacterShown(record);
    if (auto* sw = package_->GetNodeSwitch(kLayout, "SWPUChara"))
      sw->SetSwitchIndex(shown ? 0 : 1, true);
    const Database::CharacterSpec character =
        Database::FindCharacterSpec(Database::ParseSpecId(record.specText.c_str()));
    const char* name = character ? character.GetName() : nullptr;
    SetMarquee(&detailName_, "CharaName", shown ? (name != nullptr ? name : "") : maskedText_);
    // The special ability of the last level's entry.
    const std::vector<TMap::PowerUpRecord>& last = GetPowerUps(levelCount_ - 1);
    if (index < static_cast<int>(last.size()) && last[static_cast<size_t>(index)].extraB != 0) {
      const Database::AbilityEffectSpec sp =
          Database::FindAbilityEffect(last[static_cast<size_t>(index)].extraB);
      special = true;
      if (auto* text = package_->GetNodeText(kLayout, "AbilitySPName"))
        text->SetText(!opened                         ? maskedText_.c_str()
                      : sp && sp.GetName() != nullptr ? sp.GetName()
                                                      : "",
                      true);
    }
    const std::string picture = record.specText + "_pu";
    if (textures != nullptr && !textures->HasTexture(picture.c_str()))
      textures->AddTxdFile(("data/images/chara_pick_up/" + picture + ".txd").c_str(), true, true, 0,
                           0.0f);
  } else {
    detailName_.reset();
  }
  show("AbilitySPFol", special);
  if (auto* base = package_->GetNodeMiddleExtend(kLayout, "AbilityNameBase")) {
    const float height =
        static_cast<float>(levelCount_ * kAbilityRowHeight + 84 + (special ? 36 : 0));
    base->SetSize(base->GetSize().width, height);
  }
}

void TopMenuStageFlow::OnColumnItem(int repetition) {
  const int column = columnScroll_ + repetition;
  if (column < 0 || column >= ColumnCount()) return;
  const StageFlowColumn& cells = columns_[static_cast<size_t>(column)];
  if (!cells.empty())
    SetSpriteTexture(package_->GetNodeSprite(kLayout, "SeriesLogo"), Task()->GetLayoutTexture(),
                     SeriesCode(cells.front().seriesKey) + "_s");
  if (auto* rows = package_->GetNodeLoop(kLayout, "StageLoop"))
    rows->SetLoopCount(std::clamp(static_cast<int>(cells.size()) - rowScroll_, 0, kVisibleRows),
                       false);
}

void TopMenuStageFlow::OnCellItem(int repetition) {
  auto* columns = package_->GetNodeLoop(kLayout, "SeriesLoop");
  const int windowColumn = columns != nullptr ? columns->GetCurrentIndex() : 0;
  const int column = columnScroll_ + windowColumn;
  const int row = rowScroll_ + repetition;
  if (column < 0 || column >= ColumnCount()) return;
  const StageFlowColumn& cells = columns_[static_cast<size_t>(column)];
  if (row < 0 || row >= static_cast<int>(cells.size())) return;
  const bool isCursor = windowColumn == columnCursor_ && repetition == rowCursor_;
  const bool isHovered = windowColumn == hoveredColumn_ && repetition == hoveredRow_;
  if (auto* cursor = package_->GetNodeBase(kLayout, "Cursor")) cursor->SetVisible(isCursor, false);
  if (auto* button = package_->GetNodeButton(kLayout, "StageBtn"))
    button->SetButtonState(isCursor || isHovered ? 2 : 0);
  const StageFlowEntry& entry = cells[static_cast<size_t>(row)];
  if (!entry.hasClear) return;
  const bool opened = Briefing::StageClearBuffer::IsOpened(entry.stageId, kAnyLevel);
  if (auto* logo = package_->GetNodeSprite(kLayout, "StageLogo")) {
    logo->SetVisible(opened, false);
    if (opened)
      SetSpriteTexture(logo, Task()->GetLayoutTexture(), "st_bg" + StageCode(entry.stageId) + "_s");
  }
  if (auto* sw = package_->GetNodeSwitch(kLayout, "StageOpenSW"))
    sw->SetSwitchIndex(opened ? 0 : 1, false);
  if (auto* mark = package_->GetNodeBase(kLayout, "ClearMark"))
    mark->SetVisible(Briefing::StageClearBuffer::IsCleared(entry.stageId, kAnyLevel), false);
  if (auto* mark = package_->GetNodeBase(kLayout, "TextNew"))
    mark->SetVisible(Briefing::StageClearBuffer::IsNew(entry.stageId) != 0, false);
  if (auto* number = package_->GetNodeText(kLayout, "StageNum"))
    number->SetText(Language::ToFullWidthNumber(row + 1, 2, true, false).c_str(), false);
}

void TopMenuStageFlow::OnUnitItem(int repetition) {
  const StageFlowEntry* entry = GetCursorEntry();
  const bool cleared = entry == nullptr || !entry->hasClear || IsCursorCleared();
  const bool onCursor = repetition == detailCursor_;
  if (auto* unit = package_->GetNodeBase(kLayout, "GetUnit"))
    unit->SetPositionY(onCursor && cleared ? -16.0f : 0.0f, false);
  if (auto* button = package_->GetNodeButton(kLayout, "GetUnitBtn"))
    button->SetButtonState(cleared && (onCursor || repetition == hoveredDetail_) ? 2 : 0);
  const int index = detailScroll_ + repetition;
  if (index < 0 || index >= static_cast<int>(units_.size())) return;
  const auto& [spec, kind] = units_[static_cast<size_t>(index)];
  if (auto* sw = package_->GetNodeSwitch(kLayout, "SWUnitOpen"))
    sw->SetSwitchIndex(cleared ? 0 : 1, false);
  SetSpriteTexture(package_->GetNodeSprite(kLayout, "GetUnitChip"), Task()->GetLayoutTexture(),
                   Database::formatSpecId(spec.GetId()) + "_get");
  ShowGetGauge(package_, kLayout, spec, kind, cleared);
}

void TopMenuStageFlow::OnCharacterItem(int repetition) {
  const StageFlowEntry* entry = GetCursorEntry();
  const bool opened = entry == nullptr || !entry->hasClear || IsCursorOpened();
  const bool onCursor = repetition == detailCursor_;
  if (auto* holder = package_->GetNodeBase(kLayout, "AbiHolder"))
    holder->SetPositionY(onCursor && opened ? -16.0f : 0.0f, false);
  if (auto* button = package_->GetNodeButton(kLayout, "AbilityBtn"))
    button->SetButtonState(opened && (onCursor || repetition == hoveredDetail_) ? 2 : 0);
  const std::vector<TMap::PowerUpRecord>& first = GetPowerUps(0);
  const int index = detailScroll_ + repetition;
  if (index < 0 || index >= static_cast<int>(first.size())) return;
  const TMap::PowerUpRecord& record = first[static_cast<size_t>(index)];
  const Database::CharacterSpec character =
      Database::FindCharacterSpecByText(record.specText.c_str());
  if (!character) return;
  if (auto* chip = package_->GetNodeSprite(kLayout, "AbilityChip"))
    chip->SetTextureRef(Drawing::TextureCache::Get(record.specText), true);
  if (auto* sw = package_->GetNodeSwitch(kLayout, "SWCharaOpen"))
    sw->SetSwitchIndex(IsCharacterShown(record) ? 0 : 1, false);
}

void TopMenuStageFlow::OnPowerUpItem(int repetition) {
  const int level = levelCount_ - 1 - repetition;
  const bool special = package_->GetNodeBase(kLayout, "AbilitySPFol") != nullptr &&
                       package_->GetNodeBase(kLayout, "AbilitySPFol")->IsVisible();
  if (auto* offset = package_->GetNodeBase(kLayout, "AbilityOffset"))
    offset->SetPositionY(special && repetition >= 1 ? 36.0f : 0.0f, false);
  if (auto* text = package_->GetNodeText(kLayout, "AbiDifficulty"))
    if (level >= 0 && level < 4) text->SetStringId(TopMenuStageStart::kLevelNames[level], false);
  auto* name = package_->GetNodeText(kLayout, "AbilityName");
  if (name == nullptr) return;
  const std::vector<TMap::PowerUpRecord>& entries = GetPowerUps(level);
  const int index = detailScroll_ + detailCursor_;
  if (index < 0 || index >= static_cast<int>(entries.size())) {
    name->SetTextString(unknownText_, false);
    return;
  }
  const Database::AbilityEffectSpec ability =
      Database::FindAbilityEffect(entries[static_cast<size_t>(index)].extraA);
  if (!ability) {
    name->SetTextString("", false);
  } else if (!IsCursorOpened()) {
    name->SetTextString(maskedText_, false);
  } else {
    name->SetText(ability.GetName() != nullptr ? ability.GetName() : "", false);
  }
}

void TopMenuStageFlow::SetButtonsEnabled(bool on) {
  if (package_ == nullptr) return;
  if (returnButton_ != nullptr) returnButton_->SetHitTestEnabled(on);
  for (const char* name : kPageButtons)
    if (auto* button = package_->GetNodeButton(kLayout, name)) button->SetHitTestEnabled(on);
  if (auto* button = package_->GetNodeButton(kLayout, "StageBtn")) button->SetHitTestEnabled(on);
  if (auto* button = package_->GetNodeButton(kLayout, "GetUnitBtn"))
    button->SetHitTestEnabled(on && IsCursorCleared());
  if (auto* button = package_->GetNodeButton(kLayout, "AbilityBtn"))
    button->SetHitTestEnabled(on && IsCursorOpened());
}

void TopMenuStageFlow::ClampRow() {
  const int last = CurrentColumnSize() - 1;
  if (rowCursor_ + rowScroll_ <= last) return;
  if (last - rowScroll_ >= 0) {
    rowCursor_ = last - rowScroll_;
  } else {
    rowCursor_ = 0;
    rowScroll_ = std::max(last, 0);
  }
}

void TopMenuStageFlow::Choose() {
  const StageFlowEntry* entry = GetCursorEntry();
  if (entry == nullptr || !IsCursorOpened()) {
    PlaySe(kRefusedSound);
    return;
  }
  auto* base = static_cast<TopMenuBase*>(GetTask(kScreenBase));
  if (result_ != nullptr) {
    *result_ = entry->stageId;
    if (*result_ >= 0 && base != nullptr) base->PlayMenuAnime(MenuAnime(), 0.0f, true, false);
  } else if (base != nullptr) {
    base->PlayMenuAnime(MenuAnime(), 0.0f, true, false);
  }
  state_ = kLeave;
  SetButtonsEnabled(false);
  fade_->StartIPO(kFadeGroup, 0.0f, true);
  PlaySe(kDecideSound);
}

void TopMenuStageFlow::OnReturn() {
  if (auto* base = static_cast<TopMenuBase*>(GetTask(kScreenBase)))
    base->PlayMenuAnime(MenuAnime(), 0.0f, true, false);
  if (result_ != nullptr) *result_ = -1;
  state_ = kLeave;
  fade_->StartIPO(kFadeGroup, 0.0f, true);
  SetButtonsEnabled(false);
  PlaySe(kCancelSound);
}

void TopMenuStageFlow::OnPageButton(int id, unsigned int mask) {
  if (mask != kFirstPointer || state_ != kInput) return;
  switch (id) {
    case kSeriesLeft:
    case kSeriesRight:
      if (BriefingTask::StepIndexValueScroll(id == kSeriesLeft ? -1 : 1, &columnCursor_,
                                             &columnScroll_, ColumnCount(), kVisibleColumns, true,
                                             kPageSound)) {
        ClampRow();
        SelectStage();
      }
      return;
    case kDetailLeft:
    case kDetailRight:
      if (BriefingTask::StepIndexValueScroll(id == kDetailLeft ? -1 : 1, &detailCursor_,
                                             &detailScroll_, DetailCount(), DetailVisible(), true,
                                             kPageSound))
        RefreshDetail();
      return;
    case kDetailType:
      detailCursor_ = detailScroll_ = 0;
      detailType_ = !detailType_;
      hoveredDetail_ = -1;
      RefreshDetail();
      PlaySe(kTypeSound);
      return;
    default:
      return;
  }
}

void TopMenuStageFlow::OnCellEnter(int column, int row) {
  hoveredColumn_ = column;
  hoveredRow_ = row;
  PlaySe(kRowSound);
}

void TopMenuStageFlow::OnCellLeave() { hoveredColumn_ = hoveredRow_ = -1; }

void TopMenuStageFlow::OnCellClick(unsigned int mask) {
  if (mask != kFirstPointer || state_ != kInput || hoveredColumn_ < 0 || hoveredRow_ < 0) return;
  if (hoveredColumn_ == columnCursor_ && hoveredRow_ == rowCursor_) {
    Choose();
    return;
  }
  // Only a cell that is there (the window may show fewer columns).
  if (columnScroll_ + hoveredColumn_ >= ColumnCount()) return;
  columnCursor_ = hoveredColumn_;
  rowCursor_ = hoveredRow_;
  ClampRow();
  SelectStage();
  PlaySe(kDecideSound);
}

void TopMenuStageFlow::OnDetailEnter(int row) {
  hoveredDetail_ = row;
  PlaySe(kPageSound);
}

void TopMenuStageFlow::OnDetailLeave() { hoveredDetail_ = -1; }

void TopMenuStageFlow::OnDetailClick(unsigned int mask) {
  if (mask != kFirstPointer || state_ != kInput || hoveredDetail_ < 0) return;
  if (hoveredDetail_ == detailCursor_) return;
  detailCursor_ = hoveredDetail_;
  PlaySe(kDecideSound);
  RefreshDetail();
}

void TopMenuStageFlow::HandleInput(const BriefingTask::BriefingTaskParam& param) {
  if (BriefingTask::MoveCursorIndexScroll(param.buttons, kPreviousColumn, kNextColumn,
                                          &columnCursor_, &columnScroll_, ColumnCount(),
                                          kVisibleColumns, true, true, false, kPageSound) != 0) {
    ClampRow();
    SelectStage();
    return;
  }
  if (BriefingTask::MoveCursorIndexScroll(param.buttons, kUp, kDown, &rowCursor_, &rowScroll_,
                                          CurrentColumnSize(), kVisibleRows, true, true, false,
                                          kRowSound) != 0) {
    SelectStage();
    return;
  }
  const uint32_t pressed = param.buttons.triggered;
  if ((pressed & kConfirm) != 0) {
    Choose();
  } else if ((pressed & kSwitch) != 0) {
    OnPageButton(kDetailType, kFirstPointer);
  } else if ((pressed & kCancel) != 0 || (param.mouse.triggered & kSecondPointer) != 0) {
    OnReturn();
  } else if (GetCursorEntry() != nullptr && GetCursorEntry()->hasClear && CanPageDetail() &&
             BriefingTask::MoveCursorIndexScroll(param.buttons, kLeft1, kRight1, &detailCursor_,
                                                 &detailScroll_, DetailCount(), DetailVisible(),
                                                 true, true, false, kPageSound) != 0) {
    RefreshDetail();
  }
}

void TopMenuStageFlow::UpdateScrollBar(float dt) {
  if (scrollBar_ == nullptr) return;
  scrollBar_->Update(rowScroll_, dt);
  if (state_ != kInput) return;
  const int top = scrollBar_->CheckInput().resultTop;
  if (top == rowScroll_ || top >= CurrentColumnSize()) return;
  // The same stage stays under the cursor while it is visible.
  rowCursor_ = std::clamp(rowCursor_ + rowScroll_ - top, 0, kVisibleRows - 1);
  rowScroll_ = top;
  SelectStage();
}

void TopMenuStageFlow::UpdateDetailPicture() {
  LayoutAnime::LayoutTexture* textures = Task()->GetLayoutTexture();
  const int index = detailScroll_ + detailCursor_;
  if (!detailType_) {
    if (index >= 0 && index < static_cast<int>(units_.size()))
      SetSpriteTexture(
          package_->GetNodeSprite(kLayout, "UnitImage"), textures,
          Database::formatSpecId(units_[static_cast<size_t>(index)].first.GetId()) + "_pu");
    return;
  }
  const std::vector<TMap::PowerUpRecord>& first = GetPowerUps(0);
  if (index < 0 || index >= static_cast<int>(first.size())) return;
  const TMap::PowerUpRecord& record = first[static_cast<size_t>(index)];
  if (Database::FindCharacterSpecByText(record.specText.c_str()))
    SetSpriteTexture(package_->GetNodeSprite(kLayout, "CharaImage"), textures,
                     record.specText + "_pu");
}

void TopMenuStageFlow::Update(BriefingTask::BriefingTaskParam* param) {
  if (package_ == nullptr || fade_ == nullptr) return;
  fade_->Update(param->deltaTime);
  switch (state_) {
    case kIntro:
      if (!fade_->IsEnd(kFadeGroup)) break;
      package_->SetAnime(0, kLayout, 0.0f, true, true, 1.0f, false);
      SetButtonsEnabled(true);
      state_ = kInput;
      break;
    case kInput:
      HandleInput(*param);
      break;
    case kLeave: {
      auto* top = static_cast<TopMenuTop*>(GetTask(kScreenTop));
      if (result_ != nullptr && *result_ > 0 && top != nullptr) top->SetJumpStage(*result_);
      if (fade_->IsEnd(kFadeGroup)) {
        state_ = kEnded;
        EndTask(kSelf, -1);
      }
      break;
    }
    default:
      break;
  }
  if (auto* root = package_->GetNodeBase(kLayout, "Root"))
    root->SetAlpha(fade_->CalcIPO(kFadeGroup, 0, 0.0f, 1.0f), false);
  // The columns of the window.
  package_->GetNodeLoop(kLayout, "SeriesLoop")
      ->SetLoopCount(std::clamp(ColumnCount() - columnScroll_, 0, kVisibleColumns), true);
  UpdateScrollBar(param->deltaTime);
  if (stageName_ != nullptr) stageName_->Update(param->deltaTime);
  if (detailName_ != nullptr) detailName_->Update(param->deltaTime);
  UpdateDetailPicture();
}

void TopMenuStageFlow::Draw() {
  if (scrollBar_ != nullptr) scrollBar_->Draw();
}

void TopMenuStageFlow::End() {
  if (package_ != nullptr) package_->SetVisible(false, kLayout);
}

}  // namespace TopMenu
