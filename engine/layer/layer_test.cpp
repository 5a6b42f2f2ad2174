// Layers, views, the default layers and off-screen layers, driven through
// the draw manager on a real window with a real GL device; images are
// checked by reading pixels back from the window and from textures.

#include "engine/layer/layer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/drawer/colorcorrection.h"
#include "engine/drawer/drawerbase.h"
#include "engine/drawer/fullscreenquad.h"
#include "engine/drawer/primitivedrawers.h"
#include "engine/layer/defaultlayers.h"
#include "engine/layer/offscreenlayer.h"
#include "engine/layer/view.h"
#include "engine/math/quaternion.h"
#include "engine/platform/window.h"
#include "engine/posteffect/antialiasdrawers.h"
#include "engine/renderer/drawmanager.h"
#include "engine/renderer/glframebuffer.h"
#include "engine/renderer/glfunctions.h"
#include "engine/renderer/gltexture.h"
#include "engine/renderer/renderer.h"
#include "engine/renderer/shaderset.h"
#include "engine/renderer/testsupport/gltestsupport.h"
#include "engine/scenegraph/camera.h"
#include "engine/scenegraph/geometry.h"
#include "engine/scenegraph/light.h"
#include "engine/scenegraph/scene.h"
#include "native/window.h"

namespace dav {
namespace {

using Pixel = std::array<uint8_t, 4>;

constexpr float kDesignWidth = 320.0f;
constexpr float kDesignHeight = 180.0f;

// A filled rectangle of the design area (y down) in one colour: sprite
// vertices through the vertex-colour program, as a 2-D drawer draws.
class RectProbe : public DrawerBase {
 public:
  RectProbe(float x0, float y0, float x1, float y1, float r, float g, float b)
      : x0_(x0), y0_(y0), x1_(x1), y1_(y1), r_(r), g_(g), b_(b) {}

  void Update() override {
    DrawerBase::Update();
    const float corners[4][2] = {{x0_, y0_}, {x0_, y1_}, {x1_, y1_}, {x1_, y0_}};
    std::vector<SpriteVertex> vertices(4);
    for (int i = 0; i < 4; ++i) {
      vertices[i].x = corners[i][0];
      vertices[i].y = -corners[i][1];
      vertices[i].r = r_;
      vertices[i].g = g_;
      vertices[i].b = b_;
      vertices[i].a = 1.0f;
    }
    auto* geometry = new Geometry(kPrimitiveTriangles, vertices, {0, 1, 3, 3, 1, 2});
    renderObject.ownedGeometry.reset(geometry);
    renderObject.geometry = geometry;
    renderObject.shader = GetVertexColorShaderProgram(renderObject);
  }

 private:
  float x0_, y0_, x1_, y1_, r_, g_, b_;
};

// A full-screen quad of one colour over a centred part of the target:
// a white texel tinted by the corner colours.
struct TintQuad {
  TintQuad(Texture* white, float halfSize, float r, float g, float b) {
    quad.textureBinding.texture = white;
    quad.halfSize[0] = quad.halfSize[1] = halfSize;
    quad.cornerColors.Reset(4);
    for (auto& c : quad.cornerColors.colors) {
      c[0] = r;
      c[1] = g;
      c[2] = b;
      c[3] = 1.0f;
    }
  }
  FullScreenQuad quad;
};

Pixel ReadWindowPixel(int x, int y) {
  gl::BindFramebufferEXT(GL_FRAMEBUFFER, 0);
  gl::ReadBuffer(GL_BACK);
  return testing::ReadPixel(x, y);
}

// RGB of a pixel, exact (the test colours are 0 or 1 per channel).
std::string Rgb(const Pixel& p) {
  return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
}

const std::string kBlack = "0,0,0";
const std::string kWhite = "255,255,255";
const std::string kRed = "255,0,0";
const std::string kGreen = "0,255,0";
const std::string kBlue = "0,0,255";

// RGBA of texel (x, y) of a colour texture rendered by a view (row 0 is
// the top of the image).
Pixel Texel(DeviceTexture* texture, int x, int y) {
  const uint8_t* pixels = texture->GetPixels();
  const uint8_t* p = pixels + static_cast<size_t>(y) * texture->GetRowBytes() + x * 4;
  return {p[0], p[1], p[2], p[3]};
}

// The draw manager on a shown 320 x 180 window at the same design size.
class DrawManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = std::make_unique<Window>(static_cast<int>(kDesignWidth),
                                       static_cast<int>(kDesignHeight), "layer test");
    ASSERT_NE(window_->GetHandle(), nullptr);
    window_->Show();
    if (!DrawManager::Initialize(window_->GetHandle(), {kDesignWidth, kDesignHeight})) {
      DrawManager::Finalize();
      GTEST_SKIP() << "no graphics device";
    }
    Resize(static_cast<int>(kDesignWidth), static_cast<int>(kDesignHeight));
    const uint8_t white[4] = {255, 255, 255, 255};
    white_ = std::make_unique<Texture>(
        Renderer::GetInstance()->CreateTexture(0, 1, 1, white, sizeof(white), 0, 0));
  }
  void TearDown() override {
    white_.reset();
    DrawManager::SetPixelAspect(1.0f);
    DrawManager::Finalize();
    window_.reset();
    while (!native::PumpEvents()) {
    }
  }

  // Resizes the window and waits until the size has reached the draw
  // manager through the window's size message.
  void Resize(int width, int height) {
    int currentWidth = 0, currentHeight = 0;
    window_->GetHandle()->GetClientSize(&currentWidth, &currentHeight);
    if (currentWidth == width && currentHeight == height) {
      // No size message comes: tell the draw manager as the window would.
      DrawManager::SetWindowSize({static_cast<float>(width), static_cast<float>(height)}, 1);
      return;
    }
    window_->SetClientSize(width, height);
    for (int i = 0; i < 200; ++i) {
      window_->PumpMessages();
      const math::Size2 size = DrawManager::GetWindowSize();
      if (size.width == width && size.height == height) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    FAIL() << "the window size did not arrive";
  }

  // One frame; `inspect` runs after Draw, before the image is presented.
  template <typename F>
  void Frame(F inspect) {
    DrawManager::Update(0.0f);
    DrawManager::Draw();
    gl::Finish();
    inspect();
    DrawManager::EndFrame();
  }
  void Frame() {
    Frame([] {});
  }

  std::unique_ptr<Window> window_;
  std::unique_ptr<Texture> white_;
};

// The screen composes at the design resolution and the display fits it
// into the window: letterboxed, pillarboxed or scaled, with a drawer of the
// 2-D layer at its design position. At the window's own size the screen
// is composed straight into the window, with the same picture.
TEST_F(DrawManagerTest, DisplayLetterboxesTheComposedScreenIntoTheWindow) {
  struct Case {
    int windowWidth, windowHeight;
    int left, bottom, width, height;  // expected image rectangle, GL rows
    bool inWindow;
  } cases[] = {
      {320, 180, 0, 0, 320, 180, true},     // exact fit
      {640, 640, 0, 140, 640, 360, false},  // bars above and below
      {960, 360, 160, 0, 640, 360, false},  // bars left and right
      {400, 400, 0, 87, 400, 225, false},   // non-integral scale
      {640, 360, 0, 0, 640, 360, false},    // scaled up over the whole window
      {160, 90, 0, 0, 160, 90, false},      // scaled down over the whole window
  };
  DrawManager::GetScreenLayers().layer->view->clearColor[2] = 1.0f;  // opaque blue
  DrawManager::GetScreenLayers().layer->view->clearColor[3] = 1.0f;
  RectProbe rect(100, 40, 200, 80, 1, 1, 1);
  // The whole window, read before it is presented.
  auto window = [](const Case& c) {
    std::vector<uint8_t> pixels(static_cast<size_t>(c.windowWidth) * c.windowHeight * 4);
    gl::BindFramebufferEXT(GL_FRAMEBUFFER, 0);
    gl::ReadBuffer(GL_BACK);
    gl::PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl::ReadPixels(0, 0, c.windowWidth, c.windowHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.windowWidth) + "x" + std::to_string(c.windowHeight));
    Resize(c.windowWidth, c.windowHeight);
    std::vector<uint8_t> lean;
    const float* viewport = DrawManager::GetDisplayLayer().view->viewport;
    EXPECT_EQ(static_cast<int>(viewport[0]), c.left);
    EXPECT_EQ(static_cast<int>(viewport[1]), c.bottom);
    // The drawable follows the window size from the next frame on.
    for (int frame = 0; frame < 2; ++frame) {
      DrawManager::Get2dLayer().layer->Draw(&rect);
      Frame([&] {
        if (frame == 0) return;
        EXPECT_EQ(DrawManager::GetScreenLayers().inWindow, c.inWindow);
        const float s = static_cast<float>(c.width) / kDesignWidth;
        // Window pixel of a design point (GL rows count from the bottom).
        auto at = [&](float x, float y) {
          return ReadWindowPixel(c.left + static_cast<int>(x * s),
                                 c.bottom + c.height - 1 - static_cast<int>(y * s));
        };
        EXPECT_EQ(Rgb(at(150, 60)), kWhite) << "the rectangle's centre";
        EXPECT_EQ(Rgb(at(95, 60)), kBlue) << "left of it";
        EXPECT_EQ(Rgb(at(205, 60)), kBlue) << "right of it";
        EXPECT_EQ(Rgb(at(150, 35)), kBlue) << "above it";
        EXPECT_EQ(Rgb(at(150, 85)), kBlue) << "below it";
        EXPECT_EQ(Rgb(at(2, 2)), kBlue) << "the image's top-left corner";
        EXPECT_EQ(Rgb(at(kDesignWidth - 2, kDesignHeight - 2)), kBlue);
        if (c.bottom > 0) {
          EXPECT_EQ(Rgb(ReadWindowPixel(c.windowWidth / 2, c.bottom / 2)), kBlack);
          EXPECT_EQ(Rgb(ReadWindowPixel(c.windowWidth / 2, c.windowHeight - 1 - c.bottom / 2)),
                    kBlack);
        }
        if (c.left > 0) {
          EXPECT_EQ(Rgb(ReadWindowPixel(c.left / 2, c.windowHeight / 2)), kBlack);
          EXPECT_EQ(Rgb(ReadWindowPixel(c.windowWidth - 1 - c.left / 2, c.windowHeight / 2)),
                    kBlack);
        }
        lean = window(c);
      });
    }
    // Every pixel as when each step runs in full (the window cleared and
    // the screen composited over it, through its own frame buffer).
    View::SetSkipUnchanged(false);
    DrawManager::Get2dLayer().layer->Draw(&rect);
    Frame([&] { EXPECT_TRUE(window(c) == lean) << "the window differs from the reference"; });
    View::SetSkipUnchanged(true);
  }
}

// The screen goes straight into the window only where the window would
// get the same image through the display: not when the screen keeps its
// colour from frame to frame (the window's back buffer holds nothing
// known), nor when it renders into part of its image (the window's rows
// run the other way), nor when the display scales it.
TEST_F(DrawManagerTest, TheScreenGoesIntoTheWindowOnlyWhereTheDisplayWouldCopyItWhole) {
  View* screen = DrawManager::GetScreenLayers().layer->view;
  Layer* display = DrawManager::GetDisplayLayer().layer;
  const uint32_t clearFlags = screen->clearFlags;
  struct Case {
    const char* what;
    std::function<void()> change;
    bool inWindow;
  } cases[] = {
      {"as set up", [] {}, true},
      {"colour kept", [&] { screen->clearFlags = kClearDepth | kClearStencil; }, false},
      {"part of the image", [&] { screen->viewport[3] = kDesignHeight / 2; }, false},
      {"display scaled", [&] { display->screenScale[0] = 0.5f; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.change();
    Frame([&] { EXPECT_EQ(DrawManager::GetScreenLayers().inWindow, c.inWindow); });
    screen->clearFlags = clearFlags;
    screen->viewport[3] = kDesignHeight;
    display->screenScale[0] = 1.0f;
  }
}

// The 3-D default image lies under the near image, which lies under the
// 2-D image; an off-screen layer requested in a frame is drawn before the
// default layers, so the 2-D layer can show it in the same frame.
TEST_F(DrawManagerTest, LayersAreDrawnAndComposedInTheFixedOrder) {
  TintQuad red(white_.get(), 1.0f, 1, 0, 0);
  TintQuad green(white_.get(), 0.5f, 0, 1, 0);
  TintQuad blue(white_.get(), 0.25f, 0, 0, 1);

  OffscreenLayer* offscreen = OffscreenLayer::Create(0, 0, 32, 32, false, false);
  RectProbe white(0, 0, 32, 32, 1, 1, 1);
  offscreen->GetLayer()->Draw(&white);
  offscreen->RequestDraw();
  EXPECT_EQ(OffscreenLayer::GetQueuedCount(), 1u);
  FullScreenQuad shown;  // the off-screen image over the innermost eighth
  shown.textureBinding.texture = offscreen->GetTexture();
  ASSERT_NE(shown.textureBinding.texture, nullptr);
  shown.halfSize[0] = shown.halfSize[1] = 0.125f;

  DrawManager::Get3dLayers().defaultLayer->Draw(&red.quad);
  DrawManager::Get3dLayers().nearLayer->Draw(&green.quad);
  DrawManager::Get2dLayer().layer->Draw(&blue.quad);
  DrawManager::Get2dLayer().layer->Draw(&shown);
  EXPECT_EQ(DrawManager::GetNullLayer().layer->Draw(&blue.quad), nullptr);
  Frame([] {
    // Along the middle row, from the edge to the centre.
    const int y = static_cast<int>(kDesignHeight) / 2;
    EXPECT_EQ(Rgb(ReadWindowPixel(5, y)), kRed);
    EXPECT_EQ(Rgb(ReadWindowPixel(100, y)), kGreen);
    EXPECT_EQ(Rgb(ReadWindowPixel(130, y)), kBlue);
    EXPECT_EQ(Rgb(ReadWindowPixel(160, y)), kWhite);
  });
  EXPECT_EQ(OffscreenLayer::GetQueuedCount(), 0u);
  OffscreenLayer::Release(offscreen);
}

// A frame stepped but not shown, discarded or drawn unseen: the off-screen
// layer requested in it is rendered, what the 2-D layer was given is
// dropped (the next shown frame does not draw it), and its instances are
// deleted as after a shown frame. An unseen frame also draws the child
// managers, as a shown one does.
TEST_F(DrawManagerTest, AFrameNotShownRendersItsOffscreenRequestsAndDropsTheRest) {
  struct Counter : IChildManager {
    void Update(float) override {}
    void Draw() override { ++draws; }
    int draws = 0;
  };
  const struct {
    const char* name;
    void (*end)();
    int childDraws;
  } cases[] = {
      {"discarded", [] { DrawManager::DiscardFrame(); }, 0},
      {"drawn unseen",
       [] {
         DrawManager::DrawUnseen();
         DrawManager::EndFrame();
       },
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Counter child;
    DrawManager::AddChildManager(&child);
    OffscreenLayer* offscreen = OffscreenLayer::Create(0, 0, 16, 16, false, false);
    RectProbe green(0, 0, 16, 16, 0, 1, 0);
    offscreen->GetLayer()->Draw(&green);
    offscreen->RequestDraw();
    Scene* scene = DrawManager::Get2dLayer().layer->scene;
    ASSERT_NE(scene, nullptr);
    auto instances = [scene] {
      size_t count = 0;
      for (TreeNodeBase* n = scene->GetRoot()->GetFirstChildBase(); n; n = n->GetNextSiblingBase())
        ++count;
      return count;
    };
    const size_t base = instances();
    RectProbe red(0, 0, kDesignWidth, kDesignHeight, 1, 0, 0);
    for (int frame = 0; frame < 3; ++frame) {
      DrawManager::Update(0.0f);
      DrawManager::Get2dLayer().layer->Draw(&red);
      c.end();
      EXPECT_TRUE(scene->renderList.empty()) << frame;
    }
    EXPECT_EQ(child.draws, 3 * c.childDraws);
    EXPECT_EQ(OffscreenLayer::GetQueuedCount(), 0u);
    ASSERT_NE(offscreen->GetTexture(), nullptr);
    EXPECT_EQ(Texel(offscreen->GetTexture()->Get(), 8, 8), (Pixel{0, 255, 0, 255}));
    // Instances go at the end of the second frame after their own.
    EXPECT_EQ(instances(), base + 2);
    c.end();
    c.end();
    EXPECT_EQ(instances(), base);
    DrawManager::RemoveChildManager(&child);
    Frame([] { EXPECT_EQ(Rgb(ReadWindowPixel(160, 90)), kBlack); });
    OffscreenLayer::Release(offscreen);
  }
}

// Everything a frame shows or leaves behind: the window's image, the
// colour textures of the default layers (the 3-D default layer's second
// target, the near layer's two, the 2-D layer, the screen) and, apart,
// the images of the 3-D default layer's post-effect chain (the layer's own
// colour and, when a pass wrote elsewhere, the chain's output).
struct FrameImages {
  std::vector<uint8_t> window;
  std::vector<std::vector<uint8_t>> textures;
  std::vector<std::vector<uint8_t>> chain;
  bool antiAliasingTargetMade = false;  // the chain's second full-size target exists
  bool flatPixelsMarked = false;        // the screen's stencil holds the flat-pixel mark
  friend bool operator==(const FrameImages&, const FrameImages&) = default;
};

std::vector<uint8_t> TextureBytes(const Layer* layer, uint32_t index) {
  DeviceTexture* texture = layer->view->GetFrameBuffer()->GetColorTexture(index)->Get();
  const uint8_t* p = texture->GetPixels();
  return {p, p + static_cast<size_t>(texture->GetRowBytes()) * texture->GetHeight()};
}

FrameImages CaptureFrame() {
  FrameImages images;
  const int w = static_cast<int>(kDesignWidth);
  const int h = static_cast<int>(kDesignHeight);
  images.window.resize(static_cast<size_t>(w) * h * 4);
  gl::BindFramebufferEXT(GL_FRAMEBUFFER, 0);
  gl::ReadBuffer(GL_BACK);
  gl::PixelStorei(GL_PACK_ALIGNMENT, 1);
  gl::ReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, images.window.data());
  // A frame composed straight into the window leaves the screen's image
  // to be made on demand.
  DrawManager::ComposeScreenImage();
  const DrawManager::Layer3dHolder& layers3d = DrawManager::Get3dLayers();
  images.textures.push_back(TextureBytes(layers3d.defaultLayer, 1));
  images.textures.push_back(TextureBytes(layers3d.nearLayer, 0));
  images.textures.push_back(TextureBytes(layers3d.nearLayer, 1));
  images.textures.push_back(TextureBytes(DrawManager::Get2dLayer().layer, 0));
  images.textures.push_back(TextureBytes(DrawManager::GetScreenLayers().layer, 0));
  images.chain.push_back(TextureBytes(layers3d.defaultLayer, 0));
  const Layer* output = layers3d.defaultChain.GetOutputLayer();
  if (output != layers3d.defaultLayer) images.chain.push_back(TextureBytes(output, 0));
  images.antiAliasingTargetMade = layers3d.defaultChain.GetSpareLayer() != nullptr;
  std::vector<uint8_t> stencil(static_cast<size_t>(w) * h);
  const auto* screen = static_cast<const GlFrameBuffer*>(
      DrawManager::GetScreenLayers().layer->view->GetFrameBuffer());
  gl::BindFramebufferEXT(GL_FRAMEBUFFER, screen->GetFrameBufferName());
  gl::ReadPixels(0, 0, w, h, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, stencil.data());
  gl::BindFramebufferEXT(GL_FRAMEBUFFER, 0);
  images.flatPixelsMarked =
      std::find(stencil.begin(), stencil.end(), FxaaDrawer::kFlatStencil) != stencil.end();
  return images;
}

// What one frame of the comparison draws and changes.
struct FrameCase {
  const char* what;
  bool sprite = false;      // a rectangle in the 2-D layer
  bool object = false;      // a rectangle in the 3-D default layer, in perspective
  bool nearObject = false;  // one in the near layer
  bool offscreen = false;   // the off-screen layer requested (content: `offscreenContent`)
  bool offscreenContent = false;
  int blendMode2d = 1;  // the 2-D layer's compositing blend mode
  float clear2d[4] = {0, 0, 0, 0};
  bool multisample = true;
  uint32_t clearFlags3d = 7;  // the 3-D default view's
  bool edgeSprite = false;    // a rectangle in the 2-D layer reaching over its corner
  bool turned = false;        // the 3-D object turned about the view axis
  bool fxaa = false;          // the 3-D default layer's anti-aliasing
  bool elsewhere = false;     // a 2-D drawer whose program moves it off its geometry's box
  bool elsewhere3d = false;   // the same drawer in the 3-D default layer
  bool movedSprite = false;   // a smaller rectangle elsewhere in the 2-D layer
  bool movedObject = false;   // a smaller 3-D object elsewhere (turned with `turned`)
  bool mirror = false;        // the 3-D default layer's image mirrored
  int vignette = -1;          // its vignetting variant (-1 off), in a half-bright red
  bool tinted = false;        // its image composited with half-bright corner colours
};

// Draws a small clip-space square whose program moves it up and to the
// right of where its vertices say, so where it lands cannot be told from
// its geometry.
class ElsewhereProbe : public DrawerBase {
 public:
  explicit ElsewhereProbe(Renderer* renderer) {
    vertex_ = renderer->CreateVertexProgram(R"(#version 420
out gl_PerVertex { vec4 gl_Position; };
layout(location = 0) in vec4 aPosition;
uniform float uViewportFlipVertical;
void main() {
  vec2 p = aPosition.xy + vec2(0.6, 0.5);
  gl_Position = vec4(p.x, uViewportFlipVertical != 0.0 ? -p.y : p.y, 0.0, 1.0);
})",
                                            0);
    fragment_ = renderer->CreateFragmentProgram(R"(#version 420
layout(location = 0) out vec4 oColor;
layout(location = 1) out vec4 oOverglow;
void main() {
  oColor = vec4(1.0, 1.0, 0.0, 1.0);
  oOverglow = vec4(0.0);
})",
                                                0);
    shader_.pipeline = renderer->CreateShader(vertex_.get(), fragment_.get());
    renderObject.shader = &shader_;
  }
  void Update() override {
    DrawerBase::Update();
    std::vector<SpriteVertex> v(4);
    const float corners[4][2] = {{-0.2f, 0.2f}, {-0.2f, -0.2f}, {0.2f, -0.2f}, {0.2f, 0.2f}};
    for (int i = 0; i < 4; ++i) {
      v[i].x = corners[i][0];
      v[i].y = corners[i][1];
    }
    auto* geometry = new Geometry(kPrimitiveTriangles, v, {0, 1, 2, 0, 2, 3});
    renderObject.ownedGeometry.reset(geometry);
    renderObject.geometry = geometry;
    renderObject.renderState.m_cull_face_enable = false;
  }
  void Release() {
    renderObject.ownedGeometry.reset();
    renderObject.geometry = nullptr;
    renderObject.shader = nullptr;
    shader_.pipeline.reset();
    vertex_.reset();
    fragment_.reset();
  }

 private:
  std::unique_ptr<CgProgram> vertex_;
  std::unique_ptr<CgProgram> fragment_;
  Shader shader_;
};

// Runs the frames from a fresh start of graphics, with or without leaving
// out unchanged work and bounding passes by content, and returns what each
// frame showed (and, when asked, the screen layer's content box, empty
// while it is not known).
std::vector<FrameImages> RunFrames(Window& window, const std::vector<FrameCase>& frames,
                                   bool skipUnchanged, bool boundContent = true,
                                   std::vector<PixelRect>* screenBoxes = nullptr) {
  View::SetSkipUnchanged(skipUnchanged);
  View::SetBoundContent(boundContent);
  EXPECT_TRUE(DrawManager::Initialize(window.GetHandle(), {kDesignWidth, kDesignHeight}));
  DrawManager::SetWindowSize({kDesignWidth, kDesignHeight}, 1);
  RectProbe sprite(100, 40, 200, 80, 1, 1, 1);
  RectProbe object(-40, -90, 40, -10, 1, 0, 0);
  RectProbe nearObject(-80, -60, 0, -40, 0, 1, 0);
  RectProbe offscreenRect(0, 0, 16, 16, 0, 0, 1);
  RectProbe edgeSprite(-30, 150, 60, 200, 0, 1, 1);
  RectProbe movedSprite(20, 120, 90, 160, 1, 0, 1);
  RectProbe movedObject(50, -40, 90, -20, 1, 1, 0);
  ElsewhereProbe elsewhere(Renderer::GetInstance());
  OffscreenLayer* offscreen = OffscreenLayer::Create(0, 0, 32, 32, false, false);
  FullScreenQuad shown;  // the off-screen image over the 2-D layer's centre
  shown.halfSize[0] = shown.halfSize[1] = 0.25f;
  DrawManager::Layer3dHolder& layers3d = DrawManager::Get3dLayers();
  Layer* layer2d = DrawManager::Get2dLayer().layer;
  std::vector<FrameImages> images;
  for (const FrameCase& f : frames) {
    DrawManager::SetMultisampleEnabled(f.multisample);
    layers3d.defaultLayer->view->clearFlags = f.clearFlags3d;
    layer2d->blendMode = f.blendMode2d;
    std::copy(f.clear2d, f.clear2d + 4, layer2d->view->clearColor);
    if (f.sprite) layer2d->Draw(&sprite);
    if (f.edgeSprite) layer2d->Draw(&edgeSprite);
    if (f.elsewhere) layer2d->Draw(&elsewhere);
    if (f.elsewhere3d) layers3d.defaultLayer->Draw(&elsewhere);
    if (f.movedSprite) layer2d->Draw(&movedSprite);
    layers3d.defaultLayer->fxaa = f.fxaa;
    CornerColors& corners = layers3d.defaultLayer->cornerColors;
    corners.Reset(1);
    if (f.tinted) {
      for (auto& corner : corners.colors) corner[0] = corner[1] = corner[2] = 0.5f;
    }
    layers3d.defaultLayer->flip = f.mirror;
    Layer::Vignetting& vignetting = layers3d.defaultLayer->vignetting;
    vignetting.enable = f.vignette >= 0;
    vignetting.variant = f.vignette;
    vignetting.color[0] = 0.5f;
    for (RectProbe* probe : {&object, &movedObject}) {
      probe->GetTemplate().SetTransform({0.0f, 0.0f, 0.0f},
                                        math::Quaternion::FromAngleZ(f.turned ? 0.5f : 0.0f),
                                        math::Scale3{1.0f, 1.0f, 1.0f});
    }
    if (f.object) layers3d.defaultLayer->Draw(&object);
    if (f.movedObject) layers3d.defaultLayer->Draw(&movedObject);
    if (f.nearObject) layers3d.nearLayer->Draw(&nearObject);
    if (f.offscreen) {
      if (f.offscreenContent) offscreen->GetLayer()->Draw(&offscreenRect);
      offscreen->RequestDraw();
      shown.textureBinding.texture = offscreen->GetTexture();
      shown.MarkDirty();
      layer2d->Draw(&shown);
    }
    DrawManager::Update(0.0f);
    DrawManager::Draw();
    gl::Finish();
    images.push_back(CaptureFrame());
    if (screenBoxes) {
      PixelRect box;
      const DeviceFrameBuffer* screen =
          DrawManager::GetScreenLayers().layer->view->GetFrameBuffer();
      screenBoxes->push_back(screen->GetContentBox(&box) ? box : PixelRect{});
    }
    DrawManager::EndFrame();
  }
  OffscreenLayer::Release(offscreen);
  shown.ReleaseDeviceObjects();
  elsewhere.Release();
  for (auto* drawer :
       {&sprite, &object, &nearObject, &offscreenRect, &edgeSprite, &movedSprite, &movedObject}) {
    drawer->renderObject.ownedGeometry.reset();
    drawer->renderObject.geometry = nullptr;
    drawer->MarkDirty();
  }
  DrawManager::Finalize();
  View::SetSkipUnchanged(true);
  View::SetBoundContent(true);
  return images;
}

// Leaving out renders, clears, resolves and compositions whose result is
// already there changes no image: the window and every default layer's
// textures are the same frame by frame as when everything is drawn in
// full, through content appearing and disappearing (the frame after it
// must clear the layer), blend modes that do change the image under a
// transparent layer, a layer cleared to a visible colour, multisampling
// switched off and on, a 3-D view that stops clearing (its multisampled
// buffers must hold what the skipped clears left), and an off-screen layer
// requested with and without content. Bounding the anti-aliasing pass and
// the screen and display compositions by where something was drawn
// changes no image either: a sprite reaching over the target's corner, a
// 3-D object turned (so that anti-aliasing changes its edges), the
// anti-aliased image under other layers, a drawer whose program places it
// where its geometry does not say (it must not be cut away), and a layer
// cleared to a visible colour after bounded frames (a full-screen pass
// must still cover the whole window: no scissor box is left behind).
// Clearing and resolving only where something was or is drawn leaves no
// stale pixel: content that moves and shrinks (in the 2-D layer, in the
// multisampled 3-D layer and in its anti-aliasing target), a 3-D layer
// drawn without multisampling in between (its multisampled buffers still
// hold the older frame, which a later whole resolve would show), and
// layers that empty; the same with blank layers rendered like any other
// (unchanged work not left out). Anti-aliasing drawn straight into the
// screen layer, where compositing its image would copy it unchanged,
// shows the same and makes no target of its own; a tinted image is still
// composited.
TEST_F(DrawManagerTest, LeavingOutUnchangedWorkKeepsEveryImage) {
  std::vector<FrameCase> frames;
  auto add = [&](const char* what, auto change) {
    FrameCase f;
    f.what = what;
    change(f);
    frames.push_back(f);
  };
  add("empty", [](FrameCase&) {});
  add("empty again", [](FrameCase&) {});
  add("a sprite", [](FrameCase& f) { f.sprite = true; });
  add("the sprite again", [](FrameCase& f) { f.sprite = true; });
  add("the sprite gone", [](FrameCase&) {});
  add("still empty", [](FrameCase&) {});
  add("a 3-D object", [](FrameCase& f) { f.object = true; });
  add("3-D, near and 2-D", [](FrameCase& f) { f.object = f.nearObject = f.sprite = true; });
  add("all gone", [](FrameCase&) {});
  add("a transparent 2-D layer multiplied over the object", [](FrameCase& f) {
    f.object = true;
    f.blendMode2d = 4;
  });
  add("inverse blend", [](FrameCase& f) {
    f.object = true;
    f.blendMode2d = 5;
  });
  add("subtractive blend", [](FrameCase& f) {
    f.object = true;
    f.blendMode2d = 3;
  });
  add("2-D layer cleared opaque blue", [](FrameCase& f) {
    f.clear2d[2] = 1.0f;
    f.clear2d[3] = 1.0f;
  });
  add("and transparent again", [](FrameCase&) {});
  add("3-D object, multisampling off", [](FrameCase& f) {
    f.object = true;
    f.multisample = false;
  });
  add("empty, multisampling on", [](FrameCase&) {});
  add("3-D view no longer clearing", [](FrameCase& f) { f.clearFlags3d = 0; });
  add("3-D view clearing colour only", [](FrameCase& f) {
    f.clearFlags3d = 1;
    f.object = true;
  });
  add("an off-screen image", [](FrameCase& f) { f.offscreen = f.offscreenContent = true; });
  add("the off-screen layer drawn empty", [](FrameCase& f) { f.offscreen = true; });
  add("empty at the end", [](FrameCase&) {});
  const size_t bounded = frames.size();
  add("a sprite over the corner", [](FrameCase& f) { f.edgeSprite = true; });
  add("a turned 3-D object", [](FrameCase& f) { f.object = f.turned = true; });
  add("anti-aliased", [](FrameCase& f) { f.object = f.turned = f.fxaa = true; });
  add("anti-aliased under near and 2-D content, multisampling off", [](FrameCase& f) {
    f.object = f.turned = f.fxaa = f.nearObject = f.sprite = true;
    f.multisample = false;
  });
  add("a drawer placed by its program", [](FrameCase& f) { f.elsewhere = f.sprite = true; });
  const size_t stale = frames.size();
  add("an anti-aliased turned object and a sprite",
      [](FrameCase& f) { f.object = f.turned = f.fxaa = f.sprite = true; });
  add("both moved and shrunk",
      [](FrameCase& f) { f.movedObject = f.turned = f.fxaa = f.movedSprite = true; });
  add("the 3-D layer empties", [](FrameCase& f) { f.movedSprite = true; });
  add("a 3-D object without multisampling", [](FrameCase& f) {
    f.object = true;
    f.multisample = false;
  });
  add("the whole 3-D image resolved again", [](FrameCase& f) { f.elsewhere3d = true; });
  add("everything empties", [](FrameCase&) {});
  const size_t effects = frames.size();
  add("mirrored", [](FrameCase& f) { f.object = f.turned = f.mirror = true; });
  add("mirrored and moved", [](FrameCase& f) { f.movedObject = f.mirror = f.fxaa = true; });
  for (int variant : {1, 3, 0, 2}) {
    add("vignetted", [variant](FrameCase& f) {
      f.object = f.turned = f.fxaa = true;
      f.vignette = variant;
    });
  }
  add("anti-aliased and tinted",
      [](FrameCase& f) { f.object = f.turned = f.fxaa = f.tinted = true; });
  const size_t blue = frames.size();
  add("2-D layer cleared opaque blue after them", [](FrameCase& f) {
    f.object = true;
    f.clear2d[2] = 1.0f;
    f.clear2d[3] = 1.0f;
  });

  white_.reset();
  DrawManager::Finalize();
  const std::vector<FrameImages> full = RunFrames(*window_, frames, false, false);
  std::vector<PixelRect> boxes;
  const std::vector<FrameImages> lean = RunFrames(*window_, frames, true, true, &boxes);
  // Blank layers rendered like any other: the frames from the moving
  // content on, each of which draws everything it shows.
  const std::vector<FrameCase> later(frames.begin() + static_cast<std::ptrdiff_t>(stale),
                                     frames.end());
  const std::vector<FrameImages> boundOnly = RunFrames(*window_, later, false, true);
  ASSERT_EQ(full.size(), frames.size());
  ASSERT_EQ(lean.size(), frames.size());
  ASSERT_EQ(boundOnly.size(), later.size());
  // With all savings, anti-aliasing is drawn straight into the screen
  // layer: the chain's own images then never hold the anti-aliased one.
  auto compare = [&](const std::vector<FrameImages>& run, size_t first, const char* what,
                     bool antiAliasedIntoScreen) {
    SCOPED_TRACE(what);
    for (size_t i = first; i < frames.size(); ++i) {
      SCOPED_TRACE(frames[i].what);
      const FrameImages& images = run[i - first];
      EXPECT_TRUE(full[i].window == images.window) << "window";
      ASSERT_EQ(full[i].textures.size(), images.textures.size());
      for (size_t t = 0; t < full[i].textures.size(); ++t) {
        EXPECT_TRUE(full[i].textures[t] == images.textures[t]) << "texture " << t;
      }
      if (antiAliasedIntoScreen && frames[i].fxaa) continue;
      EXPECT_TRUE(full[i].chain == images.chain) << "post-effect images";
    }
  };
  compare(lean, 0, "all savings", true);
  compare(boundOnly, stale, "bounded passes only", false);
  // Anti-aliasing the object under near and 2-D content took no target of
  // its own with all savings (no earlier frame needs one), as it does
  // without them.
  EXPECT_TRUE(full[bounded + 3].antiAliasingTargetMade);
  EXPECT_FALSE(lean[bounded + 3].antiAliasingTargetMade);
  // There it went in two parts through the screen's stencil, flat pixels
  // first, with the same image.
  EXPECT_TRUE(lean[bounded + 3].flatPixelsMarked);
  EXPECT_FALSE(full[bounded + 3].flatPixelsMarked);
  // The frames do show what they draw: each kind of content changes the
  // window.
  for (size_t i : {2, 6, 7, 11, 12, 18}) {
    SCOPED_TRACE(frames[i].what);
    EXPECT_FALSE(full[i].window == full[0].window);
  }
  EXPECT_TRUE(full[9].window != full[6].window) << "the multiplied layer darkens";
  EXPECT_TRUE(full[4].window == full[0].window) << "content gone, the screen is empty again";
  EXPECT_FALSE(full[bounded + 2].window == full[bounded + 1].window)
      << "anti-aliasing changes the turned object's edges";
  for (size_t i = stale; i < stale + 5; ++i) {
    SCOPED_TRACE(frames[i].what);
    EXPECT_FALSE(full[i].window == full[i + 1].window) << "each step changes the picture";
  }
  EXPECT_FALSE(full[effects].window == full[bounded + 1].window) << "mirroring shows";
  EXPECT_FALSE(full[effects + 4].window == full[effects + 2].window)
      << "vignetting with red towards its colour shows around the object";
  // The bounding did take effect: the screen image of the sprite frame is
  // known to lie about the sprite (100..200 x 40..80 of 320 x 180; the
  // screen texture's row 0 is the image's top), and is the whole screen
  // while a layer covers it.
  const PixelRect sprite = boxes[2];
  EXPECT_LE(sprite.left, 100);
  EXPECT_GE(sprite.left, 96);
  EXPECT_GE(sprite.right, 200);
  EXPECT_LE(sprite.right, 204);
  EXPECT_LE(sprite.bottom, 40);
  EXPECT_GE(sprite.bottom, 36);
  EXPECT_GE(sprite.top, 80);
  EXPECT_LE(sprite.top, 84);
  EXPECT_TRUE(boxes[0].IsEmpty());
  EXPECT_EQ(boxes[blue], (PixelRect{0, 0, 320, 180}));
}

// The pixels of a colour texture that are not transparent black, as a box
// in the frame buffer's pixels (row 0 first); empty when there are none.
PixelRect PaintedBox(const Layer* layer) {
  DeviceTexture* texture = layer->view->GetFrameBuffer()->GetColorTexture(0)->Get();
  PixelRect box;
  for (int y = 0; y < static_cast<int>(texture->GetHeight()); ++y) {
    for (int x = 0; x < static_cast<int>(texture->GetWidth()); ++x) {
      if (Texel(texture, x, y) == Pixel{0, 0, 0, 0}) continue;
      box = PixelRect::Union(box, PixelRect{x, y, x + 1, y + 1});
    }
  }
  return box;
}

// The content box a render records holds every pixel it painted, and lies
// within a few pixels of them where the draws can be bounded: sprites, turned ones,
// wide lines and objects in perspective. A draw whose program places it
// anywhere, or an object reaching behind the eye, makes it the whole
// target.
TEST_F(DrawManagerTest, ContentBoxesHoldEverythingDrawn) {
  Layer* layer2d = DrawManager::Get2dLayer().layer;
  Layer* layer3d = DrawManager::Get3dLayers().defaultLayer;
  RectProbe sprite(100, 40, 200, 80, 1, 1, 1);
  RectProbe turned(-30, -20, 30, 20, 1, 0, 1);
  turned.GetTemplate().SetTransform({160.0f, -90.0f, 0.0f}, math::Quaternion::FromAngleZ(0.7f),
                                    math::Scale3{1.0f, 1.0f, 1.0f});
  LineDrawer line;
  line.start = {20.0f, 150.0f};
  line.end = {300.0f, 120.0f};
  line.SetColor(1.0f, 1.0f, 0.0f, 1.0f);
  line.GetTemplate().renderState.m_line_width = 5.0f;
  line.MarkDirty();
  RectProbe object(-40, -90, 40, -10, 1, 0, 0);
  RectProbe across(-40, -400, 40, 400, 0, 1, 0);  // turned to reach past the eye
  const float half = 0.70710678f;
  across.GetTemplate().SetTransform({0.0f, 0.0f, 0.0f}, math::Quaternion{half, 0.0f, 0.0f, half},
                                    math::Scale3{1.0f, 1.0f, 1.0f});
  across.GetTemplate().renderState.m_cull_face_enable = false;
  across.MarkDirty();
  ElsewhereProbe elsewhere(Renderer::GetInstance());

  const PixelRect whole{0, 0, 320, 180};
  struct Case {
    const char* what;
    Layer* layer;
    DrawerBase* drawer;
    bool bounded;
  } cases[] = {
      {"a sprite", layer2d, &sprite, true},
      {"a turned sprite", layer2d, &turned, true},
      {"a line five pixels wide", layer2d, &line, true},
      {"a 3-D object in perspective", layer3d, &object, true},
      {"a 3-D object reaching behind the eye", layer3d, &across, false},
      {"a drawer placed by its program", layer2d, &elsewhere, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.layer->Draw(c.drawer);
    Frame([&] {
      const PixelRect painted = PaintedBox(c.layer);
      ASSERT_FALSE(painted.IsEmpty()) << "the case paints nothing";
      PixelRect box;
      ASSERT_TRUE(c.layer->view->GetFrameBuffer()->GetContentBox(&box));
      EXPECT_EQ(PixelRect::Intersect(painted, box), painted) << "painted outside the box";
      if (c.bounded) {
        EXPECT_EQ(PixelRect::Intersect(box, painted.Grown(5)), box) << "a loose box";
      } else {
        EXPECT_EQ(box, whole);
      }
    });
  }
  elsewhere.Release();
}

// The work an idle frame does: after start-up nothing but the window is
// cleared; content is drawn where it is, into targets cleared only where
// they can hold anything (nothing to clear in a target still transparent
// black); the frame after it went clears each layer it was in once, and
// the next frame nothing but the window.
TEST_F(DrawManagerTest, WorkFollowsWhatIsDrawn) {
  RectProbe sprite(100, 40, 200, 80, 1, 1, 1);
  RectProbe object(-40, -90, 40, -10, 1, 0, 0);
  struct Work {
    int clears, draws, blits;
  };
  auto frame = [&](bool drawSprite, bool drawObject) {
    if (drawSprite) DrawManager::Get2dLayer().layer->Draw(&sprite);
    if (drawObject) DrawManager::Get3dLayers().defaultLayer->Draw(&object);
    DrawManager::Update(0.0f);
    testing::GlCallRecorder recorder;
    DrawManager::Draw();
    Work work{0, 0, 0};
    for (const std::string& call : recorder.Take()) {
      work.clears += call == "glClear";
      work.draws += call == "glDrawElements" || call == "glDrawArrays";
      work.blits += call == "glBlitFramebuffer";
    }
    DrawManager::EndFrame();
    return work;
  };
  struct Step {
    const char* what;
    bool sprite, object;
    Work work;
  } steps[] = {
      {"idle after start-up", false, false, {1, 0, 0}},
      {"a sprite: the 2-D layer cleared; the screen, at the window's size, is composed "
       "straight into it, the sprite's image alone writing the whole window (no clear)",
       true,
       false,
       {1, 2, 0}},
      {"the sprite gone: 2-D layer and window cleared once", false, false, {2, 0, 0}},
      {"idle", false, false, {1, 0, 0}},
      {"a 3-D object: multisampled, resolved for both targets; its image alone written into "
       "the window",
       false,
       true,
       {1, 2, 2}},
      {"the object gone: cleared on its textures, no resolve; the window cleared",
       false,
       false,
       {2, 0, 0}},
      {"idle again", false, false, {1, 0, 0}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    const Work work = frame(step.sprite, step.object);
    EXPECT_EQ(work.clears, step.work.clears);
    EXPECT_EQ(work.draws, step.work.draws);
    EXPECT_EQ(work.blits, step.work.blits);
  }
}

// A layer whose content went is cleared within its content box only while
// that box is a small part of the target: a boxed clear is drawn as a
// quad, which over most of the target costs more than clearing all of it.
// Either way the layer is transparent black again.
TEST_F(DrawManagerTest, ClearsTheContentBoxOnlyWhenItIsTheCheaperClear) {
  Layer* layer2d = DrawManager::Get2dLayer().layer;
  struct Case {
    const char* what;
    float x0, y0, x1, y1;
    bool boxed;
  } cases[] = {
      {"a sprite over a tenth of the screen: its box cleared", 100, 40, 200, 100, true},
      {"a sprite over most of the screen: the whole target cleared", 0, 0, 310, 170, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RectProbe sprite(c.x0, c.y0, c.x1, c.y1, 1, 1, 1);
    layer2d->Draw(&sprite);
    Frame();
    testing::GlCallRecorder recorder;
    Frame([&] { EXPECT_TRUE(PaintedBox(layer2d).IsEmpty()) << "content left behind"; });
    const std::vector<std::string> calls = recorder.Take();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "glScissor") > 0, c.boxed);
  }
}

// The near layer renders through the default layer's camera, also after
// game code gave the default view another camera.
TEST_F(DrawManagerTest, NearLayerSeesThroughTheDefaultCamera) {
  DrawManager::Layer3dHolder& layers = DrawManager::Get3dLayers();
  Frame();
  EXPECT_EQ(layers.nearLayer->view->camera, layers.defaultLayer->view->camera);
  Camera* other = layers.defaultLayer->scene->CreateCamera("another");
  layers.defaultLayer->view->camera = other;
  Frame();
  EXPECT_EQ(layers.nearLayer->view->camera, other);
}

// A quad over one half of the target (top or bottom) showing the colour of
// light slot 0 on its left and of slot 1 on its right.
class LightSlotProbe : public DrawerBase {
 public:
  LightSlotProbe(Shader* shader, bool top) : top_(top) { renderObject.shader = shader; }
  void Update() override {
    DrawerBase::Update();
    const float y0 = top_ ? 0.0f : -1.0f;
    const float y1 = top_ ? 1.0f : 0.0f;
    std::vector<SpriteVertex> v(4);
    const float corners[4][2] = {{-1, y1}, {-1, y0}, {1, y0}, {1, y1}};
    for (int i = 0; i < 4; ++i) {
      v[i].x = corners[i][0];
      v[i].y = corners[i][1];
    }
    auto* geometry = new Geometry(kPrimitiveTriangles, v, {0, 1, 2, 0, 2, 3});
    renderObject.ownedGeometry.reset(geometry);
    renderObject.geometry = geometry;
  }

 private:
  bool top_;
};

// Each 3-D layer is lit by the lights of both: the default scene sees the
// near scene's lights first, then its own; the near scene the default
// scene's first, then its own.
TEST_F(DrawManagerTest, ThreeDLayersShareTheirLights) {
  Renderer* renderer = Renderer::GetInstance();
  auto vertex = renderer->CreateVertexProgram(R"(#version 420
out gl_PerVertex { vec4 gl_Position; };
layout(location = 0) in vec4 aPosition;
uniform float uViewportFlipVertical;
layout(location = 0) out float vX;
void main() {
  gl_Position = vec4(aPosition.x, uViewportFlipVertical != 0.0 ? -aPosition.y : aPosition.y,
                     0.0, 1.0);
  vX = aPosition.x;
})",
                                              0);
  auto fragment = renderer->CreateFragmentProgram(R"(#version 420
struct LightParameter { vec4 param_1; mat4 param_2; };
uniform LightParameter uLights[4];
layout(location = 0) in float vX;
layout(location = 0) out vec4 oColor;
layout(location = 1) out vec4 oOverglow;
void main() {
  oColor = vec4(vX < 0.0 ? uLights[0].param_1.yzw : uLights[1].param_1.yzw, 1.0);
  oOverglow = vec4(0.0);
})",
                                                  0);
  Shader shader;
  shader.pipeline = renderer->CreateShader(vertex.get(), fragment.get());
  ASSERT_FALSE(shader.pipeline->IsBroken());

  DrawManager::Layer3dHolder& layers = DrawManager::Get3dLayers();
  Light* nearLight = layers.nearLayer->scene->CreateLight("near light");
  nearLight->color = {1.0f, 0.0f, 0.0f};
  LightSlotProbe top(&shader, true);
  LightSlotProbe bottom(&shader, false);
  layers.defaultLayer->Draw(&top);
  layers.nearLayer->Draw(&bottom);
  Frame([] {
    const int w = static_cast<int>(kDesignWidth);
    const int h = static_cast<int>(kDesignHeight);
    EXPECT_EQ(Rgb(ReadWindowPixel(w / 4, h * 3 / 4)), kRed) << "default scene, slot 0";
    EXPECT_EQ(Rgb(ReadWindowPixel(w * 3 / 4, h * 3 / 4)), kWhite) << "default scene, slot 1";
    EXPECT_EQ(Rgb(ReadWindowPixel(w / 4, h / 4)), kWhite) << "near scene, slot 0";
    EXPECT_EQ(Rgb(ReadWindowPixel(w * 3 / 4, h / 4)), kRed) << "near scene, slot 1";
  });
}

// Child managers step after the scenes and draw first, in registration
// order; removal keeps the order of the rest.
TEST_F(DrawManagerTest, ChildManagersStepAndDrawInOrder) {
  struct Child : IChildManager {
    Child(std::vector<std::string>* log, std::string name) : log(log), name(std::move(name)) {}
    void Update(float) override { log->push_back(name + " update"); }
    void Draw() override { log->push_back(name + " draw"); }
    std::vector<std::string>* log;
    std::string name;
  };
  std::vector<std::string> log;
  Child a(&log, "a"), b(&log, "b"), c(&log, "c");
  DrawManager::AddChildManager(&a);
  DrawManager::AddChildManager(&b);
  DrawManager::AddChildManager(&c);
  DrawManager::RemoveChildManager(&b);
  DrawManager::RemoveChildManager(&b);  // absent: nothing
  Frame();
  EXPECT_EQ(log, (std::vector<std::string>{"a update", "c update", "a draw", "c draw"}));
  DrawManager::RemoveChildManager(&a);
  DrawManager::RemoveChildManager(&c);
}

// The five default layers as the rest of the engine reads them.
TEST_F(DrawManagerTest, DefaultLayersAreBuiltForTheScreenSize) {
  struct Expect {
    const char* what;
    Layer* layer;
    const char* scene;
    int sortMode;
    uint32_t colors;  // 0: the window
    bool depth;
    bool stencil;
    uint32_t multisample;
  } expects[] = {
      {"3-D default", DrawManager::Get3dLayers().defaultLayer, "3DDefaultScene", 1, 2, true, true,
       3},
      {"3-D near", DrawManager::Get3dLayers().nearLayer, "3DNearDefaultScene", 1, 2, true, true, 3},
      {"2-D", DrawManager::Get2dLayer().layer, "2DScene", 0, 1, true, true, 0},
      {"screen", DrawManager::GetScreenLayers().layer, "ScreenScene", 0, 1, false, true, 0},
      {"display", DrawManager::GetDisplayLayer().layer, "DisplayScene", 0, 0, false, false, 0},
  };
  for (const Expect& e : expects) {
    SCOPED_TRACE(e.what);
    ASSERT_NE(e.layer, nullptr);
    ASSERT_NE(e.layer->scene, nullptr);
    ASSERT_NE(e.layer->view, nullptr);
    EXPECT_EQ(e.layer->scene->GetName(), e.scene);
    EXPECT_EQ(e.layer->scene->sortMode, e.sortMode);
    EXPECT_EQ(e.layer->view->scene, e.layer->scene);
    EXPECT_EQ(e.layer->view->viewport[2], kDesignWidth);
    EXPECT_EQ(e.layer->view->viewport[3], kDesignHeight);
    DeviceFrameBuffer* fb = e.layer->view->GetFrameBuffer();
    if (e.colors == 0) {
      EXPECT_EQ(fb, nullptr);
      continue;
    }
    ASSERT_NE(fb, nullptr);
    const FrameBufferDescription& d = fb->GetDescription();
    EXPECT_EQ(d.width, kDesignWidth);
    EXPECT_EQ(d.height, kDesignHeight);
    EXPECT_EQ(d.colorCount, e.colors);
    EXPECT_EQ(d.depth, e.depth);
    EXPECT_EQ(d.stencil, e.stencil);
    EXPECT_EQ(d.multisample, e.multisample);
  }
  EXPECT_EQ(DrawManager::GetDisplayLayer().view, DrawManager::GetDisplayLayer().layer->view);
  EXPECT_EQ(DrawManager::GetScreenLayers().antiAliasLayer, nullptr);

  Camera* camera3d = DrawManager::Get3dLayers().defaultLayer->view->camera;
  ASSERT_NE(camera3d, nullptr);
  EXPECT_EQ(camera3d->projection, Camera::kPerspective);
  camera3d->RefreshWorldTransform();
  EXPECT_EQ(camera3d->worldPosition.z, 200.0f);
  EXPECT_NE(DrawManager::Get3dLayers().defaultLayer->scene->FindLight("3DSceneDefaultLight"),
            nullptr);
  EXPECT_EQ(DrawManager::Get3dLayers().nearLayer->scene->cameras.size(), 0u);
  Camera* camera2d = DrawManager::Get2dLayer().layer->view->camera;
  EXPECT_EQ(camera2d->projection, Camera::kOrthographic);
  EXPECT_EQ(camera2d->rect, (math::Rect{0, 0, kDesignWidth, kDesignHeight}));

  // A second start with another size changes nothing.
  EXPECT_TRUE(DrawManager::Initialize(window_->GetHandle(), {64, 64}));
  EXPECT_EQ(DrawManager::GetScreenSize().width, kDesignWidth);
}

// The display rectangle of each fit mode (left, bottom, right, top).
TEST_F(DrawManagerTest, WindowFitModesPlaceTheDisplayViewport) {
  DrawManager::Finalize();
  ASSERT_TRUE(DrawManager::Initialize(window_->GetHandle(), {1280, 720}));
  struct Case {
    const char* what;
    float windowWidth, windowHeight, aspect;
    int fitMode;
    std::array<float, 4> rect;
  } cases[] = {
      {"fit, wider window", 1920, 1200, 1.0f, 1, {0, 60, 1920, 1140}},
      {"fit, taller window", 1000, 1000, 1.0f, 1, {0, 218.75f, 1000, 781.25f}},
      {"fit, wide pixels", 1280, 720, 2.0f, 1, {320, 0, 960, 720}},
      {"fit, tall pixels", 1280, 720, 0.5f, 1, {0, 180, 1280, 540}},
      {"unscaled at the upper left", 1920, 1200, 1.0f, 0, {0, 480, 1280, 1200}},
      {"other modes keep the placement", 500, 500, 1.0f, 2, {0, 480, 1280, 1200}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DrawManager::SetPixelAspect(c.aspect);
    DrawManager::SetWindowSize({c.windowWidth, c.windowHeight}, c.fitMode);
    const float* v = DrawManager::GetDisplayLayer().view->viewport;
    EXPECT_EQ((std::array<float, 4>{v[0], v[1], v[2], v[3]}), c.rect);
    EXPECT_EQ(DrawManager::GetWindowSize().width, c.windowWidth);
  }
}

// The draw manager knows the window's size from the start, before the
// window reports any change of it; the display stays where it was built.
TEST(DrawManagerStateTest, TheWindowSizeIsKnownFromInitialize) {
  Window window(200, 120, "window size");
  ASSERT_NE(window.GetHandle(), nullptr);
  if (!DrawManager::Initialize(window.GetHandle(), {kDesignWidth, kDesignHeight})) {
    DrawManager::Finalize();
    GTEST_SKIP() << "no graphics device";
  }
  EXPECT_EQ(DrawManager::GetWindowSize().width, 200.0f);
  EXPECT_EQ(DrawManager::GetWindowSize().height, 120.0f);
  EXPECT_EQ(DrawManager::GetDisplayLayer().view->viewport[2], kDesignWidth);
  EXPECT_EQ(DrawManager::GetDisplayLayer().view->viewport[3], kDesignHeight);
  DrawManager::Finalize();
}

TEST(DrawManagerStateTest, WindowSizeIsIgnoredBeforeInitialize) {
  ASSERT_FALSE(DrawManager::IsInitialized());
  const math::Size2 before = DrawManager::GetWindowSize();
  DrawManager::SetWindowSize({1234, 567}, 1);
  EXPECT_EQ(DrawManager::GetWindowSize().width, before.width);
  // Frames without graphics only step and draw the child managers.
  DrawManager::Update(0.0f);
  DrawManager::DrawAndEndFrame();
}

// Requested, an off-screen layer renders its scene into its texture; the
// camera shows exactly the requested rectangle of the design area. Without
// a request it is not drawn again.
TEST_F(DrawManagerTest, OffscreenLayerRendersItsRectangleOnRequest) {
  OffscreenLayer* offscreen = OffscreenLayer::Create(100, 50, 300, 150, false, false);
  RectProbe rect(150, 75, 250, 125, 1, 0, 0);  // the middle of the rectangle
  offscreen->GetLayer()->Draw(&rect);
  offscreen->RequestDraw();
  Frame();
  ASSERT_NE(offscreen->GetTexture(), nullptr);
  DeviceTexture* texture = offscreen->GetTexture()->Get();
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->GetWidth(), 200);
  EXPECT_EQ(texture->GetHeight(), 100);
  const struct {
    int x, y;
    Pixel expected;
  } texels[] = {
      {100, 50, {255, 0, 0, 255}},  // centre
      {52, 27, {255, 0, 0, 255}},   // just inside the top-left corner
      {147, 72, {255, 0, 0, 255}},  // just inside the bottom-right corner
      {47, 50, {0, 0, 0, 0}},       // left of the rectangle
      {100, 22, {0, 0, 0, 0}},      // above it
      {100, 78, {0, 0, 0, 0}},      // below it
  };
  for (const auto& t : texels) {
    EXPECT_EQ(Texel(texture, t.x, t.y), t.expected) << t.x << "," << t.y;
  }
  // Not requested: not drawn (a render would mark the texture changed).
  auto* gl = dynamic_cast<GlTexture*>(texture);
  ASSERT_NE(gl, nullptr);
  EXPECT_FALSE(gl->ArePixelsStale());
  Frame();
  EXPECT_FALSE(gl->ArePixelsStale());
  offscreen->RequestDraw();
  Frame();
  EXPECT_TRUE(gl->ArePixelsStale());
  OffscreenLayer::Release(offscreen);
}

// A released layer lives through the end of its frame and the next one
// and is deleted at the end of the second frame after; a layer released in
// the frame it was requested in is still drawn then.
TEST_F(DrawManagerTest, ReleasedOffscreenLayersGoTwoFramesLater) {
  const size_t base = OffscreenLayer::GetLiveCount();
  const size_t layers = Layer::GetLayers().size();
  const size_t views = View::GetViews().size();
  OffscreenLayer* offscreen = OffscreenLayer::Create(0, 0, 16, 16, true, true);
  EXPECT_EQ(Layer::GetLayers().size(), layers + 1);
  EXPECT_EQ(View::GetViews().size(), views + 1);
  RectProbe rect(0, 0, 16, 16, 0, 1, 0);
  offscreen->GetLayer()->Draw(&rect);
  offscreen->RequestDraw();
  OffscreenLayer::Release(offscreen);
  TexturePtr texture;
  Frame([&] { texture = offscreen->GetSharedTexture(); });
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(OffscreenLayer::GetLiveCount(), base + 1);
  Frame();
  EXPECT_EQ(OffscreenLayer::GetLiveCount(), base + 1);
  Frame();
  EXPECT_EQ(OffscreenLayer::GetLiveCount(), base);
  EXPECT_EQ(Layer::GetLayers().size(), layers);
  EXPECT_EQ(View::GetViews().size(), views);
  // It was drawn in its release frame: the texture that outlived it shows
  // the rectangle.
  EXPECT_EQ(Texel(texture->Get(), 8, 8), (Pixel{0, 255, 0, 255}));
}

// Every call hands out another owner of the one texture: dropping owners
// in any order, before or after the layer goes, frees it exactly once.
TEST_F(DrawManagerTest, SharedTextureCallsAreOwnersOfOneTexture) {
  OffscreenLayer* offscreen = OffscreenLayer::Create(0, 0, 8, 8, false, false);
  RectProbe rect(0, 0, 8, 8, 0, 0, 1);
  offscreen->GetLayer()->Draw(&rect);
  offscreen->RequestDraw();
  Frame();
  TexturePtr first = offscreen->GetSharedTexture();
  TexturePtr second = offscreen->GetSharedTexture();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, second);
  EXPECT_EQ(first.get(), offscreen->GetTexture());
  std::weak_ptr<Texture> watch = first;

  // The next draw takes the texture out of the layer's frame buffer; the
  // owners keep it.
  offscreen->GetLayer()->Draw(&rect);
  offscreen->RequestDraw();
  Frame();
  EXPECT_EQ(offscreen->GetTexture(), nullptr);
  EXPECT_EQ(offscreen->GetSharedTexture(), first);
  OffscreenLayer::Release(offscreen);
  for (int i = 0; i < 3; ++i) Frame();
  first.reset();
  ASSERT_FALSE(watch.expired());
  EXPECT_EQ(Texel(second->Get(), 4, 4), (Pixel{0, 0, 255, 255}));
  second.reset();
  EXPECT_TRUE(watch.expired());
}

// Rebuilding the screen layer replaces it: the old layer, view and frame
// buffer go at once, the old scene at the next update, and the new layer's
// image shows from the next frame (through the display, or composed
// straight into the window at its size).
TEST_F(DrawManagerTest, RebuildingTheScreenLayerFreesThePreviousOne) {
  Frame();
  const size_t layers = Layer::GetLayers().size();
  const size_t views = View::GetViews().size();
  const size_t scenes = Scene::GetLiveScenes().size();
  for (int size : {160, 320}) {
    Layer* old = DrawManager::GetScreenLayers().layer;
    std::weak_ptr<Texture> oldImage = old->view->GetFrameBuffer()->GetColorTexture(0);
    DrawManager::BuildScreenLayer({static_cast<float>(size), size * 9.0f / 16.0f});
    Layer* screen = DrawManager::GetScreenLayers().layer;
    ASSERT_NE(screen, old);
    EXPECT_TRUE(oldImage.expired());
    EXPECT_EQ(Layer::GetLayers().size(), layers);
    EXPECT_EQ(View::GetViews().size(), views);
    EXPECT_EQ(screen->view->GetFrameBuffer()->GetDescription().width, size);
    screen->view->clearColor[0] = 1.0f;
    screen->view->clearColor[3] = 1.0f;
    Frame([] { EXPECT_EQ(Rgb(ReadWindowPixel(160, 90)), kRed); });
    EXPECT_EQ(Scene::GetLiveScenes().size(), scenes);
    // At the window's size the screen is composed straight into it.
    const bool windowSize = static_cast<float>(size) == kDesignWidth;
    EXPECT_EQ(DrawManager::GetScreenLayers().inWindow, windowSize);
    if (!windowSize) {
      EXPECT_EQ(DrawManager::GetDisplayLayer().quad.textureBinding.texture,
                screen->view->GetFrameBuffer()->GetColorTexture(0).get());
    }
  }
}

// Shutdown takes down every layer, view, scene, off-screen layer (also
// ones waiting in the ring or the queue), shader and the device.
TEST_F(DrawManagerTest, FinalizeLeavesNothingAlive) {
  OffscreenLayer* released = OffscreenLayer::Create(0, 0, 8, 8, false, false);
  OffscreenLayer::Release(released);
  OffscreenLayer* queued = OffscreenLayer::Create(0, 0, 8, 8, false, false);
  queued->RequestDraw();
  OffscreenLayer::Release(queued);
  RectProbe rect(0, 0, 8, 8, 1, 1, 1);
  DrawManager::Get2dLayer().layer->Draw(&rect);
  Frame();
  new Scene("queued scene");
  white_.reset();
  DrawManager::Finalize();
  EXPECT_FALSE(DrawManager::IsInitialized());
  EXPECT_EQ(OffscreenLayer::GetLiveCount(), 0u);
  EXPECT_EQ(OffscreenLayer::GetQueuedCount(), 0u);
  EXPECT_TRUE(Layer::GetLayers().empty());
  EXPECT_TRUE(View::GetViews().empty());
  EXPECT_TRUE(Scene::GetLiveScenes().empty());
  EXPECT_EQ(Scene::GetPendingAddCount(), 0u);
  EXPECT_EQ(Scene::GetPendingDeleteCount(), 0u);
  EXPECT_EQ(GetBuiltinShader(BuiltinShaderSlot::kFullScreenQuad), nullptr);
  EXPECT_EQ(Renderer::GetInstance(), nullptr);
  EXPECT_EQ(DrawManager::Get2dLayer().layer, nullptr);
  EXPECT_EQ(DrawManager::GetScreenLayers().layer, nullptr);
  EXPECT_EQ(DrawManager::GetDisplayLayer().view, nullptr);
  EXPECT_EQ(DrawManager::GetNullLayer().layer, nullptr);
  EXPECT_EQ(DrawManager::Get3dLayers().defaultChain.GetOutputLayer(), nullptr);
  // The holders' quads keep nothing of the old device.
  EXPECT_EQ(DrawManager::GetDisplayLayer().quad.renderObject.geometry, nullptr);
  EXPECT_EQ(DrawManager::GetDisplayLayer().quad.renderObject.shader, nullptr);
  DrawManager::Finalize();  // twice: nothing

  // Graphics start again on the same window and draw.
  ASSERT_TRUE(DrawManager::Initialize(window_->GetHandle(), {kDesignWidth, kDesignHeight}));
  DrawManager::SetWindowSize({kDesignWidth, kDesignHeight}, 1);
  DrawManager::GetScreenLayers().layer->view->clearColor[1] = 1.0f;
  DrawManager::GetScreenLayers().layer->view->clearColor[3] = 1.0f;
  Frame([] { EXPECT_EQ(Rgb(ReadWindowPixel(10, 10)), kGreen); });
}

// Layers and views on their own: the lists, destruction of unlisted
// objects, and a layer without view drawing nothing.
TEST_F(DrawManagerTest, LayerAndViewLists) {
  const size_t layers = Layer::GetLayers().size();
  Layer* layer = Layer::Create();
  EXPECT_EQ(Layer::GetLayers().back(), layer);
  EXPECT_EQ(layer->blendMode, 1);
  EXPECT_EQ(layer->cornerColors.mode, 1);
  EXPECT_EQ(layer->cornerColors.colors[2][3], 1.0f);
  EXPECT_TRUE(layer->GetLights().empty());
  EXPECT_TRUE(layer->GetFrameLights().empty());
  layer->Render(Renderer::GetInstance());  // no view: nothing
  Layer::Destroy(layer);
  EXPECT_EQ(Layer::GetLayers().size(), layers);
  Layer::Destroy(layer);  // no longer listed: nothing

  View* view = View::Create("v");
  View::Destroy(view);
  View::Destroy(view);  // no longer listed: left alone
  View::Destroy(nullptr);
}

TEST(GeometryTest, SpriteVerticesAndSixteenBitIndices) {
  const VertexLayout& layout = GetSpriteVertexLayout();
  ASSERT_EQ(layout.count, 3u);
  EXPECT_EQ(layout.stride, 36u);
  const struct {
    uint8_t count, offset, semantic;
  } attributes[] = {{3, 0, 0}, {4, 12, 3}, {2, 28, 8}};
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(layout.attributes[i].count, attributes[i].count);
    EXPECT_EQ(layout.attributes[i].offset, attributes[i].offset);
    EXPECT_EQ(layout.attributes[i].semantic, attributes[i].semantic);
    EXPECT_EQ(layout.attributes[i].type, kVertexElementFloat);
  }
  // Without a device the description is kept and no buffers exist.
  std::unique_ptr<Geometry> geometry(new Geometry(kPrimitiveTriangles, std::vector<SpriteVertex>(8),
                                                  {0, 1, 2, 2, 1, 3, 4, 5, 6}, nullptr));
  EXPECT_EQ(geometry->primitive, kPrimitiveTriangles);
  EXPECT_EQ(geometry->vertexCount, 8u);
  EXPECT_EQ(geometry->stride, 36u);
  EXPECT_EQ(geometry->indexCount, 9u);
  EXPECT_EQ(geometry->indexSize, 2u);
  EXPECT_EQ(geometry->layout.hash, layout.hash);
  EXPECT_EQ(geometry->vertexBuffer, nullptr);
  std::unique_ptr<Geometry> empty(new Geometry(kPrimitiveLines, {}, {}, nullptr));
  EXPECT_EQ(empty->vertexCount, 0u);
  EXPECT_EQ(empty->indexCount, 0u);
  EXPECT_EQ(empty->indexSize, 2u);
}

// The correction applied to a premultiplied row colour (r, g, b, a).
std::array<float, 4> Corrected(const ColorCorrectionParameter& p, std::array<float, 4> c) {
  const math::Matrix4x4 m = ColorCorrectionMatrix(p);
  std::array<float, 4> out{};
  for (int col = 0; col < 4; ++col) {
    for (int row = 0; row < 4; ++row) out[col] += c[row] * m(row, col);
  }
  return out;
}

TEST(ColorCorrectionTest, TermsAct) {
  auto with = [](auto change) {
    ColorCorrectionParameter p;
    p.enable = true;
    change(p);
    return p;
  };
  const std::array<float, 4> c{0.2f, 0.4f, 0.6f, 1.0f};
  struct Case {
    const char* what;
    ColorCorrectionParameter p;
    std::array<float, 4> expected;
  } cases[] = {
      {"off", ColorCorrectionParameter{.negative = true}, c},
      {"neutral", with([](auto&) {}), c},
      {"negative", with([](auto& p) { p.negative = true; }), {0.8f, 0.6f, 0.4f, 1.0f}},
      {"brightness", with([](auto& p) { p.brightness = 0.5f; }), {0.1f, 0.2f, 0.3f, 1.0f}},
      {"contrast about mid-grey",
       with([](auto& p) { p.contrast = 0.0f; }),
       {0.5f, 0.5f, 0.5f, 1.0f}},
      {"monochrome", with([](auto& p) { p.monochrome = true; }), {0.363f, 0.363f, 0.363f, 1.0f}},
      {"colour factor last",
       with([](auto& p) {
         p.negative = true;
         p.color = {0.5f, 1.0f, 0.0f};
       }),
       {0.4f, 0.6f, 0.0f, 1.0f}},
      {"hue turns a third round",
       with([](auto& p) { p.hue = 2.0943951f; }),
       {0.6f, 0.2f, 0.4f, 1.0f}},
  };
  for (const Case& k : cases) {
    const std::array<float, 4> got = Corrected(k.p, c);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], k.expected[i], 1e-5f) << k.what << " " << i;
  }
}

}  // namespace
}  // namespace dav
