#include "middleware/mware/aura/lowlevel/mwaura_stmsched.h"

#include <cstring>
#include <mutex>

#include "middleware/mware/base/mw_error.h"

namespace {

struct StmSchedulerState {
  std::mutex lock;
  int32_t references = 0;
  MwAuraStmDeviceRecord* devices = nullptr;
};

StmSchedulerState& Sched() {
  static StmSchedulerState state;
  return state;
}

constexpr float kBaseBufferingTime = 2.0f;

bool StmValidDevice(int32_t device) { return device >= 0 && device < MW_AURA_STM_DEVICES; }

}  // namespace

float mwAuraStmScheduler_CalculateBufferingTime(int64_t max_bps, int32_t streams) {
  if (max_bps <= 0 || streams <= 0) return kBaseBufferingTime;
  const double per_stream = static_cast<double>(max_bps) / streams;
  const double block_time = 8.0 * 32768.0 / per_stream;
  return static_cast<float>(kBaseBufferingTime + (block_time < 8.0 ? block_time : 8.0));
}

int32_t mwAuraStmScheduler_CalculateWorkSize() {
  StmSchedulerState& s = Sched();
  std::lock_guard<std::mutex> hold(s.lock);
  if (s.references > 0) return 0;
  return static_cast<int32_t>(sizeof(MwAuraStmDeviceRecord) * MW_AURA_STM_DEVICES + 8);
}

int32_t mwAuraStmScheduler_Startup(void* work, int32_t work_size) {
  StmSchedulerState& s = Sched();
  std::lock_guard<std::mutex> hold(s.lock);
  if (s.references > 0) {
    ++s.references;
    return MW_RESULT_OK;
  }
  const int32_t need =
      static_cast<int32_t>(sizeof(MwAuraStmDeviceRecord) * MW_AURA_STM_DEVICES + 8);
  if (work == nullptr || work_size < need) return MW_RESULT_INVALID_PARAMETER;
  std::memset(work, 0, static_cast<size_t>(need));
  s.devices = static_cast<MwAuraStmDeviceRecord*>(mwAlignPtr(work, 8));
  for (int32_t i = 0; i < MW_AURA_STM_DEVICES; ++i) {
    s.devices[i].read_unit = MW_AURA_STM_READ_UNIT;
    s.devices[i].buffering_time = kBaseBufferingTime;
  }
  s.references = 1;
  return MW_RESULT_OK;
}

void mwAuraStmScheduler_Shutdown() {
  StmSchedulerState& s = Sched();
  std::lock_guard<std::mutex> hold(s.lock);
  if (s.references <= 0) return;
  if (--s.references == 0) s.devices = nullptr;
}

int32_t mwAuraStmScheduler_IsRunning() {
  StmSchedulerState& s = Sched();
  std::lock_guard<std::mutex> hold(s.lock);
  return s.references > 0 ? 1 : 0;
}

void mwAuraStmScheduler_ExecuteServer() {
  StmSchedulerState& s = Sched();
  std::lock_guard<std::mutex> hold(s.lock);
  if (s.devices == nullptr) return;
  for (int32_t i = 0; i < MW_AURA_STM_DEVICES; ++i) {
    MwAuraStmDeviceRecord& d = s.devices[i];
    d.buffering_time =
        mwAuraStmScheduler_CalculateBufferingTime(static_cast<int64_t>(d.total_bps), d.streams);
  }
}

int32_t mwAuraStmScheduler_AddStream(int32_t device, float bps) {
  StmSchedulerState& s = Sched();
  std::lock_guard<std::mutex> hold(s.lock);
  if (s.devices == nullptr || !StmValidDevice(device) || !(bps >= 0.0f)) return MW_RESULT_NG;
  const uint64_t rate = static_cast<uint64_t>(bps);
  if (rate > MW_AURA_STM_LIMIT_BPS) {
    mwErr_NotifyFormat(MW_ERR_LEVEL_ERROR,
                       "E10092103B:too high streaming bit-rate. (limit total bps is %u. cannot "
                       "start streaming)",
                       static_cast<uintptr_t>(MW_AURA_STM_LIMIT_BPS));
    return MW_RESULT_NG;
  }
  MwAuraStmDeviceRecord& d = s.devices[device];
  d.total_bps += rate;
  ++d.streams;
  if (d.total_bps > MW_AURA_STM_LIMIT_BPS)
    mwErr_NotifyFormat(MW_ERR_LEVEL_WARNING,
                       "W2014080102:Too high streaming bit-rate. (Limit total BPS is %u)",
                       static_cast<uintptr_t>(MW_AURA_STM_LIMIT_BPS));
  return MW_RESULT_OK;
}

void mwAuraStmScheduler_RemoveStream(int32_t device, float bps) {
  StmSchedulerState& s = Sched();
  std::lock_guard<std::mutex> hold(s.lock);
  if (s.devices == nullptr || !StmValidDevice(device)) return;
  MwAuraStmDeviceRecord& d = s.devices[device];
  const uint64_t rate = bps > 0.0f ? static_cast<uint64_t>(bps) : 0;
  d.total_bps = d.total_bps > rate ? d.total_bps - rate : 0;
  if (d.streams > 0) --d.streams;
  if (d.streams == 0) d.total_bps = 0;
}

void mwAuraStmScheduler_ChangeBitRate(int32_t device, float old_bps, float new_bps) {
  StmSchedulerState& s = Sched();
  std::lock_guard<std::mutex> hold(s.lock);
  if (s.devices == nullptr || !StmValidDevice(device)) return;
  MwAuraStmDeviceRecord& d = s.devices[device];
  const uint64_t old_rate = old_bps > 0.0f ? static_cast<uint64_t>(old_bps) : 0;
  const uint64_t new_rate = new_bps > 0.0f ? static_cast<uint64_t>(new_bps) : 0;
  d.total_bps = (d.total_bps > old_rate ? d.total_bps - old_rate : 0) + new_rate;
  if (d.total_bps > MW_AURA_STM_LIMIT_BPS)
    mwErr_NotifyFormat(MW_ERR_LEVEL_WARNING,
                       "W2014080102:Too high streaming bit-rate. (Limit total BPS is %u)",
                       static_cast<uintptr_t>(MW_AURA_STM_LIMIT_BPS));
}

float mwAuraStmScheduler_GetBufferingTime(int32_t device) {
  StmSchedulerState& s = Sched();
  std::lock_guard<std::mutex> hold(s.lock);
  if (s.devices == nullptr || !StmValidDevice(device)) return kBaseBufferingTime;
  return s.devices[device].buffering_time;
}

uint32_t mwAuraStmScheduler_GetReadUnit(int32_t device) {
  StmSchedulerState& s = Sched();
  std::lock_guard<std::mutex> hold(s.lock);
  if (s.devices == nullptr || !StmValidDevice(device)) return MW_AURA_STM_READ_UNIT;
  return s.devices[device].read_unit;
}

int32_t mwAuraStmScheduler_GetStreamCount(int32_t device) {
  StmSchedulerState& s = Sched();
  std::lock_guard<std::mutex> hold(s.lock);
  if (s.devices == nullptr || !StmValidDevice(device)) return 0;
  return s.devices[device].streams;
}
