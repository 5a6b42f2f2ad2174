#pragma once
// The window's last frame as a picture: read back from the window, told
// apart from a screen of one colour, and kept as a half-size binary PPM
// (what a replayed run's checkpoints and the play tests keep).

#include <cstdint>
#include <string>
#include <vector>

namespace Game {

// Rows of RGB from the top.
struct ScreenPicture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;
};

// The window's back buffer as last drawn (the software renderer keeps it
// after presenting); empty without a renderer or a window.
ScreenPicture ReadScreenPicture();

// The share of the picture's samples (every 8th pixel each way) that show
// its commonest colour: 1 for a picture of one colour or of none.
double CommonestColourShare(const ScreenPicture& picture);

// The picture at half size (every other pixel of every other row) as a
// binary PPM at `path`; false when it could not be written.
bool WriteHalfSizePpm(const ScreenPicture& picture, const std::string& path);

// A binary PPM of 8-bit samples, as WriteHalfSizePpm writes it; false and
// an empty picture when the file is not one or is cut short.
bool ReadPpm(const std::string& path, ScreenPicture* picture);

}  // namespace Game
