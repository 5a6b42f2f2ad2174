#include "engine/renderer/deviceframebuffer.h"

#include <algorithm>

namespace dav {

void DeviceFrameBuffer::MarkBlank(const float* rgba) {
  std::copy(rgba, rgba + 4, blankColor_);
  blank_ = true;
}

bool DeviceFrameBuffer::IsBlankIn(const float* rgba) const {
  return blank_ && std::equal(blankColor_, blankColor_ + 4, rgba);
}

void DeviceFrameBuffer::SetMultisampleClearPending(const float* rgba) {
  std::copy(rgba, rgba + 4, msClearColor_);
  msBehind_ = true;
}

}  // namespace dav
