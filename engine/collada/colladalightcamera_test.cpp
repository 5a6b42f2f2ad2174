// COLLADA lights and cameras: kinds, colours, attenuation and the tool's
// light extras; fields of view, clip planes and projection kind.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/collada/testsupport/colladatestsupport.h"
#include "engine/scenegraph/camera.h"
#include "engine/scenegraph/light.h"
#include "native/testsupport/logcapture.h"

namespace dav {
namespace {

using testing::ColladaDocument;
using testing::ImportedScene;
using testing::VisualScene;

TEST(ColladaLight, LightsTakeTheirKindColourAndTheToolsParameters) {
  const std::string lights =
      "<library_lights>"
      "<light id=\"lamp\"><technique_common><point><color>1 0.5 0.25</color>"
      "<constant_attenuation>1</constant_attenuation><linear_attenuation>0.1"
      "</linear_attenuation><quadratic_attenuation>0.01</quadratic_attenuation></point>"
      "</technique_common><extra><technique profile=\"MAX3D\"><decay_type>2</decay_type>"
      "<intensity> 2.5x</intensity><use_far_attenuation>1</use_far_attenuation>"
      "<far_attenuation_end>+80</far_attenuation_end><decay_start>nonsense</decay_start>"
      "</technique></extra></light>"
      "<light id=\"torch\"><technique_common><spot><color>1 1 1</color>"
      "<falloff_angle>45</falloff_angle></spot></technique_common><extra>"
      "<technique profile=\"MAYA\"><outer_cone>60</outer_cone></technique></extra></light>"
      "<light id=\"sky\"><technique_common><ambient><color>0.2 0.3 0.4</color></ambient>"
      "</technique_common></light>"
      "<light id=\"sun\"><technique_common><directional><color>1 1 0.9</color></directional>"
      "</technique_common></light></library_lights>";
  ImportedScene scene(ColladaDocument(
      lights + VisualScene("<node id=\"a\"><instance_light url=\"#lamp\"/>"
                           "<instance_light url=\"#torch\"/><instance_light url=\"#sky\"/>"
                           "<instance_light url=\"#sun\"/></node>"
                           "<node id=\"b\"><instance_light url=\"#sky\"/></node>")));
  ASSERT_TRUE(scene);
  ASSERT_EQ(scene->lights.size(), 4u);

  const Light& lamp = *scene->FindLight("lamp");
  EXPECT_EQ(lamp.type, Light::kPoint);
  EXPECT_EQ(lamp.color, (ColorRGB{1.0f, 0.5f, 0.25f}));
  // The decay type overrides the common attenuation.
  EXPECT_EQ(lamp.constantAttenuation, 1.0f);
  EXPECT_EQ(lamp.linearAttenuation, 0.0f);
  EXPECT_EQ(lamp.quadraticAttenuation, 1.0f);
  EXPECT_EQ(lamp.intensity, 2.5f);
  EXPECT_TRUE(lamp.useFarAttenuation);
  EXPECT_EQ(lamp.farAttenuationEnd, 80.0f);
  EXPECT_EQ(lamp.decayStart, 0.0f) << "no leading number reads as 0";
  EXPECT_EQ(lamp.direction, (math::Vector3{0.0f, -1.0f, 0.0f}));
  EXPECT_EQ(lamp.upDirection, (math::Vector3{0.0f, 0.0f, -1.0f}));
  EXPECT_EQ(lamp.GetParent(), scene->FindNode("a"));

  const Light& torch = *scene->FindLight("torch");
  EXPECT_EQ(torch.type, Light::kSpot);
  EXPECT_NEAR(torch.innerConeAngle, 0.7854f, 1e-4f);
  EXPECT_NEAR(torch.outerConeAngle, 1.0472f, 1e-4f);

  const Light& sky = *scene->FindLight("sky");
  EXPECT_EQ(sky.type, Light::kAmbient);
  EXPECT_EQ(sky.color, (ColorRGB{0.2f, 0.3f, 0.4f}));
  EXPECT_EQ(sky.GetParent(), scene->FindNode("b")) << "the same light, moved";
  EXPECT_EQ(scene->FindLight("sun")->type, Light::kDirectional);
}

TEST(ColladaCamera, FieldsOfViewAndClipPlanesFollowTheOptics) {
  const Camera defaults;
  struct Case {
    const char* what;
    const char* optics;
    float fovY, aspect, nearPlane, farPlane;
    const char* message;
  } cases[] = {
      {"both angles", "<perspective><xfov>60</xfov><yfov>45</yfov></perspective>", 0.785398f,
       1.393847f, 1.0f, defaults.farPlane, nullptr},
      {"only xfov", "<perspective><xfov>90</xfov></perspective>", 1.024779f, defaults.aspect, 1.0f,
       defaults.farPlane, nullptr},
      {"only yfov, with planes",
       "<perspective><yfov>50</yfov><znear>5</znear><zfar>500</zfar></perspective>", 0.872665f,
       defaults.aspect, 5.0f, 500.0f, nullptr},
      {"a near plane below 1",
       "<perspective><yfov>50</yfov><znear>0.1</znear><zfar>10</zfar></perspective>", 0.872665f,
       defaults.aspect, 1.0f, 10.0f, nullptr},
      {"orthographic",
       "<orthographic><xmag>2</xmag><ymag>2</ymag><znear>0.5</znear><zfar>50</zfar>"
       "</orthographic>",
       defaults.fovY, defaults.aspect, 1.0f, 50.0f, nullptr},
      {"a zero angle", "<perspective><yfov>0</yfov><znear>2</znear></perspective>", defaults.fovY,
       defaults.aspect, 2.0f, defaults.farPlane,
       "## dav::collada::ImportCamera - field of view of camera \"eye\" gives no usable "
       "projection: the defaults are kept\n"},
      {"a plane that is no number", "<perspective><yfov>50</yfov><zfar>INF</zfar></perspective>",
       0.872665f, defaults.aspect, 1.0f, defaults.farPlane,
       "## dav::collada::ImportCamera - <zfar> of \"eye\" is not a finite number: ignored\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    native::testing::LogCapture log;
    ImportedScene scene(ColladaDocument(
        std::string("<library_cameras><camera id=\"eye\"><optics><technique_common>") + c.optics +
        "</technique_common></optics></camera></library_cameras>" +
        VisualScene("<node id=\"head\"><instance_camera url=\"#eye\"/></node>")));
    ASSERT_TRUE(scene);
    const Camera* camera = scene->FindCamera("eye");
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->projection, Camera::kPerspective);
    EXPECT_NEAR(camera->fovY, c.fovY, 1e-5f);
    EXPECT_NEAR(camera->aspect, c.aspect, 1e-5f);
    EXPECT_EQ(camera->nearPlane, c.nearPlane);
    EXPECT_EQ(camera->farPlane, c.farPlane);
    EXPECT_EQ(camera->lookDirection, (math::Vector3{0.0f, -1.0f, 0.0f}));
    EXPECT_EQ(camera->upDirection, (math::Vector3{0.0f, 0.0f, -1.0f}));
    EXPECT_TRUE(camera->matricesDirty);
    EXPECT_EQ(camera->GetParent(), scene->FindNode("head"));
    if (c.message != nullptr) {
      EXPECT_TRUE(log.Contains(c.message)) << log.Text();
    }
  }
}

}  // namespace
}  // namespace dav
