#include "engine/collada/testsupport/colladatestsupport.h"

#include <cstring>
#include <vector>

#include "engine/collada/colladaimport.h"
#include "engine/scenegraph/geometry.h"

namespace dav::testing {

std::string ColladaDocument(std::string_view body, const char* scene) {
  std::string text =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      "<COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" version=\"1.4.1\">\n";
  text += body;
  if (scene != nullptr && *scene == '\0') {
    text += "\n<scene/>";
  } else if (scene != nullptr) {
    text += "\n<scene><instance_visual_scene url=\"";
    text += scene;
    text += "\"/></scene>";
  }
  text += "\n</COLLADA>\n";
  return text;
}

std::string VisualScene(std::string_view nodes) {
  std::string text = "<library_visual_scenes><visual_scene id=\"scene\">";
  text += nodes;
  text += "</visual_scene></library_visual_scenes>";
  return text;
}

std::string TriangleGeometry(std::string_view id, std::string_view positions, int count,
                             std::string_view p, std::string_view material) {
  const std::string name(id);
  int values = 0;
  for (size_t i = 0; i < positions.size();) {
    while (i < positions.size() && positions[i] == ' ') ++i;
    if (i == positions.size()) break;
    ++values;
    while (i < positions.size() && positions[i] != ' ') ++i;
  }
  std::string text = "<library_geometries><geometry id=\"" + name + "\"><mesh>";
  text += "<source id=\"" + name + "-positions\"><float_array id=\"" + name + "-array\" count=\"" +
          std::to_string(values) + "\">" + std::string(positions) +
          "</float_array><technique_common><accessor source=\"#" + name + "-array\" count=\"" +
          std::to_string(values / 3) +
          "\" stride=\"3\"><param name=\"X\" type=\"float\"/><param name=\"Y\" "
          "type=\"float\"/><param name=\"Z\" type=\"float\"/></accessor></technique_common>"
          "</source>";
  text += "<vertices id=\"" + name + "-vertices\"><input semantic=\"POSITION\" source=\"#" + name +
          "-positions\"/></vertices>";
  text += "<triangles count=\"" + std::to_string(count) + "\"";
  if (!material.empty()) text += " material=\"" + std::string(material) + "\"";
  text += "><input semantic=\"VERTEX\" source=\"#" + name + "-vertices\" offset=\"0\"/><p>" +
          std::string(p) + "</p></triangles>";
  text += "</mesh></geometry></library_geometries>";
  return text;
}

ImportedScene::ImportedScene(std::string_view document, bool weld) {
  scene_ =
      collada::Import(reinterpret_cast<const uint8_t*>(document.data()), document.size(), weld);
}

ImportedScene::~ImportedScene() {
  if (scene_ == nullptr) return;
  Scene::DeleteLater(scene_);
  Scene::UpdateAll(0.0f);
}

std::vector<float> VertexFloats(const Geometry& geometry) {
  const std::vector<uint8_t>* bytes = RecordingRenderer::GetBytes(geometry.vertexBuffer.get());
  if (bytes == nullptr) return {};
  std::vector<float> floats(bytes->size() / sizeof(float));
  std::memcpy(floats.data(), bytes->data(), floats.size() * sizeof(float));
  return floats;
}

std::vector<uint32_t> Indices(const Geometry& geometry) {
  const std::vector<uint8_t>* bytes = RecordingRenderer::GetBytes(geometry.indexBuffer.get());
  if (bytes == nullptr) return {};
  std::vector<uint32_t> indices;
  for (size_t i = 0; i + geometry.indexSize <= bytes->size(); i += geometry.indexSize) {
    if (geometry.indexSize == 2) {
      uint16_t index;
      std::memcpy(&index, bytes->data() + i, sizeof(index));
      indices.push_back(index);
    } else {
      uint32_t index;
      std::memcpy(&index, bytes->data() + i, sizeof(index));
      indices.push_back(index);
    }
  }
  return indices;
}

}  // namespace dav::testing
