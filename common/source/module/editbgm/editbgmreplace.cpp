#include "common/source/module/editbgm/editbgmreplace.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "common/source/module/briefing/briefingtask/briefingcursor.h"
#include "common/source/module/commonlayout/commonscrollbar.h"
#include "common/source/module/commonlayout/scrolltext.h"
#include "common/source/module/database/charactermusic.h"
#include "common/source/module/database/misctables.h"
#include "common/source/module/database/records.h"
#include "common/source/module/database/stagelist.h"
#include "common/source/module/editbgm/editbgmselect.h"
#include "common/source/module/flow/flowids.h"
#include "common/source/module/flow/saveloadscreen.h"
#include "common/source/system/input/inputstate.h"
#include "common/source/system/input/pointerbuttons.h"
#include "common/source/system/language/language.h"
#include "common/source/system/language/stringtable.h"
#include "common/source/system/sound/sound.h"
#include "common/source/system/sound/userbgm.h"
#include "common/source/system/sound/userbgmplay.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutnode.h"
#include "common/source/utility/drawing/layoutanime/shapenodes.h"
#include "common/source/utility/drawing/layoutanime/spritenodes.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"

namespace EditBGM {
namespace {

constexpr float kMarqueeSpeed = 100.0f;
using LayoutAnime::kWhite;
const LayoutAnime::Color4 kRed{1.0f, 0.0f, 0.0f, 1.0f};

// The management menu's place, and the seven stage situations with their
// scene slots 1..7.
constexpr int32_t kBriefingSpot = 109483;
constexpr int32_t kSeriesSpot = 109484;
constexpr int32_t kStageSpots[] = {109485, 109486, 109487, 109488, 109489, 109490, 109491};

}  // namespace

EditBGMReplaceBase::EditBGMReplaceBase(int32_t title) : title_(Message(title)) {}
EditBGMReplaceBase::~EditBGMReplaceBase() = default;

void EditBGMReplaceBase::Start() {
  EditBGMTaskHandler::Start();
  if (package_ == nullptr) return;
  BuildRows();
  SetupLayout();
  Refresh();
  music_ = Sound::Specific::GetBgm().CurrentTrack();
  ShowGuide();
}

void EditBGMReplaceBase::SetupLayout() {
  BindButton(
      kLayoutName, "X_button",
      [this](LayoutAnime::LayoutNodeButton* button, unsigned int mask) { OnReturn(button, mask); });
  package_->SetVisible(true, kLayoutName);
  package_->SetAnime(1, kLayoutName, 0.0f, true, false, 1.0f, false);
  const int shown = std::min(static_cast<int>(rows_.size()), kVisibleRows);
  if (auto* base = package_->GetNodeSprite(kLayoutName, "Base"))
    base->SetSize(base->GetSize().width, shown * kRowHeight + kBaseMargin);
  if (auto* loop = package_->GetNodeLoop(kLayoutName, "Loop")) {
    loop->SetLoopCount(shown, true);
    loop->SetItemCallback(
        [this, loop](LayoutAnime::LayoutNodeFolder*) { DrawRow(loop->GetCurrentIndex()); });
  }
  const auto rowUnderPointer = [this] {
    const auto* loop = package_->GetNodeLoop(kLayoutName, "Loop");
    return loop != nullptr ? loop->GetCurrentIndex() : -1;
  };
  if (auto* button = package_->GetNodeButton(kLayoutName, "BtnBGM")) {
    button->SetAutoState(false);
    button->SetCursorEnterCallback([this, rowUnderPointer](LayoutAnime::LayoutNodeButton*) {
      if (state_ != kStateInput) return;
      const int row = rowUnderPointer();
      if (row < 0 || top_ + row >= static_cast<int>(rows_.size())) return;
      if (row != cursor_) {
        cursor_ = row;
        RefreshCursorTexts();
      }
      PlaySe(kCursorSound);
      playPressed_ = false;
    });
    button->SetCursorLeaveCallback(
        [this](LayoutAnime::LayoutNodeButton*) { playPressed_ = false; });
    button->SetClickCallback([this](LayoutAnime::LayoutNodeButton*, unsigned int mask) {
      if (state_ != kStateInput || (mask & Input::kFirstPointer) == 0) return;
      // The play button lies over the row's button: its click is not the
      // row's.
      if (playPressed_) {
        playPressed_ = false;
        return;
      }
      PlaySe(kDecideSound);
      OpenPicker();
    });
  }
  if (auto* button = package_->GetNodeButton(kLayoutName, "BtnPlay")) {
    button->SetPressCallback(
        [this](LayoutAnime::LayoutNodeButton*, unsigned int) { playPressed_ = true; });
    button->SetClickCallback([this](LayoutAnime::LayoutNodeButton*, unsigned int mask) {
      if (state_ == kStateInput && (mask & Input::kFirstPointer) != 0) Preview();
    });
  }
  if (auto* button = package_->GetNodeButton(kLayoutName, "BtnMulti")) {
    button->SetCursorEnterCallback([this, rowUnderPointer](LayoutAnime::LayoutNodeButton*) {
      if (state_ != kStateInput) return;
      multiHover_ = rowUnderPointer();
      PlaySe(kCursorSound);
    });
    button->SetCursorLeaveCallback([this](LayoutAnime::LayoutNodeButton*) { multiHover_ = -1; });
    button->SetClickCallback(
        [this, rowUnderPointer](LayoutAnime::LayoutNodeButton*, unsigned int mask) {
          if (state_ == kStateInput && (mask & Input::kFirstPointer) != 0)
            ToggleMulti(top_ + rowUnderPointer());
        });
  }
  if (auto* button = package_->GetNodeButton(kLayoutName, "BtnReset"))
    button->SetClickCallback([this](LayoutAnime::LayoutNodeButton*, unsigned int mask) {
      if (state_ == kStateInput && (mask & Input::kFirstPointer) != 0) Reset();
    });
  // The bar's package is drawn inside the external node: its root goes
  // where the rectangle stands, counted from the external node (the two
  // share their folder).
  LayoutAnime::LayoutNodeFillRect* bar = package_->GetNodeFillRect(kLayoutName, "_ScrollBar");
  LayoutAnime::LayoutNodeExternal* external = package_->GetNodeExternal(kLayoutName, "ScrollBar");
  if (bar != nullptr && external != nullptr) {
    const LayoutAnime::Vec2 at = bar->GetPosition();
    const LayoutAnime::Vec2 host = external->GetPosition();
    scrollBar_ = std::make_unique<CommonLayout::CommonScrollBar>(
        bar->GetPriority(), at.x - host.x, at.y - host.y, static_cast<int32_t>(rows_.size()),
        kVisibleRows, bar->GetSize().height, 12.0f, 1.0f, external->GetPackage());
    bar->SetVisible(false, true);
  }
  if (auto* title = package_->GetNodeText(kLayoutName, "Title")) title->SetTextString(title_, true);
  SetInput(false);
}

void EditBGMReplaceBase::SetInput(bool on) {
  if (returnButton_ != nullptr) returnButton_->SetHitTestEnabled(on);
  if (scrollBar_ != nullptr) scrollBar_->enabled = on;
  for (const char* name : {"BtnBGM", "BtnPlay", "BtnMulti", "BtnReset"})
    if (auto* button = package_->GetNodeButton(kLayoutName, name)) button->SetHitTestEnabled(on);
}

SpotEntry* EditBGMReplaceBase::CursorRow() {
  const int index = top_ + cursor_;
  return index >= 0 && index < static_cast<int>(rows_.size()) ? &rows_[static_cast<size_t>(index)]
                                                              : nullptr;
}

void EditBGMReplaceBase::Refresh() {
  const UserBgm::UserMusicEntry* music = UserBgm::GetUserMusicList();
  for (SpotEntry& row : rows_) {
    row.multiMark = false;
    row.atDefault = false;
    row.trackName.clear();
    UserBgm::MusicSlot* slot = row.assignment;
    if (slot == nullptr) continue;
    if (slot->Kind() == UserBgm::kUserTrack) {
      row.trackName = slot->active != 0 && slot->Number() < UserBgm::kUserMusicCount
                          ? music[slot->Number()].fileName
                          : UserBgm::GetSlotFileName(slot);
      continue;
    }
    // Only a plain game track is the default: a parts or other-game track
    // of the same number is the player's choice and is left as it is.
    row.atDefault = slot->Kind() == UserBgm::kGameTrack &&
                    static_cast<int32_t>(slot->Number()) == row.defaultTrack;
    const Database::MyCharaPart entry =
        Database::FindMyCharaPartsEntry(static_cast<int16_t>(slot->Number()));
    if (entry && entry.GetName() != nullptr) row.trackName = entry.GetName();
  }
  RefreshCursorTexts();
}

void EditBGMReplaceBase::RefreshCursorTexts() {
  const SpotEntry* row = CursorRow();
  const struct {
    const char* node;
    std::unique_ptr<CommonLayout::ScrollText>* marquee;
    std::string text;
  } texts[] = {{"BGMName_T", &trackMarquee_, row != nullptr ? row->trackName : ""},
               {"SpotName_T", &spotMarquee_, row != nullptr ? row->spotName : ""}};
  for (const auto& text : texts) {
    LayoutAnime::LayoutNodeText* node = package_->GetNodeText(kLayoutName, text.node);
    if (node == nullptr) continue;
    // The old marquee puts the text back where it rests before the new
    // one takes that place; a text wider than its box then slides.
    if (*text.marquee != nullptr) (*text.marquee)->Reset();
    node->SetTextString(text.text, true);
    *text.marquee = std::make_unique<CommonLayout::ScrollText>(node, kMarqueeSpeed, false);
    (*text.marquee)->SetupWithText(0.0f, text.text.c_str());
    (*text.marquee)->Reset();
  }
  if (row == nullptr)
    for (const char* name : {"BGMName_F", "SpotName_F"})
      if (auto* node = package_->GetNodeText(kLayoutName, name)) node->SetTextString("", true);
}

void EditBGMReplaceBase::DrawRow(int row) {
  const int index = top_ + row;
  if (row < 0 || index >= static_cast<int>(rows_.size())) return;
  const SpotEntry& entry = rows_[static_cast<size_t>(index)];
  const bool onCursor = row == cursor_;
  for (const char* name : {"Cursor", "FolPlay", "MultiCtrl"})
    if (auto* node = package_->GetNodeBase(kLayoutName, name)) node->SetVisible(onCursor, false);
  for (const char* name : {"SWSpot", "SWBGMName"})
    if (auto* node = package_->GetNodeSwitch(kLayoutName, name))
      node->SetSwitchIndex(onCursor ? 0 : 1, false);
  if (auto* button = package_->GetNodeButton(kLayoutName, "BtnBGM"))
    button->SetButtonState(onCursor ? 2 : 0);
  if (auto* button = package_->GetNodeButton(kLayoutName, "BtnMulti"))
    button->SetButtonState(row == multiHover_ ? 2 : 0);
  if (auto* mark = package_->GetNodeBase(kLayoutName, "MultiMark"))
    mark->SetVisible(entry.multiMark, false);
  if (auto* icon = package_->GetNodeBase(kLayoutName, "IconDefault"))
    icon->SetVisible(!entry.atDefault, false);
  if (auto* name = package_->GetNodeText(kLayoutName, "BGMName_F"))
    name->SetTextString(entry.trackName, false);
  if (auto* name = package_->GetNodeText(kLayoutName, "SpotName_F"))
    name->SetTextString(entry.spotName, false);
  const bool valid = entry.assignment != nullptr && entry.assignment->active != 0;
  for (const char* name : {"BGMName_T", "BGMName_F"})
    if (auto* text = package_->GetNodeBase(kLayoutName, name))
      text->SetColor(valid ? kWhite : kRed, false);
}

void EditBGMReplaceBase::Update(BriefingTask::BriefingTaskParam* param) {
  if (package_ == nullptr) return;
  const float dt = param != nullptr ? param->deltaTime : 0.0f;
  switch (state_) {
    case kStateOpening:
      if (package_->IsAnimePlaying(kLayoutName)) break;
      state_ = kStateReady;
      [[fallthrough]];
    case kStateReady:
      state_ = kStateInput;
      ShowGuide();
      SetInput(true);
      break;
    case kStateInput:
      if (param != nullptr) HandleInput(*param);
      break;
    case kStatePicking:
      if (GetTask(opened_) != nullptr) break;
      state_ = kStateReady;
      opened_ = -1;
      BindButton(kLayoutName, "X_button",
                 [this](LayoutAnime::LayoutNodeButton* button, unsigned int mask) {
                   OnReturn(button, mask);
                 });
      if (music_ >= 0) Sound::Specific::GetBgm().Play(music_);
      break;
    case kStateLeaving:
      if (package_->IsAnimePlaying(kLayoutName)) break;
      state_ = kStateDone;
      if (music_ >= 0) Sound::Specific::GetBgm().Play(music_);
      EndTask(kSelf, GetReturnId());
      return;
    default:
      return;
  }
  if (scrollBar_ != nullptr) {
    scrollBar_->Update(top_, dt);
    if (state_ == kStateInput) {
      const int count = static_cast<int>(rows_.size());
      const int newTop = scrollBar_->CheckInput().resultTop;
      if (newTop != top_ && newTop >= 0 && newTop <= std::max(0, count - kVisibleRows)) {
        cursor_ = std::clamp(cursor_ + top_ - newTop, 0, kVisibleRows - 1);
        top_ = newTop;
        RefreshCursorTexts();
      }
    }
  }
  if (spotMarquee_ != nullptr) spotMarquee_->Update(dt);
  if (trackMarquee_ != nullptr) trackMarquee_->Update(dt);
}

void EditBGMReplaceBase::HandleInput(const BriefingTask::BriefingTaskParam& param) {
  const Input::ButtonState& buttons = param.buttons;
  const uint32_t pressed = buttons.triggered;
  const bool armed = multiArmed_;
  multiArmed_ = false;
  if ((pressed & Input::kConfirm) != 0) {
    PlaySe(kDecideSound);
    OpenPicker();
    return;
  }
  if ((pressed & Input::kShowDetail) != 0) return Preview();
  if ((pressed & Input::kReset) != 0) return Reset();
  const bool held = (buttons.held & Input::kAccelerate) != 0;
  if (BriefingTask::MoveCursorIndexScroll(buttons, Input::kUp, Input::kDown, &cursor_, &top_,
                                          static_cast<int>(rows_.size()), kVisibleRows, true, true,
                                          held, kStepSound) != 0) {
    RefreshCursorTexts();
    return;
  }
  if ((pressed & Input::kAccelerate) != 0) {
    multiArmed_ = true;
    return;
  }
  if (armed && (buttons.held & Input::kAccelerate) == 0) {
    ToggleMulti(top_ + cursor_);
    return;
  }
  if (armed && (buttons.held & Input::kAccelerate) != 0) multiArmed_ = true;
  if ((pressed & Input::kCancel) != 0 || (param.mouse.triggered & Input::kSecondPointer) != 0)
    OnReturn(returnButton_, Input::kFirstPointer);
}

void EditBGMReplaceBase::ToggleMulti(int index) {
  if (index < 0 || index >= static_cast<int>(rows_.size())) return;
  SpotEntry& row = rows_[static_cast<size_t>(index)];
  row.multiMark = !row.multiMark;
  PlaySe(row.multiMark ? kSetSound : kClearedSound);
}

void EditBGMReplaceBase::OpenPicker() {
  SpotEntry* row = CursorRow();
  if (row == nullptr || row->assignment == nullptr) return;
  EditBGMSelect::Param param;
  param.heading = title_.c_str();
  param.slotNumber = -1;
  param.assignment = row->assignment;
  param.defaultTrack = row->defaultTrack;
  param.result = [this](int kind, int number) { OnPicked(kind, number); };
  Task()->AddTask(new EditBGMSelect(std::move(param)), kScreenSelect, true, GetId());
  state_ = kStatePicking;
  opened_ = kScreenSelect;
  SetInput(false);
  if (music_ >= 0) Sound::Specific::GetBgm().Play(music_);
}

void EditBGMReplaceBase::OnPicked(int kind, int number) {
  if (kind < 0 || number < 0) return;
  const int cursor = top_ + cursor_;
  for (int i = 0; i < static_cast<int>(rows_.size()); ++i) {
    SpotEntry& row = rows_[static_cast<size_t>(i)];
    if ((i != cursor && !row.multiMark) || row.assignment == nullptr) continue;
    row.assignment->source =
        static_cast<uint32_t>(number) << 2 | (static_cast<uint32_t>(kind) & 3u);
    row.assignment->active = 1;
  }
  Refresh();
}

void EditBGMReplaceBase::Preview() {
  const SpotEntry* row = CursorRow();
  if (row == nullptr || row->assignment == nullptr || row->assignment->active == 0) {
    PlaySe(kRefusedSound);
    Sound::Specific::GetBgm().StopAll();
    return;
  }
  const bool kept = Sound::Specific::GetBgm().IsRestart();
  Sound::Specific::GetBgm().SetRestart(true);
  UserBgm::PlaySlot(row->assignment, false);
  Sound::Specific::GetBgm().SetRestart(kept);
}

void EditBGMReplaceBase::Reset() {
  bool changed = false;
  for (SpotEntry& row : rows_) {
    UserBgm::MusicSlot* slot = row.assignment;
    if (slot == nullptr ||
        (slot->Kind() == 0 && static_cast<int32_t>(slot->Number()) == row.defaultTrack))
      continue;
    slot->source = static_cast<uint32_t>(row.defaultTrack) << 2;
    slot->active = 1;
    changed = true;
  }
  PlaySe(changed ? kDecideSound : kRefusedSound);
  if (changed) Refresh();
}

void EditBGMReplaceBase::OnReturn(LayoutAnime::LayoutNodeButton*, uint32_t mask) {
  if ((mask & Input::kFirstPointer) == 0 || state_ != kStateInput) return;
  state_ = kStateLeaving;
  PlaySe(kCancelSound);
  SetInput(false);
  if (returnButton_ != nullptr) returnButton_->SetButtonState(0);
  package_->SetAnime(1, kLayoutName, 0.0f, true, false, 1.0f, true);
}

void EditBGMReplaceBase::Draw() {
  if (scrollBar_ != nullptr) scrollBar_->Draw();
}

void EditBGMReplaceBase::End() {
  if (package_ != nullptr) package_->SetVisible(false, kLayoutName);
}

// ---- The three screens ------------------------------------------------------------------

EditBGMBriefing::EditBGMBriefing() : EditBGMReplaceBase(109420) {}

void EditBGMBriefing::BuildRows() {
  SpotEntry row;
  row.spotName = Message(kBriefingSpot);
  row.assignment = UserBgm::GetSceneSlot(0);
  row.defaultTrack = UserBgm::GetSceneDefault(0);
  rows_.push_back(row);
}

void EditBGMBriefing::ShowGuide() { ShowInformation(305609); }

EditBGMSeries::EditBGMSeries() : EditBGMReplaceBase(109408) {}

void EditBGMSeries::BuildRows() {
  std::vector<uint32_t> words;
  for (int32_t i = 0; i < Database::GetStageCount(); ++i) {
    const Database::Stage stage = Database::GetStageByIndex(i);
    if (!stage) continue;
    // The second word of a stage record is its series word.
    const uint32_t word = static_cast<uint32_t>(stage.GetField4());
    if (GameFlow::IsUnlistedSeries(word) ||
        std::find(words.begin(), words.end(), word) != words.end())
      continue;
    words.push_back(word);
  }
  std::sort(words.begin(), words.end());
  // The tables hold one entry per series up to their size: further series
  // get no row rather than an entry past the end.
  if (words.size() > static_cast<size_t>(UserBgm::kMenuSlotCount))
    words.resize(UserBgm::kMenuSlotCount);
  UserBgm::MusicSlot* slots = UserBgm::GetMenuSlots();
  for (size_t i = 0; i < words.size(); ++i) {
    const Database::Series series = Database::FindSeries(words[i]);
    SpotEntry row;
    if (series)
      row.spotName =
          SaveLoad::FormatMessageText(Message(kSeriesSpot), Database::GetSeriesName(series));
    row.assignment = &slots[i];
    row.defaultTrack = UserBgm::kMenuDefaults[i];
    rows_.push_back(row);
  }
}

void EditBGMSeries::ShowGuide() { ShowInformation(305610); }

EditBGMStageCommon::EditBGMStageCommon() : EditBGMReplaceBase(109410) {}

void EditBGMStageCommon::BuildRows() {
  for (int i = 0; i < static_cast<int>(std::size(kStageSpots)); ++i) {
    SpotEntry row;
    row.spotName = Message(kStageSpots[i]);
    row.assignment = UserBgm::GetSceneSlot(i + 1);
    row.defaultTrack = UserBgm::GetSceneDefault(i + 1);
    rows_.push_back(row);
  }
}

void EditBGMStageCommon::ShowGuide() { ShowInformation(305611); }

}  // namespace EditBGM
