#pragma once
// MPV adaptor: the video decoder front end's codec for MPEG-1 video. Per
// movie it sorts the video chunks the demultiplexer delivers into pictures
// and the headers between them, decodes one picture at a time into a free
// buffer of its frame pool, holds the latest reference picture back until
// the next reference picture arrives (so frames come out in display order)
// and hands finished frames to the player, who gives them back.
//
// Threads: Execute (demultiplexing, stop handling, status changes) runs in
// the player's execution step; DecodePicture on the decoding thread; frames
// are handed out, copied and given back on the drawing thread. Every move
// between lines is one call on a locked chunk list; counters and flags are
// atomic words.
//
// Lines of the input joint: 1 chunks delivered, 2 the decode queue
// (pictures and the headers between them), 0 chunks finished with. Lines
// of the frame-pool joint: 0 free, 1 ready in display order, 2 taken by the
// caller, 3 given back while still the forward reference.
#include "middleware/mware/reel/mwvdec.h"

struct SjChunk;
struct MwVmpv;  // one adaptor handle

// Handle status.
enum : int32_t {
  MW_VMPV_STATUS_CREATED = 0,
  MW_VMPV_STATUS_STARTED = 1,
  MW_VMPV_STATUS_DECODING = 2,
  MW_VMPV_STATUS_FINISHED = 3,
  MW_VMPV_STATUS_ERROR = 4,
};

// Caps on what a creation configuration may ask for.
inline constexpr int32_t MW_VMPV_MAX_PICTURE_SIDE = 4096;
inline constexpr int32_t MW_VMPV_MAX_FRAME_POOLS = 30;

// The video and alpha operation tables. GetInterface records the adaptor's
// and the MPV decoder's version texts.
const MwVdecInterface* mwVmpv_GetInterface();
const MwVdecInterface* mwVmpv_GetAlphaInterface();
// Registers codec id 1 with both tables.
void mwVmpv_RegisterCodec();

// The MPV work for n decoder handles: n x 65,536 + 8,324 bytes. Accepted
// only before the library is started (1), else 0 after a report.
int32_t mwvmpv_GetHandleWorkSize(int32_t n);
int32_t SetupMovieHandleWork(int32_t n, void* work, int32_t size);

// Library start and end (use-counted).
int32_t mwVmpv_Initialize();
void mwVmpv_Finalize();

// Frame buffer layout for a picture of width x height.
struct MwVmpvLayout {
  int32_t luma_pitch;
  int32_t chroma_pitch;
  int32_t rows;  // height rounded up to 32
  uint32_t cb_offset;
  uint32_t cr_offset;
  uint32_t size;  // bytes of the whole buffer
};
MwVmpvLayout mwVmpv_ComputeLayout(int32_t width, int32_t height);

int32_t mwVmpv_CalculateWorkSize(const MwVdecCreateConfig* config, int32_t* size,
                                 int32_t* second_size);
MwVmpv* mwVmpv_Create(MwHeapInterface* heap, const MwVdecCreateConfig* config);
void mwVmpv_Destroy(MwVmpv* handle);
MwSj* mwVmpv_GetInputSj(MwVmpv* handle);
int32_t mwVmpv_GetStatus(MwVmpv* handle);
void mwVmpv_Execute(MwVmpv* handle);
int32_t mwVmpv_DecodePicture(MwVmpv* handle);
void mwVmpv_SkipPicture(MwVmpv* handle);
void mwVmpv_Start(MwVmpv* handle);
void mwVmpv_Stop(MwVmpv* handle);
void mwVmpv_TermSupply(MwVmpv* handle);
int32_t mwVmpv_GetNumPicturesQueued(MwVmpv* handle);
int32_t mwVmpv_GetNumFramesReady(MwVmpv* handle);
uintptr_t mwVmpv_GetFrameInfo(MwVmpv* handle, MwVdecFrameInfo* info);
uintptr_t mwVmpv_GetFramePointer(MwVmpv* handle, MwVdecFrameInfo* info);
void mwVmpv_ReleaseFramePointer(MwVmpv* handle, const MwVdecFrameInfo* info);
int32_t mwVmpv_CopyFrame(MwVmpv* handle, const MwVdecPlane* destination,
                         const MwVdecCopySource* source);
uintptr_t mwVmpv_GetAlphaFrameInfo(MwVmpv* handle, MwVdecAlphaFrameInfo* info);
uintptr_t mwVmpv_GetAlphaFramePointer(MwVmpv* handle, MwVdecAlphaFrameInfo* info);
void mwVmpv_ReleaseAlphaFramePointer(MwVmpv* handle, const MwVdecAlphaFrameInfo* info);
int32_t mwVmpv_CopyAlphaPlane(MwVmpv* handle, const MwVdecPlane* destination,
                              const MwVdecCopySource* source);
void mwVmpv_GetConcatStartTime(MwVmpv* handle, int32_t movie_index, uint64_t* time, uint64_t* unit);
void mwVmpv_GetPoolStatus(MwVmpv* handle, int32_t* queued, int32_t* ready, int32_t* reference,
                          int32_t* taken, int32_t* free_entries);
void mwVmpv_SetFrameRate(MwVmpv* handle, uint32_t numerator, uint32_t denominator);
// Leading pictures: while the accepted pictures (the one at hand included)
// number at most count, B pictures are skipped and counted as skipped B
// pictures; frame numbers start at start_frame.
void mwVmpv_SetDecodeStart(MwVmpv* handle, int32_t start_frame, int32_t count);
// Called as (user, header chunk, 0): 1 lets the header pass; anything else
// keeps it at the head of the input, offered again at the next step.
using MwVmpvHeaderCallback = int32_t (*)(void* user, const SjChunk* chunk, int32_t zero);
void mwVmpv_SetHeaderCallback(MwVmpv* handle, MwVmpvHeaderCallback callback, void* user);
// Called before each picture is decoded or skipped with its chunk and, for
// a chunk split at the ring's end, its rest (else null).
using MwVmpvPictureCallback = void (*)(const SjChunk* picture, const SjChunk* rest, void* user);
void mwVmpv_SetPictureCallback(MwVmpv* handle, MwVmpvPictureCallback callback, void* user);
void mwVmpv_SetWorkerCpuMask(MwVmpv* handle, uint32_t mask);
// At most seven (affinity mask, priority) pairs reach the MPV decoder.
void mwVmpv_SetWorkerParams(int32_t count, const uint64_t* affinity_masks,
                            const int32_t* priorities);

// Counters of a handle, for tests and diagnostics.
struct MwVmpvCounters {
  int32_t pictures_queued;
  int32_t pictures_demuxed;
  int32_t frames_handed_out;
  int32_t pictures_decoded;
  int32_t frames_ready_made;
  int32_t b_pictures_skipped;
  int32_t pending_skips;
  int32_t pictures_skipped;
  int32_t movie_ends;
};
void mwVmpv_GetCounters(MwVmpv* handle, MwVmpvCounters* out);

extern const char* const MW_VMPV_VERSION_BANNER;
