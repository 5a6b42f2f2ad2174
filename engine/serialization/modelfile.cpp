#include "engine/serialization/modelfile.h"

#include <bit>
#include <cstring>
#include <set>
#include <type_traits>
#include <utility>

#include "engine/drawer/modeldrawer.h"
#include "engine/renderer/devicetexture.h"
#include "engine/renderer/murmurhash3.h"
#include "engine/scenegraph/animation.h"
#include "engine/scenegraph/camera.h"
#include "engine/scenegraph/light.h"
#include "engine/scenegraph/scene.h"
#include "engine/serialization/portablearchive.h"

namespace dav {
namespace {

using boost::archive::archive_exception;

// ---------------------------------------------------------------------------
// Classes of the files.

enum Cls : int {
  kModelDrawer,
  kDrawer3dBase,
  kDrawerBase,
  kTreeNodeBase,
  kTreeNode,
  kRenderNode,
  kRenderObject,
  kCamera,
  kLight,
  kTexture,
  kScene,
  kMesh,
  kMaterial,
  kShader,
  kGeometry,
  kFog,
  kHemisphere,
  kRimLight,
  kOverglow,
  kMatrix,
  kAnimation,
  kChannel,
  kSource,
  kSourceValue,
  kBound,
  kRenderState,
  kSampler,
  kVertexLayout,
  kVertexAttribute,
  kColorCorrection,
  kColorRGB,
  kVector2,
  kVector3,
  kVector4,
  kQuaternion,
  kRect,
  kScale2,
  kScale3,
  kSharedGeometry,
  kSharedMatrix,
  kSharedRimLight,
  kSharedHemisphere,
  kSharedFog,
  kSharedOverglow,
  kSharedTexture,
  kSharedAnimation,
  kSamplerVector,
  kSamplerArray,
  kFloatVector,
  kByteVector,
  kUshortVector,
  kUintVector,
  kAttributeArray,
  kUintArray,
  kRowArray,
  kNodeMap,
  kNodePair,
  kObjectVector,
  kObjectMultimap,
  kObjectPair,
  kMeshMap,
  kMeshPair,
  kCameraMap,
  kCameraPair,
  kLightMap,
  kLightPair,
  kTextureMap,
  kTexturePair,
  kMaterialMap,
  kMaterialPair,
  kAnimationMap,
  kAnimationPair,
  kBoundVector,
  kChannelVector,
  kSourceValueVector,
  kClassCount
};

struct ClassTraits {
  const char* name;  // export key of polymorphic classes, else a label
  bool polymorphic;
  bool info;
  bool tracked;
  uint32_t version;
};

constexpr ClassTraits kClasses[kClassCount] = {
    {"dav::ModelDrawer", true, true, true, 8},
    {"dav::Drawer3dBase", true, true, true, 0},
    {"dav::DrawerBase", true, true, true, 0},
    {"dav::TreeNodeBase", true, true, true, 0},
    {"dav::TreeNode<dav::RenderNode>", true, true, true, 0},
    {"dav::RenderNode", true, true, true, 1},
    {"dav::RenderObject", true, true, true, 2},
    {"dav::Camera", true, true, true, 0},
    {"dav::Light", true, true, true, 1},
    {"dav::Texture", true, true, true, 0},
    {"dav::Scene", false, true, true, 0},
    {"dav::Mesh", false, true, true, 0},
    {"dav::Material", false, true, true, 4},
    {"dav::Shader", false, true, true, 0},
    {"dav::Geometry", false, true, true, 0},
    {"dav::FogParameter", false, true, true, 2},
    {"dav::HemisphereLightParameter", false, true, true, 0},
    {"dav::RimLightParameter", false, true, true, 0},
    {"dav::OverglowParameter", false, true, true, 0},
    {"dav::math::Matrix4x4", false, true, true, 0},
    {"dav::Animation", false, true, true, 1},
    {"dav::AnimationChannel", false, true, true, 0},
    {"dav::AnimationSource", false, true, true, 0},
    {"dav::AnimationSourceValue", false, true, false, 0},
    {"dav::Scene::AnimationBound", false, true, false, 0},
    {"dav::RenderState", false, true, false, 0},
    {"dav::TextureSampler", false, true, false, 1},
    {"dav::VertexLayout", false, true, false, 2},
    {"dav::VertexAttribute", false, true, false, 1},
    {"dav::ColorCorrectionParameter", false, true, false, 0},
    {"dav::ColorRGB", false, true, false, 0},
    {"dav::math::Vector2", false, true, false, 0},
    {"dav::math::Vector3", false, true, false, 0},
    {"dav::math::Vector4", false, true, false, 0},
    {"dav::math::Quaternion", false, true, false, 0},
    {"dav::math::Rect", false, true, false, 0},
    {"dav::math::Scale2", false, true, false, 0},
    {"dav::math::Scale3", false, true, false, 0},
    {"shared Geometry", false, true, false, 1},
    {"shared Matrix4x4", false, true, false, 1},
    {"shared RimLightParameter", false, true, false, 1},
    {"shared HemisphereLightParameter", false, true, false, 1},
    {"shared FogParameter", false, true, false, 1},
    {"shared OverglowParameter", false, true, false, 1},
    {"shared Texture", false, true, false, 1},
    {"shared Animation", false, true, false, 1},
    {"vector TextureSampler", false, true, false, 0},
    {"array 8 TextureSampler", false, true, false, 0},
    {"vector float", false, false, false, 0},
    {"vector unsigned char", false, false, false, 0},
    {"vector unsigned short", false, false, false, 0},
    {"vector unsigned int", false, false, false, 0},
    {"array 10 VertexAttribute", false, true, false, 0},
    {"array 2 unsigned int", false, true, false, 0},
    {"array 4 Vector4", false, true, false, 0},
    {"map RenderNode", false, true, false, 0},
    {"pair RenderNode", false, true, false, 0},
    {"vector RenderObject", false, true, false, 0},
    {"multimap RenderObject", false, true, false, 0},
    {"pair RenderObject", false, true, false, 0},
    {"map Mesh", false, true, false, 0},
    {"pair Mesh", false, true, false, 0},
    {"map Camera", false, true, false, 0},
    {"pair Camera", false, true, false, 0},
    {"map Light", false, true, false, 0},
    {"pair Light", false, true, false, 0},
    {"map Texture", false, true, false, 0},
    {"pair Texture", false, true, false, 0},
    {"map Material", false, true, false, 0},
    {"pair Material", false, true, false, 0},
    {"map Animation", false, true, false, 0},
    {"pair Animation", false, true, false, 0},
    {"vector AnimationBound", false, true, false, 0},
    {"vector AnimationChannel", false, true, false, 0},
    {"vector AnimationSourceValue", false, true, false, 0},
};

// Limits of the value encodings, in magnitude bytes.
constexpr int kBoolLimit = 1;
constexpr int kShortLimit = 2;
constexpr int kWordLimit = 4;
constexpr int kClassIdLimit = 2;
constexpr int kNullClassId = -1;
constexpr size_t kMaxClassNameLength = 127;
// Objects inside objects: the classes nest a few levels (drawer, scene,
// animation, channel, source); tree links do not nest (see ReadNodes).
constexpr int kMaxNesting = 16;
// Ancestors a node may have, as in the COLLADA importer: the scene's walks
// of the tree (world transforms, subtree updates) recurse over its depth.
constexpr int kMaxNodeDepth = 256;
constexpr uint32_t kMaxOldSamplers = 8;
constexpr uint32_t kModelDrawerVersion = 8;

// The class of a pointer's pointee type, for types that are not nodes.
template <typename T>
constexpr Cls ClassOf() {
  if constexpr (std::is_same_v<T, Material>) return kMaterial;
  if constexpr (std::is_same_v<T, Mesh>) return kMesh;
  if constexpr (std::is_same_v<T, Shader>) return kShader;
  if constexpr (std::is_same_v<T, Geometry>) return kGeometry;
  if constexpr (std::is_same_v<T, Texture>) return kTexture;
  if constexpr (std::is_same_v<T, math::Matrix4x4>) return kMatrix;
  if constexpr (std::is_same_v<T, FogParameter>) return kFog;
  if constexpr (std::is_same_v<T, RimLightParameter>) return kRimLight;
  if constexpr (std::is_same_v<T, HemisphereLightParameter>) return kHemisphere;
  if constexpr (std::is_same_v<T, OverglowParameter>) return kOverglow;
  if constexpr (std::is_same_v<T, Animation>) return kAnimation;
  if constexpr (std::is_same_v<T, AnimationChannel>) return kChannel;
  if constexpr (std::is_same_v<T, AnimationSource>) return kSource;
  if constexpr (std::is_same_v<T, Scene>) return kScene;
  return kClassCount;
}

bool IsNodeClass(Cls c) {
  return c == kRenderNode || c == kRenderObject || c == kCamera || c == kLight;
}

// Whether an object of class `actual` can stand where `declared` is
// declared: the same class, or a node class where a base of the nodes is.
bool IsA(Cls actual, Cls declared) {
  if (actual == declared) return true;
  if (declared == kTreeNodeBase || declared == kTreeNode || declared == kRenderNode) {
    return IsNodeClass(actual);
  }
  return false;
}

// The one program every render object read from a file points at until
// the model drawer picks the real ones: it only marks the object drawable.
Shader* PlaceholderShader() {
  static Shader* shader = new Shader;
  return shader;
}

// Every object read is owned here until the model takes it.
struct SceneData {
  std::string name;
  RenderNode* root = nullptr;
  int32_t sortMode = 0;
  std::map<std::string, RenderNode*, std::less<>> nodes;
  std::vector<RenderObject*> renderObjects;
  std::multimap<std::string, RenderObject*, std::less<>> renderObjectNames;
  std::map<std::string, Mesh*, std::less<>> meshes;
  std::map<std::string, Camera*, std::less<>> cameras;
  std::map<std::string, Light*, std::less<>> lights;
  std::map<std::string, TexturePtr, std::less<>> textures;
  std::map<std::string, Material*, std::less<>> materials;
  AnimationLibrary animations;
  std::vector<Scene::AnimationBound> bounds;
  float lastKeyTime = 0.0f;
  bool rebind = true;
};

// One object of the file, under its object id (tracked classes).
struct Entry {
  Cls cls = kClassCount;
  void* raw = nullptr;
  TreeNodeBase* node = nullptr;  // for nodes and their base parts
  // Made by the reader for a pointer; members and base parts belong to
  // their enclosing object and are never named by a pointer.
  bool created = false;
};

// A node being read or written: its links come first and may bring new
// nodes, whose data nests inside them; the rest of its fields follow.
constexpr int kNodeLinkCount = 5;  // parent, first, last child, next, previous sibling
struct NodeFrame {
  TreeNodeBase* node = nullptr;
  Cls cls = kRenderNode;
  uint32_t version = 0;      // of the node's class
  uint32_t nodeVersion = 0;  // of its render node part
  int link = 0;              // the next link to read or write
  TreeNodeBase* links[kNodeLinkCount] = {};
};

template <typename Ar>
void NodeTail(Ar& ar, const NodeFrame& frame);

// ---------------------------------------------------------------------------
// Reader.

class Reader {
 public:
  static constexpr bool kLoading = true;

  explicit Reader(PortableInput& in) : in_(in) {
    for (int& id : idOf_) id = -1;
  }
  // Deletes every object that was read and not handed on.
  ~Reader() {
    for (auto it = created_.rbegin(); it != created_.rend(); ++it) {
      if (!adopted_.count(it->raw)) Delete(*it);
    }
  }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  void I32(int32_t& v) { v = static_cast<int32_t>(static_cast<uint32_t>(in_.Integer(kWordLimit))); }
  void U32(uint32_t& v) { v = static_cast<uint32_t>(in_.Integer(kWordLimit)); }
  void U16(uint16_t& v) { v = static_cast<uint16_t>(in_.Integer(kShortLimit)); }
  void Bool(bool& v) { v = in_.Integer(kBoolLimit) != 0; }
  void Enum(uint8_t& v) { v = static_cast<uint8_t>(in_.Integer(kWordLimit)); }
  void F32(float& v) { v = std::bit_cast<float>(static_cast<uint32_t>(in_.Integer(kWordLimit))); }
  void Byte(uint8_t& v) { v = in_.Byte(); }
  void Str(std::string& v) { v = in_.String(); }

  // A plain object (member, base part, item) of class c.
  template <typename T>
  void Object(Cls c, T& value) {
    const uint32_t version = Begin(c);
    if (state_[c].tracked) Record(c, &value, NodeOf(&value), /*fresh=*/true);
    Serialize(*this, value, version);
  }

  template <typename T>
  void Pointer(Cls declared, T*& p) {
    p = nullptr;
    const PointerHead head = ReadPointerHead(declared);
    if (head.kind == PointerHead::kNull) return;
    p = Cast<T>(head.kind == PointerHead::kReference ? head.entry
                                                     : ReadNew(head.actual, head.version));
  }

  template <typename T>
  void Shared(Cls sharedClass, Cls element, std::shared_ptr<T>& value) {
    Begin(sharedClass);
    T* raw = nullptr;
    Pointer(element, raw);
    if (!raw) {
      value.reset();
      return;
    }
    auto owner = owners_.find(raw);
    if (owner == owners_.end()) ThrowBadArchiveData("shared object without owner");
    value = std::static_pointer_cast<T>(owner->second);
  }

  // Counts and item versions of containers.
  uint32_t BeginVector(Cls c, size_t minBytesPerItem) {
    Begin(c);
    const uint32_t count = in_.Count(minBytesPerItem);
    in_.Integer(kWordLimit);  // item version, not used
    return count;
  }
  uint32_t BeginArray(Cls c, uint32_t capacity) {
    Begin(c);
    const uint32_t count = in_.Count(1);
    if (count > capacity) throw archive_exception(archive_exception::array_size_too_short);
    return count;
  }
  void BeginPair(Cls c) { Begin(c); }

  // Takes a uniquely owned object out of the reader's care.
  void Adopt(void* raw) { AdoptAll({raw}); }
  // Takes objects out of the reader's care all at once: an object named
  // twice, or already taken, refuses the file before any is taken, so the
  // reader still frees every one of them.
  void AdoptAll(const std::vector<void*>& objects) {
    std::set<void*> taking;
    for (void* raw : objects) {
      if (!taking.insert(raw).second || adopted_.count(raw)) {
        throw archive_exception(archive_exception::pointer_conflict);
      }
    }
    adopted_.insert(taking.begin(), taking.end());
  }

  // Links the nodes the file created from their stored parent, first child
  // and next sibling: every node's children in the order of the stored
  // sibling chain (a chain that loops or leaves the parent stops), then
  // nodes whose parent's chain missed them. AddChild refuses cycles. A
  // node with more than kMaxNodeDepth ancestors refuses the file: the
  // scene's walks of the tree recurse over its depth.
  void LinkTree() {
    std::set<TreeNodeBase*> linked;
    for (auto& [node, link] : links_) {
      TreeNodeBase* child = link.first;
      while (child && !linked.count(child)) {
        auto it = links_.find(child);
        if (it == links_.end() || it->second.parent != node) break;
        linked.insert(child);
        node->AddChild(child);
        child = it->second.next;
      }
    }
    for (auto& [node, link] : links_) {
      if (link.parent && !linked.count(node)) link.parent->AddChild(node);
    }
    std::map<const TreeNodeBase*, int> depths;
    std::vector<const TreeNodeBase*> path;
    for (auto& [node, link] : links_) {
      path.clear();
      int depth = 0;
      for (const TreeNodeBase* n = node; n; n = n->GetParentBase()) {
        auto known = depths.find(n);
        if (known != depths.end()) {
          depth = known->second + 1;
          break;
        }
        path.push_back(n);
      }
      for (auto it = path.rbegin(); it != path.rend(); ++it, ++depth) {
        if (depth > kMaxNodeDepth) ThrowBadArchiveData("node tree too deep");
        depths.emplace(*it, depth);
      }
    }
  }

  // Reads the node of class `actual` whose object the pointer just
  // announced, with every node its links bring, one after the other: the
  // links of a node precede its other fields and may bring a new node
  // (siblings too), so the data of a long chain nests as deep as the chain
  // is long, and reading it by recursion would be bounded by the stack.
  Entry ReadNodes(Cls actual, uint32_t version) {
    std::vector<NodeFrame> stack;
    const Entry first = BeginNode(actual, version, stack);
    while (!stack.empty()) {
      NodeFrame& top = stack.back();
      if (top.link < kNodeLinkCount) {
        const int link = top.link++;
        const PointerHead head = ReadPointerHead(kTreeNodeBase);
        if (head.kind == PointerHead::kReference) {
          top.links[link] = head.entry.node;
        } else if (head.kind == PointerHead::kNew) {
          TreeNodeBase* made = BeginNode(head.actual, head.version, stack).node;
          stack[stack.size() - 2].links[link] = made;
        }
        continue;
      }
      const NodeFrame done = top;
      stack.pop_back();
      links_[done.node] = {done.links[0], done.links[1], done.links[3]};
      NodeTail(*this, done);
    }
    return first;
  }

  PortableInput& in_;

 private:
  // How a pointer names its object.
  struct PointerHead {
    enum Kind { kNull, kReference, kNew } kind = kNull;
    Cls actual = kClassCount;
    uint32_t version = 0;
    Entry entry{};  // kReference: the object named
  };

  // Reads a pointer up to its object: the class id (with the class name
  // and preamble of a class new to the file) and, for a tracked class, the
  // object id. The class must be the declared one or, for nodes, one
  // derived from it; a reference must name an earlier object the reader
  // created itself (never a member or base part, which belong to their
  // enclosing object) of that class.
  PointerHead ReadPointerHead(Cls declared) {
    Register(declared);
    const int64_t id = in_.Integer(kClassIdLimit);
    PointerHead head;
    if (id == kNullClassId) return head;
    Cls actual = kClassCount;
    if (id == static_cast<int64_t>(classes_.size())) {
      if (!kClasses[declared].polymorphic) ThrowBadArchiveData("class id out of order");
      const std::string name = in_.String();
      if (name.size() > kMaxClassNameLength) {
        throw archive_exception(archive_exception::invalid_class_name);
      }
      for (int c = 0; c < kClassCount; ++c) {
        if (kClasses[c].polymorphic && name == kClasses[c].name && idOf_[c] < 0) {
          actual = static_cast<Cls>(c);
        }
      }
      if (actual == kClassCount) throw archive_exception(archive_exception::unregistered_class);
      Register(actual);
    } else if (id >= 0 && id < static_cast<int64_t>(classes_.size())) {
      actual = classes_[static_cast<size_t>(id)];
    } else {
      throw archive_exception(archive_exception::unregistered_class);
    }
    if (!IsA(actual, declared)) throw archive_exception(archive_exception::unregistered_cast);
    head.actual = actual;
    head.version = Preamble(actual);
    head.kind = PointerHead::kNew;
    if (state_[actual].tracked) {
      const int64_t object = in_.Integer(kWordLimit);
      if (object >= 0 && object < static_cast<int64_t>(objects_.size())) {
        const Entry& named = objects_[static_cast<size_t>(object)];
        if (!named.created || !named.raw) {
          ThrowBadArchiveData("reference to an object the file did not create");
        }
        if (named.cls != actual) throw archive_exception(archive_exception::unregistered_cast);
        head.kind = PointerHead::kReference;
        head.entry = named;
        return head;
      }
      if (object != static_cast<int64_t>(objects_.size())) ThrowBadArchiveData("object id");
    }
    return head;
  }

  // The node parts (render node, tree node, tree node base) of a new node
  // up to its links; the node is recorded first, so its children's parent
  // links find it.
  Entry BeginNode(Cls actual, uint32_t version, std::vector<NodeFrame>& stack) {
    TreeNodeBase* node = nullptr;
    switch (actual) {
      case kRenderNode:
        node = MakeOwned<RenderNode>(actual);
        break;
      case kRenderObject:
        node = MakeOwned<RenderObject>(actual);
        break;
      case kCamera:
        node = MakeOwned<Camera>(actual);
        break;
      case kLight:
        node = MakeOwned<Light>(actual);
        break;
      default:
        throw archive_exception(archive_exception::unregistered_class);
    }
    const Entry entry = Made(actual, node, node);
    NodeFrame frame{node, actual, version, version};
    if (actual != kRenderNode) frame.nodeVersion = Part(kRenderNode, node);
    Part(kTreeNode, node);
    Part(kTreeNodeBase, node);
    stack.push_back(frame);
    return entry;
  }
  // The preamble and object id of a base part of a node.
  uint32_t Part(Cls c, TreeNodeBase* node) {
    const uint32_t version = Begin(c);
    if (state_[c].tracked) Record(c, node, node, /*fresh=*/true);
    return version;
  }

  template <typename T>
  static TreeNodeBase* NodeOf(T* value) {
    if constexpr (std::is_base_of_v<TreeNodeBase, T>) {
      return value;
    } else {
      return nullptr;
    }
  }

  void Register(Cls c) {
    if (idOf_[c] >= 0) return;
    idOf_[c] = static_cast<int>(classes_.size());
    classes_.push_back(c);
  }
  uint32_t Preamble(Cls c) {
    State& s = state_[c];
    if (!s.read) {
      s.read = true;
      s.tracked = kClasses[c].tracked;
      s.version = kClasses[c].version;
      if (kClasses[c].info) {
        s.tracked = in_.Integer(kBoolLimit) != 0;
        const int64_t version = in_.Integer(kWordLimit);
        if (version < 0) ThrowBadArchiveData("negative class version");
        s.version = static_cast<uint32_t>(version);
      }
    }
    return s.version;
  }
  uint32_t Begin(Cls c) {
    Register(c);
    return Preamble(c);
  }
  void Record(Cls c, void* raw, TreeNodeBase* node, bool fresh) {
    if (fresh) {
      const int64_t object = in_.Integer(kWordLimit);
      if (object != static_cast<int64_t>(objects_.size())) {
        ThrowBadArchiveData("member object stored as a reference");
      }
    }
    objects_.push_back({c, raw, node, /*created=*/false});
  }
  // Records an object the reader made for a pointer (under the next
  // object id when its class is tracked).
  Entry Made(Cls c, void* raw, TreeNodeBase* node) {
    const Entry entry{c, raw, node, /*created=*/true};
    if (state_[c].tracked) objects_.push_back(entry);
    return entry;
  }

  template <typename T>
  T* Cast(const Entry& e) {
    if constexpr (std::is_base_of_v<TreeNodeBase, T>) {
      T* cast = e.node ? dynamic_cast<T*>(e.node) : nullptr;
      if (!cast) throw archive_exception(archive_exception::unregistered_cast);
      return cast;
    } else {
      if (e.cls != ClassOf<T>() || !e.raw) {
        throw archive_exception(archive_exception::unregistered_cast);
      }
      return static_cast<T*>(e.raw);
    }
  }

  template <typename T>
  T* MakeShared() {
    auto owner = std::shared_ptr<T>(new T);
    T* raw = owner.get();
    owners_.emplace(raw, owner);
    return raw;
  }
  template <typename T>
  T* MakeOwned(Cls c) {
    T* raw = new T;
    created_.push_back({c, raw, NodeOf(raw), true});
    return raw;
  }

  Entry ReadNew(Cls actual, uint32_t version);

  void Delete(const Entry& e) {
    switch (e.cls) {
      case kRenderNode:
      case kRenderObject:
      case kCamera:
      case kLight:
        delete e.node;
        break;
      case kMaterial:
        delete static_cast<Material*>(e.raw);
        break;
      case kMesh:
        delete static_cast<Mesh*>(e.raw);
        break;
      case kChannel:
        delete static_cast<AnimationChannel*>(e.raw);
        break;
      case kSource:
        delete static_cast<AnimationSource*>(e.raw);
        break;
      case kScene:
        Scene::DeleteLater(static_cast<Scene*>(e.raw));
        break;
      default:
        break;
    }
  }

  struct State {
    bool read = false;
    bool tracked = false;
    uint32_t version = 0;
  };
  State state_[kClassCount];
  int idOf_[kClassCount];
  std::vector<Cls> classes_;
  std::vector<Entry> objects_;
  std::map<const void*, std::shared_ptr<void>> owners_;
  std::vector<Entry> created_;
  std::set<void*> adopted_;
  struct Links {
    TreeNodeBase* parent;
    TreeNodeBase* first;
    TreeNodeBase* next;
  };
  std::map<TreeNodeBase*, Links> links_;
  int nesting_ = 0;  // objects being read inside one another
};

// ---------------------------------------------------------------------------
// Writer.

class Writer {
 public:
  static constexpr bool kLoading = false;

  Writer(PortableOutput& out, const ArchiveWriteOptions& options) : out_(out) {
    for (int c = 0; c < kClassCount; ++c) {
      idOf_[c] = -1;
      written_[c] = false;
      version_[c] = kClasses[c].version;
      auto it = options.versions.find(kClasses[c].name);
      if (it != options.versions.end()) version_[c] = it->second;
    }
  }

  void I32(const int32_t& v) { out_.Integer(v); }
  void U32(const uint32_t& v) { out_.Integer(v); }
  void U16(const uint16_t& v) { out_.Integer(v); }
  void Bool(const bool& v) { out_.Integer(v ? 1 : 0); }
  void Enum(const uint8_t& v) { out_.Integer(v); }
  void F32(const float& v) { out_.Integer(std::bit_cast<uint32_t>(v)); }
  void Byte(const uint8_t& v) { out_.Byte(v); }
  void Str(const std::string& v) { out_.String(v); }

  template <typename T>
  void Object(Cls c, T& value) {
    const uint32_t version = Begin(c);
    if (kClasses[c].tracked) {
      out_.Integer(nextObject_);
      known_[{Address(&value), c}] = nextObject_++;
    }
    Serialize(*this, value, version);
  }

  template <typename T>
  void Pointer(Cls declared, T* const& p) {
    Cls actual = kClassCount;
    uint32_t version = 0;
    if (PointerHead(declared, p, &actual, &version)) WriteNew(actual, p, version);
  }

  // Writes the node `first` (its class and the version stored for it given)
  // with every node its links bring, without recursion (see ReadNodes).
  void WriteNodes(TreeNodeBase* first, Cls actual, uint32_t version) {
    std::vector<NodeFrame> stack;
    BeginNode(first, actual, version, stack);
    while (!stack.empty()) {
      NodeFrame& top = stack.back();
      if (top.link < kNodeLinkCount) {
        TreeNodeBase* link = top.links[top.link++];
        Cls linkClass = kClassCount;
        uint32_t linkVersion = 0;
        if (PointerHead(kTreeNodeBase, link, &linkClass, &linkVersion)) {
          BeginNode(link, linkClass, linkVersion, stack);
        }
        continue;
      }
      const NodeFrame done = top;
      stack.pop_back();
      NodeTail(*this, done);
    }
  }

  template <typename T>
  void Shared(Cls sharedClass, Cls element, const std::shared_ptr<T>& value) {
    Begin(sharedClass);
    T* raw = value.get();
    Pointer(element, raw);
  }

  void BeginVectorOut(Cls c, size_t count, uint32_t itemVersion) {
    Begin(c);
    out_.Integer(static_cast<int64_t>(count));
    out_.Integer(itemVersion);
  }
  void BeginArrayOut(Cls c, uint32_t count) {
    Begin(c);
    out_.Integer(count);
  }
  void BeginPair(Cls c) { Begin(c); }
  uint32_t VersionOf(Cls c) const { return version_[c]; }

 private:
  template <typename T>
  static const void* Address(T* p) {
    if constexpr (std::is_polymorphic_v<T>) {
      return dynamic_cast<const void*>(p);
    } else {
      return p;
    }
  }
  template <typename T>
  static Cls ActualClass(T* p) {
    if constexpr (std::is_base_of_v<TreeNodeBase, T>) {
      if (dynamic_cast<const RenderObject*>(p)) return kRenderObject;
      if (dynamic_cast<const Camera*>(p)) return kCamera;
      if (dynamic_cast<const Light*>(p)) return kLight;
      return kRenderNode;
    } else {
      return ClassOf<T>();
    }
  }
  void Register(Cls c) {
    if (idOf_[c] >= 0) return;
    idOf_[c] = static_cast<int>(count_++);
  }
  uint32_t Preamble(Cls c) {
    if (!written_[c]) {
      written_[c] = true;
      if (kClasses[c].info) {
        out_.Integer(kClasses[c].tracked ? 1 : 0);
        out_.Integer(version_[c]);
      }
    }
    return version_[c];
  }
  uint32_t Begin(Cls c) {
    Register(c);
    return Preamble(c);
  }
  template <typename T>
  void WriteNew(Cls actual, T* p, uint32_t version);

  // Writes a pointer up to its object: the class id (with the class name
  // and preamble of a class new to the file) and, for a tracked class, the
  // object id. True when the object's data must follow (a new object).
  template <typename T>
  bool PointerHead(Cls declared, T* p, Cls* actualOut, uint32_t* versionOut) {
    Register(declared);
    if (!p) {
      out_.Integer(kNullClassId);
      return false;
    }
    const Cls actual = ActualClass(p);
    if (idOf_[actual] < 0) {
      out_.Integer(static_cast<int64_t>(count_));
      if (kClasses[declared].polymorphic) out_.String(kClasses[actual].name);
      Register(actual);
    } else {
      out_.Integer(idOf_[actual]);
    }
    *actualOut = actual;
    *versionOut = Preamble(actual);
    if (kClasses[actual].tracked) {
      const std::pair<const void*, Cls> key{Address(p), actual};
      auto it = known_.find(key);
      if (it != known_.end()) {
        out_.Integer(it->second);
        return false;
      }
      out_.Integer(nextObject_);
      known_[key] = nextObject_++;
    }
    return true;
  }
  // The base parts of a node up to its links (see Reader::BeginNode).
  void BeginNode(TreeNodeBase* node, Cls actual, uint32_t version, std::vector<NodeFrame>& stack) {
    NodeFrame frame{node, actual, version, version};
    if (actual != kRenderNode) frame.nodeVersion = Part(kRenderNode, node);
    Part(kTreeNode, node);
    Part(kTreeNodeBase, node);
    frame.links[0] = node->GetParentBase();
    frame.links[1] = node->GetFirstChildBase();
    frame.links[2] = node->GetLastChildBase();
    frame.links[3] = node->GetNextSiblingBase();
    frame.links[4] = node->GetPreviousSiblingBase();
    stack.push_back(frame);
  }
  uint32_t Part(Cls c, TreeNodeBase* node) {
    const uint32_t version = Begin(c);
    if (kClasses[c].tracked) {
      out_.Integer(nextObject_);
      known_[{Address(node), c}] = nextObject_++;
    }
    return version;
  }

  PortableOutput& out_;
  int idOf_[kClassCount];
  bool written_[kClassCount];
  uint32_t version_[kClassCount];
  size_t count_ = 0;
  int64_t nextObject_ = 0;
  std::map<std::pair<const void*, Cls>, int64_t> known_;
};

// ---------------------------------------------------------------------------
// Containers, written once for both directions.

// Opens a fixed-size array of `length` elements: a writer stores all of
// them, a reader the count the file holds (never more than `length`).
// Returns how many elements follow.
template <typename Ar>
uint32_t FixedArray(Ar& ar, Cls c, uint32_t length) {
  if constexpr (Ar::kLoading) {
    return ar.BeginArray(c, length);
  } else {
    ar.BeginArrayOut(c, length);
    return length;
  }
}

template <typename Ar, typename T, typename F>
void ObjectVector(Ar& ar, Cls c, std::vector<T>& items, uint32_t itemVersion, F each) {
  if constexpr (Ar::kLoading) {
    const uint32_t count = ar.BeginVector(c, 1);
    items.clear();
    items.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
      items.emplace_back();
      each(items.back());
    }
  } else {
    ar.BeginVectorOut(c, items.size(), itemVersion);
    for (T& item : items) each(item);
  }
}

// A vector of 32-bit words (floats as bit patterns).
template <typename Ar>
void FloatVector(Ar& ar, std::vector<float>& values) {
  ObjectVector(ar, kFloatVector, values, 0, [&](float& v) { ar.F32(v); });
}

template <typename Ar, typename V, typename F>
void NamedMap(Ar& ar, Cls mapClass, Cls pairClass, V& map, F value) {
  if constexpr (Ar::kLoading) {
    const uint32_t count = ar.BeginVector(mapClass, 2);
    map.clear();
    for (uint32_t i = 0; i < count; ++i) {
      ar.BeginPair(pairClass);
      std::string key;
      ar.Str(key);
      typename V::mapped_type item{};
      value(item);
      map.emplace(std::move(key), std::move(item));
    }
  } else {
    ar.BeginVectorOut(mapClass, map.size(), 0);
    for (auto& [key, item] : map) {
      ar.BeginPair(pairClass);
      std::string name = key;
      ar.Str(name);
      value(item);
    }
  }
}

template <typename Ar, typename T>
void PointerMap(Ar& ar, Cls mapClass, Cls pairClass, Cls element,
                std::map<std::string, T*, std::less<>>& map) {
  NamedMap(ar, mapClass, pairClass, map, [&](T*& p) { ar.Pointer(element, p); });
}

// ---------------------------------------------------------------------------
// Classes.

template <typename Ar>
void Serialize(Ar& ar, ColorRGB& c, uint32_t) {
  ar.F32(c.r);
  ar.F32(c.g);
  ar.F32(c.b);
}
template <typename Ar>
void Serialize(Ar& ar, math::Vector2& v, uint32_t) {
  ar.F32(v.x);
  ar.F32(v.y);
}
template <typename Ar>
void Serialize(Ar& ar, math::Scale2& v, uint32_t) {
  ar.F32(v.x);
  ar.F32(v.y);
}
template <typename Ar>
void Serialize(Ar& ar, math::Vector3& v, uint32_t) {
  ar.F32(v.x);
  ar.F32(v.y);
  ar.F32(v.z);
}
template <typename Ar>
void Serialize(Ar& ar, math::Scale3& v, uint32_t) {
  ar.F32(v.x);
  ar.F32(v.y);
  ar.F32(v.z);
}
template <typename Ar>
void Serialize(Ar& ar, math::Vector4& v, uint32_t) {
  ar.F32(v.x);
  ar.F32(v.y);
  ar.F32(v.z);
  ar.F32(v.w);
}
template <typename Ar>
void Serialize(Ar& ar, math::Quaternion& v, uint32_t) {
  ar.F32(v.x);
  ar.F32(v.y);
  ar.F32(v.z);
  ar.F32(v.w);
}
template <typename Ar>
void Serialize(Ar& ar, math::Rect& v, uint32_t) {
  ar.F32(v.left);
  ar.F32(v.top);
  ar.F32(v.right);
  ar.F32(v.bottom);
}
template <typename Ar>
void Serialize(Ar& ar, math::Matrix4x4& m, uint32_t) {
  math::Vector4 rows[4];
  for (int r = 0; r < 4; ++r) rows[r] = {m(r, 0), m(r, 1), m(r, 2), m(r, 3)};
  const uint32_t count = FixedArray(ar, kRowArray, 4);
  for (uint32_t r = 0; r < count; ++r) ar.Object(kVector4, rows[r]);
  for (int r = 0; r < 4; ++r) {
    m(r, 0) = rows[r].x;
    m(r, 1) = rows[r].y;
    m(r, 2) = rows[r].z;
    m(r, 3) = rows[r].w;
  }
}

template <typename Ar>
void Serialize(Ar& ar, TreeNodeBase& node, uint32_t) {
  TreeNodeBase* links[5] = {node.GetParentBase(), node.GetFirstChildBase(), node.GetLastChildBase(),
                            node.GetNextSiblingBase(), node.GetPreviousSiblingBase()};
  // Nodes a pointer brings are read and written by ReadNodes and
  // WriteNodes; this is the base part of a member node (a drawer's
  // template), which is never part of the model's tree: its links are
  // read, and whatever they bring is the reader's to free.
  for (TreeNodeBase*& link : links) ar.Pointer(kTreeNodeBase, link);
}
template <typename Ar>
void Serialize(Ar& ar, TreeNode<RenderNode>& node, uint32_t) {
  ar.Object(kTreeNodeBase, static_cast<TreeNodeBase&>(node));
}
template <typename Ar>
void Serialize(Ar& ar, RenderNode& node, uint32_t version) {
  ar.Object(kTreeNode, static_cast<TreeNode<RenderNode>&>(node));
  NodeFields(ar, node, version);
}
// The fields of a render node after its tree part.
template <typename Ar>
void NodeFields(Ar& ar, RenderNode& node, uint32_t version) {
  ar.Object(kVector3, node.position);
  ar.Object(kQuaternion, node.orientation);
  ar.Object(kScale3, node.scale);
  ar.Bool(node.inheritOrientation);
  ar.Bool(node.inheritScale);
  ar.F32(node.animationTime);
  ar.F32(node.animationSpeed);
  if (version >= 1) {
    ar.Bool(node.animationLoop);
    ar.Bool(node.inheritAnimationSpeed);
    ar.Bool(node.visible);
    ar.Bool(node.inheritVisible);
  }
  if constexpr (Ar::kLoading) node.worldDirty = true;
}

template <typename Ar>
void Serialize(Ar& ar, RenderState& s, uint32_t) {
  ar.Bool(s.m_color_mask_red);
  ar.Bool(s.m_color_mask_green);
  ar.Bool(s.m_color_mask_blue);
  ar.Bool(s.m_color_mask_alpha);
  ar.Bool(s.m_alpha_test_enable);
  ar.Bool(s.m_depth_test_enable);
  ar.Bool(s.m_depth_mask);
  ar.Bool(s.m_stencil_test_enable);
  ar.Enum(s.m_alpha_test_func);
  ar.F32(s.m_alpha_test_ref);
  ar.U32(s.m_stencil_mask);
  ar.Enum(s.m_stencil_test_func);
  ar.U32(s.m_stencil_test_ref);
  ar.U32(s.m_stencil_test_mask);
  ar.Enum(s.m_stencil_op_fail);
  ar.Enum(s.m_stencil_op_depth_fail);
  ar.Enum(s.m_stencil_op_depth_pass);
  ar.Bool(s.m_cull_face_enable);
  ar.Enum(s.m_cull_face);
  ar.Enum(s.m_front_face);
  ar.Bool(s.m_blend_enable);
  ar.Enum(s.m_blend_equation_rgb);
  ar.Enum(s.m_blend_equation_alpha);
  ar.Enum(s.m_blend_src_factor_rgb);
  ar.Enum(s.m_blend_dst_factor_rgb);
  ar.Enum(s.m_blend_src_factor_alpha);
  ar.Enum(s.m_blend_dst_factor_alpha);
  ar.Enum(s.m_front_polygon_mode);
  ar.Enum(s.m_back_polygon_mode);
  ar.F32(s.m_line_width);
  ar.Bool(s.m_line_stipple_enable);
  ar.I32(s.m_line_stipple_factor);
  ar.U16(s.m_line_stipple_pattern);
}

template <typename Ar>
void Serialize(Ar& ar, FogParameter& f, uint32_t version) {
  ar.Bool(f.enable);
  ar.Enum(f.mode);
  ar.F32(f.density);
  ar.F32(f.start);
  ar.F32(f.end);
  ar.F32(f.startDensity);
  ar.F32(f.endDensity);
  ar.Object(kColorRGB, f.color);
  ar.Object(kColorRGB, f.startColor);
  if (version >= 1) {
    ar.Bool(f.ignoreCamera);
    ar.Object(kVector3, f.position);
  }
  if (version >= 2) {
    ar.F32(f.middle);
    ar.F32(f.middleDensity);
    ar.Object(kColorRGB, f.middleColor);
  }
}
template <typename Ar>
void Serialize(Ar& ar, HemisphereLightParameter& h, uint32_t) {
  ar.Bool(h.enable);
  ar.Object(kColorRGB, h.skyColor);
  ar.F32(h.skyIntensity);
  ar.Object(kColorRGB, h.groundColor);
  ar.F32(h.groundIntensity);
}
template <typename Ar>
void Serialize(Ar& ar, RimLightParameter& r, uint32_t) {
  ar.Bool(r.enable);
  ar.Bool(r.heightEnable);
  ar.F32(r.height);
  ar.F32(r.attenuation);
  ar.Object(kColorRGB, r.color);
  ar.F32(r.intensity);
}
template <typename Ar>
void Serialize(Ar& ar, OverglowParameter& o, uint32_t) {
  ar.Bool(o.enable);
}
template <typename Ar>
void Serialize(Ar&, Shader&, uint32_t) {}
template <typename Ar>
void Serialize(Ar&, Texture&, uint32_t) {}

template <typename Ar>
void Serialize(Ar& ar, TextureSampler& s, uint32_t version) {
  ar.Enum(s.usage);
  ar.Enum(s.minFilter);
  ar.Enum(s.magFilter);
  ar.Enum(s.wrapS);
  ar.Enum(s.wrapT);
  ar.Enum(s.wrapR);
  if (version >= 1) {
    ar.U32(s.id);
  } else if constexpr (Ar::kLoading) {
    std::string name;
    ar.Str(name);
    TextureSampler::SetIdFromName(&s, name);
  } else {
    std::string unnamed;  // a writer of old files keeps no names
    ar.Str(unnamed);
  }
}

template <typename Ar>
void Serialize(Ar& ar, Material& m, uint32_t version) {
  ar.Object(kColorRGB, m.ambient);
  ar.Object(kColorRGB, m.diffuse);
  ar.Object(kColorRGB, m.specular);
  ar.Object(kColorRGB, m.emission);
  ar.F32(m.shininess);
  ar.F32(m.alpha);
  if (version >= 3) {
    ObjectVector(ar, kSamplerVector, m.samplers, 1,
                 [&](TextureSampler& s) { ar.Object(kSampler, s); });
  } else {
    TextureSampler array[kMaxOldSamplers];
    if constexpr (!Ar::kLoading) {
      for (size_t i = 0; i < m.samplers.size() && i < kMaxOldSamplers; ++i)
        array[i] = m.samplers[i];
    }
    const uint32_t stored = FixedArray(ar, kSamplerArray, kMaxOldSamplers);
    for (uint32_t i = 0; i < stored; ++i) ar.Object(kSampler, array[i]);
    uint32_t count = static_cast<uint32_t>(m.samplers.size());
    ar.U32(count);
    if constexpr (Ar::kLoading) {
      if (count > kMaxOldSamplers || count > stored) ThrowBadArchiveData("texture sampler count");
      m.samplers.assign(array, array + count);
    }
  }
  ar.Object(kScale2, m.uvScale);
  if (version >= 4) ar.Object(kScale2, m.uvScale2);
  ar.Object(kVector2, m.uvOffset);
  if (version >= 2) ar.Object(kVector2, m.uvOffset2);
  ar.F32(m.animationTime);
  if (version >= 1) ar.Bool(m.animationLoop);
}

template <typename Ar>
void Serialize(Ar& ar, VertexAttribute& a, uint32_t version) {
  if (version >= 1) {
    ar.Byte(a.count);
    ar.Byte(a.offset);
  } else {
    uint32_t count = a.count, offset = a.offset;
    ar.U32(count);
    ar.U32(offset);
    a.count = static_cast<uint8_t>(count);
    a.offset = static_cast<uint8_t>(offset);
  }
  ar.Enum(a.type);
  ar.Enum(a.semantic);
}

template <typename Ar>
void Serialize(Ar& ar, VertexLayout& l, uint32_t version) {
  const uint32_t stored = FixedArray(ar, kAttributeArray, VertexLayout::kMaxAttributes);
  for (uint32_t i = 0; i < stored; ++i) ar.Object(kVertexAttribute, l.attributes[i]);
  ar.U32(l.count);
  ar.U32(l.stride);
  if (version >= 2) {
    ar.U32(l.hash);
  } else if (version == 1) {
    uint32_t hashes[2] = {l.hash, 0};
    const uint32_t count = FixedArray(ar, kUintArray, 2);
    for (uint32_t i = 0; i < count; ++i) ar.U32(hashes[i]);
  }
  if constexpr (Ar::kLoading) {
    if (l.count > VertexLayout::kMaxAttributes) ThrowBadArchiveData("vertex attribute count");
    if (version < 2) {
      uint32_t words[VertexLayout::kMaxAttributes];
      for (uint32_t i = 0; i < l.count; ++i) words[i] = l.attributes[i].Word();
      l.hash = HashBytes(words, l.count * sizeof(uint32_t));
    }
  }
}

template <typename Ar, typename T>
void IndexVector(Ar& ar, Cls c, std::vector<T>& values) {
  ObjectVector(ar, c, values, 0, [&](T& v) {
    if constexpr (sizeof(T) == 1) {
      ar.Byte(v);
    } else if constexpr (sizeof(T) == 2) {
      ar.U16(v);
    } else {
      ar.U32(v);
    }
  });
}

template <typename Ar>
void Serialize(Ar& ar, Geometry& g, uint32_t) {
  int32_t primitive = static_cast<int32_t>(g.primitive);
  uint32_t vertexCount = g.vertexCount, stride = g.stride, indexCount = g.indexCount,
           indexSize = g.indexSize;
  ar.I32(primitive);
  ar.U32(vertexCount);
  ar.U32(stride);
  ar.U32(indexCount);
  ar.U32(indexSize);
  VertexLayout layout = g.layout;
  ar.Object(kVertexLayout, layout);
  std::vector<float> words;
  std::vector<uint8_t> bytes1;
  std::vector<uint16_t> bytes2;
  std::vector<uint32_t> bytes4;
  if constexpr (!Ar::kLoading) {
    // The device buffers keep no copy: only a geometry that kept the bytes
    // it was built from can be written.
    if (g.vertexData.size() != uint64_t{vertexCount} * stride ||
        g.indexData.size() != uint64_t{indexCount} * indexSize) {
      throw archive_exception(archive_exception::output_stream_error,
                              "geometry without its kept data");
    }
    words.resize((g.vertexData.size() + sizeof(float) - 1) / sizeof(float));
    if (!g.vertexData.empty()) std::memcpy(words.data(), g.vertexData.data(), g.vertexData.size());
    const std::vector<uint8_t>& indices = g.indexData;
    if (indexSize == 1) bytes1 = indices;
    if (indexSize == 2) {
      bytes2.resize(indices.size() / 2);
      if (!bytes2.empty()) std::memcpy(bytes2.data(), indices.data(), bytes2.size() * 2);
    }
    if (indexSize == 4) {
      bytes4.resize(indices.size() / 4);
      if (!bytes4.empty()) std::memcpy(bytes4.data(), indices.data(), bytes4.size() * 4);
    }
  }
  FloatVector(ar, words);
  const void* indexData = nullptr;
  size_t storedIndices = 0;
  if (indexSize == 1) {
    IndexVector(ar, kByteVector, bytes1);
    indexData = bytes1.data();
    storedIndices = bytes1.size();
  } else if (indexSize == 2) {
    IndexVector(ar, kUshortVector, bytes2);
    indexData = bytes2.data();
    storedIndices = bytes2.size();
  } else if (indexSize == 4) {
    IndexVector(ar, kUintVector, bytes4);
    indexData = bytes4.data();
    storedIndices = bytes4.size();
  }
  if constexpr (Ar::kLoading) {
    g.primitive = static_cast<uint32_t>(primitive);
    g.vertexCount = vertexCount;
    g.stride = stride;
    g.indexCount = indexCount;
    g.indexSize = indexSize;
    g.layout = layout;
    if (indexSize != 1 && indexSize != 2 && indexSize != 4) return;  // read, never built
    if (static_cast<uint64_t>(vertexCount) * stride > uint64_t{words.size()} * sizeof(float) ||
        stride != layout.stride || storedIndices != indexCount) {
      ThrowBadArchiveData("geometry data does not match its counts");
    }
    // The device reads every attribute of every vertex at the attribute's
    // offset within the stride: one reaching past the stride (or of a size
    // the device does not take) would read past the vertex buffer.
    for (uint32_t i = 0; i < layout.count; ++i) {
      const VertexAttribute& a = layout.attributes[i];
      const uint32_t size = GetVertexElementSize(a.type);
      if (a.count < 1 || a.count > 4 || size == 0 || a.offset + a.count * size > layout.stride) {
        ThrowBadArchiveData("vertex attribute outside its vertex");
      }
    }
    g.keepData = true;  // a model read can be written again
    g.Build(g.primitive, layout, words.data(), vertexCount, indexData, indexCount, indexSize);
  }
}

template <typename Ar>
void Serialize(Ar& ar, RenderObject& o, uint32_t version) {
  ar.Object(kRenderNode, static_cast<RenderNode&>(o));
  RenderObjectFields(ar, o, version);
}
// The fields of a render object after its render node part.
template <typename Ar>
void RenderObjectFields(Ar& ar, RenderObject& o, uint32_t version) {
  ar.Pointer(kGeometry, o.geometry);
  ar.Shared(kSharedGeometry, kGeometry, o.ownedGeometry);
  ar.Object(kMaterial, o.material);
  ar.Pointer(kMaterial, o.sharedMaterial);
  ar.Pointer(kShader, o.shader);
  ar.I32(o.priority);
  ar.I32(o.secondaryKey);
  ar.Object(kRenderState, o.renderState);
  if (version >= 1) {
    ar.Shared(kSharedMatrix, kMatrix, o.m_color_matrix);
    ar.Shared(kSharedRimLight, kRimLight, o.m_rim_light_parameter);
    ar.Shared(kSharedHemisphere, kHemisphere, o.m_hemisphere_light_parameter);
    ar.Shared(kSharedFog, kFog, o.m_fog_parameter);
  } else {
    math::Matrix4x4 matrix = o.GetColorMatrix();
    RimLightParameter rim = o.GetRimLightParameter();
    HemisphereLightParameter hemisphere = o.GetHemisphereLightParameter();
    FogParameter fog = o.GetFogParameter();
    ar.Object(kMatrix, matrix);
    ar.Object(kRimLight, rim);
    ar.Object(kHemisphere, hemisphere);
    ar.Object(kFog, fog);
    if constexpr (Ar::kLoading) {
      o.SetColorMatrix(matrix);
      o.SetRimLightParameter(rim);
      o.SetHemisphereLightParameter(hemisphere);
      o.SetFogParameter(fog);
    }
  }
  if (version >= 2) ar.Shared(kSharedOverglow, kOverglow, o.m_overglow_parameter);
  if constexpr (Ar::kLoading) {
    // The raw geometry pointer must not outlive the read: it is kept by
    // the owning pointer too.
    if (o.geometry && o.ownedGeometry.get() != o.geometry) o.ownedGeometry.reset();
    if (o.geometry && !o.ownedGeometry) o.geometry = nullptr;
    if (o.shader) o.shader = PlaceholderShader();
  }
}

template <typename Ar>
void Serialize(Ar& ar, Camera& c, uint32_t version) {
  ar.Object(kRenderNode, static_cast<RenderNode&>(c));
  CameraFields(ar, c, version);
}
template <typename Ar>
void CameraFields(Ar& ar, Camera& c, uint32_t) {
  ar.I32(c.projection);
  ar.F32(c.farPlane);
  ar.F32(c.nearPlane);
  ar.F32(c.fovY);
  ar.F32(c.aspect);
  ar.Object(kRect, c.rect);
  ar.Object(kVector3, c.lookDirection);
  ar.Object(kVector3, c.upDirection);
  if constexpr (Ar::kLoading) c.matricesDirty = true;
}

template <typename Ar>
void Serialize(Ar& ar, Light& l, uint32_t version) {
  ar.Object(kRenderNode, static_cast<RenderNode&>(l));
  LightFields(ar, l, version);
}
template <typename Ar>
void LightFields(Ar& ar, Light& l, uint32_t version) {
  ar.I32(l.type);
  ar.Object(kVector3, l.direction);
  ar.Object(kVector3, l.upDirection);
  ar.Object(kColorRGB, l.color);
  ar.F32(l.intensity);
  ar.F32(l.decayStart);
  ar.F32(l.constantAttenuation);
  ar.F32(l.linearAttenuation);
  ar.F32(l.quadraticAttenuation);
  if (version >= 1) {
    ar.Bool(l.useNearAttenuation);
    ar.F32(l.nearAttenuationStart);
    ar.F32(l.nearAttenuationEnd);
    ar.Bool(l.useFarAttenuation);
    ar.F32(l.farAttenuationStart);
    ar.F32(l.farAttenuationEnd);
  }
  ar.F32(l.innerConeAngle);
  ar.F32(l.outerConeAngle);
}

// The fields of a node after its links: its render node fields, then those
// of its class.
template <typename Ar>
void NodeTail(Ar& ar, const NodeFrame& frame) {
  auto& node = static_cast<RenderNode&>(*frame.node);
  NodeFields(ar, node, frame.nodeVersion);
  switch (frame.cls) {
    case kRenderObject:
      RenderObjectFields(ar, static_cast<RenderObject&>(node), frame.version);
      break;
    case kCamera:
      CameraFields(ar, static_cast<Camera&>(node), frame.version);
      break;
    case kLight:
      LightFields(ar, static_cast<Light&>(node), frame.version);
      break;
    default:
      break;
  }
}

template <typename Ar>
void Serialize(Ar& ar, AnimationSourceValue& v, uint32_t) {
  ar.I32(v.animated);
  FloatVector(ar, v.values);
}

template <typename Ar>
void Serialize(Ar& ar, AnimationSource& s, uint32_t) {
  FloatVector(ar, s.keyTimes);
  ObjectVector(ar, kSourceValueVector, s.values, 0,
               [&](AnimationSourceValue& v) { ar.Object(kSourceValue, v); });
  ar.U32(s.componentCount);
  if constexpr (Ar::kLoading) {
    if (!s.IsValid()) ThrowBadArchiveData("animation source values do not match its counts");
    s.Finish();
  }
}

template <typename Ar>
void Serialize(Ar& ar, AnimationChannel& c, uint32_t) {
  AnimationSource* source = c.source.get();
  ar.Pointer(kSource, source);
  if constexpr (Ar::kLoading) {
    if (source) ar.Adopt(source);
    c.source.reset(source);
  }
  ar.I32(c.kind);
}

template <typename Ar>
void Serialize(Ar& ar, Animation& a, uint32_t version) {
  std::vector<AnimationChannel*> channels;
  for (auto& channel : a.channels) channels.push_back(channel.get());
  ObjectVector(ar, kChannelVector, channels, 0,
               [&](AnimationChannel*& c) { ar.Pointer(kChannel, c); });
  if constexpr (Ar::kLoading) {
    a.channels.clear();
    for (AnimationChannel* channel : channels) {
      if (!channel) continue;
      ar.Adopt(channel);
      a.channels.emplace_back(channel);
    }
  }
  if (version == 0) {
    bool loop = false;  // stored by old writers, no longer used
    ar.Bool(loop);
  }
}

template <typename Ar>
void Serialize(Ar& ar, Mesh& m, uint32_t) {
  ObjectVector(ar, kObjectVector, m.renderObjects, 0,
               [&](RenderObject*& o) { ar.Pointer(kRenderObject, o); });
}

template <typename Ar>
void Serialize(Ar& ar, Scene::AnimationBound& b, uint32_t) {
  ar.Pointer(kAnimation, b.animation);
  ar.Pointer(kRenderNode, b.node);
  ar.Pointer(kMaterial, b.material);
}

template <typename Ar>
void Serialize(Ar& ar, ColorCorrectionParameter& c, uint32_t) {
  ar.Bool(c.enable);
  ar.Bool(c.monochrome);
  ar.Bool(c.negative);
  ar.F32(c.brightness);
  ar.F32(c.contrast);
  ar.F32(c.hue);
  ar.Object(kColorRGB, c.color);
}

template <typename Ar>
void Serialize(Ar& ar, DrawerBase& d, uint32_t) {
  ar.Object(kRenderObject, d.renderObject);
  ar.Object(kColorCorrection, d.colorCorrection);
}

template <typename Ar>
void Serialize(Ar& ar, Drawer3dBase& d, uint32_t) {
  ar.Object(kDrawerBase, static_cast<DrawerBase&>(d));
  ar.Object(kVector3, d.pivot);
  ar.Object(kVector3, d.position);
  ar.Object(kQuaternion, d.rotation);
  ar.Object(kScale3, d.scale);
}

// The scene's fields (after its construction data).
template <typename Ar>
void SceneFields(Ar& ar, SceneData& s) {
  ar.I32(s.sortMode);
  PointerMap(ar, kNodeMap, kNodePair, kRenderNode, s.nodes);
  ObjectVector(ar, kObjectVector, s.renderObjects, 0,
               [&](RenderObject*& o) { ar.Pointer(kRenderObject, o); });
  NamedMap(ar, kObjectMultimap, kObjectPair, s.renderObjectNames,
           [&](RenderObject*& o) { ar.Pointer(kRenderObject, o); });
  PointerMap(ar, kMeshMap, kMeshPair, kMesh, s.meshes);
  PointerMap(ar, kCameraMap, kCameraPair, kCamera, s.cameras);
  PointerMap(ar, kLightMap, kLightPair, kLight, s.lights);
  NamedMap(ar, kTextureMap, kTexturePair, s.textures,
           [&](TexturePtr& t) { ar.Shared(kSharedTexture, kTexture, t); });
  PointerMap(ar, kMaterialMap, kMaterialPair, kMaterial, s.materials);
  NamedMap(ar, kAnimationMap, kAnimationPair, s.animations,
           [&](std::shared_ptr<Animation>& a) { ar.Shared(kSharedAnimation, kAnimation, a); });
  ObjectVector(ar, kBoundVector, s.bounds, 0,
               [&](Scene::AnimationBound& b) { ar.Object(kBound, b); });
  ar.F32(s.lastKeyTime);
  ar.Bool(s.rebind);
}

// Builds the scene from what was read; the scene owns its collections
// from now on.
Scene* MakeScene(Reader& ar, SceneData& s) {
  // Each object is owned once: one named twice (or the root named again)
  // refuses the file, before the scene takes any.
  std::vector<void*> taken;
  auto take = [&](auto* p) {
    if (p) taken.push_back(p);
  };
  take(s.root);
  for (auto& [k, p] : s.nodes) take(p);
  for (RenderObject* p : s.renderObjects) take(p);
  for (auto& [k, p] : s.meshes) take(p);
  for (auto& [k, p] : s.cameras) take(p);
  for (auto& [k, p] : s.lights) take(p);
  for (auto& [k, p] : s.materials) take(p);
  ar.AdoptAll(taken);
  // References to objects the scene does not own are dropped (a shared
  // material's values go into the object's own material).
  std::set<const void*> owned;
  for (RenderObject* p : s.renderObjects) owned.insert(p);
  std::set<const Material*> materials;
  for (auto& [k, p] : s.materials) materials.insert(p);
  for (RenderObject* p : s.renderObjects) {
    if (p && p->sharedMaterial && !materials.count(p->sharedMaterial)) {
      p->material = *p->sharedMaterial;
      p->sharedMaterial = nullptr;
    }
  }
  for (auto& [k, mesh] : s.meshes) {
    if (mesh) std::erase_if(mesh->renderObjects, [&](RenderObject* o) { return !owned.count(o); });
  }
  std::erase_if(s.renderObjectNames, [&](const auto& item) { return !owned.count(item.second); });
  auto* scene = new Scene(s.name, s.root);
  s.root = nullptr;
  scene->sortMode = s.sortMode;
  scene->nodes = std::move(s.nodes);
  scene->renderObjects = std::move(s.renderObjects);
  scene->renderObjectNames = std::move(s.renderObjectNames);
  scene->meshes = std::move(s.meshes);
  scene->cameras = std::move(s.cameras);
  scene->lights = std::move(s.lights);
  scene->textures = std::move(s.textures);
  scene->materials = std::move(s.materials);
  scene->animationLibrary = std::move(s.animations);
  scene->lastKeyTime = s.lastKeyTime;
  scene->m_is_texture_source_rebinding_required = s.rebind;
  // The bounds are made again from the library: a stored bound could
  // name an animation or target the scene does not hold.
  scene->RebuildAnimationBounds();
  return scene;
}

Entry Reader::ReadNew(Cls actual, uint32_t version) {
  // Only the classes' own structure nests objects (a node's links are
  // read by ReadNodes without nesting): a file nesting deeper is damaged.
  if (nesting_ >= kMaxNesting) ThrowBadArchiveData("objects nested too deeply");
  struct Nested {
    int& depth;
    explicit Nested(int& d) : depth(d) { ++depth; }
    ~Nested() { --depth; }
  } nested(nesting_);
  // Objects are recorded before their fields, as their object ids were
  // given.
  auto read = [&](auto* made) {
    const Entry entry = Made(actual, made, nullptr);
    Serialize(*this, *made, version);
    return entry;
  };
  switch (actual) {
    case kRenderNode:
    case kRenderObject:
    case kCamera:
    case kLight:
      return ReadNodes(actual, version);
    case kMaterial:
      return read(MakeOwned<Material>(actual));
    case kMesh:
      return read(MakeOwned<Mesh>(actual));
    case kChannel:
      return read(MakeOwned<AnimationChannel>(actual));
    case kSource:
      return read(MakeOwned<AnimationSource>(actual));
    case kShader:
      return Made(actual, PlaceholderShader(), nullptr);
    case kGeometry:
      return read(MakeShared<Geometry>());
    case kTexture:
      return Made(actual, MakeShared<Texture>(), nullptr);
    case kAnimation:
      return read(MakeShared<Animation>());
    case kMatrix:
      return read(MakeShared<math::Matrix4x4>());
    case kFog:
      return read(MakeShared<FogParameter>());
    case kRimLight:
      return read(MakeShared<RimLightParameter>());
    case kHemisphere:
      return read(MakeShared<HemisphereLightParameter>());
    case kOverglow:
      return read(MakeShared<OverglowParameter>());
    case kScene: {
      // Recorded before its construction data; nothing can name it until
      // it is made.
      const size_t index = objects_.size();
      Entry entry = Made(actual, nullptr, nullptr);
      SceneData data;
      Str(data.name);
      Pointer(kRenderNode, data.root);
      SceneFields(*this, data);
      Scene* scene = MakeScene(*this, data);
      created_.push_back({kScene, scene, nullptr, true});
      entry.raw = scene;
      if (state_[kScene].tracked) objects_[index].raw = scene;
      return entry;
    }
    default:
      throw archive_exception(archive_exception::unregistered_class);
  }
}

template <typename T>
void Writer::WriteNew(Cls actual, T* p, uint32_t version) {
  if constexpr (std::is_base_of_v<TreeNodeBase, T>) {
    WriteNodes(p, actual, version);
  } else if constexpr (std::is_same_v<T, Scene>) {
    std::string name = p->GetName();
    Str(name);
    RenderNode* root = p->GetRoot();
    Pointer(kRenderNode, root);
    SceneData data;
    data.sortMode = p->sortMode;
    data.nodes = p->nodes;
    data.renderObjects = p->renderObjects;
    data.renderObjectNames = p->renderObjectNames;
    data.meshes = p->meshes;
    data.cameras = p->cameras;
    data.lights = p->lights;
    data.textures = p->textures;
    data.materials = p->materials;
    data.animations = p->animationLibrary;
    data.bounds = p->animationBounds;
    data.lastKeyTime = p->lastKeyTime;
    data.rebind = p->m_is_texture_source_rebinding_required;
    SceneFields(*this, data);
  } else {
    Serialize(*this, *p, version);
  }
}

// The drawer part of a model file.
template <typename Ar>
void Serialize(Ar& ar, ModelDrawer& d, uint32_t version) {
  if (version != kModelDrawerVersion) return;
  ar.Object(kDrawer3dBase, static_cast<Drawer3dBase&>(d));
  ar.Pointer(kScene, d.modelScene);
}

}  // namespace

bool ReadModel(const uint8_t* data, size_t size, ModelDrawer* drawer) {
  if (!drawer) return false;
  PortableInput in(data, size);
  Reader reader(in);
  // Read into a drawer of our own, so a failure leaves the target as it was.
  ModelDrawer read;
  reader.Object(kModelDrawer, read);
  // The scene stays the reader's (freed with it) until the file is known
  // to be whole.
  Scene* scene = std::exchange(read.modelScene, nullptr);
  reader.LinkTree();
  if (!scene) {
    drawer->MarkDirty();
    return false;
  }
  reader.Adopt(scene);
  drawer->pivot = read.pivot;
  drawer->position = read.position;
  drawer->rotation = read.rotation;
  drawer->scale = read.scale;
  drawer->colorCorrection = read.colorCorrection;
  RenderObject& t = drawer->renderObject;
  t = read.renderObject;
  t.SetRimLightParameter(read.renderObject.GetRimLightParameter());
  t.SetHemisphereLightParameter(read.renderObject.GetHemisphereLightParameter());
  drawer->SetScene(scene);
  drawer->MarkDirty();
  return true;
}

AnimationLibrary ReadAnimationLibrary(const uint8_t* data, size_t size) {
  PortableInput in(data, size);
  Reader reader(in);
  AnimationLibrary library;
  NamedMap(reader, kAnimationMap, kAnimationPair, library,
           [&](std::shared_ptr<Animation>& a) { reader.Shared(kSharedAnimation, kAnimation, a); });
  return library;
}

void ApplyAnimationLibrary(ModelDrawer* drawer, const AnimationLibrary& library) {
  if (!drawer || !drawer->modelScene) return;
  Scene* scene = drawer->modelScene;
  scene->animationBounds.clear();
  scene->animationLibrary = library;
  scene->RebuildAnimationBounds();
  drawer->MarkDirty();
}

std::vector<uint8_t> WriteModel(const ModelDrawer& drawer, const ArchiveWriteOptions& options) {
  // The model's root hangs under the render object it was last drawn
  // under; the file holds the model alone (the next draw links it again).
  if (drawer.modelScene && drawer.modelScene->GetRoot()) drawer.modelScene->GetRoot()->Detach();
  PortableOutput out(options.libraryVersion, options.flags);
  Writer writer(out, options);
  writer.Object(kModelDrawer, const_cast<ModelDrawer&>(drawer));
  return out.Take();
}

std::vector<uint8_t> WriteAnimationLibrary(const AnimationLibrary& library,
                                           const ArchiveWriteOptions& options) {
  PortableOutput out(options.libraryVersion, options.flags);
  Writer writer(out, options);
  AnimationLibrary copy = library;
  NamedMap(writer, kAnimationMap, kAnimationPair, copy,
           [&](std::shared_ptr<Animation>& a) { writer.Shared(kSharedAnimation, kAnimation, a); });
  return out.Take();
}

}  // namespace dav
