#include "common/source/module/tmap/window/troopsinformation.h"

namespace TMap {

std::vector<TroopsInformation::Entry>& TroopsInformation::AllUnitsList() {
  static std::vector<Entry> list;
  return list;
}

void TroopsInformation::ClearAllUnitsList() {
  std::vector<Entry>& list = AllUnitsList();
  list.clear();
  list.shrink_to_fit();
}

}  // namespace TMap
