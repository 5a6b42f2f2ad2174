#include "common/source/game/screenpicture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "engine/platform/filesystem/testsupport/tempfolder.h"

namespace {

Game::ScreenPicture Checkerboard(int width, int height) {
  Game::ScreenPicture picture{width, height, {}};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint8_t v = static_cast<uint8_t>(((x / 8 + y / 8) % 2) * 200);
      picture.rgb.insert(picture.rgb.end(), {v, static_cast<uint8_t>(x), static_cast<uint8_t>(y)});
    }
  }
  return picture;
}

TEST(ScreenPictureTest, AKeptPictureReadsBackAtHalfSizeAndTellsContentFromOneColour) {
  dav::filesystem::test::TempFolder folder;
  const Game::ScreenPicture picture = Checkerboard(64, 48);
  const std::string path = folder / "kept.ppm";
  ASSERT_TRUE(Game::WriteHalfSizePpm(picture, path));
  Game::ScreenPicture read;
  ASSERT_TRUE(Game::ReadPpm(path, &read));
  ASSERT_EQ(read.width, 32);
  ASSERT_EQ(read.height, 24);
  // Every other pixel of every other row, in order.
  for (int y = 0; y < read.height; ++y) {
    for (int x = 0; x < read.width; ++x) {
      for (int c = 0; c < 3; ++c) {
        ASSERT_EQ(read.rgb[(size_t(y) * 32 + size_t(x)) * 3 + size_t(c)],
                  picture.rgb[(size_t(2 * y) * 64 + size_t(2 * x)) * 3 + size_t(c)])
            << x << "," << y;
      }
    }
  }
  EXPECT_LT(Game::CommonestColourShare(picture), 0.5);
  Game::ScreenPicture plain{16, 16, std::vector<uint8_t>(16 * 16 * 3, 7)};
  EXPECT_EQ(Game::CommonestColourShare(plain), 1.0);
  EXPECT_EQ(Game::CommonestColourShare(Game::ScreenPicture{}), 1.0);
  // A picture whose pixels fall short of its size is not read past them.
  EXPECT_EQ(Game::CommonestColourShare(Game::ScreenPicture{64, 64, std::vector<uint8_t>(12)}), 1.0);
}

TEST(ScreenPictureTest, AFileThatIsNoWholePictureIsRefused) {
  dav::filesystem::test::TempFolder folder;
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"cut short", std::string("P6 4 4 255\n") + std::string(47, '\x10')},
      {"another depth", std::string("P6 2 2 65535\n") + std::string(24, '\x10')},
      {"too large to be a screen", std::string("P6 100000 100000 255\n") + std::string(30, '\0')},
      {"not a binary PPM", "P3 1 1 255\n0 0 0\n"},
      {"empty", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = folder / "damaged.ppm";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(c.bytes.data(), 1, c.bytes.size(), file);
    std::fclose(file);
    Game::ScreenPicture read{5, 5, std::vector<uint8_t>(75, 1)};
    EXPECT_FALSE(Game::ReadPpm(path, &read));
    EXPECT_EQ(read.width, 0);
    EXPECT_TRUE(read.rgb.empty());
  }
  Game::ScreenPicture read;
  EXPECT_FALSE(Game::ReadPpm(folder / "missing.ppm", &read));
}

}  // namespace
