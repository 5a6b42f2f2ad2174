#pragma once
// Time rules of battle scene nodes.
//
// A node starts start_frame frames after its parent (the sum over its
// ancestors, across sub-scenes, is its absolute start); its local frame is
// the scene frame minus that sum, and it is active for local frames 0 to
// frame_count inclusive. Its own animation (models, 2-D animations) is
// sampled at local frame + frame_offset after the loop rule.

#include <cstdint>

namespace SceneEditorPb {
class BaseNode;
class RootNode;
}  // namespace SceneEditorPb

namespace Scene {

// True while the local frame lies within 0..frame_count.
bool IsActiveAt(const SceneEditorPb::BaseNode& node, int64_t localFrame);

// The frame at which the node's own animation is sampled. With f = local
// frame + frame_offset, c = loop_start_frame, L = loop_end_frame - c and
// e = loop_frame_count: while loop is set and f >= c or f >= c + e, a frame
// before c + e becomes c + ((f - c) mod L), a later one f - e + (e mod L),
// so [c, c + L) repeats for e frames and the animation then goes on where
// the loop left it; the modulo terms are dropped when L <= 0. Computed
// wide and clamped to 32 bits, so no data overflows.
int32_t AnimationFrame(const SceneEditorPb::BaseNode& node, int64_t localFrame);

// True when a node of that variation_mask exists in the battle variation V,
// a power of two from 1 to 2048 (bit log2(V) + 1 of the mask); any other V
// matches nothing.
bool ExistsInVariation(uint32_t variationMask, uint32_t variation);

// The root's playback speed at the frame: speed clamped to 0.1..1 (an
// absent timeline, and NaN, give 0.1).
float SceneSpeed(const SceneEditorPb::RootNode& root, float frame);

}  // namespace Scene
