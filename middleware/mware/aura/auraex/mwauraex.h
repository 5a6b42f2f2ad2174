#pragma once
// The AuraEx layer: the engine layer between the game's sound glue and the
// low-level players and voices. It is configured once, carves its records
// from one work area, brings up the low-level library (with its voice layer
// and default output), the MXR racks (voice-output slot 2, their master
// into slot 1) and the HQA-MX mixers, and runs its server step from the
// server manager's slot 3.
//
// Threads. Initialisation and finalisation run on the "MW Aura Delegate"
// thread (the caller waits). The server entry runs on the server manager's
// thread (or on the thread that drives the server manager). All layer state
// is changed under the AuraEx lock; the server step releases it around the
// recycling of play configs and around the two halves of the low-level pass,
// so that the low-level library lock is never taken while the AuraEx lock is
// held by the server.
//
// The modules that later layers add (parameter sets, voice pools, players,
// categories, DSP bus settings, ...) plug in through two tables: module
// registration points (sized, created and destroyed with the core, in a
// fixed order) and server stages (run by the server step in a fixed order).
// An empty entry is skipped.
#include <cstdint>

#include "middleware/mware/aura/mwaura_hqamx.h"

struct MwFsConfig;

// "\nMW AuraEx/PCx86 Ver.2.14.27 Build:Feb 26 2019 16:49:10\n"
extern const char* const MW_AURAEX_VERSION_LINE;
inline constexpr uint32_t MW_AURAEX_VERSION = 0x02142700;
inline constexpr uint32_t MW_AURAEX_AURA_VERSION = 0x02190000;
inline constexpr int32_t MW_AURAEX_MAX_AISACS = 55;
inline constexpr int32_t MW_AURAEX_MAX_CATEGORIES_PER_PLAYBACK = 16;
inline constexpr int32_t MW_AURAEX_MAX_VIRTUAL_VOICES = 0x7FFF;
// Initialisation mode of the platform initialisation (mwAuraEx_GetInitializationMode).
inline constexpr int32_t MW_AURAEX_MODE_PLATFORM = 18;

// ---- Random numbers -----------------------------------------------------------

struct MwAuraExRng;
using MwAuraExRngHn = MwAuraExRng*;

// A random-number source: five operations. The built-in one needs 24 bytes
// of work; its range operation returns low + r mod (max(low, high) - low + 1),
// computed in 64 bits (the span of 0 .. 2147483647 does not fit 32 bits).
struct MwAuraExRandomSource {
  int32_t (*calculate_work_size)();
  MwAuraExRngHn (*create)(void* work, int32_t size);
  void (*destroy)(MwAuraExRngHn rng);
  int32_t (*random_range)(MwAuraExRngHn rng, int32_t low, int32_t high);
  void (*set_seed)(MwAuraExRngHn rng, uint32_t seed);
};
const MwAuraExRandomSource* mwAuraEx_GetBuiltinRandomSource();

// ---- Configuration --------------------------------------------------------------

struct MwAuraExConfig {
  int32_t thread_model;               // 0, 1, 2 or 3
  float server_frequency;             // Hz
  int32_t parameter_update_interval;  // the full step runs on every N-th server call
  int32_t output_kind;                // 1: the pseudo output; other: the default output
  int32_t max_virtual_voices;
  int32_t max_parameter_blocks;
  int32_t max_voice_limit_groups;
  int32_t max_categories;
  uint32_t max_aisacs;  // low byte only; at most 55
  int32_t categories_per_playback;
  int32_t max_sequences;
  int32_t max_tracks;
  int32_t max_track_items;
  int32_t reserved;
  float max_pitch;  // cents
  int32_t max_faders;
  int32_t coordinate_handedness;              // 0 or 1
  const MwAuraExRandomSource* random_source;  // null: the built-in generator
  const MwFsConfig* fs_config;
  const void* scf_info;  // an SCF to register (not available in this build)
  void* platform;        // handed to the low-level library
  uint32_t aura_version;
  uint32_t auraex_version;  // must be MW_AURAEX_VERSION
};

struct MwAuraExMxrConfig {
  float server_frequency;  // must equal the AuraEx frequency
  int32_t num_buses;
  int32_t output_channels;
  int32_t output_sampling_rate;
  int32_t sound_renderer_type;  // output slot of the racks' master; 0 is refused
  int32_t rack_word;            // handed to the rack module unchanged
  int32_t max_racks;            // at most 127 (126 with ambisonics)
  int32_t ambisonics;
};

using MwAuraExHqaMxConfig = MwAuraHqaMxConfig;

struct MwAuraExPlatformConfig {
  MwAuraExConfig aura_ex;
  MwAuraExMxrConfig mxr;
  MwAuraExHqaMxConfig hqa_mx;
};

// Defaults: 0, 60.0, 1, 0, 16, 1024, 16, 16, 8, 4, 16, 32, 32, 0, 2400.0,
// 4, 0, null, null, null, null, 0x02190000, 0x02142700.
void mwAuraEx_SetDefaultConfig(MwAuraExConfig* config);
// Defaults 60.0, 8, 6, 48000, 1, 0, 8, 0.
void mwAuraEx_SetDefaultMxrConfig(MwAuraExMxrConfig* config);
// The three defaults above; the HQA-MX part is mwAuraHqaMx_SetDefaultConfig's.
void mwAuraEx_SetDefaultPlatformConfig(MwAuraExPlatformConfig* config);

// ---- Module registration points -------------------------------------------------

// The core creates these in this order (after its lock, its random
// generators and the low-level library) and destroys them in reverse.
enum MwAuraExModule : int32_t {
  MW_AURAEX_MODULE_PARAMETER_BLOCKS = 0,  // max_parameter_blocks blocks
  MW_AURAEX_MODULE_POSITIONING_3D,        // the 3-D defaults
  MW_AURAEX_MODULE_SOUND_LAYER,           // virtual voices, voice limit groups
  MW_AURAEX_MODULE_FADERS,
  MW_AURAEX_MODULE_SEQUENCER,
  MW_AURAEX_MODULE_CUE_PARAMETERS,
  MW_AURAEX_MODULE_CUE_PLAY_CONFIGS,
  MW_AURAEX_MODULE_PLAYBACK_INFOS,
  MW_AURAEX_MODULE_BEAT_SYNC,
  MW_AURAEX_MODULE_SOURCES_3D,  // extended 3-D sources and source lists
  MW_AURAEX_MODULE_PLAYERS,     // AuraEx players
  MW_AURAEX_MODULE_CUE_SHEETS,  // the cue-sheet list
  MW_AURAEX_MODULE_SOUND_PLAYERS,
  MW_AURAEX_MODULE_COUNT,
};
struct MwAuraExModuleOperations {
  // Bytes of work for the normalised configuration; a negative size fails
  // the normalisation.
  int64_t (*calculate_work_size)(const MwAuraExConfig* config);
  // 1 on success; 0 fails the initialisation (modules made so far are
  // destroyed again).
  int32_t (*initialize)(const MwAuraExConfig* config, void* work, int64_t size);
  void (*finalize)();
};
// Installs the operations of a module (null removes them). -2 for a bad
// module, -4 while the layer is initialised.
int32_t mwAuraEx_SetModule(int32_t module, const MwAuraExModuleOperations* operations);

// The modules this build provides, installed for the production start-up
// (before sizing and initialising the layer): parameter blocks, the sound
// layer with the sound player's slot and sound pools, the playback infos
// and the AuraEx players; the server stages of the sound-player lists, the
// parameter change marks and the player step; and the playback hooks of
// the player block. Only empty entries are filled. Removing takes out what
// installing put in (after the layer was finalised).
void mwAuraEx_InstallStandardModules();
void mwAuraEx_RemoveStandardModules();

// ---- Server stages ----------------------------------------------------------------

// Run by mwAuraEx_ExecuteServer in this order; "locked" stages under the
// AuraEx lock.
enum MwAuraExStage : int32_t {
  MW_AURAEX_STAGE_PLAYER_PRE_UPDATE = 0,  // locked
  MW_AURAEX_STAGE_TWEENS,                 // locked; not on the first step
  MW_AURAEX_STAGE_DSP_FADES,              // locked
  MW_AURAEX_STAGE_CATEGORIES,             // locked
  MW_AURAEX_STAGE_SEQUENCER,              // locked
  MW_AURAEX_STAGE_PLAYER_PARAMETERS,      // locked
  MW_AURAEX_STAGE_FADERS,                 // locked
  MW_AURAEX_STAGE_RECYCLE_PLAY_CONFIGS,   // unlocked; four rounds
  MW_AURAEX_STAGE_SOUND_PLAYER_LIST,      // locked; list `round` in rounds 0..3, then 0..3 again
  MW_AURAEX_STAGE_CLEAR_3D_MARKS,         // locked
  MW_AURAEX_STAGE_CLEAR_PARAMETER_MARKS,  // locked
  MW_AURAEX_STAGE_PLAYER_STEP,            // locked
  MW_AURAEX_STAGE_CUE_SHEET_RELEASE,      // unlocked
  MW_AURAEX_STAGE_COUNT,
};
struct MwAuraExStageArgs {
  int64_t now_ms;          // the layer clock in milliseconds
  int64_t since_first_ms;  // time since the first full step
  int32_t round;           // recycle and sound-player rounds: 0..3
  int32_t rounds_left;     // recycle: 4, 3, 2, 1
};
using MwAuraExStageFunc = void (*)(const MwAuraExStageArgs* args);
// Installs a stage (null removes it), under the AuraEx lock when the layer
// is up. -2 for a bad stage.
int32_t mwAuraEx_SetServerStage(int32_t stage, MwAuraExStageFunc function);

// ---- Core -----------------------------------------------------------------------

// Fills `normalized` from config (null: the defaults), checks it and returns
// the core's work size, or -1 (reported).
int32_t mwAuraEx_NormalizeConfig(const MwAuraExConfig* config, MwAuraExConfig* normalized);
// Brings the core up: 1 on success, 0 on failure (reported; nothing is left
// behind). With neither work nor size the work comes from the user
// allocator (mwAura_SetUserAllocator). Registers the server entry in slot 3.
int32_t mwAuraEx_InitializeCore(const MwAuraExConfig* config, void* work, int32_t size);
void mwAuraEx_FinalizeCore();

// ---- Platform initialisation ------------------------------------------------------

// The work for the core, the MXR racks and the HQA-MX mixers; -1 (reported).
int32_t mwAuraEx_CalculateWorkSize(const MwAuraExPlatformConfig* config);
// Core, MXR racks and HQA-MX mixers in one work area (null work, size 0:
// allocated), on the delegate thread. 1 on success; 0 on failure, with
// whatever was made taken down again. The server entry is registered last.
int32_t mwAuraEx_Initialize(const MwAuraExPlatformConfig* config, void* work, int32_t size);
// Takes down what mwAuraEx_Initialize made, on the delegate thread.
void mwAuraEx_Finalize();
int32_t mwAuraEx_IsInitialized();
// 0 none, MW_AURAEX_MODE_PLATFORM after mwAuraEx_Initialize.
int32_t mwAuraEx_GetInitializationMode();

// MXR part alone (used by the platform initialisation): work size (-1 when
// refused) and initialisation (1 or 0) as the renderer of type 2.
int32_t mwAuraExMxr_CalculateWorkSize(const MwAuraExMxrConfig* config);
int32_t mwAuraExMxr_Initialize(const MwAuraExMxrConfig* config, void* work, int32_t size);
void mwAuraExMxr_Finalize();
int32_t mwAuraExMxr_IsInitialized();

// HQA-MX part alone (used by the platform initialisation), with the
// defaults of mwAuraHqaMx_SetDefaultConfig for a null configuration: work
// size (-1 when refused; the mixers' output voices sized for the output
// their renderer type names, the default output for 1, else the MXR, even
// before that output is up), initialisation (1 or 0) and finalisation.
// Initialising before the AuraEx core reports "E2010061021:Initialize
// AuraEx library before initializing HQA-MX." and does nothing.
int32_t hqaMxEx_CalculateWorkSize(const MwAuraExHqaMxConfig* config);
int32_t hqaMxEx_Initialize(const MwAuraExHqaMxConfig* config, void* work, int32_t size);
void hqaMxEx_Finalize();

// ---- Lock, server, clock ----------------------------------------------------------

// The AuraEx lock (recursive); the count is the depth held.
void mwAuraEx_Lock();
void mwAuraEx_Unlock();
int32_t mwAuraEx_GetLockCount();

// One full server step.
void mwAuraEx_ExecuteServer();
// The entry the server manager calls from slot 3: every N-th call the full
// step, the other calls one low-level pass (mwAura_ExecuteMain).
void mwAuraEx_ServerEntry();
// Server calls since initialisation, and full steps among them.
int64_t mwAuraEx_GetServerCallCount();
int64_t mwAuraEx_GetFullStepCount();

// The layer clock in microseconds. A step of the raw counter above the
// largest step (interval x 1,000,000 / frequency x 2, from the values in
// force) counts as the largest step, so a stall does not jump the clock.
int64_t mwAuraExClock_GetTime();
int64_t mwAuraExClock_GetLargestStep();
void mwAuraExClock_Update();
// Microseconds of the raw counter since the last mwAuraExClock_Update
// (under the AuraEx lock, like the update).
int64_t mwAuraExClock_GetTimeSinceUpdate();
// The raw counter the clock reads (null: the middleware timer's).
using MwAuraExCounterFunc = uint64_t (*)(void* user);
void mwAuraExClock_SetCounter(MwAuraExCounterFunc counter, void* user, uint64_t frequency);
// A user clock that replaces the accumulated time (null removes it).
using MwAuraExUserClockFunc = int64_t (*)(void* user);
void mwAuraExClock_SetUserClock(MwAuraExUserClockFunc clock, void* user);

// ---- Accessors (plain reads, no lock) --------------------------------------------

int32_t mwAuraEx_GetCategoriesPerPlayback();  // 4 before the first initialisation
int32_t mwAuraEx_GetMaxCategories();          // 16 before the first initialisation
int32_t mwAuraEx_GetNumAisacs();              // 8 before the first initialisation
float mwAuraEx_GetServerFrequency();          // 60.0 before the first initialisation
int32_t mwAuraEx_GetCoordinateHandedness();
// The generator of the calling thread: the second on the server manager's
// thread, the first on every other; null while not initialised.
MwAuraExRngHn mwAuraEx_GetRng();
// Draws from a generator of the layer's random source.
int32_t mwAuraEx_RandomRange(MwAuraExRngHn rng, int32_t low, int32_t high);
void mwAuraEx_SetSeed(uint32_t seed);
