#pragma once
// Movie audio manager of the core movie player: turns a movie's
// demultiplexed audio chunks into PCM. It owns one input joint that the
// demultiplexer fills with every audio chunk ('@SFA', every channel), up to
// three decoders (output 0 the main track, 1 and 2 the sub and extra
// tracks), each an audio decoder front end (mwadec.h) with one PCM ring
// buffer per channel, and it routes the chunks to the decoders in place:
// a chunk is never copied, the codec reads it from the input joint.
//
// The player's side is a MwMvPlyAudioHost record that the core player keeps
// current; the manager reads its state and sets its error flag with the
// reports that count against the player.
//
// Chunks must arrive whole: the player's input ring needs an extra area of
// at least the movie's largest chunk. A chunk that arrives damaged or in two
// pieces, or an APX chunk larger than its track's largest chunk, is released
// without decoding, with one report; so are the chunks of a decoder in
// error. Each PCM ring holds at least a whole chunk's samples and takes them
// in one run wherever its write position stands (sized from the track's
// largest chunk), so a codec never waits for room that cannot come.
//
// Threads: the routing step, start, stop and attaching run on the player's
// step; the PCM calls run on the sound output's thread (never while tracks
// are attached or detached). The joints lock themselves; the manager keeps
// no lock of its own.
#include <atomic>

#include "middleware/mware/reel/mwmvaudio_codec.h"

struct MwMvMovieInfo;
struct MwMvAudioInfo;
struct MwUmfDmx;
struct MwMvPlyAmng;

inline constexpr int32_t MW_MV_PLY_AUDIO_OUTPUTS = 3;
inline constexpr int32_t MW_MV_PLY_DMX_OUTPUTS = 8;
inline constexpr int32_t MW_MV_PLY_HQA_HEADERS = 32;
inline constexpr uint32_t MW_MV_PLY_AUDIO_SIGNATURE = 0x40534641;  // '@SFA'

// Core player statuses the manager looks at.
enum : int32_t {
  MW_MV_PLY_STATUS_READY = 4,
  MW_MV_PLY_STATUS_PLAYING = 5,
};

// What the manager knows of its player. The sample calls read the status
// and the stop request and may set the error flag on the sound output's
// thread: those three are atomic. The rest belongs to the player's step.
struct MwMvPlyAudioHost {
  std::atomic<int32_t> error;           // set with every report against the player
  std::atomic<int32_t> status;          // core player status
  std::atomic<int32_t> stop_requested;  // no samples are handed out once set
  int32_t input_ended;                  // the player's input has ended
  int32_t float_output;                 // PCM rings hold 32-bit floats (1) or 16-bit integers (0)
  int32_t seek_frame;                   // seek target frame; 0 or less: none
  int32_t audio_at_seek;                // audio has arrived at the seek target
  const MwMvMovieInfo* info;            // the movie information (tracks, video frame rate)
  // HQA stream headers from the movie's metadata, per track (for starting
  // at a seek target).
  const uint8_t* hqa_headers[MW_MV_PLY_HQA_HEADERS];
  uint16_t hqa_header_sizes[MW_MV_PLY_HQA_HEADERS];
  MwUmfDmx* dmx;            // the player's demultiplexer
  int32_t num_dmx_outputs;  // outputs registered on it
};

// Registers an output on the host's demultiplexer; at the limit reports
// "E05063025M:Can't entry output sj to demux more than limit." and gives 0.
int32_t mwMvPlyAudioHost_RegisterOutput(MwMvPlyAudioHost* host, MwSj* sj, uint32_t signature,
                                        int32_t channel);

// What a sample call handed out.
struct MwMvPlyAudioResult {
  int32_t channels;
  int32_t samples;
  int32_t sampling_rate;
};

// Header chunks met while routing (a following movie's stream headers):
// returns 1 when the chunk may be released; anything else keeps it on the
// input and ends the step.
using MwMvPlyAmngHeaderFunc = int32_t (*)(void* user, const uint8_t* chunk, uint32_t size);

// Work sizes: the manager for a movie, and one attached track.
int32_t mwMvPlyAmng_CalculateWorkSize(const MwMvMovieInfo* info);
int32_t mwMvPlyAmng_CalculateTrackWorkSize(const MwMvPlyAudioHost* host,
                                           const MwMvAudioInfo* track);

// Null after "E07090701M:Can't allocate MwMvPlyAmng handle" or
// "E05063016M:Can't create SJ for input audio." (error flag set).
MwMvPlyAmng* mwMvPlyAmng_Create(MwMvPlyAudioHost* host, MwHeapInterface* heap,
                                const MwMvMovieInfo* info);
void mwMvPlyAmng_Destroy(MwMvPlyAmng* manager, MwHeapInterface* heap);
// Track t of the host's movie into output slot k (0..2; a track already
// there is detached first). 0 without a report when the movie has no such
// track; 0 after "E07090702M:Can't allocate MwMvPlyAdec handle." (error
// flag set), "E05063014M:Can't create Audio decoder." or
// "E05063018M:Can't create SJ for output audio." (the slot stays empty).
int32_t mwMvPlyAmng_AttachTrack(MwMvPlyAmng* manager, MwMvPlyAudioHost* host, MwHeapInterface* heap,
                                int32_t track, int32_t output);
void mwMvPlyAmng_DetachTrack(MwMvPlyAmng* manager, int32_t output);

// Registers the input with the demultiplexer and starts every decoder (with
// a seek target, each codec is given its track's format first).
void mwMvPlyAmng_Start(MwMvPlyAmng* manager, MwMvPlyAudioHost* host);
// One routing step: hands the waiting chunks to their decoders and runs
// them, each decoder about twice.
void mwMvPlyAmng_Execute(MwMvPlyAmng* manager, MwMvPlyAudioHost* host);
void mwMvPlyAmng_Stop(MwMvPlyAmng* manager);
// No more chunks will come: decoders drain what they hold and end.
void mwMvPlyAmng_TermSupply(MwMvPlyAmng* manager);
// Empties the input and every PCM ring.
void mwMvPlyAmng_Reset(MwMvPlyAmng* manager);
void mwMvPlyAmng_SetHeaderCallback(MwMvPlyAmng* manager, MwMvPlyAmngHeaderFunc function,
                                   void* user);
void mwMvPlyAmng_SetDecoderCallback(MwMvPlyAmng* manager,
                                    void (*function)(const SjChunk* chunk, void* user), void* user,
                                    int32_t output);

int32_t mwMvPlyAmng_HasData(const MwMvPlyAmng* manager, int32_t output);
int32_t mwMvPlyAmng_IsTrackEnded(const MwMvPlyAmng* manager, int32_t output);
int32_t mwMvPlyAmng_IsAllEnded(const MwMvPlyAmng* manager);
// 1 when an attached decoder is in error: it takes no more chunks and will
// never end, so the player cannot play on (the codec has reported why).
int32_t mwMvPlyAmng_HasFailed(const MwMvPlyAmng* manager);
// Every decoder has its stream header and holds eight 1/60-second periods
// of PCM (or as much as its rings can hold), unless the input has ended.
int32_t mwMvPlyAmng_IsReady(const MwMvPlyAmng* manager, const MwMvPlyAudioHost* host);

// Samples per channel ready on output k for the first n channels; 0 while
// the player is neither ready nor playing or its stop is requested. More
// channels than the track has: "E05063038M:Requested audio channel number
// is too many" (error flag set) and 0.
int32_t mwMvPlyAmng_GetNumSamples(MwMvPlyAmng* manager, int32_t output, MwMvPlyAudioHost* host,
                                  int32_t channels);
// Copies up to `wanted` samples of the first n channels into planar buffers
// (one per channel) and frees them in the rings; PCM is converted when the
// rings hold the other sample format. More channels than the track has:
// "E05063028M:Requested audio channel number is too many." (error flag
// set) and 0. Returns the samples per channel copied.
int32_t mwMvPlyAmng_GetSamples16(MwMvPlyAmng* manager, int32_t output, MwMvPlyAudioHost* host,
                                 int32_t channels, int16_t* const* buffers, int32_t wanted,
                                 MwMvPlyAudioResult* result);
int32_t mwMvPlyAmng_GetSamplesFloat(MwMvPlyAmng* manager, int32_t output, MwMvPlyAudioHost* host,
                                    int32_t channels, float* const* buffers, int32_t wanted,
                                    MwMvPlyAudioResult* result);
