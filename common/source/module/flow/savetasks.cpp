#include "common/source/module/flow/savetasks.h"

#include <chrono>
#include <tuple>

#include "common/source/module/commonlayout/commondialog.h"
#include "common/source/module/database/messagetext.h"
#include "common/source/module/flow/savedata.h"
#include "common/source/system/core/appflags.h"
#include "common/source/system/thread/thread.h"
#include "native/log.h"

namespace SaveLoad {

namespace {

constexpr uint32_t kDecideButton = 0x80;
constexpr int8_t kOkValue = 1;
constexpr float kDefaultPosition = CommonLayout::CommonDialog::DefaultPosition;

}  // namespace

SaveLoadSystem::SaveLoadSystem(int32_t kind, SaveLoadBasePC* job, bool lockContext,
                               bool keepSoftReset, const char* waitText)
    : kind_(kind), job_(job), keepsSoftReset_(keepSoftReset) {
  if (keepsSoftReset_) {
    softResetWas_ = Game::IsSoftResetEnabled();
    Game::SetSoftResetEnabled(false);
  }
  if (job_) {
    job_->Start();
    thread_ = RunJobThread(job_, lockContext);
  }
  if (waitText != nullptr) {
    dialog_ = std::make_unique<CommonLayout::CommonDialog>(
        kDialogPriority, false, waitText, kDefaultPosition, kDefaultPosition, true, true);
  }
}

SaveLoadSystem::~SaveLoadSystem() {
  if (thread_) {
    if (thread_->IsJoinable()) Platform::Thread::Join(thread_);
    Platform::Thread::Destroy(thread_);
  }
  if (job_) {
    job_->End();
    delete job_;
  }
  dialog_.reset();
  if (keepsSoftReset_) Game::SetSoftResetEnabled(softResetWas_);
}

void SaveLoadSystem::Update(const TaskUpdateParam& param) {
  const int8_t answer = dialog_ ? dialog_->Update(param) : 0;
  switch (state_) {
    case kRunning: {
      if (!job_) {
        state_ = kFinished;
        return;
      }
      if (!IsJobDone()) return;
      const int code = job_->GetErrorCode();
      const char* text = code != 0 ? GetErrorText(code) : nullptr;
      if (text == nullptr) {
        // The waiting dialog stays until the owner deletes the task.
        state_ = kFinished;
        return;
      }
      if (dialog_) dialog_->ForceInput(0);
      dialog_ = std::make_unique<CommonLayout::CommonDialog>(kDialogPriority, text, kOkValue,
                                                             kDecideButton, kDefaultPosition,
                                                             kDefaultPosition, true, true);
      state_ = WaitsForErrorAnswer() ? kShowingError : kFinished;
      return;
    }
    case kShowingError:
      if (answer != 0) state_ = kFinished;
      return;
    default:
      return;
  }
}

void SaveLoadSystem::Draw() {
  if (dialog_) dialog_->Draw();
}

const char* SaveLoadSystem::GetErrorText(int /*code*/) const { return nullptr; }

bool SaveLoadSystem::IsSucceeded() const { return job_ && IsFinished() && job_->IsSucceeded(); }

int SaveLoadSystem::GetErrorCode() const { return job_ && IsFinished() ? job_->GetErrorCode() : 0; }

SystemDataLoad::SystemDataLoad()
    : SaveLoadSystem(kSystemDataLoad, new DataLoad(kKindSystemData, 0), true, true, "d00080") {}

const char* SystemDataLoad::GetErrorText(int /*code*/) const { return "d00580"; }

void SystemDataLoad::Update(const TaskUpdateParam& param) {
  const bool wasFinished = IsFinished();
  SaveLoadSystem::Update(param);
  if (!wasFinished && IsFinished()) ApplyPendingLanguage();
}

SystemDataSave::SystemDataSave()
    : SaveLoadSystem(kSystemDataSave, new DataSave(kKindSystemData, 0), false, true, "d00130") {}

const char* SystemDataSave::GetErrorText(int /*code*/) const { return "d00580"; }

MainDataLoad::MainDataLoad(int slot)
    : SaveLoadSystem(kMainDataLoad, new DataLoad(slot ? kKindMapData : kKindMainData, slot), false,
                     false) {}

const char* MainDataLoad::GetErrorText(int code) const { return Database::GetMessageText(code); }

MainDataSave::MainDataSave(int slot)
    : SaveLoadSystem(kMainDataSave, new DataSave(slot ? kKindMapData : kKindMainData, slot), true,
                     false) {}

const char* MainDataSave::GetErrorText(int /*code*/) const { return "d00930"; }

LoadInformationHeader::LoadInformationHeader()
    : SaveLoadSystem(kInformationRead, new InformationHeaderLoad(), false, false) {}

bool LoadInformationHeader::IsJobDone() const {
  const auto* job = static_cast<const InformationHeaderLoad*>(GetJob());
  if (!job->IsFinished()) return false;
  if (job->AreIconsUploaded()) return true;
  // The main thread runs the uploads between frames; a loop that runs no
  // job queue must not keep the owner waiting: it goes on without them.
  const auto now = std::chrono::steady_clock::now();
  if (!uploadWaitStart_) uploadWaitStart_ = now;
  if (now - *uploadWaitStart_ < kUploadWait) return false;
  native::Log("## SaveLoad::LoadInformationHeader - the icons were never uploaded\n");
  return true;
}

const uint8_t* LoadInformationHeader::GetHeader(int slot) const {
  if (!IsFinished()) return nullptr;
  return static_cast<const InformationHeaderLoad*>(GetJob())->GetHeader(slot);
}

bool LoadInformationHeader::HasManualSave() const {
  if (!IsFinished()) return false;
  const auto* job = static_cast<const InformationHeaderLoad*>(GetJob());
  for (int slot = 1; slot < kSlotCount; ++slot)
    if (!job->IsSlotAbsent(slot)) return true;
  return false;
}

dav::TexturePtr LoadInformationHeader::GetIcon(int slot) const {
  if (!IsFinished()) return nullptr;
  return static_cast<const InformationHeaderLoad*>(GetJob())->GetIcon(slot);
}

DeleteMapSaveData::DeleteMapSaveData(bool all)
    : SaveLoadSystem(kHeaderDelete, new DataDelete(all), false, false) {}

TrialDataLoad::TrialDataLoad() : SaveLoadSystem(kTrialDataLoad, nullptr, false, false) {}

bool IsSaveInfoOlder(const uint8_t* a, const uint8_t* b) {
  if (!b) return false;
  if (!a) return true;
  auto key = [](const uint8_t* r) {
    return std::make_tuple(r[0] | r[1] << 8, r[2], r[3], r[4], r[5]);
  };
  return key(a) < key(b);
}

}  // namespace SaveLoad
