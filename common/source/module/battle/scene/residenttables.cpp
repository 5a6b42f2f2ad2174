#include "common/source/module/battle/scene/residenttables.h"

#include <cstdint>

#include "common/source/module/battle/scene/sceneloader.h"
#include "common/source/system/file/file.h"

namespace Scene {
namespace {

struct ResidentTables {
  bool loaded = false;
  std::unique_ptr<SceneBombData> bomb;
  std::unique_ptr<SceneFilterData> filter;
  std::unique_ptr<SceneCockpitBgData> cockpitBg;
};

ResidentTables& Tables() {
  static ResidentTables tables;
  return tables;
}

// The loader parses the bytes the file layer read; the sizes of the three
// tables are far below the loader's int limit, and a larger file is no
// table.
template <typename Table, typename Parse>
std::unique_ptr<Table> Load(const char* path, Parse parse) {
  uint32_t size = 0;
  uint8_t* bytes = File::LoadWholeFileSync(path, &size);
  if (bytes == nullptr) return nullptr;
  SceneLoader loader;
  std::unique_ptr<Table> table =
      size <= INT32_MAX ? (loader.*parse)(bytes, static_cast<int>(size)) : nullptr;
  File::FreeBuffer(bytes);
  return table;
}

}  // namespace

void LoadResidentTables() {
  ResidentTables& tables = Tables();
  if (tables.loaded) return;
  tables.bomb = Load<SceneBombData>(kBombTablePath, &SceneLoader::LoadBombData);
  tables.filter = Load<SceneFilterData>(kFilterTablePath, &SceneLoader::LoadFilterData);
  tables.cockpitBg = Load<SceneCockpitBgData>(kCockpitBgTablePath, &SceneLoader::LoadCockpitBgData);
  tables.loaded = true;
}

void ReleaseResidentTables() { Tables() = ResidentTables(); }

const SceneBombData* GetBombData() { return Tables().bomb.get(); }
const SceneFilterData* GetFilterData() { return Tables().filter.get(); }
const SceneCockpitBgData* GetCockpitBgData() { return Tables().cockpitBg.get(); }

}  // namespace Scene
