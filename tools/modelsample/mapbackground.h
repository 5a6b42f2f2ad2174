#pragma once
// The sample map background: the package "data/tmap/bg/sample_field.zip"
// that the sample stage's second map names as its background. Entry 0 is
// its model (".pmdl"): part "a01", a dark ground slab under the map's
// cells and beyond them, and part "a02", a cube turning over the map's
// first corner (one turn in kTurnSeconds; its animation is its whole
// transform), each coloured by its material alone (no textures).

#include <string>

namespace ModelSample {

inline constexpr const char* kMapBackgroundName = "sample_field";
inline constexpr const char* kMapBackgroundPath = "data/tmap/bg/sample_field.zip";
// The model floating over that background, "data/tmap/bg/sample_clouds.zip"
// (the same package layout): three flat, half-transparent cloud slabs
// high over the map.
inline constexpr const char* kFloatingObjectName = "sample_clouds";
inline constexpr const char* kFloatingObjectPath = "data/tmap/bg/sample_clouds.zip";
inline constexpr float kCloudAlpha = 0.55f;

// The package's zip image.
std::string BuildMapBackgroundPackage();
std::string BuildFloatingObjectPackage();
// Writes both packages below `root`; false when one cannot be written.
bool WriteMapBackground(const std::string& root);

}  // namespace ModelSample
