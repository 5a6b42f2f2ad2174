#include "common/source/system/random/crandom.h"

#include "common/source/system/save/savescramble.h"

namespace CRandom {
namespace {

SaveLoad::ScrambleGenerator& Generator() {
  static SaveLoad::ScrambleGenerator generator(1u);
  return generator;
}

}  // namespace

void Seed(uint32_t seed) { Generator() = SaveLoad::ScrambleGenerator(seed); }

int Next() { return Generator().Next(); }

}  // namespace CRandom
