#pragma once
// Model files (.pmdl: one model drawer with its scene) and animation
// library files (.panm: a map from name to animation) in the portable
// binary archive (portablearchive.h), read and written class by class.
//
// Readers throw the archive's exceptions for malformed files (see
// portablearchive.h); what was read before the failure is freed and the
// target is left as it was. Beyond the byte encoding a file is refused
// when a pointer names an object of another class than the declared one,
// or anything but an object the reader made for an earlier pointer (a
// member or base part belongs to its enclosing object); when one object
// would have two owners; when a node would have more than 256 ancestors;
// and when a built geometry's vertex attribute reaches outside its vertex.
// Node links are read and written without recursion, however long the
// sibling lists and chains of a file. Old class versions are read as they were
// stored; writers store the current versions unless told otherwise.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace dav {

class Animation;
class ModelDrawer;

using AnimationLibrary = std::map<std::string, std::shared_ptr<Animation>, std::less<>>;

// Reads the drawer of a model file into `drawer`. A drawer stored with
// version 8 replaces the drawer's placement, template and colour
// correction and hands the drawer a new scene (the previous one goes to
// deferred deletion); any other version reads nothing more and leaves the
// drawer and its scene as they were (false). The drawer is marked dirty.
bool ReadModel(const uint8_t* data, size_t size, ModelDrawer* drawer);
// Reads an animation library file.
AnimationLibrary ReadAnimationLibrary(const uint8_t* data, size_t size);
// Replaces the animation library of the drawer's scene and rebinds it
// (names matching nothing bind nothing); marks the drawer dirty.
void ApplyAnimationLibrary(ModelDrawer* drawer, const AnimationLibrary& library);

struct ArchiveWriteOptions {
  // Class versions to store instead of the current ones, by class name
  // ("dav::Material"); for files of older writers.
  std::map<std::string, uint32_t> versions;
  int64_t libraryVersion = 15;
  uint8_t flags = 0;
};
std::vector<uint8_t> WriteModel(const ModelDrawer& drawer, const ArchiveWriteOptions& options = {});
std::vector<uint8_t> WriteAnimationLibrary(const AnimationLibrary& library,
                                           const ArchiveWriteOptions& options = {});

}  // namespace dav
