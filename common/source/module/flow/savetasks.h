#pragma once
// The save and load tasks any screen creates: each makes one save back-end
// job, starts it (the cloud check) and steps it to the end on a worker
// thread of its own, while the screen keeps running frames and polls the
// task. The owner creates the task with new, calls its Update every frame
// (the tasks are not entered into the task tree), asks IsFinished, then
// IsSucceeded and GetErrorCode, and deletes the task; deleting waits for
// the worker thread.
//
// The system-data tasks switch the soft reset off while they exist and
// show a button-less "please wait" dialog ("d00080" loading, "d00130"
// saving) until the owner deletes them. A failed job opens a one-button
// error dialog and the task finishes once the player has answered it:
// "d00580" for the system data (the load does not wait for the answer,
// the boot check shows its own message), "d00930" for a main save, and the
// message text of the error code for a main load. The owner draws the
// task to show its dialogs.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "common/source/system/save/saveloadbasepc.h"
#include "common/source/system/task/basetaskhandler.h"

namespace dav {
class Thread;
}

namespace CommonLayout {
class CommonDialog;
}

namespace SaveLoad {

class SaveLoadSystem : public BaseTaskHandler {
 public:
  enum Kind : int32_t {
    kSystemDataSave = 0,
    kSystemDataLoad = 1,
    kMainDataSave = 2,
    kMainDataLoad = 3,
    kHeaderDelete = 4,
    kInformationRead = 5,
    kTrialDataLoad = 6,
  };

  // Dialogs: priority over every screen.
  static constexpr int32_t kDialogPriority = 111000;

  // Waits for the worker thread, ends and deletes the job, deletes the
  // dialog, and gives the soft reset its earlier state back (system-data
  // tasks).
  ~SaveLoadSystem() override;

  void Start() override {}
  // Updates the dialog; once the job has reached its final step the task
  // finishes, or, when the job failed, shows the error dialog (see above).
  void Update(const TaskUpdateParam& param) override;
  // Draws the dialog when there is one.
  void Draw() override;
  void End() override {}

  virtual bool IsFinished() const { return state_ == kFinished; }
  virtual bool IsSucceeded() const;
  // The job's error code once finished (0: none); the id of the
  // "messagestring" text to show.
  int GetErrorCode() const;
  int32_t GetKind() const { return kind_; }
  // The dialog shown now (waiting or error), null when none.
  CommonLayout::CommonDialog* GetDialog() const { return dialog_.get(); }

 protected:
  enum State : int32_t { kRunning = 0, kShowingError = 1, kFinished = 2 };

  // Takes the job over, starts it and its worker. `lockContext`: the
  // worker holds the renderer's context lock; `keepSoftReset`: the soft
  // reset is off while the task exists; `waitText`: the layout string of
  // the waiting dialog opened once the worker runs (null: none).
  SaveLoadSystem(int32_t kind, SaveLoadBasePC* job, bool lockContext, bool keepSoftReset,
                 const char* waitText = nullptr);
  SaveLoadBasePC* GetJob() const { return job_; }
  // The error dialog's text for the job's error code; null: no dialog
  // (the deletion, header and trial tasks).
  virtual const char* GetErrorText(int code) const;
  // Whether the task waits for the player to answer its error dialog.
  virtual bool WaitsForErrorAnswer() const { return true; }
  // Whether the job's results are all there (main thread, every frame
  // while running): by default once the job has reached its final step.
  virtual bool IsJobDone() const { return job_->IsFinished(); }

 private:
  int32_t kind_;
  dav::Thread* thread_ = nullptr;
  std::unique_ptr<CommonLayout::CommonDialog> dialog_;
  SaveLoadBasePC* job_ = nullptr;
  bool keepsSoftReset_;
  bool softResetWas_ = false;
  int32_t state_ = kRunning;
};

// Once finished, its Update (main thread) switches to the language the
// loaded data asked for.
class SystemDataLoad final : public SaveLoadSystem {
 public:
  SystemDataLoad();
  void Update(const TaskUpdateParam& param) override;

 protected:
  const char* GetErrorText(int code) const override;
  bool WaitsForErrorAnswer() const override { return false; }
};

class SystemDataSave final : public SaveLoadSystem {
 public:
  SystemDataSave();

 protected:
  const char* GetErrorText(int code) const override;
};

// Slot 0: the save without an icon (kind 2); slots 1 to 11 with the
// captured icon (kind 3).
class MainDataLoad final : public SaveLoadSystem {
 public:
  explicit MainDataLoad(int slot);

 protected:
  // The message of the error code (200021, 200930, 200940).
  const char* GetErrorText(int code) const override;
};

class MainDataSave final : public SaveLoadSystem {
 public:
  explicit MainDataSave(int slot);

 protected:
  const char* GetErrorText(int code) const override;
};

// Reads the save information records and icons of slots 0 to 11. It
// finishes once the main thread's job queue has made the icons' textures
// (the frame loop runs it); when the queue has not run them within
// kUploadWait it finishes without them.
class LoadInformationHeader final : public SaveLoadSystem {
 public:
  static constexpr std::chrono::seconds kUploadWait{10};

  LoadInformationHeader();
  bool IsSucceeded() const override { return true; }
  // The slot's 32-byte record once finished; null before or for another
  // slot.
  const uint8_t* GetHeader(int slot) const;
  // True once finished when one of slots 1 to 11 holds a save.
  bool HasManualSave() const;
  // The slot's icon once finished; null when it has none.
  dav::TexturePtr GetIcon(int slot) const;

 protected:
  bool IsJobDone() const override;

 private:
  mutable std::optional<std::chrono::steady_clock::time_point> uploadWaitStart_;
};

// Deletes the save information records of slots 1 to 11 (0 to 11 with
// `all`).
class DeleteMapSaveData final : public SaveLoadSystem {
 public:
  explicit DeleteMapSaveData(bool all);
  bool IsSucceeded() const override { return true; }
};

// The trial version's data import: nothing to do on this platform;
// finished and successful from the start.
class TrialDataLoad final : public SaveLoadSystem {
 public:
  TrialDataLoad();
  bool IsFinished() const override { return true; }
  bool IsSucceeded() const override { return true; }
};

// Orders two save information records by their date and time (year,
// month, day, hour, minute): true when `a` is earlier; a null `a` is
// earlier than any record, and nothing is earlier than a null `b`.
bool IsSaveInfoOlder(const uint8_t* a, const uint8_t* b);

}  // namespace SaveLoad
