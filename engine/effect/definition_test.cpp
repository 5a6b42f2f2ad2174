// Effect definitions: both layouts read back what the writer wrote, the
// values derived once are right, user data becomes cues and markers, and
// damaged or hostile streams are refused without reading past their end.

#include "engine/effect/definition.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "engine/effect/definitionreader.h"
#include "engine/effect/effect.h"
#include "tools/effectwriter/effectwriter.h"

namespace dav::effect {
namespace {

namespace ew = EffectWriter;
using math::Vector3;

std::unique_ptr<EffectDefinition> Parse(const std::vector<uint8_t>& bytes) {
  // A copy of exactly the stream's size, so that ASan sees a read past it.
  auto copy = std::make_unique<uint8_t[]>(bytes.size() + (bytes.empty() ? 1 : 0));
  if (!bytes.empty()) std::memcpy(copy.get(), bytes.data(), bytes.size());
  return ParseEffectDefinition(copy.get(), bytes.size());
}

ew::NodeRecord Node(NodeKind kind, uint32_t parent, int32_t life = 10) {
  ew::NodeRecord n;
  n.kind = kind;
  n.parent = parent;
  n.core.m_particle_life = life;
  n.core.m_emit_count = 1;
  n.core.m_repeat_count = 1;
  n.core.m_finite = 1;
  return n;
}

ew::EffectStream OneNode(bool legacy = false) {
  ew::EffectStream s;
  s.legacy = legacy;
  s.records.push_back(ew::RootRecord{});
  s.records.push_back(Node(NodeKind::kParticle, 0));
  return s;
}

TEST(EffectDefinition, VersionBytesChooseTheLayout) {
  struct Case {
    int8_t b[4];
    bool accepted;
    bool legacy;
  };
  const Case cases[] = {
      {{1, 2, 0, 0}, true, false},   {{3, 5, 1, 2}, true, false},     {{1, 1, 0, 7}, true, true},
      {{1, 1, 3, 9}, true, true},    {{1, 1, 0, 6}, false, false},    {{2, 0, 0, 0}, false, false},
      {{0, 5, 0, 0}, false, false},  {{1, 2, -128, 0}, false, false}, {{1, 2, 0, -1}, false, false},
      {{-1, 2, 0, 0}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.b[0]) + "." + std::to_string(c.b[1]) + "." +
                 std::to_string(c.b[2]) + "." + std::to_string(c.b[3]));
    const LayoutVersion v = CheckLayoutVersion(c.b[0], c.b[1], c.b[2], c.b[3]);
    EXPECT_EQ(v != LayoutVersion::kRejected, c.accepted);
    if (c.accepted) {
      EXPECT_EQ(v == LayoutVersion::kLegacy, c.legacy);
    }
    // A stream written in the layout the version names parses.
    ew::EffectStream s = OneNode(c.legacy);
    std::copy(std::begin(c.b), std::end(c.b), s.version);
    EXPECT_EQ(Parse(ew::Encode(s)) != nullptr, c.accepted);
  }
}

// Every node kind and force-field kind, with odd-placed words after
// bytes, a node without user data and two-layer textures, read back in
// both layouts.
TEST(EffectDefinition, BothLayoutsReadBackWhatWasWritten) {
  for (bool legacy : {false, true}) {
    SCOPED_TRACE(legacy ? "legacy" : "current");
    ew::EffectStream s;
    s.legacy = legacy;
    s.records.push_back(ew::RootRecord{0, "type=switch", 7, 1});
    ew::NodeRecord a = Node(NodeKind::kQuad, 0, 30);
    a.core.m_sort_particles = 1;  // the word after it starts at an odd offset
    a.core.m_draw_order = 2.5f;
    a.core.m_position_inherit = 3;
    a.core.m_start_velocity = {0.5f, -1.0f, 2.0f};
    a.core.m_position_curve = ew::LinearCurve(3, {1.0f, 2.0f, 3.0f}, {0.5f, 0.25f, 0.125f});
    a.core.m_alpha_curve = ew::LinearCurve(1, {1.0f, 0, 0}, {-0.1f, 0, 0});
    a.core.m_emission_table = {{0.0f, 2}, {5.5f, 3}};
    a.core.m_emit_shape = 0;
    a.core.m_velocity_along_shape = 1;  // forced off for a point
    a.core.m_carried_words = {7, 8, 9};
    a.core.m_carried_float = 4.25f;
    TextureSetting& t = a.core.m_texture_setting;
    t.m_combine_mode = 3;
    t.m_batch_words[2] = 0xDEADBEEF;
    t.m_legacy_cross_fade = 5;
    t.m_layer_count = 2;
    t.m_layers.resize(2);
    t.m_layers[0].m_texture_name = "fire.dds";
    t.m_layers[0].m_address_mode = 0;
    t.m_layers[0].m_filter = 0;
    t.m_layers[0].m_anim_kind = 3;
    t.m_layers[0].m_cross_fade = legacy ? 0 : 2;
    t.m_layers[0].m_frames = {{4, 0.0f, 0.0f, 0.5f, 0.5f, 1.0f}, {6, 0.5f, 0.0f, 0.5f, 0.5f, 0.5f}};
    t.m_layers[1].m_texture_name = "mask.dds";
    t.m_layers[1].m_scroll_u = 0.125f;
    auto quad = std::make_shared<QuadParameter>();
    quad->singleColour = 1;
    quad->colours[2].colour = {0.1f, 0.2f, 0.3f};
    quad->corners[3] = {1.0f, 2.0f, 3.0f, 4.0f};
    quad->orientationSubMode = 2;
    a.block = quad;
    s.records.push_back(a);
    ew::NodeRecord b = Node(NodeKind::kStripe, 1);
    b.core.m_user_data = "";  // length 0: nothing follows the length word
    auto stripe = std::make_shared<StripeParameter>();
    stripe->endColour.curve = ew::LinearCurve(3, {1, 1, 1}, {0, 0, 0});
    stripe->subdivision = 6;
    b.block = stripe;
    s.records.push_back(b);
    s.records.push_back(Node(NodeKind::kModel, 1));
    s.records.push_back(Node(NodeKind::kNull, 0));
    if (!legacy) {
      ew::NodeRecord r = Node(NodeKind::kRibbon, 4);
      auto ribbon = std::make_shared<RibbonParameter>();
      ribbon->particleTangentScale = 0.75f;
      r.block = ribbon;
      s.records.push_back(r);
    }
    auto gravity = std::make_shared<GravityField>();
    gravity->direction = {0.0f, -3.0f, 4.0f};
    auto goal = std::make_shared<GoalField>();
    goal->shared = 1;
    goal->goal = {1, 2, 3};
    auto worldGoal = std::make_shared<GoalField>();
    worldGoal->shared = 1;
    worldGoal->world = 1;
    auto vortex = std::make_shared<VortexField>();
    vortex->axis = {0, 0, 0};
    vortex->speedRandom = 0.5f;
    auto wind = std::make_shared<WindField>();
    wind->strengthRandom = 2.0f;
    auto radial = std::make_shared<RadialPowerField>();
    radial->accumulate = 1;
    auto decel = std::make_shared<DecelerationField>();
    decel->rate = 0.25f;
    auto collision = std::make_shared<CollisionField>();
    collision->restitution = {0.1f, 0.2f, 0.3f};
    collision->localMode = 1;
    for (auto field : std::vector<std::shared_ptr<AbstractForceField>>{
             gravity, goal, worldGoal, vortex, wind, radial, decel, collision})
      s.records.push_back(ew::ForceFieldRecord{field, 1});

    const auto def = Parse(ew::Encode(s));
    ASSERT_NE(def, nullptr);
    const RootDefinition& root = *def->Root();
    EXPECT_EQ(root.lifetime, kEndless) << "lifetime 0 never ends";
    EXPECT_EQ(root.preroll, 7u);
    EXPECT_EQ(root.depthSort, 1);
    EXPECT_EQ(root.triggerType, 2);
    ASSERT_EQ(def->Nodes().size(), legacy ? 4u : 5u);
    ASSERT_EQ(root.topLevel.size(), 2u);
    const NodeDefinition& na = *def->Nodes()[0];
    EXPECT_EQ(root.topLevel[0], &na);
    EXPECT_EQ(root.topLevel[1], def->Nodes()[3].get());
    ASSERT_EQ(na.children.size(), 2u);
    EXPECT_EQ(na.children[1]->core.m_kind, NodeKind::kModel);

    const NodeCoreParameter& p = na.core;
    EXPECT_EQ(p.m_kind, NodeKind::kQuad);
    EXPECT_EQ(p.m_sort_particles, 1);
    EXPECT_EQ(p.m_draw_order, 2.5f);
    EXPECT_EQ(p.m_position_inherit, 3);
    EXPECT_EQ(p.m_start_velocity, (Vector3{0.5f, -1.0f, 2.0f}));
    EXPECT_EQ(p.m_position_curve.Evaluate3(2.0f), (Vector3{2.0f, 2.5f, 3.25f}));
    EXPECT_FLOAT_EQ(p.m_alpha_curve.Evaluate1(5.0f), 0.5f);
    ASSERT_EQ(p.m_emission_table.size(), 2u);
    EXPECT_EQ(p.m_emission_table[1].offset, 5.5f);
    EXPECT_EQ(p.m_emission_table[1].count, 3);
    EXPECT_EQ(p.m_velocity_along_shape, 0);
    EXPECT_EQ(p.m_carried_words[2], 9u);
    EXPECT_EQ(p.m_carried_float, 4.25f);
    const TextureSetting& rt = p.m_texture_setting;
    EXPECT_EQ(rt.m_combine_mode, 3);
    EXPECT_EQ(rt.m_batch_words[2], 0xDEADBEEFu);
    ASSERT_EQ(rt.m_layers.size(), 2u);
    EXPECT_EQ(rt.m_layers[0].m_texture_name, "fire.dds");
    EXPECT_EQ(rt.m_layers[0].m_address_mode, 0);
    EXPECT_EQ(rt.m_layers[0].m_filter, 0);
    // Legacy: the head word's cross-fade goes to a frame-list layer.
    EXPECT_EQ(rt.m_layers[0].m_cross_fade, legacy ? 5 : 2);
    ASSERT_EQ(rt.m_layers[0].m_frames.size(), 2u);
    EXPECT_EQ(rt.m_layers[0].m_frames[1].duration, 6);
    EXPECT_EQ(rt.m_layers[0].m_frames[1].weight, 0.5f);
    EXPECT_EQ(rt.m_layers[1].m_scroll_u, 0.125f);
    EXPECT_EQ(rt.m_layers[1].m_address_mode, 2);
    const auto* q = dynamic_cast<const QuadParameter*>(na.kind.get());
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->colours[2].colour, (Vector3{0.1f, 0.2f, 0.3f}));
    EXPECT_EQ(q->corners[3], (math::Vector4{1.0f, 2.0f, 3.0f, 4.0f}));
    EXPECT_EQ(q->orientationSubMode, 2);

    const NodeDefinition& nb = *def->Nodes()[1];
    EXPECT_TRUE(nb.core.m_user_data.empty());
    const auto* st = dynamic_cast<const StripeParameter*>(nb.kind.get());
    ASSERT_NE(st, nullptr);
    EXPECT_EQ(st->subdivision, 6);
    EXPECT_EQ(st->endColour.curve.Evaluate3(9.0f), (Vector3{1, 1, 1}));
    const auto* model = dynamic_cast<const ModelParameter*>(def->Nodes()[2]->kind.get());
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->value, 0);
    EXPECT_EQ(def->Nodes()[3]->kind, nullptr) << "a null node has no block";
    if (!legacy) {
      const auto* rb = dynamic_cast<const RibbonParameter*>(def->Nodes()[4]->kind.get());
      ASSERT_NE(rb, nullptr);
      EXPECT_EQ(rb->particleTangentScale, 0.75f);
      EXPECT_EQ(def->Nodes()[4]->parent, def->Nodes()[3].get());
    }

    // Shared goals in the second list; the rest in stream order.
    ASSERT_EQ(na.fields.size(), 7u);
    ASSERT_EQ(na.sharedFields.size(), 1u);
    EXPECT_EQ(static_cast<const GoalField&>(*na.sharedFields[0]).goal, (Vector3{1, 2, 3}));
    const auto& g = static_cast<const GravityField&>(*na.fields[0]);
    EXPECT_FLOAT_EQ(g.direction.y, -0.6f) << "normalised after reading";
    EXPECT_FLOAT_EQ(g.direction.z, 0.8f);
    EXPECT_TRUE(na.fields[1]->IsWorldGoal());
    EXPECT_EQ(static_cast<const VortexField&>(*na.fields[2]).axis, Vector3{})
        << "a zero axis stays zero";
    EXPECT_EQ(static_cast<const VortexField&>(*na.fields[2]).speedRandom, 0.5f);
    EXPECT_EQ(static_cast<const WindField&>(*na.fields[3]).strengthRandom, 2.0f);
    EXPECT_EQ(static_cast<const RadialPowerField&>(*na.fields[4]).accumulate, 1);
    EXPECT_EQ(static_cast<const DecelerationField&>(*na.fields[5]).rate, 0.25f);
    const auto& col = static_cast<const CollisionField&>(*na.fields[6]);
    EXPECT_EQ(col.restitution, (Vector3{0.1f, 0.2f, 0.3f}));
    EXPECT_EQ(col.localMode, 1);

    // The texture table: every layer's name, in name order, bindable.
    EXPECT_EQ(def->TextureNames(), (std::vector<std::string>{"fire.dds", "mask.dds"}));
    auto texture = std::make_shared<Texture>();
    EXPECT_TRUE(def->BindTexture("mask.dds", texture));
    EXPECT_FALSE(def->BindTexture("other.dds", texture));
    EXPECT_EQ(def->Textures().at("mask.dds"), texture);
  }
}

TEST(EffectDefinition, RibbonIsRefusedInTheLegacyLayout) {
  ew::EffectStream s = OneNode(true);
  s.records.push_back(Node(NodeKind::kRibbon, 0));
  EXPECT_EQ(Parse(ew::Encode(s)), nullptr);
  s.legacy = false;
  EXPECT_NE(Parse(ew::Encode(s)), nullptr);
}

// Damaged and hostile streams: null, and no read past the data (ASan).
TEST(EffectDefinition, RefusesDamagedStreams) {
  ew::EffectStream full;
  full.records.push_back(ew::RootRecord{20, "se=a@1", 0, 0});
  full.records.push_back(Node(NodeKind::kQuad, 0));
  full.records.push_back(Node(NodeKind::kStripe, 1));
  full.records.push_back(ew::ForceFieldRecord{std::make_shared<WindField>(), 2});
  const std::vector<uint8_t> bytes = ew::Encode(full);
  ASSERT_NE(Parse(bytes), nullptr);
  // Every shorter prefix ends inside a record.
  for (std::size_t n = 0; n < bytes.size(); ++n)
    ASSERT_EQ(Parse({bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n)}), nullptr) << n;
  EXPECT_EQ(ParseEffectDefinition(nullptr, 100), nullptr);

  struct Case {
    const char* name;
    std::function<void(ew::EffectStream&)> change;
  };
  const Case cases[] = {
      {"parent is a later entry",
       [](ew::EffectStream& s) { std::get<ew::NodeRecord>(s.records[1]).parent = 2; }},
      {"parent beyond the entries",
       [](ew::EffectStream& s) { std::get<ew::NodeRecord>(s.records[2]).parent = 900; }},
      {"field targets the root",
       [](ew::EffectStream& s) { std::get<ew::ForceFieldRecord>(s.records[3]).target = 0; }},
      {"field targets a later node",
       [](ew::EffectStream& s) {
         std::swap(s.records[2], s.records[3]);
         std::get<ew::ForceFieldRecord>(s.records[2]).target = 2;
       }},
      {"node before any root",
       [](ew::EffectStream& s) {
         s.records.erase(s.records.begin());
         std::get<ew::NodeRecord>(s.records[0]).parent = 0;
         std::get<ew::NodeRecord>(s.records[1]).parent = 0;
         std::get<ew::ForceFieldRecord>(s.records[2]).target = 1;
         s.entryCount = 2;
       }},
      {"no record at all", [](ew::EffectStream& s) { s.records.clear(); }},
      {"unknown node kind",
       [](ew::EffectStream& s) {
         std::get<ew::NodeRecord>(s.records[1]).kind = static_cast<NodeKind>(8);
       }},
      {"node kind 1",
       [](ew::EffectStream& s) {
         std::get<ew::NodeRecord>(s.records[1]).kind = static_cast<NodeKind>(1);
       }},
      {"more entries than the head names", [](ew::EffectStream& s) { s.entryCount = 2; }},
      {"more fields than the head names",
       [](ew::EffectStream& s) {
         std::swap(s.records[2], s.records[3]);
         std::get<ew::ForceFieldRecord>(s.records[2]).target = 1;
         s.forceFieldCount = 0;
       }},
      {"entry count over the cap", [](ew::EffectStream& s) { s.entryCount = kMaxEntries + 1; }},
      {"entry count beyond the data", [](ew::EffectStream& s) { s.entryCount = 1000; }},
      {"field count over the cap", [](ew::EffectStream& s) { s.forceFieldCount = 0x7FFFFFFF; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ew::EffectStream s;
    s.records.push_back(ew::RootRecord{20, "", 0, 0});
    s.records.push_back(Node(NodeKind::kQuad, 0));
    s.records.push_back(Node(NodeKind::kStripe, 1));
    s.records.push_back(ew::ForceFieldRecord{std::make_shared<WindField>(), 2});
    c.change(s);
    EXPECT_EQ(Parse(ew::Encode(s)), nullptr);
  }

  // Counts and lengths patched to huge values fail before allocating.
  // Offsets: the head is 20 bytes, the root record (empty user data) 17;
  // the node's core starts after its two kind words, its user-data length
  // 20 bytes in and its first curve count 53 bytes in.
  ew::EffectStream s = OneNode();
  std::vector<uint8_t> big = ew::Encode(s);
  const std::size_t record = 20;
  const std::size_t core = record + 17 + 8;
  auto patched = [&big](std::size_t at) {
    std::vector<uint8_t> damaged = big;
    damaged[at] = damaged[at + 1] = damaged[at + 2] = damaged[at + 3] = 0xFF;
    return damaged;
  };
  EXPECT_EQ(Parse(patched(record + 8)), nullptr) << "root user-data length";
  EXPECT_EQ(Parse(patched(core + 53)), nullptr) << "position curve count";
  // The node's user-data length counts as signed: -1 carries no bytes.
  const auto negative = Parse(patched(core + 20));
  ASSERT_NE(negative, nullptr);
  EXPECT_TRUE(negative->Nodes()[0]->core.m_user_data.empty());
  // Unknown record kind, unknown force-field kind.
  std::vector<uint8_t> unknown = big;
  unknown[record] = 9;
  EXPECT_EQ(Parse(unknown), nullptr);
  ew::StreamWriter w(false);
  w.U32(3);
  w.U32(8);  // no such field
  w.U32(1);
  big.insert(big.end(), w.Bytes().begin(), w.Bytes().end());
  big[16] = 1;  // one force field announced
  EXPECT_EQ(Parse(big), nullptr);
}

TEST(EffectDefinition, SecondRootEndsTheStream) {
  ew::EffectStream s = OneNode();
  s.entryCount = 5;
  s.records.push_back(ew::RootRecord{99, "", 0, 0});
  s.records.push_back(ew::RootRecord{});  // never read
  const auto def = Parse(ew::Encode(s));
  ASSERT_NE(def, nullptr);
  EXPECT_EQ(def->Nodes().size(), 1u);
}

// GCC 12 at -O2 reports the variant's moves in this test's growing record
// list as reading an uninitialised RootRecord (every member has a default).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
TEST(EffectDefinition, TreeDepthIsCapped) {
  ew::EffectStream s;
  s.records.push_back(ew::RootRecord{});
  for (int i = 0; i < kMaxNodeDepth; ++i)
    s.records.push_back(Node(NodeKind::kNull, static_cast<uint32_t>(i)));
  const auto deepest = Parse(ew::Encode(s));
  ASSERT_NE(deepest, nullptr);
  EXPECT_EQ(deepest->Nodes().back()->depth, kMaxNodeDepth);
  s.records.push_back(Node(NodeKind::kNull, static_cast<uint32_t>(kMaxNodeDepth)));
  EXPECT_EQ(Parse(ew::Encode(s)), nullptr);
}

#pragma GCC diagnostic pop

TEST(EffectDefinition, PoolSizes) {
  struct Case {
    const char* name;
    std::function<void(NodeCoreParameter&)> setup;
    int32_t pool;
  };
  const Case cases[] = {
      // One every 2 frames, cycles back to back: those within 21 frames.
      {"5 over 10 frames, 3 repeats",
       [](NodeCoreParameter& p) {
         p.m_emit_count = 5;
         p.m_emit_duration = 10;
         p.m_repeat_count = 3;
       },
       11},
      {"never more than emitted",
       [](NodeCoreParameter& p) {
         p.m_emit_count = 5;
         p.m_emit_duration = 10;
         p.m_repeat_count = 1;
       },
       5},
      {"repeat interval counts",
       [](NodeCoreParameter& p) {
         p.m_emit_count = 2;
         p.m_emit_duration = 0;
         p.m_repeat_count = 10;
         p.m_repeat_interval = 10;
       },
       6},
      {"looping without time: capped",
       [](NodeCoreParameter& p) {
         p.m_emit_count = 3;
         p.m_emit_duration = 0;
         p.m_loop = 1;
       },
       kMaxPoolSize},
      {"looping with nothing to emit ends",
       [](NodeCoreParameter& p) {
         p.m_emit_count = 0;
         p.m_loop = 1;
       },
       0},
      {"huge repeat count without time ends",
       [](NodeCoreParameter& p) {
         p.m_emit_count = 0;
         p.m_repeat_count = 0x7FFFFFFF;
       },
       0},
      {"table: counts until the window is passed",
       [](NodeCoreParameter& p) {
         p.m_use_emission_table = 1;
         p.m_emit_count = 1;
         p.m_repeat_count = 2;
         p.m_emission_table = {{0.0f, 4}, {10.0f, 2}, {30.0f, 7}};
       },
       13},
      {"table, looping, empty",
       [](NodeCoreParameter& p) {
         p.m_use_emission_table = 1;
         p.m_emit_count = 2;
         p.m_loop = 1;
       },
       2},
      {"table, looping, offsets never grow",
       [](NodeCoreParameter& p) {
         p.m_use_emission_table = 1;
         p.m_loop = 1;
         p.m_emission_table = {{0.0f, 0}};
       },
       0},
      {"negative interval: capped",
       [](NodeCoreParameter& p) {
         p.m_emit_count = 2;
         p.m_emit_duration = -50;
         p.m_loop = 1;
       },
       kMaxPoolSize},
      {"looping, nothing emitted while time passes",
       [](NodeCoreParameter& p) {
         p.m_emit_count = 0;
         p.m_loop = 1;
         p.m_repeat_interval = 1;
       },
       0},
  };
  for (const Case& c : cases) {
    NodeCoreParameter p;
    p.m_effective_life = 20;
    c.setup(p);
    EXPECT_EQ(ComputePoolSize(p), c.pool) << c.name;
  }
}

// What one playing instance would keep is bounded before any instance
// allocates it: a child node has one emitter per particle of its parent,
// so pools multiply down the tree; a stripe particle counts once per band
// piece. The pool computation of a whole definition ends in bounded time.
TEST(EffectDefinition, PlayingTotalsAreCapped) {
  // A node keeping exactly `pool` particles (all born at once).
  auto node = [](NodeKind kind, uint32_t parent, int32_t pool) {
    ew::NodeRecord n = Node(kind, parent);
    n.core.m_emit_count = pool;
    return n;
  };
  auto stripe = [&node](int32_t pool) {
    ew::NodeRecord n = node(NodeKind::kStripe, 0, pool);
    auto block = std::make_shared<StripeParameter>();
    block->subdivision = 65;  // 64 pieces between two particles
    n.block = block;
    return n;
  };
  struct Case {
    const char* name;
    std::vector<ew::NodeRecord> nodes;
    bool accepted;
  };
  const Case cases[] = {
      {"3 nulls carrying 65536 each",
       {node(NodeKind::kNull, 0, 3), node(NodeKind::kQuad, 1, kMaxPoolSize)},
       true},
      {"4 nulls carrying 65536 each",
       {node(NodeKind::kNull, 0, 4), node(NodeKind::kQuad, 1, kMaxPoolSize)},
       false},
      {"nested nulls multiply",
       {node(NodeKind::kNull, 0, 600), node(NodeKind::kNull, 1, 600),
        node(NodeKind::kParticle, 2, 1)},
       false},
      {"stripe of 4000 in 65 pieces", {stripe(4000)}, true},
      {"stripe of 4100 in 65 pieces", {stripe(4100)}, false},
  };
  for (const Case& c : cases) {
    ew::EffectStream s;
    s.records.push_back(ew::RootRecord{});
    for (const ew::NodeRecord& n : c.nodes) s.records.push_back(n);
    EXPECT_EQ(Parse(ew::Encode(s)) != nullptr, c.accepted) << c.name;
  }

  // Every node loops for ever, and cycles that only pass time toward a
  // window of billions of frames would run some 16 million times each.
  // Even emission of nothing ends at once: accepted, with empty pools.
  const auto started = std::chrono::steady_clock::now();
  ew::EffectStream idle;
  idle.records.push_back(ew::RootRecord{});
  for (uint32_t i = 1; i < kMaxEntries; ++i) {
    ew::NodeRecord n = node(NodeKind::kParticle, 0, 0);
    n.core.m_particle_life = kEndless;
    n.core.m_loop = 1;
    n.core.m_repeat_interval = 1;
    idle.records.push_back(n);
  }
  const auto def = Parse(ew::Encode(idle));
  ASSERT_NE(def, nullptr);
  EXPECT_EQ(def->Nodes().size(), kMaxEntries - 1);
  EXPECT_EQ(def->Nodes().back()->core.m_pool_size, 0);
  // Emission tables that add no particle run out of steps: refused.
  ew::EffectStream tables = idle;
  for (std::size_t i = 1; i < tables.records.size(); ++i) {
    auto& n = std::get<ew::NodeRecord>(tables.records[i]);
    n.core.m_use_emission_table = 1;
    n.core.m_emission_table = {{1.0f, 0}};
  }
  EXPECT_EQ(Parse(ew::Encode(tables)), nullptr);
  tables.records.resize(2);
  EXPECT_EQ(Parse(ew::Encode(tables)), nullptr) << "one such node";
  // Bounded well below a hang even on a loaded machine.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));
}

TEST(EffectDefinition, DurationsAndDerivedValues) {
  ew::EffectStream s;
  s.records.push_back(ew::RootRecord{});
  ew::NodeRecord parent = Node(NodeKind::kNull, 0, 50);
  parent.core.m_start_delay = 3;
  parent.core.m_start_delay_random = 2;
  parent.core.m_emit_duration = 4;
  parent.core.m_particle_life_random = 1;
  parent.core.m_repeat_count = 2;
  parent.core.m_repeat_interval = 5;
  parent.core.m_repeat_interval_random = 1;
  parent.core.m_node_rotation = {std::numbers::pi_v<float> / 2, 0.0f, 0.0f};
  s.records.push_back(parent);
  s.records.push_back(Node(NodeKind::kQuad, 1, 30));
  ew::NodeRecord endless = Node(NodeKind::kQuad, 0, 40);
  endless.core.m_finite = 0;
  s.records.push_back(endless);
  s.records.push_back(Node(NodeKind::kQuad, 3, 15));
  // Wrap-around instead of signed overflow.
  ew::NodeRecord huge = Node(NodeKind::kNull, 0, 0x7FFFFFF0);
  huge.core.m_repeat_count = 0x40000000;
  huge.core.m_repeat_interval = 0x7FFFFFFF;
  s.records.push_back(huge);
  const auto def = Parse(ew::Encode(s));
  ASSERT_NE(def, nullptr);
  const auto& n = def->Nodes();
  // The child lasts 1 x (0 + 0 + 10... ) = its life 30; the parent's life
  // is the shorter of its own and its longest child.
  EXPECT_EQ(n[1]->core.m_effective_life, 30);
  EXPECT_EQ(n[0]->core.m_effective_life, 30);
  EXPECT_EQ(n[0]->core.m_has_endless_child, 0);
  // (5 + 1) x 1 + 2 x (4 + 1 + 30) + 2 + 3 = 81 frames.
  EXPECT_EQ(ComputeNodeDuration(*n[0]), 81);
  EXPECT_EQ(ComputeNodeDuration(*n[2]), kEndless);
  // The endless node's child is finite; a parent of an endless node is
  // marked.
  EXPECT_EQ(n[2]->core.m_effective_life, 15);
  ew::EffectStream s2;
  s2.records.push_back(ew::RootRecord{});
  s2.records.push_back(Node(NodeKind::kNull, 0, 25));
  ew::NodeRecord endlessChild = Node(NodeKind::kQuad, 1, 40);
  endlessChild.core.m_loop = 1;
  s2.records.push_back(endlessChild);
  const auto def2 = Parse(ew::Encode(s2));
  ASSERT_NE(def2, nullptr);
  EXPECT_EQ(def2->Nodes()[0]->core.m_has_endless_child, 1);
  EXPECT_EQ(def2->Nodes()[0]->core.m_effective_life, 25);
  ComputeNodeDuration(*n[4]);  // UBSan: no signed overflow

  // Rx(90 degrees): rows (1 0 0), (0 c s), (0 -s c).
  const auto& m = n[0]->core.m_rotation_matrix;
  const float expected[9] = {1, 0, 0, 0, 0, 1, 0, -1, 0};
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(m[i], expected[i], 1e-6f) << i;
  const auto& identity = n[1]->core.m_rotation_matrix;
  const float one[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(identity[i], one[i]) << i;
}

TEST(EffectDefinition, CurvesEvaluatePiecewise) {
  KeyframeCurve curve(2);
  KeyframeCurve::Segment a;
  a.start = 0;
  a.a[0] = {1, 2, 0, 0};
  a.a[1] = {1, 0, 0, 0};
  KeyframeCurve::Segment b;
  b.start = 10;
  b.a[0] = {5, 5, 0, 0};
  b.a[2] = {0, 1, 0, 0};
  b.a[3] = {1, 0, 0, 1};
  curve.Add(a);
  curve.Add(b);
  EXPECT_EQ(KeyframeCurve(3).Evaluate(4.0f), math::Vector4{}) << "empty is zero";
  EXPECT_EQ(curve.Evaluate(4.0f), (math::Vector4{5, 2, 0, 0}));
  EXPECT_EQ(curve.Evaluate(-2.0f), (math::Vector4{-1, 2, 0, 0})) << "first segment extends back";
  EXPECT_EQ(curve.Evaluate(12.0f), (math::Vector4{13, 9, 0, 0}));
}

struct UserDataCase {
  const char* root;
  const char* node;
  std::function<void(const RootDefinition&)> check;
};

TEST(EffectDefinition, UserDataMakesCuesAndMarkers) {
  const UserDataCase cases[] = {
      {"se=hit1,hit2@10-40e15", "",
       [](const RootDefinition& r) {
         ASSERT_EQ(r.seCues.size(), 1u);
         const auto& [start, cue] = *r.seCues.begin();
         EXPECT_EQ(start, 10);
         EXPECT_EQ(cue.names, (std::vector<std::string>{"hit1", "hit2"}));
         EXPECT_EQ(cue.end, 40);
         EXPECT_FLOAT_EQ(cue.fade, 0.5f);
         EXPECT_EQ(cue.loop, 0);
       }},
      {"se=a@0 seloop=b", "",
       [](const RootDefinition& r) {
         ASSERT_EQ(r.seCues.size(), 2u);
         auto it = r.seCues.begin();
         EXPECT_EQ(it->first, 1) << "raised to 1";
         EXPECT_EQ(it->second.names, std::vector<std::string>{"a"});
         ++it;
         EXPECT_EQ(it->first, 1);
         EXPECT_EQ(it->second.loop, 1);
         EXPECT_EQ(it->second.end, kEndless);
         EXPECT_EQ(it->second.fade, -1.0f);
       }},
      {"se=a,,b, se=@5 se=", "",
       [](const RootDefinition& r) {
         ASSERT_EQ(r.seCues.size(), 2u);
         EXPECT_EQ(r.seCues.begin()->second.names, (std::vector<std::string>{"a", "", "b"}));
         EXPECT_TRUE(std::next(r.seCues.begin())->second.names.empty());
       }},
      {"se=x@zz-yy", "",
       [](const RootDefinition& r) {
         ASSERT_EQ(r.seCues.size(), 1u);
         EXPECT_EQ(r.seCues.begin()->first, 1);
         EXPECT_EQ(r.seCues.begin()->second.end, kEndless);
       }},
      {"type=switch", "type=bogus", [](const RootDefinition& r) { EXPECT_EQ(r.triggerType, 2); }},
      {"type=always  hit=f12 =x noequals", "",
       [](const RootDefinition& r) {
         EXPECT_EQ(r.triggerType, 0);
         EXPECT_EQ(r.hitFrame, 12);
       }},
      {"hit=f", "", [](const RootDefinition& r) { EXPECT_EQ(r.hitFrame, -1); }},
      {"hit=12", "", [](const RootDefinition& r) { EXPECT_EQ(r.hitFrame, 2); }},
      {"hit=fxx", "", [](const RootDefinition& r) { EXPECT_EQ(r.hitFrame, -1); }},
      {"shock=5@10-20e3 shock=5@20-10 shock=5 shock=x@1-2 shock=2@4", "",
       [](const RootDefinition& r) {
         ASSERT_EQ(r.shocks.size(), 1u);
         EXPECT_EQ(r.shocks[0].level, 5);
         EXPECT_EQ(r.shocks[0].duration, 10);
         EXPECT_EQ(r.shocks[0].start, 10);
         EXPECT_EQ(r.shocks[0].tail, 3);
       }},
      {"shock=1@-2147483647", "",
       [](const RootDefinition& r) {
         // The first '-' ends an empty start (0); no overflow.
         ASSERT_EQ(r.shocks.size(), 1u);
         EXPECT_EQ(r.shocks[0].start, 0);
         EXPECT_EQ(r.shocks[0].duration, 2147483647);
       }},
      {"type=trigger hit=f3 se=a@2 shock=1@0-4", "type=switch hit=f9 se=b@2 shock=2@1-2",
       [](const RootDefinition& r) {
         EXPECT_EQ(r.triggerType, 2) << "the node's wins";
         EXPECT_EQ(r.hitFrame, 9);
         ASSERT_EQ(r.seCues.size(), 2u);
         EXPECT_EQ(r.seCues.begin()->second.names[0], "a") << "equal starts keep their order";
         EXPECT_EQ(r.shocks.size(), 2u);
       }},
  };
  for (const UserDataCase& c : cases) {
    SCOPED_TRACE(std::string(c.root) + " | " + c.node);
    ew::EffectStream s = OneNode();
    std::get<ew::RootRecord>(s.records[0]).userData = c.root;
    std::get<ew::NodeRecord>(s.records[1]).core.m_user_data = c.node;
    const auto def = Parse(ew::Encode(s));
    ASSERT_NE(def, nullptr);
    c.check(*def->Root());
  }
}

struct HookLog {
  std::vector<std::string> played;
  std::vector<std::pair<int, float>> volumes;
  std::vector<std::pair<int, float>> stopped;
  int nextChannel = 0;
};
HookLog g_log;
int LogPlay(const char* name, float, uint8_t loop, const void*) {
  g_log.played.push_back(std::string(name) + (loop ? "~" : ""));
  // Names starting with '!' get no channel.
  return name[0] == '!' ? -1 : g_log.nextChannel++;
}
void LogVolume(int channel, float volume, const void*) {
  g_log.volumes.push_back({channel, volume});
}
void LogStop(int channel, float fade, const void*) { g_log.stopped.push_back({channel, fade}); }

TEST(EffectDefinition, SoundCuesPlayAndStop) {
  ASSERT_FALSE(IsInitialized());
  // The hooks are installed by Initialize only; without the effect system
  // they are reached through a short-lived one.
  ASSERT_TRUE(Initialize(LogPlay, LogVolume, LogStop, nullptr));
  g_log = {};
  ew::EffectStream s = OneNode();
  std::get<ew::RootRecord>(s.records[0]).userData =
      "se=a@3-5e3 se=b@5-20 seloop=c@5 se=@4 se=!d@4 se=e@9";
  auto def = Parse(ew::Encode(s));
  ASSERT_NE(def, nullptr);
  SeCuePlayer player;
  int owner = 0;
  // Frames 5, 4 and 3 (this frame first); the nameless cue is skipped.
  player.PlayDue(*def->Root(), 5, 3, 0.5f, &owner);
  EXPECT_EQ(g_log.played, (std::vector<std::string>{"b", "c~", "!d", "a"}));
  ASSERT_EQ(player.PlayingCues().size(), 3u);
  player.PlayDue(*def->Root(), 6, 1, 0.25f, &owner);
  EXPECT_EQ(g_log.volumes.size(), 3u);
  EXPECT_EQ(g_log.volumes[0], (std::pair<int, float>{0, 0.25f}));
  player.StopEnded(5, &owner);
  ASSERT_EQ(g_log.stopped.size(), 1u);
  EXPECT_EQ(g_log.stopped[0].first, 2) << "a ends at 5";
  EXPECT_FLOAT_EQ(g_log.stopped[0].second, 0.1f);
  player.StopAll(&owner);
  EXPECT_EQ(g_log.stopped.size(), 3u);
  EXPECT_EQ(g_log.stopped[1], (std::pair<int, float>{0, -1.0f}));
  EXPECT_TRUE(player.PlayingCues().empty());
  // A huge catch-up from the far past stays bounded.
  player.PlayDue(*def->Root(), 2147483647, 2147483647, 1.0f, &owner);
  EXPECT_EQ(g_log.played.size(), 9u);

  EXPECT_TRUE(def->RenameSeCue("b", "bb"));
  EXPECT_FALSE(def->RenameSeCue("zz", "y"));
  g_log.played.clear();
  player.PlayDue(*def->Root(), 5, 1, 1.0f, &owner);
  EXPECT_EQ(g_log.played.front(), "bb");
  Finalize();
}

}  // namespace
}  // namespace dav::effect
