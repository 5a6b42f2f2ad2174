#pragma once
// The image steps a glyph cache applies to a glyph before packing it,
// checked on their own; not for code outside the glyph cache.

#include <array>
#include <cstdint>
#include <vector>

namespace dav {

// Blur kernel weights for distances 0, 1 and 2, normalised so that the
// five-tap kernel w2 w1 w0 w1 w2 sums to one.
std::array<float, 3> ComputeBlurWeights();
// Every pixel becomes the maximum of the square window of the radius
// around it, clipped to the image.
void DilateImage(std::vector<uint8_t>& image, int width, int height, int radius);
// Horizontal, then vertical five-tap filter with the weights; the window
// is clipped at the edges without renormalising, sums are truncated.
void BlurImage(std::vector<uint8_t>& image, int width, int height,
               const std::array<float, 3>& weights);

}  // namespace dav
