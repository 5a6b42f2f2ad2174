// Textures from the entries of zip images and texture dictionaries, made on
// a real GL device after the real decompression threads produced the data.

#include "common/source/system/file/txd.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/source/system/drawing/testsupport/drawingtest.h"
#include "common/source/system/file/testsupport/zipwriter.h"
#include "engine/renderer/devicetexture.h"
#include "engine/renderer/pixelformat.h"
#include "native/testsupport/logcapture.h"

namespace {

using DrawingTest::DevicePixels;
using DrawingTest::MakeRaw;
using DrawingTest::Ramp;

class TxdTextureTest : public DrawingTest::GlTest {
 protected:
  void SetUp() override {
    DrawingTest::GlTest::SetUp();
    DecompressionPool::Start();
    live_ = Drawing::Texture::GetLiveCount();
    image_ =
        ZipTest::BuildZip(
            {
                {"Icons/Alpha.bin",
                 MakeRaw({.code = 1, .width = 1, .height = 1, .pixels = {4, 3, 2, 1}})},
                {"beta", MakeRaw({.code = 2, .width = 1, .height = 1, .pixels = {7, 8, 9}}), 0},
                {"gamma.tex",
                 MakeRaw(
                     {.code = 3, .width = 1, .height = 1, .pixels = {9}, .palette = Ramp(1024)})},
                {"not_an_image", {1, 2, 3, 4, 5}},
            })
            .bytes;
    ASSERT_TRUE(txd_.open(image_.data(), image_.size()));
    ASSERT_EQ(txd_.getCount(), 4);
  }
  void TearDown() override {
    txd_.close();
    DecompressionPool::Stop();
    EXPECT_EQ(Drawing::Texture::GetLiveCount(), live_) << "a texture was not released";
    DrawingTest::GlTest::TearDown();
  }

  std::vector<uint8_t> image_;
  Txd::Handle txd_;
  int live_ = 0;
};

// getTexture by index makes the texture of a loaded entry; indexes out of
// range give nothing without a word; an entry never loaded has no data.
TEST_F(TxdTextureTest, TexturesOfLoadedEntriesByIndex) {
  native::testing::LogCapture logged;
  Drawing::Texture none = txd_.getTexture(0);
  EXPECT_EQ(logged.Text(), "## Drawing::Texture::Create() - nullptr\n");
  EXPECT_EQ(none.texture, nullptr);

  txd_.load(-1);
  txd_.isAnyBusy(true);
  Zip::Handle& zip = txd_;  // the base class's lookup
  Drawing::Texture alpha = zip.getTexture(0);
  ASSERT_NE(alpha.texture, nullptr);
  EXPECT_EQ(DevicePixels(alpha.texture), (std::vector<uint8_t>{1, 2, 3, 4}));
  Drawing::Texture beta = txd_.getTexture(1);
  ASSERT_NE(beta.texture, nullptr);
  EXPECT_EQ(beta.texture->Get()->GetFormat(), dav::kPixelFormatRgb888);
  EXPECT_EQ(DevicePixels(beta.texture), (std::vector<uint8_t>{9, 8, 7}));
  Drawing::Texture gamma = txd_.getTexture(2);
  ASSERT_NE(gamma.texture, nullptr);
  EXPECT_NE(gamma.palette, nullptr);

  for (int index : {-1, 4, 1000}) {
    SCOPED_TRACE(index);
    native::testing::LogCapture logged;
    const Drawing::Texture out = txd_.getTexture(index);
    EXPECT_EQ(logged.Text(), "");
    EXPECT_EQ(out.texture, nullptr);
    EXPECT_EQ(out.palette, nullptr);
  }
  alpha.Release();
  beta.Release();
  gamma.Release();
}

// Names match ignoring case, also without the stored extension; folders
// are not part of the name.
TEST_F(TxdTextureTest, LookupsByName) {
  struct Case {
    const char* name;
    int index;
  };
  const Case cases[] = {
      {"Alpha.bin", 0}, {"alpha.BIN", 0},        {"alpha", 0}, {"BETA", 1},      {"gamma", 2},
      {"gamma.tex", 2}, {"Icons/Alpha.bin", -1}, {"alph", -1}, {"beta.png", -1}, {"", -1},
      {nullptr, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name ? c.name : "null");
    EXPECT_EQ(txd_.findTexture(c.name), c.index);
  }
}

// loadTexture decompresses, makes the texture and frees the decompressed
// bytes; unknown names and undecodable entries give an empty texture.
TEST_F(TxdTextureTest, LoadTextureByName) {
  Drawing::Texture beta = txd_.loadTexture("beta");
  ASSERT_NE(beta.texture, nullptr);
  EXPECT_EQ(DevicePixels(beta.texture), (std::vector<uint8_t>{9, 8, 7}));
  EXPECT_EQ(txd_.getData(1), nullptr);
  beta.Release();

  // getTexture by name wants the entry loaded first.
  txd_.load(2);
  txd_.isBusy(2, true);
  Drawing::Texture gamma = txd_.getTexture("GAMMA");
  ASSERT_NE(gamma.texture, nullptr);
  ASSERT_NE(gamma.palette, nullptr);
  gamma.Release();

  EXPECT_EQ(txd_.loadTexture("delta").texture, nullptr);
  EXPECT_EQ(txd_.getTexture("delta").texture, nullptr);
  native::testing::LogCapture logged;
  EXPECT_EQ(txd_.loadTexture("not_an_image").texture, nullptr);
  EXPECT_NE(logged.Text().find("signature error (0x04030201)"), std::string::npos);

  // Damaged stored data (CRC mismatch): no texture from the partial bytes.
  ZipTest::EntryInput bad("bad",
                          MakeRaw({.code = 1, .width = 1, .height = 1, .pixels = {1, 2, 3, 4}}));
  bad.crc = 0xDEADBEEF;
  const auto damaged = ZipTest::BuildZip({bad}).bytes;
  Txd::Handle other;
  ASSERT_TRUE(other.open(damaged.data(), damaged.size()));
  logged.Clear();
  EXPECT_EQ(other.loadTexture("bad").texture, nullptr);
}

}  // namespace
