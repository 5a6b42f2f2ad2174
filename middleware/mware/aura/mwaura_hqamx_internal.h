#pragma once
// What the HQA-MX voices (mwaura_hqamx_voice.h) need of the HQA-MX front's
// mixers. Everything here runs under the engine's library lock.
#include "middleware/mware/aura/mwaura_hqamx.h"

struct MwAuraHqaMxVoice;

// The front's state as the voices check it.
bool mwAuraHqaMxFront_IsInitialized();
int32_t mwAuraHqaMxFront_MaxInputChannels();
int32_t mwAuraHqaMxFront_MixingRate();
int32_t mwAuraHqaMxFront_OutputChannels();
// Frames of 1,024 samples in one and a half server periods (1..4).
int32_t mwAuraHqaMxFront_FramesPerStep();

// Connects a voice and its decoder to mixer `mixer`: the slot, or -1 after
// "E2011020410" (-2) for a mixer index beyond the mixers or
// "E2010020413:Failed to connect to mixer. (Increase max_players of
// MwAuraHqaMxConfig)" when every slot is taken.
int32_t mwAuraHqaMxFront_Connect(int32_t mixer, MwAuraHqaMxVoice* voice, MwHqaDecoder* decoder);
void mwAuraHqaMxFront_Disconnect(int32_t mixer, int32_t slot);
MwHqaMixer* mwAuraHqaMxFront_Core(int32_t mixer);
// Samples the mixer has mixed while its output plays (0 otherwise).
int64_t mwAuraHqaMxFront_PlayedSamples(int32_t mixer);

// The voice's mixer is going away: it is no longer connected (its slot is
// not freed again later, possibly in another mixer), and it fails, so that
// its owner stops it.
void mwAuraHqaMxVoice_LoseMixer(MwAuraHqaMxVoice* voice);

// The voice's decoder step, run by its mixer before each mixed block.
int32_t mwAuraHqaMxVoice_Step(MwAuraHqaMxVoice* voice);
