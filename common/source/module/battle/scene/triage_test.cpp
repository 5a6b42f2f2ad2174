// Triage nodes select nodes by span, light group, light masks and their own
// visibility, and override visibility, volume and motion in list order.

#include "common/source/module/battle/scene/triage.h"

#include <gtest/gtest.h>

#include <numbers>

#include "common/source/module/battle/scene/proto/SceneManager.pb.h"

namespace Scene {
namespace {

using SceneEditorPb::BaseNode;

void SetVisible(SceneEditorPb::PbTimelineBool* timeline, bool value) {
  auto* key = timeline->add_keys();
  key->set_time(0);
  key->set_value(value);
}

void SetFloat(SceneEditorPb::PbTimelineFloat* timeline, float value) {
  auto* key = timeline->add_keys();
  key->set_time(0);
  key->mutable_coefficients()->set_x(value);
}

void SetVec3(SceneEditorPb::PbTimelineVec3F* timeline, Vec3 value) {
  auto* m = timeline->add_keys()->mutable_coefficients()->mutable_row0();
  m->set_x(value.x);
  m->set_y(value.y);
  m->set_z(value.z);
}

// A triage node of the type, active for frames 0..10, visible, group 0,
// masks 1 and 0.
BaseNode Triage(SceneEditorPb::NodeType type) {
  BaseNode t;
  t.set_type(type);
  t.set_frame_count(10);
  t.set_light_mask(1);
  SetVisible(t.mutable_visible(), true);
  return t;
}

TEST(TriageTest, ATriageSelectsByItsSpanGroupMasksAndOwnVisibility) {
  BaseNode node;
  node.set_light_group(2);
  node.set_light_mask(1);
  node.set_shared_light_mask(4);
  const BaseNode plain = Triage(SceneEditorPb::NODE_TYPE_VISIBLE_TRIAGE_NODE);
  BaseNode otherGroup = plain;
  otherGroup.set_light_group(3);
  BaseNode sameGroup = plain;
  sameGroup.set_light_group(2);
  BaseNode negativeGroup = plain;
  negativeGroup.set_light_group(-1);
  BaseNode noMask = plain;
  noMask.set_light_mask(2);
  BaseNode sharedOnly = noMask;
  sharedOnly.set_shared_light_mask(6);
  BaseNode hidden = plain;
  hidden.clear_visible();

  const struct {
    const BaseNode* triage;
    int64_t frame;
    int32_t scene;  // the node's scene is 0
    bool selects;
  } cases[] = {
      {&plain, 0, 0, true},         {&plain, 10, 0, true},      {&plain, 11, 0, false},
      {&plain, -1, 0, false},       {&otherGroup, 5, 0, false}, {&sameGroup, 5, 0, true},
      {&negativeGroup, 5, 0, true}, {&noMask, 5, 0, false},     {&sharedOnly, 5, 0, true},
      {&plain, 5, 1, false},  // other scene: own masks do not count
      {&sharedOnly, 5, 1, true},    {&hidden, 5, 0, false},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    EXPECT_EQ(TriageSelects({c.triage, c.frame, c.scene}, node, 0), c.selects) << "case " << i;
  }
}

TEST(TriageTest, LaterTriagesOverrideAndMotionAccumulates) {
  BaseNode node;
  node.set_light_mask(1);
  EXPECT_EQ(ApplyTriages({}, node, 0).volume, std::nullopt) << "no override: factor 1.0 applies";

  BaseNode show = Triage(SceneEditorPb::NODE_TYPE_VISIBLE_TRIAGE_NODE);
  SetVisible(show.mutable_triage_node()->mutable_visible_triage_node()->mutable_visible(), true);
  const BaseNode hide = Triage(SceneEditorPb::NODE_TYPE_VISIBLE_TRIAGE_NODE);  // no timeline
  BaseNode loud = Triage(SceneEditorPb::NODE_TYPE_VOLUME_TRIAGE_NODE);
  SetFloat(loud.mutable_triage_node()->mutable_volume_triage_node()->mutable_volume_factor(), 0.5f);
  const BaseNode silent = Triage(SceneEditorPb::NODE_TYPE_VOLUME_TRIAGE_NODE);
  BaseNode move = Triage(SceneEditorPb::NODE_TYPE_MOTION_TRIAGE_NODE);
  SetVec3(move.mutable_position(), {1, 2, 3});
  SetVec3(move.mutable_rotation(), {180, 0, 90});
  SetVec3(move.mutable_scale(), {2, 3, 4});
  SetVisible(move.mutable_flip_x(), true);
  BaseNode inactive = hide;
  inactive.set_frame_count(2);

  TriageState state = ApplyTriages({{&hide, 5, 0},
                                    {&show, 5, 0},
                                    {&loud, 5, 0},
                                    {&move, 5, 0},
                                    {&move, 5, 0},
                                    {&inactive, 5, 0}},
                                   node, 0);
  EXPECT_EQ(state.visible, true);
  EXPECT_EQ(state.volume, 0.5f);
  EXPECT_EQ(state.translation, (Vec3{2, 4, 6}));
  EXPECT_FLOAT_EQ(state.rotation.x, 2 * std::numbers::pi_v<float>);
  EXPECT_FLOAT_EQ(state.rotation.z, std::numbers::pi_v<float>);
  EXPECT_EQ(state.scale, (Vec3{4, 9, 16}));
  EXPECT_TRUE(state.flipX);

  // Without their timelines: invisible and silent.
  state = ApplyTriages({{&show, 5, 0}, {&loud, 5, 0}, {&hide, 5, 0}, {&silent, 5, 0}}, node, 0);
  EXPECT_EQ(state.visible, false);
  EXPECT_EQ(state.volume, 0.0f);
}

}  // namespace
}  // namespace Scene
