// Writes the sample data's particle-effect packages below the given output
// folder (the folder that holds data/).
#include <cstdio>

#include "tools/effectwriter/sampleeffects.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
    return 2;
  }
  if (!EffectWriter::WriteSampleEffects(argv[1])) {
    std::fprintf(stderr, "cannot write the effect packages below %s\n", argv[1]);
    return 1;
  }
  return 0;
}
