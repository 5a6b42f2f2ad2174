#pragma once
// AuraEx players: the object through which a caller plays one sound source
// with a set of playback parameters. The caller sets the source and its
// properties, then starts the player; every start makes one playback
// (MwAuraExPlaybackId) that lives until its sounds ended or were stopped.
// A player keeps the list of its own playbacks, a status derived from them,
// and a parameter block that every new playback copies. Underneath, each
// player owns one Aura sound player, which gets real voices from the voice
// pools through the virtual voices of the sound layer.
//
// Threads. Player functions may be called from any thread. The two player
// lists (stopped, active) have their own lock; playback lists, sound players
// and parameter blocks are guarded by the AuraEx lock, always taken first.
// The data-request callback runs on the server thread inside the low-level
// pass, under the low-level library lock and NOT under the AuraEx lock: it
// may hand the next block to the voice (mwAuraPlayer_SetData) and read its
// own state, but must not call player or playback functions (they take the
// AuraEx lock, which the API threads hold while they take the library lock).
#include <cstdint>

#include "middleware/mware/aura/auraex/mwauraex.h"
#include "middleware/mware/aura/auraex/mwauraex_scb.h"
#include "middleware/mware/aura/lowlevel/mwaura_player.h"
#include "middleware/mware/aura/sound/mwauraex_playback.h"

using MwAuraExPlayerHn = MwAuraExPlayer*;
struct MwAuraExParameterCommandHooks;

// Six words; null means the defaults 0, 1, 0, 8, 1, 0.
struct MwAuraExPlayerConfig {
  int32_t voice_allocation;  // 1: a sound without a free voice stays virtual and retries
  int32_t max_path_strings;
  int32_t max_path_length;  // below 1: no path table
  uint32_t max_aisacs;      // low byte only
  int32_t update_time;      // the player's time follows its last playback
  int32_t sample_synced;    // playback times follow the decoded samples
};

// Player status.
enum : int32_t {
  MW_AURAEX_PLAYER_STATUS_STOP = 0,
  MW_AURAEX_PLAYER_STATUS_PREP = 1,
  MW_AURAEX_PLAYER_STATUS_PLAYING = 2,
  MW_AURAEX_PLAYER_STATUS_PLAYEND = 3,
  MW_AURAEX_PLAYER_STATUS_ERROR = 4,
};
// Playback status.
enum : int32_t {
  MW_AURAEX_PLAYBACK_STATUS_PREP = 1,
  MW_AURAEX_PLAYBACK_STATUS_PLAYING = 2,
  MW_AURAEX_PLAYBACK_STATUS_REMOVED = 3,
};
// Format numbers of mwAuraExPlayer_SetFormat.
enum : int32_t {
  MW_AURAEX_FORMAT_APX = 1,
  MW_AURAEX_FORMAT_HQA = 3,
  MW_AURAEX_FORMAT_HQAMX = 4,
  MW_AURAEX_FORMAT_WAVE = 5,
  MW_AURAEX_FORMAT_RAW_PCM = 6,
  MW_AURAEX_FORMAT_AIFF = 7,
  MW_AURAEX_FORMAT_SOUND_GENERATOR = 10,
  MW_AURAEX_FORMAT_HW_CODEC1 = 65537,
  MW_AURAEX_FORMAT_HW_CODEC2 = 65538,
};
// Source kinds of a player (4: a block of memory; 1-3 a cue of a
// registered cue sheet by id, name or index).
inline constexpr int32_t MW_AURAEX_PLAYER_SOURCE_CUE_ID = 1;
inline constexpr int32_t MW_AURAEX_PLAYER_SOURCE_CUE_NAME = 2;
inline constexpr int32_t MW_AURAEX_PLAYER_SOURCE_CUE_INDEX = 3;
inline constexpr int32_t MW_AURAEX_PLAYER_SOURCE_MEMORY = 4;
// Longest cue name a player keeps (longer names are refused).
inline constexpr int32_t MW_AURAEX_PLAYER_CUE_NAME_MAX = 255;

// Why a start was cancelled before it played (the cancel callback's kind).
enum : int32_t {
  MW_AURAEX_CANCEL_CUE_LIMIT = 1,    // a full cue limit refused the newcomer
  MW_AURAEX_CANCEL_PROBABILITY = 2,  // a probability command drew against it
};

// Called with (user data, playback id, low-level player of the voice that
// needs data); see the thread note above.
using MwAuraExPlayerDataRequestCallback = void (*)(void* user, MwAuraExPlaybackId id,
                                                   MwAuraPlayer* player);

// ---- Module --------------------------------------------------------------------

// Reference counted; the first call makes the list lock. The last
// finalisation destroys every player still in a list.
int32_t mwAuraExPlayer_InitializeModule();
void mwAuraExPlayer_FinalizeModule();
int32_t mwAuraExPlayer_IsModuleInitialized();
// The core registration point (MW_AURAEX_MODULE_PLAYERS): the module with a
// data-request table for max_virtual_voices playbacks.
const MwAuraExModuleOperations* mwAuraExPlayer_GetModuleOperations();
// The player step (MW_AURAEX_STAGE_PLAYER_STEP).
void mwAuraExPlayer_ServerStage(const MwAuraExStageArgs* args);
// The entries of the playback hooks that belong to the player block.
void mwAuraExPlayer_FillPlaybackHooks(MwAuraExPlaybackHooks* hooks);
// Number of players in the stopped and in the active list.
int32_t mwAuraExPlayer_GetNumStopped();
int32_t mwAuraExPlayer_GetNumActive();

// ---- Players --------------------------------------------------------------------

int32_t mwAuraExPlayer_CalculateWorkSize(const MwAuraExPlayerConfig* config);
// With neither work nor size the work comes from the user allocator.
MwAuraExPlayerHn mwAuraExPlayer_Create(const MwAuraExPlayerConfig* config, void* work,
                                       int32_t size);
void mwAuraExPlayer_Destroy(MwAuraExPlayerHn player);

void mwAuraExPlayer_SetData(MwAuraExPlayerHn player, const void* buffer, int32_t size);
// A cue of a registered cue sheet as the source (kinds 1-3). The cue is
// looked up at each start (a missing cue is reported there). A null player
// or sheet, a negative id or index, or a null, empty or too long name
// reports "E2010021533" (-2) and clears the player's source.
void mwAuraExPlayer_SetCueId(MwAuraExPlayerHn player, MwAuraExScbHn sheet, int32_t id);
void mwAuraExPlayer_SetCueName(MwAuraExPlayerHn player, MwAuraExScbHn sheet, const char* name);
void mwAuraExPlayer_SetCueIndex(MwAuraExPlayerHn player, MwAuraExScbHn sheet, int32_t index);
// The block a block sequence starts at (0 unless set; -1 clears).
void mwAuraExPlayer_SetRequestedBlock(MwAuraExPlayerHn player, int32_t block);
// Where the player's cue starts play (ms into its waveforms, added to each
// playback's start offset) and how late a waveform may still start (ms, 0:
// no limit; also bounds its end, see the cue walk). Both 0 unless set;
// kept for every later start. A null player reports "E2026121683", a
// negative value the parameter error "E2026121684"; nothing changes then.
void mwAuraExPlayer_SetStartTime(MwAuraExPlayerHn player, int64_t start_ms, int64_t limit_ms);
// Every player whose source is a cue of the sheet loses its source, and
// every playback that plays from the sheet stops now (the sheet is being
// released).
void mwAuraExPlayer_ForgetCueSheet(MwAuraExScbHn sheet);
void mwAuraExPlayer_SetFormat(MwAuraExPlayerHn player, int32_t format);
void mwAuraExPlayer_SetNumChannels(MwAuraExPlayerHn player, int32_t channels);
void mwAuraExPlayer_SetSamplingRate(MwAuraExPlayerHn player, int32_t rate);
void mwAuraExPlayer_SetSoundRendererType(MwAuraExPlayerHn player, int32_t type);
void mwAuraExPlayer_SetMxrRackId(MwAuraExPlayerHn player, int32_t rack);
void mwAuraExPlayer_SetVoicePoolIdentifier(MwAuraExPlayerHn player, int32_t identifier);
void mwAuraExPlayer_SetSyncPlaybackId(MwAuraExPlayerHn player, MwAuraExPlaybackId id);
void mwAuraExPlayer_SetDataRequestCallback(MwAuraExPlayerHn player,
                                           MwAuraExPlayerDataRequestCallback callback, void* user);
// Parameter of the player block (applies to later playbacks, and to running
// ones through mwAuraExPlayer_UpdateAll).
void mwAuraExPlayer_SetParameter(MwAuraExPlayerHn player, int32_t id, float value);
void mwAuraExPlayer_SetBusSendLevel(MwAuraExPlayerHn player, int32_t bus, float level);

MwAuraExPlaybackId mwAuraExPlayer_Start(MwAuraExPlayerHn player);
void mwAuraExPlayer_Stop(MwAuraExPlayerHn player, int32_t reason);
int32_t mwAuraExPlayer_GetStatus(MwAuraExPlayerHn player);
// The player's time in ms (-1 before the first start).
int32_t mwAuraExPlayer_GetTime(MwAuraExPlayerHn player);
int32_t mwAuraExPlayer_GetNumPlaybacks(MwAuraExPlayerHn player);
void mwAuraExPlayer_UpdateAll(MwAuraExPlayerHn player);
void mwAuraExPlayer_ResetScfSettings(MwAuraExPlayerHn player);
// The same for every player of both lists (an SCF was unregistered).
void mwAuraExPlayer_ResetScfSettingsAll();
// Every player of both lists.
void mwAuraExPlayer_StopAll(int32_t reason);

// Program-wide: called when a start is cancelled before it plays, with the
// kind (MW_AURAEX_CANCEL_*), the player and the playback id of the start.
// Runs under the AuraEx lock: it must not call player functions.
using MwAuraExPlayerCancelCallback = void (*)(void* user, int32_t kind, MwAuraExPlayerHn player,
                                              MwAuraExPlaybackId id);
void mwAuraExPlayer_SetCancelCallback(MwAuraExPlayerCancelCallback callback, void* user);
// Calls the cancel callback when one is installed (the layers that cancel
// starts call this).
void mwAuraExPlayer_NotifyCancel(int32_t kind, MwAuraExPlayerHn player, MwAuraExPlaybackId id);
// The player's side of a cue start made outside the player's own start (a
// note of a sequence track): the waveform and sound callbacks, the
// generator and the requested block. 1, or 0 for a null player.
struct MwAuraExCueStartRequest;
int32_t mwAuraExPlayer_FillCueRequest(MwAuraExPlayerHn player, MwAuraExCueStartRequest* request);
// The player block's entries of the parameter-command hooks (the cancel of
// a probability command goes to the cancel callback).
void mwAuraExPlayer_FillCommandHooks(MwAuraExParameterCommandHooks* hooks);

// ---- Categories (need a registered SCF) ---------------------------------------------
// A player's categories are joined by every playback it starts afterwards.
// Adds the category of an SCF id: "E2017111607:Category control needs SCF
// registration." without SCF, "E2010110201:Specified category id '%d' is not
// found." for an unknown id; a category of a group the player already has is
// not added ("E2013100922:The same category group is already set." when it
// is a different one). At most 16.
void mwAuraExPlayer_SetCategoryById(MwAuraExPlayerHn player, uint32_t id);
// The same by the category's name ("E2010110202:Specified category name
// '%s' is not found.").
void mwAuraExPlayer_SetCategoryByName(MwAuraExPlayerHn player, const char* name);
void mwAuraExPlayer_UnsetCategory(MwAuraExPlayerHn player);
int32_t mwAuraExPlayer_GetNumCategories(MwAuraExPlayerHn player);

// ---- Selector labels (need a registered SCF) -----------------------------------------
// The label the player's starts use for a selector (selector synths read
// it before the SCF's global label): names looked up in the SCF
// ("W2013080942" / "W2013080943" when missing; nothing changes). A label
// for a selector the player already has replaces it; at most 8 selectors
// ("W2026121681:A player holds at most 8 selector labels."). Null player
// "E2026121682".
void mwAuraExPlayer_SetSelectorLabel(MwAuraExPlayerHn player, const char* selector,
                                     const char* label);
// The player's label index for an SCF selector index, or -1.
int32_t mwAuraExPlayer_GetSelectorLabel(MwAuraExPlayerHn player, int32_t selector);
void mwAuraExPlayer_ClearSelectorLabels(MwAuraExPlayerHn player);
// After an SCF registration: every player keeps only the categories the new
// table has.
void mwAuraExPlayer_RefreshCategoriesAll();
// Stops every playback counted in the category at its start.
void mwAuraExPlayer_StopCategory(int32_t category, int32_t reason);
void mwAuraExPlayer_ExecuteServer();

// Faders hook in here: a start hook (called once per start, after which the
// fader resumes the held playback) and a stop hook (called once by a stop;
// playbacks the fader fades out stay in the list). Null fader clears all.
using MwAuraExPlayerFaderStartFn = void (*)(MwAuraExPlayerHn player, void* user,
                                            MwAuraExPlaybackId id);
using MwAuraExPlayerFaderStopFn = void (*)(MwAuraExPlayerHn player, void* user);
void mwAuraExPlayer_SetFaderHooks(MwAuraExPlayerHn player, void* fader,
                                  MwAuraExPlayerFaderStartFn start, MwAuraExPlayerFaderStopFn stop,
                                  void* user);
void* mwAuraExPlayer_GetFader(MwAuraExPlayerHn player);
// 1 while a fader still waits for its incoming playback (the player then
// reports prep); installed by the fader module.
void mwAuraExPlayer_SetFaderStartingQuery(int32_t (*query)(void* fader));
// Called by mwAuraExPlayer_Destroy with the player's fader before anything
// else (the fader lets go of the player); installed by the fader module.
void mwAuraExPlayer_SetFaderReleaseHandler(void (*handler)(MwAuraExPlayerHn player, void* fader));

// ---- Playback control by id (all take the AuraEx lock) ----------------------------

int32_t mwAuraExPlayback_GetStatus(MwAuraExPlaybackId id);
int64_t mwAuraExPlayback_GetTimeSyncedWithAudioMicro(MwAuraExPlaybackId id);
int64_t mwAuraExPlayback_GetTimeSyncedWithAudio(MwAuraExPlaybackId id);
int32_t mwAuraExPlayback_GetNumPlayedSamples(MwAuraExPlaybackId id, int64_t* samples,
                                             int32_t* sampling_rate);
int32_t mwAuraExPlayback_GetParameterFloat32(MwAuraExPlaybackId id, int32_t parameter,
                                             float* value);
void mwAuraExPlayback_SetParameter(MwAuraExPlaybackId id, int32_t parameter, float value);
void mwAuraExPlayback_SetVolume(MwAuraExPlaybackId id, float volume);
void mwAuraExPlayback_SetPitch(MwAuraExPlaybackId id, float cents);
void mwAuraExPlayback_SetChannelParameter(MwAuraExPlaybackId id, int32_t channel, float value);
void mwAuraExPlayback_SetBusSendLevel(MwAuraExPlaybackId id, int32_t bus, float level);
void mwAuraExPlayback_SetSendLevel(MwAuraExPlaybackId id, int32_t input, int32_t output,
                                   float level);
void mwAuraExPlayback_Pause(MwAuraExPlaybackId id, int32_t on);
void mwAuraExPlayback_Resume(MwAuraExPlaybackId id, int32_t mode);
void mwAuraExPlayback_Stop(MwAuraExPlaybackId id);
void mwAuraExPlayback_StopWithoutReleaseTime(MwAuraExPlaybackId id);
void mwAuraExPlayback_StopWithReason(MwAuraExPlaybackId id, int32_t reason);
