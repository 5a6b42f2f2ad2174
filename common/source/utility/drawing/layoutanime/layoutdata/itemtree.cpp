#include "common/source/utility/drawing/layoutanime/layoutdata/itemtree.h"

#include "common/source/utility/drawing/layoutanime/layoutdata/layoutprotobuff/LayoutData.pb.h"

namespace LayoutAnime {

namespace Pb = LayoutAnimakerPb;

bool BuildsNode(Pb::ItemType type) {
  switch (type) {
    case Pb::None:
    case Pb::Reserved28:
    case Pb::File:
    case Pb::Directory:
    case Pb::Primitive:
    case Pb::TextureHolder:
    case Pb::ButtonBase:
      return false;
    default:
      return Pb::ItemType_IsValid(type);
  }
}

bool IsContainer(Pb::ItemType type) {
  switch (type) {
    case Pb::Root:
    case Pb::Folder:
    case Pb::Folder5:
    case Pb::Loop:
    case Pb::Switch:
    case Pb::Language:
    case Pb::Button:
    case Pb::ToggleButton:
    case Pb::ButtonState:
      return true;
    default:
      return false;
  }
}

const char* ItemTypeName(Pb::ItemType type) {
  if (!Pb::ItemType_IsValid(type)) return "?";
  return Pb::ItemType_Name(type).c_str();
}

namespace {

void ResolveSprite(Pb::BaseItem* item, KindData* data) {
  data->textureHolder = item->mutable_texture_holder_item();
  data->sprite = data->textureHolder->mutable_sprite_item();
}

void ResolveItemText(Pb::BaseItem* item, KindData* data) {
  data->textureHolder = item->mutable_texture_holder_item();
  data->text = data->textureHolder->mutable_text_item();
}

void ResolveButtonBase(Pb::BaseItem* item, KindData* data) {
  data->folder = item->mutable_folder_item();
  data->buttonBase = data->folder->mutable_button_base_item();
}

}  // namespace

KindData ResolveKindData(Pb::BaseItem* item) {
  KindData data;
  switch (item->item_type()) {
    case Pb::Root:
      data.folder = item->mutable_folder_item();
      data.root = data.folder->mutable_root_item();
      break;
    case Pb::Folder:
    case Pb::Folder5:
      data.folder = item->mutable_folder_item();
      break;
    case Pb::Loop:
      data.folder = item->mutable_folder_item();
      data.loop = data.folder->mutable_loop_item();
      break;
    case Pb::Switch:
      data.folder = item->mutable_folder_item();
      data.switchItem = data.folder->mutable_switch_item();
      break;
    case Pb::Language:
      data.folder = item->mutable_folder_item();
      data.language = data.folder->mutable_language_item();
      break;
    case Pb::ButtonBase:
      ResolveButtonBase(item, &data);
      break;
    case Pb::Button:
      ResolveButtonBase(item, &data);
      data.button = data.buttonBase->mutable_button_item();
      break;
    case Pb::ToggleButton:
      ResolveButtonBase(item, &data);
      data.toggleButton = data.buttonBase->mutable_toggle_button_item();
      break;
    case Pb::ButtonState:
      data.buttonState = item->mutable_button_state_item();
      break;
    case Pb::Primitive:
      data.primitive = item->mutable_primitive_item();
      break;
    case Pb::Line:
      data.primitive = item->mutable_primitive_item();
      data.line = data.primitive->mutable_line_item();
      break;
    case Pb::FillRect:
      data.primitive = item->mutable_primitive_item();
      data.fillRect = data.primitive->mutable_fill_rect_item();
      break;
    case Pb::Polygon:
      data.primitive = item->mutable_primitive_item();
      data.polygon = data.primitive->mutable_polygon_item();
      break;
    case Pb::TextureHolder:
      data.textureHolder = item->mutable_texture_holder_item();
      break;
    case Pb::Sprite:
      ResolveSprite(item, &data);
      break;
    case Pb::Number:
      ResolveSprite(item, &data);
      data.number = data.sprite->mutable_number_item();
      break;
    case Pb::Box:
      ResolveSprite(item, &data);
      data.marker = data.sprite->mutable_box_item();
      break;
    case Pb::HExtend:
      ResolveSprite(item, &data);
      data.marker = data.sprite->mutable_h_extend_item();
      break;
    case Pb::VExtend:
      ResolveSprite(item, &data);
      data.marker = data.sprite->mutable_v_extend_item();
      break;
    case Pb::HExtendMirror:
      ResolveSprite(item, &data);
      data.marker = data.sprite->mutable_h_extend_mirror_item();
      break;
    case Pb::VExtendMirror:
      ResolveSprite(item, &data);
      data.marker = data.sprite->mutable_v_extend_mirror_item();
      break;
    case Pb::HMiddleExtend:
      ResolveSprite(item, &data);
      data.hMiddleExtend = data.sprite->mutable_h_middle_extend_item();
      break;
    case Pb::VMiddleExtend:
      ResolveSprite(item, &data);
      data.vMiddleExtend = data.sprite->mutable_v_middle_extend_item();
      break;
    case Pb::MiddleExtend:
      ResolveSprite(item, &data);
      data.middleExtend = data.sprite->mutable_middle_extend_item();
      break;
    case Pb::OptionalSplit:
      ResolveSprite(item, &data);
      data.optionalSplit = data.sprite->mutable_optional_split_item();
      break;
    case Pb::Text:
      ResolveItemText(item, &data);
      break;
    case Pb::EffectText:
      ResolveItemText(item, &data);
      data.effectText = data.text->mutable_effect_text_item();
      break;
    case Pb::Script:
      ResolveItemText(item, &data);
      data.scriptString = data.text->mutable_script_string_item();
      break;
    case Pb::File:
      data.file = item->mutable_file_item();
      break;
    case Pb::External:
      data.file = item->mutable_file_item();
      data.external = data.file->mutable_external_item();
      break;
    case Pb::Directory:
      data.directory = item->mutable_directory_item();
      break;
    case Pb::Ssa:
      data.directory = item->mutable_directory_item();
      data.ssa = data.directory->mutable_ssa_item();
      break;
    case Pb::Controller:
      data.controller = item->mutable_controller_item();
      break;
    case Pb::None:
    case Pb::Reserved28:
    default:
      break;
  }
  return data;
}

namespace {

std::unique_ptr<ItemNode> Build(Pb::BaseItem* item, ItemNode* parent) {
  if (!BuildsNode(item->item_type())) return nullptr;
  auto node = std::make_unique<ItemNode>();
  node->type = item->item_type();
  node->name = item->name();
  node->item = item;
  node->data = ResolveKindData(item);
  node->parent = parent;
  for (Pb::BaseItem& child : *item->mutable_children()) {
    if (auto built = Build(&child, node.get())) node->children.push_back(std::move(built));
  }
  return node;
}

const ItemNode* Find(const ItemNode& node, const std::string& name) {
  if (node.name == name) return &node;
  if (!IsContainer(node.type)) return nullptr;
  for (const auto& child : node.children) {
    if (const ItemNode* found = Find(*child, name)) return found;
  }
  return nullptr;
}

}  // namespace

std::unique_ptr<ItemNode> BuildItemTree(Pb::BaseItem* item) { return Build(item, nullptr); }

const ItemNode* FindNode(const ItemNode& root, const std::string& name) { return Find(root, name); }

}  // namespace LayoutAnime
