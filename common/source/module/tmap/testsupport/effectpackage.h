#pragma once
// Test support: a small map effect package (a zip with one animation of a
// single 4 x 8 sprite at 10 frames a second, two animations long as asked,
// its image, and optionally a "config.luac"), as the map's effect players
// load them; optionally with a camera part, a Null part "Null_camera" that
// stands at a fixed offset from the animation's origin.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/exs/animationset.h"
#include "engine/exs/exswriter.h"
#include "engine/image/testsupport/imagebytes.h"
#include "tools/layoutsample/zipwriter.h"

namespace TMapTest {

struct CameraPart {
  float x = 0.0f;
  float y = 0.0f;
};

// An animation of `frames` frames at 10 fps showing one sprite (and the
// camera part when one is given).
inline std::string MapEffectAnimation(int16_t frames, const CameraPart* camera = nullptr) {
  Exs::FileDescription file;
  Exs::CellDescription cell;
  cell.name = "img0";
  cell.regions.push_back(Exs::Region{0, 0, 4, 8, 2, 4});
  file.cells.push_back(cell);
  Exs::PartDescription body;
  body.name = "body";
  body.id = 0;
  file.parts.push_back(body);
  if (camera != nullptr) {
    Exs::PartDescription null;
    null.name = "Null_camera";
    null.id = 1;
    null.kind = Exs::PartKind::Null;
    file.parts.push_back(null);
  }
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
    if (camera != nullptr) {
      Exs::EntryDescription place;
      place.partIndex = 1;
      const float values[2] = {camera->x, camera->y};
      for (int axis = 0; axis < 2; ++axis) {
        Exs::TrackDescription at;
        at.attribute = static_cast<uint8_t>(Exs::Attribute::PositionX) + axis;
        Exs::Key value;
        value.value = values[axis];
        at.keys.push_back(value);
        place.tracks.push_back(at);
      }
      animation.entries.push_back(place);
    }
    file.animations.push_back(animation);
  }
  const std::vector<uint8_t> bytes = Exs::Encode(file);
  return std::string(bytes.begin(), bytes.end());
}

inline std::string MapEffectPackage(int16_t frames, const std::string& config,
                                    const CameraPart* camera = nullptr) {
  LayoutSample::ZipWriter zip;
  zip.Add("fx.exs", MapEffectAnimation(frames, camera));
  const std::vector<uint8_t> dds = dav::testing::MakeDds("DXT1", 4, 8, 1, std::vector<uint8_t>(16));
  zip.Add("img0", std::string(dds.begin(), dds.end()));
  if (!config.empty()) zip.Add("config.luac", config);
  return zip.Finish();
}

}  // namespace TMapTest
