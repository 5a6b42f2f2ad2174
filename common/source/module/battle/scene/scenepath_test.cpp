#include "common/source/module/battle/scene/scenepath.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/source/module/battle/scene/sceneutil.h"

namespace Scene {
namespace {

TEST(ScenePathTest, DataPathsTakeBothSeparatorsAndStayInTheDataFolder) {
  struct Case {
    const char* relative;
    std::optional<std::string> path;
  };
  const std::vector<Case> cases = {
      {"model/sample/pyramid.dae", "data/model/sample/pyramid.dae"},
      {"battle\\effects\\a.fgv", "data/battle/effects/a.fgv"},
      {"a/..b/c..", "data/a/..b/c.."},
      {"../save.dat", std::nullopt},
      {"model/../../x", std::nullopt},
      {"model\\..\\..\\x", std::nullopt},
      {"model/..", std::nullopt},
      {"/etc/passwd", std::nullopt},
      {"\\windows\\x", std::nullopt},
      {"C:/x.asp", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(DataPath(c.relative), c.path) << c.relative;
  EXPECT_EQ(DataPath(std::string_view("a\0/b", 4)), std::nullopt);
}

TEST(ScenePathTest, MirroredActionScenesGoBesideTheThirdFolderWhenTheyExist) {
  const std::string path = "data/battle/action_scene/a/b/c/x.asp";
  EXPECT_EQ(MirroredActionScenePath(path), "data/battle/action_scene/a/b/c_r/x.asp");
  EXPECT_EQ(MirroredActionScenePath("data/battle/action_scene/a/b/x.asp"),
            "data/battle/action_scene/a/b_r/x.asp");
  EXPECT_EQ(MirroredActionScenePath("data/battle/bg/scene/a/b/c/x.asp"), std::nullopt);

  std::set<std::string> files = {path};
  const auto exists = [&files](const std::string& p) { return files.count(p) != 0; };
  EXPECT_EQ(ChooseSubScenePath(path, true, exists), path) << "no mirrored file";
  files.insert("data/battle/action_scene/a/b/c_r/x.asp");
  EXPECT_EQ(ChooseSubScenePath(path, true, exists), "data/battle/action_scene/a/b/c_r/x.asp");
  EXPECT_EQ(ChooseSubScenePath(path, false, exists), path);
}

TEST(ScenePathTest, SceneCodesPickAListAndACheckedIndex) {
  const std::vector<std::string> first = {"t00", "t01", "t02", "t03", "t04", "t05", "t06", "g07"};
  const std::vector<std::string> second = {"m0", "m1", "m2", "m3"};
  struct Case {
    const char* code;
    std::optional<std::string> scene;
  };
  const std::vector<Case> cases = {
      {"a3", "t00"},  // two characters are both taken as the prefix
      {"xa3", "t03"},
      {"zm3", "m3"},
      {"mm3", "m3"},
      {"7", "g07"},
      {"ab", "t00"},
      {"", "t00"},
      {"xa 2x", "t02"},
      {"xa-1", std::nullopt},  // atoi reads negative numbers: refused
      {"xm4", std::nullopt},
      {"xa99999999999", std::nullopt},
      {"xa-99999999999", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SelectActionScene(c.code, first, second), c.scene) << c.code;
  EXPECT_EQ(ParseSceneCode("xa99999999999").index, 2147483647);
  EXPECT_EQ(ParseSceneCode("xa-99999999999").index, -2147483647 - 1);
}

TEST(ScenePathTest, ActionSceneFilesAreFoundByGroupKindUnitAndMotion) {
  EXPECT_EQ(ActionScenePath("ms", "g_attack", "G1300U00100", "A"),
            "data/battle/action_scene/gca/ms/G1300U00100/motionA/g_attack.asp");
  EXPECT_EQ(ActionScenePath("ws", "t_fire", "G1300W00100", ""),
            "data/battle/action_scene/target/ws/G1300W00100/motion/t_fire.asp");
  for (const auto& parts : std::vector<std::vector<const char*>>{{"ms", "", "G1", "A"},
                                                                 {"ms", "..", "G1", "A"},
                                                                 {"ms", "a/../../b", "G1", "A"},
                                                                 {"ms", "t", "", "A"},
                                                                 {"ms", "t", "..", "A"},
                                                                 {"ms", "t", "G1", "/x"},
                                                                 {"", "t", "G1", "A"},
                                                                 {"ms", "t\\x", "G1", "A"}}) {
    EXPECT_EQ(ActionScenePath(parts[0], parts[1], parts[2], parts[3]), std::nullopt)
        << parts[1] << " " << parts[2] << " " << parts[3];
  }
}

TEST(ScenePathTest, ShadowNamesKeepEightCharacters) {
  EXPECT_EQ(ShadowTexturePath(7), "data/battle/texture/shadow/shadow07.dds");
  EXPECT_EQ(ShadowTexturePath(100), "data/battle/texture/shadow/shadow10.dds");
  EXPECT_EQ(ShadowTexturePath(123), "data/battle/texture/shadow/shadow12.dds");
  EXPECT_EQ(ShadowTexturePath(-5), "data/battle/texture/shadow/shadow-5.dds");
}

TEST(ScenePathTest, CutinScenesAreNamedByTheirKindAndCharacter) {
  const std::pair<int32_t, const char*> clips[] = {
      {1, "data/battle/cutin/scene_avoid/avoid.asp"},
      {4, "data/battle/cutin/scene_res_nml/res_nml.asp"},
      {6, "data/battle/cutin/scene_res_vic/res_vic.asp"},
      {101, "data/battle/cutin/scene_ca/ca_a01.asp"},
      {202, "data/battle/cutin/scene_ca/ca_b02.asp"},
      {302, "data/battle/cutin/scene_ca/ca_c02.asp"},
      // Outside the table: no folder and no name, which load nothing.
      {7, "data/battle/cutin/.asp"},
      {0, "data/battle/cutin/.asp"},
  };
  for (const auto& [kind, path] : clips) EXPECT_EQ(MakeCutinScenePath(kind), path) << kind;
  EXPECT_EQ(GetCutinSceneName(0), "");
  EXPECT_EQ(GetCutinSceneFolder(7), "");
  EXPECT_EQ(MakeCharaCutinScenePath("c01", "G0001U00101"),
            "data/battle/cutin/scene_chara/c01_G0001U00101/c01_G0001U00101.asp");
  EXPECT_EQ(MakeCharaCutinLipPath("c01", "G0001U00101"),
            "data/battle/cutin/scene_chara/c01_G0001U00101/c01_G0001U00101_lip");
  EXPECT_EQ(MakeCrossCutinSystemPath(), "data/battle/cutin/system/cross_cutin_system.asp");
}

}  // namespace
}  // namespace Scene
