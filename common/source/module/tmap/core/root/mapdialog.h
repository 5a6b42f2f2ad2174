#pragma once
// The map's question windows. TMap::CommonDialog (type 18) puts the common
// message box (CommonLayout::CommonDialog) on the map as a task: it feeds
// the box the frame's input, draws it, and ends once the box has an
// answer, which its creator reads (GetResult) when told that the task was
// removed. TMap::PhaseChangeWindow (type 70) asks, through such a dialog,
// whether to end the player's phase while units can still act (message
// 200280 with their count); the phase change reads its answer when the
// window is removed. Main thread only.

#include <cstdint>
#include <memory>
#include <string>

#include "common/source/module/tmap/flow/phasechange.h"

namespace CommonLayout {
class CommonDialog;
}

namespace TMap {

class CommonDialog final : public Task {
 public:
  // The common box's two-button form, its arguments as it takes them.
  CommonDialog(int32_t priority, const char* text, int8_t value1, uint32_t mask1, int8_t value2,
               uint32_t mask2, float x, float y, bool darken, bool fade);
  // The one-button form (a notice the player closes).
  CommonDialog(int32_t priority, const char* text, int8_t value1, uint32_t mask1, float x, float y,
               bool darken, bool fade);
  ~CommonDialog() override;

  void Update(const TaskParam& param) override;
  void Draw(const TaskParam& param) override;
  // The help line is hidden while the box is up.
  void GetInformationMessageId(int32_t* messageId, int32_t* hideCount) override;

  // 0 while open; then 1 for the first button, 2 for the second or a
  // cancel.
  int8_t GetResult() const { return result_; }
  const CommonLayout::CommonDialog& GetDialog() const { return *dialog_; }

 private:
  std::unique_ptr<CommonLayout::CommonDialog> dialog_;
  int8_t result_ = 0;
};

class PhaseChangeWindow final : public PhaseConfirmWindow, public Task::EventListener {
 public:
  static constexpr int32_t kMessageId = 200280;
  static constexpr int32_t kDialogPriority = 3000;

  explicit PhaseChangeWindow(int32_t actable);

  // Once: asks (or, without the message's text, ends unanswered).
  void Update(const TaskParam& param) override;
  // A dialog still up goes with the window (unanswered).
  void Terminate(const TaskParam& param) override;
  void GetInformationMessageId(int32_t* messageId, int32_t* hideCount) override;
  bool IsConfirmed() const override { return confirmed_; }

  bool OnTaskEnd(Task* task) override;
  // The dialog was removed: its first button confirms; the window ends.
  void OnTaskRemoved(Task* task) override;

  // The question's text: the message with its "%d" replaced by `actable`
  // ("%%" gives "%"; any other '%' stays as written).
  static std::string FormatQuestion(const char* message, int32_t actable);

 private:
  int32_t state_ = 0;
  int32_t actable_;
  bool confirmed_ = false;
  CommonDialog* dialog_ = nullptr;  // the root owns it
};

}  // namespace TMap
