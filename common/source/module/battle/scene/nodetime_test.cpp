#include "common/source/module/battle/scene/nodetime.h"

#include <gtest/gtest.h>

#include <limits>

#include "common/source/module/battle/scene/proto/SceneManager.pb.h"

namespace Scene {
namespace {

using SceneEditorPb::BaseNode;

BaseNode Looping(int32_t start, int32_t end, int32_t count) {
  BaseNode node;
  node.set_loop(true);
  node.set_loop_start_frame(start);
  node.set_loop_end_frame(end);
  node.set_loop_frame_count(count);
  return node;
}

TEST(NodeTimeTest, ALoopRepeatsItsSectionForItsFramesThenPlaysOn) {
  struct Case {
    int64_t local;
    int32_t sampled;
  };
  const BaseNode loop = Looping(10, 20, 30);
  for (const Case& c : {Case{0, 0}, Case{9, 9}, Case{10, 10}, Case{25, 15}, Case{39, 19},
                        Case{40, 10}, Case{45, 15}}) {
    EXPECT_EQ(AnimationFrame(loop, c.local), c.sampled) << c.local;
  }
  // An empty section leaves the loop's frames alone and shifts later ones.
  const BaseNode empty = Looping(10, 10, 30);
  EXPECT_EQ(AnimationFrame(empty, 25), 25);
  EXPECT_EQ(AnimationFrame(empty, 45), 15);
  // The offset moves the sampled frame before the loop rule; no loop flag,
  // no loop.
  BaseNode offset = Looping(10, 20, 30);
  offset.set_frame_offset(15);
  EXPECT_EQ(AnimationFrame(offset, 10), 15);
  offset.set_loop(false);
  EXPECT_EQ(AnimationFrame(offset, 40), 55);
  // Extreme data stays in range.
  const BaseNode hostile =
      Looping(std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(),
              std::numeric_limits<int32_t>::min());
  EXPECT_GE(AnimationFrame(hostile, std::numeric_limits<int32_t>::max()),
            std::numeric_limits<int32_t>::min());
}

TEST(NodeTimeTest, NodesAreActiveThroughTheirLastFrame) {
  BaseNode node;
  node.set_frame_count(20);
  EXPECT_FALSE(IsActiveAt(node, -1));
  EXPECT_TRUE(IsActiveAt(node, 0));
  EXPECT_TRUE(IsActiveAt(node, 20));
  EXPECT_FALSE(IsActiveAt(node, 21));
}

TEST(NodeTimeTest, VariationsArePowersOfTwoTestedOneBitUp) {
  EXPECT_TRUE(ExistsInVariation(6, 1));
  EXPECT_TRUE(ExistsInVariation(6, 2));
  EXPECT_FALSE(ExistsInVariation(6, 4));
  EXPECT_FALSE(ExistsInVariation(0xFFFFFFFFu, 3));
  EXPECT_FALSE(ExistsInVariation(0xFFFFFFFFu, 0));
  EXPECT_FALSE(ExistsInVariation(0xFFFFFFFFu, 4096));
  EXPECT_TRUE(ExistsInVariation(1u << 12, 2048));
  EXPECT_FALSE(ExistsInVariation(1u << 0, 1)) << "bit 0 belongs to no variation";
}

TEST(NodeTimeTest, TheSceneSpeedStaysBetweenATenthAndOne) {
  SceneEditorPb::RootNode root;
  EXPECT_FLOAT_EQ(SceneSpeed(root, 0), 0.1f);
  auto* key = root.mutable_speed()->add_keys();
  key->mutable_coefficients()->set_x(3.0f);
  EXPECT_FLOAT_EQ(SceneSpeed(root, 0), 1.0f);
  key->mutable_coefficients()->set_x(0.5f);
  EXPECT_FLOAT_EQ(SceneSpeed(root, 0), 0.5f);
  key->mutable_coefficients()->set_x(std::numeric_limits<float>::quiet_NaN());
  EXPECT_FLOAT_EQ(SceneSpeed(root, 0), 0.1f);
}

}  // namespace
}  // namespace Scene
