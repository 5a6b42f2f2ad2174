#include "common/source/utility/drawing/layoutanime/layouttexture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/source/utility/drawing/layoutanime/testsupport/packagefixture.h"
#include "engine/image/pngencoder.h"
#include "engine/image/testsupport/imagebytes.h"
#include "engine/renderer/renderer.h"
#include "native/testsupport/logcapture.h"
#include "native/window.h"
#include "tools/layoutsample/samplelayouts.h"
#include "tools/layoutsample/zipwriter.h"

namespace {

using LayoutAnime::DecorateTexture;
using LayoutAnime::LayoutTexture;
using native::testing::LogCapture;

uint32_t Grey(int, int) { return 0x808080FFu; }

// A raw RGBA texture of width x height pixels; its entry holds 32 header
// bytes and 4 bytes a pixel.
std::string Raw(int width, int height) { return LayoutSample::RawTexture(width, height, Grey); }
constexpr int64_t kRaw16Bytes = 32 + 16 * 16 * 4;

std::string Dictionary(const std::vector<std::pair<std::string, std::string>>& entries) {
  LayoutSample::ZipWriter zip;
  for (const auto& [name, bytes] : entries) zip.Add(name, bytes);
  return zip.Finish();
}

const uint8_t* Bytes(const std::string& image) {
  return reinterpret_cast<const uint8_t*>(image.data());
}

int Width(dav::Texture* texture) {
  return texture != nullptr && texture->Get() != nullptr ? texture->Get()->GetWidth() : -1;
}

// The sample data folder with the file and decompression threads, and a
// render device for the textures.
class LayoutTextureTest : public LayoutTest::PackageTest {
 protected:
  void SetUp() override {
    PackageTest::SetUp();
    window_ = native::NativeWindow::Create(64, 48, "layout texture test", nullptr, nullptr);
    ASSERT_NE(window_, nullptr);
    ASSERT_TRUE(dav::Renderer::Create(window_));
  }
  void TearDown() override {
    dav::Renderer::Destroy();
    if (window_ != nullptr) native::NativeWindow::Destroy(window_);
    PackageTest::TearDown();
  }

  // Updates until `done` holds (at most a few seconds).
  static bool UpdateUntil(LayoutTexture* textures, const std::function<bool()>& done) {
    for (int i = 0; i < 3000 && !done(); ++i) {
      textures->Update(0.1f);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  }

  native::NativeWindow* window_ = nullptr;
};

TEST_F(LayoutTextureTest,
       TheBudgetEvictsUnusedLoadedDictionariesLeastRecentlyUsedAndLowClassFirst) {
  struct Case {
    const char* label;
    int classes[4];
    int lookedUp;  // the dictionary looked up before the evicting update, or -1
    std::vector<const char*> kept;
  };
  const Case cases[] = {
      {"oldest first until under the budget", {1, 1, 1, 1}, -1, {"d2", "d3"}},
      {"a lookup saves a dictionary", {1, 1, 1, 1}, 0, {"d0", "d3"}},
      {"class 1 before class 2", {2, 1, 1, 1}, -1, {"d0", "d3"}},
      {"then class 2, never 16", {4, 2, 16, 1}, -1, {"d0", "d2"}},
      {"class 16 stays far over the budget", {16, 16, 16, 16}, -1, {"d0", "d1", "d2", "d3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LayoutTexture textures(0.0025f);  // 2,621 bytes: room for two dictionaries
    ASSERT_EQ(textures.GetBudget(), 2621);
    for (int i = 0; i < 4; ++i) {
      const std::string name = "d" + std::to_string(i);
      const std::string image = Dictionary({{"t" + std::to_string(i), Raw(16, 16)}});
      textures.AddTxdData(Bytes(image), image.size(), (name + ".txd").c_str(), true, false,
                          c.classes[i], 1.0f);
    }
    textures.Update(0.1f);  // entries read
    textures.Update(0.1f);  // loaded; 4 x 1,056 bytes counted
    EXPECT_EQ(textures.GetUsedBytes(), 4 * kRaw16Bytes);
    if (c.lookedUp >= 0) {
      EXPECT_NE(textures.FindTexture(("t" + std::to_string(c.lookedUp)).c_str(), nullptr), nullptr);
    }
    textures.Update(0.1f);
    std::vector<const char*> kept;
    for (const char* name : {"d0", "d1", "d2", "d3"}) {
      if (textures.HasDictionary(name)) kept.push_back(name);
    }
    EXPECT_EQ(std::vector<std::string>(kept.begin(), kept.end()),
              std::vector<std::string>(c.kept.begin(), c.kept.end()));
    EXPECT_EQ(textures.GetUsedBytes(), static_cast<int64_t>(c.kept.size()) * kRaw16Bytes);
    EXPECT_EQ(textures.GetEvictionList().size(), c.kept.size());
  }
}

TEST_F(LayoutTextureTest, SubTexturesAreFoundInOneDictionaryOrAnyAndTheNameCacheRemembersWhere) {
  LayoutTexture textures(0.0f);
  const std::string a = Dictionary({{"panel.raw", Raw(4, 4)}, {"only_a", Raw(4, 4)}});
  const std::string b = Dictionary({{"panel", Raw(8, 8)}, {"only_b", Raw(8, 8)}});
  textures.AddTxdData(Bytes(a), a.size(), "a.txd", true, true, 1, 1.0f);
  textures.AddTxdData(Bytes(b), b.size(), "b.txd", true, true, 1, 0.0f);
  textures.Update(0.1f);
  textures.Update(0.1f);
  EXPECT_FALSE(textures.IsReady()) << "b is still fading in";

  DecorateTexture* answered = nullptr;
  EXPECT_EQ(textures.FindTexture("only_b", &answered, "a"), nullptr);
  EXPECT_EQ(answered, nullptr) << "a named dictionary without the name answers null";
  EXPECT_EQ(Width(textures.FindTexture("panel", &answered)), 4) << "the first in name order";
  EXPECT_EQ(answered->GetName(), "a");
  EXPECT_EQ(textures.GetNameCacheSize(), 1u);
  EXPECT_EQ(Width(textures.FindTexture("panel", &answered, "b")), 8);
  EXPECT_EQ(answered->GetName(), "b");

  // Fades: of the dictionary that answers, the name cache's, or by name.
  const std::pair<dav::Texture*, float> onlyB = textures.GetTexture("only_b");
  EXPECT_EQ(Width(onlyB.first), 8);
  EXPECT_FLOAT_EQ(onlyB.second, 0.2f);
  EXPECT_EQ(textures.GetTexture("missing"), (std::pair<dav::Texture*, float>{nullptr, 0.0f}));
  EXPECT_FLOAT_EQ(textures.GetFade("panel"), 1.0f) << "the cache says a";
  EXPECT_FLOAT_EQ(textures.GetFade("b"), 0.2f);
  EXPECT_FLOAT_EQ(textures.GetFade("nothing"), 0.0f);

  // The soft reset empties the cache; lookups fill it again.
  textures.ClearNameCache();
  EXPECT_FALSE(textures.HasTexture(nullptr));
  EXPECT_FALSE(textures.HasTexture("missing"));
  EXPECT_TRUE(textures.HasTexture("panel"));
  EXPECT_EQ(textures.GetNameCacheSize(), 1u);

  DecorateTexture* none = textures.FindDictionary("nope");
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->GetName(), "");
  EXPECT_EQ(none->GetSubTextureCount(), 0u);
  EXPECT_EQ(none->GetFade(), 0.0f);

  // Removing a dictionary forgets where its names were.
  textures.RemoveDictionary("a");
  EXPECT_EQ(textures.GetNameCacheSize(), 0u);
  EXPECT_EQ(Width(textures.FindTexture("panel", nullptr)), 8);

  // b fades in at 2.0 a second and is loaded at 1.0, four or five steps of
  // 0.1 s on; the registry is ready from the update after.
  int steps = 0;
  while (!textures.FindDictionary("b")->IsLoaded() && steps < 10) {
    textures.Update(0.1f);
    ++steps;
  }
  EXPECT_GE(steps, 4);
  EXPECT_LE(steps, 5);
  EXPECT_EQ(textures.FindDictionary("b")->GetFade(), 1.0f);
  EXPECT_FALSE(textures.IsReady());
  textures.Update(0.1f);
  EXPECT_TRUE(textures.IsReady());
}

TEST_F(LayoutTextureTest, DictionaryFilesLoadPngDdsAndRawImagesThroughTheFileThread) {
  std::vector<uint8_t> png;
  const std::vector<uint8_t> pixels(8 * 4 * 4, 0xFF);
  ASSERT_TRUE(dav::PngEncoder().EncodePixels(true, 8, 4, pixels.data(), &png));
  const std::vector<uint8_t> dds = dav::testing::MakeDds("DXT1", 4, 4, 1, std::vector<uint8_t>(8));
  const std::string image = Dictionary({{"photo.png", std::string(png.begin(), png.end())},
                                        {"block.dds", std::string(dds.begin(), dds.end())},
                                        {"plain", Raw(16, 16)}});
  WriteFile("data/ui/mixed.txd", image);

  for (bool synchronous : {false, true}) {
    SCOPED_TRACE(synchronous);
    LayoutTexture textures(0.0f);
    textures.AddTxdFile("data/ui/mixed.txd", synchronous, true, 1, 0.0f);
    ASSERT_TRUE(textures.HasDictionary("mixed"));
    if (synchronous) {
      textures.Update(0.1f);
      EXPECT_TRUE(textures.FindDictionary("mixed")->AreEntriesRead()) << "read in one step";
    }
    ASSERT_TRUE(UpdateUntil(&textures, [&] { return textures.IsReady(); }));
    DecorateTexture* dictionary = textures.FindDictionary("mixed");
    EXPECT_TRUE(dictionary->IsLoaded());
    EXPECT_EQ(dictionary->GetSubTextureCount(), 3u);
    dav::Texture* photo = textures.FindTexture("photo", nullptr, "mixed");
    ASSERT_NE(photo, nullptr);
    EXPECT_EQ(photo->Get()->GetWidth(), 8);
    EXPECT_EQ(photo->Get()->GetHeight(), 4);
    dav::Texture* block = textures.FindTexture("block", nullptr, "mixed");
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->Get()->GetFormat(), static_cast<uint32_t>(dav::kPixelFormatBc1));
    EXPECT_EQ(Width(textures.FindTexture("plain", nullptr, "mixed")), 16);
    EXPECT_EQ(dictionary->GetTotalBytes(),
              static_cast<int64_t>(png.size() + dds.size()) + kRaw16Bytes);
  }
}

// A dictionary that cannot be read fails with one line and never holds the
// registry up; a damaged one keeps what it lists before the damage.
TEST_F(LayoutTextureTest, AMissingOrDamagedDictionaryIsReportedOnceAndHoldsNothingUp) {
  const std::string whole = Dictionary({{"first", Raw(16, 16)}, {"second", Raw(16, 16)}});
  // Cut inside the second entry's header: the first is still listed.
  const size_t second = whole.find("PK\x03\x04", 4);
  ASSERT_NE(second, std::string::npos);
  const std::string cut = whole.substr(0, second + 10);
  WriteFile("data/ui/cut.txd", cut);
  WriteFile("data/ui/garbage.txd", "this is no dictionary");
  struct Case {
    const char* label;
    std::function<void(LayoutTexture&)> add;
    const char* key;
    const char* line;
    bool loaded;
    size_t subTextures;
  };
  const Case cases[] = {
      {"a missing file",
       [](LayoutTexture& t) { t.AddTxdFile("data/ui/none.txd", false, true, 1, 0); }, "none",
       "テクスチャ辞書を読めません", false, 0},
      {"a file that is no archive",
       [](LayoutTexture& t) { t.AddTxdFile("data/ui/garbage.txd", false, true, 1, 0); }, "garbage",
       "the texture dictionary garbage is damaged", true, 0},
      {"a file cut short",
       [](LayoutTexture& t) { t.AddTxdFile("data/ui/cut.txd", true, true, 1, 0); }, "cut",
       "the texture dictionary cut is damaged", true, 1},
      {"an image cut short",
       [&cut](LayoutTexture& t) {
         t.AddTxdData(Bytes(cut), cut.size(), "cut.txd", false, true, 1, 0);
       },
       "cut", "the texture dictionary cut is damaged", true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LogCapture log;
    LayoutTexture textures(0.0f);
    c.add(textures);
    ASSERT_TRUE(UpdateUntil(&textures, [&] { return textures.IsReady(); }));
    for (int i = 0; i < 5; ++i) textures.Update(0.1f);
    EXPECT_FALSE(textures.IsLoading()) << "nothing more comes of it";
    DecorateTexture* dictionary = textures.FindDictionary(c.key);
    EXPECT_TRUE(dictionary->IsFailed());
    EXPECT_EQ(dictionary->IsLoaded(), c.loaded);
    EXPECT_EQ(dictionary->GetSubTextureCount(), c.subTextures);
    if (c.subTextures > 0) {
      EXPECT_EQ(Width(textures.FindTexture("first", nullptr, c.key)), 16);
    }
    int reports = 0;
    for (const std::string& line : log.Messages()) {
      if (line.find(c.line) != std::string::npos) ++reports;
    }
    EXPECT_EQ(reports, 1) << log.Text();
  }
}

TEST_F(LayoutTextureTest, NamesAreKeyedByFormAndOnlyDictionaryNamesAreAccepted) {
  const std::string image = Dictionary({{"icon", Raw(4, 4)}});
  // The files exist, so that no failed read is reported while a case runs.
  WriteFile("data/ui/icons.txd", image);
  WriteFile("data/ui/ICONS.TXD", image);
  struct Case {
    const char* label;
    std::function<void(LayoutTexture*)> add;
    const char* key;      // null: nothing added
    const char* message;  // "" for none
  };
  const auto file = [](const char* path) {
    return [path](LayoutTexture* t) { t->AddTxdFile(path, false, false, 1, 0.0f); };
  };
  const auto data = [&image](const char* name) {
    return [&image, name](LayoutTexture* t) {
      t->AddTxdData(Bytes(image), image.size(), name, false, false, 1, 0.0f);
    };
  };
  const Case cases[] = {
      {"file: the name after the folders", file("data/ui/icons.txd"), "icons", ""},
      {"file: upper-case extension", file("data/ui/ICONS.TXD"), "ICONS", ""},
      {"data: folders kept", data("ui/icons.txd"), "ui/icons", ""},
      {"file: not a dictionary", file("data/ui/icons.png"), nullptr,
       "*** error *** LayoutTextureはTXDファイルのみ受け付けます\nerror:[data/ui/icons.png]\n"},
      {"file: no extension", file("icons"), nullptr, "**** error ファイル名が不正です[icons]\n"},
      {"data: not a dictionary, silently", data("icons.png"), nullptr, ""},
      {"data: no extension", data("icons"), nullptr, "**** error ファイル名が不正です[icons]\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LogCapture log;
    LayoutTexture textures(0.0f);
    c.add(&textures);
    c.add(&textures);  // a second add only marks the dictionary used
    EXPECT_EQ(textures.GetDictionaryCount(), c.key != nullptr ? 1u : 0u);
    if (c.key != nullptr) {
      EXPECT_TRUE(textures.HasDictionary(c.key));
    }
    const std::string once = c.message;
    EXPECT_EQ(log.Text(), once.empty() ? "" : once + once);
  }
}

TEST_F(LayoutTextureTest, SharedTexturesStayWhileLookedUpUnderABudgetAndAlwaysWithout) {
  std::vector<uint8_t> pixels(16 * 16 * 4, 0x40);
  auto texture = std::make_shared<dav::Texture>(
      dav::Renderer::GetInstance()->CreateTexture(dav::kPixelFormatRgba8888, 16, 16, pixels.data(),
                                                  static_cast<uint32_t>(pixels.size()), 0, 0));

  LayoutTexture budgeted(1.0f);
  budgeted.AddSharedTexture(texture, "portrait", 1);
  DecorateTexture* dictionary = budgeted.FindDictionary("portrait");
  EXPECT_TRUE(dictionary->IsShared());
  EXPECT_TRUE(dictionary->IsLoaded());
  EXPECT_EQ(dictionary->GetFade(), 1.0f);
  EXPECT_EQ(dictionary->GetTotalBytes(), 16 * 16 * 4);
  EXPECT_EQ(budgeted.FindTexture("portrait", nullptr), texture.get());
  budgeted.Update(0.1f);  // used since it was added
  EXPECT_EQ(budgeted.FindTexture("portrait", nullptr), texture.get());
  budgeted.Update(0.1f);  // looked up in between
  EXPECT_TRUE(budgeted.HasDictionary("portrait"));
  EXPECT_EQ(budgeted.GetUsedBytes(), 16 * 16 * 4);
  budgeted.Update(0.1f);  // not looked up: dropped
  EXPECT_FALSE(budgeted.HasDictionary("portrait"));
  EXPECT_EQ(texture.use_count(), 1);

  for (float budget : {0.0f, -5.0f}) {
    LayoutTexture unbounded(budget);
    EXPECT_EQ(unbounded.GetBudget(), -1);
    unbounded.AddSharedTexture(texture, "portrait", 1);
    for (int i = 0; i < 3; ++i) unbounded.Update(0.1f);
    EXPECT_TRUE(unbounded.HasDictionary("portrait"));
    EXPECT_EQ(unbounded.GetUsedBytes(), 0);
  }

  LogCapture log;
  budgeted.AddSharedTexture(nullptr, "empty", 1);
  EXPECT_FALSE(budgeted.HasDictionary("empty"));
  EXPECT_EQ(log.Text(), "## LayoutAnime::LayoutTexture::AddSharedTexture - nullptr (empty)\n");
}

}  // namespace
