#pragma once
// Start-up, per-frame step and shutdown of the middleware inside the
// program: the file system with the program's one binder, the audio engine
// with its streaming buffers, and the movie library.

#include <string>

#include "middleware/mware/fs/mwfs_binder.h"

namespace MwCore {

// How much of the audio engine start-up brings up.
enum class AudioEngine {
  // The game's start-up: the audio library, the device output in
  // voice-output slot 1 (the pseudo output when no device opens), the
  // AuraEx layer with its voices, the MXR racks and the HQA-MX mixers, and
  // the server thread playing.
  kFull,
  // The audio library only (streaming buffers, no AuraEx layer, no device):
  // what tests that read data files but play nothing need.
  kLibraryOnly,
};

// Error callback, file system, binder, audio engine, movie library, in
// that order. Returns false when the file system or the binder could not
// be created (start-up then ends in an orderly way).
bool Initialize(AudioEngine engine);
// Per frame, per idle frame and per light pump: wakes the middleware's
// server, then synchronises and steps every movie player.
void ExecuteServer();
// Movie library, audio engine (for kFull: AuraEx layer, device output,
// audio library), binder, file system, in that order. Safe when nothing was
// started.
void Finalize();

// The middleware's error callback: prints "## MWCORE error: %s\n".
void OnError(const char* message, uintptr_t value1, uintptr_t value2, void* extra);

namespace Fs {
// The program's binder (null before start-up and after shutdown).
MwFsBinderHn GetBinder();
// The binder to open `path` through: the program's binder when it holds
// the path (a file a load has bound, or one inside a bound archive), else
// null, so that a plain file is opened as it is (through the binder, a
// path it does not hold is reported as a miss before it is tried).
MwFsBinderHn BinderHolding(const char* path);
// The prefix put in front of relative data paths: "./".
const std::string& GetRootPath();
}  // namespace Fs

namespace Aura {
// The streaming manager id, -1 when none.
int GetStreamingManagerId();
}  // namespace Aura

}  // namespace MwCore
