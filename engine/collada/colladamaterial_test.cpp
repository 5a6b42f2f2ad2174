// COLLADA effects as materials: colours and values per shading model,
// texture samplers with their states, and the material bindings of
// instanced geometry.

#include <gtest/gtest.h>

#include <string>

#include "engine/collada/testsupport/colladatestsupport.h"
#include "engine/renderer/murmurhash3.h"
#include "engine/scenegraph/material.h"
#include "engine/scenegraph/renderobject.h"
#include "native/testsupport/logcapture.h"

namespace dav {
namespace {

using testing::ColladaDocument;
using testing::ImportedScene;
using testing::TriangleGeometry;
using testing::VisualScene;

// A document whose node "n" shows a one-triangle geometry per material
// symbol, each bound to the material "<effect>-material" of the effect
// of that name; `effects` holds the <effect> elements.
std::string Document(const std::string& effects, const std::vector<std::string>& effectIds,
                     const std::string& images = "") {
  std::string materials = "<library_materials>";
  std::string geometries;
  std::string instances;
  for (const std::string& id : effectIds) {
    materials +=
        "<material id=\"" + id + "-material\"><instance_effect url=\"#" + id + "\"/></material>";
    geometries += TriangleGeometry(id + "-tri", "0 0 0 1 0 0 0 1 0", 1, "0 1 2", "m");
    instances += "<instance_geometry url=\"#" + id +
                 "-tri\"><bind_material><technique_common><instance_material symbol=\"m\" "
                 "target=\"#" +
                 id + "-material\"/></technique_common></bind_material></instance_geometry>";
  }
  materials += "</library_materials>";
  return ColladaDocument(images + "<library_effects>" + effects + "</library_effects>" + materials +
                         geometries + VisualScene("<node id=\"n\">" + instances + "</node>"));
}

std::string Effect(const std::string& id, const std::string& technique,
                   const std::string& newparams = "") {
  return "<effect id=\"" + id + "\"><profile_COMMON>" + newparams + "<technique sid=\"common\">" +
         technique + "</technique></profile_COMMON></effect>";
}

const Material& MaterialOf(const Scene* scene, const std::string& id) {
  return *scene->materials.at(id);
}

// Each shading model sets its own fields; the colour of a slot is the
// first three values of its <color>, and the alpha is <transparency>.
TEST(ColladaMaterial, ShadingModelsSetTheirColoursAndValues) {
  const std::string common =
      "<emission><color>0.01 0.02 0.03 1</color></emission>"
      "<transparency><float>1</float></transparency>";
  const std::string lit =
      "<ambient><color>0.1 0.2 0.3 1</color></ambient>"
      "<diffuse><color>0.4 0.5 0.6 0.5</color></diffuse>";
  const std::string shiny =
      "<specular><color>0.7 0.8 0.9 1</color></specular><shininess><float>20</float></shininess>";
  // Emission comes first in every model's schema order.
  ImportedScene scene(Document(
      Effect("constant", "<constant>" + common + "</constant>") +
          Effect("lambert", "<lambert><emission><color>0.01 0.02 0.03 1</color></emission>" + lit +
                                "<transparency><float>1</float></transparency></lambert>") +
          Effect("phong", "<phong><emission><color>0.01 0.02 0.03 1</color></emission>" + lit +
                              shiny + "<transparency><float>1</float></transparency></phong>") +
          Effect("blinn", "<blinn><emission><color>0.01 0.02 0.03 1</color></emission>" + lit +
                              shiny + "<transparency><float>1</float></transparency></blinn>"),
      {"constant", "lambert", "phong", "blinn"}));
  ASSERT_TRUE(scene);
  const Material defaults;
  struct Case {
    const char* effect;
    bool lit, shiny;
  } cases[] = {{"constant", false, false},
               {"lambert", true, false},
               {"phong", true, true},
               {"blinn", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.effect);
    const Material& m = MaterialOf(scene.get(), c.effect);
    EXPECT_EQ(m.emission, (ColorRGB{0.01f, 0.02f, 0.03f}));
    EXPECT_EQ(m.alpha, 1.0f);
    EXPECT_EQ(m.ambient, c.lit ? ColorRGB({0.1f, 0.2f, 0.3f}) : defaults.ambient);
    EXPECT_EQ(m.diffuse, c.lit ? ColorRGB({0.4f, 0.5f, 0.6f}) : defaults.diffuse);
    EXPECT_EQ(m.specular, c.shiny ? ColorRGB({0.7f, 0.8f, 0.9f}) : defaults.specular);
    EXPECT_EQ(m.shininess, c.shiny ? 20.0f : defaults.shininess);
    EXPECT_TRUE(m.samplers.empty());
  }
  // Every primitive draws with the material of its symbol.
  ASSERT_EQ(scene->renderObjects.size(), 4u);
  EXPECT_EQ(scene->renderObjects[2]->sharedMaterial, scene->materials.at("phong"));
}

// Samplers per texture, in slot order: a sampler parameter brings the
// image through its surface, its states and the hash of the image id; a
// texture naming an image directly keeps the default states; the tool's
// bump map comes after the colour slots.
TEST(ColladaMaterial, TexturesBecomeSamplersWithTheirStates) {
  const std::string images =
      "<library_images><image id=\"skin-image\"><init_from>skin.png</init_from></image>"
      "<image id=\"glow-image\"><init_from>glow.png</init_from></image>"
      "<image id=\"bump-image\"><init_from>bump.png</init_from></image></library_images>";
  const std::string newparams =
      "<newparam sid=\"skin-surface\"><surface type=\"2D\"><init_from>skin-image</init_from>"
      "</surface></newparam><newparam sid=\"skin-sampler\"><sampler2D><source>skin-surface"
      "</source><wrap_s>MIRROR</wrap_s><wrap_t>CLAMP</wrap_t>"
      "<minfilter>LINEAR_MIPMAP_LINEAR</minfilter><magfilter>LINEAR</magfilter></sampler2D>"
      "</newparam>";
  const std::string technique =
      "<phong><emission><texture texture=\"glow-image\" texcoord=\"UV0\"/></emission>"
      "<diffuse><texture texture=\"skin-sampler\" texcoord=\"UV0\"/></diffuse>"
      "<transparency><param ref=\"opacity\"/></transparency></phong>"
      "<extra><technique profile=\"FCOLLADA\"><bump><texture texture=\"bump-image\" "
      "texcoord=\"UV0\"/></bump></technique></extra>";
  ImportedScene scene(Document(Effect("skin", technique, newparams), {"skin"}, images));
  ASSERT_TRUE(scene);
  const Material& m = MaterialOf(scene.get(), "skin");
  EXPECT_EQ(m.diffuse, (ColorRGB{0.0f, 1.0f, 0.0f})) << "a textured slot shows green";
  EXPECT_EQ(m.emission, (ColorRGB{0.0f, 1.0f, 0.0f}));
  EXPECT_EQ(m.alpha, 0.0f) << "a parameter in place of the transparency";
  ASSERT_EQ(m.samplers.size(), 3u);
  const TextureSampler& skin = m.samplers[0];
  EXPECT_EQ(skin.usage, kTextureUsageDiffuse);
  EXPECT_EQ(skin.texture, scene->textures.at("skin-image").get());
  EXPECT_EQ(skin.id, HashBytes("skin-image", 10));
  EXPECT_EQ(skin.wrapS, 1);
  EXPECT_EQ(skin.wrapT, 2);
  EXPECT_EQ(skin.wrapR, 2);
  EXPECT_EQ(skin.minFilter, 5);
  EXPECT_EQ(skin.magFilter, 1);
  const TextureSampler& glow = m.samplers[1];
  EXPECT_EQ(glow.usage, kTextureUsageEmissive);
  EXPECT_EQ(glow.texture, scene->textures.at("glow-image").get());
  EXPECT_EQ(glow.id, 0u);
  EXPECT_EQ(glow.minFilter, 0);
  EXPECT_EQ(glow.magFilter, 0);
  EXPECT_EQ(glow.wrapS, 2);
  EXPECT_EQ(glow.wrapT, 2);
  const TextureSampler& bump = m.samplers[2];
  EXPECT_EQ(bump.usage, kTextureUsageNormal);
  EXPECT_EQ(bump.texture, scene->textures.at("bump-image").get());
  // Textures are made without image data.
  EXPECT_EQ(scene->textures.at("skin-image")->Get(), nullptr);
}

// The minification filter with and without a mip filter.
TEST(ColladaMaterial, MinificationFiltersCombineWithTheMipFilter) {
  struct Case {
    const char* min;
    const char* mip;  // null: none
    uint8_t code;
  } cases[] = {
      {"NEAREST", nullptr, 0},  {"LINEAR", nullptr, 1}, {"NEAREST", "NEAREST", 2},
      {"NEAREST", "LINEAR", 4}, {"NEAREST", "NONE", 0}, {"LINEAR", "NEAREST", 3},
      {"LINEAR", "LINEAR", 5},  {"LINEAR", "NONE", 1},  {"NEAREST_MIPMAP_LINEAR", "NEAREST", 4},
      {"NONE", "LINEAR", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.min) + " / " + (c.mip ? c.mip : "-"));
    const std::string newparams =
        "<newparam sid=\"s\"><surface type=\"2D\"><init_from>i</init_from></surface></newparam>"
        "<newparam sid=\"t\"><sampler2D><source>s</source><minfilter>" +
        std::string(c.min) + "</minfilter>" +
        (c.mip ? std::string("<mipfilter>") + c.mip + "</mipfilter>" : "") +
        "</sampler2D></newparam>";
    ImportedScene scene(Document(
        Effect("e",
               "<lambert><diffuse><texture texture=\"t\" texcoord=\"UV0\"/></diffuse></lambert>",
               newparams),
        {"e"},
        "<library_images><image id=\"i\"><init_from>i.png</init_from></image></library_images>"));
    ASSERT_TRUE(scene);
    ASSERT_EQ(MaterialOf(scene.get(), "e").samplers.size(), 1u);
    EXPECT_EQ(MaterialOf(scene.get(), "e").samplers[0].minFilter, c.code);
  }
}

// Materials are made once per effect; effects without a common profile,
// and symbols the instance does not bind, leave primitives with their own
// default material.
TEST(ColladaMaterial, BindingsGiveOneMaterialPerEffect) {
  const std::string effects =
      Effect("shared", "<lambert><diffuse><color>1 0 0 1</color></diffuse></lambert>") +
      "<effect id=\"shader\"><profile_GLSL><technique sid=\"t\"><pass/></technique>"
      "</profile_GLSL></effect>";
  const std::string materials =
      "<library_materials><material id=\"a\"><instance_effect url=\"#shared\"/></material>"
      "<material id=\"b\"><instance_effect url=\"#shared\"/></material>"
      "<material id=\"c\"><instance_effect url=\"#shader\"/></material></library_materials>";
  auto instance = [](const std::string& geometry, const std::string& symbol,
                     const std::string& target) {
    return "<instance_geometry url=\"#" + geometry +
           "\"><bind_material><technique_common><instance_material symbol=\"" + symbol +
           "\" target=\"#" + target + "\"/></technique_common></bind_material></instance_geometry>";
  };
  native::testing::LogCapture log;
  ImportedScene scene(ColladaDocument(
      "<library_effects>" + effects + "</library_effects>" + materials +
      TriangleGeometry("g1", "0 0 0 1 0 0 0 1 0", 1, "0 1 2", "m") +
      TriangleGeometry("g2", "0 0 0 1 0 0 0 1 0", 1, "0 1 2", "m") +
      TriangleGeometry("g3", "0 0 0 1 0 0 0 1 0", 1, "0 1 2", "m") +
      TriangleGeometry("g4", "0 0 0 1 0 0 0 1 0", 1, "0 1 2", "m") +
      VisualScene("<node id=\"n\">" + instance("g1", "m", "a") + instance("g2", "m", "b") +
                  instance("g3", "m", "c") + instance("g4", "other", "a") +
                  "<instance_geometry url=\"#g4\"><bind_material><technique_common>"
                  "<instance_material symbol=\"m\" target=\"#missing\"/></technique_common>"
                  "</bind_material></instance_geometry></node>")));
  ASSERT_TRUE(scene);
  ASSERT_EQ(scene->materials.size(), 1u);
  Material* shared = scene->materials.at("shared");
  ASSERT_EQ(scene->renderObjects.size(), 4u);
  EXPECT_EQ(scene->renderObjects[0]->sharedMaterial, shared);
  EXPECT_EQ(scene->renderObjects[1]->sharedMaterial, shared);
  EXPECT_EQ(scene->renderObjects[2]->sharedMaterial, nullptr) << "no common profile";
  EXPECT_EQ(scene->renderObjects[3]->sharedMaterial, nullptr) << "symbol not bound";
  EXPECT_TRUE(
      log.Contains("## dav::collada::ImportInstanceMaterial - material \"#missing\" is "
                   "not in the document\n"))
      << log.Text();
}

}  // namespace
}  // namespace dav
