#include "engine/scenegraph/cornercolors.h"

namespace dav {

void CornerColors::Reset(int32_t newMode) {
  mode = newMode;
  const float value = (newMode == 1 || newMode == 4) ? 1.0f : 0.0f;
  for (auto& color : colors) {
    for (float& component : color) component = value;
  }
}

}  // namespace dav
