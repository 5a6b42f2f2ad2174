// Node import: the <node> tree of the visual scene becomes render nodes
// under the scene's root, each with the transform of its <matrix> and,
// as children, the render objects, lights and cameras it instances and its
// child and instanced nodes. A node id is imported once: a later <node> or
// <instance_node> of the same id adds nothing, which also ends any cycle of
// instances.

#include <cctype>
#include <string>

#include "engine/collada/colladainternal.h"
#include "engine/math/matrix4x4.h"
#include "engine/scenegraph/camera.h"
#include "engine/scenegraph/light.h"
#include "engine/scenegraph/renderobject.h"
#include "engine/scenegraph/scene.h"

namespace dav::collada {
namespace {

constexpr size_t kNodeMatrixValues = 16;

enum class TransformKind { kNone, kLookAt, kMatrix, kRotate, kScale, kSkew, kTranslate };

TransformKind KindOf(daeElement* element) {
  std::string name = Text(element->getElementName());
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (name == "LOOKAT") return TransformKind::kLookAt;
  if (name == "MATRIX") return TransformKind::kMatrix;
  if (name == "ROTATE") return TransformKind::kRotate;
  if (name == "SCALE") return TransformKind::kScale;
  if (name == "SKEW") return TransformKind::kSkew;
  if (name == "TRANSLATE") return TransformKind::kTranslate;
  return TransformKind::kNone;
}

// Sets the node's translation, orientation and scale from a <matrix>.
void ApplyMatrix(daeElement* element, const std::string& nodeId, RenderNode* node) {
  auto* matrix = daeSafeCast<dom::domMatrix>(element);
  if (matrix == nullptr) return;
  const dom::domFloat4x4& values = matrix->getValue();
  float m[kNodeMatrixValues];
  if (values.getCount() < kNodeMatrixValues) {
    Report("ImportNodeTransforms", "<matrix> of node \"%s\" holds %zu of its 16 values: ignored",
           nodeId.c_str(), static_cast<size_t>(values.getCount()));
    return;
  }
  for (size_t i = 0; i < kNodeMatrixValues; ++i) {
    if (!ToFiniteFloat(values[i], &m[i])) {
      Report("ImportNodeTransforms",
             "<matrix> of node \"%s\" holds a value that is not a finite number: ignored",
             nodeId.c_str());
      return;
    }
  }
  math::Vector3 translation;
  math::Scale3 scale;
  math::Matrix3x3 rotation;
  math::Matrix4x4::Decompose(ConvertMatrix(m), &translation, &scale, &rotation);
  node->SetTransform(translation, math::Quaternion::FromMatrix(rotation, node->orientation), scale);
}

}  // namespace

void AttachChild(RenderNode* parent, RenderNode* child) {
  if (parent == nullptr || child == nullptr || !parent->AddChild(child)) return;
  child->worldDirty = true;
  child->Invalidate();
  if (RenderNode* first = child->GetFirstChild()) RenderNode::UpdateSubtree(first, true);
}

RenderNode* CreateNode(Scene* scene, const std::string& name, RenderNode* parent) {
  auto* node = new RenderNode;
  scene->nodes.emplace(name, node);
  AttachChild(parent != nullptr ? parent : scene->GetRoot(), node);
  return node;
}

void ImportNodeTransforms(Scene* scene, RenderNode* renderNode, dom::domNode* node,
                          AnimationGroupList* groups) {
  const std::string id = IdOf(node);
  daeTArray<daeElementRef> children = node->getChildren();
  for (size_t i = 0; i < children.getCount(); ++i) {
    daeElement* child = children[i];
    const TransformKind kind = KindOf(child);
    if (kind == TransformKind::kNone || kind == TransformKind::kSkew) continue;
    // Only the matrix moves the node; the other transforms can still carry
    // an animation (whose channels are then those that were recognised).
    if (kind == TransformKind::kMatrix) ApplyMatrix(child, id, renderNode);
    const std::string sid = AttributeOf(child, "sid");
    if (id.empty() || sid.empty()) continue;
    if (AnimationGroup* group = FindAnimationGroup(groups, id, sid)) {
      BuildAnimation(scene, *group, id);
    }
  }
}

RenderNode* ImportNode(Scene* scene, RenderNode* parent, dom::domNode* node, bool weld,
                       AnimationGroupList* groups, int depth) {
  const std::string name = IdOf(node);
  if (RenderNode* existing = scene->FindNode(name)) return existing;
  if (depth >= kMaxNodeDepth) {
    Report("ImportNode", "node \"%s\" lies deeper than %d levels: not imported", name.c_str(),
           kMaxNodeDepth);
    return nullptr;
  }
  RenderNode* renderNode = CreateNode(scene, name, parent);
  ImportNodeTransforms(scene, renderNode, node, groups);

  auto attachMesh = [&](Mesh* mesh) {
    if (mesh == nullptr) return;
    for (RenderObject* object : mesh->renderObjects) AttachChild(renderNode, object);
  };
  const dom::domInstance_geometry_Array& geometries = node->getInstance_geometry_array();
  for (size_t i = 0; i < geometries.getCount(); ++i) {
    attachMesh(ImportInstanceGeometry(scene, geometries[i], weld, groups, name));
  }
  const dom::domInstance_controller_Array& controllers = node->getInstance_controller_array();
  for (size_t i = 0; i < controllers.getCount(); ++i) {
    attachMesh(ImportInstanceController(scene, controllers[i], weld, groups, name));
  }
  const dom::domInstance_light_Array& lights = node->getInstance_light_array();
  for (size_t i = 0; i < lights.getCount(); ++i) {
    auto* light = daeSafeCast<dom::domLight>(Resolve(lights[i]->getUrl()));
    if (light == nullptr) {
      Report("ImportNode", "light \"%s\" of node \"%s\" is not in the document",
             lights[i]->getUrl().originalStr().c_str(), name.c_str());
      continue;
    }
    AttachChild(renderNode, ImportLight(scene, light));
  }
  const dom::domInstance_camera_Array& cameras = node->getInstance_camera_array();
  for (size_t i = 0; i < cameras.getCount(); ++i) {
    auto* camera = daeSafeCast<dom::domCamera>(Resolve(cameras[i]->getUrl()));
    if (camera == nullptr) {
      Report("ImportNode", "camera \"%s\" of node \"%s\" is not in the document",
             cameras[i]->getUrl().originalStr().c_str(), name.c_str());
      continue;
    }
    AttachChild(renderNode, ImportCamera(scene, camera, groups));
  }
  const dom::domNode_Array& children = node->getNode_array();
  for (size_t i = 0; i < children.getCount(); ++i) {
    ImportNode(scene, renderNode, children[i], weld, groups, depth + 1);
  }
  const dom::domInstance_node_Array& instances = node->getInstance_node_array();
  for (size_t i = 0; i < instances.getCount(); ++i) {
    auto* target = daeSafeCast<dom::domNode>(Resolve(instances[i]->getUrl()));
    if (target == nullptr) {
      Report("ImportNode", "node \"%s\" instanced by node \"%s\" is not in the document",
             instances[i]->getUrl().originalStr().c_str(), name.c_str());
      continue;
    }
    ImportNode(scene, renderNode, target, weld, groups, depth + 1);
  }
  return renderNode;
}

}  // namespace dav::collada
