// Concealment of damaged macroblocks on hand-written pictures (exact
// values) and on damaged encoder streams (any number of threads gives the
// same bits).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "middleware/mware/mpv/mwmpv.h"
#include "middleware/mware/mpv/testsupport/mpvpictures.h"
#include "middleware/mware/mpv/testsupport/mpvstream.h"
#include "tools/mpv1enc/mpv1encode.h"

namespace {

using Mpv1Enc::Mpv1Writer;
using mpvtest::DecodedPicture;

// A slice of intra macroblocks: the first at address increment first, the
// others following; lumas are the flat values wanted.
void ConcealSlice(Mpv1Writer& w, uint8_t row, uint32_t first, const std::vector<int32_t>& lumas,
                  bool p_picture = false) {
  mpvtest::PicWriteSliceHeader(w, row);
  int32_t previous = 128;
  for (size_t i = 0; i < lumas.size(); ++i) {
    const uint32_t increment = i == 0 ? first : 1;
    if (p_picture)
      mpvtest::PicWritePIntraMacroblock(w, increment, lumas[i] - previous);
    else
      mpvtest::PicWriteIntraMacroblock(w, increment, lumas[i] - previous, false);
    previous = lumas[i];
  }
}

std::vector<DecodedPicture> ConcealDecode(const std::vector<uint8_t>& stream, int32_t mode,
                                          int32_t cpu_mask, int32_t reduced = 0) {
  mpvtest::StreamDecoder decoder(cpu_mask);
  MPV_SetCond(decoder.handle(), MPV_COND_CONCEAL, mode);
  MPV_SetCond(decoder.handle(), MPV_COND_REDUCED, reduced);
  return decoder.Decode(stream);
}

// Tinting shows which macroblocks the hook handled: decoded chrominance
// 128 becomes 174, never-written 0 becomes 110.
TEST(MpvConceal, TheGapRunsFromTheLastMacroblockSeen) {
  struct Case {
    const char* name;
    void (*write)(Mpv1Writer& w);
    std::vector<std::pair<int32_t, uint8_t>> cb;  // macroblock address, Cb
  };
  const Case cases[] = {
      {"slices 0..39 and 45..99: the hook at 45 handles 39..44",
       [](Mpv1Writer& w) {
         ConcealSlice(w, 1, 1, std::vector<int32_t>(40, 90));
         ConcealSlice(w, 5, 6, std::vector<int32_t>(55, 90));
       },
       {{38, 128}, {39, 174}, {40, 110}, {44, 110}, {45, 128}, {99, 128}}},
      {"a picture ending after 80: the end call handles 80..99",
       [](Mpv1Writer& w) { ConcealSlice(w, 1, 1, std::vector<int32_t>(81, 90)); },
       {{0, 128}, {79, 128}, {80, 174}, {81, 110}, {99, 110}}},
      {"an undamaged picture is left alone",
       [](Mpv1Writer& w) { ConcealSlice(w, 1, 1, std::vector<int32_t>(100, 90)); },
       {{0, 128}, {39, 128}, {99, 128}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mpv1Writer w = mpvtest::PicStreamStart(160, 160, 1);
    c.write(w);
    const std::vector<uint8_t> stream = mpvtest::PicStreamEnd(w);
    const std::vector<DecodedPicture> alone = ConcealDecode(stream, 2, 0);
    ASSERT_EQ(alone.size(), 1u);
    for (const auto& [address, cb] : c.cb)
      EXPECT_EQ(mpvtest::PicCbAt(alone[0], address), cb) << "macroblock " << address;
    EXPECT_EQ(mpvtest::PicLumaAt(alone[0], 39), 90) << "tinting leaves luminance";
    const std::vector<DecodedPicture> threaded = ConcealDecode(stream, 2, 0xFF);
    ASSERT_EQ(threaded.size(), 1u);
    EXPECT_EQ(threaded[0].cb, alone[0].cb);
    EXPECT_EQ(threaded[0].y, alone[0].y);
  }
}

// The first picture has nothing to copy from: a macroblock takes the line
// above it, in the top row the pixel left of it, and the very first one
// becomes black.
TEST(MpvConceal, TheFirstIntraPictureTakesItsNeighbours) {
  struct Case {
    const char* name;
    std::vector<int32_t> first_slice;  // macroblocks from address 0
    std::vector<int32_t> expected;     // luminance of the 12 macroblocks
    uint8_t cb0;
  };
  const Case cases[] = {
      {"only the first macroblock seen before the gap",
       {150},
       {16, 16, 16, 16, 100, 100, 100, 16, 100, 100, 100, 16},
       128},
      {"the last macroblock seen is handled again",
       {150, 170},
       {150, 150, 150, 150, 100, 100, 100, 150, 100, 100, 100, 150},
       128},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mpv1Writer w = mpvtest::PicStreamStart(64, 48, 1);
    ConcealSlice(w, 1, 1, c.first_slice);
    ConcealSlice(w, 2, 1, {100, 100, 100, 100});
    const std::vector<uint8_t> stream = mpvtest::PicStreamEnd(w);
    for (int32_t mask : {0, 0xFF}) {
      const std::vector<DecodedPicture> pictures = ConcealDecode(stream, 1, mask);
      ASSERT_EQ(pictures.size(), 1u);
      for (int32_t a = 0; a < 12; ++a)
        EXPECT_EQ(mpvtest::PicLumaAt(pictures[0], a), c.expected[static_cast<size_t>(a)])
            << "mask " << mask << " macroblock " << a;
      EXPECT_EQ(mpvtest::PicCbAt(pictures[0], 0), c.cb0);
      // Every pixel of a concealed macroblock has the value: the last line too.
      EXPECT_EQ(pictures[0].y[static_cast<size_t>(47) * 64 + 63], c.expected[11]);
    }
  }
}

// P and B pictures that lost macroblocks 1..7 take them (and macroblock 0,
// the last one seen) from the forward reference; with tinting they show.
TEST(MpvConceal, LaterPicturesCopyTheirReference) {
  const std::vector<int32_t> intra = {60, 70, 80, 90, 100, 110, 120, 130, 140, 150, 160, 170};
  Mpv1Writer w = mpvtest::PicStreamStart(64, 48, 1);
  for (uint8_t row = 1; row <= 3; ++row)
    ConcealSlice(w, row, 1,
                 std::vector<int32_t>(intra.begin() + 4 * (row - 1), intra.begin() + 4 * row));
  w.Picture(2, 2);
  ConcealSlice(w, 1, 1, {200}, true);
  ConcealSlice(w, 3, 1, {30, 30, 30, 30}, true);
  w.Picture(1, 3);
  ConcealSlice(w, 1, 1, {250}, true);
  ConcealSlice(w, 3, 1, {20, 20, 20, 20}, true);
  const std::vector<uint8_t> stream = mpvtest::PicStreamEnd(w);
  for (int32_t mode : {1, 3}) {
    std::vector<DecodedPicture> alone;
    for (int32_t mask : {0, 0xFF}) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << " mask " << mask);
      const std::vector<DecodedPicture> pictures = ConcealDecode(stream, mode, mask);
      ASSERT_EQ(pictures.size(), 3u);
      for (const DecodedPicture& p : pictures) {
        if (p.coding_type == 1) continue;
        SCOPED_TRACE(testing::Message() << "picture type " << p.coding_type);
        for (int32_t a = 0; a < 12; ++a) {
          const int32_t want =
              a < 8 ? intra[static_cast<size_t>(a)] : (p.coding_type == 2 ? 30 : 20);
          EXPECT_EQ(mpvtest::PicLumaAt(p, a), want) << "macroblock " << a;
          EXPECT_EQ(mpvtest::PicCbAt(p, a), mode == 3 && a < 8 ? 174 : 128) << "macroblock " << a;
        }
      }
      if (mask == 0) {
        alone = pictures;
      } else {
        for (size_t i = 0; i < pictures.size(); ++i) EXPECT_EQ(pictures[i].y, alone[i].y);
      }
    }
  }
}

// Damaged stretches of slice data in encoder streams: every mode gives the
// same bits with workers as on the calling thread alone (full and
// one-eighth size).
TEST(MpvConceal, DamagedStreamsOnAnyNumberOfThreads) {
  const Mpv1Enc::Mpv1Stream stream = Mpv1Enc::EncodeMpeg1({160, 96, 10, 25, 1, 5, 2, 100});
  ASSERT_FALSE(stream.bytes.empty());
  const size_t count = ConcealDecode(stream.bytes, 0, 0).size();
  ASSERT_EQ(count, 10u);
  uint32_t seed = 777;
  auto next = [&seed]() {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  // Start codes and the headers of sequences, groups and pictures stay.
  std::vector<uint8_t> kept(stream.bytes.size(), 0);
  for (size_t at = 0; at + 3 < stream.bytes.size(); ++at) {
    if (stream.bytes[at] != 0 || stream.bytes[at + 1] != 0 || stream.bytes[at + 2] != 1) continue;
    const bool slice = stream.bytes[at + 3] >= 1 && stream.bytes[at + 3] <= 0xAF;
    for (size_t k = at; k < at + (slice ? 4 : 100) && k < kept.size(); ++k) kept[k] = 1;
  }
  int32_t concealed = 0;
  for (int round = 0; round < 8; ++round) {
    // Overwrite a few stretches of slice data: a slice breaks off or decodes
    // garbage up to the next start code.
    std::vector<uint8_t> bytes = stream.bytes;
    for (int cut = 0; cut < 3; ++cut) {
      const size_t at = next() % (bytes.size() - 64);
      const size_t end = at + 4 + next() % 40;
      bool touches_kept = false;
      for (size_t k = at; k < end; ++k) touches_kept = touches_kept || kept[k] != 0;
      if (touches_kept) continue;
      // Garbage decodes on to the next start code; zeros end the slice.
      for (size_t k = at; k < end; ++k)
        bytes[k] = round % 2 == 0 ? static_cast<uint8_t>(next() | 0x10u) : (k == at + 2 ? 0x80 : 0);
    }
    std::vector<DecodedPicture> unconcealed;
    const std::pair<int32_t, int32_t> modes[] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 1}};
    for (const auto& [mode, reduced] : modes) {
      SCOPED_TRACE(testing::Message()
                   << "round " << round << " mode " << mode << " reduced " << reduced);
      const std::vector<DecodedPicture> alone = ConcealDecode(bytes, mode, 0, reduced);
      const std::vector<DecodedPicture> threaded = ConcealDecode(bytes, mode, 0xFF, reduced);
      ASSERT_EQ(alone.size(), count);
      ASSERT_EQ(threaded.size(), count);
      for (size_t i = 0; i < alone.size(); ++i) {
        EXPECT_EQ(threaded[i].y, alone[i].y) << "picture " << i;
        EXPECT_EQ(threaded[i].cb, alone[i].cb) << "picture " << i;
        EXPECT_EQ(threaded[i].cr, alone[i].cr) << "picture " << i;
      }
      if (reduced != 0) continue;
      if (mode == 0) unconcealed = alone;
      if (mode == 1)
        for (size_t i = 0; i < alone.size(); ++i)
          if (alone[i].y != unconcealed[i].y) ++concealed;
    }
  }
  EXPECT_GT(concealed, 4) << "slices broke off and their gaps were concealed";
}

}  // namespace
