#pragma once
// The battle's walk over its slate: which scene file is on screen, which
// one loads next, and where each scene file lives in the data folder.
//
// A record names up to six scene files (`files`); they play in entry
// order, the first empty name ending the record, and the records play in
// slate order. Main thread only.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "common/source/module/battle/scene/scenerecord.h"
#include "common/source/module/battle/scenerequest.h"

namespace Btl {

struct SlateCursor {
  size_t currentRecord = 0;
  size_t currentEntry = 0;
  size_t nextRecord = 0;
  size_t nextEntry = 0;
  // The record whose first scene starts the other side's counter; null
  // when the slate has no counter.
  const Scene::SceneRecord* counterRecord = nullptr;

  // Every position at the first entry of the first record; the counter
  // record is the first record after the first one staged from side 1
  // that is not a result scene, when the slate has a counter.
  void Reset(const Slate& slate);
  // The next scene becomes the current one and the next one moves on.
  void Advance(const Slate& slate);
  bool NoMoreScenes(const Slate& slate) const { return nextRecord >= slate.records.size(); }
  bool NextStartsCounter(const Slate& slate) const;
  // The record and file name of the scene that loads next; null when no
  // more scenes follow.
  Scene::SceneRecord* NextRecord(const Slate& slate) const;
};

// The file of the scene `name` of a record, under "data/battle/":
//   'c'  scene/ca/,  'g'  scene/ga/,
//   'r'  scene/custom/<the name's first three characters>/,
//   'u', 'w'  scene/<ws|ms>/<the target unit's id>[_r]/ (the unit of the
//        request the record's target entry points at; "_r" for a record
//        staged from the enemy's half when that folder exists),
//   any other  scene/general/;
// then the name and ".asp", with "_g" before ".asp" for the ground motion
// kinds of 'u', 'w' and general scenes when that file exists. `exists`
// answers for data-folder paths. Nothing for a name that is empty, could
// leave its folder, or points at a unit the slate does not hold.
std::optional<std::string> SceneFilePath(const char* name, const Scene::SceneRecord& record,
                                         const Slate& slate,
                                         const std::function<bool(const std::string&)>& exists);

}  // namespace Btl
