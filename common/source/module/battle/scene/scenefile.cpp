#include "common/source/module/battle/scene/scenefile.h"

#include <google/protobuf/arena.h>
#include <google/protobuf/io/coded_stream.h>

#include <limits>

#include "common/source/module/battle/scene/proto/SceneManager.pb.h"

namespace Scene {
namespace {

using SceneEditorPb::NODE_TYPE_BG_EXTERNAL_NODE;
using SceneEditorPb::NODE_TYPE_BG_NODE;
using SceneEditorPb::NODE_TYPE_CAMERA_MANAGER_NODE;
using SceneEditorPb::NODE_TYPE_ROOT_NODE;
using SceneEditorPb::NODE_TYPE_SRM_2D_STYLE_NODE;
using SceneEditorPb::NODE_TYPE_SRM_NODE;

google::protobuf::ArenaOptions SceneArenaOptions() {
  google::protobuf::ArenaOptions options;
  options.start_block_size = 256;
  options.max_block_size = 8192;
  return options;
}

SceneNode BuildNode(const SceneEditorPb::BaseNode& message, ScenePlace place, bool endless) {
  SceneNode node;
  node.message = &message;
  node.kind = FindNodeKind(message.type());
  for (const SceneEditorPb::BaseNode& child : message.children()) {
    if (IsBuiltIn(child.type(), place, endless)) {
      node.children.push_back(BuildNode(child, place, endless));
    }
  }
  return node;
}

}  // namespace

SceneFile::SceneFile() : arena_(std::make_unique<google::protobuf::Arena>(SceneArenaOptions())) {
  manager_ = google::protobuf::Arena::CreateMessage<SceneEditorPb::SceneManager>(arena_.get());
}

SceneFile::~SceneFile() = default;

std::unique_ptr<SceneFile> SceneFile::Parse(const uint8_t* data, size_t size) {
  if (size > static_cast<size_t>(std::numeric_limits<int>::max())) return nullptr;
  std::unique_ptr<SceneFile> file(new SceneFile());
  google::protobuf::io::CodedInputStream stream(data, static_cast<int>(size));
  stream.SetTotalBytesLimit(std::numeric_limits<int>::max());
  stream.SetRecursionLimit(kSceneNestingLimit);
  if (!file->manager_->ParseFromCodedStream(&stream)) return nullptr;
  return file;
}

bool IsBuiltIn(int32_t type, ScenePlace place, bool endless) {
  if (!IsBuiltNodeType(type)) return false;
  if (place == ScenePlace::kTopLevel) return true;
  switch (type) {
    case NODE_TYPE_CAMERA_MANAGER_NODE:
    case NODE_TYPE_SRM_NODE:
    case NODE_TYPE_SRM_2D_STYLE_NODE:
    case NODE_TYPE_BG_EXTERNAL_NODE:
      return false;
    case NODE_TYPE_BG_NODE:
      return endless;
    default:
      return true;
  }
}

std::optional<SceneNode> BuildNodeTree(const SceneEditorPb::SceneManager& manager,
                                       ScenePlace place) {
  if (!manager.has_root() || manager.root().type() != NODE_TYPE_ROOT_NODE) return std::nullopt;
  return BuildNode(manager.root(), place, manager.endless());
}

}  // namespace Scene
