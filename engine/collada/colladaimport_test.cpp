// The COLLADA import entry: which documents are imported at all, the
// shared axis rule, and documents that are damaged or try to reach outside
// themselves.

#include "engine/collada/colladaimport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/collada/testsupport/colladatestsupport.h"
#include "engine/scenegraph/renderobject.h"
#include "native/testsupport/logcapture.h"

namespace dav {
namespace {

using testing::ColladaDocument;
using testing::ImportedScene;
using testing::TriangleGeometry;
using testing::VisualScene;

std::string Asset(const char* tool) {
  return std::string(
             "<asset><contributor><author>someone</author></contributor>"
             "<contributor><authoring_tool>") +
         tool + "</authoring_tool></contributor><up_axis>Y_UP</up_axis></asset>";
}

const std::string kTriangle =
    TriangleGeometry("tri", "1 2 3 4 5 6 7 8 9", 1, "0 1 2") +
    VisualScene("<node id=\"body\"><instance_geometry url=\"#tri\"/></node>");

// The authoring tool and the <scene> decide whether a scene is made at
// all; the scene takes the visual scene's id.
TEST(ColladaImport, AuthoringToolAndSceneDecideWhetherAnythingIsImported) {
  struct Case {
    const char* what;
    std::string document;
    bool imported;
    const char* sceneName;
    const char* message;
  } cases[] = {
      {"refused tool", ColladaDocument(Asset("FBX COLLADA exporter") + kTriangle), false, "",
       "## dav::collada::CheckAuthoringTool - documents of \"FBX COLLADA exporter\" are not "
       "imported\n"},
      {"the tool with a version", ColladaDocument(Asset("FBX COLLADA exporter 2.1") + kTriangle),
       true, "scene", nullptr},
      {"another tool", ColladaDocument(Asset("modeller") + kTriangle), true, "scene", nullptr},
      {"no <scene>", ColladaDocument(kTriangle, nullptr), false, "",
       "## dav::collada::ImportDocument - the document has no <scene>\n"},
      {"no instance_visual_scene", ColladaDocument(kTriangle, ""), false, "",
       "## dav::collada::ImportDocument - <scene> instantiates no visual scene\n"},
      {"unresolved visual scene", ColladaDocument(kTriangle, "#elsewhere"), false, "",
       "## dav::collada::ImportDocument - visual scene \"#elsewhere\" is not in the document\n"},
      {"a URL naming a node", ColladaDocument(kTriangle, "#body"), false, "",
       "## dav::collada::ImportDocument - visual scene \"#body\" is not in the document\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    native::testing::LogCapture log;
    ImportedScene scene(c.document);
    ASSERT_EQ(static_cast<bool>(scene), c.imported) << log.Text();
    if (c.imported) {
      EXPECT_EQ(scene->GetName(), c.sceneName);
      EXPECT_NE(scene->FindNode("body"), nullptr);
    }
    if (c.message != nullptr) {
      EXPECT_EQ(log.Text(), c.message);
    }
  }
}

// Whatever <up_axis> says, the document is taken as Z-up: a vertex
// (1, 2, 3) becomes (1, 3, -2).
TEST(ColladaImport, DocumentsAreTakenAsZUp) {
  ImportedScene scene(ColladaDocument(Asset("modeller") + kTriangle));
  ASSERT_TRUE(scene);
  ASSERT_EQ(scene->renderObjects.size(), 1u);
  const std::vector<float> vertices = testing::VertexFloats(*scene->renderObjects[0]->geometry);
  EXPECT_EQ(vertices, (std::vector<float>{1, 3, -2, 4, 6, -5, 7, 9, -8}));
}

// Two imports of the same bytes, also from several threads at once, give
// independent scenes.
TEST(ColladaImport, ImportsGiveIndependentScenesAlsoFromSeveralThreads) {
  const std::string document = ColladaDocument(kTriangle);
  ImportedScene first(document);
  ImportedScene second(document);
  ASSERT_TRUE(first && second);
  EXPECT_NE(first.get(), second.get());
  EXPECT_NE(first->FindNode("body"), second->FindNode("body"));

  constexpr int kThreads = 4;
  std::vector<Scene*> scenes(kThreads, nullptr);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      scenes[i] = collada::Import(reinterpret_cast<const uint8_t*>(document.data()),
                                  document.size(), false);
    });
  }
  for (std::thread& t : threads) t.join();
  for (Scene* scene : scenes) {
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->renderObjects.size(), 1u);
    Scene::DeleteLater(scene);
  }
  Scene::UpdateAll(0.0f);
}

// Bytes that are no COLLADA document give a diagnostic and no scene.
TEST(ColladaImport, UnreadableDocumentsGiveDiagnostics) {
  std::string withNul = ColladaDocument(kTriangle);
  withNul[40] = '\0';
  struct Case {
    const char* what;
    std::string bytes;
    const char* message;
  } cases[] = {
      {"nothing", "", "## dav::collada::Import - no document (0 bytes)\n"},
      {"a NUL byte", withNul,
       "## dav::collada::Import - the document holds a NUL byte at offset 40\n"},
      {"not XML", "garbage", "## dav::collada::Import - the document could not be read\n"},
      {"cut short", ColladaDocument(kTriangle).substr(0, 300),
       "## dav::collada::Import - the document could not be read\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    native::testing::LogCapture log;
    ImportedScene scene(c.bytes);
    EXPECT_FALSE(scene);
    EXPECT_TRUE(log.Contains(c.message)) << log.Text();
  }
}

// References to other documents are never followed, even when the file
// they name is there; documents that declare entities (external ones, or
// an expansion that would never end) are refused before they are read.
TEST(ColladaImport, NothingOutsideTheDocumentIsOpened) {
  const std::filesystem::path start = std::filesystem::current_path();
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("collada_outside_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  std::filesystem::current_path(folder);
  {
    // A real document beside the working folder that the reference names.
    std::ofstream(folder / "other.dae") << ColladaDocument(kTriangle);
    std::ofstream(folder / "secret.txt") << "1 2 3";
    native::testing::LogCapture log;
    ImportedScene scene(ColladaDocument(
        "<!-- outside -->" + TriangleGeometry("tri", "0 0 0 1 0 0 0 1 0", 1, "0 1 2") +
        VisualScene("<node id=\"a\"><instance_geometry url=\"other.dae#tri\"/>"
                    "<instance_geometry url=\"http://127.0.0.1:9/x.dae#tri\"/></node>")));
    ASSERT_TRUE(scene);
    EXPECT_TRUE(scene->renderObjects.empty());
    EXPECT_TRUE(
        log.Contains("## dav::collada::Import - reference \"other.dae#tri\" points outside "
                     "the document: not followed\n"))
        << log.Text();
    EXPECT_TRUE(
        log.Contains("## dav::collada::ImportInstanceGeometry - geometry \"other.dae#tri\" "
                     "of node \"a\" is not in the document\n"));
  }
  {
    native::testing::LogCapture log;
    const std::string document =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE COLLADA [\n"
        "<!ENTITY secret SYSTEM \"secret.txt\">\n"
        "<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">\n"
        "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">\n"
        "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">\n"
        "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">\n"
        "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">\n"
        "<!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">\n"
        "]>\n" +
        ColladaDocument(
            "<asset><contributor><authoring_tool>&secret;</authoring_tool>"
            "<comments>&f;</comments></contributor></asset>" +
            TriangleGeometry("tri", "0 0 0 &secret; 1 0 0 0 1 0", 1, "0 1 2") +
            VisualScene("<node id=\"a\" name=\"&f;\"><instance_geometry url=\"#tri\"/></node>"))
            .substr(std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n").size());
    ImportedScene scene(document);
    EXPECT_FALSE(scene);
    EXPECT_EQ(log.Text(),
              "## dav::collada::Import - the document declares XML entities: not imported\n");
  }
  std::filesystem::current_path(start);
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace dav
