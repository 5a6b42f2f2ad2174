#pragma once
// What the map background and its floating object share: reading a
// package's model (entry 0, a ".pmdl" model) and binding the package's
// ".dds" entries to the model's ".png" textures of the same stem.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace dav {
class ModelDrawer;
class Scene;
}  // namespace dav

namespace TMap {

class ZipLoader;

// Reads a background package's model file (entry 0: `size` bytes at
// `data`) into `model`. The read builds the model's device buffers, which
// only the thread holding the renderer's context may make: the caller's
// update does it. False when there is nothing to read or it holds no model;
// a damaged file also leaves its reason in `error`.
bool ReadBackgroundModel(const uint8_t* data, uint32_t size, dav::ModelDrawer* model,
                         std::string* error);

// Texture substitutions of a map: (stem, stem of the entry read instead).
using TextureSubstitutions = std::vector<std::pair<std::string, std::string>>;

// Binds every ".dds" entry after the first of `package` to the scene's
// texture named with the entry's stem and ".png"; a substituted stem reads
// the package entry of the other stem instead (when there is one).
void BindPackageTextures(ZipLoader* package, dav::Scene* scene,
                         const TextureSubstitutions& substitutions);

}  // namespace TMap
