#pragma once
// Core movie player: plays one UMF movie that the layer above writes into
// the player's input buffer. It recognises the container, analyses the
// header section into a movie header record, builds the playback buffers
// and decoders from a movie information record, routes the demultiplexed
// streams to the video decoder, the audio manager and the subtitle buffer,
// decides when enough is decoded to be ready, detects the end of play and
// hands out frames and PCM. It keeps no clock: timing, sound output, file
// reading and the error policy belong to the layer above.
//
// Statuses (MWMVPLY_STATUS_*) move as follows; only mwMvPly_ProceedStatus
// passes the points that need the caller's consent:
//   STOP/PLAYEND --Start--> DECODING_HEADER --header step--> HEADER_DECODED
//   --Proceed (work allocated)--> PREPARING --Execute--> READY --Proceed-->
//   PLAYING --Execute (all ended)--> PLAYEND_PENDING --Proceed--> PLAYEND;
//   Stop from any running status: STOPPING --Execute--> STOPPED --Proceed--> STOP.
// Errors never change the status: they set the error flag (one report per
// cause), which the layer above turns into its own error status and a stop.
//
// Threads: the header step, the per-frame update, input lending, frames and
// the status calls come from the caller's main thread; mwMvPly_Execute and
// mwMvPly_ExecuteVideoDecode from its decoding thread; the audio sample
// calls from the sound output's thread. The handle's lock orders Execute,
// Start, Stop, ProceedStatus, input lending and the work calls; a library
// lock serialises video decoding of all handles.
#include <cstdint>

#include "middleware/mware/base/mw_sj.h"
#include "middleware/mware/reel/mwmv_header.h"
#include "middleware/mware/reel/mwmv_meta.h"
#include "middleware/mware/reel/mwmvply_amng.h"
#include "middleware/mware/reel/mwvdec.h"

struct MwMvPlyHandle;
using MwMvPlyHn = MwMvPlyHandle*;

enum : int32_t {
  MWMVPLY_STATUS_STOP = 0,
  MWMVPLY_STATUS_DECODING_HEADER = 1,
  MWMVPLY_STATUS_HEADER_DECODED = 2,
  MWMVPLY_STATUS_PREPARING = 3,
  MWMVPLY_STATUS_READY = 4,
  MWMVPLY_STATUS_PLAYING = 5,
  MWMVPLY_STATUS_PLAYEND_PENDING = 6,
  MWMVPLY_STATUS_PLAYEND = 7,
  MWMVPLY_STATUS_STOPPING = 8,
  MWMVPLY_STATUS_STOPPED = 9,
};

// Why a stop or the end of play has not completed yet.
enum : int32_t {
  MWMVPLY_STOP_REASON_NONE = 0,
  MWMVPLY_STOP_REASON_VIDEO = 1,
  MWMVPLY_STOP_REASON_ALPHA = 2,
  MWMVPLY_STOP_REASON_CHUNK_LENT = 3,
  MWMVPLY_STOP_REASON_AUDIO = 4,
  MWMVPLY_STOP_REASON_DONE = 5,
};

// Bytes of the header input buffer and of the parse heap.
inline constexpr uint32_t MWMVPLY_HEADER_BUFFER_SIZE = 10240;

// One plane of a frame: address, bytes (pitch x height), pitch, size.
struct MwMvPlane {
  uint8_t* address;
  uint32_t size;
  int32_t pitch;
  int32_t width;
  int32_t height;
};

// A decoded frame as the player hands it out.
struct MwMvFrameInfo {
  int32_t obtained;  // 0: no frame
  int32_t frame_number;
  int32_t width;
  int32_t height;
  int32_t taken_width;  // the width for a taken frame, 0 for a peeked one
  int32_t disp_width;
  int32_t disp_height;
  int32_t framerate;  // frames per second x 1000
  uint32_t framerate_n;
  uint32_t framerate_d;
  uint64_t time;  // display time in units of time_unit
  uint32_t time_unit;
  int32_t movie_index;  // concatenation index of the frame's movie
  int32_t frame_in_movie;
  int32_t marker;
  uint32_t color_space;
  uint32_t total_frames;
  int32_t skipped;
  int32_t num_planes;
  MwMvPlane planes[4];         // Y, Cb, Cr, then the alpha plane of a peeked frame
  uint32_t alpha_type;         // of the frame's movie (0 without an alpha stream)
  MwVdecFrameInfo frame;       // the decoder's record (for the release)
  MwVdecAlphaFrameInfo alpha;  // the partner alpha frame of a peek (valid 0: none)
};

// An alpha frame as the player hands it out.
struct MwMvAlphaFrameInfo {
  int32_t obtained;  // 0: no frame
  uintptr_t buffer;
  int32_t frame_number;  // -1: none
  int32_t width;
  int32_t height;
  int32_t disp_width;  // of the allocated movie information's alpha stream
  int32_t disp_height;
  uint32_t alpha_type;
  uint32_t color_space;
  MwVdecAlphaFrameInfo frame;  // the decoder's record (for the release)
};

// The planes of a taken frame: {address, pitch x height, pitch}.
struct MwMvPlaneTable {
  struct {
    uint8_t* address;
    uint32_t size;
    int32_t pitch;
  } planes[4];
};

// Library start and end (use-counted): the first start records the version
// text, starts the demultiplexer and every registered codec and creates the
// library lock ("E07020200M:Can't create critical section handle for
// library work."); the last end undoes it. 1, or 0 after a report.
int32_t mwMvPly_Initialize();
void mwMvPly_Finalize();
int32_t mwMvPly_IsInitialized();

// Handle work: bytes for a handle (fixed read buffer size, or null/0 for
// none), and the handle built in that work; null after a report
// ("E10051202M" before the library start, "E10051203M" for bad work, the
// carving messages for short work).
int32_t mwMvPly_CalculateHandleWorkSize(const int32_t* fixed_read_buffer_size);
MwMvPlyHn mwMvPly_Create(void* work, int32_t work_size, const int32_t* fixed_read_buffer_size);
// Any status is accepted; outside STOP and PLAYEND it reports
// "E05063009M:Don't call mwMvPly_Destroy() at illigal status" first.
void mwMvPly_Destroy(MwMvPlyHn handle);

// Settings (before the step that reads them).
// The application's blocks for a movie's metadata section (seek indexes,
// cue points, HQA headers): with them installed the header step reads the
// section into a ring and an event table asked for through allocate (given
// back through free at the next movie's set-up and at the destruction);
// without them (allocate null) the section is skipped. A player with a
// fixed read buffer skips it too: playback would overwrite the tables.
void mwMvPly_SetMetaWorkCallbacks(MwMvPlyHn handle, void* (*allocate)(void* user, uint32_t size),
                                  void (*free)(void* user, void* block), void* user);
void mwMvPly_SetBufferingTime(MwMvPlyHn handle, float seconds);
void mwMvPly_SetOutputSampleFormat(MwMvPlyHn handle, int32_t float_samples);
void mwMvPly_SetOutputBufferSamples(MwMvPlyHn handle, uint32_t samples);
// 100: the first track present; 0-31: that track; other values: none.
void mwMvPly_SetAudioTrack(MwMvPlyHn handle, int32_t track);
void mwMvPly_SetFillRatio(MwMvPlyHn handle, float ratio);
void mwMvPly_SetFrameRateOverride(MwMvPlyHn handle, uint32_t numerator, uint32_t denominator);
// Movies that follow in the same input must have the first one's picture
// size and (with a main track) audio format; with the check on also its
// frame rate. A mismatch reports "E07092101M:Entried movie file can not be
// concatenated with playing file." (error flag set).
void mwMvPly_SetConcatFrameRateCheck(MwMvPlyHn handle, int32_t on);
// Playback starts at the target frame: the frames before it are decoded
// and dropped (the movie is ready once the target is at the head). With a
// data start frame above 0 the caller supplies the data from that frame's
// position after the header analysis, and the bytes read for the analysis
// are not played. Cleared at the end of play and of a stop.
void mwMvPly_SetSeekPosition(MwMvPlyHn handle, int32_t target_frame, int32_t data_start_frame);
// The frame the supplied alpha data begins with, when the caller supplies
// it from the alpha seek index's entry (after SetSeekPosition; 0: the
// video's data start frame).
void mwMvPly_SetAlphaSeekStart(MwMvPlyHn handle, int32_t frame);
// The slice workers the player's video and alpha decoders get when they
// are made (null: none, the default); taken at the next playback set-up.
void mwMvPly_SetDecodeDelegate(MwMvPlyHn handle, const MwMvDelegateParameters* parameters);
MwMvDelegateParameters mwMvPly_GetDecodeDelegate(MwMvPlyHn handle);
// The metadata of the movie (valid from HEADER_DECODED to the end of play
// or a stop; its tables point into the metadata ring); null when none was
// read.
const MwMvMetadata* mwMvPly_GetMetadata(MwMvPlyHn handle);
// Movies joined so far, and the first sample of the frames' movie on the
// main track in the joined timeline.
int32_t mwMvPly_GetNumJoinedMovies(MwMvPlyHn handle);
uint64_t mwMvPly_GetOutputAudioOffset(MwMvPlyHn handle);

int32_t mwMvPly_GetStatus(MwMvPlyHn handle);
int32_t mwMvPly_IsError(MwMvPlyHn handle);
int32_t mwMvPly_GetStopReason(MwMvPlyHn handle);

// Running.
int32_t mwMvPly_Start(MwMvPlyHn handle);
// One header step: 1 once the headers are known (HEADER_DECODED), 0 to be
// called again, -1 when the movie is refused (error flag set).
int32_t mwMvPly_ExecuteHeaderDecode(MwMvPlyHn handle);
void mwMvPly_Execute(MwMvPlyHn handle);
int32_t mwMvPly_ExecuteVideoDecode(MwMvPlyHn handle);
void mwMvPly_ProceedStatus(MwMvPlyHn handle);
void mwMvPly_Stop(MwMvPlyHn handle);
void mwMvPly_TerminateSupply(MwMvPlyHn handle);
void mwMvPly_Update(MwMvPlyHn handle);
int32_t mwMvPly_SkipPicture(MwMvPlyHn handle);

// Input. GetInputChunk lends the whole free area of the buffer that takes
// input now ({null, 0} when none may be lent); PutInputChunk returns it
// with its first n bytes written.
void mwMvPly_GetInputChunk(MwMvPlyHn handle, SjChunk* chunk);
void mwMvPly_PutInputChunk(MwMvPlyHn handle, const SjChunk* chunk, uint32_t written);
MwSj* mwMvPly_GetInputBuffer(MwMvPlyHn handle, uint32_t* capacity, uint32_t* target);
// As of the last update: capacity, bytes buffered and the fill target.
void mwMvPly_GetInputBufferInfo(MwMvPlyHn handle, uint32_t* capacity, uint32_t* buffered,
                                uint32_t* target);

// Playback work (from the analysed movie's information).
int32_t mwMvPly_CalculatePlaybackWorkSize(MwMvPlyHn handle, const MwMvMovieInfo* info);
int32_t mwMvPly_AllocateWorkBuffer(MwMvPlyHn handle, MwHeapInterface* allocator,
                                   const MwMvMovieInfo* info);
int32_t mwMvPly_AllocateWorkBufferWithWork(MwMvPlyHn handle, void* work, int32_t size,
                                           const MwMvMovieInfo* info);
void mwMvPly_FreeWorkBuffer(MwMvPlyHn handle);
int32_t mwMvPly_IsWorkSufficient(MwMvPlyHn handle, const MwMvMovieInfo* info);

// The movie information of the current movie (from the handle's settings):
// 1, or 0 with a cleared record while no header is known.
int32_t mwMvPly_GetMovieInfo(MwMvPlyHn handle, MwMvMovieInfo* info);

// Frames, in display order. With an alpha stream a peek pairs the video
// frame with the alpha frame of its number (older alpha frames are dropped)
// and appends that frame's luma as the fourth plane; no peek succeeds while
// the partner has not been decoded. A take (GetFrame) hands out the video
// frame and sets its partner aside; GetAlphaFrame hands out that partner
// (also when the movie has ended meanwhile; a partner not asked for goes
// back at the next take, a stop or a new start), else the alpha frame at
// the head, and puts its plane in the table's fourth entry.
int32_t mwMvPly_PeekFrame(MwMvPlyHn handle, MwMvFrameInfo* info);
int32_t mwMvPly_GetFrame(MwMvPlyHn handle, MwMvPlaneTable* planes, MwMvFrameInfo* info);
void mwMvPly_ReleaseFrame(MwMvPlyHn handle, const MwMvFrameInfo* info);
int32_t mwMvPly_GetAlphaFrame(MwMvPlyHn handle, MwMvPlaneTable* planes, MwMvAlphaFrameInfo* info);
void mwMvPly_ReleaseAlphaFrame(MwMvPlyHn handle, const MwMvAlphaFrameInfo* info);
// Copies a taken frame (and, with an alpha stream and an alpha buffer, the
// taken alpha frame) into the caller's buffers (mwMvPly_CopyFrameToBuffers
// with this player's decoders and sizes): 1, or 0 after a report; buffers
// too small also set the player's error flag.
int32_t mwMvPly_CopyFrame(MwMvPlyHn handle, MwReelTextureBuffers* buffers,
                          const MwMvFrameInfo* frame, const MwMvAlphaFrameInfo* alpha);
int32_t mwMvPly_GetNumReadyFrames(MwMvPlyHn handle);

// Audio (the audio manager's answers; output 0 is the main track).
int32_t mwMvPly_AttachAudioTrack(MwMvPlyHn handle, MwHeapInterface* allocator, int32_t track,
                                 int32_t output);
void mwMvPly_DetachAudioTrack(MwMvPlyHn handle, int32_t output);
int32_t mwMvPly_GetNumAudioSamples(MwMvPlyHn handle, int32_t output, int32_t channels);
int32_t mwMvPly_GetAudioSamples16(MwMvPlyHn handle, int32_t output, int32_t channels,
                                  int16_t* const* buffers, int32_t wanted,
                                  MwMvPlyAudioResult* result);
int32_t mwMvPly_GetAudioSamplesFloat(MwMvPlyHn handle, int32_t output, int32_t channels,
                                     float* const* buffers, int32_t wanted,
                                     MwMvPlyAudioResult* result);
int32_t mwMvPly_IsAudioTrackEnd(MwMvPlyHn handle, int32_t output);
int32_t mwMvPly_IsAudioRunning(MwMvPlyHn handle);

extern const char* const MW_MVPLY_VERSION_BANNER;
