#pragma once
// The configuration of a piece package: its "config.luac", a Lua chunk
// (source text, like every script the program runs) executed in a fresh
// state with the script libraries, whose globals are then read without
// running any metamethod. A global of the wrong type is skipped; a chunk
// that does not load or run gives one "[TMapKoma]" diagnostic and an empty
// configuration, so a damaged package still shows its piece.
//
// The eight-entry lists hold two sets of four facings: entries 1..4 for a
// piece of variant 0 (or without a unit), entries 5..8 for variant 1.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace TMap {

struct PieceConfig {
  struct Cue {
    int32_t motion = 0;
    float time = 0.0f;
    std::string name;
    bool loop = false;
  };
  struct LoopPoint {
    int32_t motion = 0;
    float start = 0.0f;
    float end = 0.0f;
  };
  // A pair {x, z} or a number per facing; unset entries stay empty.
  using PairList = std::array<std::optional<std::array<float, 2>>, 8>;
  using NumberList = std::array<std::optional<float>, 8>;
  // Per-motion lists ("Event..." keys), indexed by motion number.
  using MotionPairs = std::vector<std::optional<std::array<float, 2>>>;
  using MotionNumbers = std::vector<std::optional<float>>;

  bool loaded = false;  // the chunk ran to its end
  // "SpaceSE", "SkySE", "GroundSE", "SurfaceSE", "WaterSE" (".hqa" not yet
  // appended); empty when absent.
  std::array<std::string, 5> layerSounds;
  std::optional<bool> visibleUseMapWeapon;
  std::vector<Cue> cues;               // "GetPlaySe"
  std::optional<uint32_t> stopSeMask;  // "IsStopSe"
  PairList adjustPosition, shadowAdjustPosition, adjustScale, shadowAdjustScale;
  NumberList adjustRotation, shadowAdjustRotation, shadowAlpha;
  std::vector<LoopPoint> loopPoints;  // "GetLoopPoint"
  MotionPairs eventAdjustPosition, eventShadowAdjustPosition, eventAdjustScale,
      eventShadowAdjustScale;
  MotionNumbers eventAdjustRotation, eventShadowAdjustRotation, eventShadowAlpha;
};

// Runs the chunk and reads its globals; `name` tags the diagnostic.
PieceConfig ReadPieceConfig(const uint8_t* bytes, size_t size, const char* name);

}  // namespace TMap
