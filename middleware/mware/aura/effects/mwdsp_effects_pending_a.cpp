// Effects of the level, filter and delay families not yet in the build:
// their getters give null and the registry leaves them out. Each getter
// moves to its effect's file when the effect is built.
#include "middleware/mware/aura/effects/mwdsp_effects.h"

const DspInterface* mwDspEffect_Compressor() { return nullptr; }
const DspInterface* mwDspEffect_Limiter() { return nullptr; }
const DspInterface* mwDspEffect_AmplitudeAnalyzer() { return nullptr; }
const DspInterface* mwDspEffect_Biquad() { return nullptr; }
const DspInterface* mwDspEffect_Bandpass() { return nullptr; }
const DspInterface* mwDspEffect_3BandsEq() { return nullptr; }
const DspInterface* mwDspEffect_32BandsEq() { return nullptr; }
const DspInterface* mwDspEffect_Delay() { return nullptr; }
const DspInterface* mwDspEffect_Echo() { return nullptr; }
const DspInterface* mwDspEffect_MultiTapDelay() { return nullptr; }
