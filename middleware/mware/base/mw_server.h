#pragma once
// Server threads and the server manager.
//
// A server thread (MwServer) loops: unless its previous execute call returned
// nonzero, it runs the wait function; then it runs the execute function. The
// wake function interrupts a wait (e.g. signals an event the wait function
// waits on). I/O device threads and the "MW Server Manager" thread are
// server threads.
//
// The server manager calls up to eight server functions (slots 0..7, in slot
// order, one run at a time) either from its own thread "MW Server Manager"
// (thread model 0) or from the thread calling mwSvm_ExecuteServer (other
// thread models). It is reference-counted: each middleware library that
// initialises it finalises it; the first initialisation fixes the thread
// model and the drive type for all.
#include "middleware/mware/base/mw_cs.h"
#include "middleware/mware/base/mw_event.h"
#include "middleware/mware/base/mw_thread.h"

// ---- Server thread objects --------------------------------------------

using MwServerExecuteFunc = int32_t (*)(void* value);  // nonzero: run again without waiting
using MwServerWaitFunc = void (*)(void* value);
using MwServerWakeFunc = void (*)(void* value);
using MwServerHookFunc = void (*)(void* value);  // start / end, called on the thread

struct MwServerParams {
  MwServerHookFunc start;  // may be null; run first on the thread
  MwServerHookFunc end;    // may be null; run last on the thread
  void* hook_value;
  MwServerExecuteFunc execute;  // required
  void* execute_value;
  MwServerWaitFunc wait;  // may be null (free-running)
  void* wait_value;
  MwServerWakeFunc wake;  // may be null
  void* wake_value;
  const char* name;
  const MwThreadSettings* settings;  // may be null
};

struct MwServer {
  MwThread thread_record;  // the thread lives here
  MwThread* thread;
  MwServerParams params;
  int32_t stop;            // stop flag (atomic)
  int32_t stopped;         // set by the thread when its loop has ended (atomic)
  uint32_t thread_id;      // (atomic)
  int32_t started;         // set by the thread before its start hook (atomic)
  MwEvent* stopped_event;  // signalled with stopped
  uint8_t stopped_event_work[MW_EVENT_WORK_SIZE];
};

inline constexpr size_t MW_SERVER_WORK_SIZE = mwAlignUp(sizeof(MwServer) + 7, 8);

// The body of every server thread: records the thread id, sets started, runs
// the start hook; then, until the stop flag is raised, runs the wait function
// (skipped while the previous execute call returned nonzero), leaves when the
// stop flag was raised meanwhile, and runs the execute function; finally runs
// the end hook and sets stopped.
void mwThreadLoop_Main(MwServer* server);

// Makes the object in memory (aligned up to 8) and starts its thread; null on
// failure (reported).
MwServer* mwServer_Create(void* memory, size_t size, const MwServerParams* params);
// Raises the stop flag and calls the wake function every 10 ms until the
// thread has stopped, then joins it and clears the object.
void mwServer_Destroy(MwServer* server);
// Calls the wake function.
void mwServer_Signal(MwServer* server);
uint32_t mwServer_GetThreadId(const MwServer* server);
int32_t mwServer_SetPriority(MwServer* server, int32_t priority);

// ---- Pacing of a timer-driven server ---------------------------------

// State of the wait between the runs of a timer-driven server, read against
// the middleware millisecond clock (mw_timer.h).
struct MwServerPacing {
  float interval_ms;      // time from one wake-up to the next
  uint32_t last_wake_ms;  // low 32 bits of the clock at the last wake-up
  float carried_ms;       // how much the last sleep overslept (may be negative)
  int32_t overruns;       // turns in a row that found the interval used up
  // Sleeps the given milliseconds; null: mwThread_Sleep. Tests install one
  // that advances their clock.
  void (*sleep)(uint32_t milliseconds);
};

// Starts pacing at the given interval from the clock now.
void mwServer_InitPacing(MwServerPacing* pacing, float interval_ms);
// Wait function of a timer-driven server (value: its MwServerPacing). Sleeps
// what is left of the interval after the time since the last wake-up and the
// last oversleep, at most 1000 ms. When nothing is left, up to five turns in
// a row run at once; the sixth sleeps a whole interval, so that a server that
// cannot keep up still yields the processor.
void mwServer_SleepCallback(void* pacing);
// Execute function of the server manager's thread: one run of the server
// functions; returns 0.
int32_t mwServer_ExecuteCallback(void* unused);

// ---- Server manager --------------------------------------------------

// Thread model 0: a server thread; any other value: no thread (the functions
// run on the thread calling mwSvm_ExecuteServer).
enum : int32_t { MW_SVM_THREAD_MODEL_THREAD = 0 };
// Drive types of the server thread.
enum : int32_t {
  MW_SVM_DRIVE_EVENT = 0,  // waits for mwSvm_ExecuteServer
  MW_SVM_DRIVE_TIMER = 1,  // runs at the server frequency
  MW_SVM_DRIVE_FREE = 2,   // does not wait
};
inline constexpr int32_t MW_SVM_NUM_SLOTS = 8;

using MwSvmServerFunc = void (*)();

// First call: starts the clock, clears the slots and (thread model 0) starts
// the server thread. Later calls with the same parameters raise the use
// count; different ones report E2010021001 / E2010021002 (-1).
int32_t mwSvm_Initialize(int32_t thread_model, int32_t drive_type);
// Lowers the use count; the last call stops the thread and resets the
// frequency to 60.
void mwSvm_Finalize();
// Registers function in slot 0..7 (null unregisters). The change takes effect
// at the start of the next run; unregistering returns only after the server
// has stopped calling the old function, driving the server meanwhile (so the
// caller must not hold a lock that a server function waits for). A server
// function may unregister any slot from inside a run; that takes effect at
// once. Slot out of range: -2; not initialised: E2012051810 (-1).
int32_t mwSvm_RegisterServerFunction(MwSvmServerFunc function, int32_t slot);
// Wakes the server thread (drive type 0) or, without a thread, runs the
// server functions on the calling thread.
void mwSvm_ExecuteServer();
// One run: takes over slot changes, then calls every slot in order 0..7.
void mwSvm_ExecuteFunctions();
// Once only (E2010042609 afterwards, -1); 0 or less: -2.
int32_t mwSvm_SetServerFrequency(float frequency);
float mwSvm_GetServerFrequency();  // 60 unless set
int32_t mwSvm_IsInitialized();
int32_t mwSvm_IsFrequencySet();
int32_t mwSvm_IsServerFunctionRegistered(int32_t slot);
int32_t mwSvm_GetThreadModel();     // -1 when not initialised
MwServer* mwSvm_GetServerThread();  // null without a server thread
// Priority and affinity given to the server thread made afterwards.
void mwSvm_SetPrioritySetting(int32_t priority);
void mwSvm_SetAffinitySetting(uint64_t mask);
int32_t mwSvm_GetPrioritySetting();   // 2 unless configured
uint64_t mwSvm_GetAffinitySetting();  // 0 unless configured
