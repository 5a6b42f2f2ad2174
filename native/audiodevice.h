#pragma once
// Audio output devices of the system.

namespace native {

// True when the system offers at least one audio output device. Starts
// the audio layer (audiooutput.h) for the question and stops it again.
bool HasAudioOutputDevice();

}  // namespace native
