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
// layout's loop and the closing); a kind supplies its roster: the entries
// in use, a row's name and its level text. The operations a list offers
// on the unit under its cursor hang on the kinds.

#include <cstdint>
#include <string>
#include <vector>

#include "common/source/module/briefing/briefingroom/briefingroomtask.h"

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
  enum Mode : int32_t { kModeRecord = 2 };
  enum State : int32_t { kInput = 10, kClosing = 990 };

  BriefingListBase(int32_t mode, int32_t kind);
  ~BriefingListBase() override;

  void Start() override;
  void Update(BriefingTask::BriefingTaskParam* param) override;
  void Draw() override {}
  void End() override;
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

 private:
  LayoutAnime::LayAniPackage* RoomPackage() const;
  void ShowRows();
  void OnRowDraw();
  void MoveCursor(int32_t step);
  void Close();

  int32_t mode_;
  int32_t kind_;
  int32_t state_ = kInput;
  std::vector<int32_t> rows_;
  int32_t cursor_ = -1;
  int32_t pageTop_ = 0;
};

// The unit roster (screen 3).
class BriefingListUnit final : public BriefingListBase {
 public:
  BriefingListUnit(int32_t mode, Military::Machine* machine);

 protected:
  std::vector<int32_t> ReadRows() const override;
  int32_t OpenedEntry() const override;
  std::string RowName(int32_t entry) const override;
  std::string RowLevel(int32_t entry) const override;

 private:
  Military::Machine* machine_;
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
