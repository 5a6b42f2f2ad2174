#pragma once
// Test support: a small map effect package (a zip with one animation of a
// single 4 x 8 sprite at 10 frames a second, two animations long as asked,
// its image, and optionally a "config.luac"), as the map's effect players
// load them.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/exs/exswriter.h"
#include "engine/image/testsupport/imagebytes.h"
#include "tools/layoutsample/zipwriter.h"

namespace TMapTest {

// An animation of `frames` frames at 10 fps showing one sprite.
inline std::string MapEffectAnimation(int16_t frames) {
  Exs::FileDescription file;
  Exs::CellDescription cell;
  cell.name = "img0";
  cell.regions.push_back(Exs::Region{0, 0, 4, 8, 2, 4});
  file.cells.push_back(cell);
  Exs::PartDescription body;
  body.name = "body";
  body.id = 0;
  file.parts.push_back(body);
  for (int16_t a = 0; a < 2; ++a) {
    Exs::AnimationDescription animation;
    animation.fps = 10;
    animation.frameCount = frames;
    animation.id = a;
    Exs::EntryDescription entry;
    entry.partIndex = 0;
    Exs::TrackDescription track;
    track.attribute = 0;
    Exs::Key key;
    key.valueType = Exs::ValueType::CellRef;
    track.keys.push_back(key);
    entry.tracks.push_back(track);
    animation.entries.push_back(entry);
    file.animations.push_back(animation);
  }
  const std::vector<uint8_t> bytes = Exs::Encode(file);
  return std::string(bytes.begin(), bytes.end());
}

inline std::string MapEffectPackage(int16_t frames, const std::string& config) {
  LayoutSample::ZipWriter zip;
  zip.Add("fx.exs", MapEffectAnimation(frames));
  const std::vector<uint8_t> dds = dav::testing::MakeDds("DXT1", 4, 8, 1, std::vector<uint8_t>(16));
  zip.Add("img0", std::string(dds.begin(), dds.end()));
  if (!config.empty()) zip.Add("config.luac", config);
  return zip.Finish();
}

}  // namespace TMapTest
