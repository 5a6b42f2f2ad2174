// Evaluating one frame of an EXS animation of 200 parts: a hierarchy of
// sprites in chains of four, each with a cell, position, rotation, scale,
// alpha, colour and hide track of several keys, through every curve kind.
// The time steps by one 60 Hz frame per iteration and wraps at the end,
// so every key search and interpolation path is taken.

#include <benchmark/benchmark.h>

#include <vector>

#include "engine/exs/animationset.h"
#include "engine/exs/exswriter.h"

namespace {

constexpr int kParts = 200;
constexpr int kChain = 4;
constexpr int kFrames = 120;
constexpr int kFps = 60;
constexpr int kKeysPerTrack = 6;
constexpr uint8_t kCurves = 6;

Exs::Key FloatKey(int16_t frame, float value, uint8_t curve) {
  Exs::Key key;
  key.frame = frame;
  key.value = value;
  key.curve = curve;
  return key;
}

std::vector<uint8_t> MakeBlock() {
  Exs::FileDescription f;
  f.cells = {{"cell", 0, 1, {{0, 0, 32, 32, 0, 0}, {32, 0, 32, 32, 0.25f, 0.25f}}}};
  Exs::AnimationDescription animation{kFps, kFrames, 0, {}};
  for (int p = 0; p < kParts; ++p) {
    const auto id = static_cast<int16_t>(p);
    const auto parent = static_cast<int16_t>(p % kChain == 0 ? -1 : p - 1);
    f.parts.push_back({"part", id, parent, Exs::PartKind::Sprite, 0, 0, Exs::kInheritAlpha});
    Exs::EntryDescription entry{id, -1, {}};
    Exs::Key cell;
    cell.valueType = Exs::ValueType::CellRef;
    cell.cell = 0;
    cell.region = static_cast<int16_t>(p % 2);
    entry.tracks.push_back({0, {cell}});
    for (uint8_t attribute : {1, 2, 6, 7, 8, 9, 13}) {
      Exs::TrackDescription track{attribute, {}};
      for (int k = 0; k < kKeysPerTrack; ++k) {
        const auto frame = static_cast<int16_t>(k * kFrames / kKeysPerTrack);
        const float value = attribute == 13 ? 0.0f : static_cast<float>(k + p % 7);
        track.keys.push_back(FloatKey(frame, value, static_cast<uint8_t>((k + p) % kCurves)));
      }
      entry.tracks.push_back(track);
    }
    Exs::TrackDescription color{14, {}};
    for (int k = 0; k < 2; ++k) {
      Exs::Key key;
      key.frame = static_cast<int16_t>(k * (kFrames - 1));
      key.valueType = Exs::ValueType::Color;
      key.curve = 1;
      key.colorMode = static_cast<uint8_t>(k);
      key.color = {200, 100, 50, 255, 0.5f};
      for (auto& corner : key.corners) corner = {10, 20, 30, 128, 1.0f};
      color.keys.push_back(key);
    }
    entry.tracks.push_back(color);
    animation.entries.push_back(entry);
  }
  f.animations = {animation};
  return Exs::Encode(f);
}

void BM_EvaluateFrame200Parts(benchmark::State& state) {
  const std::vector<uint8_t> block = MakeBlock();
  Exs::AnimationSet set;
  if (set.Load(block.data(), block.size()) != Exs::kLoaded) {
    state.SkipWithError("the block does not load");
    return;
  }
  float time = 0;
  const float length = set.GetAnimationLength(0);
  for (auto _ : state) {
    set.Evaluate(0, time);
    benchmark::DoNotOptimize(set.GetPartStates(0)[kParts - 1].matrix);
    time += 1.0f / kFps;
    if (time > length) time = 0;
  }
  state.SetItemsProcessed(state.iterations() * kParts);
}
BENCHMARK(BM_EvaluateFrame200Parts);

}  // namespace
