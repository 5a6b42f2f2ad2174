#pragma once
// The small screens of the top menu that host a component doing its work
// elsewhere, and end themselves once it has finished (the screen that
// added them then continues):
//   TopMenuSaveLoad (screen 12): the save/load screen, as the full menu
//     (the top screen's save/load row) or straight on the save list (the
//     save prompt after a stage clear);
//   TopMenuTrialLoad (screen 20): the trial-data import the top screen
//     runs as it opens;
//   TopMenuSaveRemove (screen 13): the group-dispatch save process that
//     deals with a tactical-map save before a stage starts; it sets its
//     caller's flag exactly when the process lets the stage start.
// Each hides the help line (background code -3) when it starts.

#include <cstdint>
#include <functional>
#include <memory>

#include "common/source/module/topmenu/topmenutask.h"

namespace SaveLoad {
class SaveLoadLayout;
class TrialDataLoadFromTopMenu;
}  // namespace SaveLoad

namespace TopMenu {

// Screen id of the trial import.
inline constexpr int16_t kScreenTrialLoad = 20;

class TopMenuSaveLoad final : public TopMenuTaskHandler {
 public:
  enum Mode : uint8_t { kMenu = 0, kSavePrompt = 1 };
  enum State : int32_t { kRunning = 0, kEnded = -1 };

  explicit TopMenuSaveLoad(uint8_t mode);
  ~TopMenuSaveLoad() override;

  // Mode 1: the save list at once, without re-reading the slot
  // information and without the help line; mode 0: the full menu.
  void Start() override;
  void Update(BriefingTask::BriefingTaskParam* param) override;
  void Draw() override;

  int32_t GetState() const { return state_; }
  uint8_t GetMode() const { return mode_; }
  SaveLoad::SaveLoadLayout* GetScreen() const { return screen_.get(); }

 private:
  int32_t state_ = kRunning;
  uint8_t mode_;
  std::unique_ptr<SaveLoad::SaveLoadLayout> screen_;
};

class TopMenuTrialLoad final : public TopMenuTaskHandler {
 public:
  enum State : int32_t { kRunning = 0, kEnded = -1 };

  TopMenuTrialLoad();
  ~TopMenuTrialLoad() override;

  void Start() override;
  void Update(BriefingTask::BriefingTaskParam* param) override;
  void Draw() override;

  int32_t GetState() const { return state_; }

 private:
  int32_t state_ = kRunning;
  std::unique_ptr<SaveLoad::TrialDataLoadFromTopMenu> import_;
};

// What the map-save removal screen uses of the group-dispatch save
// process: loading its layouts, starting the process with a completion
// callback and a message, stepping it, its process state (0 idle) and
// its end, which closes its dialog and gives the soft reset back.
class SaveDataService {
 public:
  using Completion = std::function<bool()>;

  virtual ~SaveDataService() = default;
  virtual void SetPriority(int32_t priority) = 0;
  // True while its layouts load.
  virtual bool UpdateLoading(float dt) = 0;
  virtual void Begin(Completion completion, int32_t messageId) = 0;
  virtual void Update(const TaskUpdateParam& param) = 0;
  virtual void StepProcess() = 0;
  virtual int32_t GetProcessState() const = 0;
  virtual bool IsReady() const = 0;
  virtual void Draw() = 0;
  virtual void End() = 0;
};

// The maker of the save process. By default the group-dispatch save
// process with a caution dialog of its own; a factory (tests) replaces
// it, null brings the default back. When the maker gives no process the
// removal screen ends at once.
using SaveDataServiceFactory = std::function<std::unique_ptr<SaveDataService>()>;
void SetSaveDataServiceFactory(SaveDataServiceFactory factory);
// The default process: GroupDispatch::SaveDataService behind the face
// above.
std::unique_ptr<SaveDataService> MakeGroupDispatchSaveService();

class TopMenuSaveRemove final : public TopMenuTaskHandler {
 public:
  enum State : int32_t { kLoading = 0, kProcess = 10, kEnded = -1 };
  static constexpr int32_t kPriority = 400;
  static constexpr int32_t kMessageId = 201160;

  // `mayStart` belongs to the caller: set to 1 by the process's
  // completion callback.
  explicit TopMenuSaveRemove(uint8_t* mayStart);
  ~TopMenuSaveRemove() override;

  void Start() override;
  void Update(BriefingTask::BriefingTaskParam* param) override;
  // The service, once its layout is ready.
  void Draw() override;
  // The service's end.
  void End() override;

  int32_t GetState() const { return state_; }

 private:
  int32_t state_ = kLoading;
  uint8_t* mayStart_;
  std::unique_ptr<SaveDataService> service_;
};

}  // namespace TopMenu
