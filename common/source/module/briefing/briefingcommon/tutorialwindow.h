#pragma once
// The tutorial page of the menu modes: a menu screen that shows one
// tutorial in the common tutorial dialog (the package "tutorialDialog"),
// the first time a menu reaches it. A tutorial the player has already
// seen, or one missing from the tutorial table, ends the screen at once,
// so the opener can add the window unconditionally and wait while its
// screen id exists. The dialog marks the tutorial seen as it shows it,
// pages a chained tutorial on to its follower, and the screen ends itself
// when the box has closed (the opener, its return screen, then becomes
// active again).
//
// When the dialog's layout package cannot be loaded the screen ends too,
// leaving the tutorial unseen, so that a menu is never held behind a box
// that cannot come.

#include <cstdint>
#include <memory>

#include "common/source/module/briefing/briefingtask/briefingtaskmanager.h"

namespace CommonLayout {
class TutorialDialog;
}

namespace BriefingCommon {

class TutorialWindow final : public BriefingTask::BriefingTaskHandler {
 public:
  // `layout` is the priority of the dialog's layout root, which puts the
  // box over the opener's layouts.
  TutorialWindow(int32_t tutorialId, uint32_t layout);
  // Releases the dialog's package when the window loaded it.
  ~TutorialWindow() override;

  // Seen or missing: the screen's end is queued at once. Otherwise the
  // dialog's package is requested and the dialog opens on the tutorial.
  void Start() override;
  // Runs the dialog with this screen's input; ends the screen once the
  // box has closed (or its package failed).
  void Update(BriefingTask::BriefingTaskParam* param) override;
  void Draw() override;

  int32_t GetTutorialId() const { return tutorialId_; }
  uint32_t GetLayoutArgument() const { return layout_; }
  // The dialog (null before Start and for a window that ended at once).
  CommonLayout::TutorialDialog* GetDialog() const { return dialog_.get(); }
  // The screen's end is queued.
  bool IsClosed() const { return closed_; }

 private:
  void Close();

  int32_t tutorialId_;
  uint32_t layout_;
  std::unique_ptr<CommonLayout::TutorialDialog> dialog_;
  bool loaded_ = false;
  bool closed_ = false;
};

}  // namespace BriefingCommon
