#include "common/source/module/battle/scene/scenefile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/source/module/battle/scene/nodekind.h"
#include "common/source/module/battle/scene/proto/SceneManager.pb.h"

namespace Scene {
namespace {

using SceneEditorPb::BaseNode;

std::unique_ptr<SceneFile> ParseBytes(const std::string& bytes) {
  return SceneFile::Parse(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out += static_cast<char>(v);
  return out;
}

// scene_name "s" (1000), root (1100) {type 1 (1100)}, endless (1200).
const std::string kSmallScene =
    Bytes({0xC2, 0x3E, 0x01, 's', 0xE2, 0x44, 0x03, 0xE0, 0x44, 0x01, 0x80, 0x4B, 0x01});

TEST(SceneFileTest, AnEmptyFileIsAnEmptySceneWithoutNodes) {
  std::unique_ptr<SceneFile> file = SceneFile::Parse(nullptr, 0);
  ASSERT_NE(file, nullptr);
  EXPECT_FALSE(file->Manager().has_root());
  EXPECT_FALSE(file->Manager().has_cutin_manager());
  EXPECT_FALSE(file->Manager().endless());
  EXPECT_FALSE(BuildNodeTree(file->Manager(), ScenePlace::kTopLevel));
}

TEST(SceneFileTest, HandWrittenBytesParseInAnyFieldOrderAndWriteBackInNumberOrder) {
  std::unique_ptr<SceneFile> file = ParseBytes(kSmallScene);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->Manager().scene_name(), "s");
  EXPECT_EQ(file->Manager().root().type(), SceneEditorPb::NODE_TYPE_ROOT_NODE);
  EXPECT_TRUE(file->Manager().endless());
  EXPECT_EQ(file->Manager().SerializeAsString(), kSmallScene);

  // endless first, then root, then the name: the same message.
  const std::string reordered =
      Bytes({0x80, 0x4B, 0x01, 0xE2, 0x44, 0x03, 0xE0, 0x44, 0x01, 0xC2, 0x3E, 0x01, 's'});
  std::unique_ptr<SceneFile> again = ParseBytes(reordered);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->Manager().SerializeAsString(), kSmallScene);
  // A zero byte after a message ends it.
  EXPECT_NE(ParseBytes(kSmallScene + std::string(1, '\0')), nullptr);
}

TEST(SceneFileTest, DamagedFilesAreRefused) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"cut short", kSmallScene.substr(0, 8)},
      {"length past the end", Bytes({0xE2, 0x44, 0x7F, 0xE0, 0x44, 0x01})},
      {"bad varint",
       Bytes({0x80, 0x4B, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})},
      {"a lone tag byte", Bytes({0xE2})},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseBytes(c.bytes), nullptr) << c.what;
}

// A root with `depth` generations of children below it.
// A length-delimited field: its key, the payload's length, the payload.
std::string Field(uint32_t key, const std::string& payload) {
  std::string out;
  for (uint64_t v : {uint64_t{key}, uint64_t{payload.size()}}) {
    for (; v >= 0x80; v >>= 7) out += static_cast<char>((v & 0x7F) | 0x80);
    out += static_cast<char>(v);
  }
  return out + payload;
}

// A root node with `depth` levels of children under it, one per level,
// encoded as the writer encodes it. Written without building the tree: a
// message that deep would overflow the stack in its own (recursive) size
// computation and destruction long before the reader sees it.
std::string Nested(int depth) {
  constexpr uint32_t kRootKey = (1100 << 3) | 2;
  constexpr uint32_t kChildrenKey = (1200 << 3) | 2;
  std::string children;
  for (int i = 0; i < depth; ++i) children = Field(kChildrenKey, children);
  BaseNode root;
  root.set_type(SceneEditorPb::NODE_TYPE_ROOT_NODE);
  return Field(kRootKey, root.SerializeAsString() + children);
}

TEST(SceneFileTest, NestingPastTheLimitFailsTheWholeFile) {
  {
    // The hand-made encoding is the writer's own.
    SceneEditorPb::SceneManager manager;
    BaseNode* node = manager.mutable_root();
    node->set_type(SceneEditorPb::NODE_TYPE_ROOT_NODE);
    for (int i = 0; i < 3; ++i) node = node->add_children();
    ASSERT_EQ(Nested(3), manager.SerializeAsString());
  }
  // The root is the first level inside the file's message.
  EXPECT_NE(ParseBytes(Nested(kSceneNestingLimit - 1)), nullptr);
  EXPECT_EQ(ParseBytes(Nested(kSceneNestingLimit)), nullptr);
  EXPECT_EQ(ParseBytes(Nested(5000)), nullptr);
}

TEST(SceneFileTest, UnknownFieldsAndEnumValuesOutOfRangeSurviveARoundTrip) {
  // root {type 200, field 4242 = 7, draw_space (1400) = 3}, then field 9999
  // of the manager as a float.
  const std::string root =
      Bytes({0xE0, 0x44, 0xC8, 0x01, 0x90, 0x89, 0x02, 0x07, 0xC0, 0x57, 0x03});
  const std::string bytes = Bytes({0xE2, 0x44, static_cast<int>(root.size())}) + root +
                            Bytes({0xFD, 0xF0, 0x04, 0x00, 0x00, 0x80, 0x3F});
  std::unique_ptr<SceneFile> file = ParseBytes(bytes);
  ASSERT_NE(file, nullptr);
  EXPECT_FALSE(file->Manager().root().has_type());
  EXPECT_EQ(file->Manager().root().type(), SceneEditorPb::NODE_TYPE_NONE);
  EXPECT_FALSE(file->Manager().root().has_draw_space());
  EXPECT_FALSE(BuildNodeTree(file->Manager(), ScenePlace::kTopLevel)) << "type 200 is no root";
  EXPECT_EQ(file->Manager().SerializeAsString(), bytes);
}

BaseNode* AddChild(BaseNode* parent, int32_t type, const char* name) {
  BaseNode* child = parent->add_children();
  child->set_type(static_cast<SceneEditorPb::NodeType>(type));
  child->set_name(name);
  return child;
}

std::vector<std::string> Names(const SceneNode& node) {
  std::vector<std::string> names;
  for (const SceneNode& child : node.children) {
    names.push_back(child.message->name());
    for (const std::string& below : Names(child))
      names.push_back(child.message->name() + "/" + below);
  }
  return names;
}

TEST(SceneFileTest, TheTreeHoldsTheBuiltKindsAndSubScenesBuildFewer) {
  SceneEditorPb::SceneManager manager;
  BaseNode* root = manager.mutable_root();
  root->set_type(SceneEditorPb::NODE_TYPE_ROOT_NODE);
  AddChild(AddChild(root, 6, "effect"), 17, "rect");
  AddChild(AddChild(root, 2, "composition base"), 6, "lost");
  AddChild(root, 0, "no kind");
  AddChild(root, 13, "light");
  AddChild(AddChild(root, 49, "bg"), 14, "model");
  AddChild(root, 12, "camera manager");
  AddChild(root, 30, "movie");
  AddChild(root, 50, "bg scene");
  // A child of type 110, outside the enumeration: the type is kept as an
  // unknown field and reads as 0.
  root->mutable_unknown_fields()->append(
      Bytes({0x82, 0x4B, 0x07, 0xE0, 0x44, 0x6E, 0xA2, 0x51, 0x01, 'x'}));
  std::unique_ptr<SceneFile> file = ParseBytes(manager.SerializeAsString());
  ASSERT_NE(file, nullptr);

  const std::optional<SceneNode> top = BuildNodeTree(file->Manager(), ScenePlace::kTopLevel);
  ASSERT_TRUE(top);
  EXPECT_STREQ(top->kind->playerClass, "Scene::SceneRoot");
  EXPECT_EQ(Names(*top), (std::vector<std::string>{"effect", "effect/rect", "bg", "bg/model",
                                                   "camera manager", "movie", "bg scene"}));
  EXPECT_STREQ(top->children[0].kind->messageName, "EffectNode");

  EXPECT_EQ(Names(*BuildNodeTree(file->Manager(), ScenePlace::kSubScene)),
            (std::vector<std::string>{"effect", "effect/rect"}));
  file->MutableManager()->set_endless(true);
  EXPECT_EQ(Names(*BuildNodeTree(file->Manager(), ScenePlace::kSubScene)),
            (std::vector<std::string>{"effect", "effect/rect", "bg", "bg/model"}));
}

TEST(NodeKindTest, EveryKindSitsInItsParentUnderItsOwnNumber) {
  for (int32_t type = 1; type <= kLastNodeType; ++type) {
    const NodeKind* kind = FindNodeKind(type);
    ASSERT_NE(kind, nullptr) << type;
    BaseNode node;
    node.set_type(static_cast<SceneEditorPb::NodeType>(type));
    google::protobuf::MessageLite* message = CreateKindMessage(&node, type);
    ASSERT_NE(message, nullptr) << type;
    EXPECT_EQ(message->GetTypeName(), std::string("SceneEditorPb.") + kind->messageName);
    BaseNode parsed;
    ASSERT_TRUE(parsed.ParseFromString(node.SerializeAsString()));
    EXPECT_NE(FindKindMessage(parsed, type), nullptr) << type;
    const std::vector<const NodeKind*> chain = KindChain(type);
    // On the wire: each kind message of the chain, innermost first, wrapped
    // in its parent under the kind's own value, then the type (1100).
    std::string expected;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
      expected = Field(static_cast<uint32_t>((*it)->type) << 3 | 2, expected);
    expected += Bytes({0xE0, 0x44, type});
    EXPECT_EQ(node.SerializeAsString(), expected) << type;
    EXPECT_EQ(chain.front()->parentType, 0) << type;
    EXPECT_EQ(chain.back(), kind);
    for (size_t i = 1; i < chain.size(); ++i) EXPECT_EQ(chain[i]->parentType, chain[i - 1]->type);
  }
  // An effect node: BaseNode 93, FileHolder 5, EffectBaseNode 6.
  std::vector<int32_t> effect;
  for (const NodeKind* kind : KindChain(6)) effect.push_back(kind->type);
  EXPECT_EQ(effect, (std::vector<int32_t>{93, 5, 6}));
  BaseNode node;
  node.set_type(SceneEditorPb::NODE_TYPE_EFFECT_NODE);
  node.mutable_file_holder()->mutable_effect_base_node();
  EXPECT_NE(FindKindMessage(node, 5), nullptr);
  EXPECT_EQ(FindKindMessage(node, 6), nullptr) << "the last link is absent";
  EXPECT_EQ(FindKindMessage(node, 7), nullptr);
}

TEST(NodeKindTest, OnlyKindsWithAPlayerClassAreBuilt) {
  for (int32_t type : {0, -1, 110, 2, 5, 13, 35, 92, 93, 100, 108}) {
    EXPECT_FALSE(IsBuiltNodeType(type)) << type;
  }
  for (int32_t type : {1, 6, 9, 14, 49, 75, 109}) EXPECT_TRUE(IsBuiltNodeType(type)) << type;
  EXPECT_EQ(FindNodeKind(0), nullptr);
  EXPECT_EQ(FindNodeKind(110), nullptr);
  EXPECT_TRUE(KindChain(0).empty());
  BaseNode node;
  EXPECT_EQ(CreateKindMessage(&node, 110), nullptr);
  EXPECT_EQ(node.ByteSizeLong(), 0u);
}

}  // namespace
}  // namespace Scene
