// Writes the sample model, its animation library, the sample EXS part
// animation, the map's phase banner effects and the sample map background
// with its floating clouds below the given output folder (the folder that
// holds data/).
#include <cstdio>

#include "engine/scenegraph/scene.h"
#include "tools/modelsample/mapbackground.h"
#include "tools/modelsample/phasebanner.h"
#include "tools/modelsample/sampleexs.h"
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
  if (!ModelSample::WriteSampleExs(argv[1])) {
    std::fprintf(stderr, "cannot write %s below %s\n", ModelSample::kExsPath, argv[1]);
    return 1;
  }
  if (!ModelSample::WritePhaseBanners(argv[1])) {
    std::fprintf(stderr, "cannot write the phase banners below %s\n", argv[1]);
    return 1;
  }
  const bool background = ModelSample::WriteMapBackground(argv[1]);
  dav::Scene::DeleteAll();
  if (!background) {
    std::fprintf(stderr, "cannot write the map background packages below %s\n", argv[1]);
    return 1;
  }
  return 0;
}
