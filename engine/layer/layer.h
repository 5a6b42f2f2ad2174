#pragma once
// What game code draws into: a scene that receives the frame's drawers, a
// view that renders it, and the parameters of the layer's post-effect
// passes and of the quad that composites its image.
//
// Layers are made by Layer::Create and kept in a process-wide list in
// creation order; Layer::Destroy takes one out and deletes it. Destroying
// a layer destroys its view (and the view's frame buffer) at once and hands
// its scene to Scene::DeleteLater, so instances drawn into it this frame
// stay valid until the next DrawManager::Update. Main thread only.
//
// NullLayer draws nothing: it has neither scene nor view, and drawing a
// drawer into it instantiates nothing.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/drawer/colorcorrection.h"
#include "engine/math/size2.h"
#include "engine/scenegraph/cornercolors.h"

namespace dav {

class DrawerBase;
class Light;
class RenderNode;
class RenderObject;
class Renderer;
class Scene;
class View;
struct FrameBufferDescription;

class Layer {
 public:
  using LightMap = std::map<std::string, Light*, std::less<>>;

  struct BlurFilter {
    bool enable = false;
    // The blur amount first, then the six further blur parameters.
    float parameters[7] = {20.0f, 0.0f, 0.5f, 0.5f, 0.0f, 0.1f, 0.0f};
  };
  struct OverglowFilter {
    bool enable = false;
    float alpha = 0.8f;    // the previous accumulation is redrawn with it
    int32_t interval = 1;  // every n-th pass adds the mask (below 1: 1)
    float tint[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    float addColor[4] = {1.0f, 0.0f, 0.0f, 1.0f};
  };
  struct Glow {
    bool enable = false;
    float threshold = 0.8f;
    float blurAmount = 20.0f;
  };
  struct Afterimage {
    bool enable = false;
    float alpha = 0.8f;
  };
  struct ConcentratedBlur {
    bool enable = false;
    float center[2] = {0.5f, 0.5f};
    float amount = 0.0f;  // percent
    float parameters[5] = {1.0f, 1.0f, 0.0f, 6.2831855f, 0.5235988f};
  };
  struct HeatHaze {
    bool enable = false;
    // The drawers shaping the haze this frame (not owned); emptied after
    // every chain draw. Read and written under HeatHazeListLock.
    std::vector<DrawerBase*> drawers;
    int32_t speed = 0;      // noise scroll per frame, 1/256 of the texture
    float strength = 0.0f;  // distortion in texture units
  };
  struct Vignetting {
    bool enable = false;
    float points[4] = {0.5f, 0.5f, 0.4f, 0.4f};
    float color[3] = {0.0f, 0.0f, 0.0f};
    int32_t variant = 0;  // 0 to 5
    float value = 0.125f;
  };
  struct WindBlur {
    bool enable = false;
    float amounts[2] = {0.95f, 0.1f};  // each used only when positive
    float angle = 1.5707964f;          // radians
  };

  // A new layer with the defaults below, appended to the layer list.
  static Layer* Create();
  // When the layer is listed: deletes it and erases it; otherwise nothing.
  static void Destroy(Layer* layer);
  static const std::vector<Layer*>& GetLayers();

  virtual ~Layer();
  Layer(const Layer&) = delete;
  Layer& operator=(const Layer&) = delete;

  // Instantiates the drawer under `parent` in this layer's scene for the
  // current frame; the instance can parent further drawers this frame.
  // The layer must have a scene.
  virtual RenderObject* Draw(DrawerBase* drawer, RenderNode* parent);
  // Draw under the scene's root.
  virtual RenderObject* Draw(DrawerBase* drawer);
  // Renders the view (mode 2 while the overglow filter is on, else 1);
  // nothing without a view.
  virtual void Render(Renderer* renderer);

  // The scene's own lights, or a shared empty map without a scene.
  const LightMap& GetLights() const;
  // The scene's frame light list, or a shared empty list without a scene.
  const std::vector<Light*>& GetFrameLights() const;

  // Replaces the scene: a different previous one goes to
  // Scene::DeleteLater.
  void SetScene(Scene* newScene);
  // Replaces the view: the previous one is destroyed at once.
  void SetView(View* newView);

  Scene* scene = nullptr;  // owned, freed through Scene::DeleteLater
  View* view = nullptr;    // owned
  int32_t blendMode = 1;   // preset of the compositing quad (RenderObject::SetBlendMode)
  BlurFilter blurFilter;
  OverglowFilter overglowFilter;
  bool overglowRestart = false;  // one shot, cleared after every chain draw
  Glow glow;
  Afterimage afterimage;
  bool afterimageRestart = false;  // one shot, cleared after every chain draw
  ConcentratedBlur concentratedBlur;
  ColorCorrectionParameter colorAdjust;
  HeatHaze heatHaze;
  CornerColors cornerColors;  // opaque white, mode 1
  Vignetting vignetting;
  WindBlur windBlur;
  bool flip = false;
  // Anti-aliasing, the chain's last pass: FXAA, or SMAA (which wins when
  // both are set).
  bool fxaa = false;
  bool smaa = false;
  // Extent of the compositing quad per axis (1: the whole target).
  float screenScale[2] = {1.0f, 1.0f};

 protected:
  Layer();
};

class NullLayer final : public Layer {
 public:
  NullLayer() = default;
  RenderObject* Draw(DrawerBase* drawer, RenderNode* parent) override;
  RenderObject* Draw(DrawerBase* drawer) override;
  void Render(Renderer* renderer) override;
};

// A frame-buffer description of `size` with `colors` colour attachments of
// format 0, the depth and stencil buffers asked for and `multisample` as
// given; flag1 set, flag0 clear.
FrameBufferDescription LayerFrameBuffer(const math::Size2& size, uint32_t colors, bool depth,
                                        bool stencil, uint32_t multisample);

// A layer with a new scene sorted by `sortMode`, an optional camera of the
// scene (none without `cameraName`), and a new view of that scene and
// camera over (0, 0, width, height) rendering into a frame buffer of the
// description (none: the window).
Layer* BuildLayer(const char* sceneName, int sortMode, const char* cameraName, const char* viewName,
                  const math::Size2& size, const FrameBufferDescription* description);

}  // namespace dav
