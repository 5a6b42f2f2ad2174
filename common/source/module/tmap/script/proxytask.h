#pragma once
// What the stage script's stand-in of a unit reports to the task that owns
// the unit while an effect plays (the map-weapon battle): whether the unit
// is to be seen. Main thread only.

namespace TMap {

class Unit;

class ProxyTask {
 public:
  class Listener {
   public:
    virtual ~Listener() = default;
    // With `visible` false the owner hides the unit.
    virtual void OnProxyVisibility(bool visible, Unit* unit) = 0;
  };
};

}  // namespace TMap
