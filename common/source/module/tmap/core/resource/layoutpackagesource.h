#pragma once
// What the map's resource manager (the map task of type
// TaskType::kResourceManager) offers the map's layout tasks: the zip image
// of one layout package, taken from the map's resident layout package
// "data/layout/map/tmapLayout.pkd". The manager keeps the image alive for
// the whole map, so the layout engine may load from it in place.

#include <cstddef>
#include <cstdint>

namespace TMap {

class LayoutPackageSource {
 public:
  virtual ~LayoutPackageSource() = default;
  // The zip image of the layout package `name` (".zip" appended when the
  // name has no extension) and its size; null when the package is absent
  // or the resident package is not loaded.
  virtual const uint8_t* LoadLayoutPackage(const char* name, size_t* size) = 0;
};

}  // namespace TMap
