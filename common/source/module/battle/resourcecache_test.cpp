#include "common/source/module/battle/resourcecache.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "common/source/module/battle/scene/proto/SceneManager.pb.h"
#include "common/source/module/battle/scene/residenttables.h"
#include "common/source/module/battle/scene/scenefile.h"
#include "common/source/module/battle/scene/scenemanager.h"
#include "common/source/module/battle/scene/testsupport/scenebuilder.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "native/testsupport/logcapture.h"
#include "tools/layoutsample/zipwriter.h"

namespace Btl {
namespace {

// A holder that counts `size` bytes and holds none.
HolderPtr Sized(int64_t size) {
  class Fake final : public IHolder {
   public:
    explicit Fake(int64_t size) : size_(size) {}
    const void* Data() const override { return nullptr; }
    int64_t Size() const override { return size_; }

   private:
    int64_t size_;
  };
  return std::make_shared<Fake>(size);
}

class BtlResourceCacheTest : public ::testing::Test {
 protected:
  void TearDown() override { ResetResources(); }
  FileCache cache_;
};

TEST_F(BtlResourceCacheTest, TheLeastRecentlyUsedGoFirstAndOnlyAsFarAsNeeded) {
  cache_.SetBudget(100);
  HolderPtr a = Sized(40), b = Sized(30), c = Sized(20);
  cache_.Insert("a", a);
  cache_.Insert("b", b);
  cache_.Insert("c", c);
  testing::internal::CaptureStdout();
  EXPECT_EQ(cache_.Find("a"), a) << "a becomes the most recently used";
  EXPECT_EQ(cache_.Find("A"), nullptr) << "case matters";
  cache_.Insert("d", Sized(30));  // 120 > 100: b goes, a and c stay
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "File cache hit - \"a\"\n"
            "Btl file cache full. Discards the least recently used items.\n");
  EXPECT_EQ(cache_.GetCount(), 3u);
  EXPECT_EQ(cache_.GetUsedBytes(), 90);
  EXPECT_EQ(cache_.Find("b"), nullptr);
  EXPECT_NE(cache_.Find("c"), nullptr);
  EXPECT_EQ(b.use_count(), 1) << "an evicted holder lives while its user holds it";
  // A second holder of a key the cache holds (two threads read the same
  // file at once) replaces the first.
  HolderPtr again = Sized(25);
  cache_.Insert("c", again);
  EXPECT_EQ(cache_.GetCount(), 3u);
  EXPECT_EQ(cache_.GetUsedBytes(), 95);
  EXPECT_EQ(cache_.Find("c"), again);

  // Larger than the whole budget: the cache empties and does not keep it.
  HolderPtr huge = Sized(int64_t{60} << 20);
  cache_.SetBudget(FileCache::kDefaultBudget);
  cache_.Insert("huge", huge);
  EXPECT_EQ(cache_.GetCount(), 0u);
  EXPECT_EQ(cache_.GetUsedBytes(), 0);
  EXPECT_EQ(huge.use_count(), 1);

  // Budget 0: nothing stays and no line is printed.
  cache_.SetBudget(0);
  testing::internal::CaptureStdout();
  cache_.Insert("x", Sized(1));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(cache_.GetCount(), 0u);
}

std::string Zip(const std::vector<std::pair<std::string, std::string>>& entries) {
  LayoutSample::ZipWriter zip;
  for (const auto& [name, bytes] : entries) zip.Add(name, bytes);
  return zip.Finish();
}

TEST_F(BtlResourceCacheTest, FilesAndPackagesAreReadOnceAndKeyedApart) {
  ScriptTest::DataFolder folder;
  const std::string package = Zip({{"a.txt", std::string(1000, 'a')}, {"b.bin", "bytes"}});
  folder.Write("data/battle/p.zip", package);
  folder.Write("data/battle/f.bin", "file");

  FileCache& cache = GetFileCache();
  const HolderPtr file = cache.Get("data/battle/f.bin");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(std::string(static_cast<const char*>(file->Data()), 4), "file");
  EXPECT_EQ(cache.Get("data/battle/f.bin"), file);

  const std::shared_ptr<ZipHolder> zip = LoadZip("data/battle/p");
  ASSERT_NE(zip, nullptr);
  EXPECT_EQ(zip->Size(), static_cast<int64_t>(package.size()) + 1005);
  ZipFile* view = zip->Zip();
  ASSERT_EQ(view->getCount(), 2);
  EXPECT_FALSE(view->isBusy(0)) << "unpacked when it entered the cache";
  EXPECT_EQ(std::memcmp(view->getData(1), "bytes", 5), 0);
  EXPECT_EQ(LoadZip("data/battle/p"), zip);
  // The package read as a plain file is another entry.
  const HolderPtr plain = cache.Get("data/battle/p.zip");
  ASSERT_NE(plain, nullptr);
  EXPECT_NE(plain, std::static_pointer_cast<IHolder>(zip));
  EXPECT_EQ(cache.GetCount(), 3u);
  EXPECT_EQ(cache.GetUsedBytes(), 4 + zip->Size() + static_cast<int64_t>(package.size()));

  // Missing files leave no trace.
  EXPECT_EQ(cache.Get("data/battle/none.bin"), nullptr);
  EXPECT_EQ(LoadZip("data/battle/none"), nullptr);
  EXPECT_EQ(cache.GetCount(), 3u);

  // While a loader context is held, reads poll instead of running frames.
  AcquireLoaderContext();
  AcquireLoaderContext();
  EXPECT_TRUE(IsLoaderContextHeld());
  cache.Clear();
  EXPECT_NE(cache.Get("data/battle/f.bin"), file) << "read again after a clear";
  ReleaseLoaderContext();
  ReleaseLoaderContext();
  EXPECT_FALSE(IsLoaderContextHeld());
}

// Package sizes are the package's own word: they are added in 64 bits and
// checked against the caps before anything is unpacked; an entry that does
// not unpack refuses the package.
TEST_F(BtlResourceCacheTest, PackagesOverTheCapsOrWithBrokenEntriesAreRefused) {
  ScriptTest::DataFolder folder;
  // Every local header claims `size` uncompressed bytes.
  const auto lie = [](std::string zip, uint32_t size) {
    for (size_t at = zip.find("PK\x03\x04"); at != std::string::npos;
         at = zip.find("PK\x03\x04", at + 4)) {
      std::memcpy(&zip[at + 22], &size, 4);
    }
    return zip;
  };
  const std::string lying = lie(Zip({{"big.bin", "x"}}), 0xFFFFFFF0u);
  const std::string many =
      lie(Zip({{"e0", "z"}, {"e1", "z"}, {"e2", "z"}, {"e3", "z"}, {"e4", "z"}}), 60u << 20);
  std::string broken = Zip({{"ok.bin", "fine"}, {"bad.bin", std::string(100, 'b')}});
  broken[broken.find("bad.bin") + 7 + 2] ^= 0x55;  // a deflated byte
  const struct {
    const char* path;
    std::string bytes;
    const char* message;
  } cases[] = {
      {"data/battle/lying", lying, "\"big.bin\" unpacks to more than a package may hold"},
      {"data/battle/many", many, "\"e4\" unpacks to more than a package may hold"},
      {"data/battle/broken", broken, "entry \"bad.bin\" does not unpack; the package is refused"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    folder.Write(std::string(c.path) + ".zip", c.bytes);
    native::testing::LogCapture log;
    EXPECT_EQ(LoadZip(c.path), nullptr);
    EXPECT_TRUE(log.Contains(c.message)) << log.Text();
    EXPECT_EQ(GetFileCache().GetCount(), 0u);
  }
}

TEST_F(BtlResourceCacheTest, TheFullResetEmptiesEveryStoreAndRestoresTheBudget) {
  GetFileCache().SetBudget(10);
  GetFileCache().Insert("x", Sized(5));
  StoreTexture("effects/a/tex", nullptr);
  StoreEffectPackage("effects/a/b.fgv", nullptr);
  AcquireLoaderContext();
  ResetResources();
  EXPECT_EQ(GetFileCache().GetCount(), 0u);
  EXPECT_EQ(GetFileCache().GetBudget(), FileCache::kDefaultBudget);
  EXPECT_EQ(GetTextureCount(), 0u);
  EXPECT_EQ(GetEffectPackageCount(), 0u);
  EXPECT_FALSE(IsLoaderContextHeld());
  EXPECT_EQ(Scene::GetBombData(), nullptr);
}

// A scene manager that notes its deletion.
class CountedManager final : public Scene::SceneManager {
 public:
  CountedManager(std::unique_ptr<Scene::SceneFile> file, int* deleted)
      : Scene::SceneManager(std::move(file), nullptr), deleted_(deleted) {}
  ~CountedManager() override { ++*deleted_; }

 private:
  int* deleted_;
};

std::unique_ptr<Scene::SceneManager> Counted(int* deleted) {
  SceneEditorPb::SceneManager scene;
  Scene::testing::MakeRoot(scene, 30);
  return std::make_unique<CountedManager>(Scene::testing::ToFile(scene), deleted);
}

// Five preloaded scenes at most: a sixth evicts (deletes) the least
// recently used one, a hit protects its scene from the next eviction, and
// names match byte for byte.
TEST_F(BtlResourceCacheTest, PreloadedScenesEvictTheLeastRecentlyUsedAndFindsProtect) {
  PreloadedScenes& scenes = GetPreloadedScenes();
  int deleted[7] = {};
  const std::string names[7] = {"bg/0.asp", "bg/1.asp", "bg/2.asp", "bg/3.asp",
                                "bg/4.asp", "bg/5.asp", "bg/6.asp"};
  for (int i = 0; i < 5; ++i) scenes.Add(names[i], Counted(&deleted[i]));
  scenes.Add("bg/null.asp", nullptr);
  ASSERT_EQ(scenes.GetCount(), 5u) << "a null manager is not kept";
  Scene::SceneManager* first = scenes.Find(names[0]);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(scenes.Find("bg/0.as"), nullptr);
  EXPECT_EQ(scenes.Find("BG/0.asp"), nullptr);

  scenes.Add(names[5], Counted(&deleted[5]));
  EXPECT_EQ(deleted[1], 1) << "the least recently used goes";
  EXPECT_EQ(deleted[0], 0) << "the found one was protected";
  EXPECT_EQ(scenes.Find(names[1]), nullptr);
  EXPECT_EQ(scenes.Find(names[0]), first);
  scenes.Add(names[6], Counted(&deleted[6]));
  EXPECT_EQ(deleted[2], 1);
  EXPECT_EQ(scenes.GetCount(), 5u);

  // The map's end deletes them all.
  ResetResources();
  EXPECT_EQ(scenes.GetCount(), 0u);
  for (int i : {0, 3, 4, 5, 6}) EXPECT_EQ(deleted[i], 1) << names[i];
}

}  // namespace
}  // namespace Btl
