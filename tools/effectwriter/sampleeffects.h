#pragma once
// The sample data's particle-effect packages, written with the effect
// definition writer: zip archives whose entry 0 is the definition and
// whose other entries are the ".dds" textures its layers name.

#include <cstdint>
#include <string>
#include <vector>

namespace EffectWriter {

struct SampleEffect {
  const char* path;  // below the folder that holds data/
  std::vector<uint8_t> definition;
  // Texture file names the definition's layers use, with their images.
  std::vector<std::string> textureNames;
  // The map's options of a map effect package ("config.luac", Lua source
  // text); empty for the other packages.
  std::string config;
  // The definition's entry: the battle's effect rules name it by the
  // effect's number.
  const char* entry = "effect.bin";
};

std::vector<SampleEffect> BuildSampleEffects();
// The package of one sample effect: the definition as its entry, then
// one small DXT1 image per texture name, then its "config.luac" if any.
std::string BuildSamplePackage(const SampleEffect& effect);
// The battle's wipe packages: "data/battle/bg/wipe/counter/<colour>.zip"
// for every army colour, each with a closing ("s.fgv"), a looping
// ("l.fgv") and an opening ("e.fgv") effect that cover the whole screen
// in the colour, and their texture "wipe.dds".
struct WipePackage {
  std::string path;  // below the folder that holds data/
  std::string package;
};
std::vector<WipePackage> BuildWipePackages();
// The battle HUD's screen effects: "data/battle_ui/effect/flash.zip"
// ("base.fgv", "blue.fgv"), "critical.zip" ("critical.fgv",
// "super_critical.fgv") and "overkill.zip" ("over.fgv"), each effect a
// short coloured quad with its own texture "<effect>.dds".
std::vector<WipePackage> BuildHudEffectPackages();

// Writes every package below `root` (the wipes and the HUD's too); false when one
// cannot be written.
bool WriteSampleEffects(const std::string& root);

}  // namespace EffectWriter
