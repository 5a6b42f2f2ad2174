#pragma once
// The sample phase banners of the tactical map: four screen effects the
// map's effect list names for the numbers 50007..50010 (and the two
// stage-start banners, 50001 and 50002), written as loose
// effect packages "data/effect/<name>.zip". Each package holds its EXS
// block (entry 0), the images of its cells (uncompressed DDS) and a
// "config.luac" that makes it a screen effect. The banners of the phase
// left and the phase entered have six animations, one per banner index
// (0 PLAYER, 1 FRIEND, 2 ENEMY1, 3 ENEMY2, 5 SECRET or none; 4 is unused);
// the band of a phase shows its name.

#include <cstdint>
#include <string>
#include <vector>

namespace ModelSample {

inline constexpr const char* kPhaseBannerFolder = "data/effect";
// The package names, in the order of the numbers 50007..50010.
inline constexpr const char* kPhaseBannerNames[4] = {"tmap_phase_frame", "tmap_phase_from",
                                                     "tmap_phase_to", "tmap_phase_flash"};
inline constexpr int kPhaseBannerAnimations = 6;
// Play time of every banner animation.
inline constexpr float kPhaseBannerSeconds = 2.0f;

// The EXS block of banner `which` (0..3), and its package's zip image.
std::vector<uint8_t> BuildPhaseBannerExs(int which);
std::string BuildPhaseBannerPackage(int which);
// The band image of banner index `index` (0..5): its phase's colour with
// the phase's name, BGRA DDS.
std::vector<uint8_t> BuildPhaseBandImage(int index);
// The stage-start banners the effect list names for 50001 (an ordinary
// stage) and 50002 (a stage's opening event): one band with the words,
// sliding in, held and fading, in one animation of the same length.
inline constexpr const char* kStageStartBannerNames[2] = {"tmap_stage_start", "tmap_event_start"};
std::string BuildStageStartBannerPackage(int which);
// Writes the four phase packages and the two stage-start packages below
// `root`; false when one cannot be written.
bool WritePhaseBanners(const std::string& root);

}  // namespace ModelSample
