#include "common/source/module/commonlayout/picturestore.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "common/source/utility/drawing/layoutanime/testsupport/packagefixture.h"
#include "engine/renderer/devicetexture.h"
#include "engine/renderer/renderer.h"
#include "native/testsupport/logcapture.h"
#include "native/window.h"
#include "tools/layoutsample/samplelayouts.h"
#include "tools/layoutsample/zipwriter.h"

namespace CommonLayout {
namespace {

using Database::MakeSpecId;
using native::testing::LogCapture;

constexpr StatusImageKind kCharaStatus = 1;
constexpr StatusImageKind kSmallSeriesLogo = 11;
constexpr Database::SpecId kChara = MakeSpecId("G1030C01203");
constexpr Database::SpecId kOther = MakeSpecId("G1030C01204");
constexpr Database::SpecId kThird = MakeSpecId("G1030C01205");
constexpr int kEvictable = 1;

uint32_t Grey(int, int) { return 0x808080FFu; }

int Width(const PictureStore::Picture& picture) {
  return picture.first != nullptr && picture.first->Get() != nullptr
             ? picture.first->Get()->GetWidth()
             : -1;
}

// The data folder with the file and decompression threads and a render
// device for the textures.
class PictureStoreTest : public LayoutTest::PackageTest {
 protected:
  void SetUp() override {
    PackageTest::SetUp();
    window_ = native::NativeWindow::Create(64, 48, "picture store test", nullptr, nullptr);
    ASSERT_NE(window_, nullptr);
    ASSERT_TRUE(dav::Renderer::Create(window_));
  }
  void TearDown() override {
    dav::Renderer::Destroy();
    if (window_ != nullptr) native::NativeWindow::Destroy(window_);
    PackageTest::TearDown();
  }

  // Writes the dictionary of a picture holding one raw texture of that
  // width.
  static void WritePicture(StatusImageKind kind, const Database::SpecId& id, int width) {
    LayoutSample::ZipWriter zip;
    zip.Add(GetStatusImageName(kind, id), LayoutSample::RawTexture(width, width, Grey));
    WriteFile(GetStatusImagePath(kind, id), zip.Finish());
  }

  // Asks for the picture and steps the store each frame until `done`
  // holds for it (bounded by wall time); the last answer.
  static PictureStore::Picture AskUntil(
      PictureStore* store, StatusImageKind kind, const Database::SpecId& id, int evictionClass,
      const std::function<bool(const PictureStore::Picture&)>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    PictureStore::Picture picture = store->Load(kind, id, evictionClass);
    while (!done(picture) && std::chrono::steady_clock::now() < end) {
      store->Update(1.0f / 60.0f);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      picture = store->Load(kind, id, evictionClass);
    }
    return picture;
  }

  static bool Shown(const PictureStore::Picture& picture) { return picture.first != nullptr; }

  native::NativeWindow* window_ = nullptr;
};

TEST_F(PictureStoreTest, APictureIsReadInTheBackgroundAndFadesIn) {
  for (StatusImageKind kind : {kCharaStatus, kSmallSeriesLogo}) {
    SCOPED_TRACE(kind);
    WritePicture(kind, kChara, 16);
    PictureStore store(16.0f);
    EXPECT_EQ(store.Load(kind, kChara, kEvictable).first, nullptr) << "not read yet";
    const PictureStore::Picture first = AskUntil(&store, kind, kChara, kEvictable, Shown);
    ASSERT_EQ(Width(first), 16);
    EXPECT_LT(first.second, 1.0f);
    const PictureStore::Picture faded =
        AskUntil(&store, kind, kChara, kEvictable, [](const auto& p) { return p.second >= 1.0f; });
    EXPECT_EQ(faded.first, first.first);
    EXPECT_EQ(faded.second, 1.0f);
  }
}

// Asking again only looks the picture up: a dictionary that failed is not
// read (nor reported) again even once its file appears, and one that came
// is not read again until the store lets its pictures go.
TEST_F(PictureStoreTest, ADictionaryIsRegisteredOnceUntilTheStoreIsReleased) {
  PictureStore store(16.0f);
  LogCapture log;
  const auto reported = [&](const PictureStore::Picture&) {
    return log.Contains("テクスチャ辞書を読めません");
  };
  EXPECT_EQ(AskUntil(&store, kCharaStatus, kChara, kEvictable, reported).first, nullptr);
  ASSERT_TRUE(log.Contains("テクスチャ辞書を読めません")) << log.Text();
  WritePicture(kCharaStatus, kChara, 16);
  for (int frame = 0; frame < 20; ++frame) {
    EXPECT_EQ(store.Load(kCharaStatus, kChara, kEvictable).first, nullptr);
    store.Update(1.0f / 60.0f);
  }
  int reports = 0;
  for (const std::string& line : log.Messages())
    if (line.find("テクスチャ辞書を読めません") != std::string::npos) ++reports;
  EXPECT_EQ(reports, 1) << log.Text();

  store.Release();
  ASSERT_EQ(Width(AskUntil(&store, kCharaStatus, kChara, kEvictable, Shown)), 16);
  WritePicture(kCharaStatus, kChara, 8);
  for (int frame = 0; frame < 20; ++frame) {
    EXPECT_EQ(Width(store.Load(kCharaStatus, kChara, kEvictable)), 16);
    store.Update(1.0f / 60.0f);
  }
  store.Release();
  EXPECT_EQ(Width(AskUntil(&store, kCharaStatus, kChara, kEvictable, Shown)), 8);
}

// Over the budget the least recently asked picture of an evictable class
// goes and is read again on the next ask; a class the budget never evicts
// stays.
TEST_F(PictureStoreTest, TheEvictionClassDecidesWhetherAPictureMayGoOverTheBudget) {
  for (const Database::SpecId& id : {kChara, kOther, kThird}) WritePicture(kCharaStatus, id, 16);
  const struct {
    int evictionClass;
    bool evicted;
  } cases[] = {{kEvictable, true}, {16, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.evictionClass);
    PictureStore store(0.0025f);  // 2,621 bytes: room for two 16x16 pictures
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Asked each frame until all three have faded in (only then may they
    // be evicted); an ask keeps a picture for that frame.
    bool all = false;
    while (!all && std::chrono::steady_clock::now() < end) {
      all = true;
      for (const Database::SpecId& id : {kChara, kOther, kThird})
        all = store.Load(kCharaStatus, id, c.evictionClass).second >= 1.0f && all;
      if (!all) store.Update(1.0f / 60.0f);
    }
    ASSERT_TRUE(all);
    for (int frame = 0; frame < 3; ++frame) store.Update(1.0f / 60.0f);
    EXPECT_EQ(Shown(store.Load(kCharaStatus, kChara, c.evictionClass)), !c.evicted);
    EXPECT_EQ(Width(AskUntil(&store, kCharaStatus, kChara, c.evictionClass, Shown)), 16);
  }
}

}  // namespace
}  // namespace CommonLayout
