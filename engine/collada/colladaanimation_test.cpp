// COLLADA animations: groups read before the scene, bound to the first
// owner that asks for one of their targets, with key values converted for
// what they drive.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/collada/testsupport/colladatestsupport.h"
#include "engine/scenegraph/animation.h"
#include "engine/scenegraph/camera.h"
#include "native/testsupport/logcapture.h"

namespace dav {
namespace {

using testing::ColladaDocument;
using testing::ImportedScene;
using testing::TriangleGeometry;
using testing::VisualScene;

constexpr char kIdentity[] = "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1";
// Translation by (0, 0, 5), rows of a column-vector matrix.
constexpr char kUp5[] = "1 0 0 0 0 1 0 0 0 0 1 5 0 0 0 1";

// One <animation>: a key-time source, one value source per channel and a
// sampler per channel; channels as (target, values).
std::string AnimationXml(const std::string& id, const std::string& times,
                         const std::vector<std::pair<std::string, std::string>>& channels) {
  std::string text = "<animation id=\"" + id + "\"><source id=\"" + id + "-t\"><float_array id=\"" +
                     id + "-ta\" count=\"2\">" + times + "</float_array></source>";
  for (size_t i = 0; i < channels.size(); ++i) {
    const std::string n = id + "-" + std::to_string(i);
    text += "<source id=\"" + n + "-v\"><float_array id=\"" + n + "-va\" count=\"1\">" +
            channels[i].second + "</float_array></source>";
  }
  for (size_t i = 0; i < channels.size(); ++i) {
    const std::string n = id + "-" + std::to_string(i);
    text += "<sampler id=\"" + n + "-s\"><input semantic=\"INPUT\" source=\"#" + id +
            "-t\"/><input semantic=\"OUTPUT\" source=\"#" + n + "-v\"/></sampler>";
  }
  for (size_t i = 0; i < channels.size(); ++i) {
    text += "<channel source=\"#" + id + "-" + std::to_string(i) + "-s\" target=\"" +
            channels[i].first + "\"/>";
  }
  return text + "</animation>";
}

std::string Animations(const std::string& animations) {
  return "<library_animations>" + animations + "</library_animations>";
}

// An effect "paint" whose diffuse colour (sid diffuse) and texture offset
// (sid offsetV, in the tool's extra) can be animated, a material for it,
// and the camera "eye" with an animatable horizontal field of view.
const std::string kLibraries =
    "<library_cameras><camera id=\"eye\"><optics><technique_common><perspective>"
    "<xfov sid=\"xfov\">45</xfov><znear>1</znear><zfar>100</zfar></perspective>"
    "</technique_common></optics></camera></library_cameras>"
    "<library_effects><effect id=\"paint\"><profile_COMMON><technique sid=\"common\"><phong>"
    "<diffuse><color sid=\"diffuse\">0.5 0.5 0.5 1</color></diffuse>"
    "<specular><texture texture=\"img\" texcoord=\"CHANNEL1\"><extra><technique profile=\"MAYA\">"
    "<offsetV sid=\"offsetV\">0</offsetV></technique></extra></texture></specular>"
    "</phong></technique></profile_COMMON></effect></library_effects>"
    "<library_materials><material id=\"paint-material\"><instance_effect url=\"#paint\"/>"
    "</material></library_materials>" +
    TriangleGeometry("tri", "0 0 0 1 0 0 0 1 0", 1, "0 1 2", "m");

// A node "Box" with the given transforms, showing the painted triangle and
// the camera.
std::string BoxScene(const std::string& id, const std::string& transforms) {
  return VisualScene(
      "<node id=\"" + id + "\">" + transforms +
      "<instance_camera url=\"#eye\"/><instance_geometry url=\"#tri\"><bind_material>"
      "<technique_common><instance_material symbol=\"m\" target=\"#paint-material\"/>"
      "</technique_common></bind_material></instance_geometry></node>");
}

std::vector<float> Evaluate(const AnimationChannel& channel, float time) {
  std::vector<float> values(kMaxAnimationComponents, 0.0f);
  channel.source->Evaluate(time, false, values.data(), kMaxAnimationComponents);
  values.resize(channel.source->componentCount);
  return values;
}

const Animation* Find(const Scene* scene, const std::string& name) {
  auto it = scene->animationLibrary.find(name);
  return it != scene->animationLibrary.end() ? it->second.get() : nullptr;
}

// A group with a node matrix channel and an effect colour channel goes
// whole to the node that asks first; the effect then finds it used. The
// matrix keys are turned to Y up, and the scene binds the animation to the
// node of its name.
TEST(ColladaAnimation, AGroupGoesWholeToTheFirstOwnerThatAsks) {
  ImportedScene scene(ColladaDocument(
      kLibraries +
      Animations(AnimationXml("a", "0 1",
                              {{"Box/transform", std::string(kIdentity) + " " + kUp5},
                               {"paint/common/diffuse", "1 0 0 0 1 0"}})) +
      BoxScene("Box", std::string("<matrix sid=\"transform\">") + kIdentity + "</matrix>")));
  ASSERT_TRUE(scene);
  const Animation* box = Find(scene.get(), "Box");
  ASSERT_NE(box, nullptr);
  ASSERT_EQ(box->channels.size(), 2u);
  EXPECT_EQ(box->channels[0]->kind, kAnimationTransform);
  EXPECT_EQ(box->channels[1]->kind, kAnimationDiffuse);
  EXPECT_EQ(Find(scene.get(), "paint"), nullptr) << "the effect found the group used";

  const std::vector<float> start = Evaluate(*box->channels[0], 0.0f);
  const std::vector<float> end = Evaluate(*box->channels[0], 1.0f);
  EXPECT_EQ(start, (std::vector<float>(math::Matrix4x4::Identity().m,
                                       math::Matrix4x4::Identity().m + 16)));
  EXPECT_EQ(std::vector<float>(end.begin() + 12, end.end()), (std::vector<float>{0, 5, 0, 1}));
  EXPECT_EQ(Evaluate(*box->channels[1], 1.0f), (std::vector<float>{0, 1, 0}));

  ASSERT_EQ(scene->animationBounds.size(), 1u);
  EXPECT_EQ(scene->animationBounds[0].node, scene->FindNode("Box"));
}

// What each kind of target does to its key values; an effect asks for its
// own animation when no node took the group first.
TEST(ColladaAnimation, KeyValuesAreConvertedForWhatTheyDrive) {
  ImportedScene scene(ColladaDocument(
      kLibraries +
      Animations(AnimationXml("fov", "0 1", {{"eye/xfov", "30 60"}}) +
                 AnimationXml("offset", "0 1", {{"paint/common/offsetV", "0.25 1"}}) +
                 AnimationXml("colour", "0 1", {{"paint/common/diffuse", "1 0 0 0 1 0"}})) +
      BoxScene("Box", "")));
  ASSERT_TRUE(scene);
  const Animation* eye = Find(scene.get(), "eye");
  ASSERT_NE(eye, nullptr);
  ASSERT_EQ(eye->channels.size(), 1u);
  EXPECT_EQ(eye->channels[0]->kind, kAnimationFieldOfView);
  EXPECT_NEAR(Evaluate(*eye->channels[0], 0.0f)[0], 0.5236f, 1e-4f);
  EXPECT_NEAR(Evaluate(*eye->channels[0], 1.0f)[0], 1.0472f, 1e-4f);

  const Animation* paint = Find(scene.get(), "paint");
  ASSERT_NE(paint, nullptr);
  ASSERT_EQ(paint->channels.size(), 2u);
  // Bound in slot order: diffuse before specular.
  EXPECT_EQ(paint->channels[0]->kind, kAnimationDiffuse);
  EXPECT_EQ(paint->channels[1]->kind, kAnimationUvOffsetV);
  EXPECT_EQ(Evaluate(*paint->channels[1], 0.0f), (std::vector<float>{0.75f}));
  EXPECT_EQ(Evaluate(*paint->channels[1], 1.0f), (std::vector<float>{0.0f}));

  // The effect's animation is bound to its material, the camera's to it.
  ASSERT_EQ(scene->animationBounds.size(), 2u);
  EXPECT_EQ(scene->animationBounds[0].node, scene->FindCamera("eye"));
  EXPECT_EQ(scene->animationBounds[1].material, scene->materials.at("paint"));
}

// Which transforms bind which groups: a matrix or another transform with
// a sid binds the first unused group for (node id, sid); rotations and
// translations are never animated, so no group answers them.
TEST(ColladaAnimation, TransformsBindTheFirstUnusedGroupOfTheirTarget) {
  const std::string twoGroups = Animations(
      AnimationXml("first", "0 1", {{"Box/transform", std::string(kIdentity) + " " + kUp5}}) +
      AnimationXml("second", "0 1", {{"Box/transform", std::string(kUp5) + " " + kIdentity}}));
  struct Case {
    const char* what;
    std::string animations;
    std::string transforms;
    size_t channels;  // of the node's animation; 0: none
  } cases[] = {
      {"one matrix, two groups: the first binds", twoGroups,
       std::string("<matrix sid=\"transform\">") + kIdentity + "</matrix>", 1},
      {"a second transform of that sid takes the second", twoGroups,
       std::string("<matrix sid=\"transform\">") + kIdentity +
           "</matrix><translate sid=\"transform\">0 0 0</translate>",
       2},
      {"a matrix without sid binds nothing", twoGroups,
       std::string("<matrix>") + kIdentity + "</matrix>", 0},
      {"rotations are dropped while reading",
       Animations(AnimationXml("spin", "0 1", {{"Box/rotateZ.ANGLE", "0 90"}})),
       "<rotate sid=\"rotateZ\">0 0 1 0</rotate>", 0},
      {"translations too", Animations(AnimationXml("slide", "0 1", {{"Box/translate", "0 0"}})),
       "<translate sid=\"translate\">0 0 0</translate>", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ImportedScene scene(ColladaDocument(kLibraries + c.animations + BoxScene("Box", c.transforms)));
    ASSERT_TRUE(scene);
    const Animation* animation = Find(scene.get(), "Box");
    ASSERT_EQ(animation != nullptr ? animation->channels.size() : 0u, c.channels);
    if (c.channels > 0) {
      // The first group's keys come first.
      EXPECT_EQ(Evaluate(*animation->channels[0], 1.0f)[13], 5.0f);
    }
  }
}

// Owner ids and sids match without regard to case: a node BOX with a
// matrix of sid Transform, imported first, takes the group that targets
// box/transform.
TEST(ColladaAnimation, OwnersMatchTargetsWithoutRegardToCase) {
  ImportedScene scene(ColladaDocument(
      kLibraries +
      Animations(
          AnimationXml("a", "0 1", {{"box/transform", std::string(kIdentity) + " " + kUp5}})) +
      VisualScene(std::string("<node id=\"BOX\"><matrix sid=\"Transform\">") + kIdentity +
                  "</matrix></node><node id=\"box\"><matrix sid=\"transform\">" + kIdentity +
                  "</matrix></node>")));
  ASSERT_TRUE(scene);
  ASSERT_NE(Find(scene.get(), "BOX"), nullptr);
  EXPECT_EQ(Find(scene.get(), "BOX")->channels.size(), 1u);
  EXPECT_EQ(Find(scene.get(), "box"), nullptr);
}

// Two channels keyed by one shared source each convert their own copy:
// both fields of view come out converted once.
TEST(ColladaAnimation, ChannelsSharingASourceConvertItOnceEach) {
  const std::string cameras =
      "<library_cameras><camera id=\"left\"><optics><technique_common><perspective>"
      "<xfov sid=\"xfov\">45</xfov><yfov>30</yfov></perspective></technique_common></optics>"
      "</camera><camera id=\"right\"><optics><technique_common><perspective>"
      "<xfov sid=\"xfov\">45</xfov><yfov>30</yfov></perspective></technique_common></optics>"
      "</camera></library_cameras>";
  const std::string animation =
      "<library_animations><animation id=\"fov\">"
      "<source id=\"t\"><float_array id=\"ta\" count=\"2\">0 1</float_array></source>"
      "<source id=\"v\"><float_array id=\"va\" count=\"2\">30 60</float_array></source>"
      "<sampler id=\"s\"><input semantic=\"INPUT\" source=\"#t\"/>"
      "<input semantic=\"OUTPUT\" source=\"#v\"/></sampler>"
      "<channel source=\"#s\" target=\"left/xfov\"/><channel source=\"#s\" target=\"right/xfov\"/>"
      "</animation></library_animations>";
  ImportedScene scene(
      ColladaDocument(cameras + animation +
                      VisualScene("<node id=\"rig\"><instance_camera url=\"#left\"/>"
                                  "<instance_camera url=\"#right\"/></node>")));
  ASSERT_TRUE(scene);
  const Animation* left = Find(scene.get(), "left");
  ASSERT_NE(left, nullptr);
  ASSERT_EQ(left->channels.size(), 2u);
  for (const auto& channel : left->channels) {
    EXPECT_NEAR(Evaluate(*channel, 0.0f)[0], 0.5236f, 1e-4f);
    EXPECT_NEAR(Evaluate(*channel, 1.0f)[0], 1.0472f, 1e-4f);
  }
  EXPECT_EQ(Find(scene.get(), "right"), nullptr);
}

// Channels that cannot be played are dropped with a diagnostic; the rest
// of the document is imported.
TEST(ColladaAnimation, DamagedChannelsAreDroppedWithADiagnostic) {
  const std::string matrix2 = std::string(kIdentity) + " " + kIdentity;
  struct Case {
    const char* what;
    std::string animation;
    const char* message;
  } cases[] = {
      {"a value that is not a number",
       AnimationXml("a", "0 1", {{"Box/transform", std::string(kIdentity) + " NaN" + (kUp5 + 1)}}),
       "## dav::collada::ImportChannel - channel \"Box/transform\": a key time or value is not a "
       "finite number: dropped\n"},
      {"values that are no whole keys", AnimationXml("a", "0 1", {{"eye/xfov", "30 40 50"}}),
       "## dav::collada::ImportChannel - channel \"eye/xfov\": its key values do not divide into "
       "its keys: dropped\n"},
      {"a matrix of 15 values", AnimationXml("a", "0 1", {{"Box/transform", matrix2.substr(4)}}),
       "## dav::collada::ImportChannel - channel \"Box/transform\": a matrix channel needs 16 "
       "values per key: dropped\n"},
      {"keys going backwards", AnimationXml("a", "1 0", {{"eye/xfov", "30 40"}}),
       "## dav::collada::ImportChannel - channel \"eye/xfov\": its key times go backwards: "
       "dropped\n"},
      {"a target that names nothing", AnimationXml("a", "0 1", {{"Nobody/transform", matrix2}}),
       "## dav::collada::ImportChannel - channel \"Nobody/transform\": the target names nothing "
       "in the document: dropped\n"},
      {"a sampler without OUTPUT",
       "<animation id=\"a\"><source id=\"t\"><float_array id=\"ta\" count=\"2\">0 1</float_array>"
       "</source><sampler id=\"s\"><input semantic=\"INPUT\" source=\"#t\"/></sampler>"
       "<channel source=\"#s\" target=\"eye/xfov\"/></animation>",
       "## dav::collada::ImportChannel - channel \"eye/xfov\": its sampler lacks the INPUT or "
       "OUTPUT source: dropped\n"},
      {"a sampler of another animation",
       AnimationXml("other", "0 1", {{"Box/rotate", "0 1"}}) +
           "<animation id=\"a\"><channel source=\"#other-0-s\" target=\"eye/xfov\"/></animation>",
       "## dav::collada::ImportChannel - channel \"eye/xfov\": its sampler is not in the same "
       "<animation>: dropped\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    native::testing::LogCapture log;
    ImportedScene scene(ColladaDocument(
        kLibraries + Animations(c.animation) +
        BoxScene("Box", std::string("<matrix sid=\"transform\">") + kIdentity + "</matrix>")));
    ASSERT_TRUE(scene);
    EXPECT_TRUE(scene->animationLibrary.empty());
    EXPECT_NE(scene->FindNode("Box"), nullptr);
    EXPECT_TRUE(log.Contains(c.message)) << log.Text();
  }
}

}  // namespace
}  // namespace dav
