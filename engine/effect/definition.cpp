#include "engine/effect/definition.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <iterator>
#include <string_view>

#include "engine/effect/definitionreader.h"
#include "engine/effect/effect.h"
#include "engine/effect/effectmath.h"

namespace dav::effect {
namespace {

// The smallest record that takes an entry slot (a root record with an
// empty user-data string); bounds the entry count before the entry list
// is reserved.
constexpr uint32_t kMinRootRecordBytes = 4 + 4 + 4 + 4 + 1;

math::Vector3 ReadVector3(DefinitionReader& r) {
  math::Vector3 v;
  v.x = r.F32();
  v.y = r.F32();
  v.z = r.F32();
  return v;
}

void ReadColourBlock(DefinitionReader& r, ColourBlock& c) {
  c.colour = ReadVector3(r);
  c.random = ReadVector3(r);
  c.curve.Read(r);
}

void ReadStripe(DefinitionReader& r, StripeParameter& s) {
  s.singleColour = r.Byte();
  ReadColourBlock(r, s.startColour);
  ReadColourBlock(r, s.endColour);
  s.width = r.F32();
  s.widthMode = r.I32();
  s.widthSubMode = r.I32();
  s.subdivision = r.I32();
}

std::unique_ptr<KindParameter> ReadKindBlock(DefinitionReader& r, NodeKind kind) {
  switch (kind) {
    case NodeKind::kNull:
      return nullptr;
    case NodeKind::kParticle:
      return std::make_unique<ParticleParameter>();
    case NodeKind::kQuad: {
      auto q = std::make_unique<QuadParameter>();
      q->singleColour = r.Byte();
      for (ColourBlock& c : q->colours) ReadColourBlock(r, c);
      q->shapeMode = r.I32();
      q->centreOffset.x = r.F32();
      q->centreOffset.y = r.F32();
      q->halfSize.x = r.F32();
      q->halfSize.y = r.F32();
      q->halfSizeCurve.Read(r);
      for (math::Vector4& c : q->corners) {
        c.x = r.F32();
        c.y = r.F32();
        c.z = r.F32();
        c.w = r.F32();
      }
      q->orientationMode = r.I32();
      q->orientationSubMode = r.I32();
      return q;
    }
    case NodeKind::kStripe: {
      auto s = std::make_unique<StripeParameter>();
      ReadStripe(r, *s);
      return s;
    }
    case NodeKind::kRibbon: {
      auto s = std::make_unique<RibbonParameter>();
      ReadStripe(r, *s);
      s->parentTangentScale = r.F32();
      s->particleTangentScale = r.F32();
      return s;
    }
    case NodeKind::kModel: {
      auto m = std::make_unique<ModelParameter>();
      if (!r.legacy) m->value = r.Byte();
      return m;
    }
  }
  return nullptr;
}

void ReadCore(DefinitionReader& r, NodeCoreParameter& p) {
  p.m_start_delay = r.I32();
  p.m_start_delay_random = r.I32();
  p.m_particle_life = r.I32();
  p.m_particle_life_random = r.I32();
  p.m_finite = r.I32();
  // The user-data length counts as signed: below 1 no bytes follow.
  const int32_t length = r.I32();
  if (length >= 1) {
    if (!r.CanHold(static_cast<uint32_t>(length), 1)) return;
    for (int32_t i = 0; i < length; ++i) p.m_user_data.push_back(static_cast<char>(r.Byte()));
  }
  p.m_draw_order = r.F32();
  p.m_sort_particles = r.Byte();
  p.m_position_inherit = r.I32();
  p.m_rotation_inherit = r.I32();
  p.m_scale_inherit = r.I32();
  p.m_color_inherit = r.F32();
  p.m_alpha_inherit = r.F32();
  p.m_position_mode = r.I32();
  p.m_position_curve.Read(r);
  p.m_velocity_curve.Read(r);
  p.m_start_position = ReadVector3(r);
  p.m_position_random = ReadVector3(r);
  p.m_start_velocity = ReadVector3(r);
  p.m_velocity_random = ReadVector3(r);
  p.m_start_acceleration = ReadVector3(r);
  p.m_acceleration_random = ReadVector3(r);
  p.m_rotation_mode = r.I32();
  p.m_rotation_curve.Read(r);
  p.m_angular_velocity_curve.Read(r);
  p.m_start_rotation = ReadVector3(r);
  p.m_rotation_random = ReadVector3(r);
  p.m_start_angular_velocity = ReadVector3(r);
  p.m_angular_velocity_random = ReadVector3(r);
  p.m_start_angular_acceleration = ReadVector3(r);
  p.m_angular_acceleration_random = ReadVector3(r);
  p.m_scale_mode = r.I32();
  p.m_scale_curve.Read(r);
  p.m_scale_velocity_curve.Read(r);
  p.m_uniform_scale = r.Byte();
  p.m_start_scale = ReadVector3(r);
  p.m_scale_random = ReadVector3(r);
  p.m_start_scale_velocity = ReadVector3(r);
  p.m_scale_velocity_random = ReadVector3(r);
  p.m_start_scale_acceleration = ReadVector3(r);
  p.m_scale_acceleration_random = ReadVector3(r);
  p.m_fixed_seed = r.I32();
  p.m_use_fixed_seed = r.I32();
  p.m_use_emission_table = r.I32();
  p.m_emit_count = r.I32();
  p.m_emit_duration = r.I32();
  p.m_loop = r.Byte();
  p.m_repeat_count = r.I32();
  p.m_repeat_interval = r.I32();
  p.m_repeat_interval_random = r.I32();
  const uint32_t entries = r.U32();
  if (!r.CanHold(entries, 8)) return;
  p.m_emission_table.resize(entries);
  for (EmissionEntry& e : p.m_emission_table) {
    e.offset = r.F32();
    e.count = r.I32();
  }
  p.m_emit_shape = r.I32();
  p.m_velocity_along_shape = r.Byte();
  p.m_emit_inner = r.F32();
  p.m_emit_size = ReadVector3(r);
  p.m_node_rotation = ReadVector3(r);
  for (uint32_t& w : p.m_carried_words) w = r.U32();
  p.m_emit_angle_from = r.F32();
  p.m_emit_angle_to = r.F32();
  p.m_emit_angle2_from = r.F32();
  p.m_emit_angle2_to = r.F32();
  p.m_color_mode = r.I32();
  p.m_color = ReadVector3(r);
  p.m_color_random = ReadVector3(r);
  p.m_color_curve.Read(r);
  p.m_blend_mode = r.I32();
  p.m_alpha_mode = r.I32();
  p.m_alpha = r.F32();
  p.m_alpha_random = r.F32();
  p.m_alpha_curve.Read(r);
  ReadTextureSetting(r, p.m_texture_setting);
  p.m_render_flag = r.Byte();
  p.m_carried_byte = r.Byte();
  p.m_carried_float = r.F32();
  if (p.m_emit_shape == 0) p.m_velocity_along_shape = 0;
}

// 32-bit wrap-around arithmetic on the stream's signed words.
int32_t WrapAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
int32_t WrapMul(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

// A decimal integer at the start of the text (optional sign, at least one
// digit; what follows the digits is ignored). Saturates instead of
// overflowing.
bool ParseLeadingInt(std::string_view text, int32_t& out) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i >= text.size() || text[i] < '0' || text[i] > '9') return false;
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > 2147483648LL) value = 2147483648LL;
  }
  if (negative) value = -value;
  if (value > 2147483647LL) value = 2147483647LL;
  out = static_cast<int32_t>(value);
  return true;
}

void ApplySe(std::string_view value, uint8_t loop, RootDefinition& root) {
  if (value.empty()) return;
  SeCue cue;
  cue.loop = loop;
  const std::size_t at = value.find('@');
  const std::string_view names = value.substr(0, at);
  // Pieces between commas, empty ones kept; nothing after a final comma.
  std::size_t begin = 0;
  while (begin < names.size()) {
    const std::size_t comma = names.find(',', begin);
    if (comma == std::string_view::npos) {
      cue.names.emplace_back(names.substr(begin));
      break;
    }
    cue.names.emplace_back(names.substr(begin, comma - begin));
    begin = comma + 1;
  }
  int32_t start = 1;
  if (at != std::string_view::npos) {
    const std::string_view rest = value.substr(at + 1);
    const std::size_t dash = rest.find('-');
    const std::size_t e = rest.find('e');
    if (!ParseLeadingInt(rest.substr(0, dash), start) || start < 1) start = 1;
    if (dash != std::string_view::npos) {
      const std::size_t endOfEnd = e != std::string_view::npos && e > dash ? e : rest.size();
      if (!ParseLeadingInt(rest.substr(dash + 1, endOfEnd - dash - 1), cue.end)) cue.end = kEndless;
    }
    if (e != std::string_view::npos) {
      int32_t frames = 0;
      cue.fade = ParseLeadingInt(rest.substr(e + 1), frames)
                     ? static_cast<float>(frames) * 0.033333335f
                     : -1.0f;
    }
  }
  root.seCues.emplace(start, std::move(cue));
}

void ApplyShock(std::string_view value, RootDefinition& root) {
  const std::size_t at = value.find('@');
  if (at == std::string_view::npos) return;
  ShockEntry shock;
  if (!ParseLeadingInt(value.substr(0, at), shock.level)) return;
  const std::string_view rest = value.substr(at + 1);
  const std::size_t dash = rest.find('-');
  if (dash == std::string_view::npos) return;
  int32_t start = 0;
  if (!ParseLeadingInt(rest.substr(0, dash), start)) start = 0;
  const std::size_t e = rest.find('e', dash + 1);
  const std::size_t endOfEnd = e == std::string_view::npos ? rest.size() : e;
  int32_t end = start;
  if (!ParseLeadingInt(rest.substr(dash + 1, endOfEnd - dash - 1), end)) end = start;
  if (end < start) return;
  if (e != std::string_view::npos && !ParseLeadingInt(rest.substr(e + 1), shock.tail))
    shock.tail = 0;
  shock.start = start;
  shock.duration = static_cast<int32_t>(static_cast<int64_t>(end) - start > 2147483647LL
                                            ? 2147483647LL
                                            : static_cast<int64_t>(end) - start);
  root.shocks.push_back(shock);
}

void ApplyUserDataKey(std::string_view key, std::string_view value, RootDefinition& root) {
  if (key == "se") {
    ApplySe(value, 0, root);
  } else if (key == "seloop") {
    ApplySe(value, 1, root);
  } else if (key == "type") {
    if (value == "trigger")
      root.triggerType = 1;
    else if (value == "switch")
      root.triggerType = 2;
    else if (value == "always")
      root.triggerType = 0;
  } else if (key == "hit") {
    int32_t frame = 0;
    if (value.size() >= 2 && ParseLeadingInt(value.substr(1), frame)) root.hitFrame = frame;
  } else if (key == "shock") {
    ApplyShock(value, root);
  }
}

void PrepareNode(NodeDefinition& node, RootDefinition& root, TextureTable& textures,
                 int64_t& poolSteps) {
  NodeCoreParameter& p = node.core;
  // Even emission spreads a cycle's births over its duration (no count:
  // no births to spread).
  p.m_emit_interval = p.m_emit_count > 0 ? static_cast<float>(p.m_emit_duration) /
                                               static_cast<float>(p.m_emit_count)
                                         : 0.0f;
  p.m_pool_size = ComputePoolSize(p, poolSteps);
  ParseUserData(p.m_user_data, root);
  RegisterTextureNames(p.m_texture_setting, textures);
  PrepareTextureSetting(p.m_texture_setting, p.m_effective_life);
  p.m_rotation_matrix = EulerMatrix(p.m_node_rotation).m;
}

// Particles one emitter of the node keeps, counted as its node instance
// draws them: a stripe particle once per band piece, a ribbon's band on
// top of its pool.
uint64_t ParticleUnits(const NodeDefinition& node) {
  const auto pool = static_cast<uint64_t>(std::max(node.core.m_pool_size, 0));
  const auto* stripe = dynamic_cast<const StripeParameter*>(node.kind.get());
  if (node.core.m_kind == NodeKind::kStripe && stripe != nullptr && stripe->subdivision >= 2)
    return pool * static_cast<uint64_t>(std::min(stripe->subdivision - 1, 64) + 1);
  if (node.core.m_kind == NodeKind::kRibbon && stripe != nullptr)
    return pool + static_cast<uint64_t>(std::clamp(stripe->subdivision, 1, 256)) + 1;
  return pool;
}

// Whether one playing instance keeps at most kMaxEffectParticles: every
// particle of a node carries one emitter of each child node. Counted for
// every parent kind, so the bound holds whichever kinds carry children.
bool WithinParticleCap(const RootDefinition& root) {
  uint64_t total = 0;
  // (node, emitters of it in one instance)
  std::vector<std::pair<const NodeDefinition*, uint64_t>> pending;
  for (const NodeDefinition* top : root.topLevel) pending.emplace_back(top, 1);
  while (!pending.empty()) {
    const auto [node, emitters] = pending.back();
    pending.pop_back();
    // Both factors are at most the cap here, so the products fit.
    const uint64_t units = emitters * ParticleUnits(*node);
    total += units;
    if (units > kMaxEffectParticles || total > kMaxEffectParticles) return false;
    const uint64_t childEmitters =
        emitters * static_cast<uint64_t>(std::max(node->core.m_pool_size, 0));
    if (childEmitters == 0) continue;
    for (const NodeDefinition* child : node->children) pending.emplace_back(child, childEmitters);
  }
  return true;
}

}  // namespace

void ParseUserData(const std::string& text, RootDefinition& root) {
  std::string_view rest(text);
  while (!rest.empty()) {
    const std::size_t blank = rest.find(' ');
    const std::string_view item = rest.substr(0, blank);
    rest = blank == std::string_view::npos ? std::string_view{} : rest.substr(blank + 1);
    const std::size_t equals = item.find('=');
    if (equals == std::string_view::npos || equals == 0) continue;
    ApplyUserDataKey(item.substr(0, equals), item.substr(equals + 1), root);
  }
}

int32_t ComputeNodeDuration(NodeDefinition& node) {
  // Post-order without recursion: a node's children are done before it.
  std::vector<std::pair<NodeDefinition*, std::size_t>> stack{{&node, 0}};
  std::map<const NodeDefinition*, int32_t> durations;
  int32_t result = 0;
  while (!stack.empty()) {
    auto& [current, next] = stack.back();
    if (next < current->children.size()) {
      NodeDefinition* child = current->children[next++];
      stack.emplace_back(child, 0);
      continue;
    }
    NodeCoreParameter& p = current->core;
    int32_t life = p.m_particle_life;
    if (!current->children.empty()) {
      int32_t longest = durations[current->children.front()];
      for (const NodeDefinition* child : current->children)
        longest = std::max(longest, durations[child]);
      life = std::min(life, longest);
      if (longest == kEndless) p.m_has_endless_child = 1;
    }
    p.m_effective_life = life;
    int32_t duration = kEndless;
    if (p.m_loop == 0 && p.m_finite != 0) {
      const int32_t interval = WrapAdd(p.m_repeat_interval, p.m_repeat_interval_random);
      const int32_t cycle = WrapAdd(WrapAdd(p.m_emit_duration, p.m_particle_life_random), life);
      duration = WrapAdd(WrapAdd(WrapMul(interval, WrapAdd(p.m_repeat_count, -1)),
                                 WrapMul(p.m_repeat_count, cycle)),
                         WrapAdd(p.m_start_delay_random, p.m_start_delay));
    }
    durations[current] = duration;
    result = duration;
    stack.pop_back();
  }
  return result;
}

int32_t ComputePoolSize(const NodeCoreParameter& p) {
  int64_t steps = kMaxPoolSteps;
  return ComputePoolSize(p, steps);
}

int32_t ComputePoolSize(const NodeCoreParameter& p, int64_t& steps) {
  // The window is the particle life; stored unsigned as a float.
  const uint32_t window = static_cast<uint32_t>(p.m_effective_life) +
                          static_cast<uint32_t>(p.m_particle_life_random) + 1u;
  const float w = static_cast<float>(window);
  float s = 0.0f;
  int64_t c = 0;
  // A cycle that adds no time and no particle repeats for ever (a looping
  // node) or adds nothing; and the pool never exceeds kMaxPoolSize.
  const bool table = p.m_use_emission_table != 0;
  // Even emission of nothing keeps no particle, however long it loops.
  if (!table && p.m_emit_count <= 0) return 0;
  for (int64_t cycle = 0; p.m_loop != 0 || cycle < p.m_repeat_count; ++cycle) {
    // Each cycle and each birth or table entry is one step; cycles that
    // only pass time toward a window of billions of frames run out of
    // them instead of running for minutes.
    if (--steps <= 0) goto done;
    const float sBefore = s;
    const int64_t cBefore = c;
    if (!table) {
      const float interval =
          static_cast<float>(p.m_emit_duration) / static_cast<float>(p.m_emit_count);
      for (int32_t i = 0; i < p.m_emit_count; ++i) {
        if (s >= w || --steps <= 0) goto done;
        ++c;
        if (c >= kMaxPoolSize) goto done;
        s += interval;
      }
      s += static_cast<float>(p.m_repeat_interval);
    } else {
      int32_t previous = 0;
      for (const EmissionEntry& e : p.m_emission_table) {
        if (--steps <= 0) goto done;
        c += e.count;
        if (c >= kMaxPoolSize) goto done;
        s += e.offset - static_cast<float>(previous);
        if (s >= w) goto done;
        // Truncated to an integer; offsets beyond the int range saturate.
        previous = !(e.offset < 2147483520.0f)    ? 2147483647
                   : !(e.offset > -2147483648.0f) ? (-2147483647 - 1)
                                                  : static_cast<int32_t>(e.offset);
      }
    }
    if (!(s > sBefore) && c <= cBefore) break;
  }
done:
  if (c < p.m_emit_count) c = p.m_emit_count;
  if (c > kMaxPoolSize) c = kMaxPoolSize;
  if (c < 0) c = 0;
  return static_cast<int32_t>(c);
}

std::vector<std::string> EffectDefinition::TextureNames() const {
  std::vector<std::string> names;
  names.reserve(textures_.size());
  for (const auto& entry : textures_) names.push_back(entry.first);
  return names;
}

bool EffectDefinition::BindTexture(const std::string& name, TexturePtr texture) {
  auto it = textures_.find(name);
  if (it == textures_.end()) return false;
  it->second = std::move(texture);
  return true;
}

bool EffectDefinition::RenameSeCue(const std::string& from, const std::string& to) {
  return root_ && RenameSeCues(root_->seCues, from, to);
}

bool RenameSeCues(std::multimap<int32_t, SeCue>& cues, const std::string& from,
                  const std::string& to) {
  bool renamed = false;
  for (auto& entry : cues)
    for (std::string& name : entry.second.names)
      if (name == from) {
        name = to;
        renamed = true;
      }
  return renamed;
}

bool PrepareDefinition(EffectDefinition& definition) {
  RootDefinition& root = *definition.root_;
  int64_t poolSteps = kMaxPoolSteps;
  ParseUserData(root.userData, root);
  for (NodeDefinition* node : root.topLevel) ComputeNodeDuration(*node);
  for (NodeDefinition* top : root.topLevel) {
    // Children first, then the node itself.
    std::vector<std::pair<NodeDefinition*, std::size_t>> stack{{top, 0}};
    while (!stack.empty()) {
      auto& [current, next] = stack.back();
      if (next < current->children.size()) {
        NodeDefinition* child = current->children[next++];
        stack.emplace_back(child, 0);
        continue;
      }
      NodeDefinition* done = current;
      stack.pop_back();
      PrepareNode(*done, root, definition.textures_, poolSteps);
    }
  }
  return poolSteps > 0 && WithinParticleCap(root);
}

std::unique_ptr<EffectDefinition> ParseEffectDefinition(const uint8_t* data, std::size_t size) {
  if (data == nullptr || size == 0) return nullptr;
  DefinitionReader r(data, size);
  const auto b0 = static_cast<int8_t>(r.Byte());
  const auto b1 = static_cast<int8_t>(r.Byte());
  const auto b2 = static_cast<int8_t>(r.Byte());
  const auto b3 = static_cast<int8_t>(r.Byte());
  const LayoutVersion version = CheckLayoutVersion(b0, b1, b2, b3);
  if (r.Failed() || version == LayoutVersion::kRejected) return nullptr;
  r.legacy = version == LayoutVersion::kLegacy;
  r.Skip(4);
  r.entryCount = r.U32();
  r.Skip(4);
  r.forceFieldCount = r.U32();
  if (r.Failed() || r.entryCount > kMaxEntries || r.forceFieldCount > kMaxForceFields)
    return nullptr;
  if (!r.CanHold(r.entryCount, kMinRootRecordBytes)) return nullptr;

  auto definition = std::make_unique<EffectDefinition>();
  std::unique_ptr<RootDefinition> root;
  // Entry i: null for the root's slot, else the node read as entry i.
  std::vector<NodeDefinition*> entries;
  entries.reserve(r.entryCount);
  auto namesNode = [&entries](uint32_t index) {
    return index < entries.size() ? entries[index] : nullptr;
  };

  while (entries.size() < r.entryCount || r.forceFieldsRead < r.forceFieldCount) {
    const uint32_t kind = r.U32();
    if (r.Failed()) return nullptr;
    if (kind == static_cast<uint32_t>(RecordKind::kRoot)) {
      if (root) break;  // a second root ends the stream
      if (entries.size() >= r.entryCount) return nullptr;
      root = std::make_unique<RootDefinition>();
      const uint32_t lifetime = r.U32();
      root->lifetime = lifetime == 0 ? kEndless : static_cast<int32_t>(lifetime);
      root->userData = r.String();
      root->preroll = r.U32();
      root->depthSort = r.Byte();
      entries.push_back(nullptr);
    } else if (kind == static_cast<uint32_t>(RecordKind::kNode)) {
      if (entries.size() >= r.entryCount) return nullptr;
      const uint32_t nodeKind = r.U32();
      if (nodeKind < static_cast<uint32_t>(NodeKind::kNull) ||
          nodeKind > static_cast<uint32_t>(NodeKind::kModel) ||
          (r.legacy && nodeKind == static_cast<uint32_t>(NodeKind::kRibbon)))
        return nullptr;
      auto node = std::make_unique<NodeDefinition>();
      node->core.m_kind = static_cast<NodeKind>(nodeKind);
      ReadCore(r, node->core);
      node->kind = ReadKindBlock(r, node->core.m_kind);
      const uint32_t parentIndex = r.U32();
      if (r.Failed() || parentIndex >= entries.size()) return nullptr;
      NodeDefinition* parent = entries[parentIndex];
      if (parent == nullptr) {
        root->topLevel.push_back(node.get());
      } else {
        if (parent->depth >= kMaxNodeDepth) return nullptr;
        node->parent = parent;
        node->depth = parent->depth + 1;
        parent->children.push_back(node.get());
      }
      entries.push_back(node.get());
      definition->nodes_.push_back(std::move(node));
    } else if (kind == static_cast<uint32_t>(RecordKind::kForceField)) {
      if (r.forceFieldsRead >= r.forceFieldCount) return nullptr;
      std::unique_ptr<AbstractForceField> field = CreateForceField(r.U32(), r);
      const uint32_t target = r.U32();
      NodeDefinition* node = namesNode(target);
      if (!field || r.Failed() || node == nullptr) return nullptr;
      (field->IsShared() ? node->sharedFields : node->fields).push_back(std::move(field));
      ++r.forceFieldsRead;
    } else {
      return nullptr;
    }
    if (r.Failed()) return nullptr;
  }
  if (!root) return nullptr;
  definition->root_ = std::move(root);
  if (!PrepareDefinition(*definition)) return nullptr;
  return definition;
}

void SeCuePlayer::PlayDue(const std::multimap<int32_t, SeCue>& cues, int32_t frame,
                          int32_t frameCount, float volume, const void* owner) {
  for (const Playing& p : playing_) CallSetSoundVolume(p.channel, volume, owner);
  if (frameCount <= 0) return;
  // Frames from `frame` down to frame - frameCount + 1; cues of one frame
  // in their order.
  const int64_t low = static_cast<int64_t>(frame) - frameCount + 1;
  auto first = cues.lower_bound(static_cast<int32_t>(std::max<int64_t>(low, INT32_MIN)));
  auto last = cues.upper_bound(frame);
  auto groupEnd = last;
  while (groupEnd != first) {
    const auto groupBegin = cues.lower_bound(std::prev(groupEnd)->first);
    for (auto it = groupBegin; it != groupEnd; ++it) {
      const SeCue& cue = it->second;
      // A cue without names has nothing to pick from.
      if (cue.names.empty()) continue;
      const uint32_t pick = NextSharedRandom() % static_cast<uint32_t>(cue.names.size());
      const int channel = CallPlaySound(cue.names[pick].c_str(), volume, cue.loop, owner);
      if (channel >= 0) playing_.push_back({&cue, channel});
    }
    groupEnd = groupBegin;
  }
}

void SeCuePlayer::StopEnded(int32_t frame, const void* owner) {
  std::size_t kept = 0;
  for (const Playing& p : playing_) {
    if (p.cue->end <= frame)
      CallStopSound(p.channel, p.cue->fade, owner);
    else
      playing_[kept++] = p;
  }
  playing_.resize(kept);
}

void SeCuePlayer::StopAll(const void* owner) {
  for (const Playing& p : playing_) CallStopSound(p.channel, -1.0f, owner);
  playing_.clear();
}

}  // namespace dav::effect
