#pragma once
// A battle scene file (".asp") and the node tree the scene player builds
// from it.
//
// The file is exactly one serialized SceneEditorPb::SceneManager: no magic,
// header, length or trailer, so an empty file is an empty scene. It is
// parsed into an arena of its own (first block 256 bytes, blocks of at most
// 8192) that lives as long as the SceneFile; strings are copied, so the
// caller's bytes may go right after Parse. Messages nested deeper than 100
// levels fail the parse (each generation of children costs one level, each
// kind message one, a timeline two); unknown fields and enum values out of
// range are kept and written back.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "common/source/module/battle/scene/nodekind.h"

namespace google::protobuf {
class Arena;
}
namespace SceneEditorPb {
class BaseNode;
class SceneManager;
}  // namespace SceneEditorPb

namespace Scene {

// The protobuf nesting limit of a scene file.
inline constexpr int kSceneNestingLimit = 100;

class SceneFile {
 public:
  // Null when the bytes are not a scene (truncated, a bad varint, a length
  // past the end, a wrong wire type, too deep).
  static std::unique_ptr<SceneFile> Parse(const uint8_t* data, size_t size);
  ~SceneFile();
  SceneFile(const SceneFile&) = delete;
  SceneFile& operator=(const SceneFile&) = delete;

  const SceneEditorPb::SceneManager& Manager() const { return *manager_; }
  // The player writes some fields back (frame counts, resolved names) and
  // creates absent kind messages when it reads them.
  SceneEditorPb::SceneManager* MutableManager() { return manager_; }

 private:
  SceneFile();
  std::unique_ptr<google::protobuf::Arena> arena_;
  SceneEditorPb::SceneManager* manager_ = nullptr;
};

// One node the scene player builds: its message (the common data), its kind
// and the children that are built in turn, in file order.
struct SceneNode {
  const SceneEditorPb::BaseNode* message = nullptr;
  const NodeKind* kind = nullptr;
  std::vector<SceneNode> children;
};

// Where a scene is played: a sub-scene is one loaded by a node of another
// scene, and builds fewer kinds (never the camera manager, the two movie
// kinds 30 and 32 or the background sub-scene 50; the background 49 only
// when the sub-scene itself is endless).
enum class ScenePlace { kTopLevel, kSubScene };

// True when a child of this type is built in a scene of that place and
// endless flag.
bool IsBuiltIn(int32_t type, ScenePlace place, bool endless);

// The built tree: empty when the scene has no root or its root is not of
// type 1 (a scene without nodes). Children without a player class are
// dropped with their subtrees; they stay in the message.
std::optional<SceneNode> BuildNodeTree(const SceneEditorPb::SceneManager& manager,
                                       ScenePlace place);

}  // namespace Scene
