#include "common/source/module/editbgm/editbgmbattle.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/source/module/briefing/briefingroom/briefingsorttab.h"
#include "common/source/module/briefing/briefingtask/briefingcursor.h"
#include "common/source/module/briefing/briefingtask/briefingframe.h"
#include "common/source/module/briefing/briefingtask/briefinginterpolation.h"
#include "common/source/module/commonlayout/commonscrollbar.h"
#include "common/source/module/commonlayout/scrolltext.h"
#include "common/source/module/database/campaignlists.h"
#include "common/source/module/database/charactermusic.h"
#include "common/source/module/database/characterspec.h"
#include "common/source/module/database/records.h"
#include "common/source/module/database/rostersort.h"
#include "common/source/module/editbgm/editbgmpictures.h"
#include "common/source/module/editbgm/editbgmselect.h"
#include "common/source/module/flow/gameflags.h"
#include "common/source/system/drawing/texturecache.h"
#include "common/source/system/input/pointerbuttons.h"
#include "common/source/system/language/fullwidthnumber.h"
#include "common/source/system/language/language.h"
#include "common/source/system/language/stringtable.h"
#include "common/source/system/sound/sound.h"
#include "common/source/system/sound/userbgm.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutdata/keyframe.h"
#include "common/source/utility/drawing/layoutanime/layoutnode.h"
#include "common/source/utility/drawing/layoutanime/shapenodes.h"
#include "common/source/utility/drawing/layoutanime/spritenodes.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"

namespace EditBGM {
namespace {

constexpr const char* kSortSound = "sa00110.hqa";
constexpr uint32_t kSortMask = Input::kCallFunction;
constexpr uint32_t kNamesMask = Input::kSwitch;
constexpr uint32_t kPreviewMask = Input::kShowDetail;
constexpr uint32_t kLinkMask = Input::kAccelerate;
constexpr uint32_t kResetMask = Input::kReset;
constexpr int32_t kNoName = 100922;
constexpr int32_t kTrackGone = 109492;
using LayoutAnime::kWhite;
constexpr int32_t kListFadeGroup = 0;
constexpr float kListFadeSeconds = 0.2f;
// The nodes the list's fade shows and hides.
constexpr const char* kFadedNodes[] = {"List_Base", "DragItem"};
// A chip's four texts: the cursor chip's (the marquee's) and the others'.
constexpr const char* kChipTexts[] = {"ChipName_T", "ChipStatus_T", "ChipName_F", "ChipStatus_F"};

std::string TrackName(int32_t number) {
  const Database::MyCharaPart entry = Database::FindMyCharaPartsEntry(static_cast<int16_t>(number));
  return entry && entry.GetName() != nullptr ? entry.GetName() : "";
}

// The keys whose value a chip can show, with the stat each reads (-1: the
// sum of the eleven).
constexpr struct {
  int32_t key;
  int stat;
} kChipKeys[] = {{100780, 5}, {100790, 0}, {100800, 1}, {100810, 2}, {100820, 3},  {100830, 4},
                 {100840, 6}, {100841, 7}, {100842, 8}, {100843, 9}, {100850, 10}, {107062, -1}};

// The sort tab over the list (screen 12): the choice goes to `result`
// once, then the screen ends.
class EditBGMSortTab final : public EditBGMTaskHandler {
 public:
  EditBGMSortTab(const int32_t* keys, BriefingRoom::BriefingSortTab::Result result)
      : result_(std::move(result)) {
    std::copy(keys, keys + 3, keys_);
  }
  void Start() override {
    EditBGMTaskHandler::Start();
    if (package_ == nullptr) return;
    std::vector<BriefingRoom::BriefingSortTab::Entry> entries;
    for (const EditBattleBGM::SortOption& o : EditBattleBGM::kSortOptions)
      entries.push_back({o.key, o.help, 1});
    tab_ = std::make_unique<BriefingRoom::BriefingSortTab>(
        std::move(entries), keys_, 3, 1000,
        [this](const int32_t* keys, int32_t count) {
          EndTask(kSelf, -1);
          if (result_) result_(keys, count);
        },
        [this](int32_t id) { ShowInformation(id); });
  }
  void Update(BriefingTask::BriefingTaskParam* param) override {
    if (tab_ == nullptr || tab_->IsFinished()) return;
    tab_->Update(BriefingTask::FrameParam(param));
  }
  void Draw() override {
    if (tab_ != nullptr) tab_->Draw();
  }

 private:
  int32_t keys_[3] = {};
  BriefingRoom::BriefingSortTab::Result result_;
  std::unique_ptr<BriefingRoom::BriefingSortTab> tab_;
};

}  // namespace

std::string EditBattleBGM::ChipText(const Military::Character& c, const int32_t* keys,
                                    bool showNames, bool* isName) {
  const std::string name = c.getName() != nullptr ? c.getName() : "";
  *isName = true;
  if (showNames) return name;
  const int32_t key = keys[0] != 0 ? keys[0] : keys[1];
  for (const auto& k : kChipKeys) {
    if (k.key != key) continue;
    int64_t value = 0;
    if (k.stat >= 0) {
      value = c.getStat(k.stat);
    } else {
      for (int s = 0; s < Military::Character::kStatCount; ++s) value += c.getStat(s);
    }
    *isName = false;
    return Language::ToFullWidthNumber(value, 5);
  }
  return name;
}

EditBattleBGM::EditBattleBGM() = default;
EditBattleBGM::~EditBattleBGM() = default;

uint32_t EditBattleBGM::PackCursor(int cursor, int top) {
  const int row = std::clamp(cursor / kColumns - top, 0, kVisibleRows - 1);
  return static_cast<uint32_t>(std::clamp(top, 0, 0xFFFF)) << 16 | static_cast<uint32_t>(row) << 8 |
         static_cast<uint32_t>(std::max(cursor, 0) % kColumns);
}

void EditBattleBGM::UnpackCursor(uint32_t word, int count, int* cursor, int* top) {
  *cursor = 0;
  *top = 0;
  if (count <= 0) return;
  // The row and the column come from eight-bit fields: each is held to
  // the window and the row before the index is formed.
  const int scroll = static_cast<int>(word >> 16);
  const int row = std::min(static_cast<int>((word >> 8) & 0xFF), kVisibleRows - 1);
  const int column = std::min(static_cast<int>(word & 0xFF), kColumns - 1);
  *cursor = std::min((scroll + row) * kColumns + column, count - 1);
  const int rows = (count + kColumns - 1) / kColumns;
  const int at = *cursor / kColumns;
  *top = std::clamp(std::min(scroll, at), std::max(0, at - (kVisibleRows - 1)),
                    std::max(0, rows - kVisibleRows));
  *top = std::min(*top, at);
}

Military::Character* EditBattleBGM::Current() const {
  if (cursor_ < 0 || cursor_ >= static_cast<int>(roster_.size())) return nullptr;
  return Briefing::BBCharaList::GetCharacter(roster_[static_cast<size_t>(cursor_)]);
}

void EditBattleBGM::Start() {
  EditBGMTaskHandler::Start();
  if (package_ == nullptr) return;
  for (int i = 0; i < 3; ++i)
    sortKeys_[static_cast<size_t>(i)] = static_cast<int32_t>(GameFlags::GetWord(kWordSortKeys + i));
  if (sortKeys_[0] == 0 && sortKeys_[1] == 0 && sortKeys_[2] == 0) sortKeys_[0] = kDefaultSortKey;
  BuildRoster();
  UnpackCursor(GameFlags::GetWord(kWordCursor), static_cast<int>(roster_.size()), &cursor_, &top_);
  fade_ = std::make_unique<BriefingTask::BriefingIPOGroupManager>();
  fade_->CreateGroup(kListFadeGroup, 0.0f);
  fade_->AddInterpolation(kListFadeGroup, BriefingTask::kCurveLinear, 0.0f, kListFadeSeconds,
                          false);
  fade_->StartIPO(kListFadeGroup, 0.0f, false);
  BindButton(kLayoutName, "return", [this](LayoutAnime::LayoutNodeButton* button, unsigned int m) {
    if (state_ == kStateList) OnReturn(button, m);
  });
  package_->SetVisible(true, kLayoutName);
  package_->SetAnime(0, kLayoutName, 0.0f, true, false, 1.0f, false);
  ownMusic_ = Sound::Specific::GetBgm().CurrentTrack();
  // The bar's package is drawn inside the external node: its root goes
  // where the rectangle stands, counted from the external node.
  LayoutAnime::LayoutNodeFillRect* bar = package_->GetNodeFillRect(kLayoutName, "_ScrollBar");
  LayoutAnime::LayoutNodeExternal* external = package_->GetNodeExternal(kLayoutName, "ScrollBar");
  if (bar != nullptr && external != nullptr) {
    const LayoutAnime::Vec2 at = bar->GetPosition();
    const LayoutAnime::Vec2 host = external->GetPosition();
    const int rows = (static_cast<int>(roster_.size()) + kColumns - 1) / kColumns;
    scrollBar_ = std::make_unique<CommonLayout::CommonScrollBar>(
        bar->GetPriority(), at.x - host.x, at.y - host.y, rows, kVisibleRows, bar->GetSize().height,
        12.0f, 1.0f, external->GetPackage());
    bar->SetVisible(false, true);
  }
  BindRows();
  BindPointer();
  BindSortHeader();
  SetListInput(false);
  Refresh();
}

void EditBattleBGM::BuildRoster() {
  roster_.clear();
  for (int32_t i = 0; i < Briefing::BBCharaList::kCount; ++i)
    if (Briefing::BBCharaList::GetCharacter(i) != nullptr) roster_.push_back(i);
}

void EditBattleBGM::BindSortHeader() {
  package_->SetVisible(true, kSortLayoutName);
  if (LayoutAnime::LayAniPackage* mark = package_->FindSubPackage("switch_mark")) {
    mark->SetFollowsHost(false);
    mark->SetAnime(0, nullptr, 0.0f, false, false, 1.0f, false);
  }
  if (auto* sort =
          package_->FindNodeOfClass<LayoutAnime::LayoutNodeButton>(kSortLayoutName, "BtnSort")) {
    sort->SetAutoState(true);
    sort->SetClickCallback([this](LayoutAnime::LayoutNodeButton*, unsigned int mask) {
      if (state_ == kStateList && (mask & Input::kFirstPointer) != 0) OpenSortTab();
    });
  }
  if (auto* names =
          package_->FindNodeOfClass<LayoutAnime::LayoutNodeButton>(kSortLayoutName, "BtnName")) {
    names->SetAutoState(true);
    names->SetClickCallback([this](LayoutAnime::LayoutNodeButton*, unsigned int mask) {
      if (state_ == kStateList && (mask & Input::kFirstPointer) != 0) ToggleNames();
    });
  }
  ShowSortHeader();
}

void EditBattleBGM::ShowSortHeader() {
  const int32_t key = sortKeys_[0] != 0 ? sortKeys_[0] : sortKeys_[1];
  if (auto* text = package_->GetNodeText(kSortLayoutName, "Text_1"))
    text->SetTextString(key != 0 ? Message(key) : "", false);
  if (auto* box = package_->GetNodeSwitch(kSortLayoutName, "Switch_box"))
    box->SetSwitchIndex(sortKeys_[0] == 0 ? 1 : 0, true);
  if (auto* sort = package_->GetNodeBase(kSortLayoutName, "Text_sort"))
    sort->SetVisible(!showNames_, false);
  if (auto* name = package_->GetNodeBase(kSortLayoutName, "Text_name"))
    name->SetVisible(showNames_, false);
}

void EditBattleBGM::ToggleNames() {
  PlaySe(kDecideSound);
  showNames_ = !showNames_;
  package_->SetAnime(0, kSortLayoutName, 0.0f, true, false, 1.0f, false);
  // The header's mark turns over with what the chips show.
  if (LayoutAnime::LayAniPackage* mark = package_->FindSubPackage("switch_mark"))
    mark->SetAnime(showNames_ ? 1 : 0, nullptr, 0.0f, true, false, 1.0f, false);
  ShowSortHeader();
}

void EditBattleBGM::OpenSortTab() {
  PlaySe(kSortSound);
  SetListInput(false);
  state_ = kStateSorting;
  Task()->AddTask(
      new EditBGMSortTab(sortKeys_.data(),
                         [this](const int32_t* keys, int32_t count) { ApplySort(keys, count); }),
      kScreenSortTab, true, GetId());
}

void EditBattleBGM::ApplySort(const int32_t* keys, int32_t count) {
  state_ = kStateList;
  SetListInput(true);
  ShowHelp();
  if (keys == nullptr || keys[0] == 0) return;
  const Military::Character* before = Current();
  sortKeys_ = {};
  std::vector<uint32_t> used;
  for (int i = 0; i < std::min(count, 3); ++i) {
    sortKeys_[static_cast<size_t>(i)] = keys[i];
    if (keys[i] != 0) used.push_back(static_cast<uint32_t>(keys[i]));
  }
  for (int i = 0; i < 3; ++i)
    GameFlags::SetWord(kWordSortKeys + i, static_cast<uint32_t>(sortKeys_[static_cast<size_t>(i)]));
  Briefing::SortCharaList(used, true);
  BuildRoster();
  // The cursor stays on the character it was on.
  const auto at = std::find_if(roster_.begin(), roster_.end(), [before](int32_t slot) {
    return Briefing::BBCharaList::GetCharacter(slot) == before;
  });
  cursor_ = at != roster_.end() ? static_cast<int>(at - roster_.begin()) : 0;
  const int row = cursor_ / kColumns;
  top_ = std::clamp(top_, row - (kVisibleRows - 1), row);
  ShowSortHeader();
  Refresh();
}

void EditBattleBGM::SetListInput(bool on) {
  const bool list = on && state_ == kStateList;
  const bool slots = on && state_ == kStateSlots;
  if (returnButton_ != nullptr) returnButton_->SetHitTestEnabled(list);
  if (scrollBar_ != nullptr) scrollBar_->enabled = list;
  for (const char* name : {"BtnSort", "BtnName"})
    if (auto* button =
            package_->FindNodeOfClass<LayoutAnime::LayoutNodeButton>(kSortLayoutName, name))
      button->SetHitTestEnabled(list);
  if (auto* chip =
          package_->FindNodeOfClass<LayoutAnime::LayoutNodeButton>(kLayoutName, "NormalBtn"))
    chip->SetHitTestEnabled(list);
  for (const char* name : {"BTNBGM", "BtnPlay", "BtnMulti"})
    if (auto* button = package_->FindNodeOfClass<LayoutAnime::LayoutNodeButton>(kLayoutName, name))
      button->SetHitTestEnabled(slots);
}

void EditBattleBGM::ShowTarget(const std::string& name) {
  LayoutAnime::LayoutNodeText* node = package_->GetNodeText(kLayoutName, "TargetName");
  if (node == nullptr) return;
  // The old marquee puts the text back where it rests; a name wider than
  // its box then slides.
  if (targetMarquee_ != nullptr) targetMarquee_->Reset();
  node->SetTextString(name, false);
  targetMarquee_ = std::make_unique<CommonLayout::ScrollText>(node, kMarqueeSpeed, false);
  targetMarquee_->SetupWithText(0.0f, name.c_str());
  targetMarquee_->Reset();
}

void EditBattleBGM::UpdateList(float dt) {
  if (fade_ != nullptr) {
    fade_->Update(dt);
    const float alpha = fade_->CalcIPO(kListFadeGroup, 0, 0.0f, 1.0f);
    for (const char* name : kFadedNodes)
      if (auto* node = package_->GetNodeBase(kLayoutName, name)) node->SetAlpha(alpha, false);
  }
  if (scrollBar_ != nullptr) {
    scrollBar_->Update(top_, dt);
    if (state_ == kStateList) {
      const int rows = (static_cast<int>(roster_.size()) + kColumns - 1) / kColumns;
      const int newTop = scrollBar_->CheckInput().resultTop;
      if (newTop != top_ && newTop >= 0 && newTop <= std::max(0, rows - kVisibleRows)) {
        // The cursor keeps its place in the window.
        const int row = std::clamp(cursor_ / kColumns - top_ + newTop, 0, rows - 1);
        top_ = newTop;
        const int moved =
            std::min(row * kColumns + cursor_ % kColumns, static_cast<int>(roster_.size()) - 1);
        if (moved != cursor_) {
          cursor_ = moved;
          Refresh();
        }
      }
    }
  }
  if (targetMarquee_ != nullptr) targetMarquee_->Update(dt);
  UpdateChipMarquee(dt);
  UpdatePanel(dt);
}

void EditBattleBGM::UpdatePanel(float dt) {
  if (pictures_ == nullptr) pictures_ = std::make_unique<EditBGMPictures>();
  pictures_->Update(dt);
  // A new character under the cursor reaches the panel once its change
  // has played a few frames; a quick run over the chips loads nothing.
  const Military::Character* now = Current();
  if (now != pendingCharacter_) {
    pendingCharacter_ = now;
    changeFrames_ = 0;
  } else if (changeFrames_ <= kPanelChangeFrames) {
    ++changeFrames_;
  }
  if (changeFrames_ > kPanelChangeFrames || !panelStarted_) {
    panelCharacter_ = now;
    panelStarted_ = true;
  }
  const Military::Character* c = panelCharacter_;
  EditBGMPictures::Picture picture;
  EditBGMPictures::Picture logo;
  if (c != nullptr) {
    picture = pictures_->LoadCharaImage(c->getPictureId());
    logo = pictures_->LoadSeriesLogo(c->getSpecId());
  }
  for (const char* node : {"Image", "ImageCS", "ImageCS_Shadow"})
    ShowPicture(package_->GetNodeSprite(kLayoutName, node), picture);
  ShowPicture(package_->GetNodeSprite(kLayoutName, "ImageLogo"), logo);
}

void EditBattleBGM::UpdateChipMarquee(float dt) {
  const Military::Character* c = Current();
  bool isName = true;
  const std::string text =
      c != nullptr ? ChipText(*c, sortKeys_.data(), showNames_, &isName) : std::string();
  const int kind = isName ? 0 : 1;
  if (text != chipText_ || kind != chipKind_) {
    chipText_ = text;
    chipKind_ = kind;
    static constexpr const char* kNodes[2] = {"ChipName_T", "ChipStatus_T"};
    for (int k = 0; k < 2; ++k) {
      LayoutAnime::LayoutNodeText* node = package_->GetNodeText(kLayoutName, kNodes[k]);
      if (node == nullptr) continue;
      std::unique_ptr<CommonLayout::ScrollText>& marquee = chipMarquees_[k];
      // The old marquee puts the text back where it rests first.
      if (marquee != nullptr) marquee->Reset();
      const std::string shown = k == kind ? text : std::string();
      node->SetVisible(k == kind, false);
      node->SetTextString(shown, false);
      marquee = std::make_unique<CommonLayout::ScrollText>(node, kMarqueeSpeed, false);
      marquee->SetupWithText(0.0f, shown.c_str());
      marquee->Reset();
    }
  }
  for (auto& marquee : chipMarquees_)
    if (marquee != nullptr) marquee->Update(dt);
}

void EditBattleBGM::Draw() {
  if (scrollBar_ != nullptr) scrollBar_->Draw();
}

int EditBattleBGM::DrawnChip() const {
  const auto* rows = package_->GetNodeLoop(kLayoutName, "LoopY");
  const auto* columns = package_->GetNodeLoop(kLayoutName, "LoopX");
  if (rows == nullptr || columns == nullptr) return -1;
  return (rows->GetCurrentIndex() + top_) * kColumns + columns->GetCurrentIndex();
}

int EditBattleBGM::DrawnSlot() const {
  const auto* slots = package_->GetNodeLoop(kLayoutName, "SlotLoop");
  const int i = slots != nullptr ? slots->GetCurrentIndex() : -1;
  return i >= 0 && i < kSlots ? i : -1;
}

void EditBattleBGM::BindPointer() {
  auto first = [](unsigned int mask) { return (mask & Input::kFirstPointer) != 0; };
  if (auto* chip = package_->GetNodeButton(kLayoutName, "NormalBtn")) {
    chip->SetAutoState(false);
    chip->SetCursorEnterCallback([this](LayoutAnime::LayoutNodeButton*) {
      const int index = DrawnChip();
      if (state_ != kStateList || index < 0 || index >= static_cast<int>(roster_.size())) return;
      hoverChip_ = index;
      PlaySe(kCursorSound);
    });
    chip->SetCursorLeaveCallback([this](LayoutAnime::LayoutNodeButton*) {
      // The chips share the button: only the chip left clears the hover.
      if (DrawnChip() == hoverChip_) hoverChip_ = -1;
    });
    chip->SetClickCallback([this, first](LayoutAnime::LayoutNodeButton*, unsigned int mask) {
      if (state_ != kStateList || !first(mask) || hoverChip_ < 0) return;
      if (hoverChip_ == cursor_) return OpenSlots();
      cursor_ = hoverChip_;
      PlaySe(kDecideSound);
      Refresh();
    });
  }
  if (auto* row = package_->GetNodeButton(kLayoutName, "BTNBGM")) {
    row->SetAutoState(false);
    row->SetCursorEnterCallback([this](LayoutAnime::LayoutNodeButton*) {
      const int slot = DrawnSlot();
      if (state_ != kStateSlots || slot < 0 || slot == slot_) return;
      slot_ = slot;
      PlaySe(kCursorSound);
    });
    row->SetClickCallback([this, first](LayoutAnime::LayoutNodeButton*, unsigned int mask) {
      if (state_ != kStateSlots || !first(mask)) return;
      if (playPressed_) {
        playPressed_ = false;
        return;
      }
      const int slot = DrawnSlot();
      if (slot < 0) return;
      slot_ = slot;
      OpenPicker();
    });
  }
  if (auto* play = package_->GetNodeButton(kLayoutName, "BtnPlay")) {
    play->SetPressCallback([this, first](LayoutAnime::LayoutNodeButton*, unsigned int mask) {
      if (state_ == kStateSlots && first(mask)) playPressed_ = true;
    });
    play->SetClickCallback([this, first](LayoutAnime::LayoutNodeButton*, unsigned int mask) {
      if (state_ == kStateSlots && first(mask) && DrawnSlot() == slot_) Preview();
    });
  }
  if (auto* mark = package_->GetNodeButton(kLayoutName, "BtnMulti")) {
    mark->SetAutoState(false);
    mark->SetCursorEnterCallback([this](LayoutAnime::LayoutNodeButton*) {
      if (state_ != kStateSlots) return;
      hoverMark_ = DrawnSlot();
      PlaySe(kCursorSound);
    });
    mark->SetCursorLeaveCallback([this](LayoutAnime::LayoutNodeButton*) {
      if (DrawnSlot() == hoverMark_) hoverMark_ = -1;
    });
    mark->SetClickCallback([this, first](LayoutAnime::LayoutNodeButton*, unsigned int mask) {
      const int slot = DrawnSlot();
      if (state_ == kStateSlots && first(mask) && slot >= 0) ToggleLink(slot);
    });
  }
}

void EditBattleBGM::OpenSlots() {
  if (Current() == nullptr) return PlaySe(kRefusedSound);
  PlaySe(kDecideSound);
  hoverChip_ = -1;
  slot_ = 0;
  state_ = kStateSlots;
  SetListInput(true);
  Refresh();
  ShowHelp();
}

void EditBattleBGM::CloseSlots() {
  slot_ = -1;
  hoverMark_ = -1;
  playPressed_ = false;
  state_ = kStateList;
  SetListInput(true);
  PlaySe(kCancelSound);
  Refresh();
  ShowHelp();
}

void EditBattleBGM::ToggleLink(int slot) {
  rows_[slot].linked = !rows_[slot].linked;
  PlaySe(rows_[slot].linked ? kSetSound : kClearedSound);
}

void EditBattleBGM::BindRows() {
  if (auto* chips = package_->GetNodeLoop(kLayoutName, "LoopY")) {
    const int rows = (static_cast<int>(roster_.size()) + kColumns - 1) / kColumns;
    chips->SetLoopCount(std::min(rows, kVisibleRows), true);
  }
  if (auto* chips = package_->GetNodeLoop(kLayoutName, "LoopX")) {
    chips->SetItemCallback([this](LayoutAnime::LayoutNodeFolder* node) {
      const auto* rows = package_->GetNodeLoop(kLayoutName, "LoopY");
      const int row = rows != nullptr ? rows->GetCurrentIndex() : 0;
      const int column = node->AsLoop()->GetCurrentIndex();
      const int index = (row + top_) * kColumns + column;
      const bool inList = index < static_cast<int>(roster_.size());
      // Each chip's texts draw after every chip's text base, and only over
      // their own chip's base: a name sliding in the marquee stays inside
      // its box.
      const int number = column + row * kColumns + 1;
      for (const char* text : kChipTexts)
        if (auto* n = package_->GetNodeBase(kLayoutName, text)) {
          n->SetPriority(number, false);
          n->SetRenderParameter250(static_cast<uint32_t>(number));
        }
      for (const char* base : {"StencilBase_T", "StencilBase_F"})
        if (auto* n = package_->GetNodeBase(kLayoutName, base))
          n->SetRenderParameter250(static_cast<uint32_t>(number));
      if (auto* frame = package_->GetNodeBase(kLayoutName, "ChipLFrame"))
        frame->SetColor(kWhite, false);
      if (auto* dark = package_->GetNodeBase(kLayoutName, "DarkFol")) dark->SetColor(kWhite, false);
      const Military::Character* c =
          inList ? Briefing::BBCharaList::GetCharacter(roster_[static_cast<size_t>(index)])
                 : nullptr;
      if (auto* cursor = package_->GetNodeBase(kLayoutName, "Cursor"))
        cursor->SetVisible(index == cursor_ && state_ == kStateList, false);
      if (auto* chip = package_->GetNodeButton(kLayoutName, "NormalBtn"))
        chip->SetButtonState(inList && (index == cursor_ || index == hoverChip_) ? 2 : 0);
      bool isName = true;
      const bool atCursor = index == cursor_;
      const std::string text = c != nullptr && !atCursor
                                   ? ChipText(*c, sortKeys_.data(), showNames_, &isName)
                                   : std::string();
      // The cursor chip's text runs in the marquee's nodes.
      if (auto* texts = package_->GetNodeSwitch(kLayoutName, "SwitchName"))
        texts->SetSwitchIndex(atCursor ? 0 : 1, false);
      if (auto* name = package_->GetNodeText(kLayoutName, "ChipName_F")) {
        name->SetVisible(isName, false);
        name->SetTextString(isName ? text : std::string(), false);
      }
      if (auto* status = package_->GetNodeText(kLayoutName, "ChipStatus_F")) {
        status->SetVisible(!isName, false);
        status->SetTextString(isName ? std::string() : text, false);
      }
      // The character's icon, and the mark of one serving in a fielded
      // unit's crew.
      if (auto* icon = package_->GetNodeSprite(kLayoutName, "ListLChip")) {
        icon->SetVisible(c != nullptr, false);
        if (c != nullptr)
          icon->SetTextureRef(Drawing::TextureCache::Get(Database::formatSpecId(c->getPictureId())),
                              true);
      }
      if (auto* crew = package_->GetNodeSwitch(kLayoutName, "GroupSwitch"))
        crew->SetSwitchIndex(c != nullptr && c->getMember() != nullptr ? 1 : 0, false);
      if (auto* lv = package_->GetNodeBase(kLayoutName, "Lv")) lv->SetVisible(c != nullptr, false);
      if (auto* level = package_->GetNodeText(kLayoutName, "ChipLV"))
        level->SetTextString(
            c != nullptr ? Language::ToFullWidthNumber(c->level, 2) : std::string(Message(kNoName)),
            false);
    });
  }
  if (auto* slots = package_->GetNodeLoop(kLayoutName, "SlotLoop")) {
    slots->SetLoopCount(kSlots, true);
    slots->SetItemCallback([this](LayoutAnime::LayoutNodeFolder* node) {
      const int i = node->AsLoop()->GetCurrentIndex();
      if (i < 0 || i >= kSlots) return;
      const SlotRow& row = rows_[i];
      if (auto* number = package_->GetNodeText(kLayoutName, "ArmedName"))
        number->SetTextString(Language::ToFullWidthNumber(i + 1, 2, true), false);
      if (auto* cursor = package_->GetNodeBase(kLayoutName, "CursorArmed"))
        cursor->SetVisible(i == slot_, false);
      if (auto* button = package_->GetNodeButton(kLayoutName, "BTNBGM"))
        button->SetButtonState(i == slot_ ? 2 : 0);
      if (auto* mark = package_->GetNodeButton(kLayoutName, "BtnMulti"))
        mark->SetButtonState(i == hoverMark_ ? 2 : 0);
      if (auto* play = package_->GetNodeBase(kLayoutName, "Play"))
        play->SetVisible(i == slot_, false);
      if (auto* mark = package_->GetNodeBase(kLayoutName, "MultiMark"))
        mark->SetVisible(row.linked, false);
      if (auto* changed = package_->GetNodeBase(kLayoutName, "IconDefault"))
        changed->SetVisible(!row.atDefault, false);
      if (auto* name = package_->GetNodeText(kLayoutName, "BGMName_F")) {
        name->SetTextString(Current() != nullptr ? row.name : std::string(), false);
        name->SetColor(row.valid ? LayoutAnime::Color4{1.0f, 1.0f, 1.0f, 1.0f}
                                 : LayoutAnime::Color4{1.0f, 0.25f, 0.25f, 1.0f},
                       false);
      }
    });
  }
}

void EditBattleBGM::Refresh() {
  for (SlotRow& row : rows_) row = SlotRow{};
  const Military::Character* c = Current();
  UserBgm::CharacterMusicRecord* record = Database::FindCharacterMusicRecord(c);
  if (record != nullptr) {
    const bool own = c->isMyCharacter();
    for (int i = 0; i < kSlots; ++i) {
      UserBgm::MusicSlot& slot = record->slots[i];
      SlotRow& row = rows_[i];
      if (slot.Kind() == UserBgm::kUserTrack) {
        row.valid = slot.active != 0;
        const UserBgm::UserMusicEntry* music = UserBgm::GetUserMusicList();
        row.name = row.valid && slot.Number() < UserBgm::kUserMusicCount
                       ? music[slot.Number()].fileName
                       : UserBgm::GetSlotFileName(&slot);
        continue;
      }
      row.number = static_cast<int32_t>(slot.Number());
      if (slot.Kind() == UserBgm::kGameTrack) {
        row.atDefault = true;
        if (own) {
          row.number = c->getBgmNo();
          slot.SetNumber(static_cast<uint32_t>(row.number));
        }
      }
      if (row.number == 0) continue;
      row.valid = slot.active != 0;
      row.name = TrackName(row.number);
      if (!Database::FindMyCharaPartsEntry(static_cast<int16_t>(row.number))) {
        row.valid = false;
        row.name = slot.Kind() == UserBgm::kMyCharaTrack ? Message(kTrackGone) : "";
      }
    }
  }
  ShowTarget(c != nullptr && c->getName() != nullptr ? c->getName() : Message(kNoName));
  if (auto* panel = package_->GetNodeBase(kLayoutName, "SlotPanel"))
    panel->SetVisible(slot_ >= 0, false);
}

void EditBattleBGM::ShowHelp() { ShowInformation(slot_ < 0 ? 305601 : 305602); }

void EditBattleBGM::Update(BriefingTask::BriefingTaskParam* param) {
  if (package_ == nullptr) return;
  UpdateList(param != nullptr ? param->deltaTime : 0.0f);
  switch (state_) {
    case kStateFade:
      if (fade_ != nullptr && !fade_->IsEnd(kListFadeGroup)) break;
      state_ = kStateRefresh;
      [[fallthrough]];
    case kStateRefresh:
      Refresh();
      ShowHelp();
      if (ownMusic_ >= 0) Sound::Specific::GetBgm().Play(ownMusic_);
      state_ = kStateList;
      SetListInput(true);
      break;
    case kStateList:
      if (param != nullptr) ListInput(param->buttons);
      if (param != nullptr && state_ == kStateList &&
          (param->mouse.triggered & Input::kSecondPointer) != 0)
        OnReturn(returnButton_, 1);
      break;
    case kStateSlots:
      if (param != nullptr) SlotInput(param->buttons);
      // A right click closes the panel as cancel does.
      if (param != nullptr && state_ == kStateSlots &&
          (param->mouse.triggered & Input::kSecondPointer) != 0)
        CloseSlots();
      break;
    case kStatePicking:
      if (GetTask(kScreenSelect) != nullptr) break;
      ShowList(true);
      if (ownMusic_ >= 0) Sound::Specific::GetBgm().Play(ownMusic_);
      state_ = kStateSlots;
      SetListInput(true);
      ShowHelp();
      break;
    case kStateLeaving:
      if (fade_ != nullptr && !fade_->IsEnd(kListFadeGroup)) break;
      state_ = kStateDone;
      EndTask(kSelf, GetReturnId());
      break;
    default:
      break;
  }
}

void EditBattleBGM::ListInput(const Input::ButtonState& buttons) {
  const uint32_t pressed = buttons.triggered;
  if ((pressed & kNamesMask) != 0) return ToggleNames();
  if ((pressed & Input::kCancel) != 0) return OnReturn(returnButton_, 1);
  if ((pressed & kSortMask) != 0) return OpenSortTab();
  if ((pressed & Input::kConfirm) != 0) return OpenSlots();
  const int count = static_cast<int>(roster_.size());
  if (count == 0) return;
  const int before = cursor_;
  // The shoulder buttons step through the chips in reading order.
  if ((buttons.repeat & (Input::kLeft1 | Input::kRight1)) != 0) {
    cursor_ = std::clamp(cursor_ + ((buttons.repeat & Input::kLeft1) != 0 ? -1 : 1), 0, count - 1);
    if (cursor_ != before) PlaySe(kStepSound);
  }
  BriefingTask::MoveCursorIndexByMask(buttons, Input::kLeft, -1, &cursor_, count, false, false,
                                      kCursorSound);
  BriefingTask::MoveCursorIndexByMask(buttons, Input::kRight, 1, &cursor_, count, false, false,
                                      kCursorSound);
  if ((buttons.repeat & Input::kUp) != 0 && cursor_ >= kColumns) {
    cursor_ -= kColumns;
    PlaySe(kCursorSound);
  } else if ((buttons.repeat & Input::kDown) != 0 && cursor_ + kColumns < count) {
    cursor_ += kColumns;
    PlaySe(kCursorSound);
  }
  const int row = cursor_ / kColumns;
  top_ = std::clamp(top_, row - (kVisibleRows - 1), row);
  if (cursor_ != before) Refresh();
}

void EditBattleBGM::SlotInput(const Input::ButtonState& buttons) {
  const uint32_t pressed = buttons.triggered;
  if ((pressed & Input::kCancel) != 0) return CloseSlots();
  if ((pressed & Input::kConfirm) != 0) return OpenPicker();
  if ((pressed & kPreviewMask) != 0) return Preview();
  if ((pressed & kLinkMask) != 0) return ToggleLink(slot_);
  if ((pressed & kResetMask) != 0) return Reset();
  BriefingTask::MoveCursorIndex(buttons, Input::kUp, Input::kDown, &slot_, kSlots, true, true,
                                false, kCursorSound);
}

void EditBattleBGM::OpenPicker() {
  PlaySe(kDecideSound);
  if (ownMusic_ >= 0) Sound::Specific::GetBgm().Play(ownMusic_);
  Military::Character* c = Current();
  UserBgm::CharacterMusicRecord* record = Database::FindCharacterMusicRecord(c);
  if (record == nullptr) return;
  UserBgm::MusicSlot& slot = record->slots[slot_];
  if (c->isMyCharacter() && slot.Kind() == UserBgm::kGameTrack)
    slot.SetNumber(static_cast<uint32_t>(c->getBgmNo()));
  const bool anyLinked =
      std::any_of(std::begin(rows_), std::end(rows_), [](const SlotRow& r) { return r.linked; });
  EditBGMSelect::Param param;
  param.heading = Message(kHeading);
  param.slotNumber = anyLinked ? 0 : slot_ + 1;
  param.assignment = &slot;
  param.defaultTrack = c->getBgmNo();
  param.result = [this](int kind, int number) { OnPicked(kind, number); };
  Task()->AddTask(new EditBGMSelect(std::move(param)), kScreenSelect, true, GetId());
  state_ = kStatePicking;
  SetListInput(false);
  ShowList(false);
}

void EditBattleBGM::ShowList(bool on) {
  // The pick list stands where the chips and their sort header do.
  if (auto* list = package_->GetNodeBase(kLayoutName, "List_Base")) list->SetVisible(on, false);
  package_->SetVisible(on, kSortLayoutName);
}

void EditBattleBGM::OnPicked(int kind, int number) {
  if (kind < 0 || number < 0) return;
  UserBgm::CharacterMusicRecord* record = Database::FindCharacterMusicRecord(Current());
  if (record == nullptr) return;
  for (int i = 0; i < kSlots; ++i) {
    if (i != slot_ && !rows_[i].linked) continue;
    UserBgm::MusicSlot& slot = record->slots[i];
    slot.source = static_cast<uint32_t>(number) << 2 | (static_cast<uint32_t>(kind) & 3u);
    slot.active = 1;
  }
  Refresh();
}

void EditBattleBGM::Preview() {
  const Military::Character* c = Current();
  if (c == nullptr || !rows_[slot_].valid) {
    PlaySe(kRefusedSound);
    Sound::Specific::GetBgm().StopAll();
    return;
  }
  const bool kept = Sound::Specific::GetBgm().IsRestart();
  Sound::Specific::GetBgm().SetRestart(true);
  Database::PlayCharacterMusic(c, slot_, false);
  Sound::Specific::GetBgm().SetRestart(kept);
}

void EditBattleBGM::Reset() {
  const Military::Character* c = Current();
  UserBgm::CharacterMusicRecord* record = Database::FindCharacterMusicRecord(c);
  bool changed = false;
  if (record != nullptr) {
    for (UserBgm::MusicSlot& slot : record->slots) {
      if (slot.Kind() == UserBgm::kGameTrack &&
          static_cast<int32_t>(slot.Number()) == c->getBgmNo())
        continue;
      slot.source = static_cast<uint32_t>(c->getBgmNo()) << 2;
      slot.active = 1;
      changed = true;
    }
  }
  PlaySe(changed ? kDecideSound : kRefusedSound);
  if (changed) Refresh();
}

void EditBattleBGM::OnReturn(LayoutAnime::LayoutNodeButton*, uint32_t mask) {
  if ((mask & 1u) == 0 || state_ != kStateList) return;
  Leave();
}

void EditBattleBGM::Leave() {
  PlaySe(kCancelSound);
  state_ = kStateLeaving;
  SetListInput(false);
  if (fade_ != nullptr) fade_->StartIPO(kListFadeGroup, 0.0f, true);
}

void EditBattleBGM::End() {
  if (package_ == nullptr) return;
  package_->SetVisible(false, kLayoutName);
  package_->SetVisible(false, kSortLayoutName);
  // The pictures go with the screen.
  for (const char* node : {"Image", "ImageCS", "ImageCS_Shadow", "ImageLogo"})
    ShowPicture(package_->GetNodeSprite(kLayoutName, node), {});
  pictures_.reset();
  GameFlags::SetWord(kWordCursor, PackCursor(cursor_, top_));
}

}  // namespace EditBGM
