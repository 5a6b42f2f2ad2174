#pragma once
// The dispatch state of each of the player's four groups as the
// management menu shows and controls it: one small form per group on the
// package "data/layout/group_dispatch/group_dispatch_state.zip", whose
// three layouts stand for a group that is out ("group_dispatch_state_
// working": the situation row and the abort command), one that is back
// ("group_dispatch_state_returned": also the report command) and one that
// is set for a sortie ("group_dispatch_state_sortie": the sortie-cancel
// command). A group that is neither out nor set for a sortie shows nothing.
//
// GroupStateController owns the four forms, one shared image of the
// package, a dialog service of its own (a "caution" and a "confirm"
// dialog) and a save data service that writes the campaign after an
// abort. Only the highlighted form takes the buttons (0x8000 abort on a
// group out or back, 0x2 the report of a group back, 0x8000 the sortie
// cancel) and the clicks on its command buttons. A question goes:
//   result 1 (asked) -> confirm dialog open (busy) -> yes: abort saved
//   (busy, then done) / sortie cancel: result 3 for one frame.
// A report asked for gives result 2; the menu then leaves for the dispatch
// scene. Main thread only.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "common/source/module/groupdispatch/dispatchrecord.h"
#include "common/source/utility/drawing/layoutanime/design.h"

namespace GroupDispatch {

class DialogService;
class GroupDispatchCautionDialog;
class GroupDispatchConfirmDialog;
class SaveDataService;
class SituationItem;

class GroupDispatchGroupState final : public Design::ComponentBase {
 public:
  static constexpr const char* kPackageName = "group_dispatch_state";
  static constexpr const char* kWorkingLayout = "group_dispatch_state_working";
  static constexpr const char* kReturnedLayout = "group_dispatch_state_returned";
  static constexpr const char* kSortieLayout = "group_dispatch_state_sortie";
  static constexpr int32_t kClipValue = 50;
  // Buttons of the newly pressed word.
  static constexpr uint32_t kAbortButton = 0x8000;
  static constexpr uint32_t kReportButton = 0x2;
  enum Result : int32_t { kNone = 0, kAbort = 1, kReport = 2, kSortieCancel = 3 };

  // Group 0..3; the package is read from `image` (`size` bytes), which
  // the caller keeps until the form has gone.
  GroupDispatchGroupState(int32_t group, const uint8_t* image, size_t size);
  ~GroupDispatchGroupState() override;

  // Once the package has loaded (or failed) the form is ready and binds
  // all three layouts.
  bool UpdateLoading(float dt) override;
  // The state again from the state observer, the situation row's texts,
  // then the layout's update and the input.
  bool Update(const TaskUpdateParam& param) override;
  // Nothing for a group neither out nor set for a sortie; otherwise the
  // layout of the state with the form's priority, position and alpha.
  void Draw() override;
  const char* GetPackageName() const override { return kPackageName; }
  const char* GetLayoutName() const override;
  void OnReady(LayoutAnime::LayAniObject* layout) override;
  void OnInput(float dt, Design::ButtonInput* input) override;
  void ResetInputFlags() override;

  void SetHighlight(bool highlight);
  void SetSortie(bool sortie) { sortie_ = sortie; }
  void SetAbortAvailable(bool available);
  void SetSortieCancelAvailable(bool available);
  // The pointer input of all three layouts.
  void SetPointerInput(bool enable) { SetPackageInput(enable); }
  // Called when the pointer enters one of the form's command buttons (the
  // menu highlights the form under the pointer).
  void SetPointerEnterCallback(std::function<void()> callback) {
    onPointerEnter_ = std::move(callback);
  }

  int32_t GetGroup() const { return group_; }
  int32_t GetState() const { return state_; }
  int32_t GetFormResult() const { return result_; }
  bool IsHighlighted() const { return highlight_; }
  bool IsSortie() const { return sortie_; }
  bool IsAbortAvailable() const { return abortAvailable_; }
  bool IsSortieCancelAvailable() const { return sortieCancelAvailable_; }
  // Something to draw: out, back, or set for a sortie.
  bool HasContent() const;

 private:
  void BindButton(const char* layout, const char* node, int32_t result);
  void ShowNode(const char* layout, const char* node, bool visible);
  void ApplyAvailability();
  SituationItem* CurrentItem() const;

  int32_t group_;
  int32_t state_ = 0;
  int32_t result_ = kNone;
  // A command button clicked since the last update.
  int32_t clicked_ = kNone;
  bool highlight_ = false;
  bool sortie_ = false;
  bool abortAvailable_ = true;
  bool sortieCancelAvailable_ = true;
  std::unique_ptr<SituationItem> working_;
  std::unique_ptr<SituationItem> returned_;
  std::function<void()> onPointerEnter_;
};

class GroupStateController {
 public:
  static constexpr int32_t kForms = kGroupCount;
  // Dialogs draw this far above the highest form, the save mark further.
  static constexpr int32_t kDialogPriority = 20000;
  static constexpr int32_t kSavePriority = 20100;
  // The confirm dialog's questions: its kinds and their messages.
  static constexpr int32_t kAbortKind = 1;
  static constexpr int32_t kAbortWithItemsKind = 2;
  static constexpr int32_t kSortieCancelKind = 4;
  static constexpr int32_t kAbortMessage = 200770;
  static constexpr int32_t kAbortWithItemsMessage = 200790;
  static constexpr int32_t kSortieCancelMessage = 200222;
  // The caution the save asks when a mid-map save would be replaced.
  static constexpr int32_t kAbortCautionKind = 4;
  enum Result : int32_t { kNone = 0, kAsked = 1, kReportAsked = 2, kSortieCancelled = 3 };

  GroupStateController();
  ~GroupStateController();
  GroupStateController(const GroupStateController&) = delete;
  GroupStateController& operator=(const GroupStateController&) = delete;

  // Holds the chip service, registers the dialogs, reads the package and
  // makes the four forms: form 0 open and highlighted, the others hidden.
  void Start();
  // Deletes the forms and the package image, lets go of the chip service.
  void Finalize();
  // True while a dialog or a form still loads.
  bool UpdateLoading(float dt);
  // True while a question or a save runs, or when a form took the input.
  bool Update(const TaskUpdateParam& param);
  void Draw();
  // Readable until the next Update.
  int32_t GetResult() const { return result_; }
  // The group whose form gave the last non-zero result.
  std::optional<int32_t> GetResultGroup() const { return resultGroup_; }
  bool IsDispatched(int32_t group) const { return IsGroupDispatched(group); }
  // A question is open or its answer is being saved.
  bool IsBusy() const;

  void SetHighlight(std::optional<int32_t> group);
  void SetVisible(int32_t group, bool visible);
  void SetAbortAvailable(bool available);
  void SetSortie(int32_t group, bool sortie);
  void SetSortieCancelAvailable(int32_t group, bool available);
  void SetPosition(int32_t group, const dav::math::Vector2& position);
  void SetAlphaScale(float scale);
  void SetPriority(int32_t priority);

  // Null before Start, after Finalize or for a bad index.
  GroupDispatchGroupState* GetForm(int32_t group) const;
  DialogService* GetDialogService() const { return dialogs_.get(); }
  GroupDispatchConfirmDialog& GetConfirmDialog() const { return *confirm_; }
  SaveDataService& GetSaveService() const { return *save_; }

 private:
  void AskAbort(const GroupDispatchGroupState& form);
  void AskSortieCancel(const GroupDispatchGroupState& form);
  void SetPointerInput(bool enable);

  std::array<std::unique_ptr<GroupDispatchGroupState>, kForms> forms_;
  uint8_t* image_ = nullptr;
  uint32_t imageSize_ = 0;
  bool holdsChips_ = false;
  int32_t result_ = kNone;
  std::optional<int32_t> resultGroup_;
  int32_t pending_ = 0;
  std::shared_ptr<DialogService> dialogs_;
  std::shared_ptr<GroupDispatchCautionDialog> caution_;
  std::shared_ptr<GroupDispatchConfirmDialog> confirm_;
  std::unique_ptr<SaveDataService> save_;
};

}  // namespace GroupDispatch
