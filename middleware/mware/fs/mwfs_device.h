#pragma once
// Devices of the file system: worker threads serving priority queues of jobs.
//
// A device holds a queue of jobs (the loaders' job records) and, when
// threaded, a worker thread that runs one job step after another and sleeps
// on its wake event while the queue is empty. Queueing a job wakes the
// device at once. An unthreaded device runs one step each time the
// file-system server function signals it.
//
// The I/O device table has eight slots (device IDs 0..7); at initialisation
// the library attaches device 0 ("MW FS File Access 0", the file access
// interface, claiming every path) and device 7 ("MW FS Memory File System",
// the memory interface, claiming memory paths). A path goes to the first
// device, from ID 7 down to 0, that claims it.
//
// The decompression device ("MW FS Data Decompression 0") serves the decode
// steps of loaders whose file is stored compressed.
#include "middleware/mware/base/mw_cs.h"
#include "middleware/mware/base/mw_event.h"
#include "middleware/mware/base/mw_server.h"
#include "middleware/mware/fs/mwfs.h"
#include "middleware/mware/fs/mwfs_io.h"

// Results of a job step.
enum : int32_t {
  MWFS_JOB_AGAIN = 0,        // back to the front of the queue
  MWFS_JOB_AGAIN_FIRST = 1,  // kept as the current job: runs again before any other
  MWFS_JOB_DONE = 2,         // dropped from the queue
};

using MwFsJobStep = int32_t (*)(void* user);

// A job record, owned by its user (a loader). It sits in at most one queue.
struct MwFsJob {
  MwFsJobStep step;
  void* user;
  MwFsJob* next;
  int32_t priority;  // higher runs first; read and written atomically
};
// Prepares a job record (not queued).
void mwFsJob_Init(MwFsJob* job, MwFsJobStep step, void* user, int32_t priority);
// Changes the priority, also while the job is queued.
void mwFsJob_SetPriority(MwFsJob* job, int32_t priority);
int32_t mwFsJob_GetPriority(const MwFsJob* job);

inline constexpr int32_t MWFS_DEVICE_NAME_LENGTH = 32;  // names have at most 31 characters

struct MwFsDevice {
  // Job queue.
  alignas(8) uint8_t cs_work[MW_CS_WORK_SIZE];
  MwCs* cs;
  MwFsJob* head;     // singly linked list
  MwFsJob* current;  // a job that runs again before any other
  // Wake event of the worker thread.
  alignas(8) uint8_t wake_work[MW_EVENT_WORK_SIZE];
  MwEvent* wake;
  // Configuration.
  int32_t threaded;
  int32_t priority;
  char name[MWFS_DEVICE_NAME_LENGTH];
  // Worker thread (threaded devices).
  alignas(8) uint8_t server_work[MW_SERVER_WORK_SIZE];
  MwServer* server;
  int32_t created;
  int32_t step_lock;  // try-lock of unthreaded steps
};

// Makes the device in caller memory (the object itself). A name of 32 or
// more characters: E2012042052 (-2). With threaded set, starts the worker
// thread (named after the device, cut to 15 characters for the system) at
// the given priority of the middleware's scale.
int32_t mwFsDevice_Create(MwFsDevice* device, const char* name, int32_t threaded, int32_t priority);
// Stops and joins the worker thread, destroys the events and the queue lock.
// Jobs still queued are forgotten (their owners must have ended them).
void mwFsDevice_Destroy(MwFsDevice* device);
// Appends a job and wakes the device.
void mwFsDevice_QueueJob(MwFsDevice* device, MwFsJob* job);
// Removes a queued job (not the one running); 1 when it was queued.
int32_t mwFsDevice_RemoveJob(MwFsDevice* device, MwFsJob* job);
// One step: pops a job (the current one, else the highest priority, the
// earliest of equal priorities), runs it and re-queues it by its result.
// 1 when a job ran, 0 when the queue was empty.
int32_t mwFsDevice_Step(MwFsDevice* device);
// Wakes a threaded device; runs one step of an unthreaded one (skipped when
// another thread is stepping it).
void mwFsDevice_Signal(MwFsDevice* device);
int32_t mwFsDevice_GetQueuedCount(MwFsDevice* device);
// System thread id of the worker thread (0 when unthreaded).
uint32_t mwFsDevice_GetThreadId(const MwFsDevice* device);

// ---- I/O device table ----------------------------------------------------

inline constexpr int32_t MWFS_DEVICE_FILE_ACCESS = 0;
inline constexpr int32_t MWFS_DEVICE_MEMORY = 7;

using MwFsClaimFunc = int32_t (*)(const char* path, int32_t* out_flag);

struct MwFsIoDevice {
  int32_t device_id;
  MwFsDeviceInfo info;  // copy of the library's record for the ID
  const MwFsIoInterface* io;
  MwFsClaimFunc claim;
  MwFsDevice device;
};

// Clears the table and creates device 0 and device 7; -1 when either fails.
int32_t mwFsIoDevice_CreateDefaults(int32_t threaded);
// Creates and attaches a device (ID 0..7) with its interface and claim
// function; the name is "MW FS Memory File System" for ID 7, else
// "MW FS File Access <ID>". Errors: ID 8 or more E2012042505, an ID in use
// E2012042504 (-1 each), null interface E2012051004 / claim E2012051003 (-2),
// the table not set up E2012051025 (-6).
int32_t mwFsIoDevice_Create(int32_t device_id, const MwFsIoInterface* io, MwFsClaimFunc claim,
                            int32_t threaded, int32_t priority);
// Detaches and destroys one device (ID above 7: E2012051027, -2).
int32_t mwFsIoDevice_Detach(int32_t device_id);
// Detaches IDs 7 down to 0 and clears the table.
void mwFsIoDevice_DestroyAll();
// The device object of an ID (ID above 7: E2008072803; empty slot: E2012051421).
MwFsDevice* mwFsIoDevice_Get(int32_t device_id);
// The table entry of an ID, null when empty (no report).
const MwFsIoDevice* mwFsIoDevice_GetEntry(int32_t device_id);
// Signals every attached device (mwFsDevice_Signal).
void mwFsIoDevice_SignalAll();
// Selects the device for a path: writes its ID and interface (-1 and null
// when none claims it: E2012021751, -2).
int32_t mwFsIoDevice_Select(const char* path, int32_t* out_id, const MwFsIoInterface** out_io);

// ---- Decompression device -----------------------------------------------

// A decoder: six operations over its work.
struct MwFsDecoderOps {
  void (*release)(void* work);
  int64_t (*decode)(void* work, const void* source, int64_t source_length, void* destination,
                    int64_t destination_capacity);  // bytes produced, 0 on failure
  int32_t (*decoded_size)(void* work, const void* source, int64_t source_length, int64_t* out_size);
  int32_t (*codec_kind)(void* work);
  int32_t (*is_signature)(void* work, const void* source, int64_t length);
  void (*reserved)(void* work);
};
struct MwFsDecoder {
  const MwFsDecoderOps* ops;
  void* work;
};
// Creates a decoder in work (of work_size bytes); 0 or a negative result.
using MwFsDecoderCreator = int32_t (*)(MwFsDecoder* decoder, void* work, int32_t work_size);

inline constexpr int32_t MWFS_DECODER_WORK_SIZE = 300;
inline constexpr int32_t MWFS_CODEC_SLOT_128 = 128;
inline constexpr int32_t MWFS_CODEC_SLOT_129 = 129;

// The MWLZPACK decoder (base/mw_lzp.h) as a decoder object: the creator the
// default slot holds. Its work keeps the 256-byte save buffer of the format.
// A work under MWFS_DECODER_WORK_SIZE bytes: "E2011121301:mwfsdecomplzp_Create
// wrok_size too small."; a null decoder or work: "E2011121302:mwfsdecomplzp_Create
// failed to create." (-1 each).
int32_t mwFsDecodeLzp_Create(MwFsDecoder* decoder, void* work, int32_t work_size);

// Installs the creator of the decoder in the default slot (the MWLZPACK
// decoder; null puts it back) and the creators of codecs 128 and 129 (none by
// default; null empties the slot). Takes effect at the next initialisation.
void mwFsDecodeDevice_SetDecoderCreator(int32_t codec, MwFsDecoderCreator creator);
// Creates decompression device 0 and its decoders; -1 on failure
// (E2008071735).
int32_t mwFsDecodeDevice_CreateAll(int32_t threaded);
// Releases the decoders and destroys the device.
void mwFsDecodeDevice_DestroyAll();
// The device object (index 0), null when absent.
MwFsDevice* mwFsDecodeDevice_Get(int32_t index);
// Codec 128 and 129: their slots; any other codec: the default slot. An empty
// slot: E2011121404 and null.
const MwFsDecoder* mwFsDecodeDevice_GetDecoder(int32_t index, int32_t codec);
// Wakes the device (or steps it when unthreaded).
void mwFsDecodeDevice_Signal();
