#pragma once
// The node kinds of battle scene trees.
//
// A node's kind is told twice: BaseNode.type holds the kind's value, and the
// node carries the chain of kind messages from BaseNode down to the kind's
// own message, each in its parent kind message under the field number that
// equals its own kind value (an effect node, type 6: BaseNode field 93
// FileHolder, its field 5 EffectBaseNode, its field 6 EffectNode). Kinds
// higher in a chain are base kinds holding what their sub-kinds share.
//
// The scene player chooses the class of a node from the type alone; types
// without a player class (base kinds, 13, 0 and anything above 109) build
// no node, and so none of their subtree either.

#include <cstdint>
#include <vector>

namespace google::protobuf {
class MessageLite;
}
namespace SceneEditorPb {
class BaseNode;
}

namespace Scene {

// The last kind value; kinds are 1 to kLastNodeType.
inline constexpr int32_t kLastNodeType = 109;

struct NodeKind {
  int32_t type;
  // The kind message's name in package SceneEditorPb ("EffectNode").
  const char* messageName;
  // The kind whose message holds this one; 0 when BaseNode holds it.
  int32_t parentType;
  // The field of the parent message that holds it ("effect_node").
  const char* fieldName;
  // The scene player's class for nodes of this type; null: none is built.
  const char* playerClass;
  // The kind message inside a parent kind message (BaseNode for parentType
  // 0): null when absent.
  const google::protobuf::MessageLite* (*find)(const google::protobuf::MessageLite& parent);
  // The same, created (and marked present) when absent.
  google::protobuf::MessageLite* (*create)(google::protobuf::MessageLite* parent);
};

// The kind of a type value; null for 0, negative values and values above
// kLastNodeType.
const NodeKind* FindNodeKind(int32_t type);

// True when the scene player builds a node for the type.
bool IsBuiltNodeType(int32_t type);

// The kinds from the one BaseNode holds down to the type's own; empty for a
// type without a kind.
std::vector<const NodeKind*> KindChain(int32_t type);

// The node's kind message of the given type (its own or one of its base
// kinds): null when the type has no kind or a link of its chain is absent.
const google::protobuf::MessageLite* FindKindMessage(const SceneEditorPb::BaseNode& node,
                                                     int32_t type);

// The same, creating every absent link of the chain (as the scene player
// does when it reads a node). Null only for a type without a kind.
google::protobuf::MessageLite* CreateKindMessage(SceneEditorPb::BaseNode* node, int32_t type);

}  // namespace Scene
