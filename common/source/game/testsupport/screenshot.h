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

#include "common/source/game/screenpicture.h"

namespace GameTest {

// Rows of RGB from the top; empty without a drawn window.
using Shot = Game::ScreenPicture;

inline Shot ReadScreen() { return Game::ReadScreenPicture(); }
using Game::CommonestColourShare;

// Kept at half size (every other pixel of every other row) as a binary
// PPM in `folder`; the path written.
inline std::string KeepShot(const Shot& shot, const std::filesystem::path& folder,
                            const std::string& name) {
  std::filesystem::create_directories(folder);
  const std::string path = (folder / (name + ".ppm")).string();
  Game::WriteHalfSizePpm(shot, path);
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
