#pragma once
// Video decoder front end: the player core drives a video codec through a
// table of operations (MwVdecInterface) that the codec's adaptor publishes.
// A front-end handle wraps one codec instance, its table and the heap the
// handle came from; every call forwards to one slot of the table. A null
// handle or an empty slot makes a call do nothing and answer 0 (or null):
// that is how a codec declares an operation it does not support. The alpha
// decoder (the second video stream of a movie, whose luma plane is the
// alpha plane) is driven the same way through its own table.
//
// The front end adds no lock; the codec's own threading rules apply.
#include "middleware/mware/base/mw_types.h"

struct MwHeapInterface;
struct MwSj;

// One plane of a frame: address, width and height in pixels (or row bytes
// and rows for a copy destination) and line pitch in bytes.
struct MwVdecPlane {
  uintptr_t address;
  int32_t width;
  int32_t height;
  int32_t pitch;
};

// A decoded frame as the player receives it.
struct MwVdecFrameInfo {
  uintptr_t buffer;  // the frame buffer (its Y plane)
  int32_t frame_number;
  int32_t width;
  int32_t height;
  int32_t framerate;  // frames per second x 1000
  uint32_t framerate_n;
  uint32_t framerate_d;
  uint64_t time;       // in units of time_unit
  uint32_t time_unit;  // the frame rate numerator
  int32_t reserved0;
  int32_t frame_in_movie;  // frame number within its concatenated movie
  int32_t num_planes;
  MwVdecPlane planes[3];  // Y, Cb, Cr
  int32_t skipped_at_output;
  int32_t movie_index;
  int32_t marker;  // 1 when the picture's user data carries the "<SUDPS_>" marker
  int32_t reserved1;
};

// A decoded alpha frame: the luma plane of the alpha stream.
struct MwVdecAlphaFrameInfo {
  uintptr_t buffer;
  int32_t frame_number;
  int32_t width;
  int32_t height;
  int32_t pitch;
  int32_t framerate;
  uint32_t framerate_n;
  uint32_t framerate_d;
  uint64_t time;
  int32_t reserved[8];
  int32_t valid;
};

// The source of a frame copy: the frame's buffer address, then its picture
// size (0 x 0: the codec's latest picture size).
struct MwVdecCopySource {
  uintptr_t buffer;
  int32_t width;
  int32_t height;
};

// What a codec reads to create an instance.
struct MwVdecCreateConfig {
  int32_t max_width;
  int32_t max_height;
  int32_t num_frame_pools;  // frames beyond the decoder's own needs
  // The player's input ring: its memory (null: none), ring and extra sizes.
  uint8_t* ring_address;
  uint32_t ring_size;
  uint32_t extra_size;
};

// Generic slot signature of the slots from 20 on: instance and up to three
// argument words, unused ones 0.
using MwVdecSlotFunc = intptr_t (*)(void* instance, uintptr_t a1, uintptr_t a2, uintptr_t a3);
inline constexpr int32_t MW_VDEC_FIRST_GENERIC_SLOT = 20;
inline constexpr int32_t MW_VDEC_NUM_SLOTS = 33;

struct MwVdecInterface {
  int32_t (*initialize)();  // 0
  void (*finalize)();       // 1
  int32_t (*calculate_work_size)(const MwVdecCreateConfig* config, int32_t* size,
                                 int32_t* second_size);                      // 2
  void* (*create)(MwHeapInterface* heap, const MwVdecCreateConfig* config);  // 3
  void (*destroy)(void* instance);                                           // 4
  MwSj* (*get_input_sj)(void* instance);                                     // 5
  int32_t (*get_status)(void* instance);                                     // 6
  void (*execute)(void* instance);                                           // 7
  int32_t (*decode_picture)(void* instance);                                 // 8
  void (*skip_picture)(void* instance);                                      // 9
  void (*start)(void* instance);                                             // 10
  void (*stop)(void* instance);                                              // 11
  void (*term_supply)(void* instance);                                       // 12
  int32_t (*get_num_pictures_queued)(void* instance);                        // 13
  int32_t (*get_num_frames_ready)(void* instance);                           // 14
  // (MwVdecFrameInfo*, or MwVdecAlphaFrameInfo* for an alpha table)
  uintptr_t (*get_frame_info)(void* instance, void* info);  // 15
  int32_t (*copy_alpha_plane)(void* instance, const MwVdecPlane* destination,
                              const MwVdecCopySource* source);  // 16
  int32_t (*copy_frame)(void* instance, const MwVdecPlane* destination /* Y, Cb, Cr */,
                        const MwVdecCopySource* source);                 // 17
  uintptr_t (*get_frame_pointer)(void* instance, void* info);            // 18
  void (*release_frame_pointer)(void* instance, const void* info);       // 19
  MwVdecSlotFunc slots[MW_VDEC_NUM_SLOTS - MW_VDEC_FIRST_GENERIC_SLOT];  // 20 to 32
};

struct MwVdec;  // a front-end handle

// Library calls on a table. mwVdec_Initialize records the front end's
// version text first; mwAlphaDec_Initialize does not.
int32_t mwVdec_Initialize(const MwVdecInterface* table);
int32_t mwAlphaDec_Initialize(const MwVdecInterface* table);
void mwVdec_Finalize(const MwVdecInterface* table);
// The codec's work size plus the front end's handle (38 bytes for video,
// 30 for alpha); second_size as the codec gives it.
int32_t mwVdec_CalculateWorkSize(const MwVdecInterface* table, const MwVdecCreateConfig* config,
                                 int32_t* size, int32_t* second_size);
int32_t mwAlphaDec_CalculateWorkSize(const MwVdecInterface* table, const MwVdecCreateConfig* config,
                                     int32_t* size, int32_t* second_size);
// A handle around a new codec instance; null for a table without a create
// slot, a codec that refuses (it reports its own cause) or a heap that is
// full ("E2011030701M" / "E2011030702M" with "Failed to allocate memory.").
MwVdec* mwVdec_Create(const MwVdecInterface* table, MwHeapInterface* heap,
                      const MwVdecCreateConfig* config);
MwVdec* mwAlphaDec_Create(const MwVdecInterface* table, MwHeapInterface* heap,
                          const MwVdecCreateConfig* config);
void mwVdec_Destroy(MwVdec* vdec);

MwSj* mwVdec_GetInputSj(MwVdec* vdec);
int32_t mwVdec_GetStatus(MwVdec* vdec);
void mwVdec_Execute(MwVdec* vdec);
int32_t mwVdec_DecodePicture(MwVdec* vdec);
void mwVdec_SkipPicture(MwVdec* vdec);
void mwVdec_Start(MwVdec* vdec);
void mwVdec_Stop(MwVdec* vdec);
void mwVdec_TermSupply(MwVdec* vdec);
int32_t mwVdec_GetNumPicturesQueued(MwVdec* vdec);
int32_t mwVdec_GetNumFramesReady(MwVdec* vdec);
uintptr_t mwVdec_GetFrameInfo(MwVdec* vdec, void* info);
int32_t mwVdec_CopyAlphaPlane(MwVdec* vdec, const MwVdecPlane* destination,
                              const MwVdecCopySource* source);
int32_t mwVdec_CopyFrame(MwVdec* vdec, const MwVdecPlane* destination,
                         const MwVdecCopySource* source);
uintptr_t mwVdec_GetFramePointer(MwVdec* vdec, void* info);
void mwVdec_ReleaseFramePointer(MwVdec* vdec, const void* info);
// The slots from 20 on: forwards the instance and the arguments; 0 for an
// empty slot or a slot number outside 20 to 32.
intptr_t mwVdec_CallSlot(MwVdec* vdec, int32_t slot, uintptr_t a1 = 0, uintptr_t a2 = 0,
                         uintptr_t a3 = 0);
// Slot 29 called with the table itself as its only argument.
intptr_t mwVdec_CallSlot29WithTable(MwVdec* vdec);

// ---- Codec registration ----
// The codecs a movie player can create decoders from: id, video table,
// alpha table. Registering an id again replaces its tables.
inline constexpr int32_t MW_MV_MAX_CODECS = 8;
struct MwMvCodecEntry {
  uint32_t id;
  const MwVdecInterface* video;
  const MwVdecInterface* alpha;
};
// 1 registered; 0 when the table is full or video is null.
int32_t mwMvPly_RegisterCodec(uint32_t id, const MwVdecInterface* video,
                              const MwVdecInterface* alpha);
// The entry of id, null when none.
const MwMvCodecEntry* mwMvPly_FindCodec(uint32_t id);
// The registered entries, in registration order (null outside 0..count-1).
int32_t mwMvPly_GetNumCodecs();
const MwMvCodecEntry* mwMvPly_GetCodec(int32_t index);

// ---- Decode workers ----
// How many slice workers decode pictures and where they run.
struct MwMvDelegateParameters {
  int32_t count;  // at most 8
  uint32_t cpu_mask;
  uint64_t affinity_masks[8];
  int32_t priorities[8];
};
// count min(n, 8); CPU mask (1 << min(n, 7)) - 1 (0 for n <= 0); for n > 0
// the first min(n, 8) masks and priorities (null arrays give 0s).
void mwMvPly_SetDecodeWorkerCount(MwMvDelegateParameters* target, int32_t n,
                                  const uint64_t* affinity_masks, const int32_t* priorities);
// The player core's default: no workers.
const MwMvDelegateParameters* mwMvPly_GetDefaultDelegateParameters();

// Reel library start: passes the default worker settings to the MPV
// adaptor and, at the first set-up, registers the MPV codec (id 1). The
// error word is cleared at the first set-up. Use-counted with
// mwReel_CleanupVideoDecoders.
void mwReel_SetupVideoDecoders(int32_t* error);
void mwReel_CleanupVideoDecoders();

// ---- Frame copy into the caller's buffers ----
// For Y, U, V and alpha in this order: address, size in bytes, line pitch.
struct MwReelTextureBuffers {
  struct {
    uint8_t* address;
    uint32_t size;
    uint32_t pitch;
  } y, u, v, alpha;
};

// What a copy needs from its player: the decoders, the movie's display
// width and coded height, the alpha stream's size, and the player's error
// flag (set by the "too small" reports).
struct MwVdecCopyContext {
  MwVdec* video;
  MwVdec* alpha;  // null: the movie has no alpha channel
  int32_t disp_width;
  int32_t height;
  int32_t alpha_width;
  int32_t alpha_height;
  int32_t* error_flag;
};
// Copies the frame (and, with an alpha decoder and an alpha buffer, the
// alpha frame) into the caller's buffers: 1 done; 0 after a report
// ("E09012801M" / "E09012804M:Yuv buffers is too small." set the error
// flag; "E08082101M" / "E08082105M" copy failures do not). Without an alpha
// decoder the caller's alpha fields are set to 0.
int32_t mwMvPly_CopyFrameToBuffers(const MwVdecCopyContext* player, MwReelTextureBuffers* buffers,
                                   const MwVdecCopySource* frame,
                                   const MwVdecCopySource* alpha_frame);

extern const char* const MW_VDEC_VERSION_BANNER;
