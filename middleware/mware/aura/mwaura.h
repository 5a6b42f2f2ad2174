#pragma once
// Audio engine library: configuration, work buffer, streaming buffer (S-BUF)
// managers and the stream bit-rate rule. Playback plugs in on top of the
// initialised engine.

#include "middleware/mware/base/mw_allocator.h"
#include "middleware/mware/base/mw_types.h"

// The engine's initialisation record: 39 32-bit words. Floats are stored
// as their bit patterns (see mwAura_FloatWord).
inline constexpr int MW_AURA_CONFIG_WORDS = 39;
struct MwAuraConfig {
  uint32_t words[MW_AURA_CONFIG_WORDS];
};

// Word indices with a meaning the engine relies on.
enum MwAuraConfigWord : int {
  MW_AURA_CONFIG_THREAD_MODEL = 0,
  MW_AURA_CONFIG_SERVER_FREQUENCY = 1,  // float, Hz
  MW_AURA_CONFIG_VIRTUAL_VOICES = 4,
  MW_AURA_CONFIG_VERSION_1 = 21,
  MW_AURA_CONFIG_VERSION_2 = 22,
};
inline constexpr uint32_t MW_AURA_VERSION_1 = 0x02190000;
inline constexpr uint32_t MW_AURA_VERSION_2 = 0x02142700;
inline constexpr int32_t MW_AURA_MAX_VIRTUAL_VOICES = 1024;

// The virtual-voice count (word 4) is also the capacity of the low-level
// player list: every sound channel holds one player and every movie playing
// adds one for each audio track it plays. The default covers the game's
// channels plus four movie voices (an event or opening movie crossing the
// title's looping background, each with a sub-audio track).
inline constexpr int32_t MW_AURA_GAME_SOUND_CHANNELS = 34;
inline constexpr int32_t MW_AURA_MOVIE_VOICES = 4;
inline constexpr int32_t MW_AURA_DEFAULT_VIRTUAL_VOICES =
    MW_AURA_GAME_SOUND_CHANNELS + MW_AURA_MOVIE_VOICES;

uint32_t mwAura_FloatWord(float value);
float mwAura_WordFloat(uint32_t word);

// The S-BUF streaming configuration: six words. A null configuration means
// {0, 8, 3456000 (two APX streams of 2 channels at 48000 Hz, times 8), 0, 0, 4}.
struct MwAuraSbufConfig {
  int32_t identifier;
  int32_t max_streams;
  int32_t max_bit_rate;            // bits per second, all streams together
  int32_t max_movie_streams;       // streams kept for movies (fewer than max_streams)
  int32_t max_movie_bit_rate;      // their bits per second (below max_bit_rate)
  int32_t num_securement_buffers;  // sectors a stream keeps at least (2 or more)
};
inline constexpr int32_t MW_AURA_MAX_SBUF_MANAGERS = 4;

// Allocator pair used when no work buffer is given (null clears it).
int32_t mwAura_SetUserAllocator(MwAllocFunc allocate, MwFreeFunc free, void* user);

// Work size for a configuration; -1 (and an error) for an invalid one.
int32_t mwAura_CalculateWorkSize(const MwAuraConfig* config);
// Initialises the engine; with a null work buffer it allocates its own
// through the user allocator.
int32_t mwAura_Initialize(const MwAuraConfig* config, void* work, int32_t work_size);
int32_t mwAura_Finalize();
int32_t mwAura_IsInitialized();
const MwAuraConfig* mwAura_GetConfig();

// S-BUF managers (lowlevel/mwaura_sbuf.h): work size (-1 and a report for a
// configuration it refuses, or above 2 GB: "E2010060104:S-BUF buffer size
// over 2GByte. ..."), create (an id 0..3, or -1; needs the engine), destroy
// ("E2024121208" for an id that is not in use; "E2024121209" and -1 while
// streams still use it: mwAura_Finalize destroys it after the players).
int32_t mwAuraSbuf_CalculateWorkSize(const MwAuraSbufConfig* config);
int32_t mwAuraSbuf_Create(const MwAuraSbufConfig* config, void* work, int32_t work_size);
int32_t mwAuraSbuf_Destroy(int32_t id);
int32_t mwAuraSbuf_GetCount();

// Bit rate of a stream of the given channels, sampling rate and encoding
// quality 0..4: (ch/2) * rate * 32 / Q1[q] + (ch%2) * rate * 16 / Q2[q]
// with Q1 = 12,10,8,6,4 and Q2 = 9,8,7,6,4. Invalid input reports
// "E2010092930" and gives -1.
int32_t mwAura_CalculateBitRate(int32_t channels, int32_t sampling_rate, int32_t quality);

// The library-wide default HQA cipher table: the substitution table the HQA
// codec gives its decoders when no key record is given (it applies only to
// streams whose header declares a cipher). It is a setting: the built-in
// table is the default, mwAura_SetDefaultHqaCipherTable replaces it with a
// caller's table (256 bytes, first 0 and last 255; not copied, so it must
// outlive its use) and null restores the built-in one. -2 for a table the
// decoder would refuse.
extern const uint8_t* const MW_AURA_BUILTIN_HQA_CIPHER_TABLE;  // 256 bytes
int32_t mwAura_SetDefaultHqaCipherTable(const uint8_t* table, int32_t size);
// The current default table and its size.
void mwAura_DefaultHqaCipherTable(const uint8_t** table, int32_t* size);
