#pragma once
// Who keeps a pointer to a unit it does not own (a window showing it)
// hears here when the stage deletes that unit, before it is deleted, so
// that no path of removal leaves it a unit that is gone.

#include <cstdint>
#include <functional>

namespace TMap {

class Unit;

using UnitRemovalListener = std::function<void(const Unit* unit)>;

// Adds a listener; the id takes it off again. Listeners are called in the
// order they were added.
int32_t AddUnitRemovalListener(UnitRemovalListener listener);
// Takes listener `id` off (an unknown id changes nothing).
void RemoveUnitRemovalListener(int32_t id);
// Tells every listener that `unit` is about to be deleted (null: nothing).
void NotifyUnitRemoval(const Unit* unit);

}  // namespace TMap
