#pragma once
// The exclusive full-screen mode choice of the game window, apart from SDL
// so that it can be checked on its own; not for code outside native/.

#include <cstdint>
#include <vector>

namespace native {

// Display size of a mode, as the exclusive full-screen choice sees it.
struct DisplaySize {
  uint32_t width = 0;
  uint32_t height = 0;
};
// Picks the index of the display mode for an exclusive full-screen request
// of reqWidth x reqHeight from modes in the device's order: first, among
// the modes at least as large as the request, the one reached by replacing
// the best so far (starting at the largest possible size) with any mode
// narrower or lower than it; when none is that large, the one reached by
// replacing the best (starting at 0 x 0) with any mode both wider and
// higher. -1 when no mode qualifies (an empty list or only empty modes).
int ChooseExclusiveDisplayMode(const std::vector<DisplaySize>& modes, uint32_t reqWidth,
                               uint32_t reqHeight);
// Pixel aspect after switching from the desktop mode to `chosen`: the
// desktop aspect over the chosen aspect; 1.0 when either size is empty.
float ExclusivePixelAspect(DisplaySize desktop, DisplaySize chosen);

}  // namespace native
