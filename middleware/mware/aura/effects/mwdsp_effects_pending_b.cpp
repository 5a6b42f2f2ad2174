// Effects of the reverb, pitch and modulation families not yet in the
// build: their getters give null and the registry leaves them out. Each
// getter moves to its effect's file when the effect is built.
#include "middleware/mware/aura/effects/mwdsp_effects.h"

const DspInterface* mwDspEffect_Reverb() { return nullptr; }
const DspInterface* mwDspEffect_I3dl2Reverb() { return nullptr; }
const DspInterface* mwDspEffect_PitchShifter() { return nullptr; }
const DspInterface* mwDspEffect_Chorus() { return nullptr; }
const DspInterface* mwDspEffect_Flanger() { return nullptr; }
const DspInterface* mwDspEffect_Phaser() { return nullptr; }
