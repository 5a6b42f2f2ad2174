#pragma once
// Saves the campaign after a change made outside the tactical map. A main
// save there replaces a mid-map save, so the service first reads the save
// information headers and, when one of the map slots (1..11) holds a save,
// asks through the "caution" dialog whether it may be deleted:
//
//   0 idle -> Begin -> 1 reading the headers
//   1 -> (no map save) 3 calling back -> (callback true and save after)
//        4 saving the main data -> 0
//   1 -> (map save, answered yes) 2 deleting it -> 3
//   1 -> (map save, answered otherwise) 0, without callback or save
//   SaveMain: from any state straight to 4.
//
// The file work runs on the save/load tasks' worker threads; the service
// polls them from the main thread, one step per Process call. While it
// is busy it shows the "group_dispatch_save_process" layout and keeps the
// soft reset switched off; Stop gives back the setting it found.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "common/source/system/task/basetaskhandler.h"
#include "common/source/utility/drawing/layoutanime/design.h"

namespace SaveLoad {
class DeleteMapSaveData;
class LoadInformationHeader;
class MainDataSave;
}  // namespace SaveLoad

namespace GroupDispatch {

class DialogService;

class SaveDataService : public Design::LayoutBase {
 public:
  static constexpr const char* kLayoutName = "group_dispatch_save_process";
  static constexpr const char* kCautionName = "caution";
  static constexpr const char* kSaveFailed =
      "## SaveDataService::Process - the main data could not be saved\n";
  enum State : int32_t {
    kIdle = 0,
    kReadingHeaders = 1,
    kDeletingMapSave = 2,
    kCallingBack = 3,
    kSaving = 4,
  };
  // Called once the map save is dealt with; true lets the save follow.
  using Callback = std::function<bool()>;

  SaveDataService();
  ~SaveDataService() override;

  // Also steps the dialog service's loading; true while anything loads.
  bool UpdateLoading(float dt) override;
  // The own dialogs' update when started, then the layout's.
  bool Update(const TaskUpdateParam& param) override;
  // Only while busy: the current dialog (own dialogs), then the layout.
  void Draw() override;
  const char* GetPackageName() const override { return kLayoutName; }
  const char* GetLayoutName() const override { return kLayoutName; }
  // Animation 0 plays looped from its start.
  void OnReady(LayoutAnime::LayAniObject* layout) override;
  // The root node takes the layout priority.
  void ApplyToRoot(LayoutAnime::LayAniObject* layout) override;

  // Uses `service` (its "caution" dialog) and remembers the soft reset
  // setting to give back at Stop.
  void SetDialogService(std::shared_ptr<DialogService> service);
  // A service of its own with a caution dialog at `priority`; the layout
  // goes one above it.
  void StartDialogs(int32_t priority);
  // Ends the own dialogs and gives the remembered soft reset back.
  void Stop();
  void SetLayoutPriority(int32_t priority) { layoutPriority_ = priority; }
  int32_t GetLayoutPriority() const { return layoutPriority_; }

  // The two forms of Begin: the caution dialog shows the kind's message
  // (GroupDispatchCautionDialog::SetKind), or the message id with OK and
  // Cancel.
  void BeginWithKind(Callback callback, int32_t cautionKind, bool saveAfter);
  void BeginWithMessage(Callback callback, int32_t messageId, bool saveAfter);
  // Straight to saving the main data.
  void SaveMain();
  // The "caution" dialog is current or waits on the stack.
  bool IsCautionShown() const;
  // One step; false when idle (or the layout has not finished loading).
  bool Process(const TaskUpdateParam& param);
  // True when this leaves the service idle with no caution shown.
  bool ChangeState(int32_t state);

  int32_t GetState() const { return state_; }
  // The last main save failed: the campaign's changes are not on disk.
  // Cleared by the next successful save.
  bool HasUnsavedChanges() const { return unsaved_; }
  DialogService* GetDialogService() const { return dialogs_.get(); }

 private:
  void Begin(Callback callback, std::optional<int32_t> kind, std::optional<int32_t> messageId,
             bool saveAfter);
  // Soft reset on when arriving idle, off when leaving it, each only while
  // no caution is shown.
  void FollowSoftReset(bool leaving, bool arriving);
  void ShowCaution();
  void OnCautionClosed();
  void CreateTask(int32_t state);

  std::shared_ptr<DialogService> dialogs_;
  bool ownDialogs_ = false;
  int32_t state_ = kIdle;
  std::optional<int32_t> cautionKind_;
  std::optional<int32_t> cautionMessageId_;
  bool saveAfter_ = false;
  Callback callback_;
  std::unique_ptr<SaveLoad::LoadInformationHeader> headers_;
  std::unique_ptr<SaveLoad::DeleteMapSaveData> delete_;
  std::unique_ptr<SaveLoad::MainDataSave> save_;
  int32_t layoutPriority_ = 0;
  bool keptSoftReset_ = false;
  bool unsaved_ = false;
};

}  // namespace GroupDispatch
