#pragma once
// The Aura Sound layer: virtual voices and voice limit groups. Every
// waveform a playback wants to sound gets an element and a virtual voice.
// The virtual voice keeps everything needed to sound the waveform (source,
// format, priority, group, parameters) whether or not a real voice is
// assigned: a real voice is taken from the voice pools when it starts, can
// be lost (stolen, or released while the sound is inaudible) and taken
// again later. Voice limit groups cap the real voices one group of sounds
// may hold at a time.
//
// Threads: everything runs on the thread of the AuraEx server step, under
// the AuraEx lock that the callers take; nothing here locks.
#include <cstdint>

#include "middleware/mware/aura/auraex/mwauraex.h"
#include "middleware/mware/aura/auraex/mwauraex_param.h"
#include "middleware/mware/aura/lowlevel/mwaura_player.h"
#include "middleware/mware/aura/sound/mwaurasound_voicepool.h"

// "\nMW Aura Sound/PCx86 Ver.1.61.00 Build:Feb 26 2019 16:49:05\n"
extern const char* const MW_AURA_SOUND_VERSION_LINE;
// The version line stored by initialisation (null before).
const char* mwAuraSound_GetVersionLine();

struct MwAuraLibConfig;
struct MwAuraExPlaybackInfo;
struct MwAuraSoundElement;
struct MwAuraSoundVirtualVoice;
using MwAuraSoundElementHn = MwAuraSoundElement*;

// ---- Sources -------------------------------------------------------------------

enum : int32_t {
  MW_AURA_SOUND_SOURCE_MEMORY = 1,    // data, size
  MW_AURA_SOUND_SOURCE_FILE = 2,      // binder, path (whole file)
  MW_AURA_SOUND_SOURCE_CONTENT = 3,   // binder, content id
  MW_AURA_SOUND_SOURCE_SWB = 4,       // wave bank, waveform id
  MW_AURA_SOUND_SOURCE_SWB_PAIR = 5,  // first and second wave-bank location
  MW_AURA_SOUND_SOURCE_RESERVED = 6,  // not supported
  MW_AURA_SOUND_SOURCE_SAMPLES = 7,   // sample block record
  MW_AURA_SOUND_SOURCE_RAW_PCM_FLOAT = 8,
};
struct MwAuraSoundRawPcmBlock {
  const float* data;
  int32_t samples;
};
// The source arguments by kind. Pointer-carrying members are pointers, so
// the union is as large as the widest kind needs on the build's ABI.
union MwAuraSoundSourceArgs {
  struct {
    const void* data;
    int32_t size;
  } memory;
  struct {
    MwFsBinderObj* binder;
    const char* path;
  } file;
  struct {
    MwFsBinderObj* binder;
    int32_t id;
  } content;
  struct {
    MwAuraSwbHn swb;
    int32_t id;
  } swb;
  struct {
    MwAuraSwbHn swb;
    int32_t id;
    MwAuraSwbHn second_swb;
    int32_t second_id;
  } swb_pair;
  struct {
    const void* block;
  } samples;
  struct {
    const MwAuraSoundRawPcmBlock* block;
  } raw_pcm_float;
};

// Wave banks are another module: this layer asks it, through these hooks,
// whether a bank is held in memory and where a waveform's bytes are.
struct MwAuraSoundSwbOperations {
  // 1: memory image, 0: streamed from its file, -1: unusable handle.
  int32_t (*is_memory)(MwAuraSwbHn swb);
  // The waveform's bytes in memory (null when there are none).
  const void* (*waveform_data)(MwAuraSwbHn swb, int32_t id, int32_t* size);
};
void mwAuraSound_SetSwbOperations(const MwAuraSoundSwbOperations* operations);
// 1 when the bank is a memory image; 0 otherwise, or with no operations.
int32_t mwAuraSound_IsSwbInMemory(MwAuraSwbHn swb);

// What a playback hands over for one waveform (the sound player's slot).
struct MwAuraSoundWaveform {
  int32_t group;  // voice limit group, -1 none
  int32_t source_kind;
  MwAuraSoundSourceArgs source;
  int32_t format;  // format bit (MW_AURA_FORMAT_BIT_*)
  uint32_t spec;   // mwAuraSoundSpec_Pack
  uint8_t limit_type;
  uint8_t channel_byte;  // low 6 bits: channels
  uint8_t extra_byte;    // kept by the element
  int32_t extra_value;   // kept by the element
  int32_t voice_control;
  // Overrides the playback's parameter set when not null.
  MwAuraExParameterSetHn parameters;
};

// What the owning playback hands over.
struct MwAuraSoundOwner {
  MwAuraExPlaybackInfo* playback_info;
  uint32_t playback_id;  // for diagnostics
  MwAuraStreamingCache* streaming_cache;
  uint8_t retry;         // 1: stay virtual and retry when no voice is free
  uint8_t raw_pcm_loop;  // 1: the loop rule of RawPCM Float data
  // The owner's voice limit group table (null: the global groups).
  struct MwAuraSoundVoiceLimitGroup* group_table;
  // 3-D source and listener of the owning player (for the 3-D check).
  int32_t has_3d_source;
  int32_t has_3d_listener;
};

struct MwAuraSoundVoiceLimitGroup {
  int32_t limit;
  int32_t current;
};

// ---- Library ---------------------------------------------------------------------

// The sound player's own pools are created by initialisation, after the
// Aura library and before the elements (null: none).
struct MwAuraSoundPlayerPoolOperations {
  int64_t (*calculate_work_size)(int32_t max_virtual_voices);
  int32_t (*initialize)(int32_t max_virtual_voices, void* work, int64_t size);  // 1 ok
  void (*finalize)();
};
void mwAuraSound_SetPlayerPoolOperations(const MwAuraSoundPlayerPoolOperations* operations);

struct MwAuraSoundConfig {
  int32_t max_virtual_voices;
  int32_t max_voice_limit_groups;
  float max_pitch;              // cents
  const MwAuraLibConfig* aura;  // for the Aura library when it is not up yet
  int32_t num_parameters;       // AISAC controls of the scratch parameter set
};
int64_t mwAuraSound_CalculateWorkSize(const MwAuraSoundConfig* config);
// 1 on success, 0 on failure (reported).
int32_t mwAuraSound_Initialize(const MwAuraSoundConfig* config, void* work, int64_t size);
void mwAuraSound_Finalize();
int32_t mwAuraSound_IsInitialized();
// The AuraEx registration point (MW_AURAEX_MODULE_SOUND_LAYER).
const MwAuraExModuleOperations* mwAuraSound_GetModuleOperations();

void mwAuraSound_SetVoiceLimitGroups(int32_t count, const int32_t* limits);
// Group i of the global table, or null ("E2010022740:Invalid group number.").
const MwAuraSoundVoiceLimitGroup* mwAuraSound_GetVoiceLimitGroup(int32_t index);
// The capacity of the global group table (0 while the layer is down).
int32_t mwAuraSound_GetNumVoiceLimitGroups();
void mwAuraSound_SetMaxPitch(float cents);
float mwAuraSound_GetMaxFrequencyRatio();
int32_t mwAuraSound_GetNumVirtualVoicesInUse();
// Releases the real voice of every virtual voice playing from the bank.
void mwAuraSound_StopVoicesOfSwb(MwAuraSwbHn swb, int32_t reason);
// Re-sends the bus sends of every voiced virtual voice through the bus map.
using MwAuraSoundBusMapFunc = int32_t (*)(int32_t map_index, int32_t bus);
void mwAuraSound_SetBusMap(MwAuraSoundBusMapFunc map);
void mwAuraSound_RefreshBusSends();

// ---- Elements ----------------------------------------------------------------------

// Server requests and their answers.
enum : int32_t {
  MW_AURA_SOUND_REQUEST_PREPARE = 1,
  MW_AURA_SOUND_REQUEST_START = 2,
  MW_AURA_SOUND_REQUEST_RESUME = 3,
  MW_AURA_SOUND_REQUEST_UPDATE = 4,
};
// Results below 2 keep the element; any other releases it with the
// element's stop reason, or with the result + 15.
enum : int32_t {
  MW_AURA_SOUND_RESULT_OK = 0,
  MW_AURA_SOUND_RESULT_BUSY = 1,
  MW_AURA_SOUND_RESULT_TIMED_OUT = 2,
  MW_AURA_SOUND_RESULT_STOPPED = 4,
  MW_AURA_SOUND_RESULT_NO_RETRY = 5,
  MW_AURA_SOUND_RESULT_RETRY_TIMED_OUT = 6,
  MW_AURA_SOUND_RESULT_PLAY_END = 7,
  MW_AURA_SOUND_RESULT_VOICE_ERROR = 8,
  MW_AURA_SOUND_RESULT_VOICE_STOPPED = 10,
  MW_AURA_SOUND_RESULT_BAD_REQUEST = 11,
  MW_AURA_SOUND_RESULT_SILENT = 12,
  MW_AURA_SOUND_RESULT_STOPPING = 16,
  MW_AURA_SOUND_RESULT_DEAD = 17,
};
inline constexpr int32_t MW_AURA_SOUND_NO_REASON = 2147483646;

// Element pool (done by mwAuraSound_Initialize; exposed for its tests).
int64_t mwAuraSoundElement_CalculateWorkSize(int32_t count);
int32_t mwAuraSoundElement_Initialize(int32_t count, void* work, int64_t size);
void mwAuraSoundElement_Finalize();

// An element with its virtual voice (which takes a real voice unless the
// sound is silent), or null (no element, bad group, no voice without retry).
MwAuraSoundElementHn mwAuraSoundElement_Create(const MwAuraSoundOwner* owner,
                                               const MwAuraSoundWaveform* waveform,
                                               MwAuraExParameterSetHn parameters, void* user);
void mwAuraSoundElement_Release(MwAuraSoundElementHn element, int32_t reason);
// Marks the element stopping; its real voice becomes the first to steal.
void mwAuraSoundElement_RequestStop(MwAuraSoundElementHn element, int32_t reason);
// One server request; see the result codes above. elapsed_ms: the sound's
// play time; *error is raised when the voice reported an error.
int32_t mwAuraSoundElement_Execute(MwAuraSoundElementHn element, int32_t request, int32_t stop_flag,
                                   int32_t pause, int64_t elapsed_ms, int32_t unused,
                                   int32_t* error);

// Accessors.
MwAuraPlayer* mwAuraSoundElement_GetVoice(MwAuraSoundElementHn element);
int32_t mwAuraSoundElement_CanSound(MwAuraSoundElementHn element);
int32_t mwAuraSoundElement_GetStopReason(MwAuraSoundElementHn element);
int32_t mwAuraSoundElement_IsStopRequested(MwAuraSoundElementHn element);
void* mwAuraSoundElement_GetUserData(MwAuraSoundElementHn element);
int32_t mwAuraSoundElement_GetVoiceControl(MwAuraSoundElementHn element);
uint8_t mwAuraSoundElement_GetExtraByte(MwAuraSoundElementHn element);
int32_t mwAuraSoundElement_GetExtraValue(MwAuraSoundElementHn element);
void mwAuraSoundElement_SetIndex(MwAuraSoundElementHn element, int16_t index);
int16_t mwAuraSoundElement_GetIndex(MwAuraSoundElementHn element);
// Linked-list field for the owner's element list.
MwAuraSoundElementHn mwAuraSoundElement_GetNext(MwAuraSoundElementHn element);
void mwAuraSoundElement_SetNext(MwAuraSoundElementHn element, MwAuraSoundElementHn next);
// The status and filter callbacks of the element's real voice.
void mwAuraSoundElement_SetStatusChangeCallback(MwAuraSoundElementHn element,
                                                MwAuraPlayerStatusChangeCallback callback,
                                                void* owner);
void mwAuraSoundElement_SetFilterCallback(MwAuraSoundElementHn element,
                                          MwAuraPlayerFilterCallback callback, void* owner);
void mwAuraSoundElement_SetDataRequestCallback(MwAuraSoundElementHn element,
                                               MwAuraPlayerDataRequestCallback callback,
                                               void* owner);
