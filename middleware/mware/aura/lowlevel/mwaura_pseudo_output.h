#pragma once
// The pseudo output: a voice output that plays to no device. It takes the
// packets of its voices at the pace real time would consume them (the play
// position follows the middleware clock, mw_timer.h) and drops the data, so
// the engine runs on, with its timing, where no audio device can be opened.
// It is the voice layer's default fallback for slot 1 (mwaura_voice.h).
//
// Each output voice keeps a ring of two server periods of 32-bit samples
// (rate x channels x 8 / server frequency bytes) that only counts: a packet
// is taken as far as the ring has room, the rest is refused until time has
// freed more. A new playback frequency resizes the ring and keeps what it
// holds (what no longer fits counts as played); a frequency that is not a
// number or lies outside 1 .. 384000 Hz is refused with
// "E2017060632:Specified sampling rate is not available.". Voices are created for 8 channels at
// 48000 Hz until a format or frequency says otherwise; the speaker layout is 5 (eight channels) and
// level matrices are ignored. Played samples never run ahead of the data
// written: a starved voice stands still.
#include "middleware/mware/aura/lowlevel/mwaura_voice.h"

// "\nMW NcVoice Pseudo/PCx86 Ver.1.02.00 Build:Feb 26 2019 16:49:03\n"
extern const char* const MW_AURA_PSEUDO_OUTPUT_VERSION_LINE;

// The operation table. Errors of the per-voice operations on a null voice:
// set channels "E2010120828", start "E2010120829", stop "E2010120830", end of
// data "E2010120831", update "E2010120832", put block "E2010120833", pause
// "E2010120808", is active "E2010120809", played samples "E2010120810", each
// with "Invalid parameter."; creation in null work "E2010120811" or in too
// small a work "E2010120822".
const MwAuraVoiceOutputInterface* mwAuraPseudoOutput_GetInterface();

// Voices of the pseudo outputs now; -1 after the output was finalised.
int32_t mwAuraPseudoOutput_GetVoiceCount();
// Initialised pseudo outputs in the program (initialise adds one, finalise
// takes one away).
int32_t mwAuraPseudoOutput_GetReferenceCount();
// The ring size in bytes of a pseudo output voice (0 for null).
int32_t mwAuraPseudoOutput_GetRingSize(const void* voice);
