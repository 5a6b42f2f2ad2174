// COLLADA nodes: a whole visual scene as a node tree with its transforms,
// meshes, lights and cameras, imported once per id whatever instances it.

#include <gtest/gtest.h>

#include <string>

#include "engine/collada/testsupport/colladatestsupport.h"
#include "engine/scenegraph/camera.h"
#include "engine/scenegraph/light.h"
#include "engine/scenegraph/renderobject.h"
#include "native/testsupport/logcapture.h"

namespace dav {
namespace {

using testing::ColladaDocument;
using testing::ImportedScene;
using testing::TriangleGeometry;
using testing::VisualScene;

// Rows of a column-vector translation by (1, 2, 3).
constexpr char kMove123[] = "1 0 0 1 0 1 0 2 0 0 1 3 0 0 0 1";

std::string ChildNames(const RenderNode* node, const Scene* scene) {
  std::string names;
  for (const RenderNode* child = node->GetFirstChild(); child; child = child->GetNextSibling()) {
    std::string name = "?";
    for (const auto& [key, value] : scene->nodes) {
      if (value == child) name = "node:" + key;
    }
    for (const auto& [key, value] : scene->lights) {
      if (value == child) name = "light:" + key;
    }
    for (const auto& [key, value] : scene->cameras) {
      if (value == child) name = "camera:" + key;
    }
    for (const auto& [key, value] : scene->renderObjectNames) {
      if (value == child) name = "object:" + key;
    }
    names += (names.empty() ? "" : " ") + name;
  }
  return names;
}

TEST(ColladaNode, AVisualSceneImportsAsANodeTreeWithMeshesLightsAndCameras) {
  const std::string libraries =
      TriangleGeometry("tri", "0 0 0 1 0 0 0 1 0", 1, "0 1 2") +
      "<library_lights><light id=\"lamp\"><technique_common><point><color>1 1 1</color>"
      "</point></technique_common></light></library_lights>"
      "<library_cameras><camera id=\"eye\"><optics><technique_common><perspective>"
      "<yfov>40</yfov></perspective></technique_common></optics></camera></library_cameras>"
      "<library_nodes><node id=\"wheel\"><instance_geometry url=\"#tri\"/></node>"
      "</library_nodes>";
  const std::string nodes = std::string("<node id=\"body\"><matrix sid=\"transform\">") + kMove123 +
                            "</matrix><translate sid=\"t\">5 5 5</translate>"
                            "<instance_camera url=\"#eye\"/><instance_light url=\"#lamp\"/>"
                            "<instance_light url=\"#nowhere\"/>"
                            "<node id=\"arm\"><translate>1 2 3</translate><rotate>0 0 1 90</rotate>"
                            "<instance_node url=\"#wheel\"/></node>"
                            "<instance_node url=\"#wheel\"/></node>"
                            "<node id=\"cart\"><instance_node url=\"#wheel\"/></node>"
                            "<node><instance_geometry url=\"#tri\"/></node>"
                            "<node><node id=\"hidden\"/></node>";
  native::testing::LogCapture log;
  ImportedScene scene(ColladaDocument(libraries + VisualScene(nodes)));
  ASSERT_TRUE(scene);

  RenderNode* root = scene->GetRoot();
  EXPECT_EQ(ChildNames(root, scene.get()), "node:body node:cart node:");
  RenderNode* body = scene->FindNode("body");
  EXPECT_EQ(ChildNames(body, scene.get()), "light:lamp camera:eye node:arm");
  EXPECT_EQ(ChildNames(scene->FindNode("arm"), scene.get()), "node:wheel");
  EXPECT_EQ(ChildNames(scene->FindNode("wheel"), scene.get()), "");
  EXPECT_EQ(ChildNames(scene->FindNode("cart"), scene.get()), "");
  // The geometry is built once and ends under the last node instancing it.
  EXPECT_EQ(ChildNames(scene->FindNode(""), scene.get()), "object:wheel");
  EXPECT_EQ(scene->FindNode("hidden"), nullptr) << "a second node without id is not imported";
  EXPECT_EQ(scene->nodes.size(), 5u);

  // The matrix places the node; other transforms do not.
  EXPECT_EQ(body->position, (math::Vector3{1.0f, 3.0f, -2.0f}));
  EXPECT_EQ(body->orientation, math::Quaternion::Identity());
  EXPECT_EQ(body->scale, (math::Scale3{1.0f, 1.0f, 1.0f}));
  const RenderNode* arm = scene->FindNode("arm");
  EXPECT_EQ(arm->position, (math::Vector3{0.0f, 0.0f, 0.0f}));
  EXPECT_EQ(arm->orientation, math::Quaternion::Identity());
  // World transforms follow the tree.
  RenderNode* lamp = scene->FindLight("lamp");
  lamp->RefreshWorldTransform();
  EXPECT_EQ(lamp->worldPosition, (math::Vector3{1.0f, 3.0f, -2.0f}));

  EXPECT_TRUE(
      log.Contains("## dav::collada::ImportNode - light \"#nowhere\" of node \"body\" is "
                   "not in the document\n"))
      << log.Text();
}

// Instances that lead back to themselves end at the node already made; a
// chain of instances deeper than the limit is cut with a diagnostic.
TEST(ColladaNode, InstanceCyclesEndAndDeepChainsAreCut) {
  {
    native::testing::LogCapture log;
    ImportedScene scene(ColladaDocument(
        "<library_nodes><node id=\"a\"><instance_node url=\"#b\"/></node>"
        "<node id=\"b\"><instance_node url=\"#a\"/><instance_node url=\"#b\"/></node>"
        "</library_nodes>" +
        VisualScene("<node id=\"top\"><instance_node url=\"#a\"/></node>")));
    ASSERT_TRUE(scene);
    EXPECT_EQ(ChildNames(scene->FindNode("top"), scene.get()), "node:a");
    EXPECT_EQ(ChildNames(scene->FindNode("a"), scene.get()), "node:b");
    EXPECT_EQ(ChildNames(scene->FindNode("b"), scene.get()), "");
  }
  {
    constexpr int kChain = 300;
    std::string library = "<library_nodes>";
    for (int i = 0; i < kChain; ++i) {
      library += "<node id=\"n" + std::to_string(i) + "\"><instance_node url=\"#n" +
                 std::to_string(i + 1) + "\"/></node>";
    }
    library += "<node id=\"n" + std::to_string(kChain) + "\"/></library_nodes>";
    native::testing::LogCapture log;
    ImportedScene scene(ColladaDocument(
        library + VisualScene("<node id=\"top\"><instance_node url=\"#n0\"/></node>")));
    ASSERT_TRUE(scene);
    EXPECT_EQ(scene->nodes.size(), 256u);
    EXPECT_NE(scene->FindNode("n254"), nullptr);
    EXPECT_EQ(scene->FindNode("n255"), nullptr);
    EXPECT_EQ(log.Text(),
              "## dav::collada::ImportNode - node \"n255\" lies deeper than 256 levels: not "
              "imported\n");
  }
}

// A matrix that cannot be read leaves the node where it is.
TEST(ColladaNode, UnreadableMatricesAreIgnoredWithADiagnostic) {
  struct Case {
    const char* matrix;
    const char* message;
  } cases[] = {
      {"1 0 0 1 0 1 0 NaN 0 0 1 3 0 0 0 1",
       "## dav::collada::ImportNodeTransforms - <matrix> of node \"n\" holds a value that is not "
       "a finite number: ignored\n"},
      {"1 0 0 1 0 1 0 1e39 0 0 1 3 0 0 0 1",
       "## dav::collada::ImportNodeTransforms - <matrix> of node \"n\" holds a value that is not "
       "a finite number: ignored\n"},
      {"1 0 0 1 0 1 0 2",
       "## dav::collada::ImportNodeTransforms - <matrix> of node \"n\" holds 8 of its 16 values: "
       "ignored\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.matrix);
    native::testing::LogCapture log;
    ImportedScene scene(ColladaDocument(
        VisualScene(std::string("<node id=\"n\"><matrix>") + c.matrix + "</matrix></node>")));
    ASSERT_TRUE(scene);
    EXPECT_EQ(scene->FindNode("n")->position, (math::Vector3{0.0f, 0.0f, 0.0f}));
    EXPECT_TRUE(log.Contains(c.message)) << log.Text();
  }
}

}  // namespace
}  // namespace dav
