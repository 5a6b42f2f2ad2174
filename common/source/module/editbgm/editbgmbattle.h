#pragma once
// The music editor's battle music screen (screen 3): the campaign's
// characters as a list of five columns, and for the one under the cursor
// a panel of its six weapon slots. A slot is given a track through the
// pick list (screen 10); slots marked as linked take the same track. The
// assignments are written to the music store at once; the menu saves
// them when the editor is left.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/source/module/editbgm/editbgmtask.h"

namespace BriefingTask {
class BriefingIPOGroupManager;
}  // namespace BriefingTask

namespace CommonLayout {
class CommonScrollBar;
class ScrollText;
}  // namespace CommonLayout

namespace Military {
struct Character;
}

namespace EditBGM {

class EditBGMPictures;

class EditBattleBGM final : public EditBGMTaskHandler {
 public:
  static constexpr const char* kLayoutName = "BattleChara";
  static constexpr int kColumns = 5;
  static constexpr int kVisibleRows = 7;
  static constexpr int kSlots = 6;
  // The pick list's heading.
  static constexpr int32_t kHeading = 109416;
  // The game flags word that keeps the list's cursor between visits:
  // scroll row << 16 | row in the window << 8 | column.
  static constexpr int kWordCursor = 13;
  // The game flags words of the list's three sort keys; with none stored
  // the list goes by level.
  static constexpr int kWordSortKeys = 25;
  static constexpr int32_t kDefaultSortKey = 102210;
  // The sort header: a sub-layout of its own.
  static constexpr const char* kSortLayoutName = "sort_tab";
  // The keys the sort tab offers, with their help lines.
  struct SortOption {
    int32_t key;
    int32_t help;
  };
  static constexpr SortOption kSortOptions[] = {
      {102210, 302200}, {107242, 302180}, {107062, 302190}, {107120, 301230}, {101040, 301880}};
  static constexpr float kMarqueeSpeed = 100.0f;

  enum State : int32_t {
    kStateFade = 0,
    kStateRefresh = 5,
    kStateList = 10,
    kStateSlots = 20,
    kStatePicking = 25,
    kStateSorting = 300,
    kStateLeaving = 990,
    kStateDone = -1,
  };

  struct SlotRow {
    bool linked = false;
    bool atDefault = false;
    bool valid = false;
    int32_t number = 0;
    std::string name;
  };

  EditBattleBGM();
  ~EditBattleBGM() override;

  void Start() override;
  void Update(BriefingTask::BriefingTaskParam* param) override;
  void Draw() override;
  void End() override;
  void OnReturn(LayoutAnime::LayoutNodeButton* button, uint32_t mask) override;

  int32_t GetState() const { return state_; }
  // Roster slots of the listed characters, in roster order.
  const std::vector<int32_t>& GetRoster() const { return roster_; }
  int GetCursor() const { return cursor_; }
  int GetTopRow() const { return top_; }
  // The cursor word as the list keeps it, each field within its bits;
  // and a word read back onto a roster of `count` characters: the cursor
  // index and the top row, inside the roster whatever the word holds.
  static uint32_t PackCursor(int cursor, int top);
  static void UnpackCursor(uint32_t word, int count, int* cursor, int* top);
  int GetSlotCursor() const { return slot_; }
  // The chip (roster position) and the slot row whose mark is under the
  // pointer; -1 when none.
  int GetHoverChip() const { return hoverChip_; }
  int GetHoverMark() const { return hoverMark_; }
  const SlotRow& GetSlotRow(int i) const { return rows_[i]; }
  Military::Character* Current() const;
  // What a chip shows of a character: its name with `showNames`, else the
  // value of the first sort key (the second when the first is 0) as
  // full-width digits; a key without a value shows the name.
  // `isName`: the text is the name.
  static std::string ChipText(const Military::Character& c, const int32_t* keys, bool showNames,
                              bool* isName);
  const std::array<int32_t, 3>& GetSortKeys() const { return sortKeys_; }
  bool IsShowingNames() const { return showNames_; }
  const CommonLayout::CommonScrollBar* GetScrollBar() const { return scrollBar_.get(); }

 private:
  void BindRows();
  // The pointer on the chips and on the slot rows with their play and
  // link marks.
  void BindPointer();
  // The chip and the slot row the layout draws now.
  int DrawnChip() const;
  int DrawnSlot() const;
  // The panel of the character under the cursor opens (refused without
  // one).
  void OpenSlots();
  void CloseSlots();
  void ToggleLink(int slot);
  void Refresh();
  void ListInput(const Input::ButtonState& buttons);
  void SlotInput(const Input::ButtonState& buttons);
  void OpenPicker();
  // The chips and the sort header show (hidden while the pick list is
  // open over them).
  void ShowList(bool on);
  void OnPicked(int kind, int number);
  void Preview();
  void Reset();
  void Leave();
  void ShowHelp();
  // The roster in the campaign list's order.
  void BuildRoster();
  // The sort header: the key in use and the name/value toggle.
  void BindSortHeader();
  void ShowSortHeader();
  void ToggleNames();
  void OpenSortTab();
  void ApplySort(const int32_t* keys, int32_t count);
  // The list's scroll bar, its buttons and the sort buttons follow `on`.
  void SetListInput(bool on);
  // The marquee of the target's name starts again with its text.
  void ShowTarget(const std::string& name);
  void UpdateList(float dt);
  // The cursor chip's marquee starts again when its text changes.
  void UpdateChipMarquee(float dt);
  // The cursor character's picture, cut-in and series logo, as they come.
  void UpdatePanel(float dt);

  int32_t state_ = kStateFade;
  std::vector<int32_t> roster_;
  int cursor_ = 0;
  int top_ = 0;
  int slot_ = -1;
  int32_t ownMusic_ = -1;
  int hoverChip_ = -1;
  int hoverMark_ = -1;
  // A press on a row's play mark: the row's click that follows does not
  // open the pick list.
  bool playPressed_ = false;
  SlotRow rows_[kSlots];
  std::array<int32_t, 3> sortKeys_{};
  bool showNames_ = false;
  std::unique_ptr<CommonLayout::CommonScrollBar> scrollBar_;
  // The list's fade: in as the screen starts, out as it leaves; its value
  // is the alpha of the chip list.
  std::unique_ptr<BriefingTask::BriefingIPOGroupManager> fade_;
  std::unique_ptr<CommonLayout::ScrollText> targetMarquee_;
  // The cursor chip's name or value runs in the marquees' texts.
  std::unique_ptr<CommonLayout::ScrollText> chipMarquees_[2];
  std::string chipText_;
  int chipKind_ = -1;  // -1 none shown yet, 0 name, 1 value
  // The panel's pictures, read while the screen runs.
  std::unique_ptr<EditBGMPictures> pictures_;
  // The character the panel shows, and the one under the cursor with the
  // frames it has been there (the panel follows after more than
  // kPanelChangeFrames).
  static constexpr int kPanelChangeFrames = 4;
  const Military::Character* panelCharacter_ = nullptr;
  const Military::Character* pendingCharacter_ = nullptr;
  int changeFrames_ = 0;
  bool panelStarted_ = false;
};

}  // namespace EditBGM
