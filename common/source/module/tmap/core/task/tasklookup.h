#pragma once
// What the map root's special look-ups ask of a task beyond its type id:
// a key (the blink round a unit, type 8), a name (a goal-area renderer,
// type 45), and the sortie placement's answer to the management menu
// (type 123). A task class takes part by deriving from the interface.

#include <cstdint>
#include <string_view>

namespace TMap {

class KeyedTask {
 public:
  virtual ~KeyedTask() = default;
  virtual uintptr_t GetLookupKey() const = 0;
};

class NamedTask {
 public:
  virtual ~NamedTask() = default;
  virtual std::string_view GetLookupName() const = 0;
};

class SortieUnitShower {
 public:
  virtual ~SortieUnitShower() = default;
  // The management menu asks the sortie placement to show a unit.
  virtual void ShowSortieUnit(intptr_t argument) = 0;
};

}  // namespace TMap
