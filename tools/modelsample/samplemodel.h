#pragma once
// The sample model of the bundled data: a cube of two meshes that share a
// fog block, seen by a camera and lit by a light, and an animation library
// that turns the cube and cycles its colour. Both files are written
// through the engine's own model-file writer.

#include <memory>
#include <string>

#include "engine/drawer/modeldrawer.h"
#include "engine/serialization/modelfile.h"

namespace ModelSample {

// Paths below the folder that holds data/.
inline constexpr const char* kModelPath = "data/model/sample/cube.pmdl";
inline constexpr const char* kAnimationPath = "data/model/sample/cube.panm";
// The same model where battle scenes find their own models (the sample
// action scene and background show it).
inline constexpr const char* kBattleModelPath = "data/battle/scene/sample/cube.pmdl";
// Seconds for one turn of the cube.
inline constexpr float kTurnSeconds = 4.0f;

// The cube model (its geometries keep their data, so it can be written).
std::unique_ptr<dav::ModelDrawer> BuildCube();
// A box about the origin of the given half extents (positions and
// normals; the geometry keeps its data).
dav::GeometryPtr BuildBox(float halfX, float halfY, float halfZ);
// One turn about the vertical axis in kTurnSeconds.
std::unique_ptr<dav::AnimationChannel> BuildTurnChannel();
// "body": one turn about the vertical axis; "paint": the diffuse colour
// going round red, green and blue.
dav::AnimationLibrary BuildAnimations();
// Writes the files below `root`; false when a file cannot be written.
bool WriteSampleData(const std::string& root);

}  // namespace ModelSample
