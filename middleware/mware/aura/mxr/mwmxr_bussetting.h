#pragma once
// DSP bus settings of the MXR racks. A DSP bus setting is a named
// configuration of the registered SCF (sound/mwauraex_tblscf.h: the setting,
// its bus rows and their effects) that gives every bus of a rack its volume,
// pan matrix, sends and chain of effects with their parameters. Attaching a
// setting to a rack builds all of that into the rack's buses; detaching
// tears it down and gives every bus its neutral output back. Each of the
// 128 racks (ids 0..127) holds at most one setting.
//
// The setting also maps the SCF's bus indices (the buses the sound data
// sends to) to the rack's bus numbers: bus i of the setting is rack bus i,
// and its name gives the SCF index. The voice layer's bus sends go through
// that map (mwAuraSound_SetBusMap); without a registered SCF an index maps
// to itself.
//
// A setting's snapshots (DspSnapshotTable of the SCF) give other values
// for some of its effects and bus volumes; a snapshot fade moves the rack
// from where it is toward a snapshot (or back to the setting's own values)
// over a time, one step per AuraEx server step (the DSP fade stage).
//
// Threads: attach and detach take the AuraEx lock, then the Aura library
// lock, so the server never mixes a half-built rack; effect parameters are
// set under the rack mixer's lock.
#include <cstdint>

#include "middleware/mware/aura/auraex/mwauraex.h"

inline constexpr int32_t MW_MXR_BUS_SETTING_MAX_RACKS = 128;
inline constexpr int32_t MW_MXR_BUS_SETTING_NAME_MAX = 64;  // with the terminator
inline constexpr uint16_t MW_MXR_BUS_NONE = 0xFFFF;

// Bytes of work to attach the named setting to a rack, or -1: a null name
// "E2013040400" (-2); a name the SCF does not hold "E2012022841:\"%s\" is
// invalid DspBusSetting."; a rack without buses or sampling rate (or no
// such rack) "E2011122601" (-6); an effect that cannot be sized (its own
// report). Each failure also reports "E2017091301:Failed to calculate work
// size for dsp bus setting.".
int32_t mwMxrBusSetting_CalculateWorkSize(int32_t rack, const char* name);

// Attaches the named setting to a rack (a setting already there is detached
// first). Null work and size 0: the work is allocated through the user
// allocator ("E2015070207:Required memory(%d byte) is too large to allocate
// memory. Please review DSP BUS Effect parameters." when that fails). 0, or
// a negative code: a null name or a rack outside 0..127 "E2013040401" (-2);
// the work-size failures above (-1); a work area smaller than the work size
// "E2014112801" (-3); a rack with fewer buses than the setting
// "E2015011522:Number of bus is not enough. Must set %d or more to
// num_buses of MwAuraExMxrConfig." (rack 0) or "E2011061646:... of
// MwAuraExMxrRackConfig." (other racks) (-1); a bus row that the SCF does
// not give (-1). A failed attach leaves the rack empty, its buses neutral.
int32_t mwMxrBusSetting_Attach(int32_t rack, const char* name, void* work, int32_t work_size);
// Detaches a rack's setting: every effect of every bus destroyed, bus 0
// keeps its sends, the others lose theirs, every bus gets volume 1.0 and the
// identity matrix back; the voices re-send their bus sends; an allocated
// work is freed. 0; -6 with "E2012032341" when MXR is not initialised; -2
// for a rack outside 0..127.
int32_t mwMxrBusSetting_Detach(int32_t rack);
// Detaches every rack (nothing reported when MXR is down).
void mwMxrBusSetting_DetachAll();
// The name of the setting attached to a rack, or null.
const char* mwMxrBusSetting_GetAttachedName(int32_t rack);

// Attaches the registered SCF's default setting (when it names one) to rack
// 0, once both the SCF and the racks are up: 1 attached, 0 nothing to do,
// -1 failed (reported by the attach).
int32_t mwMxrBusSetting_AttachDefault();

// The rack bus number of an SCF bus index: -1 gives 0xFFFF; without a
// registered SCF the index itself; else through the map of the rack's
// setting, or rack 0's when the rack has none (0xFFFF beyond the map); with
// no setting attached anywhere, an SCF newer than 0x1090000 maps the index
// of "MasterOut" to 0 and leaves every other index as it is. Once an SCF is
// registered with the racks up (mwMxrBusSetting_AttachDefault), the voices'
// bus sends go through this lookup too, with or without a setting.
uint16_t mwMxrBusSetting_GetBusNumber(int32_t rack, int32_t scf_bus);

// Sets parameters 0..(bytes / 4 - 1) of the named effect of a rack bus and
// applies them, under the mixer's lock; "MWARE/AmplitudeAnalyzer" is never
// changed this way. 0, or -1: no rack "E2017062023:Failed to get MXR
// handle.", no such bus or effect, null values.
int32_t mwMxrBusSetting_SetEffectParameters(int32_t rack, int32_t bus, const char* effect,
                                            const float* values, int32_t bytes);

// Starts a fade of a rack's setting toward its snapshot of that name (null:
// back to the setting's own values) over time_ms (0: at once). The fade
// starts from the rack's state stored at this call (whatever set it: an
// earlier fade, effect parameters set by name, a bus fade) and moves
// linearly to the targets: the new snapshot's effect parameters and bus
// volumes, and the setting's own values for what the snapshot being left
// had changed; nothing else moves. Parameters the snapshot treats as
// switches or counts take their target at once. 0, or -1: no setting
// attached to the rack, or no such snapshot (reported by the SCF lookup).
// A fade under way is replaced, starting from where it is.
int32_t mwMxrBusSetting_StartSnapshot(int32_t rack, const char* snapshot, int32_t time_ms);
// The snapshot a rack is at or fading to (null: none), and how far the rack
// is from its setting's values toward it (0 .. 1).
const char* mwMxrBusSetting_GetSnapshotName(int32_t rack);
float mwMxrBusSetting_GetSnapshotFactor(int32_t rack);
// Fades the volume of bus 0..63 of a rack with a setting from its current
// volume to `volume` over time_ms (0: at once) along fade curve `curve`
// (0..4) with strength 0..2 (mwMath_FadeCurveEx). A fade of that bus under
// way is replaced; a snapshot fade started later takes the volume over, and
// this one takes it over from a snapshot fade under way. 0, or -1 with
// "E2026121575:Invalid bus volume fade (rack %d, bus %d)." for a rack
// without a setting, a bus outside the rack or 0..63, another curve, or a
// strength or volume (0..1000) out of range.
int32_t mwMxrBusSetting_StartBusFade(int32_t rack, int32_t bus, float volume, int32_t time_ms,
                                     int32_t curve, float strength);
// How far the fade of that bus has come (0..1), or -1 when none runs.
float mwMxrBusSetting_GetBusFadeProgress(int32_t rack, int32_t bus);
// The DSP fade stage of the AuraEx server step (under the AuraEx lock).
void mwMxrBusSetting_ServerStage(const MwAuraExStageArgs* args);

// 10^(decibels / 20), the level conversion the effects share.
float mwMxrBusSetting_DecibelsToAmplitude(float decibels);
