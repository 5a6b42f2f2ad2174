#pragma once
// The completion bonus ceremony of the top menu (screen 4): once per
// campaign, after the campaign was completed and its final stage cleared
// (progress word 80 = 1), the top menu opens with two messages, a
// tutorial page, the reveal of the bonus unit with a sound and a jingle,
// and then the unit itself, which joins the unit list, or, when the list
// is full, is paid out as capital. The unit is then offered to the list of
// new acquisitions, which the new-acquisition notice shows next.
//
// Word 80 becomes 2 as the screen starts, so the ceremony runs once even
// when it is interrupted.
//
// The messages are the screen's own common dialog, drawn over the reveal;
// the tutorial page is the common tutorial window, added as screen 16
// while the screen waits for it.

#include <cstdint>
#include <memory>

#include "common/source/module/topmenu/topmenutask.h"

namespace CommonLayout {
class CommonDialog;
class TutorialDialog;
}  // namespace CommonLayout

namespace TopMenu {

class TopAllClearBonus final : public TopMenuTaskHandler {
 public:
  static constexpr int kBonusWord = 80;
  static constexpr const char* kRevealLayout = "GetDragon";
  static constexpr const char* kBackdropLayout = "GetDragonBG";
  static constexpr int32_t kTutorialId = 600910;
  static constexpr const char* kRevealSound = "sf91250.hqa";
  static constexpr const char* kJingle = "data/sound/jingle/QZ2JIN023.hqa";
  static constexpr const char* kPaidOutSound = "sa00070.hqa";
  static constexpr int kJingleFrame = 60;
  static constexpr int32_t kDialogPriority = 2000;
  // The tutorial window's layout argument: its box over the reveal.
  static constexpr uint32_t kTutorialLayout = 4096;

  enum State : int32_t {
    kFirstMessage = 0,
    kTutorial = 10,
    kSecondMessage = 20,
    kEntrance = 30,
    kReveal = 40,
    kJingleWait = 41,
    kWaitDecide = 45,
    kOffer = 46,
    kFadeOut = 50,
    kWait = 100,
    kDone = -1,
    kEnded = -2,  // the end is queued
  };

  TopAllClearBonus();
  ~TopAllClearBonus() override;

  // Word 80 not 1 or no package: the screen ends at once; word 80 = 2 in
  // any case. Otherwise the entrance is selected, the backdrop loops and
  // the task's fade is cleared at once.
  void Start() override;
  void Update(BriefingTask::BriefingTaskParam* param) override;
  void Draw() override;
  // Hides both layouts.
  void End() override;

  int32_t GetState() const { return state_; }
  CommonLayout::CommonDialog* GetDialog() const { return dialog_.get(); }
  // The dialog of the tutorial window (screen 16) while it is up.
  CommonLayout::TutorialDialog* GetTutorial() const;

 private:
  void ShowDialog(const char* message, int32_t next);
  // The unit joins the unit list, or it is paid out (with a message).
  void Grant();

  int32_t state_ = kFirstMessage;
  int32_t next_ = kFirstMessage;
  std::unique_ptr<CommonLayout::CommonDialog> dialog_;
};

}  // namespace TopMenu
