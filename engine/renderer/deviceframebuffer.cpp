#include "engine/renderer/deviceframebuffer.h"

#include <algorithm>

namespace dav {

void DeviceFrameBuffer::MarkBlank(const float* rgba) {
  std::copy(rgba, rgba + 4, blankColor_);
  blank_ = true;
  hasContentBox_ = rgba[0] == 0.0f && rgba[1] == 0.0f && rgba[2] == 0.0f && rgba[3] == 0.0f;
  contentBox_ = PixelRect{};
}

bool DeviceFrameBuffer::GetContentBox(PixelRect* box) const {
  const PixelRect whole{0, 0, static_cast<int32_t>(description_.width),
                        static_cast<int32_t>(description_.height)};
  if (box) *box = hasContentBox_ ? PixelRect::Intersect(contentBox_, whole) : whole;
  return hasContentBox_;
}

bool DeviceFrameBuffer::IsBlankIn(const float* rgba) const {
  return blank_ && std::equal(blankColor_, blankColor_ + 4, rgba);
}

void DeviceFrameBuffer::SetMultisampleClearPending(const float* rgba) {
  std::copy(rgba, rgba + 4, msClearColor_);
  msBehind_ = true;
}

}  // namespace dav
