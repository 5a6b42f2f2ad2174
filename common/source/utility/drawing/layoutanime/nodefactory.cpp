#include "common/source/utility/drawing/layoutanime/nodefactory.h"

#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/effectnode.h"
#include "common/source/utility/drawing/layoutanime/effecttextnode.h"
#include "common/source/utility/drawing/layoutanime/layoutdata/layoutprotobuff/LayoutData.pb.h"
#include "common/source/utility/drawing/layoutanime/scriptnode.h"
#include "common/source/utility/drawing/layoutanime/shapenodes.h"
#include "common/source/utility/drawing/layoutanime/splitnodes.h"
#include "common/source/utility/drawing/layoutanime/spritenodes.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"

namespace LayoutAnime {

namespace Pb = LayoutAnimakerPb;

namespace {

template <typename T>
LayoutNodeBase* Make(LayAniObject* layout, Pb::BaseItem* item, int32_t) {
  return new T(layout, item);
}

template <typename T>
LayoutNodeBase* MakeTyped(LayAniObject* layout, Pb::BaseItem* item, int32_t nodeType) {
  return new T(layout, item, nodeType);
}

struct Row {
  Pb::ItemType itemType;
  NodeClass nodeClass;
};

// Containers without a class of their own are plain folders of their node
// type.
constexpr NodeMaker kFolder = MakeTyped<LayoutNodeFolder>;

Row g_rows[] = {
    {Pb::Root, {kNodeRoot, Make<LayoutNodeRoot>}},
    {Pb::Folder, {kNodeFolder, kFolder}},
    {Pb::Loop, {kNodeLoop, Make<LayoutNodeLoop>}},
    {Pb::Switch, {kNodeSwitch, Make<LayoutNodeSwitch>}},
    {Pb::Folder5, {kNodeFolder, kFolder}},
    {Pb::Language, {kNodeLanguage, Make<LayoutNodeLanguage>}},
    {Pb::Line, {kNodeLine, Make<LayoutNodeLine>}},
    {Pb::FillRect, {kNodeFillRect, Make<LayoutNodeFillRect>}},
    {Pb::Polygon, {kNodePolygon, Make<LayoutNodePolygon>}},
    {Pb::Sprite, {kNodeSprite, MakeTyped<LayoutNodeSprite>}},
    {Pb::Number, {kNodeNumber, Make<LayoutNodeNumber>}},
    {Pb::Button, {kNodeButton, Make<LayoutNodeButton>}},
    {Pb::ToggleButton, {kNodeToggleButton, Make<LayoutNodeToggleButton>}},
    {Pb::ButtonState, {kNodeButtonState, Make<LayoutNodeButtonState>}},
    {Pb::Box, {kNodeBox, Make<LayoutNodeBox>}},
    {Pb::HExtend, {kNodeHExtend, Make<LayoutNodeHExtend>}},
    {Pb::VExtend, {kNodeVExtend, Make<LayoutNodeVExtend>}},
    {Pb::HExtendMirror, {kNodeHExtendMirror, Make<LayoutNodeHExtendMirror>}},
    {Pb::VExtendMirror, {kNodeVExtendMirror, Make<LayoutNodeVExtendMirror>}},
    {Pb::HMiddleExtend, {kNodeHMiddleExtend, Make<LayoutNodeHMiddleExtend>}},
    {Pb::VMiddleExtend, {kNodeVMiddleExtend, Make<LayoutNodeVMiddleExtend>}},
    {Pb::MiddleExtend, {kNodeMiddleExtend, Make<LayoutNodeMiddleExtend>}},
    {Pb::OptionalSplit, {kNodeOptionalSplit, Make<LayoutNodeOptionalSplit>}},
    {Pb::Text, {kNodeText, MakeTyped<LayoutNodeText>}},
    {Pb::EffectText, {kNodeEffectText, Make<LayoutNodeEffectText>}},
    {Pb::Script, {kNodeScript, Make<LayoutNodeScript>}},
    {Pb::External, {kNodeExternal, Make<LayoutNodeExternal>}},
    {Pb::Controller, {kNodeController, Make<LayoutNodeController>}},
    {Pb::Ssa, {kNodeSsa, Make<LayoutNodeSSA>}},
};

}  // namespace

const NodeClass* FindNodeClass(int itemType) {
  for (const Row& row : g_rows) {
    if (row.itemType == itemType) return &row.nodeClass;
  }
  return nullptr;
}

bool ReplaceNodeClass(int itemType, const NodeClass& nodeClass, NodeClass* previous) {
  for (Row& row : g_rows) {
    if (row.itemType != itemType) continue;
    if (previous != nullptr) *previous = row.nodeClass;
    row.nodeClass = nodeClass;
    return true;
  }
  return false;
}

LayoutNodeBase* MakeNode(LayAniObject* layout, Pb::BaseItem* item) {
  const NodeClass* nodeClass = FindNodeClass(item->item_type());
  return nodeClass != nullptr ? nodeClass->make(layout, item, nodeClass->nodeType) : nullptr;
}

}  // namespace LayoutAnime
