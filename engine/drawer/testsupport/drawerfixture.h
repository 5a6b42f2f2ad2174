#pragma once
// A scene to draw drawers into on a recording device with variant-tagged
// programs (no GL), and readers of the geometry a drawer built.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/drawer/testsupport/variantshaders.h"
#include "engine/scenegraph/geometry.h"
#include "engine/scenegraph/scene.h"
#include "engine/scenegraph/testsupport/recordingrenderer.h"

namespace dav::testing {

class DrawerSceneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scene_ = new Scene("drawer test");
    Scene::UpdateAll(0.0f);
  }
  void TearDown() override {
    Scene::DeleteLater(scene_);
    Scene::UpdateAll(0.0f);
  }
  // Ends `count` frames of the scene (its deletion ring turns).
  void EndFrames(int count) {
    for (int i = 0; i < count; ++i) scene_->EndFrame();
  }

  ScopedRecordingRenderer device_;
  VariantShaders shaders_;
  Scene* scene_ = nullptr;
};

// The floats of a geometry's vertex buffer (empty without one).
inline std::vector<float> VertexFloats(const Geometry* geometry) {
  const std::vector<uint8_t>* bytes =
      geometry ? RecordingRenderer::GetBytes(geometry->vertexBuffer.get()) : nullptr;
  if (!bytes) return {};
  std::vector<float> floats(bytes->size() / sizeof(float));
  std::memcpy(floats.data(), bytes->data(), floats.size() * sizeof(float));
  return floats;
}

// The 16-bit indices of a geometry's index buffer (empty without one).
inline std::vector<uint16_t> Indices16(const Geometry* geometry) {
  const std::vector<uint8_t>* bytes =
      geometry ? RecordingRenderer::GetBytes(geometry->indexBuffer.get()) : nullptr;
  if (!bytes) return {};
  std::vector<uint16_t> indices(bytes->size() / sizeof(uint16_t));
  std::memcpy(indices.data(), bytes->data(), indices.size() * sizeof(uint16_t));
  return indices;
}

}  // namespace dav::testing
