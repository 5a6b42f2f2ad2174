#pragma once
// Reel player: the movie API the game calls. One player plays one movie
// (or a chain of joined movies) from a file through the file system's
// binder, or from memory; it owns the movie player underneath, the file
// reader, the master timer, the sound outputs and a streaming client of
// the bandwidth manager, and adds a status machine of eight values,
// requests held while a stop is still completing, the automatic playback
// set-up once the header is known, and a queue of referred frames.
//
// Every call comes from the main thread. The library (mwreel.h) must be
// initialised before a player is created; it steps every player once per
// frame (mwReelPlayer_SyncAll, then mwReelPlayer_ExecuteAll, after the
// middleware server pass) and its decode thread decodes for every player
// that has been asked to decode the header, prepare or start.
//
// A null handle or a missing record is reported with the call's id and
// "Invalid parameter." and changes nothing.
#include <cstdint>

#include "middleware/mware/fs/mwfs_binder.h"
#include "middleware/mware/reel/mwvdec.h"  // MwReelTextureBuffers

struct MwReelPlayer;
using MwReelPlayerHn = MwReelPlayer*;

enum MwReelPlayerStatus : int32_t {
  MWREEL_PLAYER_STATUS_STOP = 0,
  MWREEL_PLAYER_STATUS_DECODING_HEADER = 1,
  MWREEL_PLAYER_STATUS_HEADER_DECODED = 2,
  MWREEL_PLAYER_STATUS_PREPARING = 3,
  MWREEL_PLAYER_STATUS_READY = 4,
  MWREEL_PLAYER_STATUS_PLAYING = 5,
  MWREEL_PLAYER_STATUS_PLAYEND = 6,
  MWREEL_PLAYER_STATUS_ERROR = 7,
};

// Master timer types (mwReelPlayer_SetMasterTimerType).
enum : int32_t {
  MWREEL_TIMER_NONE = 0,    // frames are due as soon as they are decoded
  MWREEL_TIMER_SYSTEM = 1,  // the system clock
  MWREEL_TIMER_AUDIO = 2,   // the main sound output (the default)
  MWREEL_TIMER_MANUAL = 4,  // ticks given by mwReelPlayer_AdvanceManualTimer
};

// Creation configuration (null: both 0). fixed_read_buffer_size: bytes of
// a read buffer fixed at creation (0: sized per movie); shared_sound: the
// sound outputs of the player share one sound resource.
struct MwReelPlayerConfig {
  int32_t fixed_read_buffer_size;
  int32_t shared_sound;
};

// Four words of an audio track.
struct MwReelAudioSlot {
  uint32_t sampling_rate;
  uint32_t num_channels;
  uint32_t output_buffer_samples;
  uint32_t codec;
};

struct MwReelPlaybackParam {
  int32_t read_buffer_size;  // -1: the movie player's choice
  uint32_t num_audio;
  uint32_t video_present;
  uint32_t width;
  uint32_t height;
  uint32_t num_frame_pools;
  uint32_t codec;  // 0 is taken as 1 (MPV)
  int32_t max_picture_size;
  uint32_t framerate_n;
  uint32_t framerate_d;
  uint32_t main_audio_present;
  MwReelAudioSlot main_audio;
  uint32_t subtitle_present;
  uint32_t max_subtitle_size;
};

struct MwReelPlaybackExParam {
  uint32_t sub_audio_present;
  MwReelAudioSlot sub_audio;
  uint32_t extra_audio_present;
  MwReelAudioSlot extra_audio;
  uint32_t alpha_present;
  uint32_t alpha_codec;
  uint32_t alpha_width;
  uint32_t alpha_height;
  uint32_t alpha_frame_pools;  // 0 is taken as 1
  int32_t alpha_max_picture_size;
};

struct MwReelVideoInfo {
  uint32_t width;
  uint32_t height;
  uint32_t disp_width;
  uint32_t disp_height;
  uint32_t framerate;  // frames per second x 1000 (0 without a denominator)
  uint32_t framerate_n;
  uint32_t framerate_d;
  uint32_t total_frames;
  uint32_t mat_width;
  uint32_t mat_height;
  uint32_t codec;
  uint32_t color_space;
  int32_t max_picture_size;
  uint32_t avbps;
};

struct MwReelAudioInfo {
  uint32_t sampling_rate;
  uint32_t num_channels;
  uint32_t total_samples;
  uint32_t output_buffer_samples;
  uint32_t codec;
  uint8_t ambisonics;
};

struct MwReelAlphaInfo {
  uint32_t width;
  uint32_t height;
  uint32_t disp_width;
  uint32_t disp_height;
  uint32_t framerate;
  uint32_t framerate_n;
  uint32_t framerate_d;
  uint32_t total_frames;
  uint32_t alpha_type;  // 1 to 7; any other value reads 0
  uint32_t codec;
  uint32_t color_space;
  int32_t max_picture_size;
  uint32_t avbps;
};

inline constexpr int32_t MWREEL_MAX_AUDIO_TRACKS = 32;

struct MwReelMovieInfo {
  uint32_t valid;
  uint32_t avbps;
  uint32_t max_chunk_size;
  uint32_t min_buffer_size;
  uint32_t num_video;
  MwReelVideoInfo video;
  uint32_t num_audio;
  MwReelAudioInfo audio[MWREEL_MAX_AUDIO_TRACKS];
  uint32_t num_subtitle_channels;
  uint32_t max_subtitle_size;
  uint32_t num_alpha;
  MwReelAlphaInfo alpha;
  uint32_t metadata_needed;
  uint32_t format_version;
};

// Frame status of MwReelFrameInfo.
enum : int32_t {
  MWREEL_FRAME_DESCRIBED = 0,   // a frame is described
  MWREEL_FRAME_NONE = 1,        // no frame can be produced now
  MWREEL_FRAME_PENDING = 2,     // none yet (decoding, no input yet, or not playing)
  MWREEL_FRAME_QUEUE_FULL = 3,  // ReferFrame: the referred queue is full
};

struct MwReelPlaneInfo {
  uint8_t* address;
  uint32_t size;
  int32_t pitch;
  int32_t width;
  int32_t height;
};

struct MwReelFrameInfo {
  int32_t frame_number;  // -1: none
  int32_t frame_in_movie;
  int32_t width;
  int32_t height;
  int32_t disp_width;
  int32_t disp_height;
  int32_t framerate;  // frames per second x 1000
  uint32_t framerate_n;
  uint32_t framerate_d;
  int32_t movie_index;  // which of the joined movies
  uint64_t time;        // display time in time_unit
  int32_t reserved0;
  int32_t reserved1;
  uint64_t time_unit;
  uint32_t color_space;
  int32_t num_planes;
  MwReelPlaneInfo planes[4];
  int32_t reserved2;
  int32_t alpha;  // non-zero: the last plane is the alpha plane
  int32_t frame_status;
  uint32_t total_frames;
  int32_t skipped;
  int32_t marker;
  int32_t reserved3;
  int32_t reserved4;
};

// Called when the movie player wants the next movie to join to the current
// one; it may call SetFile or SetData (or nothing: the movie ends).
using MwReelDataRequestCallback = void (*)(void* user, MwReelPlayerHn player);

// Handle work: the player, its movie player, the sound-and-timer block and
// the streaming client.
int32_t mwReelPlayer_CalculateHandleWorkSize(const MwReelPlayerConfig* config);
// Null work and size 0: the library allocates the work. Null on failure.
MwReelPlayerHn mwReelPlayer_Create(void* work, int32_t work_size);
MwReelPlayerHn mwReel_Create(const MwReelPlayerConfig* config, void* work, int32_t work_size);
// The player must be stopped (STOP or PLAYEND).
void mwReelPlayer_Destroy(MwReelPlayerHn player);

// Source of the next run. The path is looked up in binder (null: as it
// is); at most 255 characters, longer paths are refused.
void mwReelPlayer_SetFile(MwReelPlayerHn player, MwFsBinderHn binder, const char* path);
// A movie in memory; the bytes must outlive its playback.
void mwReelPlayer_SetData(MwReelPlayerHn player, const void* data, int64_t size);
void mwReelPlayer_SetDataRequestCallback(MwReelPlayerHn player, MwReelDataRequestCallback callback,
                                         void* user);
// 0: the movie must come from memory (SetData); only in STOP or PLAYEND.
void mwReelPlayer_SetFileStreamingFlag(MwReelPlayerHn player, int32_t flag);
void mwReelPlayer_SetNumberOfFramePools(MwReelPlayerHn player, int32_t count);
void mwReelPlayer_SetMaxPictureDataSize(MwReelPlayerHn player, int32_t bytes);
void mwReelPlayer_SetMasterTimerType(MwReelPlayerHn player, int32_t type);
void mwReelPlayer_SetManualTimerUnit(MwReelPlayerHn player, int64_t step, int64_t unit);
void mwReelPlayer_AdvanceManualTimer(MwReelPlayerHn player);
// 100: the first track present.
void mwReelPlayer_SetAudioTrack(MwReelPlayerHn player, int32_t track);
void mwReelPlayer_SetSubAudioTrack(MwReelPlayerHn player, int32_t track);
void mwReelPlayer_SetVolume(MwReelPlayerHn player, float volume);
void mwReelPlayer_SetSubAudioVolume(MwReelPlayerHn player, float volume);

// Control.
void mwReelPlayer_DecodeHeader(MwReelPlayerHn player);
void mwReelPlayer_Prepare(MwReelPlayerHn player);
void mwReelPlayer_Start(MwReelPlayerHn player);
void mwReelPlayer_Stop(MwReelPlayerHn player);
// Stop, then steps the player (and its decoding) until it reads STOP or
// PLAYEND; bounded: a stop that never completes ends the wait after a
// report and leaves the player in ERROR.
void mwReelPlayer_StopAndWait(MwReelPlayerHn player);
void mwReelPlayer_Pause(MwReelPlayerHn player, int32_t pause);
MwReelPlayerStatus mwReelPlayer_GetStatus(MwReelPlayerHn player);

// Header and playback work.
int32_t mwReelPlayer_GetMovieInfo(MwReelPlayerHn player, MwReelMovieInfo* info);
int32_t mwReelPlayer_GetPlaybackWorkParam(MwReelPlayerHn player, MwReelPlaybackParam* param,
                                          MwReelPlaybackExParam* ex_param);
int32_t mwReelPlayer_CalculatePlaybackWorkSize(MwReelPlayerHn player,
                                               const MwReelPlaybackParam* param,
                                               const MwReelPlaybackExParam* ex_param);
// Null work and size 0: the player allocates the work.
void mwReelPlayer_SetPlaybackWork(MwReelPlayerHn player, const MwReelPlaybackParam* param,
                                  const MwReelPlaybackExParam* ex_param, void* work,
                                  int32_t work_size);
// Only in STOP or PLAYEND.
void mwReelPlayer_FreePlaybackWork(MwReelPlayerHn player);

// Steps (the library calls them for every player; a caller without the
// library's steps may call them itself).
void mwReelPlayer_Execute(MwReelPlayerHn player);
// 1 while decoding work remains (the status is neither STOP nor PLAYEND).
int32_t mwReelPlayer_ExecuteDecode(MwReelPlayerHn player);
void mwReelPlayer_SyncMasterTimer(MwReelPlayerHn player);

// Frames, per frame in this order: GetFrameInfo, IsFrameOnTime,
// ReferFrame, CopyFrameToBuffers, DiscardFrame (or DiscardOldestFrame).
int32_t mwReelPlayer_GetFrameInfo(MwReelPlayerHn player, MwReelFrameInfo* info);
int32_t mwReelPlayer_IsFrameOnTime(MwReelPlayerHn player, const MwReelFrameInfo* info);
int32_t mwReelPlayer_ReferFrame(MwReelPlayerHn player, MwReelFrameInfo* info);
void mwReelPlayer_CopyFrameToBuffers(MwReelPlayerHn player, const MwReelFrameInfo* info,
                                     MwReelTextureBuffers* buffers);
void mwReelPlayer_DiscardFrame(MwReelPlayerHn player, const MwReelFrameInfo* info);
void mwReelPlayer_DiscardOldestFrame(MwReelPlayerHn player);
int32_t mwReelPlayer_GetNumberOfReferredFrames(MwReelPlayerHn player);

// The movie player inside the handle (null for a null handle).
class MwMvEasyPlayer;
MwMvEasyPlayer* mwReelPlayer_GetMoviePlayer(MwReelPlayerHn player);

// The player's sound outputs (0 main, 1 sub, 2 extra audio) for settings
// beyond the volume (pans, sends, speed, renderer); null for a player made
// without the audio engine, a null handle or another index.
class MwReelSound;
MwReelSound* mwReelPlayer_GetSoundOutput(MwReelPlayerHn player, int32_t index);
