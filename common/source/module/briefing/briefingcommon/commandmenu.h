#pragma once
// The command pop-up of the management menu: a menu screen over the
// common command list (the resident package "command"). The opener adds
// its entries, opens the list at a place with an answer callback, and adds
// the screen to its manager; the list takes the pad's cursor keys and the
// pointer. A decide (the confirm key, or a click on a row) answers with
// the command under the cursor, a cancel (the cancel key, the pointer's
// second button or the list's close button) with kNone. The screen
// answers once and leaves ending it to the callback (or ends itself when
// there is none).

#include <cstdint>
#include <functional>
#include <memory>

#include "common/source/module/briefing/briefingtask/briefingtaskmanager.h"

namespace CommonLayout {
class CommandMenu;
}

namespace BriefingCommon {

class CommandMenu final : public BriefingTask::BriefingTaskHandler {
 public:
  // What a cancelled list answers.
  static constexpr int32_t kNone = -1;
  static constexpr int32_t kPriority = 2000;
  using Answer = std::function<void(int32_t command)>;

  CommandMenu();
  ~CommandMenu() override;

  // Appends the command with its help text id; a command already listed
  // is not added again.
  void AddEntry(int32_t command, int32_t textId);
  // Places the list and names the callback; call before adding the screen.
  void Open(float x, float y, Answer answer);

  void Update(BriefingTask::BriefingTaskParam* param) override;
  void Draw() override;

  // The list (null before the first entry).
  CommonLayout::CommandMenu* GetMenu() const { return menu_.get(); }
  bool IsAnswered() const { return answered_; }

 private:
  void Reply(int32_t command);

  std::unique_ptr<CommonLayout::CommandMenu> menu_;
  Answer answer_;
  bool answered_ = false;
};

}  // namespace BriefingCommon
