#include "native/audiodevice.h"

#include "native/audiooutput.h"

namespace native {

bool HasAudioOutputDevice() {
  if (!StartAudio(nullptr)) return false;
  const bool available = CountAudioOutputDevices() > 0;
  StopAudio();
  return available;
}

}  // namespace native
