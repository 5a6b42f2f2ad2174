#include "common/source/module/battle/scene/nodetime.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/source/module/battle/scene/proto/SceneManager.pb.h"
#include "common/source/module/battle/scene/timeline.h"

namespace Scene {

bool IsActiveAt(const SceneEditorPb::BaseNode& node, int64_t localFrame) {
  return localFrame >= 0 && localFrame <= node.frame_count();
}

int32_t AnimationFrame(const SceneEditorPb::BaseNode& node, int64_t localFrame) {
  // Each term fits easily in 64 bits: frames are 32-bit values.
  int64_t frame = localFrame + node.frame_offset();
  if (node.loop()) {
    const int64_t start = node.loop_start_frame();
    const int64_t length = int64_t{node.loop_end_frame()} - start;
    const int64_t count = node.loop_frame_count();
    if (frame >= start || frame >= start + count) {
      if (frame < start + count) {
        if (length > 0) frame = start + (frame - start) % length;
      } else {
        frame = frame - count + (length > 0 ? count % length : 0);
      }
    }
  }
  return static_cast<int32_t>(std::clamp<int64_t>(frame, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

bool ExistsInVariation(uint32_t variationMask, uint32_t variation) {
  for (uint32_t bit = 0; bit <= 11; ++bit) {
    if (variation == (1u << bit)) return (variationMask >> (bit + 1) & 1u) != 0;
  }
  return false;
}

float SceneSpeed(const SceneEditorPb::RootNode& root, float frame) {
  const float speed = Evaluate(root.speed(), frame);
  if (std::isnan(speed)) return 0.1f;
  return std::clamp(speed, 0.1f, 1.0f);
}

}  // namespace Scene
