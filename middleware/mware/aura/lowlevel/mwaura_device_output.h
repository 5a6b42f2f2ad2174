#pragma once
// The device output: the engine's default voice output (slot 1), playing
// each output voice's mix on a system audio device through the native audio
// layer (native/audiooutput.h, SDL audio underneath).
//
// One device stream per output voice. The voice's float planes are
// resampled to the device rate, folded down a layout at a time at -3 dB
// (7.1 -> 5.1 -> quad -> stereo -> mono), reordered for 5.1 and 7.1
// devices, and converted to the device's sample kind (16-bit, 24 bits in a
// 32-bit container, or float), interleaved. A mono mix on a wider device
// plays on both front speakers. Every voice owns its scratch memory.
//
// The device of a voice is chosen by the configuration's output word
// (device index 0 .. 3): the configured device id of that index when it
// names a present device, otherwise the system's default device. Device
// additions and removals reported by the audio layer, and a changed device
// id, reopen every voice's device at the next voice server step (under the
// library lock); a playing voice plays on. The device's audio thread never
// waits on the library lock.
//
// When the audio layer cannot start, initialisation reports
// "E2017060724:Failed to create instance of DeviceEnumerator. (%s) " with
// the audio layer's error text and "W2017060601:WASAPI is not available.
// Aura library operates without sound output.", and fails, so the voice
// layer puts the pseudo output (mwaura_pseudo_output.h) in slot 1. A voice
// without a device, or whose device was lost, swallows its data at once.
//
// Bounded buffers: a voice holds at most four packets and keeps at most four
// server periods queued on its device; a packet it cannot take yet is
// refused (handed back to the caller, who offers it again). Blocks of more
// than 256 frames are played in pieces. Stop and destroy hand back every
// held packet and clear the device's queue.
#include "middleware/mware/aura/lowlevel/mwaura_voice.h"

// "\nMW NcVoice WASAPI/PCx86 Ver.2.28.00 Build:Feb 26 2019 16:49:08\n"
extern const char* const MW_AURA_DEVICE_OUTPUT_VERSION_LINE;

inline constexpr int32_t MW_AURA_DEVICE_OUTPUT_DEVICE_IDS = 4;
inline constexpr int32_t MW_AURA_DEVICE_OUTPUT_ID_BYTES = 256;

// Device sample kinds.
enum : int32_t {
  MW_AURA_DEVICE_SAMPLE_DEFAULT = 0,  // what the device prefers
  MW_AURA_DEVICE_SAMPLE_S16 = 1,      // 16-bit integer
  MW_AURA_DEVICE_SAMPLE_S24_IN_32 = 2,
  MW_AURA_DEVICE_SAMPLE_FLOAT = 3,
};

// Settings of the device output. Device ids are device names as the audio
// layer lists them (UTF-8, NUL-terminated; empty = the default device).
// The requested device format: 0 leaves a value to the device.
struct MwAuraDeviceOutputSettings {
  char device_ids[MW_AURA_DEVICE_OUTPUT_DEVICE_IDS][MW_AURA_DEVICE_OUTPUT_ID_BYTES];
  int32_t channels;       // 0, or 1, 2, 4, 6 or 8
  int32_t sampling_rate;  // 0, or 8000 .. 384000 Hz
  int32_t sample_kind;    // MW_AURA_DEVICE_SAMPLE_*
};

// All ids empty, every format value 0.
void mwAuraDeviceOutput_DefaultSettings(MwAuraDeviceOutputSettings* settings);

// Reads the settings from the "[Audio]" section of an INI file (the game's
// window settings file): keys "device0" .. "device3" (device names),
// "channels" (1, 2, 4, 6 or 8), "rate" (Hz) and "sample" ("16", "24" or
// "float"). Missing keys, and values outside those (reported as warnings),
// keep the defaults of mwAuraDeviceOutput_DefaultSettings. A missing file
// gives the defaults. 1 when the file was read, 0 otherwise.
int32_t mwAuraDeviceOutput_ReadSettings(const char* ini_path, MwAuraDeviceOutputSettings* settings);

// Applies settings (null: the defaults). While the output is initialised,
// a change of a device id or of the requested format reopens the devices at
// the next voice server step.
void mwAuraDeviceOutput_SetSettings(const MwAuraDeviceOutputSettings* settings);
void mwAuraDeviceOutput_GetSettings(MwAuraDeviceOutputSettings* settings);

// The output's table of operations.
const MwAuraVoiceOutputInterface* mwAuraDeviceOutput_GetInterface();

// Makes the device output the default output of slot 1, with the pseudo
// output as its fallback, and applies the settings (null: the defaults).
// Call before the voice layer is initialised (the audio engine's start-up).
void mwAuraDeviceOutput_Install(const MwAuraDeviceOutputSettings* settings);

// Called at the end of a voice server step in which the devices were
// reopened (null removes it). Runs under the library lock.
using MwAuraDeviceChangeFunc = void (*)(void* user);
void mwAuraDeviceOutput_SetDeviceChangeCallback(MwAuraDeviceChangeFunc func, void* user);

// 1 while the output is initialised and its audio layer started.
int32_t mwAuraDeviceOutput_IsInitialized();
// 1 when the output is initialised and the first voice of its list (or, with
// no voice, the default device) has an open device.
int32_t mwAuraDeviceOutput_IsAudioAvailable();
// Times the devices were reopened since initialisation.
int32_t mwAuraDeviceOutput_GetReopenCount();
