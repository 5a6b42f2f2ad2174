#pragma once
// The music editor's track pick list (screen 10): a screen that edits one
// music assignment opens it with the assignment, the track that counts as
// its default, a heading and a result callable. Four tabs: game tracks,
// own-character parts tracks with their "start at the chorus" setting,
// further parts tracks the campaign has obtained (only when there are
// any), and the player's own music by album. The list never writes the
// assignment: it hands (kind, number) back and the caller stores it. The
// one setting it changes in place is the chorus flag of a parts track.
//
// Results: -1 cancelled (number -1); 0 the default (the caller's default
// number); 1 a game track (its key); 2 a parts track with settings (its
// key); 3 an own music file (its index in the user music list).
//
// The cursors are remembered in the game flags' words 142 (tab, tab 0),
// 143 (tab 1), 149 (tab 2), 144 (album list) and 145 (track list).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/source/module/editbgm/editbgmtask.h"

namespace CommonLayout {
class CommonScrollBar;
class ScrollText;
}  // namespace CommonLayout

namespace UserBgm {
struct MusicSlot;
}

namespace EditBGM {

class EditBGMPictures;

class EditBGMSelect final : public EditBGMTaskHandler {
 public:
  static constexpr float kMarqueeSpeed = 100.0f;
  static constexpr const char* kLayoutName = "BGMSelection";
  using Result = std::function<void(int kind, int number)>;

  struct Param {
    const char* heading = nullptr;  // null: empty
    // Negative: the heading is shown; 0: nothing; n: the slot number n.
    int slotNumber = 0;
    const UserBgm::MusicSlot* assignment = nullptr;
    int32_t defaultTrack = 0;
    Result result;
  };

  enum Tab : int { kTabGame = 0, kTabSettings = 1, kTabObtained = 2, kTabOwn = 3, kTabCount = 4 };
  enum State : int32_t {
    kStateOpening = 0,
    kStateEnable = 5,
    kStateBrowse = 10,
    kStateClosing = 900,
    kStateDone = -1,
  };
  static constexpr int kColumns = 3;
  static constexpr int kGridVisibleRows = 4;
  static constexpr int kUserVisibleRows = 13;
  // Game flags words of the remembered cursors.
  static constexpr int kWordTabGame = 142;
  static constexpr int kWordTabSettings = 143;
  static constexpr int kWordTabObtained = 149;
  static constexpr int kWordAlbum = 144;
  static constexpr int kWordTrack = 145;
  // The game tracks that stay hidden until the campaign allows them.
  static constexpr int16_t kTrackAfterCompletion = 31;
  static constexpr int16_t kTrackOfCharacter = 287;
  static constexpr const char* kTrackCharacterSpec = "G5190C00100";
  static constexpr int32_t kUnnamedAlbum = 103590;
  static constexpr int32_t kNoNumber = 100922;
  static constexpr int32_t kTrackGone = 109492;

  struct Album {
    std::string title;        // empty: the unnamed album (message kUnnamedAlbum)
    std::vector<int> tracks;  // indices into the user music list; -1 a placeholder
  };
  struct Grid {
    int column = 0;
    int row = 0;
    int scroll = 0;
    int Index() const { return (row + scroll) * kColumns + column; }
  };

  explicit EditBGMSelect(Param param);
  ~EditBGMSelect() override;

  void Start() override;
  void Update(BriefingTask::BriefingTaskParam* param) override;
  void Draw() override {}
  void End() override;
  void OnReturn(LayoutAnime::LayoutNodeButton* button, uint32_t mask) override;

  int32_t GetState() const { return state_; }
  int32_t GetDefaultTrack() const { return param_.defaultTrack; }
  int GetTab() const { return tab_; }
  const std::vector<int>& GetTabOrder() const { return tabOrder_; }
  // The entries of grid tab 0..2: parts entry indices (tabs 0 and 2) or
  // indices of the parts track settings (tab 1).
  const std::vector<int>& GetGridList(int tab) const { return grids_[tab]; }
  const Grid& GetGrid(int tab) const { return cursor_[tab]; }
  const std::vector<Album>& GetAlbums() const { return albums_; }
  int GetAlbumRow() const { return albumRow_ + albumScroll_; }
  int GetTrackRow() const { return trackRow_ + trackScroll_; }
  bool IsInsideAlbum() const { return insideAlbum_; }
  // The grid cell (column, row of the window) or list row under the
  // pointer; -1 when none.
  int GetHoverColumn() const { return hoverColumn_; }
  int GetHoverRow() const { return hoverRow_; }
  // The bar beside the current list; null without its node.
  const CommonLayout::CommonScrollBar* GetScrollBar() const { return bar_.get(); }

  // The cursor words as the list packs them, each field kept within its
  // bits (a list longer than 255 rows pins the remembered row to the
  // last one the field can hold).
  static uint32_t PackGrid(const Grid& grid, int tab);
  // A word unpacked and clamped to a list of `count` entries.
  static Grid UnpackGrid(uint32_t word, int count);

 private:
  void BuildLists();
  void BindRows();
  // The pointer on the grid cells, the album and track rows, the play
  // and chorus marks of the cursor cell and the tab step buttons.
  void BindPointer();
  // The repetition drawn now: grid (column, row) or list row.
  void DrawnCell(int* column, int* row) const;
  int DrawnUserRow() const;
  // A click on a cell or row: a hovered one that is not the cursor takes
  // the cursor; the cursor row of the album list opens the album.
  void ClickCell();
  void ClearHover();
  // The current list's bar range and its pointer input: a new top row
  // scrolls the list and keeps the cursor in the window.
  void UpdateBar(float dt);
  // The name shown for entry `index` of grid tab `tab`, and for row
  // `index` of the album or track list.
  std::string GridName(int tab, int index) const;
  // The number label of a grid item ("" without one).
  std::string GridLabel(int tab, int index) const;
  std::string UserRowName(int index) const;
  void RestoreCursors();
  void SaveCursors() const;
  void ShowTab();
  void ShowPanels();
  void ShowHelp();
  void Browse(const Input::ButtonState& buttons);
  void StepTab(int step);
  bool MoveGrid(const Input::ButtonState& buttons);
  bool MoveUser(const Input::ButtonState& buttons);
  void Pick();
  void Close(int kind, int number, const char* sound);
  void Preview();
  void ToggleChorus();
  int GridRows(int tab) const;
  int UserCount() const;
  // A track key's place: tab 0 or 1 and the index in that tab's list;
  // false when it is in neither.
  bool Locate(int32_t key, int* tab, int* index) const;
  void ShowTrack(const char* name, const char* number, int32_t key, bool own, bool current);
  void SetInput(bool enabled);
  // The marquees: the name under the cursor (started again when the
  // cursor's name changes), the current and the default track's names.
  void UpdateMarquees(float dt);
  // The marquee on text `node`, started again with `text`.
  void StartMarquee(std::unique_ptr<CommonLayout::ScrollText>* marquee, const char* node,
                    const std::string& text);

  Param param_;
  int32_t state_ = kStateOpening;
  int kind_ = -1;
  int number_ = -1;
  int tab_ = kTabGame;
  std::vector<int> tabOrder_;
  std::vector<int> grids_[3];
  Grid cursor_[3];
  std::vector<Album> albums_;
  int albumRow_ = 0;
  int albumScroll_ = 0;
  int trackRow_ = 0;
  int trackScroll_ = 0;
  bool insideAlbum_ = false;
  int hoverColumn_ = -1;
  int hoverRow_ = -1;
  int hoverTab_ = -1;
  // A press on a mark that lies over a cell: the cell's click that
  // follows is not a cell click.
  bool markPressed_ = false;
  std::unique_ptr<CommonLayout::CommonScrollBar> bar_;
  std::unique_ptr<CommonLayout::ScrollText> cursorMarquee_;
  std::unique_ptr<CommonLayout::ScrollText> currentMarquee_;
  std::unique_ptr<CommonLayout::ScrollText> defaultMarquee_;
  // What the cursor's marquee shows, and on which node.
  std::string cursorName_;
  const char* cursorNode_ = nullptr;
  // The tracks' series logos; the keys of the current and the default
  // track whose logos show (-1: none, as for an own music track).
  std::unique_ptr<EditBGMPictures> pictures_;
  int32_t logoKeys_[2] = {-1, -1};
  void ShowLogos(float dt);
};

}  // namespace EditBGM
