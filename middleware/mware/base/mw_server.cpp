#include "middleware/mware/base/mw_server.h"

#include <cmath>
#include <cstring>
#include <mutex>

#include "middleware/mware/base/mw_atomic.h"
#include "middleware/mware/base/mw_error.h"
#include "middleware/mware/base/mw_timer.h"

// ---- Server thread objects --------------------------------------------

namespace {

void ServerThreadMain(void* arg) { mwThreadLoop_Main(static_cast<MwServer*>(arg)); }

}  // namespace

void mwThreadLoop_Main(MwServer* server) {
  __atomic_store_n(&server->thread_id, mwThread_GetCurrentThreadId(), __ATOMIC_SEQ_CST);
  mwAtomic_Store(&server->started, 1);
  const MwServerParams& p = server->params;
  if (p.start != nullptr) p.start(p.hook_value);
  int32_t again = 0;
  while (mwAtomic_Load(&server->stop) == 0) {
    if (again == 0 && p.wait != nullptr) {
      p.wait(p.wait_value);
      if (mwAtomic_Load(&server->stop) != 0) break;
    }
    again = p.execute(p.execute_value);
  }
  if (p.end != nullptr) p.end(p.hook_value);
  mwAtomic_Store(&server->stopped, 1);
  mwEvent_Signal(server->stopped_event);
}

MwServer* mwServer_Create(void* memory, size_t size, const MwServerParams* params) {
  if (memory == nullptr || params == nullptr || params->execute == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2024100107", MW_RESULT_INVALID_PARAMETER);
    return nullptr;
  }
  memset(memory, 0, size);
  MwServer* server = static_cast<MwServer*>(mwAlignPtr(memory, 8));
  if (reinterpret_cast<uint8_t*>(server) + sizeof(MwServer) >
      static_cast<uint8_t*>(memory) + size) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2024100108", MW_RESULT_INVALID_PARAMETER);
    return nullptr;
  }
  server->params = *params;
  server->params.settings = nullptr;  // not kept: the caller's record need not outlive the call
  server->stopped_event =
      mwEvent_Create(server->stopped_event_work, sizeof server->stopped_event_work);
  if (server->stopped_event == nullptr) {
    memset(server, 0, sizeof(MwServer));
    return nullptr;
  }
  server->thread = mwThread_Create(&server->thread_record, sizeof server->thread_record,
                                   ServerThreadMain, server, params->name, params->settings);
  if (server->thread == nullptr) {
    mwEvent_Destroy(server->stopped_event);
    memset(server, 0, sizeof(MwServer));
    return nullptr;
  }
  return server;
}

void mwServer_Destroy(MwServer* server) {
  if (server == nullptr || server->thread == nullptr) return;
  mwAtomic_Store(&server->stop, 1);
  // The thread's wait function may swallow a wake given just before it
  // waits, so the wake is repeated until the loop has ended; the end itself
  // is waited for on the stopped event, not in sleeps.
  while (mwAtomic_Load(&server->stopped) == 0) {
    mwServer_Signal(server);
    mwEvent_WaitTimeout(server->stopped_event, 10);
  }
  mwThread_Destroy(server->thread);
  mwEvent_Destroy(server->stopped_event);
  memset(server, 0, sizeof(MwServer));
}

void mwServer_Signal(MwServer* server) {
  if (server != nullptr && server->params.wake != nullptr)
    server->params.wake(server->params.wake_value);
}

uint32_t mwServer_GetThreadId(const MwServer* server) {
  return server != nullptr ? __atomic_load_n(&server->thread_id, __ATOMIC_SEQ_CST) : 0;
}

int32_t mwServer_SetPriority(MwServer* server, int32_t priority) {
  if (server == nullptr || server->thread == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2024100109", MW_RESULT_INVALID_PARAMETER);
    return MW_RESULT_INVALID_PARAMETER;
  }
  return mwThread_SetPriority(server->thread, priority);
}

// ---- Pacing of a timer-driven server ---------------------------------

namespace {

constexpr int32_t kMaxOverrunsInARow = 5;
constexpr float kLongestSleepMs = 1000.0f;

uint32_t PacingClockMs() { return static_cast<uint32_t>(mwTimer_GetMilliseconds()); }

}  // namespace

void mwServer_InitPacing(MwServerPacing* pacing, float interval_ms) {
  pacing->interval_ms = interval_ms;
  pacing->last_wake_ms = PacingClockMs();
  pacing->carried_ms = 0.0f;
  pacing->overruns = 0;
}

void mwServer_SleepCallback(void* value) {
  MwServerPacing* pacing = static_cast<MwServerPacing*>(value);
  const uint32_t now = PacingClockMs();
  const uint32_t elapsed = static_cast<uint32_t>(mwTimer_Elapsed(pacing->last_wake_ms, now));
  float d = pacing->interval_ms - static_cast<float>(elapsed) - pacing->carried_ms;
  if (d <= 0.0f) {
    if (pacing->overruns < kMaxOverrunsInARow) {
      ++pacing->overruns;
      d = 0.0f;
    } else {
      d = pacing->interval_ms;
      pacing->overruns = 0;
    }
  } else {
    pacing->overruns = 0;
  }
  const uint32_t ms = static_cast<uint32_t>(std::fmin(d, kLongestSleepMs) + 0.5f);
  if (pacing->sleep != nullptr) {
    pacing->sleep(ms);
  } else {
    mwThread_Sleep(ms);
  }
  const uint32_t after = PacingClockMs();
  pacing->last_wake_ms = after;
  pacing->carried_ms = static_cast<float>(static_cast<uint32_t>(mwTimer_Elapsed(now, after))) -
                       static_cast<float>(ms);
}

int32_t mwServer_ExecuteCallback(void*) {
  mwSvm_ExecuteFunctions();
  return 0;
}

// ---- Server manager --------------------------------------------------

namespace {

constexpr float kDefaultFrequency = 60.0f;

struct SvmState {
  std::mutex init_mutex;  // Initialize / Finalize
  int32_t use_count = 0;  // atomic
  int32_t thread_model = -1;
  int32_t drive_type = 0;
  // cs guards the pending slots, the changed flag and the frequency and is
  // held only briefly; run_cs serialises runs and guards the active slots.
  alignas(8) unsigned char cs_memory[MW_CS_WORK_SIZE];
  MwCs* cs = nullptr;
  alignas(8) unsigned char run_cs_memory[MW_CS_WORK_SIZE];
  MwCs* run_cs = nullptr;
  MwSvmServerFunc active[MW_SVM_NUM_SLOTS] = {};
  MwSvmServerFunc pending[MW_SVM_NUM_SLOTS] = {};
  int32_t changed = 0;
  alignas(8) unsigned char server_memory[MW_SERVER_WORK_SIZE];
  MwServer* server = nullptr;
  alignas(8) unsigned char event_memory[MW_EVENT_WORK_SIZE];
  MwEvent* event = nullptr;
  // Signalled by a run that takes slot changes over.
  alignas(8) unsigned char taken_memory[MW_EVENT_WORK_SIZE];
  MwEvent* taken = nullptr;
  // Frequency (changed under cs) and pacing. The pacing belongs to the
  // server thread once it runs; a new frequency reaches it through
  // restart_pacing, under cs.
  float frequency = kDefaultFrequency;
  float period_ms = 1000.0f / kDefaultFrequency;
  int32_t frequency_set = 0;
  int32_t restart_pacing = 0;
  MwServerPacing pacing{};
  int32_t priority_setting = 2;
  uint64_t affinity_setting = 0;
};

SvmState& Svm() {
  static SvmState state;
  return state;
}

// Depth of server runs on this thread (a server function that unregisters
// itself or another must not wait for its own run).
thread_local int t_run_depth = 0;

void SvmEventWait(void* value) { mwEvent_Wait(static_cast<MwEvent*>(value)); }
void SvmEventWake(void* value) { mwEvent_Signal(static_cast<MwEvent*>(value)); }

// Wait function of the timer-driven thread: takes over a new frequency, then
// paces. The sleep itself holds no lock.
void SvmTimerWait(void*) {
  SvmState& s = Svm();
  {
    MwCsLock lock(s.cs);
    if (s.restart_pacing != 0) {
      mwServer_InitPacing(&s.pacing, s.period_ms);
      s.restart_pacing = 0;
    }
  }
  mwServer_SleepCallback(&s.pacing);
}

void SvmTeardown(SvmState& s) {
  mwTimer_Finalize();
  if (s.server != nullptr) {
    mwServer_Destroy(s.server);
    s.server = nullptr;
  }
  if (s.event != nullptr) {
    mwEvent_Destroy(s.event);
    s.event = nullptr;
  }
  if (s.taken != nullptr) {
    mwEvent_Destroy(s.taken);
    s.taken = nullptr;
  }
  if (s.cs != nullptr) {
    mwCs_Destroy(s.cs);
    s.cs = nullptr;
  }
  if (s.run_cs != nullptr) {
    mwCs_Destroy(s.run_cs);
    s.run_cs = nullptr;
  }
  for (int i = 0; i < MW_SVM_NUM_SLOTS; ++i) s.active[i] = s.pending[i] = nullptr;
  s.changed = 0;
  s.thread_model = -1;
  s.frequency = kDefaultFrequency;
  s.period_ms = 1000.0f / kDefaultFrequency;
  s.frequency_set = 0;
  s.restart_pacing = 0;
}

}  // namespace

int32_t mwSvm_Initialize(int32_t thread_model, int32_t drive_type) {
  SvmState& s = Svm();
  std::lock_guard<std::mutex> guard(s.init_mutex);
  if (mwAtomic_Load(&s.use_count) > 0) {
    if (thread_model != s.thread_model) {
      mwErr_Notify(MW_ERR_LEVEL_ERROR,
                   "E2010021001:Thread model are different from previous initialization.");
      return MW_RESULT_NG;
    }
    if (thread_model == MW_SVM_THREAD_MODEL_THREAD && drive_type != s.drive_type) {
      mwErr_Notify(MW_ERR_LEVEL_ERROR,
                   "E2010021002:Server drive type are different from previous initialization.");
      return MW_RESULT_NG;
    }
    mwAtomic_FetchAdd(&s.use_count, 1);
    return MW_RESULT_OK;
  }
  if (thread_model == MW_SVM_THREAD_MODEL_THREAD &&
      (drive_type < MW_SVM_DRIVE_EVENT || drive_type > MW_SVM_DRIVE_FREE)) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2024100111", MW_RESULT_INVALID_PARAMETER);
    return MW_RESULT_INVALID_PARAMETER;
  }
  mwTimer_Initialize();  // the clock the timer-driven server paces by
  mwServer_InitPacing(&s.pacing, s.period_ms);
  s.restart_pacing = 0;
  s.cs = mwCs_Create(s.cs_memory, sizeof s.cs_memory);
  s.run_cs = mwCs_Create(s.run_cs_memory, sizeof s.run_cs_memory);
  s.taken = mwEvent_Create(s.taken_memory, sizeof s.taken_memory);
  if (s.cs == nullptr || s.run_cs == nullptr || s.taken == nullptr) {
    SvmTeardown(s);
    return MW_RESULT_NG;
  }
  for (int i = 0; i < MW_SVM_NUM_SLOTS; ++i) s.active[i] = s.pending[i] = nullptr;
  s.changed = 0;
  s.thread_model = thread_model;
  s.drive_type = drive_type;
  if (thread_model == MW_SVM_THREAD_MODEL_THREAD) {
    MwServerParams params{};
    params.execute = mwServer_ExecuteCallback;
    params.name = "MW Server Manager";
    if (drive_type == MW_SVM_DRIVE_EVENT) {
      s.event = mwEvent_Create(s.event_memory, sizeof s.event_memory);
      if (s.event == nullptr) {
        mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2012040402:mwServer Create return NULL.");
        SvmTeardown(s);
        return MW_RESULT_NG;
      }
      params.wait = SvmEventWait;
      params.wait_value = s.event;
      params.wake = SvmEventWake;
      params.wake_value = s.event;
    } else if (drive_type == MW_SVM_DRIVE_TIMER) {
      params.wait = SvmTimerWait;
    }
    MwThreadSettings settings{s.affinity_setting, s.priority_setting};
    params.settings = &settings;
    const int32_t com = mwThread_GetComInitialize();
    mwThread_SetComInitialize(1);
    s.server = mwServer_Create(s.server_memory, sizeof s.server_memory, &params);
    mwThread_SetComInitialize(com);
    if (s.server == nullptr) {
      mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2012040402:mwServer Create return NULL.");
      SvmTeardown(s);
      return MW_RESULT_NG;
    }
  }
  mwAtomic_Store(&s.use_count, 1);
  return MW_RESULT_OK;
}

void mwSvm_Finalize() {
  SvmState& s = Svm();
  std::lock_guard<std::mutex> guard(s.init_mutex);
  if (mwAtomic_Load(&s.use_count) <= 0) return;
  if (mwAtomic_FetchSub(&s.use_count, 1) > 1) return;
  SvmTeardown(s);
}

int32_t mwSvm_RegisterServerFunction(MwSvmServerFunc function, int32_t slot) {
  SvmState& s = Svm();
  if (slot < 0 || slot >= MW_SVM_NUM_SLOTS) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2024100110", MW_RESULT_INVALID_PARAMETER);
    return MW_RESULT_INVALID_PARAMETER;
  }
  if (mwAtomic_Load(&s.use_count) <= 0) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR,
                 "E2012051810:Failed to register server function. (SVM is not initialized or is "
                 "already finalized.)");
    return MW_RESULT_NG;
  }
  {
    MwCsLock lock(s.cs);
    s.pending[slot] = function;
    s.changed = 1;
    if (function == nullptr && t_run_depth > 0) {
      // Called from inside a run on this thread: the run is ours (this
      // thread holds run_cs), so the slot can be emptied at once.
      s.active[slot] = nullptr;
      return MW_RESULT_OK;
    }
  }
  if (function != nullptr) return MW_RESULT_OK;
  // Drive the server until a run has taken the change over. Runs are
  // serialised and take changes over when they start, so once the flag reads
  // clear the run that took it is the one holding run_cs, every earlier run
  // has ended, and no run can call the old function any more.
  for (;;) {
    {
      MwCsLock lock(s.cs);
      if (s.changed == 0) break;
    }
    mwSvm_ExecuteServer();
    {
      MwCsLock lock(s.cs);
      if (s.changed == 0) break;
    }
    // Woken by the run that takes the change over; the bound only makes a
    // second waiter, whose wake another took, look again.
    mwEvent_WaitTimeout(s.taken, 10);
  }
  return MW_RESULT_OK;
}

void mwSvm_ExecuteServer() {
  SvmState& s = Svm();
  if (mwAtomic_Load(&s.use_count) <= 0) return;
  if (s.server != nullptr) {
    if (s.drive_type == MW_SVM_DRIVE_EVENT) mwServer_Signal(s.server);
    return;
  }
  mwSvm_ExecuteFunctions();
}

void mwSvm_ExecuteFunctions() {
  SvmState& s = Svm();
  if (mwAtomic_Load(&s.use_count) <= 0 || s.cs == nullptr) return;
  MwCsLock run(s.run_cs);
  {
    MwCsLock lock(s.cs);
    if (s.changed != 0) {
      for (int i = 0; i < MW_SVM_NUM_SLOTS; ++i) s.active[i] = s.pending[i];
      s.changed = 0;
      mwEvent_Signal(s.taken);
    }
  }
  ++t_run_depth;
  for (int i = 0; i < MW_SVM_NUM_SLOTS; ++i) {
    MwSvmServerFunc f = s.active[i];
    if (f != nullptr) f();
  }
  --t_run_depth;
}

int32_t mwSvm_SetServerFrequency(float frequency) {
  SvmState& s = Svm();
  if (!(frequency > 0.0f)) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2024100112", MW_RESULT_INVALID_PARAMETER);
    return MW_RESULT_INVALID_PARAMETER;
  }
  MwCsLock lock(s.cs);  // null before initialisation: no lock needed
  if (s.frequency_set != 0) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2010042609:Server frequency has already been set.");
    return MW_RESULT_NG;
  }
  s.frequency = frequency;
  s.period_ms = 1000.0f / frequency;
  s.frequency_set = 1;
  s.restart_pacing = 1;
  return MW_RESULT_OK;
}

float mwSvm_GetServerFrequency() {
  SvmState& s = Svm();
  MwCsLock lock(s.cs);
  return s.frequency;
}

int32_t mwSvm_IsInitialized() { return mwAtomic_Load(&Svm().use_count) > 0 ? 1 : 0; }

int32_t mwSvm_IsFrequencySet() {
  SvmState& s = Svm();
  MwCsLock lock(s.cs);
  return s.frequency_set;
}

int32_t mwSvm_IsServerFunctionRegistered(int32_t slot) {
  SvmState& s = Svm();
  if (slot < 0 || slot >= MW_SVM_NUM_SLOTS || mwAtomic_Load(&s.use_count) <= 0) return 0;
  MwCsLock lock(s.cs);
  return s.pending[slot] != nullptr ? 1 : 0;
}

int32_t mwSvm_GetThreadModel() { return mwSvm_IsInitialized() ? Svm().thread_model : -1; }

MwServer* mwSvm_GetServerThread() { return Svm().server; }

void mwSvm_SetPrioritySetting(int32_t priority) { Svm().priority_setting = priority; }

void mwSvm_SetAffinitySetting(uint64_t mask) { Svm().affinity_setting = mask; }

int32_t mwSvm_GetPrioritySetting() { return Svm().priority_setting; }

uint64_t mwSvm_GetAffinitySetting() { return Svm().affinity_setting; }
