#include "native/audiodevice.h"

#include <SDL.h>

namespace native {

bool HasAudioOutputDevice() {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  const bool available = SDL_GetNumAudioDevices(0) > 0;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  return available;
}

}  // namespace native
