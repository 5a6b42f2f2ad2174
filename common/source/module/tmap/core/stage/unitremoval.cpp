#include "common/source/module/tmap/core/stage/unitremoval.h"

#include <utility>
#include <vector>

namespace TMap {
namespace {

struct Entry {
  int32_t id;
  UnitRemovalListener listener;
};

std::vector<Entry>& Listeners() {
  static std::vector<Entry> listeners;
  return listeners;
}
int32_t g_nextId = 1;

}  // namespace

int32_t AddUnitRemovalListener(UnitRemovalListener listener) {
  const int32_t id = g_nextId++;
  Listeners().push_back({id, std::move(listener)});
  return id;
}

void RemoveUnitRemovalListener(int32_t id) {
  std::vector<Entry>& listeners = Listeners();
  for (auto it = listeners.begin(); it != listeners.end(); ++it) {
    if (it->id == id) {
      listeners.erase(it);
      return;
    }
  }
}

void NotifyUnitRemoval(const Unit* unit) {
  if (unit == nullptr) return;
  // A copy: a listener may take itself off while it is told.
  const std::vector<Entry> listeners = Listeners();
  for (const Entry& e : listeners)
    if (e.listener) e.listener(unit);
}

}  // namespace TMap
