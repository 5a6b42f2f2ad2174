#pragma once
// Low-level Aura player: plays one sound source at a time through one voice
// of the audio engine. The source is a block of memory, a file (read by the
// player's streamer in 32 KiB blocks) or, for the raw-PCM player, a series of
// raw PCM blocks. The player reads the first bytes, picks a decoder from them
// (HQA or APX for the standard player, raw PCM for the raw-PCM player),
// checks the data against its own limits, feeds the decoder in packets and
// drives its voice. When the data runs out it asks its owner for more through
// the data-request callback, which makes seamless chaining and looping
// possible.
//
// Threads. The API is called from the game's threads; every registered
// player is stepped by the Aura server pass (mwAura_ExecuteMain, under the
// library lock), and the callbacks run there. Every API call that changes a
// player marks it busy for its duration: a second call that overlaps is
// refused with code -4 ("Thread-unsafe function has been executed in
// parallel.") instead of waiting. Pause, IsPaused, SetVolume,
// SetFrequencyRatio and SetStartPosition write or read single atomic fields
// and never take the busy mark; GetStatus takes neither the mark nor a
// wait on it, only the library lock. Fields the server step and the API
// share are atomic or written under the library lock.
//
// Failures are reported through the error module (mw_error.h) as "E..."/
// "W..." messages; argument errors carry the text of a result code: a null
// player -2 "Invalid parameter.", a busy player -4, a call before the
// library is initialised -6. The call then has no effect.
#include "middleware/mware/base/mw_types.h"

struct MwAuraPlayer;
struct MwFsBinderObj;
// A wave bank (SWB) and a streaming cache: modules of their own; the player
// only keeps the handles it is given.
struct MwAuraSwbObj;
using MwAuraSwbHn = MwAuraSwbObj*;
struct MwAuraStreamingCache;

// ---- Configuration ---------------------------------------------------------

// Standard player. Defaults (a null config): 2, 48000, 1, 2, 0.
struct MwAuraPlayerConfig {
  int32_t max_channels;         // 1 .. 8
  int32_t max_sampling_rate;    // Hz, below 2^20
  int32_t streaming_flag;       // files can be played only when set
  int32_t sound_renderer_type;  // 0 .. 15; the game uses 2 (MXR voices)
  int32_t reserved;             // handed to the player's decoder unchanged
};
// Renderer type 3 plays through output slot 3, the HQA-MX mixers
// (mwaura_hqamx_voice.h): such a player takes HQA data only, through the
// engine's codec of MW_AURA_FORMAT_HQA_MX, and hands the undecoded data to
// its voice, which the mixer named by `reserved` decodes and mixes at its
// mixing rate. Its data plays once, from its header (no loop, no seamless
// chaining: a source given in the data-request callback starts when the
// current one has ended), and the data request comes as soon as the
// current source has been handed on. The filter callback sees no samples
// (they exist only inside the mixer).

// Raw-PCM player. Defaults (a null config): 0, 2, 48000, 2, 0.
struct MwAuraRawPcmPlayerConfig {
  int32_t pcm_format;  // 0: 16-bit signed integers; any other value: 32-bit floats
  int32_t channels;    // 1 .. 8
  int32_t sampling_rate;
  int32_t sound_renderer_type;
  int32_t reserved;
};

// The voice format word the configuration packs into: sampling rate
// in bits 0..19, renderer type in bits 20..23, channels in bits 24..29,
// streaming flag in bit 30.
uint32_t mwAuraPlayer_PackConfig(const MwAuraPlayerConfig* config);

// ---- Status ----------------------------------------------------------------

enum : int32_t {
  MW_AURA_PLAYER_STATUS_STOP = 0,
  MW_AURA_PLAYER_STATUS_PREP = 1,
  MW_AURA_PLAYER_STATUS_PLAYING = 2,
  MW_AURA_PLAYER_STATUS_PLAYEND = 3,
  MW_AURA_PLAYER_STATUS_ERROR = 4,
};

// Loop count settings for mwAuraPlayer_LimitLoopCount (n >= 0 allows n more
// loops of the data's loop region).
enum : int32_t {
  MW_AURA_PLAYER_LOOP_DATA = -1,   // the data's own loop points (default)
  MW_AURA_PLAYER_LOOP_OFF = -2,    // looping off; the data plays to its end
  MW_AURA_PLAYER_LOOP_WHOLE = -3,  // the whole data again, endlessly
};

// What mwAuraPlayer_GetFormatInfo reports.
struct MwAuraPlayerFormatInfo {
  int32_t format;  // MW_AURA_FORMAT_* (mwaura_engine.h)
  int32_t channels;
  int32_t sampling_rate;
  int64_t total_samples;
  int64_t loop_start;   // sample; 0 without a loop
  int64_t loop_length;  // samples; 0 without a loop
};

// ---- Callbacks -------------------------------------------------------------
// All run inside the server step, with the user data latched at the last
// start (a change applies from the next start). They must not block; a
// data-request callback may only set the next source (SetData, SetFile,
// SetPreviousDataAgain), defer (DeferCallback) or read simple state.

// The data has run out (or is about to, for seamlessly chainable formats).
using MwAuraPlayerDataRequestCallback = void (*)(void* owner, MwAuraPlayer* player);
// The public status has changed (mwAuraPlayer_GetStatus gives the new one).
using MwAuraPlayerStatusChangeCallback = void (*)(void* owner, MwAuraPlayer* player);
// Every decoded block before it reaches the voice: format, channel count,
// sample count (may be 0), one float array per channel; the callback may
// read or change the samples in place.
using MwAuraPlayerFilterCallback = void (*)(void* owner, int32_t format, int32_t channels,
                                            int32_t samples, float* const* data);
// Called whenever the streamer is asked to read a file region (size -1:
// to the end of the file).
using MwAuraPlayerFileOpenCallback = void (*)(void* owner, MwFsBinderObj* binder, const char* path,
                                              int64_t offset, int64_t size);

// ---- Creation and destruction ----------------------------------------------

// Work bytes for a configuration (null: defaults), or -1 with
// "E2010121310:[max_channels=%d] is not supported." for channels outside
// 1..8 (or another error for a bad configuration).
int32_t mwAuraPlayer_CalculateWorkSizeForStandardPlayer(const MwAuraPlayerConfig* config);
// A player in work (work null: allocated through the library's allocator
// and freed at destruction), registered in the library's player list; null
// on failure ("E2009011912" work too small, "E2011031022" no memory,
// "E2013050702:Failed to create voice by illegal config.",
// "E2009010503:Failed to create voice.", "E2009062501:Failed to register
// player. ..." when the player list is full, -6 before initialisation).
MwAuraPlayer* mwAuraPlayer_CreateStandardPlayer(const MwAuraPlayerConfig* config, void* work,
                                                int32_t work_size);
int32_t mwAuraPlayer_CalculateWorkSizeForRawPcmPlayer(const MwAuraRawPcmPlayerConfig* config);
MwAuraPlayer* mwAuraPlayer_CreateRawPcmPlayer(const MwAuraRawPcmPlayerConfig* config, void* work,
                                              int32_t work_size);
// A player that is preparing, playing or in error is stopped first and
// waited for (server steps run in between, 10 ms apart); it is then
// unregistered and its voice, decoders and work are released. Null: -2.
void mwAuraPlayer_Destroy(MwAuraPlayer* player);

// ---- Source ----------------------------------------------------------------

// Memory source: buffer must stay valid until the player no longer plays
// it. Outside the data-request callback a player that is preparing, playing
// or in error refuses ("E2009010611:SetData function has been called though
// previous request remains."); a null buffer or size <= 0 is refused with
// "E2014012150". Inside the callback the data is queued as the next source.
void mwAuraPlayer_SetData(MwAuraPlayer* player, const void* buffer, int32_t size);
// File source through a binder (null: the default file system). Needs the
// streaming flag ("E2009031603:Player without streaming flag can not play
// files." and error status otherwise); refused while busy like SetData
// ("E2009010610:..."). The path (shorter than 256 bytes) is copied. The file
// is read by a streamer (mwaura_streamer.h: the current streamer interface,
// the standard streamer by default) made only while the file plays, in
// blocks of the first S-BUF manager's sectors: the header first, then the
// data from where it ends, each loop pass and the jump to a start block as
// stretches of their own. A missing file, a region starting at or past the
// end of the file, a read failure or a missing S-BUF manager give the
// streamer's diagnostic, "W2010120920:Streaming playback error." and the
// error status; a file the pool has no loader for also "E2009011933:Failed
// to create streamer.".
void mwAuraPlayer_SetFile(MwAuraPlayer* player, MwFsBinderObj* binder, const char* path);
// A region of a file as the source: size bytes from offset (size -1: to the
// end of the file), e.g. one content of a wave bank's file. Played, checked
// and refused as SetFile (the same messages); the data's offsets (loop and
// start blocks) count from the region's start, and the file-open callback is
// told the file's offsets. A negative offset or a size of 0 or below -1:
// "E2026121405" (-2). A region starting at or past the end of the file:
// "E09012006B:Specified offset is invalid.(path:%s, offset:%lld)" and the
// error status; a region reaching past the end is cut at it.
void mwAuraPlayer_SetFileRange(MwAuraPlayer* player, MwFsBinderObj* binder, const char* path,
                               int64_t offset, int64_t size);
// The content id of a wave bank (auraex/mwauraex_swb.h) as the source.
// Refused like SetData while preparing, playing or in error ("E2011100402:
// SetWaveId function has been called though previous request remains.");
// a null player or bank: "E2011100403" (-2). Otherwise the source, the play
// flags and the defer request are cleared first. A memory bank's content
// plays as memory data (SetData); a file bank's as the byte range of the
// bank's file (SetFileRange, with its needs and messages), which is also
// where a packed archive's entries lie. An id the bank does not hold (or a
// bank whose table is not loaded) reports the bank's message and
// "E2011100401:Failed to set wave ID.", and the source stays unset (inside
// the data-request callback nothing is queued).
void mwAuraPlayer_SetWaveId(MwAuraPlayer* player, MwAuraSwbHn bank, int32_t id);
// 1 when the player is preparing or playing a content of bank (or has one
// queued as its next data), else 0. Reads the player without its busy mark:
// call it under the library lock (mwAura_ForEachPlayer) so that no server
// step changes the source meanwhile.
int32_t mwAuraPlayer_IsPlayingFromWaveBank(const MwAuraPlayer* player, MwAuraSwbHn bank);
// The streaming cache the player's file reads may use (null: none).
// Refused while preparing, playing or in error with "E2011070703:
// SetStreamingCacheId function cannot be called while playing or
// preparing.". The next file's streamer uses it: a stretch the cache holds
// whole is played from memory, another is kept in it as it is read.
void mwAuraPlayer_SetStreamingCacheId(MwAuraPlayer* player, MwAuraStreamingCache* cache);
// The previous source again from its start: inside the callback, or while
// stopped or ended; otherwise "E2009010612:...".
void mwAuraPlayer_SetPreviousDataAgain(MwAuraPlayer* player);
// Raw-PCM players only; refused while preparing, playing or in error with
// "E2011071518:Can not change the RawPCM format while playing.".
void mwAuraPlayer_SetRawPcmFormat(MwAuraPlayer* player, int32_t pcm_format, int32_t channels,
                                  int32_t sampling_rate);

// ---- Control ---------------------------------------------------------------

// Starts the set source (or the previous one). Without any source:
// "E2009031801:Set data before starting the playback." and error status.
// While preparing or playing: "E2009031711:Start function has been called
// though previous request remains.".
void mwAuraPlayer_Start(MwAuraPlayer* player);
// A preparing, playing or erroneous player gets a stop request that its
// next server step carries out (status 0 afterwards); any other goes to 0
// at once.
void mwAuraPlayer_Stop(MwAuraPlayer* player);
void mwAuraPlayer_Pause(MwAuraPlayer* player, int32_t sw);
int32_t mwAuraPlayer_IsPaused(MwAuraPlayer* player);
// Start position of the next start in milliseconds, rounded down to a
// whole codec block; must lie inside the data (it is folded into the loop
// region when looping, else the start is refused with an error status).
// Negative: "E2010011901" (-2). Values of 0xFFFFFFFF or more are kept as
// 0xFFFFFFFF.
void mwAuraPlayer_SetStartPosition(MwAuraPlayer* player, int64_t start_ms);
// The lead player whose position the next starts take (null: none): a
// start then begins where the lead is, to the sample (not rounded to a
// codec block), as if both had started together: the lead's played samples
// (0 while it plays nothing) x (this data's rate / the lead's data rate) x
// (this player's frequency ratio / the lead's), rounded down. It replaces
// the start position, and is folded into the loop region or refused past
// the data's end like one. Chained data starts at its beginning. A player
// naming itself or a player that is not registered: "E2026121403" (-2) and
// nothing changes; a null player: "E2026121404" (-2). A destroyed lead is
// forgotten by every player that names it.
void mwAuraPlayer_SetSynchronizationPlayer(MwAuraPlayer* player, MwAuraPlayer* lead);
// Linear gain; negative values count as 0.
void mwAuraPlayer_SetVolume(MwAuraPlayer* player, float volume);
float mwAuraPlayer_GetVolume(MwAuraPlayer* player);
// Playback rate ratio (1.0 normal), capped so that rate x ratio stays within
// the player's maximum sampling rate ("W2015113001"/"W2010110801").
void mwAuraPlayer_SetFrequencyRatio(MwAuraPlayer* player, float ratio);
// See MW_AURA_PLAYER_LOOP_*; applies from the next start.
void mwAuraPlayer_LimitLoopCount(MwAuraPlayer* player, int32_t count);
// Leaves the loop: the data plays on to its end.
void mwAuraPlayer_ExitLoop(MwAuraPlayer* player);
// Level of channel ch (0 .. 7) of the data (scales its speaker gains).
void mwAuraPlayer_SetSendLevel(MwAuraPlayer* player, int32_t ch, float level);
// Volume 1, ratio 1, start position 0, loop setting -1, send levels by the
// channel-count rule.
void mwAuraPlayer_ResetParameters(MwAuraPlayer* player);

// ---- Callbacks -------------------------------------------------------------

void mwAuraPlayer_SetDataRequestCallback(MwAuraPlayer* player,
                                         MwAuraPlayerDataRequestCallback callback, void* owner);
void mwAuraPlayer_SetStatusChangeCallback(MwAuraPlayer* player,
                                          MwAuraPlayerStatusChangeCallback callback, void* owner);
void mwAuraPlayer_SetFilterCallback(MwAuraPlayer* player, MwAuraPlayerFilterCallback callback,
                                    void* owner);
void mwAuraPlayer_SetFileOpenCallback(MwAuraPlayer* player, MwAuraPlayerFileOpenCallback callback,
                                      void* owner);
// Only inside the data-request callback: the callback is called again at
// the next opportunity. Elsewhere "E2009030312:DeferCallback function is
// available only in callback.".
void mwAuraPlayer_DeferCallback(MwAuraPlayer* player);

// ---- Queries ---------------------------------------------------------------

// MW_AURA_PLAYER_STATUS_*; a null player reports "E2009010515" (-2) and 4.
// Takes the library lock (the status is read while no server step runs).
int32_t mwAuraPlayer_GetStatus(MwAuraPlayer* player);
// The public status read from the player's state word alone (its high
// half), without the library lock: for callers that hold a lock the server
// takes after the library lock (the AuraEx lock) and only need to know
// whether a voice is stopped, ended or busy. Chained data being prepared
// reads as preparing. A null player gives 4.
int32_t mwAuraPlayer_GetStateStatus(const MwAuraPlayer* player);
// The voice the player plays through (feature parameters, sends), or null.
struct MwAuraVoice;
MwAuraVoice* mwAuraPlayer_GetVoice(MwAuraPlayer* player);
// Samples played since the start (including the start position) and the
// data's sampling rate; 0 and -1 when nothing plays.
int64_t mwAuraPlayer_GetNumPlayedSamples(MwAuraPlayer* player, int32_t* sampling_rate);
// 1 and the format of the data being played; 0 before its header was read.
int32_t mwAuraPlayer_GetFormatInfo(MwAuraPlayer* player, MwAuraPlayerFormatInfo* info);

// ---- Engine side -----------------------------------------------------------

// One server step of a player, run by the library's server pass for every
// registered player under the library lock: pass 0 steps every player, pass
// 1 only those still preparing or about to start (so preparation moves on
// within one server tick). A stopped or ended player is skipped.
void mwAuraPlayer_ExecuteServer(MwAuraPlayer* player, int32_t pass);
