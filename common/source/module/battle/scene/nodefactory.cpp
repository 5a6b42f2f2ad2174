#include "common/source/module/battle/scene/nodefactory.h"

#include <new>

#include "common/source/module/battle/scene/nodekind.h"
#include "common/source/module/battle/scene/proto/SceneManager.pb.h"
#include "common/source/module/battle/scene/sceneresource.h"

namespace Scene {

SceneNodeContainer* CreateNode(SceneEditorPb::BaseNode& node, SceneManager* manager) {
  const int32_t kind = node.type();
  if (!IsBuiltNodeType(kind)) return nullptr;
  if (kind == SceneEditorPb::NODE_TYPE_ROOT_NODE)
    return new (std::nothrow) SceneRoot(node, manager);
  // Every other kind of the player keeps its place in the tree with its
  // children; its own class is built by the node families.
  return new (std::nothrow) ScenePlainNode(node, manager);
}

}  // namespace Scene
