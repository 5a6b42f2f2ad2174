#pragma once
// Bus sends and the level meter of the software renderer.
//
// Every bus carries a send table of up to eight destination buses, each with
// a level, a kind and (for custom sends) a channel matrix, and runs a level
// meter on its output. Settings changed through the renderer's bus API take
// effect in the next processed block, which ramps every gain from its old to
// its new value; the blocks after it use the new gains as they are.
#include "middleware/mware/dsp/mwmxr_effect.h"

inline constexpr int32_t MW_MXR_BUS_SEND_SLOTS = 8;

// Send kinds.
enum : uint8_t {
  MW_MXR_SEND_CUSTOM = 0,    // gain[i][j] = matrix[i][j] * level * volume
  MW_MXR_SEND_STANDARD = 1,  // gain[i][i] = level * volume
  MW_MXR_SEND_LEVEL = 2,     // gain[i][i] = level (the bus volume does not apply)
};

struct MwMxrBusSend {
  int8_t destination[MW_MXR_BUS_SEND_SLOTS];  // bus id, -1 free
  float level[MW_MXR_BUS_SEND_SLOTS];
  float target_level[MW_MXR_BUS_SEND_SLOTS];
  uint8_t kind[MW_MXR_BUS_SEND_SLOTS];
  // Row: source channel; column: destination channel.
  float matrix[MW_MXR_MAX_CHANNELS][MW_MXR_MAX_CHANNELS];
  float target_matrix[MW_MXR_MAX_CHANNELS][MW_MXR_MAX_CHANNELS];
  float volume;
  float target_volume;
  uint8_t changed;
  uint8_t identity;  // the current volume is 1 and the current matrix the identity
};

// Clears the table: all slots free, volume 1, identity matrices.
void mwMxrBusSend_Init(MwMxrBusSend* table);
void mwMxrBusSend_ResetMatrix(MwMxrBusSend* table);
void mwMxrBusSend_ClearDestinations(MwMxrBusSend* table);
// Sends to a destination: an existing slot gets the kind and the new target
// level; otherwise the first free slot starts at the level. The slot, or -1
// when all eight are used (or the id is not 0..127).
int32_t mwMxrBusSend_Set(MwMxrBusSend* table, int32_t destination, uint8_t kind, float level);
// New target level of an existing send; its slot or -1.
int32_t mwMxrBusSend_SetLevel(MwMxrBusSend* table, int32_t destination, float level);
void mwMxrBusSend_SetVolume(MwMxrBusSend* table, float volume);
// rows x columns values (row by row, at most 8 x 8 used) into the target
// matrix.
void mwMxrBusSend_SetMatrix(MwMxrBusSend* table, int32_t rows, int32_t columns,
                            const float* values);
int32_t mwMxrBusSend_Find(const MwMxrBusSend* table, int32_t destination);
int32_t mwMxrBusSend_Count(const MwMxrBusSend* table);
// Mixes one block of the bus (channels buffers of samples, at most 8 and
// 256) into the destination buses, buses[id] for id < num_buses (a missing
// or null bus is skipped). A tiny offset is added to the first two samples of
// every source channel (+2^-20, -2^-20) to keep denormals out of the
// effects downstream.
void mwMxrBusSend_Process(MwMxrBusSend* table, MwMxrBusBuffer* const* buses, int32_t num_buses,
                          int32_t channels, int32_t samples, float* const* buffers);
// Current values become the targets.
void mwMxrBusSend_Commit(MwMxrBusSend* table);

// ---- Level meter (effect 27) ------------------------------------------

inline constexpr int32_t MW_MXR_EFFECT_LEVEL_METER = 27;
inline constexpr int32_t MW_MXR_LEVEL_METER_VALUES = 24;

// Publishes, every 50 ms of samples, per channel the RMS (values 0-7), the
// window peak (8-15) and the held peak (16-23). A held peak stays for one
// second of samples, then decays by 5% per call.
struct alignas(16) MwMxrLevelMeter {
  MwMxrEffectHeader header;
  float values[MW_MXR_LEVEL_METER_VALUES];
  int32_t hold_counter[MW_MXR_MAX_CHANNELS];
  float sum_squares[MW_MXR_MAX_CHANNELS];
  float window_peak[MW_MXR_MAX_CHANNELS];
  float held_peak[MW_MXR_MAX_CHANNELS];
  int32_t window_length;
  int32_t sample_counter;
  int32_t hold_length;
};

// Bytes to give mwMxrLevelMeter_Create: the record and its alignment to 16.
inline constexpr int32_t MW_MXR_LEVEL_METER_WORK_SIZE =
    static_cast<int32_t>(sizeof(MwMxrLevelMeter) + 15);

// Null when the work cannot hold the aligned record.
MwMxrLevelMeter* mwMxrLevelMeter_Create(const MwMxrEffectConfig* config, void* work, int32_t size);
void mwMxrLevelMeter_Reset(MwMxrLevelMeter* meter);
void mwMxrLevelMeter_Process(MwMxrLevelMeter* meter, int32_t channels, int32_t samples,
                             const float* const* buffers);
// As an effect the meter passes its input through unchanged.
const MwMxrEffectOperations* mwMxrLevelMeter_GetOperations();
