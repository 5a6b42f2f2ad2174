#pragma once
// Scene files and model files written into a test data folder and loaded
// the way the battle loads them: a scene player's SyncLoad of the path,
// whose nodes load their models through the battle's loaders.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "common/source/module/battle/scene/proto/SceneManager.pb.h"
#include "common/source/module/battle/scene/scenemanager.h"
#include "common/source/module/battle/scene/sceneplayer.h"
#include "common/source/module/battle/scene/testsupport/scenebuilder.h"
#include "common/source/module/database/voicekey.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "engine/drawer/modeldrawer.h"
#include "engine/scenegraph/camera.h"
#include "engine/scenegraph/light.h"
#include "engine/scenegraph/scene.h"
#include "engine/serialization/modelfile.h"

namespace Scene::testing {

inline std::string Bytes(const std::vector<uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// A model file without geometry: a node "joint" at (1, 2, 3) under the
// root with a child "tip", nodes "hand_1p", "hand_2p" and "offset_null", a
// camera "eye" and a light "sun".
inline std::string RigModelFile() {
  dav::ModelDrawer drawer;
  auto* scene = new dav::Scene("rig");
  for (const char* name : {"joint", "hand_1p", "hand_2p", "offset_null"}) {
    auto* n = new dav::RenderNode;
    scene->nodes.emplace(name, n);
    scene->GetRoot()->AddChild(n);
  }
  scene->nodes["joint"]->position = {1.0f, 2.0f, 3.0f};
  auto* tip = new dav::RenderNode;
  scene->nodes.emplace("tip", tip);
  scene->nodes["joint"]->AddChild(tip);
  scene->CreateCamera("eye");
  scene->CreateLight("sun");
  drawer.SetScene(scene);
  return Bytes(dav::WriteModel(drawer));
}

// A model node (kind 14) of the file below "data/", drawn as the model
// is: white at full alpha, depth-tested, writing colour.
inline SceneEditorPb::BaseNode* AddModel(SceneEditorPb::BaseNode* parent, const std::string& name,
                                         const std::string& file,
                                         const std::string& animation = "") {
  SceneEditorPb::BaseNode* model = AddNode(parent, SceneEditorPb::NODE_TYPE_MODEL_NODE, name);
  auto* white = model->mutable_color()->add_keys();
  white->set_time(0);
  white->mutable_coefficients()->mutable_row0()->set_x(1.0f);
  white->mutable_coefficients()->mutable_row0()->set_y(1.0f);
  white->mutable_coefficients()->mutable_row0()->set_z(1.0f);
  AddKey(model->mutable_alpha(), 0, 1.0f);
  AddKey(model->mutable_depth_test(), 0, true);
  model->set_color_write(true);
  model->mutable_file_holder()->set_file_path(file);
  model->mutable_file_holder()->mutable_model_node()->set_animation_file(animation);
  return model;
}

// A record of the first motion kind (the one AddNode's nodes all play in).
inline SceneRecord PlayRecord(uint8_t enemySide = 0) {
  SceneRecord record;
  record.terrainFlags = 1;
  record.isEnemySide = enemySide;
  return record;
}

// Where an action scene node of AddUnitAction finds its file: the motion
// scene of unit G1300U00100's action "t_1".
inline constexpr const char* kUnitActionScene =
    "data/battle/action_scene/target/ms/G1300U00100/motion/t_1.asp";

// An action scene node "action" of the ms unit at `unitIndex` (from 1),
// playing its scene "t01" from `start`; returns the node's weak external
// part (where injected nodes go).
inline SceneEditorPb::WeakExternalNode* AddUnitAction(SceneEditorPb::BaseNode* parent,
                                                      int unitIndex, int start = 0) {
  SceneEditorPb::BaseNode* action =
      AddNode(parent, SceneEditorPb::NODE_TYPE_MS_ACTION_SCENE_NODE, "action", start);
  action->set_unit_index(unitIndex);
  auto* weak = action->mutable_file_holder()->mutable_external_node()->mutable_weak_external_node();
  weak->mutable_action_scene_node()->mutable_ms_action_scene_node()->set_scene_code("t01");
  return weak;
}

// The record's unit in `slot` (from 0) made unit G1300U00100 whose first
// action is "t_1", the one AddUnitAction's scene code finds at
// kUnitActionScene (call under ASSERT_NO_FATAL_FAILURE).
inline void SetUnitAction(SceneRecord& record, size_t slot) {
  Database::PackedSpecId id;
  ASSERT_TRUE(id.Parse("G1300U00100"));
  record.units[slot].unitId = id.value;
  std::snprintf(record.units[slot].actionCodes[0], 5, "t_1");
}

// The scene written to `path` in the folder and loaded by a player of the
// record, then started; null when the load failed.
inline std::unique_ptr<ScenePlayer> LoadPlayer(const ScriptTest::DataFolder& folder,
                                               const SceneEditorPb::SceneManager& scene,
                                               const SceneRecord& record = PlayRecord(),
                                               const std::string& path = "data/battle/t.asp") {
  folder.Write(path, scene.SerializeAsString());
  auto player = std::make_unique<ScenePlayer>(record);
  if (!player->SyncLoad(path.c_str())) return nullptr;
  player->Start();
  return player;
}

// The player's top manager (the cut-ins' sub-scenes come before it in the
// list).
inline SceneManager& TopManager(ScenePlayer& player) {
  std::vector<SceneManager*> managers;
  player.CollectManagers(managers);
  for (SceneManager* m : managers) {
    if (m->GetParentManager() == nullptr) return *m;
  }
  return *managers.front();
}

}  // namespace Scene::testing
