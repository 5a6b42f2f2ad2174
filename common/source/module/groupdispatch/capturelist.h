#pragma once
// The captured-units panel for letting captures go when new ones would
// overfill the campaign's capture list (after a dispatch returns, or when
// units are delivered straight into the list). It runs the common panel
// over a private filing list: the new captures first, then the campaign's,
// the new ones that do not fit already marked for release. The player
// moves the marks (decide on a cell) until no more must go; a counter
// shows how many still must. Leaving (cancel, the return or delete
// button) asks for confirmation and then releases the marked captures;
// it is refused while some still must go.
//
// The first input frame shows the explanation "d01225" and nothing else.
// The panel opens no command menu. Layout nodes (in "List_Capture"):
// "delete_num_text_white" / "delete_num_text_red" (the counter, white at
// 0), "delete_switch" in each cell (child 1 on a marked entry); "SWBG"
// shows child 0 and "delete_container" is shown.

#include <cstdint>
#include <memory>

#include "common/source/module/commonlayout/capturelist.h"
#include "common/source/module/commonlayout/filingcapturelist.h"

namespace LayoutAnime {
class LayoutNodeText;
}

namespace GroupDispatch {

class GroupDispatchCaptureList final : public CommonLayout::CaptureList {
 public:
  static constexpr const char* kExplanation = "d01225";
  static constexpr const char* kStillToRelease = "d01082";
  static constexpr const char* kConfirmRelease = "d01081";
  static constexpr const char* kMarkSwitch = "delete_switch";
  static constexpr const char* kCounterWhite = "delete_num_text_white";
  static constexpr const char* kCounterRed = "delete_num_text_red";
  static constexpr int kVisibleRows = 6;

  GroupDispatchCaptureList(int32_t priority, CommonLayout::InformationMessage* information);
  ~GroupDispatchCaptureList() override;

  // The new captures; the list marks those that do not fit. The caller
  // keeps the snapshot: what is left in it after the panel has closed is
  // what it files.
  void SetCaptures(std::shared_ptr<CommonLayout::FilingCaptureList::Snapshot> captures);
  // Entries - capacity - marked entries, at least 0.
  int GetStillToRelease() const;
  bool IsAcknowledged() const { return acknowledged_; }
  const CommonLayout::FilingCaptureList& GetCaptures() const { return *captures_; }

  bool Update(const TaskUpdateParam* param) override;
  bool OnPadInput(const Input::ButtonState* buttons) override;
  void Setup() override;
  bool OpenCommandMenu() override { return false; }
  // The entries that stay: entries - marked, at least 0.
  int GetEntryCount() const override;
  int GetVisibleRowCount() const override { return kVisibleRows; }
  void OnCellUpdated(int index) override;
  // Moves the mark of the cursor entry.
  void Decide() override;
  void Cancel() override { Finish(); }
  void OnDeleteButton() override { Finish(); }
  // Refuses while captures still must go; else asks, and on yes releases
  // the marked captures and closes. Nothing while a dialog is open; the
  // explanation before it has been read.
  void Finish();

 private:
  // Shows the explanation once (until it is closed).
  void Explain();

  GroupDispatchCaptureList(int32_t priority, CommonLayout::InformationMessage* information,
                           std::shared_ptr<CommonLayout::FilingCaptureList> captures);

  std::shared_ptr<CommonLayout::FilingCaptureList> captures_;
  bool acknowledged_ = false;
  bool explaining_ = false;
  LayoutAnime::LayoutNodeText* counterWhite_ = nullptr;
  LayoutAnime::LayoutNodeText* counterRed_ = nullptr;
};

}  // namespace GroupDispatch
