#include "engine/renderer/deviceframebuffer.h"

#include <algorithm>

namespace dav {
namespace {
bool KnownBox(bool known, const PixelRect& kept, const FrameBufferDescription& d, PixelRect* box) {
  const PixelRect whole{0, 0, static_cast<int32_t>(d.width), static_cast<int32_t>(d.height)};
  if (box) *box = known ? PixelRect::Intersect(kept, whole) : whole;
  return known;
}
}  // namespace

void DeviceFrameBuffer::MarkBlank(const float* rgba) {
  std::copy(rgba, rgba + 4, blankColor_);
  blank_ = true;
  hasContentBox_ = rgba[0] == 0.0f && rgba[1] == 0.0f && rgba[2] == 0.0f && rgba[3] == 0.0f;
  contentBox_ = PixelRect{};
}

bool DeviceFrameBuffer::GetContentBox(PixelRect* box) const {
  return KnownBox(hasContentBox_, contentBox_, description_, box);
}

void DeviceFrameBuffer::ForgetDepthStencilBox() {
  // Without depth and stencil there is nothing a clear could change.
  hasDepthStencilBox_ = !description_.depth && !description_.stencil;
  depthStencilBox_ = PixelRect{};
}

bool DeviceFrameBuffer::GetDepthStencilBox(PixelRect* box) const {
  return KnownBox(hasDepthStencilBox_, depthStencilBox_, description_, box);
}

bool DeviceFrameBuffer::GetMultisampleBox(PixelRect* box) const {
  return KnownBox(hasMultisampleBox_, multisampleBox_, description_, box);
}

bool DeviceFrameBuffer::IsBlankIn(const float* rgba) const {
  return blank_ && std::equal(blankColor_, blankColor_ + 4, rgba);
}

void DeviceFrameBuffer::SetMultisampleClearPending(const float* rgba) {
  std::copy(rgba, rgba + 4, msClearColor_);
  msBehind_ = true;
}

}  // namespace dav
