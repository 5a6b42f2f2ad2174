#pragma once
// The item tree of a layout: which item kinds build a node, the chain of
// kind messages each kind reads, and the tree of the items that build one.
//
// A kind's data sits on a path of sub-messages below its BaseItem (a Number
// is a textured item, a sprite and a number at once). The path is taken
// through the mutable accessors, so an item whose file lacks part of its
// path reads as if every message on it were present and empty; the missing
// messages are created on the layout's arena.

#include <memory>
#include <string>
#include <vector>

#include "common/source/utility/drawing/layoutanime/layoutdata/layoutmessages.h"

namespace LayoutAnime {

// True for the kinds that build a node; the others (None, Reserved28, File,
// Directory, Primitive, TextureHolder, ButtonBase and values outside the
// enum) build nothing, and neither does anything below them.
bool BuildsNode(LayoutAnimakerPb::ItemType type);
// True for the kinds whose children are drawn and searched by name (Root,
// Folder, Folder5, Loop, Switch, Language, Button, ToggleButton,
// ButtonState). External nodes show another layout instead of children.
bool IsContainer(LayoutAnimakerPb::ItemType type);
// The kind's name as the enum spells it ("Sprite"); "?" outside the enum.
const char* ItemTypeName(LayoutAnimakerPb::ItemType type);

// The messages on the path of one item's kind; null where the kind's path
// does not pass.
struct KindData {
  LayoutAnimakerPb::FolderItem* folder = nullptr;
  LayoutAnimakerPb::RootItem* root = nullptr;
  LayoutAnimakerPb::LoopItem* loop = nullptr;
  LayoutAnimakerPb::SwitchItem* switchItem = nullptr;
  LayoutAnimakerPb::LanguageItem* language = nullptr;
  LayoutAnimakerPb::ButtonBaseItem* buttonBase = nullptr;
  LayoutAnimakerPb::ButtonItem* button = nullptr;
  LayoutAnimakerPb::ToggleButtonItem* toggleButton = nullptr;
  LayoutAnimakerPb::ButtonStateItem* buttonState = nullptr;
  LayoutAnimakerPb::PrimitiveItem* primitive = nullptr;
  LayoutAnimakerPb::LineItem* line = nullptr;
  LayoutAnimakerPb::FillRectItem* fillRect = nullptr;
  LayoutAnimakerPb::PolygonItem* polygon = nullptr;
  LayoutAnimakerPb::TextureHolderItem* textureHolder = nullptr;
  LayoutAnimakerPb::SpriteItem* sprite = nullptr;
  LayoutAnimakerPb::NumberItem* number = nullptr;
  LayoutAnimakerPb::HMiddleExtendItem* hMiddleExtend = nullptr;
  LayoutAnimakerPb::VMiddleExtendItem* vMiddleExtend = nullptr;
  LayoutAnimakerPb::MiddleExtendItem* middleExtend = nullptr;
  LayoutAnimakerPb::OptionalSplitItem* optionalSplit = nullptr;
  LayoutAnimakerPb::TextItem* text = nullptr;
  LayoutAnimakerPb::EffectTextItem* effectText = nullptr;
  LayoutAnimakerPb::ScriptStringItem* scriptString = nullptr;
  LayoutAnimakerPb::FileItem* file = nullptr;
  LayoutAnimakerPb::ExternalItem* external = nullptr;
  LayoutAnimakerPb::DirectoryItem* directory = nullptr;
  LayoutAnimakerPb::SsaItem* ssa = nullptr;
  LayoutAnimakerPb::ControllerItem* controller = nullptr;
  // The empty kind messages (Box, HExtend, VExtend, HExtendMirror,
  // VExtendMirror): present once resolved, nothing to read.
  google::protobuf::MessageLite* marker = nullptr;
};

// Takes the path of the item's own kind through the mutable accessors.
// Messages of other kinds' paths are neither read nor created.
KindData ResolveKindData(LayoutAnimakerPb::BaseItem* item);

// One item that builds a node, with its kind data and the children that
// build nodes, in file order.
struct ItemNode {
  LayoutAnimakerPb::ItemType type{};  // None
  std::string name;
  LayoutAnimakerPb::BaseItem* item = nullptr;
  KindData data;
  ItemNode* parent = nullptr;
  std::vector<std::unique_ptr<ItemNode>> children;
};

// Builds the node tree below `item`: null when the item's kind builds no
// node. Children that build nothing are dropped with their subtrees.
// Nesting deeper than the protobuf parser allows cannot reach here, so the
// recursion is bounded by the parse.
std::unique_ptr<ItemNode> BuildItemTree(LayoutAnimakerPb::BaseItem* item);

// Finds the first node called `name`, searching the root and then, depth
// first, below container nodes only.
const ItemNode* FindNode(const ItemNode& root, const std::string& name);

}  // namespace LayoutAnime
