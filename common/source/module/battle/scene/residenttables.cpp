#include "common/source/module/battle/scene/residenttables.h"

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

template <typename Table>
std::unique_ptr<Table> Load(const char* path) {
  uint32_t size = 0;
  uint8_t* bytes = File::LoadWholeFileSync(path, &size);
  if (bytes == nullptr) return nullptr;
  std::unique_ptr<Table> table = Table::Parse(bytes, size);
  File::FreeBuffer(bytes);
  return table;
}

}  // namespace

void LoadResidentTables() {
  ResidentTables& tables = Tables();
  if (tables.loaded) return;
  tables.bomb = Load<SceneBombData>(kBombTablePath);
  tables.filter = Load<SceneFilterData>(kFilterTablePath);
  tables.cockpitBg = Load<SceneCockpitBgData>(kCockpitBgTablePath);
  tables.loaded = true;
}

void ReleaseResidentTables() { Tables() = ResidentTables(); }

const SceneBombData* GetBombData() { return Tables().bomb.get(); }
const SceneFilterData* GetFilterData() { return Tables().filter.get(); }
const SceneCockpitBgData* GetCockpitBgData() { return Tables().cockpitBg.get(); }

}  // namespace Scene
