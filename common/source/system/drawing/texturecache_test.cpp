// The resident icon cache over a real dictionary file in a temporary data
// folder, read by the real file layer and middleware, decompressed on the
// real decompression threads, made into textures on a real GL device.

#include "common/source/system/drawing/texturecache.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "common/source/system/drawing/testsupport/drawingtest.h"
#include "common/source/system/file/file.h"
#include "common/source/system/file/testsupport/zipwriter.h"
#include "common/source/system/file/txd.h"
#include "common/source/system/file/zip.h"
#include "common/source/system/memory/memory.h"
#include "common/source/system/mwcore/mwcore.h"
#include "engine/image/pngencoder.h"
#include "engine/renderer/devicetexture.h"
#include "engine/renderer/pixelformat.h"
#include "native/testsupport/logcapture.h"
#include "native/testsupport/samplegenerator.h"
#include "native/testsupport/sourcedir.h"

namespace {

namespace fs = std::filesystem;
namespace Cache = Drawing::TextureCache;
using DrawingTest::DevicePixels;
using DrawingTest::MakeRaw;
using DrawingTest::Ramp;

using native::testing::SourceDir;

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  fs::path p(path);
  if (p.has_parent_path()) fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// A 2 x 2 raw RGBA icon whose first byte tells it apart.
std::vector<uint8_t> SmallIcon(uint8_t tag) {
  return MakeRaw({.code = 1, .width = 2, .height = 2, .pixels = Ramp(16, tag)});
}

// The database's spec id as far as the cache sees it.
struct FakeSpecId {
  std::string text;
  std::string formatSpecId() const { return text; }
};

class TextureCacheTest : public DrawingTest::GlTest {
 protected:
  static void SetUpTestSuite() {
    DrawingTest::GlTest::SetUpTestSuite();
    Memory::Manager::Initialize();
    native::testing::LogCapture logged;
    const bool started = MwCore::Initialize(MwCore::AudioEngine::kLibraryOnly);
    ASSERT_TRUE(started);
  }
  static void TearDownTestSuite() {
    MwCore::Finalize();
    Memory::Manager::Finalize();
    DrawingTest::GlTest::TearDownTestSuite();
  }

  void SetUp() override {
    DrawingTest::GlTest::SetUp();
    char folder[] = "/tmp/texcache-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    folder_ = folder;
    previous_ = fs::current_path();
    fs::current_path(folder_);
    File::Manager::Start();
    DecompressionPool::Start();
    liveTextures_ = Drawing::Texture::GetLiveCount();
    Cache::SetCapacity(Cache::kDefaultCapacity);
  }
  void TearDown() override {
    Cache::Finalize();
    EXPECT_EQ(Drawing::Texture::GetLiveCount(), liveTextures_)
        << "an icon texture was not released";
    DecompressionPool::Stop();
    File::Manager::Stop();
    fs::current_path(previous_);
    fs::remove_all(folder_);
    DrawingTest::GlTest::TearDown();
  }

  static void WriteDictionary(const std::vector<ZipTest::EntryInput>& entries) {
    WriteFile(Cache::kDictionaryPath, ZipTest::BuildZip(entries).bytes);
  }

  // Runs updates of 0 seconds until the icon is loaded (or a minute passed)
  // and answers it.
  static Cache::Entry WaitLoaded(const std::string& name) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
      Cache::Entry entry = Cache::Get(name);
      if (entry.loaded || entry.index < 0 || std::chrono::steady_clock::now() > until) return entry;
      Cache::Update(0.0f);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  std::string folder_;
  fs::path previous_;
  int liveTextures_ = 0;
};

TEST_F(TextureCacheTest, WithoutADictionaryEveryIconIsEmpty) {
  struct Case {
    const char* name;
    std::vector<uint8_t> file;  // empty: no file at all
  };
  const Case cases[] = {
      {"missing file", {}},
      {"not a zip", {'D', 'D', 'S', ' ', 1, 2, 3, 4, 5, 6, 7, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all("data");
    if (!c.file.empty()) WriteFile(Cache::kDictionaryPath, c.file);
    native::testing::LogCapture logged;
    EXPECT_FALSE(Cache::Initialize());
    EXPECT_FALSE(Cache::IsInitialized());
    const Cache::Entry entry = Cache::GetSkillIcon(1);
    EXPECT_EQ(entry.index, -1);
    EXPECT_EQ(entry.texture, nullptr);
    EXPECT_EQ(entry.loaded, 0);
    EXPECT_EQ(entry.requested, 0);
    Cache::Update(1.0f);
    EXPECT_EQ(Cache::GetLiveCount(), 0u);
  }
}

// First request: queued, nothing to draw yet. A later update makes the
// texture; the fade then rises by 2 x seconds and is exactly 1.0 once half
// a second of frames has passed.
TEST_F(TextureCacheTest, IconLoadsOnALaterUpdateAndFadesIn) {
  WriteDictionary({{"icons/sk0007", SmallIcon(10)}, {"wp03", SmallIcon(50), 0}});
  ASSERT_TRUE(Cache::Initialize());
  EXPECT_EQ(Cache::GetDictionaryEntryCount(), 2);

  const Cache::Entry unknown = Cache::Get("sk0008");
  EXPECT_EQ(unknown.index, -1);
  EXPECT_EQ(Cache::GetLiveCount(), 0u);

  const Cache::Entry first = Cache::GetSkillIcon(7);
  EXPECT_EQ(first.index, 0);
  EXPECT_EQ(first.loaded, 0);
  EXPECT_EQ(first.requested, 1);
  EXPECT_EQ(first.texture, nullptr);
  EXPECT_EQ(first.fade, 0.0f);
  EXPECT_EQ(Cache::GetLiveCount(), 1u);

  const Cache::Entry loaded = WaitLoaded("sk0007");
  ASSERT_EQ(loaded.loaded, 1);
  ASSERT_NE(loaded.texture, nullptr);
  EXPECT_EQ(loaded.palette, nullptr);
  EXPECT_EQ(loaded.fade, 0.0f);
  // Stored RGBA reversed per pixel on the way to the device.
  const auto pixels = DevicePixels(loaded.texture);
  ASSERT_EQ(pixels.size(), 16u);
  EXPECT_EQ(std::vector<uint8_t>(pixels.begin(), pixels.begin() + 4),
            (std::vector<uint8_t>{13, 12, 11, 10}));

  const float frame = 1.0f / 60.0f;
  double elapsed = 0.0;
  float previous = 0.0f;
  for (int frames = 1; frames <= 60; ++frames) {
    Cache::Update(frame);
    elapsed += frame;
    const Cache::Entry e = Cache::GetSkillIcon(7);
    EXPECT_EQ(e.texture, loaded.texture);  // the same texture all along
    if (elapsed >= 0.5) {
      EXPECT_EQ(e.fade, 1.0f) << frames;
      break;
    }
    EXPECT_GT(e.fade, previous) << frames;
    EXPECT_LT(e.fade, 1.0f) << frames;
    previous = e.fade;
  }
  Cache::Update(1.0f);
  EXPECT_EQ(Cache::GetSkillIcon(7).fade, 1.0f);

  // Another icon of the dictionary, stored rather than deflated.
  EXPECT_NE(WaitLoaded("wp03").texture, nullptr);
  EXPECT_EQ(Cache::GetWeaponIcon(3).index, 1);
}

// Icons of every kind of image and by every naming; an entry that is no
// image is loaded without a texture and says why.
TEST_F(TextureCacheTest, IconsOfEveryKind) {
  std::vector<uint8_t> png;
  const std::vector<uint8_t> rgba = {200, 100, 50, 255};
  ASSERT_TRUE(dav::PngEncoder().EncodePixels(true, 1, 1, rgba.data(), &png));
  WriteDictionary({
      {"T0001C00001", png},
      {"op0012",
       MakeRaw({.code = 3, .width = 2, .height = 1, .pixels = {5, 6}, .palette = Ramp(1024)})},
      {"sk0100", SmallIcon(1)},
      {"wp07", SmallIcon(2)},
      {"broken", {9, 9, 9, 9, 9, 9, 9, 9}},
      {"folder/", {}},
  });
  ASSERT_TRUE(Cache::Initialize());
  EXPECT_EQ(Cache::GetDictionaryEntryCount(), 5);  // the folder entry names no icon

  EXPECT_GE(Cache::GetIcon(FakeSpecId{"T0001C00001"}).index, 0);
  EXPECT_GE(Cache::GetOptionPartIcon(12).index, 0);
  EXPECT_GE(Cache::GetSkillIcon(100).index, 0);
  EXPECT_GE(Cache::GetWeaponIcon(7).index, 0);
  EXPECT_EQ(Cache::GetWeaponIcon(70).index, -1);
  EXPECT_EQ(Cache::GetIcon(FakeSpecId{"T0001C00002"}).index, -1);

  const Cache::Entry portrait = WaitLoaded("T0001C00001");
  ASSERT_NE(portrait.texture, nullptr);
  EXPECT_EQ(DevicePixels(portrait.texture), rgba);

  const Cache::Entry part = WaitLoaded("op0012");
  ASSERT_NE(part.texture, nullptr);
  ASSERT_NE(part.palette, nullptr);
  EXPECT_EQ(part.texture->Get()->GetFormat(), dav::kPixelFormatLuminance8);
  EXPECT_EQ(DevicePixels(part.texture), (std::vector<uint8_t>{5, 6}));
  EXPECT_EQ(part.palette->texture->Get()->GetWidth(), 256);

  EXPECT_NE(WaitLoaded("sk0100").texture, nullptr);
  EXPECT_NE(WaitLoaded("wp07").texture, nullptr);

  Cache::Get("broken");
  native::testing::LogCapture logged;
  const Cache::Entry broken = WaitLoaded("broken");
  const std::string out = logged.Text();
  EXPECT_EQ(broken.loaded, 1);
  EXPECT_EQ(broken.texture, nullptr);
  EXPECT_GE(broken.index, 0);
  EXPECT_NE(out.find("## Drawing::Texture::Create() - signature error (0x09090909)\n"),
            std::string::npos)
      << out;
  // It stays loaded without a texture; the fade still runs.
  Cache::Update(0.25f);
  EXPECT_EQ(Cache::Get("broken").texture, nullptr);
  EXPECT_EQ(Cache::Get("broken").fade, 0.5f);
}

// An entry whose stored data is damaged (CRC mismatch) is loaded without a
// texture.
TEST_F(TextureCacheTest, DamagedEntryGivesNoTexture) {
  ZipTest::EntryInput bad("sk0001", SmallIcon(3));
  bad.crc = 0x12345678;
  WriteDictionary({bad, {"sk0002", SmallIcon(4)}});
  ASSERT_TRUE(Cache::Initialize());
  Cache::GetSkillIcon(1);
  native::testing::LogCapture logged;
  const Cache::Entry entry = WaitLoaded("sk0001");
  EXPECT_EQ(entry.loaded, 1);
  EXPECT_EQ(entry.texture, nullptr);
  EXPECT_NE(WaitLoaded("sk0002").texture, nullptr);
}

// Eviction: only when the cache holds `capacity` icons or more, only icons
// not asked for since the previous update, oldest created first, and only
// until it is below capacity. Asking again does not make an icon younger.
TEST_F(TextureCacheTest, EvictsOldestIconsNotAskedFor) {
  std::vector<ZipTest::EntryInput> entries;
  auto name = [](int i) {
    char text[8];
    std::snprintf(text, sizeof text, "ic%02d", i);
    return std::string(text);
  };
  for (int i = 0; i < 64; ++i) entries.emplace_back(name(i), SmallIcon(static_cast<uint8_t>(i)));
  WriteDictionary(entries);
  ASSERT_TRUE(Cache::Initialize());
  ASSERT_EQ(Cache::GetCapacity(), 60);

  // Every icon is asked for before each update until all are loaded, so
  // none is evicted meanwhile.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (;;) {
    bool all = true;
    for (int i = 0; i < 60; ++i) all = Cache::Get(name(i)).loaded && all;
    if (all) break;
    ASSERT_LT(std::chrono::steady_clock::now(), until);
    Cache::Update(0.0f);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(Cache::GetLiveCount(), 60u);
  const int texturesLoaded = Drawing::Texture::GetLiveCount();
  Cache::Update(0.0f);  // all were asked for: none goes
  EXPECT_EQ(Cache::GetLiveCount(), 60u);

  Cache::Update(0.0f);  // none asked for: the oldest goes, and only it
  EXPECT_EQ(Cache::GetLiveCount(), 59u);
  EXPECT_EQ(Drawing::Texture::GetLiveCount(), texturesLoaded - 1);
  EXPECT_EQ(Cache::Get(name(0)).loaded, 0);  // created anew (60 again)
  EXPECT_EQ(Cache::GetLiveCount(), 60u);

  // ic01 is now the oldest; asking for it spares it, so ic02 goes.
  Cache::Get(name(1));
  Cache::Update(0.0f);
  EXPECT_EQ(Cache::GetLiveCount(), 59u);
  EXPECT_EQ(Cache::Get(name(1)).loaded, 1);
  EXPECT_EQ(Cache::Get(name(2)).loaded, 0);  // evicted, created anew

  // Everything asked for: the cache grows past its capacity.
  for (int i = 0; i < 64; ++i) Cache::Get(name(i));
  EXPECT_EQ(Cache::GetLiveCount(), 64u);
  Cache::Update(0.0f);
  EXPECT_EQ(Cache::GetLiveCount(), 64u);
  // Next update none was asked for: evicted down to 59.
  Cache::Update(0.0f);
  EXPECT_EQ(Cache::GetLiveCount(), 59u);
}

TEST_F(TextureCacheTest, CapacityChangesEmptyTheCache) {
  WriteDictionary({{"sk0001", SmallIcon(1)}, {"sk0002", SmallIcon(2)}});
  ASSERT_TRUE(Cache::Initialize());
  ASSERT_NE(WaitLoaded("sk0001").texture, nullptr);
  Cache::GetSkillIcon(2);
  const int withIcons = Drawing::Texture::GetLiveCount();

  Cache::SetCapacity(0);
  Cache::SetCapacity(-5);
  EXPECT_EQ(Cache::GetCapacity(), 60);
  EXPECT_EQ(Cache::GetLiveCount(), 2u);

  Cache::SetCapacity(60);  // the same value still empties
  EXPECT_EQ(Cache::GetLiveCount(), 0u);
  EXPECT_EQ(Drawing::Texture::GetLiveCount(), withIcons - 1);
  EXPECT_EQ(Cache::GetSkillIcon(1).loaded, 0);

  // With capacity 1 a single icon not asked for goes at the next update.
  Cache::SetCapacity(1);
  EXPECT_EQ(Cache::GetCapacity(), 1);
  ASSERT_NE(WaitLoaded("sk0001").texture, nullptr);
  Cache::Update(0.0f);
  Cache::Update(0.0f);
  EXPECT_EQ(Cache::GetLiveCount(), 0u);
  Cache::SetCapacity(Cache::kDefaultCapacity);
}

// Finalize gives every texture back and forgets the dictionary; a second
// Initialize starts clean.
TEST_F(TextureCacheTest, FinalizeAndReinitialize) {
  WriteDictionary({{"sk0001", SmallIcon(1)}});
  ASSERT_TRUE(Cache::Initialize());
  ASSERT_NE(WaitLoaded("sk0001").texture, nullptr);
  ASSERT_TRUE(Cache::Initialize());
  EXPECT_EQ(Cache::GetLiveCount(), 0u);
  EXPECT_EQ(Drawing::Texture::GetLiveCount(), liveTextures_);
  ASSERT_NE(WaitLoaded("sk0001").texture, nullptr);
  Cache::Finalize();
  EXPECT_FALSE(Cache::IsInitialized());
  EXPECT_EQ(Cache::GetDictionaryEntryCount(), 0);
  EXPECT_EQ(Cache::GetSkillIcon(1).index, -1);
  Cache::Finalize();  // twice is harmless
}

// An icon whose decompression is cancelled while queued (soft reset) is
// queued again by the next update instead of ending up without a texture;
// an icon evicted while queued leaves nothing behind.
TEST_F(TextureCacheTest, CancelledDecompressionIsQueuedAgain) {
  WriteDictionary({{"sk0001", SmallIcon(1)}, {"sk0002", SmallIcon(2)}});
  ASSERT_TRUE(Cache::Initialize());

  // Hold every worker in the completion callback of an entry of another
  // archive, so the icon's decompression stays queued.
  std::vector<ZipTest::EntryInput> blockers;
  for (int i = 0; i < DecompressionPool::kThreadCount; ++i) {
    blockers.emplace_back("b" + std::to_string(i), Ramp(64));
  }
  const auto image = ZipTest::BuildZip(blockers);
  Zip::Handle holder;
  holder.open(image.bytes.data(), image.bytes.size());
  static std::atomic<int> entered;
  static std::atomic<bool> release;
  entered = 0;
  release = false;
  for (int i = 0; i < holder.getCount(); ++i) {
    holder.setCallback(
        i,
        [](uintptr_t) {
          ++entered;
          while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        },
        0);
  }
  ASSERT_EQ(DecompressionPool::GetThreadCount(), DecompressionPool::kThreadCount);
  holder.load(-1);
  while (entered < DecompressionPool::kThreadCount)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));

  EXPECT_EQ(Cache::GetSkillIcon(1).loaded, 0);
  EXPECT_EQ(Cache::GetSkillIcon(2).loaded, 0);
  Cache::SetCapacity(Cache::kDefaultCapacity);  // evicts both while queued
  EXPECT_EQ(Cache::GetLiveCount(), 0u);
  EXPECT_EQ(Cache::GetSkillIcon(1).loaded, 0);  // queued again

  std::thread opener([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    release = true;
  });
  DecompressionPool::Cancel(nullptr);  // the soft reset's cancellation
  opener.join();
  holder.close();

  const Cache::Entry entry = WaitLoaded("sk0001");
  EXPECT_EQ(entry.loaded, 1);
  EXPECT_NE(entry.texture, nullptr);
}

// The bundled sample dictionary, written by the sample-data tool, loads
// every icon it holds.
TEST_F(TextureCacheTest, SampleDictionaryLoads) {
  std::string generated;
  ASSERT_TRUE(native::testing::GenerateSampleData(std::filesystem::current_path().string(),
                                                  "import icons; icons.build('.')", &generated))
      << generated;
  ASSERT_TRUE(Cache::Initialize());
  ASSERT_GT(Cache::GetDictionaryEntryCount(), 0);

  // The names, read from the same file.
  std::ifstream in(Cache::kDictionaryPath, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
  Txd::Handle listing;
  ASSERT_TRUE(listing.open(bytes.data(), bytes.size()));
  ASSERT_EQ(listing.getCount(), Cache::GetDictionaryEntryCount());
  int indexed = 0;
  for (int i = 0; i < listing.getCount(); ++i) {
    SCOPED_TRACE(listing.getName(i));
    native::testing::LogCapture logged;
    const Cache::Entry entry = WaitLoaded(listing.getName(i));
    EXPECT_EQ(logged.Text(), "");
    ASSERT_EQ(entry.loaded, 1);
    ASSERT_NE(entry.texture, nullptr);
    EXPECT_EQ(entry.texture->Get()->GetWidth(), 32);
    EXPECT_EQ(entry.texture->Get()->GetHeight(), 32);
    if (entry.palette != nullptr) ++indexed;
  }
  EXPECT_GT(indexed, 0);
  // The icons the game asks for by number and by spec id are there.
  EXPECT_GE(Cache::GetSkillIcon(1).index, 0);
  EXPECT_GE(Cache::GetOptionPartIcon(1).index, 0);
  EXPECT_GE(Cache::GetWeaponIcon(1).index, 0);
  EXPECT_GE(Cache::GetIcon(FakeSpecId{"T0001C00001"}).index, 0);
}

}  // namespace
