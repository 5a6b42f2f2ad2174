#include "common/source/module/editbgm/editbgmselect.h"

#include "common/source/module/editbgm/editbgmpictures.h"
#include "common/source/utility/drawing/layoutanime/spritenodes.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <utility>

#include "common/source/module/briefing/briefingtask/briefingcursor.h"
#include "common/source/module/commonlayout/commonscrollbar.h"
#include "common/source/module/commonlayout/scrolltext.h"
#include "common/source/module/database/campaignlists.h"
#include "common/source/module/database/characterspec.h"
#include "common/source/module/database/musictracklabel.h"
#include "common/source/module/database/specid.h"
#include "common/source/module/database/statusrecords.h"
#include "common/source/module/flow/gameflags.h"
#include "common/source/system/input/pointerbuttons.h"
#include "common/source/system/language/fullwidthnumber.h"
#include "common/source/system/language/language.h"
#include "common/source/system/language/stringtable.h"
#include "common/source/system/sound/sound.h"
#include "common/source/system/sound/userbgm.h"
#include "common/source/system/sound/userbgmplay.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutdata/keyframe.h"
#include "common/source/utility/drawing/layoutanime/layoutnode.h"
#include "common/source/utility/drawing/layoutanime/shapenodes.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"

namespace EditBGM {
namespace {

constexpr const char* kTabSound = "sa00080.hqa";
constexpr uint32_t kChorusMask = Input::kStart;
constexpr uint32_t kSelectPreviewMask = Input::kShowDetail;
constexpr uint32_t kDefaultMask = Input::kReset;
using LayoutAnime::kWhite;
constexpr LayoutAnime::Color4 kRed{1.0f, 0.25f, 0.25f, 1.0f};
constexpr const char* kTabButtons[EditBGMSelect::kTabCount] = {"BtnMainPart", "BtnSPPart",
                                                               "BtnDLCPart", "BtnUserPart"};

// Previews always start the track again, even when it is playing.
class RestartGuard {
 public:
  RestartGuard() : kept_(Sound::Specific::GetBgm().IsRestart()) {
    Sound::Specific::GetBgm().SetRestart(true);
  }
  ~RestartGuard() { Sound::Specific::GetBgm().SetRestart(kept_); }

 private:
  bool kept_;
};

// A game track of the list: a parts entry without settings that is
// listed, of the given pack kind.
bool IsPlainTrack(const Database::MyCharaPart& entry, bool fromPack) {
  return entry &&
         (entry.GetFlags() &
          (Database::MyCharaPart::kSettingsTrack | Database::MyCharaPart::kNotListed)) == 0 &&
         (entry.GetContentPack() != 0) == fromPack;
}

int Clamp(int value, int low, int high) { return std::max(low, std::min(value, high)); }

}  // namespace

EditBGMSelect::EditBGMSelect(Param param) : param_(std::move(param)) {}
EditBGMSelect::~EditBGMSelect() = default;

uint32_t EditBGMSelect::PackGrid(const Grid& grid, int tab) {
  // The scroll row has eight bits: a position further down is kept as the
  // last row the field can hold rather than spilling into the tab.
  const int scroll = Clamp(grid.scroll, 0, 255);
  const int row = Clamp(grid.row + grid.scroll - scroll, 0, kGridVisibleRows - 1);
  return static_cast<uint32_t>(Clamp(tab, 0, 255)) << 24 | static_cast<uint32_t>(scroll) << 16 |
         static_cast<uint32_t>(row) << 8 | static_cast<uint32_t>(Clamp(grid.column, 0, 2));
}

EditBGMSelect::Grid EditBGMSelect::UnpackGrid(uint32_t word, int count) {
  Grid grid;
  const int rows = (count + kColumns - 1) / kColumns;
  if (rows == 0) return grid;
  const int index =
      std::min(static_cast<int>((word >> 16) & 0xFF) +
                   std::min(static_cast<int>((word >> 8) & 0xFF), kGridVisibleRows - 1),
               rows - 1);
  grid.scroll =
      Clamp(static_cast<int>((word >> 16) & 0xFF), 0, std::max(0, rows - kGridVisibleRows));
  grid.scroll = std::min(grid.scroll, index);
  grid.row = index - grid.scroll;
  if (grid.row >= kGridVisibleRows) {
    grid.scroll = index - (kGridVisibleRows - 1);
    grid.row = kGridVisibleRows - 1;
  }
  const int inRow = std::min(kColumns, count - index * kColumns);
  grid.column = Clamp(static_cast<int>(word & 0xFF), 0, inRow - 1);
  return grid;
}

void EditBGMSelect::BuildLists() {
  const bool completed = GameFlags::GetWord(GameFlags::kCompletionWord) >= 1;
  const bool hasCharacter =
      Briefing::BBCharaList::ContainsSpec(Database::ParseSpecId(kTrackCharacterSpec));
  for (int i = 0; i < 3; ++i) grids_[i].clear();
  for (int32_t i = 0; i < Database::GetMyCharaPartsCount(); ++i) {
    const Database::MyCharaPart entry = Database::GetMyCharaPartsEntry(i);
    if (IsPlainTrack(entry, false)) {
      if (entry.GetKey() == kTrackAfterCompletion && !completed) continue;
      if (entry.GetKey() == kTrackOfCharacter && !hasCharacter) continue;
      grids_[kTabGame].push_back(i);
    } else if (IsPlainTrack(entry, true) && Briefing::BBDlcBGMList::GetDlcBGM(entry.GetKey())) {
      grids_[kTabObtained].push_back(i);
    }
  }
  const UserBgm::MyCharaTrack* settings = UserBgm::GetMyCharaTracks();
  for (int i = 0; i < UserBgm::kMyCharaTrackCount; ++i)
    if (settings[i].track != 0) grids_[kTabSettings].push_back(i);

  // Albums by their text in byte order; tracks in list order.
  std::map<std::string, std::vector<int>> byAlbum;
  const UserBgm::UserMusicEntry* music = UserBgm::GetUserMusicList();
  for (int i = 0; i < UserBgm::kUserMusicCount; ++i) {
    if (music[i].path[0] == '\0') continue;
    byAlbum[std::string(music[i].album, strnlen(music[i].album, sizeof(music[i].album)))].push_back(
        i);
  }
  albums_.clear();
  for (auto& [title, tracks] : byAlbum) albums_.push_back({title, std::move(tracks)});
  if (albums_.empty()) albums_.push_back({"", {-1}});

  tabOrder_ = {kTabGame, kTabSettings};
  if (!grids_[kTabObtained].empty()) tabOrder_.push_back(kTabObtained);
  tabOrder_.push_back(kTabOwn);
}

void EditBGMSelect::RestoreCursors() {
  const uint32_t first = GameFlags::GetWord(kWordTabGame);
  const int words[3] = {kWordTabGame, kWordTabSettings, kWordTabObtained};
  for (int t = 0; t < 3; ++t)
    cursor_[t] = UnpackGrid(GameFlags::GetWord(words[t]), static_cast<int>(grids_[t].size()));
  const int tab = static_cast<int>(first >> 24);
  tab_ = std::find(tabOrder_.begin(), tabOrder_.end(), tab) != tabOrder_.end() ? tab : kTabGame;
  // Album and track: scroll << 16 | row, kept within their lists.
  auto unpack = [](uint32_t word, int count, int* row, int* scroll) {
    const int index = Clamp(static_cast<int>(word >> 16) + static_cast<int>(word & 0xFFFF), 0,
                            std::max(0, count - 1));
    *scroll = Clamp(static_cast<int>(word >> 16), 0, index);
    *scroll = std::max(*scroll, index - (kUserVisibleRows - 1));
    *row = index - *scroll;
  };
  unpack(GameFlags::GetWord(kWordAlbum), static_cast<int>(albums_.size()), &albumRow_,
         &albumScroll_);
  const Album& album = albums_[static_cast<size_t>(GetAlbumRow())];
  unpack(GameFlags::GetWord(kWordTrack), static_cast<int>(album.tracks.size()), &trackRow_,
         &trackScroll_);
}

void EditBGMSelect::SaveCursors() const {
  GameFlags::SetWord(kWordTabGame, PackGrid(cursor_[kTabGame], tab_));
  GameFlags::SetWord(kWordTabSettings, PackGrid(cursor_[kTabSettings], 0));
  GameFlags::SetWord(kWordTabObtained, PackGrid(cursor_[kTabObtained], 0));
  GameFlags::SetWord(kWordAlbum,
                     static_cast<uint32_t>(albumScroll_) << 16 | static_cast<uint32_t>(albumRow_));
  GameFlags::SetWord(kWordTrack,
                     static_cast<uint32_t>(trackScroll_) << 16 | static_cast<uint32_t>(trackRow_));
}

void EditBGMSelect::Start() {
  EditBGMTaskHandler::Start();
  if (package_ == nullptr) return;
  BindButton(kLayoutName, "X_button",
             [this](LayoutAnime::LayoutNodeButton* button, unsigned int mask) {
               if (state_ == kStateBrowse) OnReturn(button, mask);
             });
  package_->SetVisible(true, kLayoutName);
  package_->SetAnime(0, kLayoutName, 0.0f, true, false, 1.0f, false);
  if (auto* armed = package_->GetNodeSwitch(kLayoutName, "SWArmed"))
    armed->SetSwitchIndex(param_.slotNumber < 0 ? 1 : 0, false);
  if (auto* title = package_->GetNodeText(kLayoutName, "SubTitle"))
    title->SetText(param_.slotNumber < 0 && param_.heading != nullptr ? param_.heading : "", false);
  if (auto* armed = package_->GetNodeText(kLayoutName, "ArmedName"))
    armed->SetTextString(
        param_.slotNumber > 0 ? Language::ToFullWidthNumber(param_.slotNumber, 2, true) : "",
        false);
  auto bind = [this](const char* name, std::function<void()> action) {
    if (auto* button = package_->GetNodeButton(kLayoutName, name)) {
      button->SetButtonEnabled(true);
      button->SetClickCallback([this, action](LayoutAnime::LayoutNodeButton*, unsigned int mask) {
        if (state_ == kStateBrowse && (mask & 1u) != 0) action();
      });
    }
  };
  bind("BtnOK", [this] { Pick(); });
  bind("BtnDefault", [this] { Close(0, param_.defaultTrack, kDecideSound); });
  bind("BtnSabiPlay", [this] { ToggleChorus(); });
  for (int t = 0; t < kTabCount; ++t) {
    bind(kTabButtons[t], [this, t] {
      if (t == tab_ || std::find(tabOrder_.begin(), tabOrder_.end(), t) == tabOrder_.end()) return;
      PlaySe(kTabSound);
      tab_ = t;
      ClearHover();
      ShowTab();
    });
    if (auto* button = package_->GetNodeButton(kLayoutName, kTabButtons[t])) {
      button->SetAutoState(false);
      button->SetCursorEnterCallback([this, t](LayoutAnime::LayoutNodeButton*) {
        if (state_ == kStateBrowse) hoverTab_ = t;
      });
      button->SetCursorLeaveCallback([this, t](LayoutAnime::LayoutNodeButton*) {
        if (hoverTab_ == t) hoverTab_ = -1;
      });
    }
  }
  bind("L1", [this] { StepTab(-1); });
  bind("R1", [this] { StepTab(1); });
  BuildLists();
  if (auto* part = package_->GetNodeBase(kLayoutName, "DLCPart"))
    part->SetVisible(!grids_[kTabObtained].empty(), false);
  const float shift = grids_[kTabObtained].empty() ? 224.0f : 0.0f;
  if (auto* strip = package_->GetNodeBase(kLayoutName, "FolTab")) strip->SetPositionX(shift, false);
  // The strip's plate goes as far right and is as much narrower; its full
  // width is that of the size reference, which is never drawn.
  LayoutAnime::LayoutNodeFillRect* plate = package_->GetNodeFillRect(kLayoutName, "TabBase");
  LayoutAnime::LayoutNodeFillRect* full = package_->GetNodeFillRect(kLayoutName, "TabBaseSize");
  if (plate != nullptr && full != nullptr) {
    full->SetVisible(false, false);
    plate->SetPositionX(shift, false);
    plate->SetSize(std::max(full->GetSize().width - shift, 0.0f), plate->GetSize().height, false);
  }
  BindRows();
  BindPointer();
  // The bar's package is drawn inside the external node: its root goes
  // where the rectangle stands, counted from the external node (the two
  // share their folder).
  LayoutAnime::LayoutNodeFillRect* track = package_->GetNodeFillRect(kLayoutName, "_ScrollBar");
  LayoutAnime::LayoutNodeExternal* external = package_->GetNodeExternal(kLayoutName, "ScrollBar");
  if (track != nullptr && external != nullptr && external->GetPackage() != nullptr) {
    const LayoutAnime::Vec2 at = track->GetPosition();
    const LayoutAnime::Vec2 host = external->GetPosition();
    bar_ = std::make_unique<CommonLayout::CommonScrollBar>(
        track->GetPriority(), at.x - host.x, at.y - host.y, 0, kGridVisibleRows,
        track->GetSize().height, 12.0f, 1.0f, external->GetPackage());
    track->SetVisible(false, true);
  }
  ShowPanels();
  RestoreCursors();
  ShowTab();
  SetInput(false);
}

void EditBGMSelect::DrawnCell(int* column, int* row) const {
  const auto* rows = package_->GetNodeLoop(kLayoutName, "BGM_LoopY");
  const auto* cells = package_->GetNodeLoop(kLayoutName, "BGM_LoopX");
  *row = rows != nullptr ? rows->GetCurrentIndex() : -1;
  *column = cells != nullptr ? cells->GetCurrentIndex() : -1;
}

int EditBGMSelect::DrawnUserRow() const {
  const auto* rows = package_->GetNodeLoop(kLayoutName, "UserLoop");
  return rows != nullptr ? rows->GetCurrentIndex() : -1;
}

void EditBGMSelect::ClearHover() { hoverColumn_ = hoverRow_ = hoverTab_ = -1; }

void EditBGMSelect::BindPointer() {
  auto first = [](unsigned int mask) { return (mask & Input::kFirstPointer) != 0; };
  if (auto* button = package_->GetNodeButton(kLayoutName, "BtnMst")) {
    button->SetCursorEnterCallback([this](LayoutAnime::LayoutNodeButton*) {
      if (state_ != kStateBrowse || tab_ == kTabOwn) return;
      DrawnCell(&hoverColumn_, &hoverRow_);
      PlaySe(kCursorSound);
    });
    button->SetCursorLeaveCallback([this](LayoutAnime::LayoutNodeButton*) {
      // The cells share the button: only the cell left clears the hover.
      int column = -1;
      int row = -1;
      DrawnCell(&column, &row);
      if (column == hoverColumn_ && row == hoverRow_) hoverColumn_ = hoverRow_ = -1;
    });
    button->SetClickCallback([this, first](LayoutAnime::LayoutNodeButton*, unsigned int mask) {
      if (state_ == kStateBrowse && tab_ != kTabOwn && first(mask)) ClickCell();
    });
  }
  if (auto* button = package_->GetNodeButton(kLayoutName, "BtnUser")) {
    button->SetCursorEnterCallback([this](LayoutAnime::LayoutNodeButton*) {
      if (state_ != kStateBrowse || tab_ != kTabOwn) return;
      hoverColumn_ = 0;
      hoverRow_ = DrawnUserRow();
      PlaySe(kCursorSound);
    });
    button->SetCursorLeaveCallback([this](LayoutAnime::LayoutNodeButton*) {
      if (DrawnUserRow() == hoverRow_) hoverColumn_ = hoverRow_ = -1;
    });
    button->SetClickCallback([this, first](LayoutAnime::LayoutNodeButton*, unsigned int mask) {
      if (state_ == kStateBrowse && tab_ == kTabOwn && first(mask)) ClickCell();
    });
  }
  // The own-music tracks' play mark lies over the cursor row of a track
  // list: a press on it keeps the row's own click from counting.
  if (auto* play = package_->GetNodeButton(kLayoutName, "BtnPlay")) {
    play->SetButtonEnabled(true);
    play->SetPressCallback([this, first](LayoutAnime::LayoutNodeButton*, unsigned int mask) {
      if (state_ == kStateBrowse && first(mask)) markPressed_ = true;
    });
    play->SetClickCallback([this, first](LayoutAnime::LayoutNodeButton*, unsigned int mask) {
      if (state_ == kStateBrowse && tab_ == kTabOwn && insideAlbum_ && first(mask) &&
          DrawnUserRow() == trackRow_)
        Preview();
    });
  }
  // The play and chorus marks lie over the cursor cell: a press on them
  // keeps the cell's own click from counting.
  const struct {
    const char* name;
    bool chorus;
  } marks[] = {{"MstPlay", false}, {"BtnSabiFlag", true}};
  for (const auto& m : marks) {
    auto* button = package_->GetNodeButton(kLayoutName, m.name);
    if (button == nullptr) continue;
    button->SetButtonEnabled(true);
    button->SetPressCallback([this, first](LayoutAnime::LayoutNodeButton*, unsigned int mask) {
      if (state_ == kStateBrowse && first(mask)) markPressed_ = true;
    });
    const bool chorus = m.chorus;
    button->SetClickCallback(
        [this, first, chorus](LayoutAnime::LayoutNodeButton*, unsigned int mask) {
          if (state_ != kStateBrowse || tab_ == kTabOwn || !first(mask)) return;
          int column = -1;
          int row = -1;
          DrawnCell(&column, &row);
          const Grid& grid = cursor_[tab_];
          if (column != grid.column || row != grid.row) return;
          if (chorus) {
            ToggleChorus();
          } else {
            Preview();
          }
        });
  }
}

void EditBGMSelect::ClickCell() {
  if (markPressed_) {
    markPressed_ = false;
    return;
  }
  if (hoverRow_ < 0) return;
  if (tab_ == kTabOwn) {
    int& row = insideAlbum_ ? trackRow_ : albumRow_;
    if (hoverRow_ == row) {
      if (!insideAlbum_) Pick();
      return;
    }
    if (hoverRow_ + (insideAlbum_ ? trackScroll_ : albumScroll_) >= UserCount()) return;
    row = hoverRow_;
    if (!insideAlbum_) trackRow_ = trackScroll_ = 0;
  } else {
    Grid& grid = cursor_[tab_];
    if (hoverColumn_ == grid.column && hoverRow_ == grid.row) return;
    if ((hoverRow_ + grid.scroll) * kColumns + hoverColumn_ >=
        static_cast<int>(grids_[tab_].size()))
      return;
    grid.column = hoverColumn_;
    grid.row = hoverRow_;
  }
  PlaySe(kDecideSound);
  ShowTab();
}

void EditBGMSelect::UpdateBar(float dt) {
  if (bar_ == nullptr) return;
  int* row = nullptr;
  int* scroll = nullptr;
  int count = 0;
  int visible = kUserVisibleRows;
  if (tab_ == kTabOwn) {
    row = insideAlbum_ ? &trackRow_ : &albumRow_;
    scroll = insideAlbum_ ? &trackScroll_ : &albumScroll_;
    count = UserCount();
  } else {
    row = &cursor_[tab_].row;
    scroll = &cursor_[tab_].scroll;
    count = GridRows(tab_);
    visible = kGridVisibleRows;
  }
  bar_->Update(*scroll, dt);
  if (state_ != kStateBrowse) return;
  const int top = bar_->CheckInput().resultTop;
  if (top == *scroll || top < 0 || top > std::max(0, count - visible)) return;
  const int index = *row + *scroll;
  *scroll = top;
  *row = Clamp(index - top, 0, visible - 1);
  if (tab_ == kTabOwn) {
    if (!insideAlbum_ && *row + top != index) trackRow_ = trackScroll_ = 0;
  } else {
    Grid& grid = cursor_[tab_];
    const int inRow = std::min(
        kColumns, static_cast<int>(grids_[tab_].size()) - (grid.row + grid.scroll) * kColumns);
    grid.column = std::min(grid.column, inRow - 1);
  }
  ShowTab();
}

namespace {

// The track table entry of an item of a grid tab's list.
Database::MyCharaPart GridEntry(int tab, int item) {
  return tab == EditBGMSelect::kTabSettings ? Database::FindMyCharaPartsEntry(static_cast<int16_t>(
                                                  UserBgm::GetMyCharaTracks()[item].track))
                                            : Database::GetMyCharaPartsEntry(item);
}

std::string LabelOf(const Database::MyCharaPart& entry) {
  const char* label = Database::GetMusicTrackLabel(entry);
  return label != nullptr ? label : "";
}

}  // namespace

std::string EditBGMSelect::GridName(int tab, int index) const {
  if (index < 0 || index >= static_cast<int>(grids_[tab].size())) return {};
  const Database::MyCharaPart entry = GridEntry(tab, grids_[tab][static_cast<size_t>(index)]);
  return entry && entry.GetName() != nullptr ? entry.GetName() : "";
}

std::string EditBGMSelect::GridLabel(int tab, int index) const {
  if (index < 0 || index >= static_cast<int>(grids_[tab].size())) return {};
  return LabelOf(GridEntry(tab, grids_[tab][static_cast<size_t>(index)]));
}

std::string EditBGMSelect::UserRowName(int index) const {
  if (!insideAlbum_) {
    if (index < 0 || index >= static_cast<int>(albums_.size())) return {};
    const std::string& title = albums_[static_cast<size_t>(index)].title;
    return title.empty() ? Message(kUnnamedAlbum) : title;
  }
  const Album& album = albums_[static_cast<size_t>(GetAlbumRow())];
  if (index < 0 || index >= static_cast<int>(album.tracks.size())) return {};
  const int track = album.tracks[static_cast<size_t>(index)];
  if (track < 0) return {};
  const UserBgm::UserMusicEntry& entry = UserBgm::GetUserMusicList()[track];
  return std::string(entry.fileName, strnlen(entry.fileName, sizeof(entry.fileName)));
}

void EditBGMSelect::BindRows() {
  if (auto* cells = package_->GetNodeLoop(kLayoutName, "BGM_LoopX")) {
    cells->SetItemCallback([this](LayoutAnime::LayoutNodeFolder* node) {
      if (tab_ == kTabOwn) return;
      const auto* rows = package_->GetNodeLoop(kLayoutName, "BGM_LoopY");
      const int row = rows != nullptr ? rows->GetCurrentIndex() : 0;
      const int column = node->AsLoop()->GetCurrentIndex();
      const Grid& grid = cursor_[tab_];
      const int index = (row + grid.scroll) * kColumns + column;
      const bool inList = index < static_cast<int>(grids_[tab_].size());
      if (auto* folder = package_->GetNodeBase(kLayoutName, "FolMst"))
        folder->SetVisible(inList, false);
      if (!inList) return;
      // The cell's names draw after its mask and only over it: the
      // cursor's name slides inside its box.
      const int cell = row * kColumns + column + 1;
      for (const char* name : {"MstName_T", "MstName_F", "MstMask"})
        if (auto* n = package_->GetNodeBase(kLayoutName, name)) {
          n->SetPriority(index + 10, false);
          n->SetRenderParameter250(static_cast<uint32_t>(cell));
        }
      const bool atCursor = row == grid.row && column == grid.column;
      if (auto* cursor = package_->GetNodeBase(kLayoutName, "MstCursor"))
        cursor->SetVisible(atCursor, false);
      const bool hovered = row == hoverRow_ && column == hoverColumn_;
      if (auto* button = package_->GetNodeButton(kLayoutName, "BtnMst"))
        button->SetButtonState(atCursor || hovered ? 2 : 0);
      if (auto* play = package_->GetNodeBase(kLayoutName, "FolMstPlay"))
        play->SetVisible(atCursor, false);
      if (auto* chorus = package_->GetNodeBase(kLayoutName, "BtnSabiFlag"))
        chorus->SetVisible(atCursor && tab_ == kTabSettings, false);
      if (auto* name = package_->GetNodeText(kLayoutName, "MstName_F"))
        name->SetTextString(atCursor ? std::string() : GridName(tab_, index), false);
      // The cursor's name runs as the marquee.
      if (auto* names = package_->GetNodeSwitch(kLayoutName, "SWBGMName"))
        names->SetSwitchIndex(atCursor ? 0 : 1, false);
      if (auto* number = package_->GetNodeText(kLayoutName, "MstNum"))
        number->SetTextString(GridLabel(tab_, index), false);
      if (pictures_ == nullptr) pictures_ = std::make_unique<EditBGMPictures>();
      ShowPicture(package_->GetNodeSprite(kLayoutName, "MstLogo"),
                  pictures_->LoadSeriesLogo(
                      TrackSeries(GridEntry(tab_, grids_[tab_][static_cast<size_t>(index)]))));
      if (auto* chorus = package_->GetNodeBase(kLayoutName, "SabiFlag")) {
        const int item = grids_[tab_][static_cast<size_t>(index)];
        chorus->SetVisible(
            tab_ == kTabSettings && UserBgm::GetMyCharaTracks()[item].fromStartPosition != 0,
            false);
      }
    });
  }
  if (auto* rows = package_->GetNodeLoop(kLayoutName, "UserLoop")) {
    rows->SetItemCallback([this](LayoutAnime::LayoutNodeFolder* node) {
      const int row = node->AsLoop()->GetCurrentIndex();
      const int cursor = insideAlbum_ ? trackRow_ : albumRow_;
      const int scroll = insideAlbum_ ? trackScroll_ : albumScroll_;
      if (auto* mark = package_->GetNodeBase(kLayoutName, "UserCursor"))
        mark->SetVisible(row == cursor, false);
      if (auto* button = package_->GetNodeButton(kLayoutName, "BtnUser"))
        button->SetButtonState(row == cursor || row == hoverRow_ ? 2 : 0);
      if (auto* name = package_->GetNodeText(kLayoutName, "UserName_F"))
        name->SetTextString(row == cursor ? std::string() : UserRowName(row + scroll), false);
      if (auto* names = package_->GetNodeSwitch(kLayoutName, "SWUserName"))
        names->SetSwitchIndex(row == cursor ? 0 : 1, false);
      // The play mark on the cursor track, when it has a file to play.
      if (auto* play = package_->GetNodeBase(kLayoutName, "FolUserPlay")) {
        const Album& album = albums_[static_cast<size_t>(GetAlbumRow())];
        const int at = row + scroll;
        const bool playable = insideAlbum_ && row == cursor &&
                              at < static_cast<int>(album.tracks.size()) &&
                              album.tracks[static_cast<size_t>(at)] >= 0;
        play->SetVisible(playable, false);
      }
    });
  }
  for (const char* name : {"BtnMst", "BtnUser"})
    if (auto* button = package_->GetNodeButton(kLayoutName, name)) button->SetAutoState(false);
}

void EditBGMSelect::SetInput(bool enabled) {
  if (returnButton_ != nullptr) returnButton_->SetHitTestEnabled(enabled);
  if (bar_ != nullptr) bar_->enabled = enabled;
  if (!enabled) ClearHover();
}

bool EditBGMSelect::Locate(int32_t key, int* tab, int* index) const {
  const Database::MyCharaPart entry = Database::FindMyCharaPartsEntry(static_cast<int16_t>(key));
  if (!entry || (entry.GetFlags() & Database::MyCharaPart::kNotListed) != 0) return false;
  if ((entry.GetFlags() & Database::MyCharaPart::kSettingsTrack) != 0) {
    const UserBgm::MyCharaTrack* settings = UserBgm::GetMyCharaTracks();
    const std::vector<int>& list = grids_[kTabSettings];
    for (size_t i = 0; i < list.size(); ++i)
      if (settings[list[i]].track == key) {
        *tab = kTabSettings;
        *index = static_cast<int>(i);
        return true;
      }
    return false;
  }
  const std::vector<int>& list = grids_[kTabGame];
  for (size_t i = 0; i < list.size(); ++i)
    if (Database::GetMyCharaPartsEntry(list[i]).GetKey() == key) {
      *tab = kTabGame;
      *index = static_cast<int>(i);
      return true;
    }
  return false;
}

void EditBGMSelect::ShowTrack(const char* name, const char* number, int32_t key, bool own,
                              bool current) {
  const char* sw = current ? "SWSrcNo" : "SWDefNo";
  const char* nameNode = current ? "SrcName" : "DefName";
  const char* numberNode = current ? "SrcNum" : "DefNum";
  auto* text = package_->GetNodeText(kLayoutName, nameNode);
  auto* label = package_->GetNodeText(kLayoutName, numberNode);
  auto* variant = package_->GetNodeSwitch(kLayoutName, sw);
  int tab = -1;
  int index = -1;
  const Database::MyCharaPart entry = Database::FindMyCharaPartsEntry(static_cast<int16_t>(key));
  const bool found = !own && Locate(key, &tab, &index);
  logoKeys_[current ? 0 : 1] = !own && entry ? key : -1;
  if (variant != nullptr) variant->SetSwitchIndex(found && tab == kTabSettings ? 1 : 0, false);
  if (label != nullptr) label->SetText(found ? number : Message(kNoNumber), false);
  if (text == nullptr) return;
  StartMarquee(current ? &currentMarquee_ : &defaultMarquee_, nameNode, name);
  text->SetColor(found || name[0] == '\0' || entry ? kWhite : kRed, false);
  if (!found && entry && entry.GetContentPack() != 0 && variant != nullptr) {
    variant->SetSwitchIndex(5, false);
    if (label != nullptr) label->SetText(number, false);
  }
}

void EditBGMSelect::ShowPanels() {
  // The current assignment.
  const UserBgm::MusicSlot* slot = param_.assignment;
  if (slot != nullptr) {
    const int32_t key = static_cast<int32_t>(slot->Number());
    if (slot->Kind() == UserBgm::kUserTrack) {
      const UserBgm::UserMusicEntry* music = UserBgm::GetUserMusicList();
      const bool valid = slot->active != 0 && key < UserBgm::kUserMusicCount;
      ShowTrack(valid ? music[key].fileName : UserBgm::GetSlotFileName(slot), "", -1, true, true);
      if (!valid)
        if (auto* text = package_->GetNodeText(kLayoutName, "SrcName")) text->SetColor(kRed, false);
    } else {
      const Database::MyCharaPart entry =
          Database::FindMyCharaPartsEntry(static_cast<int16_t>(key));
      int tab = -1;
      int index = -1;
      const bool gone = entry && (entry.GetFlags() & Database::MyCharaPart::kSettingsTrack) != 0 &&
                        !Locate(key, &tab, &index);
      const char* name =
          gone ? Message(kTrackGone) : (entry && entry.GetName() ? entry.GetName() : "");
      ShowTrack(name, LabelOf(entry).c_str(), key, false, true);
      if (gone)
        if (auto* text = package_->GetNodeText(kLayoutName, "SrcName")) text->SetColor(kRed, false);
    }
  }
  const Database::MyCharaPart def =
      Database::FindMyCharaPartsEntry(static_cast<int16_t>(param_.defaultTrack));
  ShowTrack(def && def.GetName() ? def.GetName() : "", LabelOf(def).c_str(), param_.defaultTrack,
            false, false);
}

int EditBGMSelect::GridRows(int tab) const {
  return (static_cast<int>(grids_[tab].size()) + kColumns - 1) / kColumns;
}

int EditBGMSelect::UserCount() const {
  if (!insideAlbum_) return static_cast<int>(albums_.size());
  return static_cast<int>(albums_[static_cast<size_t>(GetAlbumRow())].tracks.size());
}

void EditBGMSelect::ShowTab() {
  if (auto* list = package_->GetNodeSwitch(kLayoutName, "SWList"))
    list->SetSwitchIndex(tab_, false);
  if (auto* numbers = package_->GetNodeSwitch(kLayoutName, "SWMstNo"))
    numbers->SetSwitchIndex(tab_, false);
  if (auto* chorus = package_->GetNodeBase(kLayoutName, "FolSabi"))
    chorus->SetVisible(tab_ == kTabSettings, false);
  if (auto* grid = package_->GetNodeBase(kLayoutName, "BGM_LoopY"))
    grid->SetVisible(tab_ != kTabOwn, false);
  if (auto* user = package_->GetNodeBase(kLayoutName, "UserList"))
    user->SetVisible(tab_ == kTabOwn, false);
  if (tab_ != kTabOwn) {
    if (auto* rows = package_->GetNodeLoop(kLayoutName, "BGM_LoopY"))
      rows->SetLoopCount(std::min(GridRows(tab_), kGridVisibleRows), true);
  } else if (auto* rows = package_->GetNodeLoop(kLayoutName, "UserLoop")) {
    rows->SetLoopCount(std::min(UserCount(), kUserVisibleRows), true);
  }
  if (bar_ != nullptr) {
    const bool grid = tab_ != kTabOwn;
    bar_->SetRange(grid ? GridRows(tab_) : UserCount(), grid ? kGridVisibleRows : kUserVisibleRows,
                   -1.0f, 12.0f, 1.0f);
  }
  ShowHelp();
}

void EditBGMSelect::ShowHelp() {
  ShowInformation(tab_ != kTabOwn ? 305603 : insideAlbum_ ? 305605 : 305604);
}

void EditBGMSelect::ShowLogos(float dt) {
  if (pictures_ == nullptr) pictures_ = std::make_unique<EditBGMPictures>();
  pictures_->Update(dt);
  const char* nodes[2] = {"SrcLogo", "DefLogo"};
  for (int i = 0; i < 2; ++i) {
    const Database::MyCharaPart entry =
        logoKeys_[i] >= 0 ? Database::FindMyCharaPartsEntry(static_cast<int16_t>(logoKeys_[i]))
                          : Database::MyCharaPart();
    ShowPicture(package_->GetNodeSprite(kLayoutName, nodes[i]),
                pictures_->LoadSeriesLogo(TrackSeries(entry)));
  }
}

void EditBGMSelect::Update(BriefingTask::BriefingTaskParam* param) {
  if (package_ == nullptr) return;
  ShowLogos(param != nullptr ? param->deltaTime : 0.0f);
  switch (state_) {
    case kStateOpening:
      if (package_->IsAnimePlaying(kLayoutName)) break;
      state_ = kStateEnable;
      break;
    case kStateEnable:
      SetInput(true);
      ShowHelp();
      state_ = kStateBrowse;
      break;
    case kStateBrowse:
      if (param != nullptr) Browse(param->buttons);
      if (param != nullptr && (param->mouse.triggered & Input::kSecondPointer) != 0 &&
          state_ == kStateBrowse)
        OnReturn(returnButton_, 1);
      break;
    case kStateClosing:
      if (package_->IsAnimePlaying(kLayoutName)) break;
      state_ = kStateDone;
      if (param_.result) param_.result(kind_, number_);
      EndTask(-1, GetReturnId());
      break;
    default:
      break;
  }
  if (state_ == kStateDone) return;
  for (int t = 0; t < kTabCount; ++t)
    if (auto* button = package_->GetNodeButton(kLayoutName, kTabButtons[t]))
      button->SetButtonState(t == tab_ || t == hoverTab_ ? 2 : 0);
  UpdateBar(param != nullptr ? param->deltaTime : 0.0f);
  UpdateMarquees(param != nullptr ? param->deltaTime : 0.0f);
}

void EditBGMSelect::StartMarquee(std::unique_ptr<CommonLayout::ScrollText>* marquee,
                                 const char* node, const std::string& text) {
  LayoutAnime::LayoutNodeText* label = package_->GetNodeText(kLayoutName, node);
  if (label == nullptr) return;
  // The old marquee puts the text back where it rests; a text wider than
  // its box then slides.
  if (*marquee != nullptr) (*marquee)->Reset();
  label->SetTextString(text, false);
  *marquee = std::make_unique<CommonLayout::ScrollText>(label, kMarqueeSpeed, false);
  (*marquee)->SetupWithText(0.0f, text.c_str());
  (*marquee)->Reset();
}

void EditBGMSelect::UpdateMarquees(float dt) {
  std::string name;
  const char* node = "MstName_T";
  if (tab_ == kTabOwn) {
    node = "UserName_T";
    name = insideAlbum_ ? UserRowName(trackRow_ + trackScroll_)
                        : UserRowName(albumRow_ + albumScroll_);
  } else {
    const Grid& grid = cursor_[tab_];
    name = GridName(tab_, (grid.row + grid.scroll) * kColumns + grid.column);
  }
  if (node != cursorNode_ || name != cursorName_) {
    if (cursorMarquee_ != nullptr && node != cursorNode_) {
      cursorMarquee_->Reset();
      cursorMarquee_.reset();
    }
    cursorNode_ = node;
    cursorName_ = name;
    StartMarquee(&cursorMarquee_, node, name);
  }
  for (auto* marquee : {&cursorMarquee_, &currentMarquee_, &defaultMarquee_})
    if (*marquee != nullptr) (*marquee)->Update(dt);
}

void EditBGMSelect::StepTab(int step) {
  const auto at = std::find(tabOrder_.begin(), tabOrder_.end(), tab_);
  const int n = static_cast<int>(tabOrder_.size());
  const int i = static_cast<int>(at - tabOrder_.begin());
  tab_ = tabOrder_[static_cast<size_t>((i + step + n) % n)];
  PlaySe(kTabSound);
  ClearHover();
  ShowTab();
}

bool EditBGMSelect::MoveGrid(const Input::ButtonState& buttons) {
  Grid& grid = cursor_[tab_];
  const int rows = GridRows(tab_);
  if (rows == 0) return false;
  int changed = BriefingTask::MoveCursorIndexScroll(buttons, Input::kUp, Input::kDown, &grid.row,
                                                    &grid.scroll, rows, kGridVisibleRows, true,
                                                    true, false, kCursorSound);
  const int count = static_cast<int>(grids_[tab_].size());
  const int inRow = std::min(kColumns, count - (grid.row + grid.scroll) * kColumns);
  grid.column = std::min(grid.column, inRow - 1);
  changed |= BriefingTask::MoveCursorIndex(buttons, Input::kLeft, Input::kRight, &grid.column,
                                           inRow, true, true, false, kCursorSound);
  return changed != 0;
}

bool EditBGMSelect::MoveUser(const Input::ButtonState& buttons) {
  int& row = insideAlbum_ ? trackRow_ : albumRow_;
  int& scroll = insideAlbum_ ? trackScroll_ : albumScroll_;
  const bool moved = BriefingTask::MoveCursorIndexScroll(buttons, Input::kUp, Input::kDown, &row,
                                                         &scroll, UserCount(), kUserVisibleRows,
                                                         true, true, false, kCursorSound) != 0;
  if (moved && !insideAlbum_) trackRow_ = trackScroll_ = 0;
  return moved;
}

void EditBGMSelect::Browse(const Input::ButtonState& buttons) {
  const uint32_t pressed = buttons.triggered;
  if ((pressed & Input::kLeft1) != 0) return StepTab(-1);
  if ((pressed & Input::kRight1) != 0) return StepTab(1);
  if (tab_ == kTabOwn && insideAlbum_ && (pressed & Input::kCancel) != 0) {
    insideAlbum_ = false;
    PlaySe(kCancelSound);
    ShowTab();
    return;
  }
  if ((pressed & Input::kConfirm) != 0) return Pick();
  if ((pressed & kDefaultMask) != 0) return Close(0, param_.defaultTrack, kDecideSound);
  if ((pressed & kSelectPreviewMask) != 0) return Preview();
  if (tab_ == kTabSettings && (pressed & kChorusMask) != 0) return ToggleChorus();
  if ((pressed & Input::kCancel) != 0) return OnReturn(returnButton_, 1);
  if (tab_ == kTabOwn ? MoveUser(buttons) : MoveGrid(buttons)) ShowTab();
}

void EditBGMSelect::Pick() {
  if (tab_ == kTabOwn) {
    if (!insideAlbum_) {
      PlaySe(kDecideSound);
      insideAlbum_ = true;
      ShowTab();
      return;
    }
    const Album& album = albums_[static_cast<size_t>(GetAlbumRow())];
    const int track = GetTrackRow() < static_cast<int>(album.tracks.size())
                          ? album.tracks[static_cast<size_t>(GetTrackRow())]
                          : -1;
    if (track < 0) return PlaySe(kRefusedSound);
    return Close(3, track, kDecideSound);
  }
  const int index = cursor_[tab_].Index();
  if (index >= static_cast<int>(grids_[tab_].size())) return PlaySe(kRefusedSound);
  const int item = grids_[tab_][static_cast<size_t>(index)];
  if (tab_ == kTabSettings) return Close(2, UserBgm::GetMyCharaTracks()[item].track, kDecideSound);
  Close(1, Database::GetMyCharaPartsEntry(item).GetKey(), kDecideSound);
}

void EditBGMSelect::Close(int kind, int number, const char* sound) {
  kind_ = kind;
  number_ = number;
  PlaySe(sound);
  state_ = kStateClosing;
  SetInput(false);
  package_->SetAnime(0, kLayoutName, 0.0f, true, false, 1.0f, false);
}

void EditBGMSelect::Preview() {
  RestartGuard restart;
  if (tab_ == kTabOwn) {
    if (!insideAlbum_) return;
    const Album& album = albums_[static_cast<size_t>(GetAlbumRow())];
    const int track = album.tracks[static_cast<size_t>(GetTrackRow())];
    if (track >= 0) UserBgm::PlayUserTrack(track);
    return;
  }
  const int index = cursor_[tab_].Index();
  if (index >= static_cast<int>(grids_[tab_].size())) return;
  const int item = grids_[tab_][static_cast<size_t>(index)];
  if (tab_ == kTabSettings) {
    const UserBgm::MyCharaTrack& setting = UserBgm::GetMyCharaTracks()[item];
    UserBgm::PlayMyCharaTrack(setting.track, setting.fromStartPosition != 0);
  } else {
    UserBgm::PlayMyCharaTrack(Database::GetMyCharaPartsEntry(item).GetKey(), false);
  }
}

void EditBGMSelect::ToggleChorus() {
  if (tab_ != kTabSettings) return;
  const int index = cursor_[kTabSettings].Index();
  if (index >= static_cast<int>(grids_[kTabSettings].size())) return;
  UserBgm::MyCharaTrack& setting =
      UserBgm::GetMyCharaTracks()[grids_[kTabSettings][static_cast<size_t>(index)]];
  setting.fromStartPosition = setting.fromStartPosition != 0 ? 0 : 1;
  PlaySe(setting.fromStartPosition != 0 ? kSetSound : kClearedSound);
}

void EditBGMSelect::OnReturn(LayoutAnime::LayoutNodeButton*, uint32_t mask) {
  if ((mask & 1u) == 0 || state_ != kStateBrowse) return;
  Close(-1, -1, kCancelSound);
}

void EditBGMSelect::End() {
  if (package_ == nullptr) return;
  package_->SetVisible(false, kLayoutName);
  // The logos go with the screen.
  for (const char* node : {"MstLogo", "SrcLogo", "DefLogo"})
    ShowPicture(package_->GetNodeSprite(kLayoutName, node), {});
  pictures_.reset();
  SaveCursors();
}

}  // namespace EditBGM
