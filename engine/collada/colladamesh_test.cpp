// COLLADA meshes: one render object per <triangles>, its vertex layout
// from the inputs, converted and optionally merged vertices, and
// primitives that cannot be read safely left out with a diagnostic.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/collada/testsupport/colladatestsupport.h"
#include "engine/scenegraph/geometry.h"
#include "engine/scenegraph/renderobject.h"
#include "native/testsupport/logcapture.h"

namespace dav {
namespace {

using testing::ColladaDocument;
using testing::ImportedScene;
using testing::TriangleGeometry;
using testing::VisualScene;

std::string Source(const std::string& id, const std::string& values, int stride) {
  return "<source id=\"" + id + "\"><float_array id=\"" + id + "-a\" count=\"0\">" + values +
         "</float_array><technique_common><accessor source=\"#" + id +
         "-a\" count=\"0\" stride=\"" + std::to_string(stride) + "\"/></technique_common></source>";
}

// A geometry "g" with the given sources, POSITION from "pos", and the
// given primitives, shown by node "n".
std::string MeshDocument(const std::string& sources, const std::string& primitives,
                         const std::string& vertexInputs = "") {
  return ColladaDocument("<library_geometries><geometry id=\"g\"><mesh>" + sources +
                         "<vertices id=\"v\"><input semantic=\"POSITION\" source=\"#pos\"/>" +
                         vertexInputs + "</vertices>" + primitives +
                         "</mesh></geometry></library_geometries>" +
                         VisualScene("<node id=\"n\"><instance_geometry url=\"#g\"/></node>"));
}

// Position, normal and texture coordinate at offsets 0, 1 and 2 of each
// vertex of <p>: a 32-byte layout, positions and normals turned to Y up,
// v counted from the top.
TEST(ColladaMesh, InputsGiveTheLayoutAndConvertedVertices) {
  const std::string sources = Source("pos", "1 2 3 4 5 6 7 8 9", 3) +
                              Source("nrm", "0 0 1 0 1 0", 3) + Source("uv", "0.25 0.75 0 1", 2) +
                              Source("uv2", "0.5 0.5 0.5 0.5", 2);
  const std::string primitive =
      "<triangles count=\"1\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/>"
      "<input semantic=\"NORMAL\" source=\"#nrm\" offset=\"1\"/>"
      "<input semantic=\"TEXCOORD\" source=\"#uv\" offset=\"2\" set=\"0\"/>"
      "<input semantic=\"TEXCOORD\" source=\"#uv2\" offset=\"2\" set=\"2\"/>"
      "<p>0 0 0 1 1 1 2 0 0</p></triangles>";
  ImportedScene scene(MeshDocument(sources, primitive));
  ASSERT_TRUE(scene);
  ASSERT_EQ(scene->meshes.count("g"), 1u);
  ASSERT_EQ(scene->meshes.at("g")->renderObjects.size(), 1u);
  const RenderObject* object = scene->meshes.at("g")->renderObjects[0];
  EXPECT_EQ(scene->renderObjectNames.find("n")->second, object) << "named by the node";
  const Geometry& geometry = *object->geometry;
  EXPECT_EQ(geometry.primitive, kPrimitiveTriangles);
  ASSERT_EQ(geometry.layout.count, 4u);
  EXPECT_EQ(geometry.layout.attributes[0].Word(), 0x00060003u);  // 3 floats at 0, location 0
  EXPECT_EQ(geometry.layout.attributes[1].Word(), 0x02060C03u);  // 3 floats at 12, location 2
  EXPECT_EQ(geometry.layout.attributes[2].Word(), 0x08061802u);  // 2 floats at 24, location 8
  EXPECT_EQ(geometry.layout.attributes[3].Word(), 0x09062002u);  // 2 floats at 32, location 9
  EXPECT_EQ(geometry.stride, 40u);
  EXPECT_EQ(testing::VertexFloats(geometry),
            (std::vector<float>{1, 3, -2, 0, 1, -0.0f, 0.25f, 0.25f, 0.5f, 0.5f,  //
                                4, 6, -5, 0, 0, -1,    0,     0,     0.5f, 0.5f,  //
                                7, 9, -8, 0, 1, -0.0f, 0.25f, 0.25f, 0.5f, 0.5f}));
  EXPECT_EQ(geometry.indexSize, 2u);
  EXPECT_EQ(testing::Indices(geometry), (std::vector<uint32_t>{0, 1, 2}));
}

// Two triangles sharing an edge: merged, the shared vertices are kept once
// and indexed from the first of them.
TEST(ColladaMesh, WeldingKeepsEachDistinctVertexOnce) {
  const std::string document =
      ColladaDocument(TriangleGeometry("quad", "0 0 0 1 0 0 1 1 0 0 1 0", 2, "0 1 2 0 2 3") +
                      VisualScene("<node id=\"n\"><instance_geometry url=\"#quad\"/></node>"));
  struct Case {
    bool weld;
    size_t vertices;
    std::vector<uint32_t> indices;
  } cases[] = {{false, 6, {0, 1, 2, 3, 4, 5}}, {true, 4, {0, 1, 2, 0, 2, 3}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.weld ? "welded" : "as read");
    ImportedScene scene(document, c.weld);
    ASSERT_TRUE(scene);
    ASSERT_EQ(scene->renderObjects.size(), 1u);
    const Geometry& geometry = *scene->renderObjects[0]->geometry;
    EXPECT_EQ(geometry.vertexCount, c.vertices);
    EXPECT_EQ(testing::Indices(geometry), c.indices);
    EXPECT_EQ(testing::VertexFloats(geometry).size(), c.vertices * 3);
  }
}

// Up to 65,535 kept vertices the indices take 16 bits, beyond that 32.
TEST(ColladaMesh, IndicesWidenBeyondSixteenBitsOfVertices) {
  for (int vertices : {65535, 70002}) {
    SCOPED_TRACE(vertices);
    std::string positions;
    std::string p;
    for (int v = 0; v < vertices; ++v) {
      positions += std::to_string(v) + " 0 0 ";
      p += std::to_string(v) + " ";
    }
    ImportedScene scene(
        ColladaDocument(TriangleGeometry("big", positions, vertices / 3, p) +
                        VisualScene("<node id=\"n\"><instance_geometry url=\"#big\"/></node>")));
    ASSERT_TRUE(scene);
    ASSERT_EQ(scene->renderObjects.size(), 1u);
    const Geometry& geometry = *scene->renderObjects[0]->geometry;
    EXPECT_EQ(geometry.vertexCount, static_cast<uint32_t>(vertices));
    EXPECT_EQ(geometry.indexSize, vertices > 65535 ? 4u : 2u);
    const std::vector<uint32_t> indices = testing::Indices(geometry);
    ASSERT_EQ(indices.size(), static_cast<size_t>(vertices));
    EXPECT_EQ(indices.back(), static_cast<uint32_t>(vertices - 1));
  }
}

// Which geometry becomes what: only <mesh> geometries make meshes and
// only <triangles> make render objects; a geometry is built once and its
// objects end under the last node that instances it; an input given only
// under <vertices> is not drawn.
TEST(ColladaMesh, GeometriesAreBuiltOnceFromTheirTriangles) {
  const std::string polylist =
      "<polylist count=\"1\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/>"
      "<vcount>3</vcount><p>0 1 2</p></polylist>";
  ImportedScene scene(ColladaDocument(
      "<library_geometries><geometry id=\"poly\"><mesh>" + Source("pos", "0 0 0 1 0 0 0 1 0", 3) +
      "<vertices id=\"v\"><input semantic=\"POSITION\" source=\"#pos\"/>"
      "<input semantic=\"NORMAL\" source=\"#pos\"/></vertices>" +
      polylist +
      "<triangles count=\"1\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/>"
      "<p>0 1 2</p></triangles></mesh></geometry>"
      "<geometry id=\"curve\"><spline><source id=\"cv\"><float_array id=\"cva\" count=\"3\">"
      "0 0 0</float_array></source><control_vertices><input semantic=\"POSITION\" "
      "source=\"#cv\"/></control_vertices></spline></geometry>"
      "<geometry id=\"lines\"><mesh>" +
      Source("lpos", "0 0 0 1 0 0", 3) +
      "<vertices id=\"lv\"><input semantic=\"POSITION\" source=\"#lpos\"/></vertices>"
      "<lines count=\"1\"><input semantic=\"VERTEX\" source=\"#lv\" offset=\"0\"/><p>0 1</p>"
      "</lines></mesh></geometry></library_geometries>" +
      VisualScene("<node id=\"first\"><instance_geometry url=\"#poly\"/>"
                  "<instance_geometry url=\"#curve\"/><instance_geometry url=\"#lines\"/></node>"
                  "<node id=\"second\"><instance_geometry url=\"#poly\"/></node>")));
  ASSERT_TRUE(scene);
  EXPECT_EQ(scene->meshes.count("curve"), 0u);
  ASSERT_EQ(scene->meshes.count("lines"), 1u);
  EXPECT_TRUE(scene->meshes.at("lines")->renderObjects.empty());
  ASSERT_EQ(scene->meshes.at("poly")->renderObjects.size(), 1u) << "the triangles only, once";
  RenderObject* object = scene->meshes.at("poly")->renderObjects[0];
  EXPECT_EQ(object->GetParent(), scene->FindNode("second"));
  EXPECT_EQ(scene->renderObjects.size(), 1u);
  EXPECT_EQ(object->geometry->layout.count, 1u) << "the normal of <vertices> is not drawn";
}

// Primitives that would read outside their data are left out with a
// diagnostic; the good primitive after them is still imported.
TEST(ColladaMesh, UnreadablePrimitivesAreSkippedWithADiagnostic) {
  const std::string good =
      "<triangles count=\"1\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/>"
      "<p>0 1 2</p></triangles>";
  auto triangles = [](const std::string& count, const std::string& inputs, const std::string& p) {
    return "<triangles count=\"" + count + "\"><input semantic=\"VERTEX\" source=\"#v\" " +
           "offset=\"0\"/>" + inputs + "<p>" + p + "</p></triangles>";
  };
  std::string elevenInputs;
  for (int i = 0; i < 10; ++i) {
    elevenInputs += "<input semantic=\"TEXCOORD\" source=\"#uv\" offset=\"0\" set=\"" +
                    std::to_string(i) + "\"/>";
  }
  struct Case {
    const char* what;
    std::string positions;
    std::string primitive;
    const char* message;
  } cases[] = {
      {"an index past the positions", "0 0 0 1 0 0 0 1 0", triangles("1", "", "0 1 3"),
       "## dav::collada::ImportTriangles - index 3 of input \"VERTEX\" lies past the 9 values of "
       "its source in geometry \"g\": <triangles> skipped\n"},
      {"a negative index", "0 0 0 1 0 0 0 1 0", triangles("1", "", "0 1 -1"),
       "## dav::collada::ImportTriangles - index 4294967295 of input \"VERTEX\" lies past the 9 "
       "values of its source in geometry \"g\": <triangles> skipped\n"},
      {"a source that is not there", "0 0 0 1 0 0 0 1 0",
       triangles("1", "<input semantic=\"COLOR\" source=\"#nowhere\" offset=\"0\"/>", "0 1 2"),
       "## dav::collada::BuildVertexLayout - input \"COLOR\" of geometry \"g\" has 0 values per "
       "vertex (1 to 4 are drawn): <triangles> skipped\n"},
      {"more triangles than indices", "0 0 0 1 0 0 0 1 0", triangles("2", "", "0 1 2"),
       "## dav::collada::ImportTriangles - 2 triangles of geometry \"g\" need more indices than "
       "the 3 of <p>: skipped\n"},
      {"a huge count", "0 0 0 1 0 0 0 1 0", triangles("18446744073709551615", "", "0 1 2"),
       "## dav::collada::ImportTriangles - 18446744073709551615 triangles of geometry \"g\" need "
       "more indices than the 3 of <p>: skipped\n"},
      {"a huge offset", "0 0 0 1 0 0 0 1 0",
       triangles("1", "<input semantic=\"TEXCOORD\" source=\"#uv\" offset=\"4000000000\"/>",
                 "0 1 2"),
       "## dav::collada::ImportTriangles - 1 triangles of geometry \"g\" need more indices than "
       "the 3 of <p>: skipped\n"},
      {"a position that is not a number", "0 0 0 1 0 0 0 1 0 1 NaN 0", triangles("1", "", "0 1 3"),
       "## dav::collada::ImportTriangles - a value of input \"VERTEX\" is not a finite number in "
       "geometry \"g\": <triangles> skipped\n"},
      {"a position beyond the float range", "0 0 0 1 0 0 0 1 0 1 1e300 0",
       triangles("1", "", "0 1 3"),
       "## dav::collada::ImportTriangles - a value of input \"VERTEX\" is not a finite number in "
       "geometry \"g\": <triangles> skipped\n"},
      {"five values per vertex", "0 0 0 1 0 0 0 1 0",
       triangles("1", "<input semantic=\"COLOR\" source=\"#wide\" offset=\"0\"/>", "0 0 0"),
       "## dav::collada::BuildVertexLayout - input \"COLOR\" of geometry \"g\" has 5 values per "
       "vertex (1 to 4 are drawn): <triangles> skipped\n"},
      {"eleven inputs", "0 0 0 1 0 0 0 1 0", triangles("1", elevenInputs, "0 1 2"),
       "## dav::collada::BuildVertexLayout - <triangles> of geometry \"g\" has 11 inputs (at most "
       "10 are drawn): skipped\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    native::testing::LogCapture log;
    ImportedScene scene(MeshDocument(Source("pos", c.positions, 3) +
                                         Source("uv", "0 0 1 0 0 1", 2) +
                                         Source("wide", "0 0 0 0 0 0 0 0 0 0", 5),
                                     c.primitive + good));
    ASSERT_TRUE(scene);
    ASSERT_EQ(scene->renderObjects.size(), 1u) << log.Text();
    EXPECT_EQ(scene->renderObjects[0]->geometry->vertexCount, 3u);
    EXPECT_TRUE(log.Contains(c.message)) << log.Text();
  }
}

}  // namespace
}  // namespace dav
