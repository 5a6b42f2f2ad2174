#pragma once
// The engine's graphics facade: free functions over process-wide state.
// Starts graphics with the window (renderer, built-in shaders, default
// layers), steps the scenes and child managers every frame, renders every
// layer of the frame in a fixed order, ends the frame (present, deferred
// deletions, pending pool and font work, frame pacing), and shuts down.
//
// A frame, as the frame loop drives it:
//   Update(seconds)  scenes registered or released since the last frame
//                    are merged or deleted, scenes and child managers step;
//   (game code draws its drawers into layers)
//   Draw()           child managers; off-screen layers requested this
//                    frame; the 3-D default and near layers with their
//                    post-effect chains; the 2-D layer; the null layer;
//                    the screen layer (3-D and 2-D images composed at the
//                    design resolution); the display layer (the screen
//                    image letterboxed into the window);
//   EndFrame()       present; deferred-deletion rings turn; requests.
// The default layers are reached through the holders of defaultlayers.h.
//
// A frame costs what is drawn in it: a layer that nothing was drawn into
// is cleared once after its content went and then left alone, its
// multisampled buffers are neither cleared nor resolved, and an image
// that is transparent black is not composited (View::Render, and
// View::SetSkipUnchanged to draw everything in full instead). Render
// targets get their storage when first drawn into, so the idle screen
// clears and presents the window only.

#include <vector>

#include "engine/layer/defaultlayers.h"
#include "engine/math/size2.h"

namespace native {
class NativeWindow;
}

namespace dav {

// A per-frame system stepped and drawn by the draw manager (never owned).
class IChildManager {
 public:
  virtual ~IChildManager() = default;
  virtual void Update(float seconds) = 0;
  virtual void Draw() = 0;
};

namespace DrawManager {

// Renderer, built-in shaders, then the default layers at screenSize. True
// when already initialised (the new size is then ignored); false when the
// device cannot start.
bool Initialize(native::NativeWindow* window, const math::Size2& screenSize);
// Default layers, off-screen layers, shaders, glyph caches, scenes, views
// and the device, in that order. Nothing when not initialised.
void Finalize();
bool IsInitialized();

void Update(float elapsedSeconds);
void Draw();
void EndFrame();
void DrawAndEndFrame();
// A frame that is stepped but not shown, instead of Draw() and EndFrame():
// off-screen layers requested are rendered (their images are kept), what
// was drawn into the default layers is dropped unrendered, and the frame
// ends as EndFrame ends it (deferred deletions, requests) without
// presenting or waiting for the frame pace. Child managers are not drawn.
void DiscardFrame();
// Draw() for a frame that no one is to see: the child managers draw and
// the off-screen layers requested render as in Draw(), what was drawn into
// the default layers is dropped unrendered. EndFrame() then ends the frame
// as usual, keeping the frame pace, but presents nothing.
void DrawUnseen();

void AddChildManager(IChildManager* manager);
void RemoveChildManager(IChildManager* manager);
const std::vector<IChildManager*>& GetChildManagers();

math::Size2 GetScreenSize();
// Places the display image in the window and stores the window size; only
// while initialised. Fit mode 0: unscaled at the upper-left corner; 1:
// scaled to fit, centred, with its aspect corrected by the pixel aspect
// (letterbox); others: the placement is kept.
void SetWindowSize(const math::Size2& clientSize, int fitMode);
math::Size2 GetWindowSize();
float GetPixelAspect();
void SetPixelAspect(float aspect);

bool IsBlurFilterEnabled();
void SetBlurFilterEnabled(bool enabled);
bool IsGlowEnabled();
void SetGlowEnabled(bool enabled);
bool IsAfterimageEnabled();
void SetAfterimageEnabled(bool enabled);
bool IsConcentratedBlurEnabled();
void SetConcentratedBlurEnabled(bool enabled);
bool IsHeatHazeEnabled();
void SetHeatHazeEnabled(bool enabled);

// Whether frame buffers with multisampled storage render into it.
void SetMultisampleEnabled(bool enabled);

// One-shot requests served by the next EndFrame.
void RequestPoolRelease();
void RequestFontRebuild();

}  // namespace DrawManager
}  // namespace dav
