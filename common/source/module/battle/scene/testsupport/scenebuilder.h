#pragma once
// Small battle scene files for tests and benchmarks, built with the scene
// format's own message classes and read back through the scene reader.

#include <cstdint>
#include <memory>
#include <string>

#include "common/source/module/battle/scene/proto/SceneManager.pb.h"
#include "common/source/module/battle/scene/scenefile.h"
#include "common/source/module/battle/scene/scenemanager.h"
#include "common/source/module/battle/scene/sceneresource.h"

namespace Scene::testing {

inline void SetCubic(SceneEditorPb::PbVec4F* c, float c0, float c1 = 0.0f) {
  c->set_x(c0);
  c->set_y(c1);
}

inline void AddKey(SceneEditorPb::PbTimelineBool* t, float time, bool value) {
  auto* key = t->add_keys();
  key->set_time(time);
  key->set_value(value);
}

inline void AddKey(SceneEditorPb::PbTimelineFloat* t, float time, float c0, float c1 = 0.0f) {
  auto* key = t->add_keys();
  key->set_time(time);
  SetCubic(key->mutable_coefficients(), c0, c1);
}

inline void AddKey(SceneEditorPb::PbTimelineInt* t, float time, float c0) {
  auto* key = t->add_keys();
  key->set_time(time);
  SetCubic(key->mutable_coefficients(), c0);
}

// A constant (x, y, z) from the key on.
inline void AddKey(SceneEditorPb::PbTimelineVec3F* t, float time, float x, float y, float z) {
  auto* key = t->add_keys();
  key->set_time(time);
  auto* row = key->mutable_coefficients()->mutable_row0();
  row->set_x(x);
  row->set_y(y);
  row->set_z(z);
}

// A kind value as a file may hold it, also one the format does not know
// (field type, 1100, written as a raw varint).
inline void SetRawKind(SceneEditorPb::BaseNode* node, uint32_t kind) {
  node->clear_type();
  std::string bytes = node->SerializeAsString();
  bytes += "\xE0\x44";  // field 1100, varint
  for (; kind >= 0x80; kind >>= 7) bytes += static_cast<char>((kind & 0x7F) | 0x80);
  bytes += static_cast<char>(kind);
  node->ParseFromString(bytes);
}

// A node of the kind that plays from `start` (after its parent) for
// `duration` frames, shown, at unit scale and with whole rotations, in
// the first 3-D default layer.
inline SceneEditorPb::BaseNode* AddNode(SceneEditorPb::BaseNode* parent, int kind,
                                        const std::string& name, int start = 0,
                                        int duration = 100) {
  SceneEditorPb::BaseNode* node = parent->add_children();
  if (SceneEditorPb::NodeType_IsValid(kind)) {
    node->set_type(static_cast<SceneEditorPb::NodeType>(kind));
  } else {
    SetRawKind(node, static_cast<uint32_t>(kind));
  }
  node->set_name(name);
  node->set_start_frame(start);
  node->set_frame_count(duration);
  AddKey(node->mutable_visible(), 0, true);
  AddKey(node->mutable_scale(), 0, 1, 1, 1);
  AddKey(node->mutable_rotation_factor(), 0, 1, 1, 1);
  AddKey(node->mutable_layer_3d(), 0, 1);
  AddKey(node->mutable_inherit_orientation(), 0, true);
  AddKey(node->mutable_inherit_scale(), 0, true);
  node->set_variation_mask(0xFFFu << 1);  // every motion kind
  return node;
}

// A scene message whose root (kind 1) plays for `duration` frames.
inline SceneEditorPb::BaseNode* MakeRoot(SceneEditorPb::SceneManager& scene, int duration) {
  SceneEditorPb::BaseNode* root = scene.mutable_root();
  root->set_type(SceneEditorPb::NODE_TYPE_ROOT_NODE);
  root->set_frame_count(duration);
  AddKey(root->mutable_visible(), 0, true);
  AddKey(root->mutable_scale(), 0, 1, 1, 1);
  AddKey(root->mutable_rotation_factor(), 0, 1, 1, 1);
  AddKey(root->mutable_layer_3d(), 0, 1);
  AddKey(root->mutable_inherit_orientation(), 0, true);
  AddKey(root->mutable_inherit_scale(), 0, true);
  root->set_variation_mask(0xFFFu << 1);
  AddKey(root->mutable_root_node()->mutable_speed(), 0, 1);
  return root;
}

// The message as a scene file's bytes, read back as the game reads them.
inline std::unique_ptr<SceneFile> ToFile(const SceneEditorPb::SceneManager& scene) {
  const std::string bytes = scene.SerializeAsString();
  return SceneFile::Parse(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// A scene with its resource, as a scene player holds them.
struct PlayedScene {
  SceneResource resource;
  std::unique_ptr<SceneManager> manager;
};

// The scene loaded, given a record of the motion kind, set up and started.
inline std::unique_ptr<PlayedScene> SetUpScene(const SceneEditorPb::SceneManager& scene,
                                               uint32_t terrainFlags = 1) {
  auto played = std::make_unique<PlayedScene>();
  played->manager = SceneManager::Build(ToFile(scene), nullptr);
  if (played->manager == nullptr) return nullptr;
  SceneRecord record;
  record.terrainFlags = terrainFlags;
  played->resource.CopyRecord(record);
  played->manager->SetSceneResource(&played->resource);
  played->manager->Setup();
  played->manager->Start();
  return played;
}

}  // namespace Scene::testing
