#include "common/source/module/battle/scene/sceneutil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "common/source/module/battle/scene/proto/SceneManager.pb.h"

namespace Scene {
namespace {

TEST(SceneUtilTest, KindPredicatesHoldForExactlyTheirKinds) {
  struct Case {
    const char* name;
    bool (*predicate)(int32_t);
    std::set<int> kinds;
  };
  const std::vector<Case> cases = {
      {"action scene", &IsActionSceneKind, {75, 76}},
      {"cut-in trigger", &IsCutinTriggerKind, {88, 89}},
      {"effect", &IsEffectKind, {6, 7, 66, 67, 70, 71, 72, 73}},
      {"external", &IsExternalKind, {44, 45, 46, 47, 48, 50, 75, 76}},
      {"firearm", &IsFirearmKind, {67, 87}},
      {"sound effect", &IsSeKind, {33, 34}},
      {"wave holder", &IsWaveHolderKind, {33, 34, 35, 36, 37, 38, 40, 41, 42, 43}},
      {"sprite animation", &IsSsaKind, {21, 22, 23, 80}},
      {"triage", &IsTriageKind, {51, 52, 53, 54, 55, 56}},
      {"voice", &IsVoiceKind, {35, 36, 37, 38, 40, 41, 42, 43}},
      {"weak external", &IsWeakExternalKind, {48, 75, 76}},
      {"stop in", &IsStopInTriggerKind, {90}},
      {"stop out", &IsStopOutTriggerKind, {91}},
  };
  for (const Case& c : cases) {
    for (int kind = -1; kind <= 111; ++kind) {
      EXPECT_EQ(c.predicate(kind), c.kinds.count(kind) == 1) << c.name << " " << kind;
    }
  }
}

TEST(SceneUtilTest, ValueMappingsAndCutinScenePaths) {
  struct Mapping {
    int (*map)(int32_t);
    std::vector<std::pair<int, int>> pairs;
  };
  const std::vector<Mapping> mappings = {
      {&ToRenderBlendMode, {{1, 0}, {3, 2}, {4, 3}, {5, 4}, {6, 5}, {0, 1}, {2, 1}, {7, 1}}},
      {&MapCutinEntryKind, {{0, 1}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {1, 2}, {6, 2}, {-1, 2}}},
      {&MapCrossCutinCode, {{1, 200}, {2, 300}, {0, 100}, {3, 100}}},
      {&MapExsSuffixKind, {{0, 1}, {1, 2}, {2, 0}, {-1, 0}}},
  };
  for (const Mapping& m : mappings) {
    for (const auto& [in, out] : m.pairs) EXPECT_EQ(m.map(in), out) << in;
  }

  struct Cutin {
    int kind;
    const char* name;
    const char* path;
  };
  const std::vector<Cutin> cutins = {
      {1, "avoid", "data/battle/cutin/scene_avoid/avoid.asp"},
      {4, "res_nml", "data/battle/cutin/scene_res_nml/res_nml.asp"},
      {6, "res_vic", "data/battle/cutin/scene_res_vic/res_vic.asp"},
      {102, "ca_a02", "data/battle/cutin/scene_ca/ca_a02.asp"},
      {301, "ca_c01", "data/battle/cutin/scene_ca/ca_c01.asp"},
      // No folder and no name: an empty part adds no separator.
      {7, "", "data/battle/cutin/.asp"},
      {0, "", "data/battle/cutin/.asp"},
  };
  for (const Cutin& c : cutins) {
    EXPECT_EQ(GetCutinSceneName(c.kind), c.name) << c.kind;
    EXPECT_EQ(MakeCutinScenePath(c.kind), c.path) << c.kind;
  }
  EXPECT_EQ(GetCutinSceneFolder(7), "");
  EXPECT_EQ(MakeSceneFileName("c100", "01"), "c100_01.asp");
  EXPECT_EQ(MakeCharaCutinScenePath("G1300C00100", "x"),
            "data/battle/cutin/scene_chara/G1300C00100_x/G1300C00100_x.asp");
  EXPECT_EQ(MakeCharaCutinLipPath("G1300C00100", "x"),
            "data/battle/cutin/scene_chara/G1300C00100_x/G1300C00100_x_lip");
  EXPECT_EQ(MakeGeneralCharaLipPath("hero"), "data/battle/cutin/general_chara/hero_lip");
  EXPECT_EQ(MakeCrossCutinSystemPath(), "data/battle/cutin/system/cross_cutin_system.asp");

  const std::vector<std::string> names = {"On",      "Off",      "FadeIn", "FadeOut",
                                          "SlideIn", "SlideOut", "Unknown"};
  for (int kind = 0; kind <= 6; ++kind) EXPECT_EQ(GetUiTriggerKindName(kind), names[kind]);
  EXPECT_STREQ(GetUiTriggerKindName(-1), "Unknown");
}

TEST(SceneUtilTest, TextFramesCodesAndRotations) {
  EXPECT_TRUE(EndsWith("a_1p", "1p"));
  EXPECT_FALSE(EndsWith("p", "1p"));
  EXPECT_TRUE(EndsWith("", ""));
  EXPECT_FALSE(EndsWith("a_2p", "1p"));

  EXPECT_EQ(SecondsToFrames(0.05), 2) << "divides by the double 1/30";
  EXPECT_EQ(SecondsToFrames(-0.05), -2) << "halves round away from zero";
  EXPECT_EQ(SecondsToFrames(1.0), 30);
  EXPECT_EQ(SecondsToFrames(NAN), 0);
  EXPECT_DOUBLE_EQ(FramesToSeconds(45), 1.5);

  EXPECT_EQ(GetCodeCategory(1u << 27), 0);
  EXPECT_EQ(GetCodeCategory(2u << 27), 1);
  EXPECT_EQ(GetCodeCategory(5), 0);
  EXPECT_EQ(GetCodeCategory(0xFFFFFFFFu), 30);

  EXPECT_FALSE(MatchesTerrainMask("ZZ_999")) << "a name missing from the table";
  EXPECT_FALSE(MatchesTerrainMask(nullptr));

  EXPECT_EQ(EulerToQuaternion(0, 0, 0), dav::math::Quaternion::Identity());
  const float pi = 3.14159265358979f;
  const dav::math::Quaternion half = EulerToQuaternion(pi, 0, 0);
  EXPECT_EQ(half.x, 1.0f);
  EXPECT_EQ(half.w, static_cast<float>(std::cos(static_cast<double>(pi * 0.5f))));
  EXPECT_EQ(half.y, 0.0f);
  // Turns about y then z compose with y on the left.
  const dav::math::Quaternion yz = EulerToQuaternion(0, pi / 2, pi / 2);
  const float s = std::sqrt(0.5f);
  EXPECT_NEAR(yz.x, 0.5f, 1e-6f);
  EXPECT_NEAR(yz.y, 0.5f, 1e-6f);
  EXPECT_NEAR(yz.z, 0.5f, 1e-6f);
  EXPECT_NEAR(yz.w, 0.5f, 1e-6f);
  dav::math::Quaternion q{s, 0, 0, s};
  const dav::math::Quaternion before = q;
  MultiplyQuaternion(q, dav::math::Quaternion::Identity());
  EXPECT_EQ(q, before);
  MultiplyQuaternion(q, {0, s, 0, s});
  EXPECT_NEAR(q.x, 0.5f, 1e-6f);
  EXPECT_NEAR(q.y, 0.5f, 1e-6f);
  EXPECT_NEAR(q.z, 0.5f, 1e-6f);
  EXPECT_NEAR(q.w, 0.5f, 1e-6f);

  SceneEditorPb::PbMatrix4x4 m;
  m.mutable_row0()->set_x(1);
  m.mutable_row2()->set_w(3);
  const dav::math::Matrix4x4 matrix = ToMatrix4x4(m);
  const float expected[16] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(matrix.m[i], expected[i]) << i;
  float to[4] = {};
  const float from[4] = {1, 2, 3, 4};
  CopyVec3(to, from);
  EXPECT_EQ(to[2], 3);
  EXPECT_EQ(to[3], 0);
  CopyVec4(to, from);
  EXPECT_EQ(to[3], 4);
}

}  // namespace
}  // namespace Scene
