#include "common/source/utility/drawing/layoutanime/layoutnode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layoutdata/layoutprotobuff/LayoutData.pb.h"
#include "common/source/utility/drawing/layoutanime/testsupport/layoutbuilder.h"
#include "engine/drawer/primitivedrawers.h"

namespace {

namespace Pb = LayoutAnimakerPb;
using LayoutAnime::Color4;
using LayoutAnime::kFrameSeconds;
using LayoutAnime::LayAniObject;
using LayoutAnime::LayoutNodeBase;
using LayoutAnime::LayoutNodeFolder;
using LayoutAnime::NodeRenderContext;
using LayoutAnime::Vec2;
using LayoutTest::AddKey;
using LayoutTest::Base;
using LayoutTest::SetCornerColors;
using LayoutTest::SetSingleColor;
using LayoutTest::SetVec2;

constexpr float kPi = 3.1415927f;

::testing::AssertionResult ColorIs(const Color4& c, float r, float g, float b, float a) {
  if (c.r == r && c.g == g && c.b == b && c.a == a) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ") is not (" << r << ", "
         << g << ", " << b << ", " << a << ")";
}

TEST(LayoutNodeClock, TheSpanTheLoopFlagAndTheDelayGiveTheLocalTime) {
  Pb::LayoutManager message;
  Pb::BaseItem* root = LayoutTest::Fill(message.mutable_root(), Pb::Root, "root");
  Pb::BaseItem* folder = LayoutTest::Add(root, Pb::Folder, "folder", 5);
  LayoutTest::Add(folder, Pb::Folder, "node", 10, {20});
  Base(LayoutTest::Add(folder, Pb::Folder, "looped", 10, {20}))->set_loop(true);
  Base(LayoutTest::Add(root, Pb::Folder, "instant", 0, {0}))->set_loop(true);
  auto layout = LayoutTest::Parse(message);
  ASSERT_NE(layout, nullptr);

  struct Case {
    const char* node;
    float frame;
    int32_t delay;
    bool visible;
    float local;
  };
  const Case cases[] = {
      {"node", 14.0f, 0, false, 0.0f},    // before the span (15 .. 35)
      {"node", 25.0f, 0, true, 10.0f},    // inside
      {"node", 40.0f, 0, false, 20.0f},   // past it: holds its last time
      {"node", 30.0f, 5, true, 10.0f},    // a repetition delay counts from start + delay
      {"node", 17.0f, 5, true, 0.0f},     // in the span, before start + delay
      {"looped", 40.0f, 0, false, 0.0f},  // fmod(40, 35) = 5: before the span
      {"looped", 60.0f, 0, true, 10.0f},  // fmod(60, 35) = 25
      {"instant", 60.0f, 0, true, 0.0f},  // end frame 0: always frame 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.node) + " at " + std::to_string(c.frame));
    LayoutNodeBase* node = layout->FindNode(c.node);
    ASSERT_NE(node, nullptr);
    node->SetDelay(c.delay);
    layout->SetCurrentFrame(c.frame);
    EXPECT_EQ(node->IsVisible(), c.visible);
    EXPECT_EQ(node->IsInSpan(), c.visible);
    EXPECT_FLOAT_EQ(node->GetLocalFrame(), c.local);
    EXPECT_FLOAT_EQ(node->GetLocalSeconds(), c.local * kFrameSeconds);
    node->SetDelay(0);
  }
  EXPECT_EQ(layout->FindNode("node")->GetStartFrame(), 15);
  EXPECT_EQ(layout->FindNode("node")->GetEndFrame(), 35);
}

TEST(LayoutNodeParameters, GettersEvaluateTheCurrentAnimationAtTheLocalTime) {
  Pb::LayoutManager message;
  Pb::BaseItem* root = LayoutTest::Fill(message.mutable_root(), Pb::Root, "root");
  Pb::BaseItem* item = LayoutTest::Add(root, Pb::Folder, "node");
  Pb::BaseParameter* p = Base(item);
  // Priority: 2.9 from frame 0, -2.9 from frame 10 (integers truncate).
  p->mutable_priority()->set_animated(true);
  AddKey(p->mutable_priority()->mutable_timeline(), 0.0f, 2.9f);
  AddKey(p->mutable_priority()->mutable_timeline(), 10.0f, -2.9f);
  // Position: constant (10, 20) plus keys at 3 (30 + dt) and 3.5 (500).
  SetVec2(p->mutable_position(), 10.0f, 20.0f);
  p->mutable_position()->set_animated(true);
  AddKey(p->mutable_position()->mutable_timeline(), 0.0f, 0.0f, 0.0f);
  AddKey(p->mutable_position()->mutable_timeline(), 3.0f, 30.0f, 0.0f, 1.0f, 0.0f);
  AddKey(p->mutable_position()->mutable_timeline(), 3.5f, 500.0f, 0.0f);
  SetVec2(p->mutable_scale(), 2.0f, 3.0f);
  // Pivot: the timeline replaces the constant.
  SetVec2(p->mutable_pivot(), 4.0f, 5.0f);
  p->mutable_pivot()->set_animated(true);
  AddKey(p->mutable_pivot()->mutable_timeline(), 0.0f, 7.0f, 8.0f);
  // Rotation: the only key lies at frame 2; before it its value holds.
  p->mutable_rotation()->set_animated(true);
  AddKey(p->mutable_rotation()->mutable_timeline(), 2.0f, 45.0f, 1.0f);
  const float corners[4][4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 0.5f}};
  SetCornerColors(p, corners);
  p->set_blend_mode(Pb::BLEND_ADD);
  p->set_stencil_enabled(true);
  p->set_stencil_func(Pb::STENCIL_EQUAL);
  p->set_stencil_op(Pb::STENCIL_OP_REPLACE);
  p->set_stencil_ref(7);
  auto layout = LayoutTest::Parse(message);
  LayoutNodeBase* node = layout->FindNode("node");
  ASSERT_NE(node, nullptr);

  struct Case {
    float frame;
    int32_t priority;
    float x;
    float rotation;
  };
  const Case cases[] = {
      {0.0f, 2, 10.0f, 45.0f},    // before the rotation's first key: its value
      {3.7f, 2, 40.7f, 46.7f},    // the key at 3, dt 0.7 (not the key at 3.5)
      {4.0f, 2, 510.0f, 47.0f},   // the key at 3.5, dt 0.5
      {12.0f, -2, 510.0f, 55.0f}  // -2.9 truncates toward zero
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frame);
    layout->SetCurrentFrame(c.frame);
    EXPECT_EQ(node->GetPriority(), c.priority);
    EXPECT_NEAR(node->GetPosition().x, c.x, 1e-4f);
    EXPECT_FLOAT_EQ(node->GetPosition().y, 20.0f);
    EXPECT_NEAR(node->GetRotation(), c.rotation, 1e-4f);
    EXPECT_NEAR(node->GetRotationRadians(), c.rotation * kPi / 180.0f, 1e-6f);
  }
  EXPECT_FLOAT_EQ(node->GetScale().x, 2.0f);
  EXPECT_FLOAT_EQ(node->GetScale().y, 3.0f);
  EXPECT_FLOAT_EQ(node->GetPivot().x, 7.0f);
  EXPECT_FLOAT_EQ(node->GetPivot().y, 8.0f);

  EXPECT_FALSE(node->IsSingleColor());
  EXPECT_TRUE(ColorIs(node->GetColor(), 1, 0, 0, 1));
  EXPECT_TRUE(ColorIs(node->GetVertexColor(1), 0, 1, 0, 1));
  EXPECT_TRUE(ColorIs(node->GetVertexColor(2), 0, 0, 1, 1));
  EXPECT_TRUE(ColorIs(node->GetVertexColor(3), 1, 1, 1, 0.5f));
  EXPECT_TRUE(ColorIs(node->GetVertexColor(7), 1, 0, 0, 1)) << "other numbers read corner 0";
  // The four corners at once read what each corner reads, one colour or not.
  auto expectCornersAtOnce = [&] {
    Color4 colors[4];
    node->GetVertexColors(colors);
    for (int i = 0; i < 4; ++i) {
      const Color4 one = node->GetVertexColor(i);
      EXPECT_TRUE(ColorIs(colors[i], one.r, one.g, one.b, one.a)) << i;
    }
  };
  expectCornersAtOnce();
  Base(node->GetItem())->mutable_color()->set_single_color(true);
  EXPECT_TRUE(ColorIs(node->GetVertexColor(3), 1, 0, 0, 1)) << "one colour everywhere";
  expectCornersAtOnce();

  EXPECT_EQ(node->GetBlendMode(), Pb::BLEND_ADD);
  EXPECT_TRUE(node->GetStencilEnable());
  EXPECT_EQ(node->GetStencilFunc(), Pb::STENCIL_EQUAL);
  EXPECT_EQ(node->GetStencilOp(), Pb::STENCIL_OP_REPLACE);
  EXPECT_EQ(node->GetStencilRef(), 7u);
}

TEST(LayoutNodeSetters, SettersWriteTheConstantOfTheCurrentAnimationOrOfEveryOne) {
  Pb::LayoutManager message;
  Pb::BaseItem* root = LayoutTest::Fill(message.mutable_root(), Pb::Root, "root", 0, {100, 100});
  Pb::BaseItem* item = LayoutTest::Add(root, Pb::Folder, "node", 0, {100, 100});
  Pb::BaseParameter* p = Base(item, 0);
  SetVec2(p->mutable_position(), 10.0f, 0.0f);
  p->mutable_position()->set_animated(true);
  AddKey(p->mutable_position()->mutable_timeline(), 0.0f, 0.0f, 0.0f, 1.0f, 0.0f);
  Pb::BaseItem* blinking = LayoutTest::Add(root, Pb::Folder, "blinking");
  Base(blinking)->mutable_visible()->set_animated(true);
  AddKey(Base(blinking)->mutable_visible()->mutable_timeline(), 0.0f, true);
  auto layout = LayoutTest::Parse(message);
  LayoutNodeBase* node = layout->FindNode("node");
  layout->SetCurrentFrame(20.0f);

  // An animated position moves with its constant.
  node->SetPosition(50.0f, 5.0f, false);
  EXPECT_FLOAT_EQ(node->GetPosition().x, 70.0f);
  EXPECT_FLOAT_EQ(node->GetPosition().y, 5.0f);
  node->SetPositionX(7.0f, false);
  EXPECT_FLOAT_EQ(node->GetPosition().x, 27.0f);
  EXPECT_FLOAT_EQ(node->GetPosition().y, 5.0f);
  node->SetScale(2.0f, 4.0f);
  node->SetScaleY(3.0f);
  EXPECT_FLOAT_EQ(node->GetScale().x, 2.0f);
  EXPECT_FLOAT_EQ(node->GetScale().y, 3.0f);

  // The second animation was left alone; `all` writes both.
  layout->SetAnime(1, 20.0f * kFrameSeconds, false, false, 1.0f, false);
  EXPECT_FLOAT_EQ(node->GetPosition().x, 0.0f);
  EXPECT_FLOAT_EQ(node->GetScale().y, 1.0f);
  node->SetPosition(1.0f, 2.0f, true);
  EXPECT_FLOAT_EQ(node->GetPosition().x, 1.0f);
  layout->SetAnime(0, 20.0f * kFrameSeconds, false, false, 1.0f, false);
  EXPECT_NEAR(node->GetPosition().x, 21.0f, 1e-3f);
  EXPECT_FLOAT_EQ(node->GetPosition().y, 2.0f);

  // Visibility: the answer is the visibility before the write; an animated
  // visibility ignores its constant.
  EXPECT_TRUE(node->SetVisible(false, false));
  EXPECT_FALSE(node->IsVisible());
  EXPECT_FALSE(node->SetVisible(true, false));
  LayoutNodeBase* blinkingNode = layout->FindNode("blinking");
  EXPECT_TRUE(blinkingNode->SetVisible(false, true));
  EXPECT_TRUE(blinkingNode->IsVisible());

  // One animation by index, with that animation's previous visibility.
  EXPECT_TRUE(node->SetVisibleForAnimation(false, 1));
  EXPECT_FALSE(node->SetVisibleForAnimation(false, 1));
  EXPECT_TRUE(node->IsVisible()) << "the current animation is untouched";
  EXPECT_FALSE(node->SetVisibleForAnimation(true, 2));
  EXPECT_FALSE(node->SetVisibleForAnimation(true, -1));
  EXPECT_EQ(node->GetAnimeCount(), 2) << "no record added for an index outside";
}

TEST(LayoutNodeSetters, ColoursAlphasAndCornersAreWrittenAsConstants) {
  Pb::LayoutManager message;
  Pb::BaseItem* root = LayoutTest::Fill(message.mutable_root(), Pb::Root, "root");
  const float corners[4][4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 0, 1}};
  SetCornerColors(Base(LayoutTest::Add(root, Pb::Folder, "corners")), corners);
  SetSingleColor(Base(LayoutTest::Add(root, Pb::Folder, "single")), 0.2f, 0.4f, 0.6f, 1.0f);
  auto layout = LayoutTest::Parse(message);

  // Every corner keeps its colour and takes the new alpha.
  LayoutNodeBase* cornered = layout->FindNode("corners");
  cornered->SetAlpha(0.25f, false);
  for (int i = 0; i < 4; ++i) {
    EXPECT_TRUE(
        ColorIs(cornered->GetVertexColor(i), corners[i][0], corners[i][1], corners[i][2], 0.25f))
        << i;
  }
  cornered->SetVertexColor(2, {0.5f, 0.5f, 0.5f, 1.0f}, false);
  EXPECT_TRUE(ColorIs(cornered->GetVertexColor(2), 0.5f, 0.5f, 0.5f, 1.0f));
  EXPECT_TRUE(ColorIs(cornered->GetColor(), 1, 0, 0, 0.25f));

  LayoutNodeBase* single = layout->FindNode("single");
  single->SetAlpha(0.5f, false);
  EXPECT_TRUE(ColorIs(single->GetColor(), 0.2f, 0.4f, 0.6f, 0.5f));
  // With one colour a corner write also sets the node colour.
  single->SetVertexColor(3, {0, 0, 0, 1}, false);
  EXPECT_TRUE(ColorIs(single->GetColor(), 0, 0, 0, 1));
  Base(single->GetItem())->mutable_color()->set_single_color(false);
  EXPECT_TRUE(ColorIs(single->GetVertexColor(3), 0, 0, 0, 1));
}

TEST(LayoutNodeSetters, AShortPerAnimationListReadsDefaultsAndGrowsWhenWritten) {
  Pb::LayoutManager message;
  Pb::BaseItem* root =
      LayoutTest::Fill(message.mutable_root(), Pb::Root, "root", 0, {100, 100, 100});
  LayoutTest::Add(root, Pb::Folder, "short", 0, {100});
  auto layout = LayoutTest::Parse(message);
  LayoutNodeBase* node = layout->FindNode("short");
  layout->SetAnime(2, 0.0f, false, false, 1.0f, false);
  EXPECT_EQ(node->GetAnimeCount(), 1);
  EXPECT_FALSE(node->IsVisible());
  EXPECT_FLOAT_EQ(node->GetScale().x, 0.0f) << "a missing record reads as the empty one";
  layout->Draw(nullptr, nullptr);

  node->SetPosition(3.0f, 4.0f, false);
  EXPECT_EQ(node->GetAnimeCount(), 3);
  EXPECT_FLOAT_EQ(node->GetPosition().y, 4.0f);
  // `all` reaches every animation of the layout, also one the list lacked.
  LayoutTest::Add(root, Pb::Folder, "shorter", 0, {100});
  auto second = LayoutTest::Parse(message);
  LayoutNodeBase* shorter = second->FindNode("shorter");
  shorter->SetPriority(9, true);
  EXPECT_EQ(shorter->GetAnimeCount(), 3);
  second->SetAnime(2, 0.0f, false, false, 1.0f, false);
  EXPECT_EQ(shorter->GetPriority(), 9);
}

TEST(ApplyToDrawer, TransformPriorityAndColourReachTheDrawerOnlyWhenTheyChange) {
  Pb::LayoutManager message;
  Pb::BaseItem* root = LayoutTest::Fill(message.mutable_root(), Pb::Root, "root");
  Pb::BaseParameter* p = Base(LayoutTest::Add(root, Pb::Folder, "node"));
  SetVec2(p->mutable_position(), 10.0f, 20.0f);
  SetVec2(p->mutable_pivot(), 4.0f, 5.0f);
  SetVec2(p->mutable_scale(), 2.0f, 3.0f);
  p->mutable_rotation()->set_constant(90.0f);
  p->mutable_priority()->set_constant(3);
  SetSingleColor(p, 1.0f, 0.5f, 0.25f, 0.5f);
  auto layout = LayoutTest::Parse(message);
  LayoutNodeBase* node = layout->FindNode("node");

  NodeRenderContext context;
  context.priority = 10;
  context.corners[0] = {0.5f, 1.0f, 1.0f, 1.0f};
  dav::NullDrawer2d drawer;
  node->ApplyToDrawer(&drawer, &context, false);
  EXPECT_EQ(drawer.renderObject.priority, 13);
  EXPECT_EQ(context.priority, 13) << "children draw above the accumulated priority";
  EXPECT_EQ(drawer.position.x, 14.0f);
  EXPECT_EQ(drawer.position.y, 25.0f);
  EXPECT_EQ(drawer.pivot.x, 4.0f);
  EXPECT_EQ(drawer.pivot.y, 5.0f);
  EXPECT_EQ(drawer.scale.x, 2.0f);
  EXPECT_EQ(drawer.scale.y, 3.0f);
  EXPECT_FLOAT_EQ(drawer.angle, kPi / 2.0f);
  // (1, 0.5, 0.25, 0.5) times the corner-0 multiplier, premultiplied.
  const dav::Material& material = drawer.renderObject.GetMaterial();
  EXPECT_FLOAT_EQ(material.ambient.r, 0.25f);
  EXPECT_FLOAT_EQ(material.ambient.g, 0.25f);
  EXPECT_FLOAT_EQ(material.ambient.b, 0.125f);
  EXPECT_FLOAT_EQ(material.alpha, 0.5f);
  EXPECT_TRUE(drawer.IsDirty());

  drawer.dirty = false;
  NodeRenderContext again;
  again.priority = 10;
  again.corners[0] = {0.5f, 1.0f, 1.0f, 1.0f};
  node->ApplyToDrawer(&drawer, &again, false);
  EXPECT_FALSE(drawer.IsDirty()) << "nothing changed, nothing rewritten";
  node->SetPosition(11.0f, 20.0f, false);
  NodeRenderContext moved = again;
  moved.priority = 10;
  node->ApplyToDrawer(&drawer, &moved, false);
  EXPECT_TRUE(drawer.IsDirty());

  // Untransformed: no transform, and the colour is not multiplied.
  dav::NullDrawer2d plain;
  NodeRenderContext untransformed;
  untransformed.corners[0] = {0.5f, 1.0f, 1.0f, 1.0f};
  node->ApplyToDrawer(&plain, &untransformed, true);
  EXPECT_EQ(plain.position.x, 0.0f);
  EXPECT_EQ(plain.angle, 0.0f);
  EXPECT_EQ(plain.renderObject.priority, 3);
  EXPECT_FLOAT_EQ(plain.renderObject.GetMaterial().ambient.r, 0.5f);
}

// The render state of a folder's drawer set to drawer blend mode `mode`.
dav::RenderState BlendState(int mode) {
  dav::NullDrawer2d drawer;
  drawer.SetBlendMode(mode);
  return drawer.renderObject.renderState;
}

TEST(ApplyToDrawer, BlendModesFollowTheRootsDefault) {
  struct Case {
    Pb::BlendMode root;
    Pb::BlendMode child;
    int rootMode;
    int childMode;
    int grandchildMode;
  };
  const Case cases[] = {
      // The root's default is alpha (1) and passes down; a child's own
      // mode is for it alone.
      {Pb::BLEND_DEFAULT, Pb::BLEND_ADD, 1, 2, 1},
      // A root that names a mode leaves the default at blending off.
      {Pb::BLEND_ALPHA, Pb::BLEND_DEFAULT, 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.root);
    Pb::LayoutManager message;
    Pb::BaseItem* root = LayoutTest::Fill(message.mutable_root(), Pb::Root, "root");
    Base(root)->set_blend_mode(c.root);
    Pb::BaseItem* child = LayoutTest::Add(root, Pb::Folder, "child");
    Base(child)->set_blend_mode(c.child);
    LayoutTest::Add(child, Pb::Folder, "grandchild");
    auto layout = LayoutTest::Parse(message);
    layout->Draw(nullptr, nullptr);
    auto drawn = [&](const char* name) {
      return static_cast<LayoutNodeFolder*>(layout->FindNode(name))
          ->GetDrawer()
          .renderObject.renderState;
    };
    EXPECT_EQ(drawn("root"), BlendState(c.rootMode));
    EXPECT_EQ(drawn("child"), BlendState(c.childMode));
    EXPECT_EQ(drawn("grandchild"), BlendState(c.grandchildMode));
  }
}

TEST(ApplyToDrawer, TheStencilStatePassesToTheChildrenAndGoesWithTheNodes) {
  Pb::LayoutManager message;
  Pb::BaseItem* root = LayoutTest::Fill(message.mutable_root(), Pb::Root, "root");
  Pb::BaseItem* mask = LayoutTest::Add(root, Pb::Folder, "mask");
  Base(mask)->set_stencil_enabled(true);
  Base(mask)->set_stencil_func(Pb::STENCIL_EQUAL);
  Base(mask)->set_stencil_op(Pb::STENCIL_OP_REPLACE);
  Base(mask)->set_stencil_ref(7);
  LayoutTest::Add(mask, Pb::Folder, "inside");
  LayoutTest::Add(root, Pb::Folder, "outside");
  auto layout = LayoutTest::Parse(message);
  auto state = [&](const char* name) {
    return static_cast<LayoutNodeFolder*>(layout->FindNode(name))
        ->GetDrawer()
        .renderObject.renderState;
  };

  layout->Draw(nullptr, nullptr);
  for (const char* name : {"mask", "inside"}) {
    SCOPED_TRACE(name);
    const dav::RenderState s = state(name);
    EXPECT_TRUE(s.m_stencil_test_enable);
    EXPECT_EQ(s.m_stencil_test_func, Pb::STENCIL_EQUAL);
    EXPECT_EQ(s.m_stencil_test_ref, 7u);
    EXPECT_EQ(s.m_stencil_test_mask, 0xFFFFFFFFu);
    EXPECT_EQ(s.m_stencil_op_fail, Pb::STENCIL_OP_REPLACE);
    EXPECT_EQ(s.m_stencil_op_depth_fail, Pb::STENCIL_OP_REPLACE);
    EXPECT_EQ(s.m_stencil_op_depth_pass, Pb::STENCIL_OP_REPLACE);
  }
  EXPECT_FALSE(state("outside").m_stencil_test_enable);

  layout->FindNode("mask")->SetStencilEnable(false);
  layout->Draw(nullptr, nullptr);
  EXPECT_FALSE(state("mask").m_stencil_test_enable);
  EXPECT_FALSE(state("inside").m_stencil_test_enable);
}

TEST(LayoutNodeBase, ANodeWithoutItemAnswersNeutralValuesAndIgnoresSetters) {
  LayoutNodeFolder node(nullptr, nullptr, LayoutAnime::kNodeFolder);
  node.SetPosition(5.0f, 6.0f, true);
  node.SetVisible(true, true);
  node.SetColor({0, 0, 0, 0}, true);
  node.SetParameterFlag(true);
  EXPECT_STREQ(node.GetName(), "");
  EXPECT_FALSE(node.HasName());
  EXPECT_EQ(node.GetAnimeIndex(), 1);
  EXPECT_EQ(node.GetAnimeCount(), 0);
  EXPECT_EQ(node.GetAnimeTime(), 0.0f);
  EXPECT_FALSE(node.IsVisible());
  EXPECT_FALSE(node.IsParameterFlagOn());
  EXPECT_EQ(node.GetPosition().x, 0.0f);
  EXPECT_EQ(node.GetScale().x, 1.0f);
  EXPECT_EQ(node.GetRotation(), 0.0f);
  EXPECT_TRUE(ColorIs(node.GetColor(), 1, 1, 1, 1));
  EXPECT_TRUE(ColorIs(node.GetVertexColor(2), 1, 1, 1, 1));
  EXPECT_EQ(node.GetLayoutTag(), "");

  // The tag is the layout's dictionary name up to its first '.'.
  LayAniObject layout("menu.lab", nullptr, false, "menu.ja.txd", nullptr);
  LayoutNodeFolder tagged(&layout, nullptr, LayoutAnime::kNodeFolder);
  EXPECT_EQ(tagged.GetLayoutTag(), "menu");
}

}  // namespace
