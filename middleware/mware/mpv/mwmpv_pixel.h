#pragma once
// Pixel routines of the MPV decoder: motion-compensated prediction with
// MPEG-1 half-pel interpolation, and the store or add of 16-bit residual
// blocks with clamping to 0..255. Each table has a vector (SSE2) set and a
// portable set that give identical bits; library start picks one by the
// processor's features.
#include <cstddef>
#include <cstdint>

// Predicts a block of 8 (entries 0-3, 8-11) or 16 (4-7, 12-15) pixels wide
// and height rows. Index bits: 8 average with the destination ((d + p + 1)
// >> 1) instead of copying, 4 sixteen wide, 2 horizontal half-pel, 1
// vertical half-pel. src is the integer-pel position in the reference,
// partner the distance to the second row of a vertical half-pel pair,
// pitch the line step of both planes.
using MpvMotionFunc = void (*)(const uint8_t* src, uint8_t* dst, ptrdiff_t partner, ptrdiff_t pitch,
                               int32_t height);

// One residual block (64 int16_t, row-major, 16-byte aligned) and the 8x8
// area of the picture it goes to.
struct MpvBlockEntry {
  const int16_t* block;
  uint8_t* dest;
  ptrdiff_t pitch;
};
// Processes the list up to the entry whose block is null (the first entry
// is always processed): 0 stores clamp(r), 1 adds clamp(d + r).
using MpvBlockFunc = void (*)(const MpvBlockEntry* list);

struct MpvPixelRoutines {
  MpvMotionFunc motion[16];
  MpvBlockFunc block[2];
};

// The portable set and the vector set (null on builds without SSE2).
const MpvPixelRoutines* mwMpv_ScalarPixelRoutines();
const MpvPixelRoutines* mwMpv_Sse2PixelRoutines();
// Picks the set by the processor probes; then mwMpv_PixelRoutines answers it.
void mwMpv_InitPixelRoutines();
const MpvPixelRoutines* mwMpv_PixelRoutines();
