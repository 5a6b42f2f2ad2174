#pragma once
// The Aura sound player: each AuraEx player owns one. A start describes the
// waveforms to play as slots; the sound player turns all pending slots into
// one sound that owns one element (with its virtual voice) per slot. Once
// per server step it drives each of its sounds through prepare, start and
// run by sending server requests to the elements, keeps the sound's play
// time, and releases finished sounds. A sound's time can follow the decoded
// sample count of its first voice (the audio-synced timer).
//
// Sound ids: record index x 65536 + a 16-bit serial that is odd while the
// record is in use; an id whose record was released (and maybe reused) no
// longer resolves.
//
// Threads: everything runs under the AuraEx lock, which the callers hold;
// the slot pool has its own lock as well, since slots may be taken outside
// the server step.
#include <cstdint>

#include "middleware/mware/aura/auraex/mwauraex.h"
#include "middleware/mware/aura/auraex/mwauraex_param.h"
#include "middleware/mware/aura/sound/mwaurasound_vvoice.h"

struct MwAuraSoundPlayer;
struct MwAuraExPlaybackInfo;

// Parameters read from a sound's set when they are set there.
inline constexpr int32_t MW_AURA_SOUND_PARAM_START_OFFSET = MW_AURAEX_PARAM_START_OFFSET;  // ms
inline constexpr int32_t MW_AURA_SOUND_PARAM_TIME_LIMIT = MW_AURAEX_PARAM_TIME_LIMIT;      // ms

// Sound and sound-player status.
enum : int32_t {
  MW_AURA_SOUND_STATUS_STOP = 0,
  MW_AURA_SOUND_STATUS_PREP = 1,
  MW_AURA_SOUND_STATUS_PLAYING = 2,
  MW_AURA_SOUND_STATUS_PLAYEND = 3,
  MW_AURA_SOUND_STATUS_ERROR = 4,
};
// Pause bits of a sound.
inline constexpr uint8_t MW_AURA_SOUND_PAUSE_PAUSED = 1;
inline constexpr uint8_t MW_AURA_SOUND_PAUSE_HELD = 2;
// Largest correction window of the synced timer after its first update (µs).
inline constexpr int64_t MW_AURA_SOUND_MAX_SYNC_WINDOW_US = 71428;
inline constexpr int32_t MW_AURA_SOUND_SERVER_LISTS = 4;

// ---- Module and pools -------------------------------------------------------

// Clears the four server lists. Finalisation reports "E2018022299" for
// every list that still has members.
void mwAuraSoundPlayer_InitializeModule();
void mwAuraSoundPlayer_FinalizeModule();
// The slot pool (count records, own lock) and the sound pool (count + 1
// records) together, as the sound layer creates them; also initialises the
// module. For mwAuraSound_SetPlayerPoolOperations.
const MwAuraSoundPlayerPoolOperations* mwAuraSoundPlayer_GetPoolOperations();
int64_t mwAuraSoundPlayer_CalculateSlotPoolWorkSize(int32_t count);
int32_t mwAuraSoundPlayer_InitializeSlotPool(int32_t count, void* work, int64_t size);  // 1 ok
void mwAuraSoundPlayer_FinalizeSlotPool();
int64_t mwAuraSoundPlayer_CalculateSoundPoolWorkSize(int32_t count);
int32_t mwAuraSoundPlayer_InitializeSoundPool(int32_t count, void* work, int64_t size);  // 1 ok
void mwAuraSoundPlayer_FinalizeSoundPool();
int32_t mwAuraSoundPlayer_GetNumFreeSlots();
int32_t mwAuraSoundPlayer_GetNumFreeSounds();

// ---- Sound players ----------------------------------------------------------

int32_t mwAuraSoundPlayer_CalculateWorkSize();
// A sound player in work (null when work is null or too small). retry: a
// sound that finds no free voice stays virtual and retries.
MwAuraSoundPlayer* mwAuraSoundPlayer_Create(void* work, int32_t size, MwAuraExRngHn rng,
                                            int32_t retry);
// Stops every sound (reason given), returns its pending slots and leaves
// its server list.
void mwAuraSoundPlayer_Destroy(MwAuraSoundPlayer* player, int32_t reason);

// The playback that the next created sound plays for (handed to its
// elements as their owner).
void mwAuraSoundPlayer_SetOwnerPlayback(MwAuraSoundPlayer* player, MwAuraExPlaybackInfo* info,
                                        int32_t playback_id);
void mwAuraSoundPlayer_SetRetry(MwAuraSoundPlayer* player, int32_t retry);
void mwAuraSoundPlayer_SetRawPcmLoop(MwAuraSoundPlayer* player, int32_t loop);
// New sounds keep their time by the decoded samples of their first voice.
void mwAuraSoundPlayer_SetSampleSynced(MwAuraSoundPlayer* player, int32_t synced);
// Installed on the first voice of every new sound (null removes).
void mwAuraSoundPlayer_SetDataRequestTrampoline(MwAuraSoundPlayer* player,
                                                MwAuraPlayerDataRequestCallback callback,
                                                void* user);
void mwAuraSoundPlayer_SetFilterTrampoline(MwAuraSoundPlayer* player,
                                           MwAuraPlayerFilterCallback callback, void* user);

// ---- Slots --------------------------------------------------------------------

// Adds a pending slot of a source kind (MW_AURA_SOUND_SOURCE_*). Gives the
// slot index, or -1: no slot free ("W2009120702:...", a warning), a bad
// kind or a null argument, or for kind 5 a null bank or a negative id
// ("E2015052122", -2). Defaults: no group, format mask 1, 24000 Hz, one
// channel, renderer 0; the streaming bit follows the kind.
int32_t mwAuraSoundPlayer_AddSlot(MwAuraSoundPlayer* player, int32_t kind,
                                  const MwAuraSoundSourceArgs* args);
// Setters by slot index; an index out of range is ignored.
void mwAuraSoundPlayer_SetSlotFormat(int32_t slot, int32_t format_mask);
void mwAuraSoundPlayer_SetSlotChannels(int32_t slot, int32_t channels);
void mwAuraSoundPlayer_SetSlotSamplingRate(int32_t slot, int32_t rate);
void mwAuraSoundPlayer_SetSlotSoundRenderer(int32_t slot, int32_t renderer);
void mwAuraSoundPlayer_SetSlotVoiceLimitGroup(int32_t slot, int32_t group);
void mwAuraSoundPlayer_SetSlotVoiceLimitType(int32_t slot, int32_t type);
void mwAuraSoundPlayer_SetSlotExtraByte(int32_t slot, int32_t value);
void mwAuraSoundPlayer_SetSlotVoiceControl(int32_t slot, float value);
void mwAuraSoundPlayer_SetSlotParameters(int32_t slot, MwAuraExParameterSetHn parameters);
// The voice word of a slot (0 for an index out of range).
uint32_t mwAuraSoundPlayer_GetSlotSpec(int32_t slot);
// Hands every pending slot back to the pool.
void mwAuraSoundPlayer_ReturnAllSlots(MwAuraSoundPlayer* player);
int32_t mwAuraSoundPlayer_GetNumPendingSlots(const MwAuraSoundPlayer* player);

// ---- Sounds -------------------------------------------------------------------

// Creates one sound from the pending slots, one element per slot. flags bit
// 0: pause bit 0 from pause; bit 1: pause bit 1 from pause. Sound id, or -1
// (no pending slot, no sound record free, or no element could be made).
int32_t mwAuraSoundPlayer_CreateSound(MwAuraSoundPlayer* player, MwAuraExParameterSetHn parameters,
                                      int32_t flags, int32_t pause);
// Status of one sound (MW_AURA_SOUND_STATUS_*): an unknown id gives 3 when
// the player has started a sound, else 0.
int32_t mwAuraSoundPlayer_GetSoundStatus(const MwAuraSoundPlayer* player, int32_t id);
// The same through the sound's own player; an unknown id gives 3.
int32_t mwAuraSoundPlayer_GetSoundStatusById(int32_t id);
// Status of the player: 4 error, 3/0 no sounds (started or not), 1 a sound
// preparing, else 2.
int32_t mwAuraSoundPlayer_GetStatus(const MwAuraSoundPlayer* player);
int32_t mwAuraSoundPlayer_GetLastSoundId(const MwAuraSoundPlayer* player);
int32_t mwAuraSoundPlayer_GetNumSounds(const MwAuraSoundPlayer* player);
int32_t mwAuraSoundPlayer_HasError(const MwAuraSoundPlayer* player);
void mwAuraSoundPlayer_ClearError(MwAuraSoundPlayer* player);
void mwAuraSoundPlayer_ClearStarted(MwAuraSoundPlayer* player);

// Play time in ms (start offset + time played, pauses left out); -1 for an
// unknown id.
int64_t mwAuraSoundPlayer_GetSoundTime(int32_t id);
// The audio-synced time in µs and its correction window (-1 unknown id).
int64_t mwAuraSoundPlayer_GetSoundSyncedTime(int32_t id);
int64_t mwAuraSoundPlayer_GetSoundCorrectionWindow(int32_t id);
// The voice of the first element that has one (null: none or unknown id).
MwAuraPlayer* mwAuraSoundPlayer_GetFirstVoice(int32_t id);
int32_t mwAuraSoundPlayer_GetNumElements(int32_t id);  // -1 unknown id
// Pause bits: mask bit 0 sets bit 0 from value bit 0, mask bit 1 bit 1.
void mwAuraSoundPlayer_SetPauseBits(int32_t id, int32_t mask, int32_t value);
int32_t mwAuraSoundPlayer_GetPauseBits(int32_t id);  // -1 unknown id

// Asks the element made from a slot index (or every element) to stop; the
// next server step releases it with the reason.
void mwAuraSoundPlayer_StopElement(int32_t id, int32_t element_index, int32_t reason);
void mwAuraSoundPlayer_RequestStopSound(int32_t id, int32_t reason);
// Unlinks the sound and releases it (and its elements) with the reason now.
void mwAuraSoundPlayer_StopSound(MwAuraSoundPlayer* player, int32_t id, int32_t reason);
void mwAuraSoundPlayer_StopSoundById(int32_t id, int32_t reason);
// Releases every sound / asks every element of every sound to stop; both
// clear the started and error flags.
void mwAuraSoundPlayer_StopAll(MwAuraSoundPlayer* player, int32_t reason);
void mwAuraSoundPlayer_RequestStopAll(MwAuraSoundPlayer* player, int32_t reason);

// ---- Server -------------------------------------------------------------------

// A player joins the least-loaded list (lowest index on a tie) when its
// AuraEx player becomes active and leaves it when it stops.
void mwAuraSoundPlayer_JoinServerList(MwAuraSoundPlayer* player);
void mwAuraSoundPlayer_LeaveServerList(MwAuraSoundPlayer* player);
int32_t mwAuraSoundPlayer_GetServerList(const MwAuraSoundPlayer* player);  // -1 none
int32_t mwAuraSoundPlayer_GetServerListCount(int32_t index);
// Steps every member of a list at the AuraEx clock.
void mwAuraSoundPlayer_ExecuteServerList(int32_t index);
// The AuraEx server stage (MW_AURAEX_STAGE_SOUND_PLAYER_LIST): list `round`.
void mwAuraSoundPlayer_ServerStage(const MwAuraExStageArgs* args);
