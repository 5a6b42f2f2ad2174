#pragma once
// Test support: hand-written MPEG-1 pictures for what an encoder never
// emits (chosen increments, broken-off slices, D pictures): intra
// macroblocks whose blocks hold their DC only, so every macroblock is flat.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "middleware/mware/mpv/testsupport/mpvstream.h"
#include "tools/mpv1enc/mpv1writer.h"

namespace mpvtest {

// DC size codes (bits, length) of sizes 0..8, luminance.
inline constexpr uint32_t kPicLumaDcCodes[9][2] = {{4, 3},  {0, 2},  {1, 2},  {5, 3},  {6, 3},
                                                   {14, 4}, {30, 5}, {62, 6}, {126, 7}};

// One block's DC differential d (luminance or chrominance with d = 0).
inline void PicWriteDc(Mpv1Enc::Mpv1Writer& w, int32_t d, bool luma) {
  if (!luma) {
    w.Bits(0, 2);  // chrominance size 0
    return;
  }
  int32_t size = 0;
  while ((1 << size) <= std::abs(d)) ++size;
  w.Bits(kPicLumaDcCodes[size][0], static_cast<int>(kPicLumaDcCodes[size][1]));
  if (size > 0) w.Bits(static_cast<uint32_t>(d > 0 ? d : d + (1 << size) - 1), size);
}

// An intra macroblock whose six blocks hold their DC only: luminance moves
// by d from the predictor, chrominance stays. D pictures have no end of
// block codes but an end bit after the macroblock.
inline void PicWriteIntraMacroblock(Mpv1Enc::Mpv1Writer& w, uint32_t increment, int32_t d,
                                    bool d_picture, uint32_t end_bit = 1) {
  w.AddressIncrement(increment);
  w.Bits(1, 1);  // intra
  for (int b = 0; b < 6; ++b) {
    PicWriteDc(w, b == 0 ? d : 0, b < 4);
    if (!d_picture) w.Bits(2, 2);  // end of block
  }
  if (d_picture) w.Bits(end_bit, 1);
}

// The same in a P picture: macroblock type intra (00011).
inline void PicWritePIntraMacroblock(Mpv1Enc::Mpv1Writer& w, uint32_t increment, int32_t d) {
  w.AddressIncrement(increment);
  w.Bits(3, 5);
  for (int b = 0; b < 6; ++b) {
    PicWriteDc(w, b == 0 ? d : 0, b < 4);
    w.Bits(2, 2);
  }
}

inline void PicWriteSliceHeader(Mpv1Enc::Mpv1Writer& w, uint8_t row) {
  w.StartCode(row);
  w.Bits(8, 5);  // quantiser_scale
  w.Bits(0, 1);
}

inline Mpv1Enc::Mpv1Writer PicStreamStart(uint32_t width, uint32_t height, uint32_t type) {
  Mpv1Enc::Mpv1Writer w;
  Mpv1Enc::Mpv1Writer::Sequence s;
  s.width = width;
  s.height = height;
  w.SequenceHeader(s);
  w.Gop(0, 0, 0, 0);
  w.Picture(0, type);
  return w;
}

inline std::vector<uint8_t> PicStreamEnd(Mpv1Enc::Mpv1Writer& w) {
  w.StartCode(0xB7);
  return w.data();
}

// Luminance of macroblock address a (its first pixel; DC-only macroblocks
// are flat).
inline uint8_t PicLumaAt(const DecodedPicture& p, int32_t a) {
  const int32_t mb_width = (p.width + 15) / 16;
  return p
      .y[static_cast<size_t>(a / mb_width) * 16 * p.width + static_cast<size_t>(a % mb_width) * 16];
}

// Cb of macroblock address a (its first sample).
inline uint8_t PicCbAt(const DecodedPicture& p, int32_t a) {
  const int32_t mb_width = (p.width + 15) / 16;
  const int32_t chroma_width = (p.width + 1) / 2;
  return p.cb[static_cast<size_t>(a / mb_width) * 8 * chroma_width +
              static_cast<size_t>(a % mb_width) * 8];
}

}  // namespace mpvtest
