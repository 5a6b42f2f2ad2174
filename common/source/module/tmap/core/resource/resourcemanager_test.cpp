#include "common/source/module/tmap/core/resource/resourcemanager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/source/module/tmap/core/data/mapglobals.h"
#include "common/source/module/tmap/core/resource/resourceloader.h"
#include "common/source/system/file/zip.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "engine/image/testsupport/imagebytes.h"
#include "engine/platform/window.h"
#include "engine/renderer/devicetexture.h"
#include "engine/renderer/drawmanager.h"
#include "engine/renderer/pixelformat.h"
#include "native/testsupport/logcapture.h"
#include "native/testsupport/samplegenerator.h"
#include "native/testsupport/sourcedir.h"
#include "native/window.h"
#include "tools/layoutsample/samplelayouts.h"
#include "tools/layoutsample/zipwriter.h"

namespace TMap {
namespace {

std::string ResourceZip(const std::vector<std::pair<std::string, std::string>>& entries) {
  LayoutSample::ZipWriter zip;
  for (const auto& [name, bytes] : entries) zip.Add(name, bytes);
  return zip.Finish();
}

std::string DdsTexture() {
  const std::vector<uint8_t> dds = dav::testing::MakeDds("DXT1", 4, 4, 1, std::vector<uint8_t>(8));
  return std::string(dds.begin(), dds.end());
}

class ResourceManagerTest : public ::testing::Test {
 protected:
  void SetUp() override { DecompressionPool::Start(); }
  void TearDown() override {
    manager_.reset();
    DecompressionPool::Stop();
  }

  // Steps the manager until `done` holds, a minute at most.
  bool StepUntil(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done() && std::chrono::steady_clock::now() < until) {
      manager_->Update();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  }
  bool StepUntilSettled(const ResourceLoaderPtr& loader) {
    return StepUntil([&] { return loader->IsReady() || loader->IsFailed(); });
  }

  ScriptTest::DataFolder folder_;
  std::unique_ptr<ResourceManager> manager_ = std::make_unique<ResourceManager>();
};

// Every kind but the whole file is shared by its key while it is held; a
// whole file is keyed by its stem, so a request by path never finds it.
TEST_F(ResourceManagerTest, RequestsForTheSameKeyShareOneLoaderExceptWholeFilesByPath) {
  folder_.Write("data/a.zip", ResourceZip({{"x.txt", "x"}}));
  folder_.Write("data/a.pkd", LayoutSample::BuildPkd({{"x", "y"}}));
  folder_.Write("data/effect/fx.zip", ResourceZip({{"config.luac", "c"}}));
  folder_.Write("data/tmap/koma/G1.zip", ResourceZip({{"config.luac", "c"}}));
  const struct {
    std::function<ResourceLoaderPtr()> request;
    bool shared;
  } cases[] = {
      {[&] { return manager_->LoadZip("data/a.zip", nullptr, 0, false); }, true},
      {[&] { return manager_->LoadPkd("data/a.pkd", false); }, true},
      {[&] { return manager_->LoadEffectPackage("fx", nullptr, 0, false); }, true},
      {[&] { return manager_->LoadKomaPackage("G1", nullptr, 0, false); }, true},
      {[&] { return manager_->LoadBinary("data/a.pkd", false); }, false},
  };
  for (const auto& c : cases) {
    ResourceLoaderPtr first = c.request();
    ASSERT_NE(first, nullptr);
    ResourceLoaderPtr again = c.request();
    EXPECT_EQ(first == again, c.shared) << first->GetKey();
    ASSERT_TRUE(StepUntilSettled(first)) << first->GetKey();
    EXPECT_TRUE(first->IsReady()) << first->GetKey();
    if (c.shared) {
      EXPECT_EQ(c.request(), first) << "still shared once ready: " << first->GetKey();
    }
  }
  // Keys compare exactly: another case is another loader.
  EXPECT_NE(manager_->LoadZip("data/A.zip", nullptr, 0, false),
            manager_->LoadZip("data/a.zip", nullptr, 0, false));
  EXPECT_EQ(manager_->LoadBinary("data/a.pkd", false)->GetKey(), "a");
  EXPECT_EQ(manager_->FindLoader(ResourceLoader::kKindZip, 0, nullptr), nullptr);
}

// A ready loader nobody holds goes on the next update unless resident; a
// failed loader leaves the lists, and asking again makes a fresh one.
TEST_F(ResourceManagerTest, UnheldLoadersAreDroppedResidentOnesStayAndFailuresAreNotKept) {
  folder_.Write("data/one.bin", "first file");
  std::shared_ptr<BinaryLoader> kept = manager_->LoadBinary("data/one.bin", true);
  std::shared_ptr<BinaryLoader> dropped = manager_->LoadBinary("data/one.bin", false);
  ASSERT_TRUE(StepUntil([&] { return kept->IsReady() && dropped->IsReady(); }));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(dropped->GetData()), dropped->GetSize()),
            "first file");
  EXPECT_EQ(manager_->GetLoadedCount(), 2u);
  std::weak_ptr<BinaryLoader> watch = dropped;
  dropped.reset();
  manager_->Update();
  EXPECT_TRUE(watch.expired()) << "the manager let go of it";
  EXPECT_EQ(manager_->GetLoadedCount(), 1u);
  kept.reset();
  manager_->Update();
  EXPECT_EQ(manager_->GetLoadedCount(), 1u) << "resident";
  // Remove takes a loader out of the lists by its key; the caller keeps it.
  auto zip = manager_->LoadPkd("data/one.bin", true);
  manager_->Remove(zip);
  EXPECT_EQ(manager_->GetLoadingCount(), 0u);
  EXPECT_NE(manager_->LoadPkd("data/one.bin", true), zip);
  EXPECT_EQ(manager_->LoadKomaPkd(Database::ParseSpecId("G1300U00100"), false)->GetKey(),
            "data/tmap/koma/G1300U00100.pkd");

  std::shared_ptr<ZipLoader> missing = manager_->LoadZip("data/none.zip", nullptr, 0, false);
  ASSERT_TRUE(StepUntilSettled(missing));
  EXPECT_TRUE(missing->IsFailed());
  EXPECT_EQ(manager_->GetLoadingCount(), 0u);
  EXPECT_EQ(manager_->FindLoader(ResourceLoader::kKindZip, 0, "data/none.zip"), nullptr);
  EXPECT_NE(manager_->LoadZip("data/none.zip", nullptr, 0, false), missing);

  // A file that is no zip fails as a zip and never reads as an empty one.
  folder_.Write("data/text.zip", "not an archive");
  std::shared_ptr<ZipLoader> text = manager_->LoadZip("data/text.zip", nullptr, 0, false);
  ASSERT_TRUE(StepUntilSettled(text));
  EXPECT_TRUE(text->IsFailed());
  EXPECT_EQ(text->FindEntryData("x", nullptr), nullptr);
}

// The resident packages' lookups: the common script zip, the layout and
// effect packages by name with or without ".zip", a damaged package that
// answers nothing, and names that would leave their folder.
TEST_F(ResourceManagerTest, ResidentPackageLookupsAndRefusedNames) {
  folder_.Write(ResourceManager::kCommonLuaPath, ResourceZip({{"lock.luac", "chunk"}}));
  const std::string layout = LayoutSample::BuildBacklogPackage();
  folder_.Write(ResourceManager::kLayoutPackagePath,
                LayoutSample::BuildPkd({{"backlog.zip", layout}}));
  folder_.Write(ResourceManager::kEffectPackagePath,
                LayoutSample::BuildPkd({{"hit.zip", ResourceZip({{"config.luac", "c"}})}}));
  folder_.Write("data/broken.pkd", "PKD but not really");
  auto lua = manager_->LoadZip(ResourceManager::kCommonLuaPath, nullptr, 0, true);
  auto layouts = manager_->LoadPkd(ResourceManager::kLayoutPackagePath, true);
  auto effects = manager_->LoadPkd(ResourceManager::kEffectPackagePath, true);
  auto broken = manager_->LoadPkd("data/broken.pkd", false);
  ASSERT_TRUE(StepUntil([&] { return manager_->GetLoadingCount() == 0; }));

  uint32_t size = 0;
  const uint8_t* chunk = manager_->GetCommonLuaData("lock.luac", &size);
  ASSERT_NE(chunk, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(chunk), size), "chunk");
  EXPECT_EQ(manager_->GetCommonLuaData("none.luac", &size), nullptr);
  EXPECT_EQ(size, 0u);

  for (const char* name : {"backlog", "backlog.zip"}) {
    size_t layoutSize = 0;
    const uint8_t* zip = manager_->LoadLayoutPackage(name, &layoutSize);
    ASSERT_NE(zip, nullptr) << name;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(zip), layoutSize), layout) << name;
  }
  for (const char* name : {"hit", "hit.zip"})
    EXPECT_NE(manager_->GetEffectPackageData(name), nullptr) << name;
  EXPECT_TRUE(broken->IsReady()) << "a damaged package is ready without a package";
  EXPECT_EQ(broken->FindEntry("x"), nullptr);

  // The effect package's zip image feeds an effect loader.
  uint32_t hitSize = 0;
  const uint8_t* hit = manager_->GetEffectPackageData("hit", &hitSize);
  auto effect = manager_->LoadEffectPackage("hit", hit, hitSize, false);
  ASSERT_TRUE(StepUntilSettled(effect));
  ASSERT_TRUE(effect->IsReady());
  ASSERT_NE(effect->GetZipHandle(), nullptr);
  EXPECT_GE(effect->GetZipHandle()->find("config.luac"), 0);

  native::testing::LogCapture logged;
  size_t ignored = 0;
  EXPECT_EQ(manager_->LoadLayoutPackage("../backlog", &ignored), nullptr);
  for (const char* name : {"../fx", "a/b", "c:\\d"}) {
    auto refused = manager_->LoadEffectPackage(name, nullptr, 0, false);
    ASSERT_NE(refused, nullptr);
    EXPECT_TRUE(refused->IsFailed()) << name;
    EXPECT_TRUE(manager_->LoadTextureDictionary(name, false, false, 1)->IsFailed()) << name;
  }
  EXPECT_TRUE(logged.Contains("[TMap::ResourceManager] 使えないリソース名です。(../fx)\n"))
      << logged.Text();
  EXPECT_EQ(manager_->GetLoadingCount(), 0u) << "refused names read nothing";
}

// The dictionary cache: a cached dictionary is found again; once ten are
// cached a new one evicts the oldest that nobody else holds, and none when
// all are in use. (The loaders are not stepped: the cache works on
// holders alone.)
TEST_F(ResourceManagerTest, TheDictionaryCacheEvictsTheOldestUnusedEntry) {
  std::vector<std::shared_ptr<TxdLoader>> held;
  for (int i = 0; i < 10; ++i) {
    const std::string name = "chara" + std::to_string(i);
    held.push_back(manager_->LoadTextureDictionary(name.c_str(), false, true, 5));
  }
  EXPECT_EQ(manager_->LoadTextureDictionary("chara3", false, true, 5), held[3]);
  EXPECT_NE(manager_->LoadTextureDictionary("chara3", false, true, 6), held[3]) << "subtype counts";
  EXPECT_EQ(manager_->GetCachedDictionaryCount(), 11u) << "all ten in use: nothing evicted";

  held[1].reset();
  auto extra = manager_->LoadTextureDictionary("chara10", false, true, 5);
  EXPECT_EQ(manager_->GetCachedDictionaryCount(), 11u) << "chara1 evicted, chara10 added";
  // The subtype-6 entry is held by the cache and the manager only now.
  manager_->LoadTextureDictionary("chara11", false, true, 5);
  EXPECT_EQ(manager_->GetCachedDictionaryCount(), 11u);
  manager_->LoadTextureDictionary("chara12", false, true, 5);
  EXPECT_EQ(manager_->GetCachedDictionaryCount(), 11u) << "chara11 was unused at once";
  manager_->ClearTextureCache();
  EXPECT_EQ(manager_->GetCachedDictionaryCount(), 0u);
}

// The manager's end releases every loader it holds; requesters' pointers
// stay valid and answer nothing.
TEST_F(ResourceManagerTest, TheManagersEndReleasesWhatItsLoadersHold) {
  folder_.Write("data/two.bin", "bytes");
  auto binary = manager_->LoadBinary("data/two.bin", false);
  ASSERT_TRUE(StepUntilSettled(binary));
  ASSERT_NE(binary->GetData(), nullptr);
  manager_.reset();
  EXPECT_EQ(binary->GetData(), nullptr);
  EXPECT_EQ(binary->GetSize(), 0u);
  EXPECT_EQ(GetResidentPath("MapTypes.cdb"), "data/tmap/resident/MapTypes.cdb");
  EXPECT_EQ(GetResidentPath(""), "");
}

// The registry's manager is found by its type and its class: a task of
// another class carrying the type, or an ended manager, is not taken.
TEST(FindResourceManagerTest, FindsTheRegistrysLiveManagerOnly) {
  struct OtherTask : Task {
    OtherTask() : Task(TaskType::kResourceManager, false) {}
    void Update(const TaskParam&) override {}
  };
  EXPECT_EQ(FindResourceManager(nullptr), nullptr);
  TaskRegistry registry;
  EXPECT_EQ(FindResourceManager(&registry), nullptr);
  registry.AddTask(new OtherTask, 0);
  EXPECT_EQ(FindResourceManager(&registry), nullptr);
  registry.EndTask(TaskType::kResourceManager);
  auto* manager = new ResourceManager;
  registry.AddTask(manager, 0);
  EXPECT_EQ(FindResourceManager(&registry), manager);
  manager->End();
  EXPECT_EQ(FindResourceManager(&registry), nullptr);
}

// Texture dictionaries and texture packages on a real GL device.
class ResourceTextureTest : public ResourceManagerTest {
 protected:
  void SetUp() override {
    ResourceManagerTest::SetUp();
    window_ = std::make_unique<dav::Window>(64, 64, "resources");
    ASSERT_NE(window_->GetHandle(), nullptr);
    if (!dav::DrawManager::Initialize(window_->GetHandle(), {64.0f, 64.0f})) {
      dav::DrawManager::Finalize();
      GTEST_SKIP() << "no graphics device";
    }
    live_ = Drawing::Texture::GetLiveCount();
  }
  void TearDown() override {
    manager_.reset();
    EXPECT_EQ(Drawing::Texture::GetLiveCount(), live_) << "a texture was not released";
    ResetMapGlobals();
    dav::DrawManager::Finalize();
    window_.reset();
    while (!native::PumpEvents()) {
    }
    ResourceManagerTest::TearDown();
  }

  std::unique_ptr<dav::Window> window_;
  int live_ = 0;
};

TEST_F(ResourceTextureTest, DictionariesAndPackagesMakeTheirTextures) {
  const std::string raw = LayoutSample::RawTexture(2, 2, [](int, int) { return 0xFF00FF00u; });
  LayoutSample::ZipWriter common;
  common.Add("cursor.tex", raw);
  common.Add("frame.tex", raw);
  folder_.Write("data/tmap/txds/TMapCommon.txd", common.Finish());
  LayoutSample::ZipWriter miniMap;
  miniMap.Add("map0.tex", raw);
  folder_.Write("data/tmap/stage/012_031/miniMap.txd", miniMap.Finish());
  folder_.Write("data/tmap/koma/G1.zip",
                ResourceZip({{"body", DdsTexture()}, {"config.luac", "c"}, {"arm", DdsTexture()}}));

  GetCurrentStageRecord().stageNumber = 12031;
  auto dictionary = manager_->LoadTextureDictionary(ResourceManager::kCommonDictionary, true, false,
                                                    ResourceManager::kDictionaryMap);
  auto mini =
      manager_->LoadTextureDictionary("012_031", true, false, ResourceManager::kDictionaryMiniMap);
  auto koma = manager_->LoadKomaPackage("G1", nullptr, 0, false);
  ASSERT_TRUE(StepUntil([&] { return manager_->GetLoadingCount() == 0; }));
  ASSERT_TRUE(dictionary->IsReady());
  EXPECT_EQ(dictionary->GetCount(), 2);
  EXPECT_EQ(dictionary->GetEntryName(1), "frame");
  const Drawing::Texture* cursor = manager_->GetCommonTexture("cursor");
  ASSERT_NE(cursor, nullptr);
  EXPECT_FALSE(cursor->IsEmpty());
  EXPECT_EQ(manager_->GetCommonTexture("cursor.tex"), nullptr) << "names without extension";
  EXPECT_EQ(dictionary->GetTexture(2), nullptr);
  ASSERT_NE(manager_->GetMiniMapTexture("map0"), nullptr);
  // The stage's main part after its opening event battle (the second
  // variant) shows the same pictures.
  GetCurrentStageRecord().stageNumber = 12032;
  EXPECT_NE(manager_->GetMiniMapTexture("map0"), nullptr);
  GetCurrentStageRecord().stageNumber = 12031;

  ASSERT_TRUE(koma->IsReady());
  ASSERT_EQ(koma->GetTextures().size(), 2u) << "config.luac stays in the zip";
  EXPECT_EQ(koma->GetTextures()[0].name, "body");
  EXPECT_EQ(koma->GetTextures()[1].name, "arm");
  EXPECT_NE(koma->FindTexture("arm"), nullptr);
  ASSERT_NE(koma->GetZipHandle(), nullptr);
  EXPECT_GE(koma->GetZipHandle()->find("config.luac"), 0);

  // An effect package over an image in memory drops and collects again.
  const std::string image = ResourceZip({{"spark", DdsTexture()}});
  auto effect = manager_->LoadEffectPackage("spark", reinterpret_cast<const uint8_t*>(image.data()),
                                            image.size(), false);
  ASSERT_TRUE(StepUntilSettled(effect));
  ASSERT_EQ(effect->GetTextures().size(), 1u);
  effect->ClearTextures();
  EXPECT_TRUE(effect->GetTextures().empty());
  effect->CollectTextures();
  EXPECT_EQ(effect->GetTextures().size(), 1u);
}

// The sample data's common dictionary (uncompressed DDS in three layouts)
// makes device textures of its pictures' sizes and formats.
TEST_F(ResourceTextureTest, TheSampleCommonDictionaryMakesItsTextures) {
  std::string generated;
  ASSERT_TRUE(native::testing::GenerateSampleData(
      folder_.Root(), "import tmapdata; tmapdata.build('.')", &generated))
      << generated;
  native::testing::LogCapture logged;
  auto dictionary = manager_->LoadTextureDictionary(ResourceManager::kCommonDictionary, true, false,
                                                    ResourceManager::kDictionaryMap);
  ASSERT_TRUE(StepUntilSettled(dictionary));
  ASSERT_TRUE(dictionary->IsReady());
  EXPECT_EQ(logged.Text(), "");
  const struct {
    const char* name;
    int width, height;
    uint32_t format;
  } cases[] = {
      {"cursor", 512, 256, dav::kPixelFormatBgra8888},
      {"marker_A", 32, 32, dav::kPixelFormatRgba8888},
      {"multi_lock", 32, 32, dav::kPixelFormatRgb888},
      {"shadow", 32, 32, dav::kPixelFormatBgra8888},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Drawing::Texture* texture = manager_->GetCommonTexture(c.name);
    ASSERT_NE(texture, nullptr);
    ASSERT_FALSE(texture->IsEmpty());
    const dav::DeviceTexture* device = texture->texture->Get();
    EXPECT_EQ(device->GetWidth(), c.width);
    EXPECT_EQ(device->GetHeight(), c.height);
    EXPECT_EQ(device->GetFormat(), c.format);
  }
}

}  // namespace
}  // namespace TMap
