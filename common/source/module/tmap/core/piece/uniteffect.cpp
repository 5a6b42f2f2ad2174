#include "common/source/module/tmap/core/piece/uniteffect.h"

namespace TMap {

namespace {

UnitEffectFactory g_unitEffectFactory = nullptr;

}  // namespace

UnitEffectFactory SetUnitEffectFactory(UnitEffectFactory factory) {
  const UnitEffectFactory previous = g_unitEffectFactory;
  g_unitEffectFactory = factory;
  return previous;
}

std::unique_ptr<UnitEffect> CreateUnitEffect(UnitEffect::Kind kind, uint32_t effectNumber,
                                             Unit* unit) {
  return g_unitEffectFactory != nullptr ? g_unitEffectFactory(kind, effectNumber, unit) : nullptr;
}

}  // namespace TMap
