#include "common/source/game/screenpicture.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "engine/renderer/drawmanager.h"
#include "engine/renderer/glfunctions.h"

namespace Game {

namespace {

// The largest picture a PPM read takes: a screen of 8K (the files are
// the game's own, but a damaged one must not ask for gigabytes).
constexpr int kMostPpmSide = 8192;
constexpr int kSampleStep = 8;

}  // namespace

ScreenPicture ReadScreenPicture() {
  ScreenPicture picture;
  if (!dav::DrawManager::IsInitialized()) return picture;
  const auto size = dav::DrawManager::GetWindowSize();
  picture.width = static_cast<int>(size.width);
  picture.height = static_cast<int>(size.height);
  if (picture.width <= 0 || picture.height <= 0) return picture;
  std::vector<uint8_t> rgba(size_t(picture.width) * size_t(picture.height) * 4);
  dav::gl::BindFramebufferEXT(GL_FRAMEBUFFER, 0);
  dav::gl::ReadBuffer(GL_BACK);
  dav::gl::ReadPixels(0, 0, picture.width, picture.height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  picture.rgb.resize(size_t(picture.width) * size_t(picture.height) * 3);
  // The buffer's rows run from the bottom.
  for (int y = 0; y < picture.height; ++y) {
    const uint8_t* row = &rgba[size_t(picture.height - 1 - y) * size_t(picture.width) * 4];
    uint8_t* out = &picture.rgb[size_t(y) * size_t(picture.width) * 3];
    for (int x = 0; x < picture.width; ++x) {
      for (int c = 0; c < 3; ++c) out[size_t(x) * 3 + size_t(c)] = row[size_t(x) * 4 + size_t(c)];
    }
  }
  return picture;
}

double CommonestColourShare(const ScreenPicture& picture) {
  if (picture.rgb.size() <
      size_t(std::max(picture.width, 0)) * size_t(std::max(picture.height, 0)) * 3)
    return 1.0;
  std::map<uint32_t, int> counts;
  int samples = 0;
  int most = 0;
  for (int y = kSampleStep / 2; y < picture.height; y += kSampleStep) {
    for (int x = kSampleStep / 2; x < picture.width; x += kSampleStep) {
      const uint8_t* p = &picture.rgb[(size_t(y) * size_t(picture.width) + size_t(x)) * 3];
      most = std::max(most, ++counts[uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]]);
      ++samples;
    }
  }
  return samples > 0 ? double(most) / samples : 1.0;
}

bool WriteHalfSizePpm(const ScreenPicture& picture, const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  bool written = std::fprintf(file, "P6 %d %d 255\n", picture.width / 2, picture.height / 2) > 0;
  for (int y = 0; written && y + 1 < picture.height; y += 2) {
    for (int x = 0; written && x + 1 < picture.width; x += 2) {
      written = std::fwrite(&picture.rgb[(size_t(y) * size_t(picture.width) + size_t(x)) * 3], 1, 3,
                            file) == 3;
    }
  }
  return std::fclose(file) == 0 && written;
}

bool ReadPpm(const std::string& path, ScreenPicture* picture) {
  *picture = {};
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  int width = 0;
  int height = 0;
  int depth = 0;
  // The header's one white-space byte after the depth ends it.
  const bool header = std::fscanf(file, "P6 %d %d %d", &width, &height, &depth) == 3 &&
                      std::fgetc(file) != EOF && depth == 255 && width > 0 && height > 0 &&
                      width <= kMostPpmSide && height <= kMostPpmSide;
  ScreenPicture read;
  if (header) {
    read.width = width;
    read.height = height;
    read.rgb.resize(size_t(width) * size_t(height) * 3);
  }
  const bool whole =
      header && std::fread(read.rgb.data(), 1, read.rgb.size(), file) == read.rgb.size();
  std::fclose(file);
  if (!whole) return false;
  *picture = std::move(read);
  return true;
}

}  // namespace Game
