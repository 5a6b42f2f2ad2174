#pragma once
// A script procedure (type 87, the type of a map weapon a script fires,
// so one "hide" ends either) that shows the area a unit's first map
// weapon covers from its cell in its own facing, in the map-weapon area
// colour with the map darkened round it, until it is ended from outside.
// A unit without a map weapon among its usable weapons ends at once. The
// renderer is owned and driven here, not added to the map. Main thread
// only; needs the map's root while it lives (the renderer's timings).

#include <cstdint>
#include <memory>

#include "common/source/module/tmap/script/scriptprocedure.h"

namespace TMap {

class CommandRangeRenderer;
class MapWeaponArea;
class Unit;

class ShowWeaponRange final : public ScriptProcedure {
 public:
  static constexpr uint16_t kTypeId = 87;

  // `flag` is kept for the script; the display does not read it.
  ShowWeaponRange(Unit* unit, bool flag);
  ~ShowWeaponRange() override;

  void Initialize(const TaskParam& param) override;
  void Update(const TaskParam& param) override;
  void Draw(const TaskParam& param) override;

  bool GetFlag() const { return flag_; }
  const MapWeaponArea* GetArea() const { return area_.get(); }
  // Null before the first update.
  const CommandRangeRenderer* GetRenderer() const { return renderer_.get(); }

 private:
  uint8_t step_ = 0;
  Unit* unit_;
  bool flag_;
  std::unique_ptr<MapWeaponArea> area_;
  std::unique_ptr<CommandRangeRenderer> renderer_;
};

}  // namespace TMap
