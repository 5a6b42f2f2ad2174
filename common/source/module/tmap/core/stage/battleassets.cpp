#include "common/source/module/tmap/core/stage/battleassets.h"

#include <utility>

#include "common/source/module/battle/battletasks.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/stage.h"

namespace TMap {

Btl::MapBattleAssets CollectMapBattleAssets(const Stage* stage) {
  Btl::MapBattleAssets assets;
  if (stage == nullptr) return assets;
  for (int32_t m = 0; m < stage->GetMapCount(); ++m) {
    const Map* map = stage->GetMap(m);
    if (map == nullptr || !map->IsEnabled()) continue;
    for (int32_t x = map->GetXMin(); x <= map->GetXMax(); ++x) {
      for (int32_t y = map->GetYMin(); y <= map->GetYMax(); ++y) {
        const Cell* cell = map->GetCellAt(x, y);
        if (cell != nullptr) Btl::AddCellBattleAssets(&assets, cell->attribute);
      }
    }
  }
  return assets;
}

void StartBattleAssetLoader(const Stage* stage) {
  if (Btl::GetAssetLoaderState() != 0) return;
  Btl::StartAssetLoader(CollectMapBattleAssets(stage));
}

}  // namespace TMap
