#pragma once
// A render target on the device (dav::DeviceFrameBuffer, made by
// dav::Renderer::CreateFrameBuffer): up to four colour textures of one
// pixel format, optional depth and stencil, and optionally a 4-sample copy
// that is rendered into and resolved into the textures.

#include <cstdint>
#include <memory>

#include "engine/renderer/devicetexture.h"
#include "engine/renderer/pixelrect.h"

namespace dav {

class Renderer;

struct FrameBufferDescription {
  float width = 0.0f;  // pixels (truncated for the device)
  float height = 0.0f;
  uint32_t colorCount = 0;   // colour attachments, 0 to 4
  uint32_t colorFormat = 0;  // PixelFormat of every colour attachment
  bool depth = false;
  bool stencil = false;
  uint32_t multisample = 0;  // non-zero: also build 4-sample buffers
  bool flag0 = false;        // kept with the description, not read by the device
  bool flag1 = false;
};

class DeviceFrameBuffer {
 public:
  static constexpr uint32_t kMaxColorAttachments = 4;

  DeviceFrameBuffer(Renderer* renderer, const FrameBufferDescription& description)
      : renderer_(renderer), description_(description) {
    ForgetDepthStencilBox();
  }
  virtual ~DeviceFrameBuffer() = default;
  DeviceFrameBuffer(const DeviceFrameBuffer&) = delete;
  DeviceFrameBuffer& operator=(const DeviceFrameBuffer&) = delete;

  // Makes it the target of drawing (the multisampled buffers when they
  // exist and are in use), with all its colour attachments as draw buffers.
  virtual void Bind() = 0;
  // Makes the window the target again.
  virtual void Unbind() = 0;
  // The colour texture at `index`, still owned here; null beyond the
  // colour count or after TakeColorTexture.
  virtual TexturePtr GetColorTexture(uint32_t index) const = 0;
  // Detaches the colour texture at `index` and hands it over.
  virtual TexturePtr TakeColorTexture(uint32_t index) = 0;
  virtual bool HasDepth() const = 0;
  virtual bool HasStencil() const = 0;
  // Copies the multisampled colour buffers into the colour textures; does
  // nothing without multisampled buffers or while they are not in use.
  virtual void Resolve() = 0;
  // Resolve for the pixels inside the box only (the textures keep what
  // they hold outside it; an empty box copies nothing). A device that
  // cannot copy a part copies the whole.
  virtual void ResolveInside(const PixelRect& /*box*/) { Resolve(); }
  // Whether Bind uses the multisampled buffers (when they exist).
  virtual void SetUseMultisample(bool use) = 0;

  Renderer* GetRenderer() const { return renderer_; }
  const FrameBufferDescription& GetDescription() const { return description_; }

  // What the colour attachments are known to hold, so that work whose
  // result could not change is left out (View::Render, the screen and
  // display composition). Binding the frame buffer as render target marks
  // it drawn; whoever then clears it to one colour and draws nothing over
  // it marks it blank. Anything that writes into a colour texture without
  // binding the frame buffer must mark it drawn.
  void MarkDrawn() {
    blank_ = false;
    hasContentBox_ = false;
    ForgetDepthStencilBox();
    hasMultisampleBox_ = false;
  }
  void MarkBlank(const float* rgba);
  // The one colour every pixel of every colour attachment holds; null
  // while that is not known.
  const float* GetBlankColor() const { return blank_ ? blankColor_ : nullptr; }
  // Whether the frame buffer is blank in exactly this colour.
  bool IsBlankIn(const float* rgba) const;

  // Where the colour attachments may hold anything but transparent black:
  // outside the box every pixel of every attachment is transparent black.
  // Set by whoever knows it after drawing (View::Render); marking the frame
  // buffer drawn forgets it, marking it blank in transparent black makes
  // it empty. False (the box the whole target) while not known.
  void SetContentBox(const PixelRect& box) {
    contentBox_ = box;
    hasContentBox_ = true;
  }
  bool GetContentBox(PixelRect* box) const;

  // Where a clear to transparent black (depth 1, stencil 0) can change
  // anything, so that a clear of a box does what a whole clear does:
  //  - the colour textures: the content box above;
  //  - the depth-stencil buffer drawn into without multisampling: the
  //    depth-stencil box (always known and empty without depth and
  //    stencil);
  //  - the multisampled buffers, colour, depth and stencil: the
  //    multisample box.
  // Outside its box a buffer holds exactly what such a clear leaves. Set
  // by whoever knows it after clearing and drawing (View::Render);
  // marking the frame buffer drawn forgets both. False (the box the whole
  // target) while not known.
  void SetDepthStencilBox(const PixelRect& box) {
    depthStencilBox_ = box;
    hasDepthStencilBox_ = true;
  }
  void ForgetDepthStencilBox();
  bool GetDepthStencilBox(PixelRect* box) const;
  void SetMultisampleBox(const PixelRect& box) {
    multisampleBox_ = box;
    hasMultisampleBox_ = true;
  }
  void ForgetMultisampleBox() { hasMultisampleBox_ = false; }
  bool GetMultisampleBox(PixelRect* box) const;

  // A clear that went to the textures only while the multisampled buffers
  // are in use leaves those buffers behind: they still hold what was
  // there before. The colour of that clear is kept until the multisampled
  // buffers are cleared themselves; null when they are not behind.
  void SetMultisampleClearPending(const float* rgba);
  const float* GetMultisampleClearPending() const { return msBehind_ ? msClearColor_ : nullptr; }
  void DropMultisampleClearPending() { msBehind_ = false; }

 private:
  Renderer* renderer_;
  FrameBufferDescription description_;
  bool blank_ = false;
  float blankColor_[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  bool hasContentBox_ = false;
  PixelRect contentBox_;
  bool hasDepthStencilBox_ = false;
  PixelRect depthStencilBox_;
  bool hasMultisampleBox_ = false;
  PixelRect multisampleBox_;
  bool msBehind_ = false;
  float msClearColor_[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

// What a view owns and hands to Renderer::SetRenderTarget.
using FrameBufferHolder = std::unique_ptr<DeviceFrameBuffer>;

}  // namespace dav
