#pragma once
// Test support: a small map effect package (a zip with one animation of a
// single 4 x 8 sprite at 10 frames a second, two animations long as asked,
// its image, and optionally a "config.luac"), as the map's effect players
// load them; optionally with a camera part, a Null part "Null_camera" that
// stands at a fixed offset from the animation's origin. Unit pieces'
// animation blocks are built here too.

#include <cstdint>
#include <optional>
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

// A Null part of an animation block: a locator named for what attaches
// there, standing still, or placed at a fixed offset.
struct NullPart {
  std::string name;
  std::optional<CameraPart> at;
};

// A block of `count` animations of `frames` frames at 10 fps. Part 0 is
// the sprite "body" (cell "img0"); with `bodyCell` each animation gives it
// a cell key of that cell and region (-1: none chosen), else no track.
// The Null parts follow as parts 1.., each with its entry in every
// animation.
struct AnimationBlock {
  int16_t frames = 1;
  int16_t count = 1;
  std::optional<int16_t> bodyCell;
  std::vector<NullPart> nulls;
};

inline std::string BuildAnimationBlock(const AnimationBlock& block) {
  Exs::FileDescription file;
  Exs::CellDescription cell;
  cell.name = "img0";
  cell.regions.push_back(Exs::Region{0, 0, 4, 8, 2, 4});
  file.cells.push_back(cell);
  Exs::PartDescription body;
  body.name = "body";
  body.id = 0;
  file.parts.push_back(body);
  for (size_t i = 0; i < block.nulls.size(); ++i) {
    Exs::PartDescription null;
    null.name = block.nulls[i].name;
    null.id = static_cast<int16_t>(i + 1);
    null.kind = Exs::PartKind::Null;
    file.parts.push_back(null);
  }
  for (int16_t a = 0; a < block.count; ++a) {
    Exs::AnimationDescription animation;
    animation.fps = 10;
    animation.frameCount = block.frames;
    animation.id = a;
    Exs::EntryDescription entry;
    entry.partIndex = 0;
    if (block.bodyCell.has_value()) {
      Exs::TrackDescription track;
      track.attribute = 0;  // the cell
      Exs::Key key;
      key.valueType = Exs::ValueType::CellRef;
      key.cell = *block.bodyCell;
      key.region = *block.bodyCell;
      track.keys.push_back(key);
      entry.tracks.push_back(track);
    }
    animation.entries.push_back(entry);
    for (size_t i = 0; i < block.nulls.size(); ++i) {
      Exs::EntryDescription place;
      place.partIndex = static_cast<int16_t>(i + 1);
      if (block.nulls[i].at.has_value()) {
        const float values[2] = {block.nulls[i].at->x, block.nulls[i].at->y};
        for (int axis = 0; axis < 2; ++axis) {
          Exs::TrackDescription at;
          at.attribute = static_cast<uint8_t>(Exs::Attribute::PositionX) + axis;
          Exs::Key value;
          value.value = values[axis];
          at.keys.push_back(value);
          place.tracks.push_back(at);
        }
      }
      animation.entries.push_back(place);
    }
    file.animations.push_back(animation);
  }
  const std::vector<uint8_t> bytes = Exs::Encode(file);
  return std::string(bytes.begin(), bytes.end());
}

// A unit piece's block: one animation per facing, the body shown when
// `bodyCell` is given, one still locator per name in `locators`.
inline std::string PieceAnimation(int16_t frames, const std::vector<std::string>& locators,
                                  std::optional<int16_t> bodyCell = std::nullopt) {
  AnimationBlock block{.frames = frames, .count = 4, .bodyCell = bodyCell, .nulls = {}};
  for (const std::string& name : locators) block.nulls.push_back(NullPart{name, std::nullopt});
  return BuildAnimationBlock(block);
}

// An animation of `frames` frames at 10 fps showing one sprite (and the
// camera part when one is given).
inline std::string MapEffectAnimation(int16_t frames, const CameraPart* camera = nullptr) {
  AnimationBlock block{.frames = frames, .count = 2, .bodyCell = -1, .nulls = {}};
  if (camera != nullptr) block.nulls.push_back(NullPart{"Null_camera", *camera});
  return BuildAnimationBlock(block);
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
