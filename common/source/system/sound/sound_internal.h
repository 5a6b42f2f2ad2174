#pragma once
// The channel pool's player callbacks and steps (sound.cpp). The callbacks
// run in the audio engine's server pass.

#include <cstdint>

struct MwAuraPlayer;

namespace Sound {

class Channel;

// Data request of the HQA channels: a looping channel queues the same data
// again, so it plays on without a gap.
void OnChannelDataRequest(void* channel, MwAuraPlayer* player);
// Data request of the user-music channels: the reader's next block, the
// file again from its start when it ended on a looping channel, or a
// deferred request while nothing is decoded yet.
void OnUserMusicDataRequest(void* channel, MwAuraPlayer* player);
// Level metering: the mean absolute value of the first channel's samples
// (an empty block leaves the level as it was).
void OnLevelFilter(void* level, int32_t format, int32_t channels, int32_t samples,
                   float* const* data);
// A stopped or ended player's level is 0.
void OnLevelStatus(void* level, MwAuraPlayer* player);

// One channel step (the pool's per-frame step of channel n).
void UpdateChannel(Channel& channel, float dt);
// The channel steps in index order, then the ducking fade's step.
void UpdateChannels(float dt);
// Ducking bookkeeping after the channel steps; also returns idle channels
// to no owner and drops their bank use.
void UpdateDucking();
void StartDuckingFade(float target, float duration);
void AttachDucking(int channel);
void DetachDucking(int channel);

}  // namespace Sound
