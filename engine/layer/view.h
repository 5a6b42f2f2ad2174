#pragma once
// Where and how a scene is rendered: the render target (a frame buffer the
// view owns, or the window), the scene and camera (not owned), the clear
// colour and flags and the viewport.
//
// Views are made by View::Create and kept in a process-wide list in
// creation order; View::Destroy takes one out and frees it with its frame
// buffer. The list is swept once at graphics shutdown (DestroyAll), so a
// view still alive then does not outlive the device. Main thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/renderer/deviceframebuffer.h"

namespace dav {

class Camera;
class Renderer;
class Scene;

class View {
 public:
  // A new view (the name is not kept), appended to the list.
  static View* Create(const char* name);
  // Erases the first equal entry from the list and deletes the view with
  // its frame buffer; an unlisted pointer (null, or a view already swept
  // at shutdown) is left alone.
  static void Destroy(View* view);
  // Deletes every view still listed, with its frame buffer.
  static void DestroyAll();
  static const std::vector<View*>& GetViews();

  View(const View&) = delete;
  View& operator=(const View&) = delete;

  // Makes a frame buffer of the description through the current renderer
  // and installs it as the target; the previous one is deleted. Returns
  // the new holder (null without a renderer).
  FrameBufferHolder* Setup(const FrameBufferDescription& description);

  // Without scene or camera nothing happens. Otherwise binds the target
  // (mode is handed to SetRenderTarget), makes the camera the renderer's,
  // sets the viewport, clears, renders the scene when renderScene is set,
  // and resolves the target.
  //
  // Work in proportion to what is drawn: when nothing is drawn into a
  // frame buffer that this view clears whole (all clear flags), its image
  // is the clear colour alone. It is then cleared on its textures (no
  // multisampled clear, no resolve), and not at all when it already holds
  // exactly that colour. The image is the same either way; the scene's
  // render still runs (lights and camera as a full render leaves them).
  void Render(Renderer* renderer, int mode);
  // Renders as a view of the window would: the frame buffer, which is not
  // bound, keeps its image and what it knows of it. The viewport is taken
  // as window pixels.
  void RenderIntoWindow(Renderer* renderer, int mode);

  // Whether renders and compositions whose result is already in their
  // target are left out. On by default; off, every view renders and every
  // layer is composited in full each frame (the reference the savings are
  // checked against).
  static void SetSkipUnchanged(bool skip);
  static bool IsSkipUnchanged();

  // Whether passes over a layer's image are bounded by where something was
  // drawn into it. On by default: a render into a frame buffer cleared to
  // transparent black records the pixels its draws can have written as the
  // frame buffer's content box (DeviceFrameBuffer::SetContentBox), and the
  // anti-aliasing and mirror passes, the vignetting pass where it keeps
  // transparent black, and the compositions of the screen and display
  // layers draw only where their source holds anything. A frame buffer
  // cleared whole to transparent black is cleared only where its last
  // render (or the clears since) may have left anything else, and its
  // multisampled buffers are resolved only where they or the textures hold
  // anything (DeviceFrameBuffer's boxes). Off, every such pass, clear and
  // resolve covers its whole target (the reference the bounding is
  // checked against).
  static void SetBoundContent(bool bound);
  static bool IsBoundContent();

  // The target's holder; null for the window.
  FrameBufferHolder* GetTarget() const { return target_.get(); }
  // The target's frame buffer; null for the window.
  DeviceFrameBuffer* GetFrameBuffer() const { return target_ ? target_->get() : nullptr; }

  bool renderScene = true;
  Scene* scene = nullptr;
  Camera* camera = nullptr;
  float clearColor[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  // left, bottom, right, top in target pixels.
  float viewport[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  // Bit 0 colour, bit 1 depth, bit 2 stencil.
  uint32_t clearFlags = 7;

 private:
  View() = default;
  ~View() = default;

  // Whether rendering the scene now would draw anything.
  bool DrawsAnything() const;
  // A render with nothing drawn into a frame buffer that is cleared whole.
  void RenderBlank(Renderer* renderer, int mode, DeviceFrameBuffer& frameBuffer);
  // Brings multisampled buffers that missed clears of blank renders to
  // what those clears would have left, unless this render clears them.
  void CatchUpMultisampleClear(Renderer* renderer, DeviceFrameBuffer& frameBuffer) const;

  std::unique_ptr<FrameBufferHolder> target_;
};

}  // namespace dav
