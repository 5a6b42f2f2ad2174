// Simple and surround effects not yet in the build: their getters give null
// and the registry leaves them out. Each getter moves to its effect's file
// when the effect is built.
#include "middleware/mware/aura/effects/mwdsp_effects.h"

const DspInterface* mwDspEffect_Distortion() { return nullptr; }
const DspInterface* mwDspEffect_BitCrusher() { return nullptr; }
const DspInterface* mwDspEffect_Matrix() { return nullptr; }
const DspInterface* mwDspEffect_Surrounder() { return nullptr; }
const DspInterface* mwDspEffect_HeadphoneVirtualSurround() { return nullptr; }
