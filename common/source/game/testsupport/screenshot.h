#pragma once
// The frame a play test last drew, read back from the window's back buffer
// (the software renderer keeps it after presenting), to keep it as a
// picture and to tell a screen with content from one of a single colour.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/renderer/drawmanager.h"
#include "engine/renderer/glfunctions.h"

namespace GameTest {

// Rows of RGB from the top; empty without a drawn window.
struct Shot {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;
};

inline Shot ReadScreen() {
  const auto size = dav::DrawManager::GetWindowSize();
  Shot shot{static_cast<int>(size.width), static_cast<int>(size.height), {}};
  if (shot.width <= 0 || shot.height <= 0) return shot;
  std::vector<uint8_t> rgba(size_t(shot.width) * size_t(shot.height) * 4);
  dav::gl::BindFramebufferEXT(GL_FRAMEBUFFER, 0);
  dav::gl::ReadBuffer(GL_BACK);
  dav::gl::ReadPixels(0, 0, shot.width, shot.height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  shot.rgb.resize(size_t(shot.width) * size_t(shot.height) * 3);
  for (int y = 0; y < shot.height; ++y) {
    const uint8_t* row = &rgba[size_t(shot.height - 1 - y) * size_t(shot.width) * 4];
    for (int x = 0; x < shot.width; ++x) {
      for (int c = 0; c < 3; ++c)
        shot.rgb[(size_t(y) * size_t(shot.width) + size_t(x)) * 3 + size_t(c)] =
            row[size_t(x) * 4 + size_t(c)];
    }
  }
  return shot;
}

// The share of the picture's samples (every 8th pixel each way) that show
// its most common colour: 1 for a picture of one colour.
inline double CommonestColourShare(const Shot& shot) {
  std::map<uint32_t, int> counts;
  int samples = 0;
  for (int y = 4; y < shot.height; y += 8) {
    for (int x = 4; x < shot.width; x += 8) {
      const uint8_t* p = &shot.rgb[(size_t(y) * size_t(shot.width) + size_t(x)) * 3];
      ++counts[uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]];
      ++samples;
    }
  }
  int most = 0;
  for (const auto& [colour, count] : counts) most = std::max(most, count);
  return samples > 0 ? double(most) / samples : 1.0;
}

// Kept at half size (every other pixel of every other row) as a binary
// PPM in `folder`; the path written.
inline std::string KeepShot(const Shot& shot, const std::filesystem::path& folder,
                            const std::string& name) {
  std::filesystem::create_directories(folder);
  const std::string path = (folder / (name + ".ppm")).string();
  if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
    std::fprintf(file, "P6 %d %d 255\n", shot.width / 2, shot.height / 2);
    for (int y = 0; y + 1 < shot.height; y += 2) {
      for (int x = 0; x + 1 < shot.width; x += 2)
        std::fwrite(&shot.rgb[(size_t(y) * size_t(shot.width) + size_t(x)) * 3], 1, 3, file);
    }
    std::fclose(file);
  }
  return path;
}

// Told of every checkpoint reached, before its frame is rendered (a
// recording of the session, replayrecording.h); empty: nobody is.
inline std::function<void(const std::string&)>& CheckpointListener() {
  static std::function<void(const std::string&)> listener;
  return listener;
}

// A play test's checkpoint `numbered` (its number and name): a frame is
// rendered (`frame`, which renders one; the frames before may not have
// been) and, when `reached`, more until the screen shows more than one
// colour, at most 180 in all (a screen's fade-in) or until a fatal
// failure; the screen is kept in `folder` either way, and the failure
// names the checkpoint and the picture.
inline void CheckpointShot(const std::filesystem::path& folder, const std::string& numbered,
                           bool reached, const std::function<void()>& frame) {
  if (reached && CheckpointListener()) CheckpointListener()(numbered);
  if (!::testing::Test::HasFatalFailure()) frame();
  Shot shot = ReadScreen();
  for (int n = 1; reached && n < 180 && CommonestColourShare(shot) >= 0.97 &&
                  !::testing::Test::HasFatalFailure();
       ++n) {
    frame();
    shot = ReadScreen();
  }
  const std::string kept = KeepShot(shot, folder, numbered);
  if (!reached) {
    ADD_FAILURE() << "checkpoint " << numbered << " not reached; the screen is kept in " << kept;
    return;
  }
  EXPECT_LT(CommonestColourShare(shot), 0.97)
      << "checkpoint " << numbered << ": the screen shows one colour (kept in " << kept << ")";
}

}  // namespace GameTest
