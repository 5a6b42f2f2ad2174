#pragma once
// An effect definition: the parsed and prepared form of the binary word
// stream of an effect package. A root record, a tree of nodes (each a
// particle system of one kind) and the force fields attached to nodes.
// ParseEffectDefinition reads both accepted layouts, rejects what does
// not fit (null), and prepares the values derived once: node durations,
// emitter pool sizes, node rotations, the texture table and the sound
// cues and markers the user-data strings carry. A prepared definition is
// only read afterwards (apart from texture bindings and cue renames) and
// shared by every playing instance of the effect.
//
// The stream is outside input: every read is bounded by the given size,
// counts are checked against the data left and capped before anything is
// allocated, parent and target indices must name an earlier node entry,
// and the derived computations end for any input.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/effect/forcefield.h"
#include "engine/effect/keyframecurve.h"
#include "engine/effect/texturesetting.h"
#include "engine/math/vector.h"

namespace dav::effect {

class DefinitionReader;

// Endless: the value of a lifetime or duration that never ends.
inline constexpr int32_t kEndless = 2147483647;
// Caps of one definition: entries (root and nodes), force-field records,
// the depth of the node tree, and the particles one emitter keeps.
inline constexpr uint32_t kMaxEntries = 4096;
inline constexpr uint32_t kMaxForceFields = 4096;
inline constexpr int kMaxNodeDepth = 64;
inline constexpr int32_t kMaxPoolSize = 65536;
// Caps of one playing effect, checked once the pools are known: the
// particles all its emitters keep (a child node gets one emitter per
// particle of its parent, so the counts multiply down the tree; a stripe
// particle counts once per band piece it draws), and the steps the pool
// computation of all nodes together may take.
inline constexpr uint64_t kMaxEffectParticles = 1u << 18;
inline constexpr int64_t kMaxPoolSteps = 1 << 22;

enum class RecordKind : uint32_t { kRoot = 1, kNode = 2, kForceField = 3 };
enum class NodeKind : uint32_t {
  kNull = 2,
  kQuad = 3,
  kParticle = 4,
  kStripe = 5,
  kRibbon = 6,  // current layout only
  kModel = 7,
};

struct EmissionEntry {
  float offset = 0.0f;  // frame offset within the cycle
  int32_t count = 0;
};

// The common parameters of every node, in stream order.
struct NodeCoreParameter {
  int32_t m_start_delay = 0;
  int32_t m_start_delay_random = 0;
  int32_t m_particle_life = 0;
  int32_t m_particle_life_random = 0;
  int32_t m_finite = 0;
  std::string m_user_data;  // empty: none
  float m_draw_order = 0.0f;
  uint8_t m_sort_particles = 0;
  int32_t m_position_inherit = 0;
  int32_t m_rotation_inherit = 0;
  int32_t m_scale_inherit = 0;
  float m_color_inherit = 0.0f;
  float m_alpha_inherit = 0.0f;
  int32_t m_position_mode = 0;
  KeyframeCurve m_position_curve{3};
  KeyframeCurve m_velocity_curve{3};
  math::Vector3 m_start_position;
  math::Vector3 m_position_random;
  math::Vector3 m_start_velocity;
  math::Vector3 m_velocity_random;
  math::Vector3 m_start_acceleration;
  math::Vector3 m_acceleration_random;
  int32_t m_rotation_mode = 0;
  KeyframeCurve m_rotation_curve{3};
  KeyframeCurve m_angular_velocity_curve{3};
  math::Vector3 m_start_rotation;
  math::Vector3 m_rotation_random;
  math::Vector3 m_start_angular_velocity;
  math::Vector3 m_angular_velocity_random;
  math::Vector3 m_start_angular_acceleration;
  math::Vector3 m_angular_acceleration_random;
  int32_t m_scale_mode = 0;
  KeyframeCurve m_scale_curve{3};
  KeyframeCurve m_scale_velocity_curve{3};
  uint8_t m_uniform_scale = 0;
  math::Vector3 m_start_scale;
  math::Vector3 m_scale_random;
  math::Vector3 m_start_scale_velocity;
  math::Vector3 m_scale_velocity_random;
  math::Vector3 m_start_scale_acceleration;
  math::Vector3 m_scale_acceleration_random;
  int32_t m_fixed_seed = 0;
  int32_t m_use_fixed_seed = 0;
  int32_t m_use_emission_table = 0;
  int32_t m_emit_count = 0;
  int32_t m_emit_duration = 0;
  uint8_t m_loop = 0;
  int32_t m_repeat_count = 0;
  int32_t m_repeat_interval = 0;
  int32_t m_repeat_interval_random = 0;
  std::vector<EmissionEntry> m_emission_table;
  int32_t m_emit_shape = 0;
  uint8_t m_velocity_along_shape = 0;  // forced to 0 for a point shape
  float m_emit_inner = 0.0f;
  math::Vector3 m_emit_size;
  math::Vector3 m_node_rotation;
  std::array<uint32_t, 3> m_carried_words{};  // not interpreted
  float m_emit_angle_from = 0.0f;
  float m_emit_angle_to = 0.0f;
  float m_emit_angle2_from = 0.0f;
  float m_emit_angle2_to = 0.0f;
  int32_t m_color_mode = 0;
  math::Vector3 m_color;
  math::Vector3 m_color_random;
  KeyframeCurve m_color_curve{3};
  int32_t m_blend_mode = 0;
  int32_t m_alpha_mode = 0;
  float m_alpha = 0.0f;
  float m_alpha_random = 0.0f;
  KeyframeCurve m_alpha_curve{1};
  TextureSetting m_texture_setting;
  uint8_t m_render_flag = 0;
  uint8_t m_carried_byte = 0;    // not interpreted
  float m_carried_float = 0.0f;  // not interpreted

  // Derived, never in the stream.
  float m_emit_interval = 0.0f;
  int32_t m_pool_size = 0;
  int32_t m_effective_life = 0;
  uint8_t m_has_endless_child = 0;
  NodeKind m_kind = NodeKind::kNull;
  // Rx(x) * Ry(y) * Rz(z) of m_node_rotation, row-major.
  std::array<float, 9> m_rotation_matrix{1, 0, 0, 0, 1, 0, 0, 0, 1};
};

// Kind blocks. The particle kind has an empty one.
struct KindParameter {
  virtual ~KindParameter() = default;
};
struct ParticleParameter final : KindParameter {};

struct ColourBlock {
  math::Vector3 colour;
  math::Vector3 random;
  KeyframeCurve curve{3};
};

struct QuadParameter final : KindParameter {
  uint8_t singleColour = 0;
  ColourBlock colours[4];
  int32_t shapeMode = 0;  // 0 fixed rectangle, 1 half-size curve, 2 free corners
  math::Vector2 centreOffset;
  math::Vector2 halfSize;
  KeyframeCurve halfSizeCurve{2};
  // Free corners as stored: corners 3, 4, 1, 2; each x, y, random x, random y.
  std::array<math::Vector4, 4> corners{};
  int32_t orientationMode = 0;
  int32_t orientationSubMode = 0;
};

struct StripeParameter : KindParameter {
  uint8_t singleColour = 0;
  ColourBlock startColour;
  ColourBlock endColour;
  float width = 0.0f;
  int32_t widthMode = 0;
  int32_t widthSubMode = 0;
  // Subdivision; for a ribbon the number of segments along the band.
  int32_t subdivision = 0;
};

struct RibbonParameter final : StripeParameter {
  float parentTangentScale = 0.0f;
  float particleTangentScale = 0.0f;
};

struct ModelParameter final : KindParameter {
  uint8_t value = 0;  // 0 in the legacy layout
};

struct NodeDefinition {
  std::vector<NodeDefinition*> children;                    // stream order; owned by the definition
  std::vector<std::unique_ptr<AbstractForceField>> fields;  // not shared
  std::vector<std::unique_ptr<AbstractForceField>> sharedFields;  // IsShared
  NodeCoreParameter core;
  std::unique_ptr<KindParameter> kind;
  NodeDefinition* parent = nullptr;  // null for a top-level node
  int depth = 1;                     // 1 for a top-level node
};

// One sound cue: fires at its start frame with one of its names picked at
// random, and is stopped at its end frame (with the fade, seconds; -1 none).
struct SeCue {
  std::vector<std::string> names;
  int32_t end = kEndless;
  float fade = -1.0f;
  uint8_t loop = 0;
};

struct ShockEntry {
  int32_t level = 0;
  int32_t duration = 0;
  int32_t start = 0;
  int32_t tail = 0;
};

struct RootDefinition {
  int32_t lifetime = kEndless;  // frames; 0 in the stream is endless
  std::string userData;
  uint32_t preroll = 0;
  uint8_t depthSort = 0;

  std::vector<NodeDefinition*> topLevel;
  // Start frame -> cue; equal start frames keep their order.
  std::multimap<int32_t, SeCue> seCues;
  std::vector<ShockEntry> shocks;
  int32_t hitFrame = -1;
  int32_t triggerType = 3;  // 0 always, 1 trigger, 2 switch
};

class EffectDefinition {
 public:
  const RootDefinition* Root() const { return root_.get(); }
  RootDefinition* Root() { return root_.get(); }
  // Every node in stream order.
  const std::vector<std::unique_ptr<NodeDefinition>>& Nodes() const { return nodes_; }
  const TextureTable& Textures() const { return textures_; }

  // The texture file names the layers use, in name order.
  std::vector<std::string> TextureNames() const;
  // Binds a texture to a name the layers use; false for any other name.
  bool BindTexture(const std::string& name, TexturePtr texture);
  // Replaces every cue name equal to `from`; true when one was replaced.
  bool RenameSeCue(const std::string& from, const std::string& to);

 private:
  friend std::unique_ptr<EffectDefinition> ParseEffectDefinition(const uint8_t*, std::size_t);
  friend bool PrepareDefinition(EffectDefinition&);
  std::unique_ptr<RootDefinition> root_;
  std::vector<std::unique_ptr<NodeDefinition>> nodes_;
  TextureTable textures_;
};

// Null for no data, a rejected version, an unknown record, node or field
// kind, a ribbon in the legacy layout, a read past the end, a count over
// its cap, an index that names no earlier node, a tree deeper than
// kMaxNodeDepth, no root record, or pools beyond kMaxEffectParticles.
std::unique_ptr<EffectDefinition> ParseEffectDefinition(const uint8_t* data, std::size_t size);

// Applies one user-data string to the root definition.
void ParseUserData(const std::string& text, RootDefinition& root);
// Node duration (also fills m_effective_life and m_has_endless_child of the
// node's subtree) and emitter pool size of a node.
int32_t ComputeNodeDuration(NodeDefinition& node);
int32_t ComputePoolSize(const NodeCoreParameter& p);
// The same, taking its steps from `steps`; stops when they run out (the
// caller then refuses the definition).
int32_t ComputePoolSize(const NodeCoreParameter& p, int64_t& steps);

// The sound cues one playing effect has started.
// Replaces every cue name equal to `from` in `cues`; true when one was
// replaced.
bool RenameSeCues(std::multimap<int32_t, SeCue>& cues, const std::string& from,
                  const std::string& to);

class SeCuePlayer {
 public:
  struct Playing {
    const SeCue* cue;
    int channel;
  };

  // Sets the volume of every playing cue, then fires the cues starting in
  // the frames from `frame` down to frame - frameCount + 1.
  void PlayDue(const RootDefinition& root, int32_t frame, int32_t frameCount, float volume,
               const void* owner) {
    PlayDue(root.seCues, frame, frameCount, volume, owner);
  }
  // The same from a table of cues (which must outlive the cues it plays).
  void PlayDue(const std::multimap<int32_t, SeCue>& cues, int32_t frame, int32_t frameCount,
               float volume, const void* owner);
  // Stops the cues whose end frame is not after `frame`.
  void StopEnded(int32_t frame, const void* owner);
  // Stops every playing cue at once.
  void StopAll(const void* owner);
  const std::vector<Playing>& PlayingCues() const { return playing_; }

 private:
  std::vector<Playing> playing_;
};

}  // namespace dav::effect
