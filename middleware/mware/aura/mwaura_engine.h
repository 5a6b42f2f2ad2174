#pragma once
// The audio engine's services to its parts: the library lock, the server
// pass, engine memory, the voice-pool kinds that mixers plug in as, the
// decoder registry the codec plug-ins are found in, and the software
// renderer's bus buffer with its block helpers. Everything here works on
// the engine of mwaura.h; the engine's players and voices build on these
// services rather than replacing them.
//
// Nothing here starts a thread: the server pass runs on whatever thread
// calls mwAura_ExecuteMain (the engine's server thread in the game, the
// test itself in tests), so a test drives the engine pass by pass.
#include "middleware/mware/aura/mwaura.h"

// ---- Library lock ----------------------------------------------------------

// The library lock, re-entrant. Server passes, callback changes and
// voice-pool kind changes run under it; parts that share state with the
// server pass (mixer attach and detach, bus send changes) take it too.
void mwAura_Lock();
void mwAura_Unlock();

// Scoped holder of the library lock.
class MwAuraLockGuard {
 public:
  MwAuraLockGuard() { mwAura_Lock(); }
  ~MwAuraLockGuard() { mwAura_Unlock(); }
  MwAuraLockGuard(const MwAuraLockGuard&) = delete;
  MwAuraLockGuard& operator=(const MwAuraLockGuard&) = delete;
};

// ---- Server pass -----------------------------------------------------------

using MwAuraServerCallback = void (*)(void* user);

// The server frequency in passes per second of the low-level library
// (lowlevel/mwaura_lib.h; the engine's configuration word), 0 while it is
// not initialised.
float mwAura_GetServerFrequency();

// Installs, under the library lock, a function called on every server
// pass after the voice-pool kinds' steps; null removes it. Finalising the
// engine removes it too.
void mwAura_SetServerCallback(MwAuraServerCallback callback, void* user);

// One full server pass of the low-level library (lowlevel/mwaura_lib.h has
// the order): the pass hooks outside the library lock; under it the module
// stages and player passes, then each initialised voice-pool kind's server
// step in kind order, then the server callback. MW_RESULT_OK;
// MW_RESULT_NOT_INITIALIZED (nothing runs) while the low-level library is
// not initialised; MW_RESULT_BUSY (nothing runs) when called from inside a
// pass on the same thread.
int32_t mwAura_ExecuteMain();

// Server passes run since the engine was initialised.
int64_t mwAura_GetServerPassCount();

// ---- Engine memory ---------------------------------------------------------

// Memory through the allocator installed with mwAura_SetUserAllocator;
// null when none is installed or it fails. Null and sizes <= 0 give null.
void* mwAura_Allocate(int64_t size);
// Frees a block from mwAura_Allocate; null does nothing.
void mwAura_Free(void* block);

// ---- Voice-pool kinds ------------------------------------------------------

// A voice-pool kind is a family of voices the engine runs on every server
// pass (HQA-MX mixers are kind 3). A front library registers the kind's
// operations and then initialises the kind through the engine. Configuration
// records are the kind's own; the engine passes them through.
inline constexpr int32_t MW_AURA_VOICE_POOL_KINDS = 8;
inline constexpr int32_t MW_AURA_VOICE_POOL_KIND_HQA_MX = 3;

struct MwAuraVoicePoolOperations {
  // Bytes of work for the kind's shared part (mixers); -1 for a bad record.
  int32_t (*calculate_work_size)(float server_frequency, const void* config);
  // Builds the shared part in work; MW_RESULT_OK or an error code.
  int32_t (*initialize)(float server_frequency, const void* config, void* work, int32_t work_size);
  int32_t (*finalize)();
  // Once per server pass while the kind is initialised (may be null).
  void (*execute_server)();
  // Bytes of work for one voice of the kind; -1 for a bad record.
  int32_t (*calculate_voice_work_size)(const void* config);
  // A voice in work, or null.
  void* (*create_voice)(const void* config, void* work, int32_t work_size);
  void (*destroy_voice)(void* voice);
};

// Registers the operations of a kind (0 .. MW_AURA_VOICE_POOL_KINDS-1); null
// removes them. Refused (MW_RESULT_INVALID_PARAMETER) for a bad kind and
// (MW_RESULT_BUSY) while the kind is initialised.
int32_t mwAuraVoicePool_SetKindOperations(int32_t kind, const MwAuraVoicePoolOperations* ops);
// The registered operations of a kind, or null.
const MwAuraVoicePoolOperations* mwAuraVoicePool_GetKindOperations(int32_t kind);
// The kind's work size for a configuration; -1 for an unregistered kind.
int32_t mwAuraVoicePool_CalculateKindWorkSize(int32_t kind, const void* config);
// Calls the kind's initialise operation with the engine's server frequency
// when the kind is registered and the engine initialised; on success the
// kind's server step runs on every pass. MW_RESULT_NOT_INITIALIZED without
// an engine, MW_RESULT_INVALID_PARAMETER for an unregistered kind,
// MW_RESULT_BUSY when already initialised, else the operation's result.
int32_t mwAuraVoicePool_InitializeKind(int32_t kind, const void* config, void* work,
                                       int32_t work_size);
// Calls the kind's finalise operation when it is initialised and stops its
// server step; MW_RESULT_NOT_INITIALIZED when it was not. Finalising the
// engine finalises every initialised kind.
int32_t mwAuraVoicePool_FinalizeKind(int32_t kind);
int32_t mwAuraVoicePool_IsKindInitialized(int32_t kind);

// ---- Decoder registry ------------------------------------------------------

// Codec plug-ins (mwcodec.h) by the format number their header analysis
// reports. The engine registers the HQA and raw PCM plug-ins when it is
// initialised; APX is in the library but registered only by callers that
// want it.
struct MwCodecInterface;
enum : int32_t {
  MW_AURA_FORMAT_APX = 1,
  MW_AURA_FORMAT_HQA = 3,
  // HQA data decoded in an HQA-MX mixer (mwaura_hqamx.h registers it while
  // HQA-MX runs): the players of output slot 3 use it.
  MW_AURA_FORMAT_HQA_MX = 4,
  MW_AURA_FORMAT_RAW_PCM = 6,
};
inline constexpr int32_t MW_AURA_MAX_FORMATS = 16;

// Registers a plug-in for a format (0 .. MW_AURA_MAX_FORMATS-1); null
// removes it. MW_RESULT_INVALID_PARAMETER for a bad format.
int32_t mwAura_RegisterCodec(int32_t format, const MwCodecInterface* codec);
// The plug-in registered for a format, or null.
const MwCodecInterface* mwAura_GetCodec(int32_t format);

// ---- APX key setting -------------------------------------------------------

// Default key values of scrambled APX streams, one triple for streams that
// declare key set B (version 4 with flags 8) and one for all others. They
// are settings: the built-in triples are the defaults, a caller may set
// others, and null restores the built-in one.
struct MwAuraApxKey {
  int16_t start;
  int16_t multiplier;
  int16_t increment;
};
extern const MwAuraApxKey MW_AURA_BUILTIN_APX_KEY_A;
extern const MwAuraApxKey MW_AURA_BUILTIN_APX_KEY_B;
void mwAura_SetDefaultApxKeys(const MwAuraApxKey* key_a, const MwAuraApxKey* key_b);
void mwAura_DefaultApxKeys(MwAuraApxKey* key_a, MwAuraApxKey* key_b);

// ---- Software renderer blocks ----------------------------------------------

inline constexpr int32_t MW_MXR_MAX_CHANNELS = 8;
inline constexpr int32_t MW_MXR_BLOCK_SAMPLES = 256;
inline constexpr int32_t MW_MXR_VECTOR_GROUP = 16;

// A destination bus as sends and mixers write into it.
struct MwMxrBusBuffer {
  float channels[MW_MXR_MAX_CHANNELS][MW_MXR_BLOCK_SAMPLES];
  int32_t num_channels;  // channels in use
  int32_t num_samples;   // samples in use
};

// Block helpers of the renderer. The Vector forms work in whole groups of 16
// floats: n is rounded up, so both buffers must hold that many.
// destination += source
void mwMxr_VectorAdd(float* destination, const float* source, int32_t n);
// destination += source * gain
void mwMxr_VectorMulAdd(float* destination, const float* source, int32_t n, float gain);
// destination += source * g, g starting at g0 and growing by (g1 - g0) / n
// per sample (exactly n samples).
void mwMxr_RampMulAdd(float* destination, const float* source, int32_t n, float g0, float g1);
// The same ramp over n, run in whole groups of 16.
void mwMxr_VectorRampMulAdd(float* destination, const float* source, int32_t n, float g0, float g1);
// The largest absolute sample of n; the sum of the squared samples.
float mwMxr_BlockPeak(int32_t n, const float* block);
float mwMxr_BlockSumSquares(int32_t n, const float* block);
