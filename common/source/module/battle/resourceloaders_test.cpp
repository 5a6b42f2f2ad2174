#include "common/source/module/battle/resourceloaders.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/source/module/battle/scene/srapackage.h"
#include "common/source/system/file/file.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "engine/drawer/modeldrawer.h"
#include "engine/effect/effectfactory.h"
#include "engine/exs/exswriter.h"
#include "engine/exs/ssaplayerwrapper.h"
#include "engine/image/testsupport/imagebytes.h"
#include "engine/platform/window.h"
#include "engine/renderer/devicetexture.h"
#include "engine/renderer/drawmanager.h"
#include "engine/scenegraph/animation.h"
#include "engine/scenegraph/scene.h"
#include "engine/serialization/modelfile.h"
#include "native/testsupport/samplegenerator.h"
#include "native/window.h"
#include "tools/effectwriter/sampleeffects.h"
#include "tools/layoutsample/zipwriter.h"

namespace Btl {
namespace {

std::string Text(const std::vector<uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// A model file of an empty scene of that name.
std::string ModelFile(const char* sceneName) {
  dav::ModelDrawer drawer;
  drawer.SetScene(new dav::Scene(sceneName));
  return Text(dav::WriteModel(drawer));
}

std::string AnimationFile() {
  dav::AnimationLibrary library;
  library["body"] = std::make_shared<dav::Animation>();
  return Text(dav::WriteAnimationLibrary(library));
}

std::string Zip(const std::vector<std::pair<std::string, std::string>>& entries) {
  LayoutSample::ZipWriter zip;
  for (const auto& [name, bytes] : entries) zip.Add(name, bytes);
  return zip.Finish();
}

class BtlResourceLoadersTest : public ::testing::Test {
 protected:
  void TearDown() override {
    ResetResources();
    dav::Scene::UpdateAll(0.0f);
  }
  // The loaded scene's name, or "" without one.
  static std::string SceneName(const dav::ModelDrawer& drawer) {
    return drawer.GetScene() != nullptr ? drawer.GetScene()->GetName() : "";
  }

  ScriptTest::DataFolder folder_;
};

TEST_F(BtlResourceLoadersTest, MirroredFilesAreTakenWhenTheyExist) {
  EXPECT_EQ(MirroredActionScenePath("data/battle/action_scene/u1/a/b/c.asp"),
            "data/battle/action_scene/u1/a/b_r/c.asp");
  EXPECT_EQ(MirroredActionScenePath("data/battle/action_scene/u1/c.asp"),
            "data/battle/action_scene/u1_r/c.asp");
  EXPECT_EQ(MirroredActionScenePath("data/battle/action_scene/c"), "data/battle/action_scene_r/c");
  EXPECT_EQ(MirroredActionScenePath("data/battle/scene/u1/a/b/c.asp"), "");

  folder_.Write("data/battle/action_scene/u1/a/b/c.asp", "plain");
  folder_.Write("data/battle/action_scene/u1/a/b_r/c.asp", "mirrored");
  folder_.Write("data/battle/cutin/face.dds", "plain");
  uint32_t size = 0;
  const struct {
    bool cutin, mirrored;
    const char* path;
    const char* content;
    bool usedMirrored;
  } cases[] = {
      {false, true, "data/battle/action_scene/u1/a/b/c.asp", "mirrored", false},
      {false, false, "data/battle/action_scene/u1/a/b/c.asp", "plain", false},
      {true, true, "data/battle/cutin/face.dds", "plain", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    bool used = true;
    uint8_t* bytes = c.cutin ? ReadCutinFile(c.path, &size, c.mirrored, &used)
                             : ReadFile(c.path, &size, c.mirrored);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), size), c.content);
    if (c.cutin) {
      EXPECT_EQ(used, c.usedMirrored);
    }
    File::FreeBuffer(bytes);
  }
  folder_.Write("data/battle/cutin/face_r.dds", "mirrored");
  bool used = false;
  uint8_t* bytes = ReadCutinFile("data/battle/cutin/face.dds", &size, true, &used);
  ASSERT_NE(bytes, nullptr);
  EXPECT_TRUE(used);
  File::FreeBuffer(bytes);
  EXPECT_EQ(ReadFile("data/battle/none.asp", &size, false), nullptr);
}

// Models load from files of their own or from their folder's package by
// the path rules, with their animation libraries.
TEST_F(BtlResourceLoadersTest, ModelsLoadByThePathRules) {
  folder_.Write("data/battle/scene/a/b/x.pmdl", ModelFile("own file"));
  folder_.Write("data/battle/scene/model_a.zip", Zip({{"x.pmdl", ModelFile("from package")}}));
  folder_.Write("data/battle/bg/light_012345678.pmdl", ModelFile("light"));
  folder_.Write("data/battle/bg/unit7.zip", Zip({{"m.pmdl", ModelFile("background")}}));
  folder_.Write("data/battle/action_scene/u1/dae/m.pmdl", ModelFile("action"));
  folder_.Write("data/battle/effects/00/fx.pmdl", ModelFile("effect"));
  folder_.Write("data/battle/effects/00/fx.zip", Zip({{"fx.pmdl", ModelFile("effect package")}}));
  folder_.Write("data/battle/scene/a/b/x.panm", AnimationFile());
  folder_.Write("data/battle/scene/a/b/bad.panm", "not an archive");
  const struct {
    const char* path;
    bool found;
    const char* scene;
  } cases[] = {
      {"data/battle/scene/a/b/x.pmdl", true, "own file"},
      {"data/battle/scene/model_a/x.pmdl", true, "from package"},
      {"data/battle/scene/model_a/y.pmdl", false, ""},
      {"data/battle/bg/light_0123456789abcdefg_whatever", true, "light"},
      {"data/battle/bg/unit7/m.pmdl", true, "background"},
      {"data/battle/action_scene/u1/dae/m.pmdl", true, "action"},
      {"data/battle/effects/00/fx.pmdl", true, "effect package"},
      {"data/battle/bg/light", false, ""},
      {"data/battle/", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    for (const bool mark : {false, true}) {
      dav::ModelDrawer drawer;
      EXPECT_EQ(LoadSceneModel(&drawer, c.path, mark), c.found);
      EXPECT_EQ(SceneName(drawer), c.scene);
      if (c.found) {
        EXPECT_EQ(drawer.GetScene()->contentChanged, mark) << "marked only when asked";
      }
    }
  }
  EXPECT_EQ(GetFileCache().Find("data/battle/bg/unit7"), nullptr) << "background packages";

  dav::ModelDrawer drawer;
  const char* model = "data/battle/scene/a/b/x.pmdl";
  EXPECT_EQ(LoadModelWithAnimation(&drawer, model, "x.pa"), 0) << "too short: no animation";
  EXPECT_TRUE(drawer.GetScene()->contentChanged);
  EXPECT_EQ(LoadModelWithAnimation(&drawer, model, "data/battle/scene/a/b/x.panm"), 0);
  EXPECT_EQ(drawer.GetScene()->animationLibrary.count("body"), 1u);
  EXPECT_EQ(LoadModelWithAnimation(&drawer, model, "data/battle/scene/a/b/none.panm"), 1);
  drawer.GetScene()->contentChanged = false;
  EXPECT_EQ(LoadModelWithAnimation(&drawer, model, "data/battle/scene/a/b/bad.panm"), 1);
  EXPECT_TRUE(drawer.GetScene()->contentChanged) << "marked whatever the animation gave";
  EXPECT_EQ(LoadModelWithAnimation(&drawer, "data/battle/scene/a/b/none.pmdl", ""), 2);
}

// A texture whose ".dds" entry is missing empties its slot; one that does
// not decode leaves the slot as it was; names the table lacks are not
// added.
TEST_F(BtlResourceLoadersTest, ModelTexturesComeFromThePackage) {
  folder_.Write("data/battle/scene/model_a.zip",
                Zip({{"x.pmdl", ModelFile("m")}, {"hair.dds", "not a picture"}}));
  const std::shared_ptr<ZipHolder> package = LoadZip("data/battle/scene/model_a");
  ASSERT_NE(package, nullptr);
  dav::ModelDrawer drawer;
  drawer.SetScene(new dav::Scene("m"));
  const auto before = std::make_shared<dav::Texture>();
  drawer.GetScene()->textures["skin.png"] = before;
  drawer.GetScene()->textures["hair.png"] = before;
  drawer.dirty = false;
  LoadModelTextures(&drawer, package->Zip(), "scene/model_a/x.pmdl");
  EXPECT_EQ(drawer.GetScene()->textures["skin.png"], nullptr);
  EXPECT_EQ(drawer.GetScene()->textures["hair.png"], before);
  EXPECT_TRUE(drawer.IsDirty());
  SetModelTexture(&drawer, "eyes.png", before);
  EXPECT_EQ(drawer.GetScene()->textures.count("eyes.png"), 0u);
}

TEST_F(BtlResourceLoadersTest, EffectPathsNameTheirPackageAndEntry) {
  const struct {
    const char* path;
    const char* folder;  // null: the rules name nothing
    const char* entry;
  } cases[] = {
      {"data/battle/bg/forest/fire.01.tga", "data/battle/bg/forest", "fire.fgv"},
      {"data/battle/cutin/a.b/spark", "data/battle/cutin/a.b", "spark.fgv"},
      {"data/battle/effects/01/abcdefHIJ_klMN", "data/battle/effects/01/abcdefkl", "HIJMN"},
      {"data/battle/effects/99/abcdefgHIJ_klMN", "data/battle/effects/99/abcdefgkl", "HIJMN"},
      {"data/battle/effects/01/abcdefHIJ_k", nullptr, nullptr},  // sliced past its end
      {"data/battle/effects/0102030405", nullptr, nullptr},
      {"data/battle/bg/x", nullptr, nullptr},
      {"data_battle_effects_0102030405", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::string folder, entry;
    ASSERT_EQ(SplitEffectPath(c.path, &folder, &entry), c.folder != nullptr);
    if (c.folder == nullptr) continue;
    EXPECT_EQ(folder, c.folder);
    EXPECT_EQ(entry, c.entry);
  }
}

TEST_F(BtlResourceLoadersTest, EffectPackagesAreSharedUntilTheStoresAreCleared) {
  const std::vector<EffectWriter::SampleEffect> effects = EffectWriter::BuildSampleEffects();
  ASSERT_FALSE(effects.empty());
  folder_.Write("data/battle/bg/forest.zip",
                Zip({{"fire.fgv", Text(effects[0].definition)}, {"bad.fgv", "junk"}}));
  const auto factory = LoadEffectPackage("data/battle/bg/forest/fire.01.tga");
  ASSERT_NE(factory, nullptr);
  EXPECT_EQ(LoadEffectPackageFile("data/battle/bg/forest", "fire.fgv"), factory);
  EXPECT_EQ(GetEffectPackageCount(), 1u);
  EXPECT_EQ(LoadEffectPackageFile("data/battle/bg/forest", "bad.fgv"), nullptr);
  EXPECT_EQ(LoadEffectPackageFile("data/battle/bg/forest", "none.fgv"), nullptr);
  EXPECT_EQ(LoadEffectPackageFile("data/battle/bg/desert", "fire.fgv"), nullptr);
  EXPECT_EQ(GetEffectPackageCount(), 1u);

  // The battle's exit job empties the stores: the next load reads again.
  GetFileCache().Clear();
  ClearTextures();
  ClearEffectPackages();
  const auto again = LoadEffectPackage("data/battle/bg/forest/fire.01.tga");
  ASSERT_NE(again, nullptr);
  EXPECT_NE(again, factory);
}

TEST_F(BtlResourceLoadersTest, ImageSequencesOpenTheirFoldersPackage) {
  folder_.Write("data/battle/a/b.sra", Zip({{"0001.tga", std::string(18, '\0')}}));
  SraLoad load = LoadSra("data/battle/a/b/frame.tga");
  ASSERT_NE(load.package, nullptr);
  ASSERT_NE(load.buffer, nullptr);
  EXPECT_EQ(load.package->GetFrames().size(), 1u);
  EXPECT_EQ(load.package->GetState(), Scene::SraPackage::kIdle);
  load.package.reset();
  File::FreeBuffer(load.buffer);

  const SraLoad missing = LoadSra("data/battle/a/c/frame.tga");
  EXPECT_EQ(missing.package, nullptr);
  EXPECT_EQ(missing.buffer, nullptr);
  EXPECT_EQ(GetFileCache().GetCount(), 0u) << "image sequences are not cached";
}

// A sprite animation of three cells: animation id 5 is given twice, the
// first showing cell 2, the last cells 0 and 1.
std::string ExsFile() {
  Exs::FileDescription file;
  for (const char* name : {"face", "mouth", "unused"}) {
    file.cells.push_back({name, 0, 0, {Exs::Region{0, 0, 4, 4, 0, 0}}});
  }
  file.parts.push_back({"body", 0});
  const auto showing = [](std::vector<int16_t> cells) {
    Exs::TrackDescription track;
    track.attribute = static_cast<uint8_t>(Exs::Attribute::Cell);
    int16_t frame = 0;
    for (const int16_t cell : cells) {
      Exs::Key key;
      key.frame = frame++;
      key.valueType = Exs::ValueType::CellRef;
      key.cell = cell;
      key.region = 0;
      track.keys.push_back(key);
    }
    Exs::AnimationDescription animation;
    animation.id = 5;
    animation.frameCount = 2;
    animation.entries.push_back({0, -1, {track}});
    return animation;
  };
  file.animations = {showing({2}), showing({0, 1})};
  return Text(Exs::Encode(file));
}

std::string Dds() { return Text(dav::testing::MakeDds("DXT1", 4, 4, 1, std::vector<uint8_t>(8))); }

class BtlResourceLoadersGlTest : public BtlResourceLoadersTest {
 protected:
  void SetUp() override {
    window_ = std::make_unique<dav::Window>(64, 64, "battle resources");
    ASSERT_NE(window_->GetHandle(), nullptr);
    if (!dav::DrawManager::Initialize(window_->GetHandle(), {64.0f, 64.0f})) {
      dav::DrawManager::Finalize();
      GTEST_SKIP() << "no graphics device";
    }
  }
  void TearDown() override {
    BtlResourceLoadersTest::TearDown();
    dav::DrawManager::Finalize();
    window_.reset();
    while (!native::PumpEvents()) {
    }
  }
  std::unique_ptr<dav::Window> window_;
};

// Only the cells the chosen animation shows get textures, mirrored ones
// first; cut-in textures and effect textures decode from their DDS files.
TEST_F(BtlResourceLoadersGlTest, SpriteAnimationsAndTexturesDecodeTheirPictures) {
  folder_.Write("data/battle/cutin/face.zip", Zip({{"face_y.exs", ExsFile()},
                                                   {"face.dds", "not a picture"},
                                                   {"face_r.dds", Dds()},
                                                   {"mouth.dds", Dds()},
                                                   {"unused.dds", Dds()}}));
  const std::unique_ptr<dav::SsaPlayerWrapper> mirrored =
      LoadExsAnimation("data/battle/cutin/face", 5, true);
  ASSERT_NE(mirrored, nullptr);
  EXPECT_NE(mirrored->GetCellTexture(0), nullptr);
  EXPECT_NE(mirrored->GetCellTexture(1), nullptr);
  EXPECT_EQ(mirrored->GetCellTexture(2), nullptr) << "not shown by the last animation of id 5";
  const std::unique_ptr<dav::SsaPlayerWrapper> plain =
      LoadExsAnimation("data/battle/cutin/face", 5, false);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->GetCellTexture(0), nullptr) << "face.dds does not decode";
  const std::unique_ptr<dav::SsaPlayerWrapper> other =
      LoadExsAnimation("data/battle/cutin/face", 9, false);
  ASSERT_NE(other, nullptr) << "no animation of that id: returned without textures";
  EXPECT_EQ(other->GetCellTexture(1), nullptr);
  EXPECT_EQ(GetExsSuffixKind("data/battle/cutin/face"), 1);

  folder_.Write("data/battle/cutin/none.zip", Zip({{"face.dds", Dds()}}));
  folder_.Write("data/battle/cutin/bad.zip", Zip({{"face_x.exs", "junk"}}));
  EXPECT_EQ(LoadExsAnimation("data/battle/cutin/none", 5, false), nullptr);
  EXPECT_EQ(LoadExsAnimation("data/battle/cutin/bad", 5, false), nullptr);
  EXPECT_EQ(LoadExsAnimation("data/battle/cutin/missing", 5, false), nullptr);
  EXPECT_EQ(GetExsSuffixKind("data/battle/cutin/none"), 2);
  EXPECT_EQ(GetExsSuffixKind("data/battle/cutin/bad"), 0);
  EXPECT_EQ(GetExsSuffixKind("data/battle/cutin/missing"), 2);

  folder_.Write("data/battle/cutin/c1/pic.dds", Dds());
  folder_.Write("data/battle/cutin/c1/pic_r.dds", "not a picture");
  EXPECT_NE(LoadCutinTexture("data/battle/cutin/c1/pic.dds", false), nullptr);
  EXPECT_EQ(LoadCutinTexture("data/battle/cutin/c1/pic.dds", true), nullptr)
      << "the mirrored file is taken, and it does not decode";
  EXPECT_EQ(LoadCutinTexture("data/battle/cutin/c1/none.dds", false), nullptr);
  EXPECT_EQ(GetTextureCount(), 0u) << "cut-in textures are not kept in the texture map";

  // An effect package's textures are bound and kept under folder + name.
  const std::vector<uint8_t> definition = EffectWriter::BuildSampleEffects()[0].definition;
  const auto probe = dav::effect::EffectFactory::Create(definition.data(), definition.size());
  ASSERT_NE(probe, nullptr);
  const std::vector<std::string> names = probe->GetTextureNames();
  ASSERT_FALSE(names.empty());
  std::vector<std::pair<std::string, std::string>> entries = {{"fire.fgv", Text(definition)}};
  for (const std::string& name : names) entries.push_back({name + ".dds", Dds()});
  folder_.Write("data/battle/bg/forest.zip", Zip(entries));
  ASSERT_NE(LoadEffectPackage("data/battle/bg/forest/fire.tga"), nullptr);
  EXPECT_NE(FindTexture("bg/forest" + names[0]), nullptr);
  EXPECT_EQ(GetTextureCount(), std::set<std::string>(names.begin(), names.end()).size());
}

// The sample data's image sequence streams its eight frames in turn, each
// with its placement, and its last frame at the size and scale its name
// gives.
TEST_F(BtlResourceLoadersGlTest, TheSampleImageSequencePlaysItsFramesInTurn) {
  std::string generated;
  ASSERT_TRUE(native::testing::GenerateSampleData(
      folder_.Root(), "import imagesequences; imagesequences.build('.')", &generated))
      << generated;
  SraLoad load = LoadSra("data/battle/effects/sequence/sample_flash/0000.tga");
  ASSERT_NE(load.package, nullptr);
  Scene::SraPackage& package = *load.package;
  ASSERT_EQ(package.GetFrames().size(), 8u);
  EXPECT_TRUE(package.AreFramesTga());
  package.Request(0);
  for (int frame = 0; frame < 8; ++frame) {
    SCOPED_TRACE(frame);
    int32_t x = -100, y = 0, width = 0, height = 0;
    float scale = 0.0f;
    Drawing::Texture* texture = nullptr;
    // The frame shows once the decompression threads have inflated it; a
    // bound only a hang reaches.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (x != frame && std::chrono::steady_clock::now() < until) {
      package.Poll();
      texture = package.GetFrame(2 * frame, &x, &y, &width, &height, &scale);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(x, frame);
    ASSERT_NE(texture, nullptr);
    EXPECT_FALSE(texture->IsEmpty());
    EXPECT_EQ(y, -frame);
    EXPECT_EQ(width, frame == 7 ? 48 : 32);
    EXPECT_EQ(height, frame == 7 ? 48 : 32);
    EXPECT_FLOAT_EQ(scale, frame == 7 ? 1.5f : 1.0f);
    EXPECT_LE(package.GetSlotsInUse(), Scene::SraPackage::kSlotCount);
  }
  load.package.reset();
  File::FreeBuffer(load.buffer);
  EXPECT_EQ(LoadSra("data/battle/effects/sequence/none/0000.tga").package, nullptr);
}

}  // namespace
}  // namespace Btl
