#pragma once
// The map's resident tables and packages, read when the map starts: the
// map types table and the effect, map-weapon and movie lists (held for the
// whole map by their owner), then the resident packages of the resource
// manager (the common texture dictionary, the common script zip, the map
// layout package, and once those are in, the effect package, then the
// current stage's minimap dictionary when a stage has been chosen).
//
// ResidentListLoader is the map task that reads them through the running
// map's resource manager (type 80), a file at a time: it asks for the
// file, waits for its loader, hands the image to its reader and lets go of
// the loader. A file or package that cannot be read gives one diagnostic
// ("[TMapInitialize] ...") and the loader goes on with the next; the task
// ends when everything has been asked for and the manager has no loader
// still working. Main thread only.

#include <cstdint>
#include <memory>

#include "common/source/module/tmap/core/data/maptypetable.h"
#include "common/source/module/tmap/core/resource/effectlist.h"
#include "common/source/module/tmap/core/resource/movielist.h"
#include "common/source/module/tmap/core/resource/resourceloader.h"
#include "common/source/module/tmap/core/task/maptask.h"

namespace TMap {

class ResourceManager;

struct ResidentLists {
  std::unique_ptr<MapTypeTable> mapTypes;
  EffectList effects;
  MovieList movies;
};

class ResidentListLoader final : public Task {
 public:
  // Fills `lists` (not owned; it outlives the task).
  explicit ResidentListLoader(ResidentLists* lists);

  void Update(const TaskParam& param) override;
  bool IsDone() const { return step_ >= kStepDone; }

 private:
  enum Step : uint8_t {
    kStepMapTypes = 0,
    kStepEffectList,
    kStepMapWeaponList,
    kStepMovieList,
    kStepPackages,
    kStepEffectPackage,
    kStepMiniMap,
    kStepLastWait,
    kStepDone,
  };
  // One file step: true when the step is over (read or skipped).
  bool ReadFile(ResourceManager* manager, const char* path, bool resident);
  void Parse(const uint8_t* data, uint32_t size);

  ResidentLists* lists_;
  uint8_t step_ = kStepMapTypes;
  std::shared_ptr<BinaryLoader> file_;
  std::shared_ptr<ResourceLoader> packages_[5];
};

}  // namespace TMap
