#pragma once
// What the map background and its floating object share: reading a
// package's model (entry 0, a ".pmdl" model) and binding the package's
// ".dds" entries to the model's ".png" textures of the same stem.

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/source/module/tmap/core/task/asyncexecuter.h"

namespace dav {
class ModelDrawer;
class Scene;
}  // namespace dav

namespace TMap {

class ZipLoader;

// The model file read for a background package: entry 0, whose bytes the
// package keeps while the read runs. Only the model drawer made for it is
// touched by the read; the owner reads the result once the executer has
// reported.
struct BackgroundModelRead final : AsyncExecuter::Entry {
  BackgroundModelRead(const uint8_t* bytes, uint32_t length, dav::ModelDrawer* target)
      : data(bytes), size(length), model(target) {}
  void Run() override;
  // A read cannot stop half-way; a cancelled one is dropped by its owner.
  void Cancel() override { cancelled.store(true); }

  const uint8_t* data;
  uint32_t size;
  dav::ModelDrawer* model;
  std::atomic<bool> cancelled{false};
  bool ok = false;
  std::string error;
};

// Texture substitutions of a map: (stem, stem of the entry read instead).
using TextureSubstitutions = std::vector<std::pair<std::string, std::string>>;

// Binds every ".dds" entry after the first of `package` to the scene's
// texture named with the entry's stem and ".png"; a substituted stem reads
// the package entry of the other stem instead (when there is one).
void BindPackageTextures(ZipLoader* package, dav::Scene* scene,
                         const TextureSubstitutions& substitutions);

}  // namespace TMap
