// The typed node lookups of a package and the do-nothing nodes that failed
// lookups answer.
//
// A do-nothing node is built with its class's data-less constructor (no
// layout, no item): it draws and loads nothing, so it makes no GL objects,
// and it lives from its first use to the end of the program, shared by
// every failed lookup of its class.

#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/effecttextnode.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/scriptnode.h"
#include "common/source/utility/drawing/layoutanime/shapenodes.h"
#include "common/source/utility/drawing/layoutanime/splitnodes.h"
#include "common/source/utility/drawing/layoutanime/spritenodes.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "native/log.h"

namespace LayoutAnime {

namespace {

template <typename T>
T* DoNothing() {
  static T node(nullptr, nullptr);
  return &node;
}

template <>
LayoutNodeFolder* DoNothing<LayoutNodeFolder>() {
  static LayoutNodeFolder node(nullptr, nullptr, kNodeFolder);
  return &node;
}

void ReportMissing(const char* tag, const char* layout, const char* node) {
  native::Log("指定のレイアウト・ノードが見つかりません[%s]。Layout:%s Node:%s\n", tag,
              layout != nullptr ? layout : "", node != nullptr ? node : "");
}

// The found node when it is of class T (exact node type), else the
// message and T's do-nothing node.
template <typename T>
T* Lookup(const LayAniPackage* package, const char* layout, const char* node, const char* tag) {
  if (T* found = AsNodeOfClass<T>(package->FindNode(layout, node))) return found;
  ReportMissing(tag, layout, node);
  return DoNothing<T>();
}

// The same for classes that accept every class derived from them.
template <typename T>
T* LookupDerived(const LayAniPackage* package, const char* layout, const char* node,
                 const char* tag) {
  if (T* found = dynamic_cast<T*>(package->FindNode(layout, node))) return found;
  ReportMissing(tag, layout, node);
  return DoNothing<T>();
}

}  // namespace

LayoutNodeBase* LayAniPackage::FindNode(const char* layout, const char* node) const {
  LayAniObject* object = FindLayout(layout);
  return object != nullptr ? object->FindNode(node) : nullptr;
}

LayoutNodeBase* LayAniPackage::GetNodeBase(const char* layout, const char* node) const {
  if (LayoutNodeBase* found = FindNode(layout, node)) return found;
  ReportMissing("GetNodeBase", layout, node);
  return DoNothing<LayoutNodeFolder>();
}

LayoutNodeFolder* LayAniPackage::GetNodeFolder(const char* layout, const char* node) const {
  return LookupDerived<LayoutNodeFolder>(this, layout, node, "GetNodeFolder");
}

LayoutNodeRoot* LayAniPackage::GetNodeRoot(const char* layout, const char* node) const {
  return LookupDerived<LayoutNodeRoot>(this, layout, node, "LayoutNodeRoot");
}

LayoutNodeLoop* LayAniPackage::GetNodeLoop(const char* layout, const char* node) const {
  return Lookup<LayoutNodeLoop>(this, layout, node, "GetNodeLoop");
}

LayoutNodeSwitch* LayAniPackage::GetNodeSwitch(const char* layout, const char* node) const {
  return Lookup<LayoutNodeSwitch>(this, layout, node, "GetNodeSwitch");
}

LayoutNodeFillRect* LayAniPackage::GetNodeFillRect(const char* layout, const char* node) const {
  return Lookup<LayoutNodeFillRect>(this, layout, node, "GetNodeFillRect");
}

LayoutNodePolygon* LayAniPackage::GetNodePolygon(const char* layout, const char* node) const {
  return Lookup<LayoutNodePolygon>(this, layout, node, "GetNodePolygon");
}

LayoutNodeExternal* LayAniPackage::GetNodeExternal(const char* layout, const char* node) const {
  return Lookup<LayoutNodeExternal>(this, layout, node, "GetNodeExternal");
}

LayoutNodeButton* LayAniPackage::GetNodeButton(const char* layout, const char* node) const {
  return Lookup<LayoutNodeButton>(this, layout, node, "GetNodeButton");
}

LayoutNodeToggleButton* LayAniPackage::GetNodeToggleButton(const char* layout,
                                                           const char* node) const {
  return Lookup<LayoutNodeToggleButton>(this, layout, node, "GetNodeToggleButton");
}

LayoutNodeSprite* LayAniPackage::GetNodeSprite(const char* layout, const char* node) const {
  return Lookup<LayoutNodeSprite>(this, layout, node, "GetNodeSprite");
}

LayoutNodeController* LayAniPackage::GetNodeController(const char* layout, const char* node) const {
  return Lookup<LayoutNodeController>(this, layout, node, "GetNodeController");
}

LayoutNodeNumber* LayAniPackage::GetNodeNumber(const char* layout, const char* node) const {
  return Lookup<LayoutNodeNumber>(this, layout, node, "GetNodeNumber");
}

LayoutNodeHMiddleExtend* LayAniPackage::GetNodeHMiddleExtend(const char* layout,
                                                             const char* node) const {
  return Lookup<LayoutNodeHMiddleExtend>(this, layout, node, "GetNodeHMiddleExtend");
}

LayoutNodeVMiddleExtend* LayAniPackage::GetNodeVMiddleExtend(const char* layout,
                                                             const char* node) const {
  return Lookup<LayoutNodeVMiddleExtend>(this, layout, node, "GetNodeVMiddleExtend");
}

LayoutNodeMiddleExtend* LayAniPackage::GetNodeMiddleExtend(const char* layout,
                                                           const char* node) const {
  return Lookup<LayoutNodeMiddleExtend>(this, layout, node, "GetNodeMiddleExtend");
}

LayoutNodeText* LayAniPackage::GetNodeText(const char* layout, const char* node) const {
  return Lookup<LayoutNodeText>(this, layout, node, "GetNodeText");
}

LayoutNodeEffectText* LayAniPackage::GetNodeEffectText(const char* layout, const char* node) const {
  return Lookup<LayoutNodeEffectText>(this, layout, node, "GetNodeEffectText");
}

LayoutNodeScript* LayAniPackage::GetNodeScript(const char* layout, const char* node) const {
  return Lookup<LayoutNodeScript>(this, layout, node, "GetNodeScript");
}

}  // namespace LayoutAnime
