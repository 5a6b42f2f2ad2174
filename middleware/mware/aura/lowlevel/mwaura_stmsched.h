#pragma once
// The streaming bandwidth manager (S-BUF scheduler): decides, for every
// stream that reads from the storage device, how much data it must keep
// buffered and which stream may read next, so that all streams together
// never ask the device for more than it delivers.
//
// Eight managers (0 to 7), each built from the device profile below, live in
// one caller work area. Streams register an entry with ten operations; one
// execution (per server pass, mwSbuf_ExecuteAll) computes the required
// buffering time and hands read requests out through operation 5. The
// manager itself does no I/O.
//
// Locks: every manager operation takes that manager's lock, and the stream
// operations are called with it held, so a stream's operations must not call
// back into the manager and may take only a lock that the stream never holds
// while calling the manager (a leaf lock).
#include "middleware/mware/base/mw_types.h"

inline constexpr int32_t MW_SBUF_NUM_MANAGERS = 8;
// Below this size a read request is raised to it (32 KiB, one sector).
inline constexpr int32_t MW_SBUF_MIN_READ = 32768;

// A storage device's figures (seconds, bits per second, bytes).
struct MwSbufDeviceProfile {
  uint32_t read_unit;
  float seek_time;
  float multi_stream_overhead;
  float single_stream_overhead;
  float device_bps;
  float margin_time;
};

// The device profiles: row 0 (an optical-class device) is the one the
// managers are built from; the faster rows stay available to callers of
// mwSbuf_CreateManager.
inline constexpr int32_t MW_SBUF_NUM_PROFILES = 3;
const MwSbufDeviceProfile* mwSbuf_GetDeviceProfile(int32_t row);

// The operations of a stream, each called with the stream's handle.
struct MwSbufStreamInterface {
  int32_t (*is_active)(void* handle);                     // 0: the stream takes no part
  int32_t (*buffered_bytes)(void* handle);                // bytes held now
  int32_t (*buffer_bytes)(void* handle);                  // capacity of its buffer
  float (*bit_rate)(void* handle);                        // bits per second it consumes
  int32_t (*min_read_bytes)(void* handle);                // least size of a read request
  void (*set_read_request)(void* handle, int32_t bytes);  // 0 cancels
  int32_t (*is_reading)(void* handle);
  int32_t (*is_at_data_end)(void* handle);
  int32_t (*is_playing)(void* handle);
  int32_t (*has_room)(void* handle);
};

// Owned by the stream, linked into the manager's list while registered.
struct MwSbufStreamEntry {
  float required_time;  // the last buffering time given to the stream
  const MwSbufStreamInterface* ops;
  void* handle;
  MwSbufStreamEntry* next;
};

struct MwSbufManager;

// Bytes of the work area of the eight managers (at most MW_SBUF_WORK_SIZE,
// for callers that reserve it statically).
inline constexpr int32_t MW_SBUF_WORK_SIZE = MW_SBUF_NUM_MANAGERS * 192;
int32_t mwSbuf_CalculateWorkSize();
// Reference counted: the first call builds managers 0 to 7 in work (at least
// mwSbuf_CalculateWorkSize bytes) from profile 0; later calls only count.
// 1 done; 0 for a missing work area or when a manager cannot be built.
int32_t mwSbuf_Initialize(void* work);
// The last call destroys the managers; earlier ones only count down.
void mwSbuf_Finalize();
int32_t mwSbuf_IsInitialized();

// Bytes one manager needs (its record and lock, alignment included).
int32_t mwSbuf_CalculateManagerWorkSize();
// A manager in work from profile: null for a short work area, or after
// "E09030326B:Failed in mwCs_Create()." when its lock cannot be made.
MwSbufManager* mwSbuf_CreateManager(const MwSbufDeviceProfile* profile, void* work, int32_t size);
void mwSbuf_DestroyManager(MwSbufManager* manager);

// The buffering time in seconds for a total rate of max_bps over num_streams
// streams on device profile 0, or -1 after "E2010052705:too high bit-rate.
// (Decrease max_bps of MwAuraSbufConfig under %u.)" when the rate is above
// what the device serves to that many streams.
float mwSbuf_CalculateBufferingTime(float max_bps, int32_t num_streams);
// The most bits per second the device serves to num_streams streams with
// access time access_time.
float mwSbuf_CalculateLimit(const MwSbufDeviceProfile* profile, int32_t num_streams,
                            float access_time);

// Registering never fails (above the device's limit it warns
// "W2014080102:Too high streaming bit-rate. (Limit total BPS is %u)" and
// "W2014080103:Start streaming BPS is %u. Total BPS before playback begins
// is %u."): 1, or 0 for a null entry, a manager index outside 0..7 or before
// initialisation. An entry is registered with one manager at a time.
int32_t mwSbuf_RegisterStream(MwSbufStreamEntry* entry, int32_t manager);
void mwSbuf_UnregisterStream(MwSbufStreamEntry* entry, int32_t manager);
// A registered stream's rate moves from old_bps to new_bps: 1 accepted; 0
// refused with "E10092103B:too high streaming bit-rate. (limit total bps is
// %u. cannot start streaming)", the total left as it was.
int32_t mwSbuf_CheckStartStreaming(int32_t manager, float old_bps, float new_bps);
// One execution of every manager, each under its lock.
void mwSbuf_ExecuteAll();
// One manager's execution (the same, for one index).
void mwSbuf_Execute(int32_t manager);
// The required time of the last execution in seconds (0 without streams or
// before initialisation).
float mwSbuf_GetRequiredTime(int32_t manager);
// The manager's registered streams and their total bit rate.
int32_t mwSbuf_GetNumStreams(int32_t manager);
float mwSbuf_GetTotalBitRate(int32_t manager);
