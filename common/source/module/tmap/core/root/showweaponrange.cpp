#include "common/source/module/tmap/core/root/showweaponrange.h"

#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/mapconstants.h"
#include "common/source/module/tmap/playerturn/select/mapweaponarea.h"
#include "common/source/module/tmap/view/range/commandrangerenderer.h"

namespace TMap {

ShowWeaponRange::ShowWeaponRange(Unit* unit, bool flag)
    : ScriptProcedure(kTypeId, false), unit_(unit), flag_(flag) {}

ShowWeaponRange::~ShowWeaponRange() = default;

void ShowWeaponRange::Initialize(const TaskParam& param) {
  (void)param;
  const int count = unit_ != nullptr ? unit_->CountUsableWeapons() : 0;
  for (int i = 1; i <= count; ++i) {
    const Military::MachineWeapon weapon = unit_->GetUsableWeapon(i);
    if (weapon.isMapWeapon()) {
      area_ = std::make_unique<MapWeaponArea>(unit_, weapon);
      return;
    }
  }
  End();
}

void ShowWeaponRange::Update(const TaskParam& param) {
  if (area_ == nullptr) return;
  if (step_ == 0) {
    renderer_ = std::make_unique<CommandRangeRenderer>(
        area_->GetCells(), GetMapConstants().attackAreaColor, unit_, 1.0f);
    renderer_->options |= CommandRangeRenderer::kOptionDark;
    step_ = 1;
    return;
  }
  renderer_->Update(param);
}

void ShowWeaponRange::Draw(const TaskParam& param) {
  if (renderer_ != nullptr) renderer_->Draw(param);
}

}  // namespace TMap
