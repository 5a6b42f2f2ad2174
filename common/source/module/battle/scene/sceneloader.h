#pragma once
// Turns battle scene files into running scene managers, and the bytes of
// the resident scene tables into their lookup objects.
//
// A loader holds no state: callers build one for each load, on whatever
// thread loads (a scene player's loader thread, the battle-asset loader
// thread, or the main thread for sub-scenes made during set-up). Loads on
// different threads share no parser state: each parse gets its own arena,
// which the built object keeps for its lifetime.
//
// Files are read through file requests that are polled, never waited for
// with idle frames, so a read may run on any thread; it ends when the file
// thread has served the request (at once when the file layer is not
// running). A scene that cannot be read or does not parse as a scene with
// a root node of kind 1 gives null and one diagnostic line naming the path;
// nothing of it stays allocated.

#include <cstdint>
#include <memory>

#include "common/source/module/battle/scene/scenetables.h"

namespace Scene {

class SceneManager;

class SceneLoader {
 public:
  SceneLoader() = default;
  virtual ~SceneLoader() = default;

  // A top-level scene (no parent manager); null on failure.
  std::unique_ptr<SceneManager> Load(const char* path);
  // A scene another scene's node plays; its parent manager is `parent`.
  // When mirrored, the mirrored variant of an action scene is read when it
  // exists, else the path itself.
  std::unique_ptr<SceneManager> LoadSubScene(const char* path, SceneManager* parent, bool mirrored);
  // The whole buffer is one scene message; the buffer may go afterwards.
  std::unique_ptr<SceneManager> LoadFromMemory(const void* data, int size, SceneManager* parent);

  // The resident tables from the bytes of their files; null when the bytes
  // do not parse.
  std::unique_ptr<SceneBombData> LoadBombData(const void* data, int size);
  std::unique_ptr<SceneCockpitBgData> LoadCockpitBgData(const void* data, int size);
  std::unique_ptr<SceneFilterData> LoadFilterData(const void* data, int size);
};

// The whole file (a path of the data folder, "data/...") into a new buffer
// the caller frees with File::FreeBuffer; null when the path leaves the
// data folder, the file is not there or cannot be read. Prints nothing but
// the file layer's lines for a file that is there and fails to read. Safe
// on any thread: the request is polled with short sleeps, never with idle
// frames.
uint8_t* ReadSceneFile(const char* path, uint32_t* outSize);

}  // namespace Scene
