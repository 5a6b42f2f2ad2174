// Cameras on the device: a scene drawn through its camera puts an object
// where the camera's view and projection say, following the camera's
// place in the node tree.

#include <gtest/gtest.h>

#include <memory>

#include "engine/drawer/drawerbase.h"
#include "engine/renderer/testsupport/gltestsupport.h"
#include "engine/scenegraph/camera.h"
#include "engine/scenegraph/scene.h"
#include "engine/shaders/uniformsetters.h"

namespace dav {
namespace {

const char* const kVertexSource = R"(#version 450
layout(location = 0) in vec3 aPosition;
uniform mat4 uModelViewProj;
void main() { gl_Position = vec4(aPosition, 1.0) * uModelViewProj; }
)";

const char* const kFragmentSource = R"(#version 450
layout(location = 0) out vec4 oColor;
layout(location = 1) out vec4 oOverglow;
void main() {
  oColor = vec4(1.0);
  oOverglow = vec4(0.0);
}
)";

class SquareDrawer final : public DrawerBase {
 public:
  SquareDrawer(const GeometryPtr& geometry, Shader* shader) {
    renderObject.ownedGeometry = geometry;
    renderObject.geometry = geometry.get();
    renderObject.shader = shader;
    renderObject.renderState.m_cull_face_enable = false;
    renderObject.renderState.m_depth_test_enable = false;
    SetBlendMode(0);
  }
};

class CameraDrawTest : public testing::GlRendererTest {
 protected:
  void SetUp() override {
    GlRendererTest::SetUp();
    if (HasFatalFailure()) return;
    InstallUniformSetters();
    vertex_ = renderer_->CreateVertexProgram(kVertexSource, 0);
    fragment_ = renderer_->CreateFragmentProgram(kFragmentSource, 0);
    shader_.pipeline = renderer_->CreateShader(vertex_.get(), fragment_.get());
    ASSERT_FALSE(shader_.pipeline->IsBroken());
    // A unit square around the node's origin.
    const float vertices[] = {-0.5f, -0.5f, 0, 0.5f, -0.5f, 0, -0.5f, 0.5f, 0, 0.5f, 0.5f, 0};
    const uint16_t indices[] = {0, 1, 2, 2, 1, 3};
    geometry_.reset(new Geometry);
    ASSERT_TRUE(geometry_->Build(kPrimitiveTriangles, GetPositionVertexLayout(), vertices, 4,
                                 indices, 6, 2, renderer_));
    scene_ = new Scene("camera draw test");
    Scene::UpdateAll(0.0f);
  }
  void TearDown() override {
    renderer_->SetCamera(nullptr);
    Scene::DeleteLater(scene_);
    Scene::UpdateAll(0.0f);
    geometry_.reset();
    shader_.pipeline.reset();
    fragment_.reset();
    vertex_.reset();
    SetUniformSetterTable(nullptr, 0);
    GlRendererTest::TearDown();
  }

  // Draws the square at `at` through the scene's renderer camera.
  void DrawSquareAt(const math::Vector3& at) {
    SquareDrawer drawer(geometry_, &shader_);
    drawer.renderObject.SetPosition(at);
    drawer.Draw(nullptr, scene_);
    const float black[4] = {0, 0, 0, 1};
    renderer_->SetClearColor(black);
    renderer_->Clear(kClearColor);
    scene_->Render(renderer_);
    EndFrameRenderCore(false);
  }

  static bool Lit(int x, int y) { return testing::ReadPixel(x, y)[0] > 128; }

  std::unique_ptr<CgProgram> vertex_;
  std::unique_ptr<CgProgram> fragment_;
  Shader shader_;
  GeometryPtr geometry_;
  Scene* scene_ = nullptr;
};

// Pixel positions (from the bottom left of the 64 x 48 window) where the
// square must and must not show.
TEST_F(CameraDrawTest, ObjectsAppearWhereTheCameraProjectsThem) {
  RenderNode* rig = new RenderNode;
  scene_->nodes.emplace("rig", rig);
  scene_->GetRoot()->AddChild(rig);
  Camera* camera = scene_->CreateCamera("eye", rig);
  camera->aspect = 64.0f / 48.0f;
  camera->SetPosition({0, 0, 10});
  renderer_->SetCamera(camera);

  // At distance 10 the view spans 10 tan(pi / 8) = 4.14 units up and 5.52
  // to the right: (2, 1) lands at pixel (43.6, 29.8).
  DrawSquareAt({2, 1, 0});
  EXPECT_TRUE(Lit(43, 29));
  EXPECT_FALSE(Lit(20, 18));
  EXPECT_FALSE(Lit(32, 24));

  // Moving the rig moves the camera with it: the square is now centred.
  rig->SetPosition({2, 1, 0});
  DrawSquareAt({2, 1, 0});
  EXPECT_TRUE(Lit(32, 24));
  EXPECT_FALSE(Lit(43, 29));

  // Half a turn of the rig: the camera stands behind the square, looking
  // back at it, so left and right swap.
  rig->SetTransform({0, 0, 0}, {0, 1, 0, 0}, {1, 1, 1});
  DrawSquareAt({2, 1, 0});
  EXPECT_TRUE(Lit(20, 29));
  EXPECT_FALSE(Lit(43, 29));

  // Orthographic over (-8, -6) .. (8, 6), y down: 4 pixels per unit.
  rig->SetTransform({0, 0, 0}, math::Quaternion::Identity(), {1, 1, 1});
  camera->projection = Camera::kOrthographic;
  camera->rect = {-8, -6, 8, 6};
  camera->Invalidate();
  DrawSquareAt({4, 3, 0});
  EXPECT_TRUE(Lit(48, 36));
  EXPECT_FALSE(Lit(16, 12));
}

}  // namespace
}  // namespace dav
