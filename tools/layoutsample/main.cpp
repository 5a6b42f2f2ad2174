// Writes the sample layout package below the given output folder (the
// folder that holds data/).
#include <cstdio>

#include "tools/layoutsample/samplelayouts.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
    return 2;
  }
  if (!LayoutSample::WriteSampleData(argv[1])) {
    std::fprintf(stderr, "cannot write %s below %s\n", LayoutSample::kSamplePackagePath, argv[1]);
    return 1;
  }
  return 0;
}
