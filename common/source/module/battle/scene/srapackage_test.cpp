#include "common/source/module/battle/scene/srapackage.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/platform/window.h"
#include "engine/renderer/devicetexture.h"
#include "engine/renderer/drawmanager.h"
#include "native/testsupport/logcapture.h"
#include "native/window.h"
#include "tools/layoutsample/zipwriter.h"

namespace Scene {
namespace {

// A run-length true-colour TGA of one colour (B, G, R, A bytes), stored
// bottom-up, `bits` 24 or 32; idLength and imageType as given.
std::string Tga(uint16_t width, uint16_t height, uint8_t bits = 32, uint8_t imageType = 10,
                uint8_t idLength = 0) {
  std::string out(18, '\0');
  out[0] = static_cast<char>(idLength);
  out[2] = static_cast<char>(imageType);
  out[12] = static_cast<char>(width & 0xFF);
  out[13] = static_cast<char>(width >> 8);
  out[14] = static_cast<char>(height & 0xFF);
  out[15] = static_cast<char>(height >> 8);
  out[16] = static_cast<char>(bits);
  out += std::string(idLength, 'i');
  const int bytes = bits / 8;
  for (int left = width * height; left > 0; left -= 128) {
    const int run = left < 128 ? left : 128;
    out += static_cast<char>(0x80 | (run - 1));
    out += std::string("\x10\x20\x30\xFF", static_cast<size_t>(bytes));
  }
  return out;
}

std::string Package(const std::vector<std::pair<std::string, std::string>>& entries) {
  LayoutSample::ZipWriter zip;
  for (const auto& [name, bytes] : entries) zip.Add(name, bytes);
  return zip.Finish();
}

TEST(SraFrameNameTest, NamesGiveNumberAndPlacementOrAreLeftOut) {
  const struct {
    const char* name;
    bool frame;
    int32_t key = 0, x = 0, y = 0, width = 0, height = 0;
    float scale = 1.0f;
  } cases[] = {
      {"0010_5_-3_0_0.tga", true, 20, 5, -3, 0, 0, 1.0f},
      {"0011.tga", true, 22, 0, 0, 0, 0, 1.0f},
      {"12_0_0_64x32_50.gnf", true, 24, 0, 0, 64, 32, 0.5f},
      {"7_1_2_3_4_200_anything.TGA", true, 14, 1, 2, 3, 4, 2.0f},  // not read after six
      {"3-_4.tga", true, -6, 4, 0, 0, 0, 1.0f},                    // '-' anywhere
      {"12a.tga", false},
      {"12_b_0.tga", false},
      {"1234567890.tga", false},  // more digits than a key can hold
      {"0001.png", false},
      {"0001.tga.bak", false},
      {"readme", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SraFrame frame;
    ASSERT_EQ(ParseSraFrameName(c.name, &frame), c.frame);
    if (!c.frame) continue;
    EXPECT_EQ(frame.key, c.key);
    EXPECT_EQ(frame.x, c.x);
    EXPECT_EQ(frame.y, c.y);
    EXPECT_EQ(frame.width, c.width);
    EXPECT_EQ(frame.height, c.height);
    EXPECT_FLOAT_EQ(frame.scale, c.scale);
  }
}

// The table is sorted by key, the first of two equal numbers wins, other
// files are skipped; a package without frames fails at once.
TEST(SraPackageTest, OpeningBuildsTheSortedFrameTable) {
  const std::string image = Package({{"0003.tga", Tga(2, 2)},
                                     {"notes.txt", "x"},
                                     {"0001_4_5.tga", Tga(2, 2)},
                                     {"1_9_9.tga", Tga(2, 2)},
                                     {"0002.tga", Tga(2, 2)}});
  SraPackage package;
  package.Open(image.data(), image.size());
  EXPECT_EQ(package.GetState(), SraPackage::kIdle);
  EXPECT_TRUE(package.AreFramesTga());
  ASSERT_EQ(package.GetFrames().size(), 3u);
  EXPECT_EQ(package.GetFrames()[0].key, 2);
  EXPECT_EQ(package.GetFrames()[0].x, 4) << "the first entry of frame 1";
  EXPECT_EQ(package.GetFrames()[0].entry, 2);
  EXPECT_EQ(package.GetFrames()[1].key, 4);
  EXPECT_EQ(package.GetFrames()[2].key, 6);

  const std::string none = Package({{"notes.txt", "x"}, {"12a.tga", Tga(2, 2)}});
  package.Open(none.data(), none.size());
  EXPECT_EQ(package.GetState(), SraPackage::kFailed);
  EXPECT_EQ(package.getCount(), 0) << "closed";
  package.Request(0);
  package.Poll();
  EXPECT_EQ(package.GetState(), SraPackage::kFailed);
}

class SraPackageGlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = std::make_unique<dav::Window>(64, 64, "sra");
    ASSERT_NE(window_->GetHandle(), nullptr);
    if (!dav::DrawManager::Initialize(window_->GetHandle(), {64.0f, 64.0f})) {
      dav::DrawManager::Finalize();
      GTEST_SKIP() << "no graphics device";
    }
    live_ = Drawing::Texture::GetLiveCount();
  }
  void TearDown() override {
    package_.Reset();
    EXPECT_EQ(Drawing::Texture::GetLiveCount(), live_) << "a frame texture was not released";
    dav::DrawManager::Finalize();
    window_.reset();
    while (!native::PumpEvents()) {
    }
  }

  // Polls until the package leaves the loading state.
  void Settle() {
    for (int i = 0; i < 1000 && package_.GetState() == SraPackage::kLoading; ++i) package_.Poll();
  }

  std::unique_ptr<dav::Window> window_;
  int live_ = 0;
  SraPackage package_;
};

// Frames 0 to 15 (keys 0 to 30), each as wide as its number plus one.
std::string SixteenFrames() {
  std::vector<std::pair<std::string, std::string>> entries;
  for (int i = 15; i >= 0; --i) {
    entries.push_back({std::to_string(i) + "_" + std::to_string(i) + "_0.tga",
                       Tga(static_cast<uint16_t>(i + 1), 2, i % 2 == 0 ? 32 : 24)});
  }
  return Package(entries);
}

TEST_F(SraPackageGlTest, FramesStreamInTurnWithAtMostFiveInflated) {
  const std::string image = SixteenFrames();
  package_.Open(image.data(), image.size());
  package_.Request(4);
  Settle();
  ASSERT_EQ(package_.GetState(), SraPackage::kReady);
  EXPECT_EQ(package_.GetSlotsInUse(), 5);

  int32_t x = -1, y = -1, width = -1, height = -1;
  float scale = 0.0f;
  Drawing::Texture* texture = package_.GetFrame(5, &x, &y, &width, &height, &scale);
  ASSERT_NE(texture, nullptr);
  ASSERT_FALSE(texture->IsEmpty());
  EXPECT_EQ(x, 2) << "key 5 lies between frames 2 and 3: the lower one shows";
  EXPECT_EQ(width, 3) << "the picture's own width";
  EXPECT_EQ(height, 2);
  EXPECT_FLOAT_EQ(scale, 1.0f);

  // The same frame again: nothing is uploaded, the outputs stay.
  x = -1;
  EXPECT_EQ(package_.GetFrame(5, &x, &y, &width, &height, &scale), texture);
  EXPECT_EQ(x, -1);

  // Walking forward frees the frames behind and keeps five at most.
  for (int32_t key = 6; key <= 40; key += 2) {
    package_.Poll();
    package_.Poll();
    texture = package_.GetFrame(key, &x, &y, &width, &height, &scale);
    EXPECT_LE(package_.GetSlotsInUse(), 5);
  }
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(x, 15) << "beyond the last frame the last one stays";
  EXPECT_EQ(package_.GetWantedKey(), 30);
  package_.Poll();
  EXPECT_EQ(package_.GetState(), SraPackage::kReady);

  // Backwards needs a rewind; without one the package fails.
  package_.Rewind();
  package_.Poll();
  EXPECT_EQ(package_.GetState(), SraPackage::kIdle);
  package_.Request(0);
  Settle();
  ASSERT_NE(package_.GetFrame(0, &x, &y, &width, &height, &scale), nullptr);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(package_.GetFrame(-2, &x, &y, &width, &height, &scale), nullptr);
  package_.Poll();
  EXPECT_EQ(package_.GetState(), SraPackage::kFailed);
}

// A first request beyond the last frame ends the sequence; with only later
// frames decoded the nearest later one shows.
TEST_F(SraPackageGlTest, RequestsBeyondTheLastFrameEndAndEarlierKeysShowTheNextFrame) {
  const std::string image = Package({{"10.tga", Tga(4, 4)}, {"12.tga", Tga(4, 4)}});
  package_.Open(image.data(), image.size());
  package_.Request(40);
  Settle();
  package_.Poll();
  EXPECT_EQ(package_.GetState(), SraPackage::kEnded);

  package_.Open(image.data(), image.size());
  package_.Request(0);
  Settle();
  int32_t x = 0, y = 0, width = 0, height = 0;
  float scale = 0.0f;
  ASSERT_NE(package_.GetFrame(2, &x, &y, &width, &height, &scale), nullptr);
  EXPECT_EQ(width, 4);
}

// Pictures that cannot become textures: a TGA with an identification
// field, a grey one, a cut one (the previous picture stays) and GNF frames,
// which this platform does not decode.
TEST_F(SraPackageGlTest, FramesThatCannotBeShownLeaveNoTexture) {
  std::string cut = Tga(64, 64);
  cut.resize(cut.size() - 10);
  const struct {
    const char* name;
    std::string bytes;
    const char* message;
  } cases[] = {
      {"0.tga", Tga(2, 2, 32, 10, 3), "## SraPackage - frame \"0.tga\" is not a picture"},
      {"0.tga", Tga(2, 2, 8, 11), "## SraPackage - frame \"0.tga\" is not a picture"},
      {"0.tga", cut, "## SraPackage - frame \"0.tga\" is not a picture"},
      {"0.gnf", "GNF ",
       "## SraPackage - GNF frames are not supported on this platform (\"0.gnf\")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const std::string image = Package({{c.name, c.bytes}});
    package_.Open(image.data(), image.size());
    package_.Request(0);
    Settle();
    native::testing::LogCapture log;
    int32_t x = 0, y = 0, width = 0, height = 0;
    float scale = 0.0f;
    Drawing::Texture* texture = package_.GetFrame(0, &x, &y, &width, &height, &scale);
    ASSERT_NE(texture, nullptr);
    EXPECT_TRUE(texture->IsEmpty());
    EXPECT_EQ(width, 0);
    EXPECT_TRUE(log.Contains(c.message)) << log.Text();
  }
}

}  // namespace
}  // namespace Scene
