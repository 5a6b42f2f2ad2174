// Writes the sample model and animation library below the given output
// folder (the folder that holds data/).
#include <cstdio>

#include "tools/modelsample/samplemodel.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
    return 2;
  }
  if (!ModelSample::WriteSampleData(argv[1])) {
    std::fprintf(stderr, "cannot write %s below %s\n", ModelSample::kModelPath, argv[1]);
    return 1;
  }
  return 0;
}
