#pragma once
// COLLADA documents for the importer's tests, written as text, and the
// scene an import returns, handed back to deferred deletion when the test
// is done with it. Imports record their geometries into a recording device.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/scenegraph/scene.h"
#include "engine/scenegraph/testsupport/recordingrenderer.h"

namespace dav {
class Geometry;
}

namespace dav::testing {

// A COLLADA 1.4.1 document: the header, `body` (libraries and an optional
// <asset>) and, unless `scene` is null, <scene> instancing the visual scene
// of that URL (an empty <scene/> for "").
std::string ColladaDocument(std::string_view body, const char* scene = "#scene");
// A <library_visual_scenes> with one visual scene "scene" holding `nodes`.
std::string VisualScene(std::string_view nodes);
// A <library_geometries> with the geometry `id`: `positions` as a float
// source of stride 3, a <vertices> for it and one <triangles> of `count`
// triangles with the VERTEX input at offset 0 and the index list `p`.
std::string TriangleGeometry(std::string_view id, std::string_view positions, int count,
                             std::string_view p, std::string_view material = "");

// The imported scene, deleted (deferred, then the registry updated) with
// this object.
class ImportedScene {
 public:
  ImportedScene(std::string_view document, bool weld = false);
  ~ImportedScene();
  ImportedScene(const ImportedScene&) = delete;
  ImportedScene& operator=(const ImportedScene&) = delete;

  Scene* get() const { return scene_; }
  Scene* operator->() const { return scene_; }
  explicit operator bool() const { return scene_ != nullptr; }

 private:
  ScopedRecordingRenderer device_;
  Scene* scene_ = nullptr;
};

// The floats of a geometry's vertex buffer and the indices of its index
// buffer (16- or 32-bit), as the recording device received them.
std::vector<float> VertexFloats(const Geometry& geometry);
std::vector<uint32_t> Indices(const Geometry& geometry);

}  // namespace dav::testing
