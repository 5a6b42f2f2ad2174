#pragma once
// The sample EXS part animation of the bundled data: a spark sprite that
// turns and pulses round a locator, looping, and the DDS image of its one
// cell. Written through the engine's EXS block writer.

#include <cstdint>
#include <string>
#include <vector>

namespace ModelSample {

// Paths below the folder that holds data/; the cell's image is
// "<folder>/<cell name>.dds".
inline constexpr const char* kExsPath = "data/exs/sample/sample.exs";
inline constexpr const char* kExsFolder = "data/exs/sample";
inline constexpr const char* kExsCellName = "spark";
inline constexpr int kExsCellSize = 32;

// The EXS block: cell "spark" (one region over the whole image), parts
// "root" (Null), "spark" (a sprite under it) and "tip" (Null, at the
// spark's edge); animation 0 (id 1): two seconds at 30 frames per second.
// `animations` copies of the animation (ids 1, 2, ...).
std::vector<uint8_t> BuildSampleExs(int animations = 1);
// A 32 x 32 DXT1 image: a bright diamond on transparent black.
std::vector<uint8_t> BuildSparkImage();
// The effect package of the sample layout's effect node: a zip of the
// block (entry 0, "sample.exs") and the cell image ("spark.dds").
inline constexpr const char* kEffectPackagePath = "data/sample_sparkle.zip";
std::string BuildSampleEffectPackage(int animations = 1);
// The lip-sync package of the sample pilot's battle character cut-in
// (cut-in "c01" of G1300C00100): the block with three animations (the
// closed, half-open and open mouth a voice's level picks) as
// "c01_G1300C00100_x.exs" (a name ending in x: the mouth's first lip-sync
// kind) and the cell image.
inline constexpr const char* kCharaCutinLipPath =
    "data/battle/cutin/scene_chara/c01_G1300C00100/c01_G1300C00100_lip.zip";
std::string BuildCharaCutinLipPackage();
// The menu's effect backgrounds: the same animation (its spark at two
// fifths of the size) with two attachment points under "root", which
// carry the particle effects "data/effect/particle/spark.zip" and
// "trail.zip" (tools/effectwriter writes them) where the parts stand.
inline constexpr const char* kMenuEffectPath = "data/topmenu/top_bg_4.zip";
inline constexpr const char* kMenuCompletedEffectPath = "data/topmenu/top_bg_5.zip";
struct MenuAttachment {
  const char* part;
  float x, y;
};
inline constexpr MenuAttachment kMenuAttachments[] = {{"Null_@spark", -14.0f, -6.0f},
                                                      {"Null_@trail", 14.0f, -10.0f}};
std::vector<uint8_t> BuildMenuBackdropExs();
std::string BuildMenuBackdropPackage();
// The same package as the map's held-ability mark over units: the effect
// the map's effect list names for its number 10021
// (tools/sampledata/tmapdata.py writes the list).
inline constexpr const char* kHeldAbilityEffectName = "tmap_ability_hold";
inline constexpr const char* kHeldAbilityEffectPath = "data/effect/tmap_ability_hold.zip";
// The same spark with four animations as the map's turn-start recovery
// effects (numbers 10034, 10036, 40088 and 40089 of the effect list), whose
// animation index tells HP, EN, MP or several apart.
inline constexpr const char* kRecoveryEffectName = "tmap_recovery";
inline constexpr const char* kRecoveryEffectPath = "data/effect/tmap_recovery.zip";
inline constexpr int kRecoveryEffectAnimations = 4;
// The package with a "config.luac" that loops its whole animation, as
// the map units' status marker (effect 10015) and low-HP sparks (effect
// 10016), which play for as long as their unit keeps them.
// `animations` copies of the animation, as BuildSampleExs.
std::string BuildLoopingEffectPackage(int animations = 1);
inline constexpr const char* kStatusMarkerEffectName = "tmap_status_marker";
inline constexpr const char* kStatusMarkerEffectPath = "data/effect/tmap_status_marker.zip";
inline constexpr const char* kSparkEffectName = "tmap_spark";
inline constexpr const char* kSparkEffectPath = "data/effect/tmap_spark.zip";
// The looping package with eight animations as the sortie point markers
// (effects 10001..10003, 10045 and 10047), whose animation index tells a
// free point, a free cell, an occupied one, or a raid point's capacity
// (the number of its cells plus 3).
inline constexpr const char* kSortieMarkerEffectName = "tmap_sortie_marker";
inline constexpr const char* kSortieMarkerEffectPath = "data/effect/tmap_sortie_marker.zip";
inline constexpr int kSortieMarkerEffectAnimations = 8;
// The camera package of the sample map weapon whose list entry tracks its
// hits (kind 3; tools/sampledata/tmapdata.py names it "mw_g1300u01000"
// for the Titan): the spark with a Null part "Null_camera" that the map's
// camera follows, sweeping from the origin to (kTrackingSweepX,
// kTrackingSweepY) over the animation.
inline constexpr const char* kTrackingCameraPart = "Null_camera";
inline constexpr const char* kTrackingEffectPath = "data/effect/mw_g1300u01000_camera.zip";
inline constexpr float kTrackingSweepX = 120.0f;
inline constexpr float kTrackingSweepY = -40.0f;
std::vector<uint8_t> BuildTrackingExs();
std::string BuildTrackingEffectPackage();
// The same package as the sample map weapons' own effects, which the map
// plays at the firing unit before the hits: the effects the map-weapon
// list names for the two warships and the tracking unit.
inline constexpr const char* kMapWeaponEffectPaths[] = {"data/effect/mw_g1300w00100.zip",
                                                        "data/effect/mw_g1400w00100.zip",
                                                        "data/effect/mw_g1300u01000.zip"};
// The blasts an explosive weapon's hit scatters over its target on the
// map: the plain spark package.
inline constexpr const char* kScatteredBlastEffectPath = "data/effect/sy018_bom_3d.zip";
// Writes the block, the image and the effect package below `root`; false
// when a file cannot be written.
bool WriteSampleExs(const std::string& root);

}  // namespace ModelSample
