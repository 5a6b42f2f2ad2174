#pragma once
// The roster lists of the management menu: the player's units (screen 3),
// warships (8), carrier platforms (11) and option parts (13), drawn on the
// layout "RosterList" of the package "briefingroom" (9 rows a page).
//
// A production screen opens its kind's list on the record it has just
// bought: the cursor starts on that record's row. Up and down (held keys
// repeat) move the cursor within the roster, cancel or the layout's
// "return" button closes the list and hands activity back to the opener.
//
// The base keeps what every kind shares (rows, cursor, paging, the
// layout's loop, the pointer on the rows and the closing); a kind supplies
// its roster: the entries in use, a row's name and its level text, and
// what decide does on the entry under the cursor.
//
// The unit roster opened from the management menu for an operation
// (development, exchange, design) opens that operation's screen for the
// unit under its cursor, suspends itself until the screen ends and then
// shows the roster again as the operation left it. A unit the operation
// has nothing for is refused with "sa00070.hqa".
//
// The pointer: entering a row's button moves the cursor there, a click
// with the first pointer button decides on that row (in the list's own
// update, as a decide press), one with the second closes the list.

#include <cstdint>
#include <string>
#include <vector>

#include "common/source/module/briefing/briefingroom/briefingroomtask.h"
#include "common/source/system/input/inputstate.h"

namespace Military {
struct Machine;
struct OptionPart;
}  // namespace Military

namespace BriefingRoom {

class BriefingListBase : public BriefingRoomTaskHandler {
 public:
  static constexpr const char* kLayoutName = "RosterList";
  static constexpr int32_t kRowsPerPage = 9;
  // Kinds, also the child of the title switch "SWListKind".
  enum Kind : int32_t { kUnits = 0, kWarships = 1, kSfs = 2, kOptionParts = 3 };
  // Modes: 2 opened on a record (a production screen's purchase); the
  // option-part list is opened so with 1.
  enum Mode : int32_t {
    kModeRecord = 2,
    // The unit roster of an operation the management menu opens.
    kModeDesign = 3,
    kModeDevelop = 4,
    kModeExchange = 5,
  };
  enum State : int32_t { kInput = 10, kClosing = 990 };
  // The roster's help lines: browsing, and choosing the unit to develop,
  // to exchange, the first and the second unit of a design.
  static constexpr int32_t kHelp = 301100;
  static constexpr int32_t kHelpDevelop = 301101;
  static constexpr int32_t kHelpExchange = 301102;
  static constexpr int32_t kHelpDesignFirst = 301103;
  static constexpr int32_t kHelpDesignSecond = 301104;

  BriefingListBase(int32_t mode, int32_t kind);
  ~BriefingListBase() override;

  void Start() override;
  void Update(BriefingTask::BriefingTaskParam* param) override;
  void Draw() override {}
  void End() override;
  void OnActivate() override;
  void OnSuspend() override;
  void OnResume() override;
  void OnReturnButton(LayoutAnime::LayoutNodeButton* button, uint32_t mask) override;

  int32_t GetMode() const { return mode_; }
  int32_t GetKind() const { return kind_; }
  int32_t GetState() const { return state_; }
  // The roster entries listed, in roster order.
  const std::vector<int32_t>& GetRows() const { return rows_; }
  // The cursor's row in GetRows, -1 with an empty roster.
  int32_t GetCursor() const { return cursor_; }
  // The roster entry under the cursor, -1 with an empty roster.
  int32_t GetCursorEntry() const;
  int32_t GetPageTop() const { return pageTop_; }

 protected:
  // The roster's entries in use, in order.
  virtual std::vector<int32_t> ReadRows() const = 0;
  // The entry of the record the list was opened on, -1 for none.
  virtual int32_t OpenedEntry() const = 0;
  virtual std::string RowName(int32_t entry) const = 0;
  virtual std::string RowLevel(int32_t entry) const = 0;
  // Decide on the entry under the cursor (-1 with an empty roster);
  // nothing by default.
  virtual void Decide(int32_t /*entry*/) {}
  // Cancel: true when the kind took it; otherwise the list closes.
  virtual bool Cancel() { return false; }
  // The keys a kind reads besides the cursor, decide and cancel.
  virtual void HandleKeys(const Input::ButtonState& /*buttons*/) {}
  // Whether the row of `entry` shows the picked mark.
  virtual bool IsPicked(int32_t /*entry*/) const { return false; }
  // The help line while the list takes input.
  virtual int32_t Help() const;
  // Adds the operation's screen as `id`, active and returning here, and
  // suspends the list until it ends.
  void OpenOperation(BriefingTask::BriefingTaskHandler* screen, int16_t id);
  void ShowRows();
  LayoutAnime::LayAniPackage* RoomPackage() const;

 private:
  void OnRowDraw();
  void MoveCursor(int32_t step);
  void OnRowEnter(int32_t row);
  void OnRowClick(int32_t row, uint32_t mask);
  bool TakesPointer() const;
  void Close();

  int32_t mode_;
  int32_t kind_;
  int32_t state_ = kInput;
  std::vector<int32_t> rows_;
  int32_t cursor_ = -1;
  int32_t pageTop_ = 0;
  // A row was clicked: decided at the next update.
  bool clicked_ = false;
  // An operation's screen was added and has not taken over yet.
  bool opening_ = false;
};

// The unit roster (screen 3). Opened on a record (mode 2) it only
// browses; in mode 4 decide opens the development screen (26) for the
// machine under the cursor, in mode 5 the exchange screen (29, priority 0)
// for its roster index.
class BriefingListUnit : public BriefingListBase {
 public:
  BriefingListUnit(int32_t mode, Military::Machine* machine);

  // The flag byte the last operation's screen wrote back: developed,
  // exchanged or registered.
  uint8_t GetOperationResult() const { return result_; }

 protected:
  std::vector<int32_t> ReadRows() const override;
  int32_t OpenedEntry() const override;
  std::string RowName(int32_t entry) const override;
  std::string RowLevel(int32_t entry) const override;
  void Decide(int32_t entry) override;
  int32_t Help() const override;
  // Each opens its screen for the roster entry (true), or refuses (false).
  bool OpenDevelop(int32_t entry);
  bool OpenExchange(int32_t entry);
  // The design screen (27, priority 200) for units `first` and `second`.
  bool OpenDesign(int32_t first, int32_t second);

  uint8_t result_ = 0;

 private:
  Military::Machine* machine_;
};

// The unit roster in design mode (screen 3, mode 3): the first decide
// picks the first unit (its row shows the mark "ListPicked"), a decide on
// another unit opens the design screen for the picked unit and that one;
// decide on the picked unit or cancel forgets it. The function key opens
// the design list (28, priority 200) of every unit the roster designs;
// opened with `designList` the list opens it at once.
class BriefingListUnitDesign final : public BriefingListUnit {
 public:
  explicit BriefingListUnitDesign(bool designList = false);

  // The picked first unit's roster entry, -1 for none.
  int32_t GetPicked() const { return picked_; }
  void OpenDesignAll();

 protected:
  void Decide(int32_t entry) override;
  bool Cancel() override;
  void HandleKeys(const Input::ButtonState& buttons) override;
  bool IsPicked(int32_t entry) const override { return entry >= 0 && entry == picked_; }
  int32_t Help() const override;

 private:
  int32_t picked_ = -1;
  bool designList_;
};

// The warship roster (screen 8).
class BriefingListWarship final : public BriefingListBase {
 public:
  BriefingListWarship(int32_t mode, Military::Machine* machine);

 protected:
  std::vector<int32_t> ReadRows() const override;
  int32_t OpenedEntry() const override;
  std::string RowName(int32_t entry) const override;
  std::string RowLevel(int32_t entry) const override;

 private:
  Military::Machine* machine_;
};

// The carrier-platform roster (screen 11).
class BriefingListSFS final : public BriefingListBase {
 public:
  BriefingListSFS(int32_t mode, Military::Machine* machine);

 protected:
  std::vector<int32_t> ReadRows() const override;
  int32_t OpenedEntry() const override;
  std::string RowName(int32_t entry) const override;
  std::string RowLevel(int32_t entry) const override;

 private:
  Military::Machine* machine_;
};

// The option-part roster (screen 13); a row's level text is empty.
class BriefingListOParts final : public BriefingListBase {
 public:
  BriefingListOParts(int32_t mode, Military::OptionPart* part);

 protected:
  std::vector<int32_t> ReadRows() const override;
  int32_t OpenedEntry() const override;
  std::string RowName(int32_t entry) const override;
  std::string RowLevel(int32_t entry) const override;

 private:
  Military::OptionPart* part_;
};

}  // namespace BriefingRoom
