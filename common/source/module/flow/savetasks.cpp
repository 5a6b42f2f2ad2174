#include "common/source/module/flow/savetasks.h"

#include <tuple>

#include "common/source/module/flow/savedata.h"
#include "common/source/system/core/appflags.h"
#include "common/source/system/thread/thread.h"

namespace SaveLoad {

SaveLoadSystem::SaveLoadSystem(int32_t kind, SaveLoadBasePC* job, bool lockContext,
                               bool keepSoftReset)
    : kind_(kind), job_(job), keepsSoftReset_(keepSoftReset) {
  if (keepsSoftReset_) {
    softResetWas_ = Game::IsSoftResetEnabled();
    Game::SetSoftResetEnabled(false);
  }
  if (job_) {
    job_->Start();
    thread_ = RunJobThread(job_, lockContext);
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
  if (keepsSoftReset_) Game::SetSoftResetEnabled(softResetWas_);
}

void SaveLoadSystem::Update(const TaskUpdateParam& /*param*/) {
  if (!finished_ && (!job_ || job_->IsFinished())) finished_ = true;
}

bool SaveLoadSystem::IsSucceeded() const { return job_ && finished_ && job_->IsSucceeded(); }

int SaveLoadSystem::GetErrorCode() const { return job_ && finished_ ? job_->GetErrorCode() : 0; }

SystemDataLoad::SystemDataLoad()
    : SaveLoadSystem(kSystemDataLoad, new DataLoad(kKindSystemData, 0), true, true) {}

void SystemDataLoad::Update(const TaskUpdateParam& param) {
  const bool wasFinished = IsFinished();
  SaveLoadSystem::Update(param);
  if (!wasFinished && IsFinished()) ApplyPendingLanguage();
}

SystemDataSave::SystemDataSave()
    : SaveLoadSystem(kSystemDataSave, new DataSave(kKindSystemData, 0), false, true) {}

MainDataLoad::MainDataLoad(int slot)
    : SaveLoadSystem(kMainDataLoad, new DataLoad(slot ? kKindMapData : kKindMainData, slot), false,
                     false) {}

MainDataSave::MainDataSave(int slot)
    : SaveLoadSystem(kMainDataSave, new DataSave(slot ? kKindMapData : kKindMainData, slot), true,
                     false) {}

LoadInformationHeader::LoadInformationHeader()
    : SaveLoadSystem(kInformationRead, new InformationHeaderLoad(), true, false) {}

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
