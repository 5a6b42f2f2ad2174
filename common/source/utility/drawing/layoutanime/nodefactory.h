#pragma once
// The node builder's table: which node class, with which node type, each
// item kind of a layout file builds. The node classes plug in here, one row
// per item kind; kinds without a row build nothing (and nothing below them).

#include <cstdint>

#include "common/source/utility/drawing/layoutanime/layoutdata/layoutmessages.h"

namespace LayoutAnime {

class LayAniObject;
class LayoutNodeBase;

using NodeMaker = LayoutNodeBase* (*)(LayAniObject* layout, LayoutAnimakerPb::BaseItem* item,
                                      int32_t nodeType);

struct NodeClass {
  int32_t nodeType;
  NodeMaker make;
};

// The class of an item kind (BaseItem field 100); null for 0, 28, 30, 31,
// 33 and above, and negative kinds.
const NodeClass* FindNodeClass(int itemType);

// Puts `nodeClass` in the row of an item kind that builds a node and
// answers the row it replaces; how a node class takes over its kinds. False
// (nothing changed) for a kind that builds no node.
bool ReplaceNodeClass(int itemType, const NodeClass& nodeClass, NodeClass* previous = nullptr);

// Builds the node of one item (not its children); null when the kind builds
// none.
LayoutNodeBase* MakeNode(LayAniObject* layout, LayoutAnimakerPb::BaseItem* item);

}  // namespace LayoutAnime
