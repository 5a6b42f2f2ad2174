#pragma once
// The engine's render device. Exactly one exists (a dav::GlRenderer), made
// for the game window by Renderer::Create and reached everywhere through
// Renderer::GetInstance. It makes every device object, brackets each frame,
// binds render targets, sets the fixed-function states one by one (each
// through the GL state cache, so repeating a value costs nothing), draws,
// and lends GL contexts to threads other than the main one.
//
// Everything but LockContext and UnlockContext runs on the main thread.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/renderer/cgshader.h"
#include "engine/renderer/devicebuffer.h"
#include "engine/renderer/deviceframebuffer.h"
#include "engine/renderer/devicetexture.h"
#include "engine/renderer/pixelrect.h"

namespace native {
class NativeWindow;
}

namespace dav {

class Camera;
class Light;
class RenderObject;
struct VertexLayout;

// Clear flags.
constexpr uint32_t kClearColor = 1u << 0;
constexpr uint32_t kClearDepth = 1u << 1;
constexpr uint32_t kClearStencil = 1u << 2;

// Primitive kinds.
constexpr uint32_t kPrimitivePoints = 0;
constexpr uint32_t kPrimitiveLines = 1;
constexpr uint32_t kPrimitiveTriangles = 2;
constexpr uint32_t kPrimitiveTriangleStrip = 3;

// One draw: what DrawPrimitives needs of a render object and its geometry.
struct DrawCall {
  uint32_t primitive = kPrimitiveTriangles;
  uint32_t vertexCount = 0;
  uint32_t indexCount = 0;
  uint32_t indexSize = 2;                // bytes per index: 1, 2 or 4
  VertexBuffer* vertexBuffer = nullptr;  // none: nothing is drawn
  IndexBuffer* indexBuffer = nullptr;    // none: vertices drawn in order
  const VertexLayout* layout = nullptr;  // the geometry's vertex layout
  CgShader* shader = nullptr;            // none: nothing is drawn
  const RenderObject* object = nullptr;  // none: nothing is drawn
  // Fragments only inside this box of the target (none: everywhere).
  const PixelRect* scissor = nullptr;
  // Whether `drawn` holds every pixel the draw can write (before the
  // scissor); otherwise it may write anywhere in the target.
  bool bounded = false;
  PixelRect drawn;
};

class Renderer {
 public:
  // Held by a thread other than the main one for the whole of its GL work;
  // destroying it gives the context back.
  class ContextLock {
   public:
    virtual ~ContextLock() = default;
  };

  // Makes the device for the window and initialises it. The instance is
  // set even when Initialize fails (answered false). A previous instance
  // is deleted first.
  static bool Create(native::NativeWindow* window);
  // The device; null before Create and after Destroy.
  static Renderer* GetInstance();
  // Deletes the device (graphics shutdown).
  static void Destroy();
  // Puts a device made elsewhere in place (tests install a recording
  // device) and returns the previous one, which is not deleted. The
  // installed device is not owned: destroying it empties the slot.
  static Renderer* ReplaceInstance(Renderer* renderer);

  Renderer();
  virtual ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // False when the device cannot serve the game (too old a GL).
  virtual bool Initialize() = 0;
  // Bracket every frame (GPU frame timing; EndFrame presents).
  virtual void BeginFrame() = 0;
  virtual void EndFrame() = 0;
  // Binds the view's frame buffer (null or empty: the window), with its
  // multisampled buffers while multisampling is enabled here; the frame
  // buffer is marked drawn and its colour textures changed.
  virtual void SetRenderTarget(FrameBufferHolder* target, uint32_t unused) = 0;
  // Resolves the target's multisampled buffers into its textures.
  virtual void ResolveRenderTarget(FrameBufferHolder* target) = 0;
  // The same for the pixels inside the box only (target pixels); an empty
  // box resolves nothing.
  virtual void ResolveRenderTargetInside(FrameBufferHolder* target, const PixelRect& box);
  virtual void DrawPrimitives(const DrawCall& call) = 0;
  // kClearColor, kClearDepth and kClearStencil.
  virtual void Clear(uint32_t flags) = 0;
  // Clear of the pixels inside the box only (target pixels); an empty box
  // clears nothing. A device that cannot clear a part clears the whole.
  virtual void ClearInside(uint32_t flags, const PixelRect& box);
  virtual void SetClearColor(const float* rgba) = 0;
  virtual void SetColorMask(bool r, bool g, bool b, bool a) = 0;
  virtual void SetAlphaTestEnable(bool enable) = 0;
  // Compare: 0 never, 1 less, 2 equal, 3 less-equal, 4 greater,
  // 5 not-equal, 6 greater-equal, 7 and others always.
  virtual void SetAlphaFunc(uint32_t compare, float reference) = 0;
  virtual void SetDepthTest(bool enable) = 0;
  virtual void SetDepthWrite(bool enable) = 0;
  virtual void SetStencilTestEnable(bool enable) = 0;
  virtual void SetStencilWriteMask(uint32_t mask) = 0;
  // Compare: 0 never, 1 less, 2 less-equal, 3 greater, 4 greater-equal,
  // 5 equal, 6 not-equal, 7 and others always.
  virtual void SetStencilFunc(uint32_t compare, uint32_t reference, uint32_t mask) = 0;
  // Operations: 0 keep, 1 zero, 2 replace, 3 incr, 4 decr, 5 incr-wrap,
  // 6 decr-wrap, 7 invert, others keep.
  virtual void SetStencilOp(uint32_t fail, uint32_t depthFail, uint32_t depthPass) = 0;
  // All four draw buffers, or one (index 0 to 3).
  virtual void SetBlendEnable(bool enable) = 0;
  virtual void SetBlendEnable(uint32_t index, bool enable) = 0;
  // Equations: 0 add, 1 subtract, 2 reverse subtract, 3 min, 4 max, others add.
  virtual void SetBlendEquation(uint32_t color, uint32_t alpha) = 0;
  virtual void SetBlendEquation(uint32_t index, uint32_t color, uint32_t alpha) = 0;
  // Factors: 0 zero, 1 one, 2 src colour, 3 1-src colour, 4 dst colour,
  // 5 1-dst colour, 6 src alpha, 7 1-src alpha, 8 dst alpha, 9 1-dst alpha,
  // 10 src alpha saturate, others zero.
  virtual void SetBlendFunc(uint32_t srcColor, uint32_t dstColor, uint32_t srcAlpha,
                            uint32_t dstAlpha) = 0;
  virtual void SetBlendFunc(uint32_t index, uint32_t srcColor, uint32_t dstColor, uint32_t srcAlpha,
                            uint32_t dstAlpha) = 0;
  virtual void SetCullEnable(bool enable) = 0;
  // 1 front, 2 front and back, others back.
  virtual void SetCullFace(uint32_t face) = 0;
  // 1 clockwise, others counter-clockwise (inverted while off screen).
  virtual void SetFrontFace(uint32_t winding) = 0;
  // 1 lines, 2 points, others fill.
  virtual void SetFrontPolygonMode(uint32_t mode) = 0;
  virtual void SetBackPolygonMode(uint32_t mode) = 0;
  virtual void SetLineWidth(float width) = 0;
  virtual void SetLineStippleEnable(bool enable) = 0;
  virtual void SetLineStipple(uint32_t factor, uint16_t pattern) = 0;
  // rect = left, top, right, bottom in pixels.
  virtual void SetViewport(const float* rect) = 0;

  // Device objects.
  virtual void CreateGeometryBuffers(const void* vertexData, uint32_t vertexBytes,
                                     const void* unused,
                                     std::unique_ptr<VertexBuffer>* vertexBuffer,
                                     const void* indexData, uint32_t indexBytes,
                                     std::unique_ptr<IndexBuffer>* indexBuffer) = 0;
  virtual std::unique_ptr<DeviceTexture> CreateTexture(uint32_t format, uint32_t width,
                                                       uint32_t height, const void* data,
                                                       uint32_t dataBytes, uint32_t maxLevel,
                                                       uint32_t layout) = 0;
  virtual std::unique_ptr<CgProgram> CreateVertexProgram(const char* source, uint32_t length) = 0;
  virtual std::unique_ptr<CgProgram> CreateFragmentProgram(const char* source, uint32_t length) = 0;
  virtual std::unique_ptr<CgShader> CreateShader(CgProgram* vertex, CgProgram* fragment) = 0;
  virtual std::unique_ptr<DeviceFrameBuffer> CreateFrameBuffer(
      const FrameBufferDescription& description) = 0;

  // Milliseconds the GPU spent on the last finished frame.
  virtual float GetGpuFrameTime() const = 0;
  virtual uint32_t QueryValue(uint32_t what) const = 0;
  virtual uint32_t QueryCount(uint32_t what) const = 0;
  virtual const char* QueryText(uint32_t what) const = 0;
  virtual bool IsAvailable() const = 0;
  virtual void* CopyMemory(void* destination, const void* source, size_t bytes);
  // Lends a GL context to the calling thread (see GlRenderer); null when
  // the device has none to lend.
  virtual std::unique_ptr<ContextLock> LockContext();
  virtual void UnlockContext(uint32_t index);
  // True when the last present waited for the display's vertical blank,
  // so frames are paced by the display; false when the caller must pace.
  virtual bool IsPresentPaced() const { return false; }
  // Whether the window has a stencil buffer of its own.
  virtual bool WindowHasStencil() const { return false; }

  // Inputs of the uniform setters.
  Camera* GetCamera() const { return camera_; }
  void SetCamera(Camera* camera) { camera_ = camera; }
  const std::vector<Light*>& GetLights() const { return lights_; }
  void SetLights(const std::vector<Light*>& lights) { lights_ = lights; }
  bool IsNormalMappingEnabled() const { return normalMapping_; }
  void SetNormalMappingEnabled(bool enabled) { normalMapping_ = enabled; }
  bool IsSpecularEnabled() const { return specular_; }
  void SetSpecularEnabled(bool enabled) { specular_ = enabled; }
  // Copied into every frame buffer bound as render target: whether it
  // renders into its multisampled buffers.
  bool IsMultisampleEnabled() const { return multisample_; }
  void SetMultisampleEnabled(bool enabled) { multisample_ = enabled; }
  // True while a frame buffer is the render target.
  bool IsOffscreen() const { return offscreen_; }
  // The last viewport set: x, y, width and height in target pixels.
  const int32_t* GetViewportBox() const { return viewport_; }

  // Bounds of what is drawn into the target: between Begin and End every
  // draw adds the pixels it can write (its DrawCall bounds, or the whole
  // target of width x height, within its scissor and the target). End
  // stores the union in `drawn` (empty when nothing was drawn) and answers
  // whether bounds were being tracked (if not, `drawn` is the whole
  // target of the last Begin).
  void BeginDrawnBounds(int32_t width, int32_t height);
  bool IsTrackingDrawnBounds() const { return tracking_; }
  bool EndDrawnBounds(PixelRect* drawn);

  // Tells devices apart over the program's life: no two devices made get
  // the same serial, even one made where a deleted one was. Device objects
  // of one are never valid on another.
  uint64_t GetSerial() const { return serial_; }

 protected:
  void SetOffscreen(bool offscreen) { offscreen_ = offscreen; }
  void RecordViewport(int32_t x, int32_t y, int32_t width, int32_t height);
  // Adds one draw to the bounds being tracked (see BeginDrawnBounds).
  void NoteDrawn(const DrawCall& call);

 private:
  Camera* camera_ = nullptr;
  std::vector<Light*> lights_;
  bool normalMapping_ = true;
  bool specular_ = true;
  bool multisample_ = true;
  bool offscreen_ = false;
  int32_t viewport_[4] = {0, 0, 0, 0};
  bool tracking_ = false;
  PixelRect target_;
  PixelRect drawn_;
  uint64_t serial_;
};

}  // namespace dav
