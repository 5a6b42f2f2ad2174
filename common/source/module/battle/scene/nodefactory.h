#pragma once
// The one place scene nodes are built: the kind of the message (BaseNode
// type) selects the class. Kinds that are base levels of the format, or
// outside 1..109, build nothing.

namespace SceneEditorPb {
class BaseNode;
}

namespace Scene {

class SceneManager;
class SceneNodeContainer;

// Owned by the caller; null when the kind builds no node.
SceneNodeContainer* CreateNode(SceneEditorPb::BaseNode& node, SceneManager* manager);

}  // namespace Scene
