#pragma once
// The stream I/O scheduler: the bandwidth book of the streaming devices.
//
// Each of eight devices keeps the streams reading from it and their total bit
// rate against a limit, and the buffering time its streamers keep ahead of
// playback. The first word of a device record is the device's read unit: the
// streamers read from positions aligned down to it. The scheduler is started
// with the low-level library (reference counted) and its per-pass update is
// the pass's stream I/O stage. Thread-safe (one lock of its own, a leaf).
#include "middleware/mware/base/mw_types.h"

inline constexpr int32_t MW_AURA_STM_DEVICES = 8;
// Total bits per second a device serves (a local disk with room for many
// high-rate streams).
inline constexpr uint32_t MW_AURA_STM_LIMIT_BPS = 64u * 1000u * 1000u;
inline constexpr uint32_t MW_AURA_STM_READ_UNIT = 2048;

struct MwAuraStmDeviceRecord {
  uint32_t read_unit;  // first word: the streamers' read alignment
  int32_t streams;
  uint64_t total_bps;
  float buffering_time;  // seconds
};

// Work for the eight device records; 0 while the scheduler runs.
int32_t mwAuraStmScheduler_CalculateWorkSize();
// Starts the scheduler in work (the first call; later calls only count).
// MW_RESULT_OK, or MW_RESULT_INVALID_PARAMETER for a missing or short work.
int32_t mwAuraStmScheduler_Startup(void* work, int32_t work_size);
// Drops one reference; the last stops it (its work is no longer used).
void mwAuraStmScheduler_Shutdown();
int32_t mwAuraStmScheduler_IsRunning();
// The per-pass update of every device (buffering times from the streams).
void mwAuraStmScheduler_ExecuteServer();
// A stream of bps starts reading from device: refused ("E10092103B:too high
// streaming bit-rate. (limit total bps is %u. cannot start streaming)") when
// the stream alone is above the limit; above the limit together with the
// others it warns "W2014080102:Too high streaming bit-rate. (Limit total BPS
// is %u)" and goes on. MW_RESULT_OK or MW_RESULT_NG (also when not running or
// for a device outside 0..7).
int32_t mwAuraStmScheduler_AddStream(int32_t device, float bps);
void mwAuraStmScheduler_RemoveStream(int32_t device, float bps);
void mwAuraStmScheduler_ChangeBitRate(int32_t device, float old_bps, float new_bps);
// The buffering time of device in seconds (the default when not running).
float mwAuraStmScheduler_GetBufferingTime(int32_t device);
// The device record's read unit (MW_AURA_STM_READ_UNIT when not running).
uint32_t mwAuraStmScheduler_GetReadUnit(int32_t device);
int32_t mwAuraStmScheduler_GetStreamCount(int32_t device);
// The rate function: the buffering time in seconds for streams sharing
// max_bps: 2 s, plus the time one 32 KiB block of the average stream lasts
// (a slow stream needs longer to refill a block).
float mwAuraStmScheduler_CalculateBufferingTime(int64_t max_bps, int32_t streams);
